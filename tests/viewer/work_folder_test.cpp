// The viewer's work folder: each user's own in the cache folder, for that
// user alone, its files written without following links, and cleared of
// old runs' files; another account can neither write into it nor plant a
// link in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/test_support.h"
#include "tests/report/report_site.h"
#include "tests/viewer/scoped_environment.h"
#include "viewer/help_topic.h"
#include "viewer/work_folder.h"

namespace tf::viewer {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;

void SetAge(const std::string& path, std::time_t now, int days) {
  const auto when = std::chrono::system_clock::from_time_t(now) - std::chrono::hours(24 * days);
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

TEST(WorkFolderTest, OldFilesGoLinksAndFoldersStay) {
  tf::test::TempDir dir;
  const std::string work = dir.File("GUITemp");
  fs::create_directories(work + "/images");
  // Noon, so whole days back are whole calendar days back in any zone.
  std::tm noon{};
  noon.tm_year = 107;
  noon.tm_mon = 5;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const std::time_t now = std::mktime(&noon);
  for (const auto& [name, days] :
       std::vector<std::pair<std::string, int>>{{"today.html", 0}, {"two.jpg", 2}, {"three.jpg", 3}}) {
    tf::test::WriteFile(work + "/" + name, "x");
    SetAge(work + "/" + name, now, days);
  }
  const std::string outside = dir.File("outside.txt");
  tf::test::WriteFile(outside, "keep");
  SetAge(outside, now, 30);
  fs::create_symlink(outside, work + "/link.txt");
  SetAge(work + "/images", now, 30);

  EXPECT_EQ(CleanUpWorkFolder(work, now), 1);
  EXPECT_TRUE(fs::exists(work + "/today.html"));
  EXPECT_TRUE(fs::exists(work + "/two.jpg"));
  EXPECT_FALSE(fs::exists(work + "/three.jpg"));
  EXPECT_TRUE(fs::is_symlink(work + "/link.txt"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(work + "/images"));

  // A work folder that is itself a link is not cleaned.
  fs::create_directories(dir.File("elsewhere"));
  tf::test::WriteFile(dir.File("elsewhere/old.jpg"), "x");
  SetAge(dir.File("elsewhere/old.jpg"), now, 30);
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("linked"));
  EXPECT_EQ(CleanUpWorkFolder(dir.File("linked"), now), 0);
  EXPECT_TRUE(fs::exists(dir.File("elsewhere/old.jpg")));
}

int Mode(const std::string& path) {
  return static_cast<int>(fs::symlink_status(path).permissions() & fs::perms::mask);
}

TEST(WorkFolderTest, EachUserHasOneInTheCacheFolder) {
  struct Case {
    std::optional<std::string> cache, home;
    std::string folder;
  };
  const Case cases[] = {
      {"/c", "/h", "/c/tallyfox/GUITemp"},
      {std::nullopt, "/h", "/h/.cache/tallyfox/GUITemp"},
      {"", "/h", "/h/.cache/tallyfox/GUITemp"},
      {"relative/cache", "/h", "/h/.cache/tallyfox/GUITemp"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.Set("XDG_CACHE_HOME", c.cache);
    environment.Set("HOME", c.home);
    EXPECT_EQ(UserWorkFolder(), c.folder) << c.cache.value_or("(unset)");
  }
}

TEST(WorkFolderTest, IsMadeForItsUserAloneWithTheHelpIcon) {
  tf::test::TempDir dir;
  const std::string home = dir.File("opt");
  fs::create_directories(home + "/GUITemp/images");
  tf::test::WriteFile(home + "/GUITemp/images/question1.gif", "GIF89a");
  const std::string work = dir.File("cache/tallyfox/GUITemp");
  EXPECT_TRUE(PrepareWorkFolder(work, home));
  EXPECT_EQ(tf::test::ReadFile(work + "/images/question1.gif"), "GIF89a");
  for (const std::string& folder : {dir.File("cache"), dir.File("cache/tallyfox"), work,
                                    work + "/images"}) {
    EXPECT_EQ(Mode(folder), 0700) << folder;
  }
  // Folders made open before (the group's shared folder was) are closed;
  // a link under the icon's name is replaced, not written through.
  fs::permissions(dir.File("cache/tallyfox"), fs::perms::all);
  fs::permissions(work, fs::perms::owner_all | fs::perms::group_all);
  const std::string outside = dir.File("outside.gif");
  tf::test::WriteFile(outside, "mine");
  fs::remove(work + "/images/question1.gif");
  fs::create_symlink(outside, work + "/images/question1.gif");
  EXPECT_TRUE(PrepareWorkFolder(work, home)) << "a second start finds it made";
  EXPECT_EQ(Mode(dir.File("cache/tallyfox")), 0700);
  EXPECT_EQ(Mode(work), 0700);
  EXPECT_FALSE(fs::is_symlink(work + "/images/question1.gif"));
  EXPECT_EQ(tf::test::ReadFile(work + "/images/question1.gif"), "GIF89a");
  EXPECT_EQ(tf::test::ReadFile(outside), "mine");

  // Not a folder, or a link to one: not used, and what the link leads to
  // keeps its mode.
  tf::test::WriteFile(dir.File("file"), "");
  EXPECT_FALSE(PrepareWorkFolder(dir.File("file/GUITemp"), home));
  fs::create_directories(dir.File("elsewhere"));
  fs::permissions(dir.File("elsewhere"), fs::perms::all);
  fs::create_directories(dir.File("linked/tallyfox"));
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("linked/tallyfox/GUITemp"));
  EXPECT_FALSE(PrepareWorkFolder(dir.File("linked/tallyfox/GUITemp"), home));
  EXPECT_EQ(Mode(dir.File("elsewhere")), 0777);
  EXPECT_FALSE(fs::exists(dir.File("elsewhere/images")));
}

TEST(WorkFolderTest, ANewFileIsNeverWrittenThroughALinkUnderItsName) {
  tf::test::TempDir dir;
  const std::string outside = dir.File("outside.html");
  tf::test::WriteFile(outside, "mine");
  fs::create_symlink(outside, dir.File("HelpPage.html"));
  WriteNewFile(dir.File("HelpPage.html"), "help");
  EXPECT_FALSE(fs::is_symlink(dir.File("HelpPage.html")));
  EXPECT_EQ(tf::test::ReadFile(dir.File("HelpPage.html")), "help");
  EXPECT_EQ(tf::test::ReadFile(outside), "mine");
  WriteNewFile(dir.File("HelpPage.html"), "again");
  EXPECT_EQ(tf::test::ReadFile(dir.File("HelpPage.html")), "again");
  fs::create_directories(dir.File("folder"));
  EXPECT_THROW(WriteNewFile(dir.File("folder"), "x"), std::runtime_error);
  EXPECT_THROW(WriteNewFile(dir.File("missing/x.html"), "x"), std::runtime_error);
}

TEST(WorkFolderTest, ARunsFilesGoAtTheEndOfTheSession) {
  tf::test::TempDir dir;
  const std::string work = dir.File("GUITemp");
  fs::create_directories(work + "/images");
  for (const char* name : {"4711-07122006-1.html", "4711-07122006-1-SessionsChart.jpg",
                           "4711-07122006-1.pdf", "9-07122006-1.html", "47-07122006-1.html",
                           "HelpPage.html"}) {
    tf::test::WriteFile(work + "/" + name, "x");
  }
  tf::test::WriteFile(dir.File("4711-07122006-1-outside.jpg"), "x");
  fs::create_symlink(dir.File("4711-07122006-1-outside.jpg"), work + "/4711-07122006-1-link.jpg");
  EXPECT_EQ(RemoveRunFiles(work, {"4711-07122006-1-", ""}), 3);
  for (const char* kept : {"9-07122006-1.html", "47-07122006-1.html", "HelpPage.html", "images",
                           "4711-07122006-1-link.jpg"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(work + "/" + kept))) << kept;
  }
  EXPECT_TRUE(fs::exists(dir.File("4711-07122006-1-outside.jpg")));

  // Before a run writes, whatever stands under its names goes, a link
  // itself too; what it led to and other runs' files stay.
  tf::test::WriteFile(work + "/4711-07122006-1.html", "x");
  ClearRunNames(work, "4711-07122006-1-");
  EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/4711-07122006-1-link.jpg")));
  EXPECT_FALSE(fs::exists(work + "/4711-07122006-1.html"));
  EXPECT_TRUE(fs::exists(dir.File("4711-07122006-1-outside.jpg")));
  EXPECT_TRUE(fs::exists(work + "/47-07122006-1.html"));
}

// Two members of one group, as the package's users of the system are.
constexpr uid_t kFirst = 64101, kSecond = 64102;
constexpr gid_t kMembers = 64100;

// Runs `attempt` in a child process as the unprivileged account `id` of the
// members' group, with the viewer's umask (its group may write what it
// makes), and gives back the child's status.
int RunAs(uid_t id, const std::function<int()>& attempt) {
  return tf::test::RunAsMember(id, kMembers, 002, attempt);
}

TEST(WorkFolderTest, AnotherAccountCanNeitherWriteIntoItNorPlantALink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as two other accounts";
  report::test::ReportSite site;
  tf::test::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
  // The install folder as the package leaves it: readable by everyone.
  const std::string home = dir.File("opt");
  fs::create_directories(home + "/GUITemp/images");
  fs::copy_file(site.home() + "SystemTemplate.mdb", home + "/SystemTemplate.mdb");
  tf::test::WriteFile(home + "/GUITemp/images/question1.gif", "GIF89a");
  const std::string cache = dir.File("first-cache");
  fs::create_directories(cache);
  ASSERT_EQ(chown(cache.c_str(), kFirst, kMembers), 0);
  const std::string work = cache + "/tallyfox/GUITemp";

  ASSERT_EQ(RunAs(kFirst, [&] {
              setenv("XDG_CACHE_HOME", cache.c_str(), 1);
              return UserWorkFolder() == work && PrepareWorkFolder(work, home) ? 0 : 1;
            }),
            0);

  struct Attempt {
    const char* what;
    std::function<int()> call;
  };
  const Attempt attempts[] = {
      {"a file in the work folder",
       [&] { return open((work + "/planted.html").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }},
      {"a link under the help page's name",
       [&] { return symlink("/etc/passwd", (work + "/HelpPage.html").c_str()); }},
      {"a file in its images folder",
       [&] { return open((work + "/images/x.gif").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }},
      {"a folder of its own beside it",
       [&] { return mkdir((cache + "/tallyfox/GUITemp2").c_str(), 0777); }},
      {"moving it away", [&] { return rename(work.c_str(), (cache + "/tallyfox/old").c_str()); }},
      {"reading which pages it holds",
       [&] { return open(work.c_str(), O_RDONLY | O_DIRECTORY); }},
  };
  // 0: refused for want of rights; 1: done; 2: failed otherwise.
  for (const Attempt& attempt : attempts) {
    EXPECT_EQ(RunAs(kSecond, [&] { return attempt.call() >= 0 ? 1 : errno == EACCES ? 0 : 2; }), 0)
        << attempt.what;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/HelpPage.html")));

  // A link that stands under the help page's name all the same is not
  // followed by the first account's viewer.
  const std::string outside = cache + "/outside.html";
  tf::test::WriteFile(outside, "mine");
  ASSERT_EQ(chown(outside.c_str(), kFirst, kMembers), 0);
  fs::create_symlink(outside, work + "/HelpPage.html");
  ASSERT_EQ(RunAs(kFirst, [&] {
              try {
                return WriteHelpTopic(home, work, 2) == work + "/HelpPage.html" ? 0 : 1;
              } catch (const std::exception&) {
                return 2;
              }
            }),
            0);
  EXPECT_EQ(tf::test::ReadFile(outside), "mine");
  EXPECT_FALSE(fs::is_symlink(work + "/HelpPage.html"));
  EXPECT_NE(tf::test::ReadFile(work + "/HelpPage.html").find("<title>Tallyfox - "),
            std::string::npos);
}

}  // namespace
}  // namespace tf::viewer
