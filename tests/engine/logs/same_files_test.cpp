#include "engine/logs/same_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/logs/file_access.h"
#include "support/test_support.h"

namespace tf {
namespace {

// Pairs of patterns over one folder of logs, a link to it, and another
// folder: whether the two name the same files now.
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
      // Runs of wildcards that match the same names.
      {"logs/extra.log*", "logs/extra.log**", true},
      {"logs/a*?.log", "logs/a?*.log", true},
      {"logs/a*?.log", "logs/a??.log", false},
      // "x.*" also matches "x"; "x.**" does not.
      {"logs/x.*", "logs/x.**", false},
      {"logs/x.**", "logs/x.***", true},
      // Only A-Z are folded, as the wildcard compares names.
      {"logs/\xC3\xA4.log", "logs/\xC3\x84.log", false},
  };
  FilesNamed named;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    std::optional<NamedFiles> a = named.Now(dir.File(c.a));
    std::optional<NamedFiles> b = named.Now(dir.File(c.b));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a == *b, c.same);
  }
  // A folder that cannot be looked at names no files to compare.
  EXPECT_FALSE(named.Now(dir.File("gone/b.log")));
}

// A place was reached in the folder noted with it, whatever the pattern's
// text names later; a place noted without its folder, where its file is
// still among the pattern's files.
TEST(SameFilesTest, APlaceWasReachedInTheFolderNotedWithIt) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("new"));
  std::filesystem::create_directory(dir.File("old"));
  std::filesystem::create_directory_symlink("new", dir.File("cur"));
  test::WriteFile(dir.File("new/access.log"), "line\n");
  FileFacts file;
  ASSERT_TRUE(GetFileFacts(dir.File("new/access.log"), file));

  LogProgress reached;
  reached.position.file = file.identity;
  reached.position.offset = 5;
  reached.folder = IdentifyFolder(dir.File("cur"));
  const std::string pattern = dir.File("cur/*.log");
  EXPECT_EQ(FilesNamed().ReachedIn(pattern, reached), FilesNamed().Now(dir.File("new/*.LOG")));

  LogProgress noted_before = reached;
  noted_before.folder = {};
  EXPECT_EQ(FilesNamed().ReachedIn(pattern, noted_before), FilesNamed().Now(dir.File("new/*.log")));

  // The link moved to another folder.
  std::filesystem::remove(dir.File("cur"));
  std::filesystem::create_directory_symlink("old", dir.File("cur"));
  EXPECT_NE(FilesNamed().ReachedIn(pattern, reached), FilesNamed().Now(pattern));
  EXPECT_FALSE(FilesNamed().ReachedIn(pattern, noted_before));

  // The folder made anew, however the file system numbers it.
  std::filesystem::remove_all(dir.File("new"));
  std::filesystem::create_directory(dir.File("new"));
  EXPECT_NE(FilesNamed().ReachedIn(pattern, reached), FilesNamed().Now(dir.File("new/*.log")));
}

}  // namespace
}  // namespace tf
