#include "engine/logs/same_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tf {
namespace {

// Pairs of patterns over one folder of logs, a link to it, and another
// folder: whether the two name the same files.
TEST(SameFilesTest, PatternsSpelledOtherwiseNameTheSameFiles) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("logs"));
  std::filesystem::create_directory(dir.File("other"));
  std::filesystem::create_directory_symlink("logs", dir.File("link"));
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"logs/b.log", "logs/b.log", true},
      {"logs/b.log", "logs/B.LOG", true},
      {"logs/access*.log", "logs/ACCESS*.Log", true},
      {"logs/b.log", "link/b.log", true},
      {"logs/b.log", "logs//b.log", true},
      {"logs/b.log", "logs/./b.log", true},
      {"logs/b.log", "other/b.log", false},
      {"logs/b.log", "logs/b*.log", false},
      {"logs/b.log", "logs/b.lo?", false},
      // Only A-Z are folded, as the wildcard compares names.
      {"logs/\xC3\xA4.log", "logs/\xC3\x84.log", false},
      // A folder that cannot be looked at is told by its text.
      {"gone/b.log", "gone/B.log", true},
      {"gone/b.log", "gone2/b.log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const std::string a = dir.File(c.a);
    const std::string b = dir.File(c.b);
    std::vector<std::size_t> groups = GroupBySameFiles({a, b, dir.File("logs/c.log")});
    EXPECT_EQ(groups[0] == groups[1], c.same);
    EXPECT_NE(groups[0], groups[2]);
  }
}

}  // namespace
}  // namespace tf
