// The desktop helpers that need no display: fitting a text into a width,
// the desktop's programs for documents and the one-console-per-folder lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/init.h>
#include <wx/mimetype.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "desktop/document_program.h"
#include "desktop/fit_text.h"
#include "desktop/single_instance.h"
#include "engine/common/file_descriptor.h"
#include "platform/accounts/acl_test_util.h"
#include "support/test_support.h"

namespace tf::desktop {
namespace {

// The lock file a console holds in its folder.
constexpr const char* kLockFile = "Tallyfox.lock";

// Ten pixels a byte.
int TenEach(std::string_view text) { return static_cast<int>(text.size()) * 10; }

TEST(FitTextToWidthTest, WholeTextsFitAndLongOnesEndInDots) {
  struct Case {
    const char* text;
    int width;
    std::size_t size;
    const char* expected;
  };
  const Case cases[] = {
      {"Sample site   ", 110, 100, "Sample site"},
      {"Sample site", 85, 100, "Sampl..."},    // 80 <= 82
      {"Sample. site", 95, 100, "Sample..."},  // "Sample. " loses blank and dot
      {"abcdef", 10, 100, "a..."},             // nothing fits: the shortest
      {"abcdef", 10, 3, "ab"},                 // no room for dots: cut to size
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 60, 100, "\xC3\xA9..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitTextToWidth(TenEach, c.width, c.text, c.size), c.expected) << c.text;
  }
}

TEST(WrapTextToWidthTest, LongLinesBreakAtBlanksOrInsideTooLongWords) {
  struct Case {
    const char* text;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"Delete Shop\nAre you sure?", 130, "Delete Shop\nAre you sure?"},  // all fit
      {"Delete Sample site\nAre you sure?", 130, "Delete Sample\nsite\nAre you sure?"},
      {"Delete abcdefghijklmnop", 80, "Delete\nabcdefgh\nijklmnop"},  // a word cut at the width
      {"x \xC3\xA9\xC3\xA9\xC3\xA9", 40, "x\n\xC3\xA9\xC3\xA9\n\xC3\xA9"},  // bytes, not cut mid-character
      {"abc", 5, "a\nb\nc"},  // one character a line at least
      {"", 50, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapTextToWidth(TenEach, c.width, c.text), c.expected) << c.text;
  }
}

// Without a display: the desktop's database of programs, as the files in
// XDG_DATA_DIRS and XDG_DATA_HOME give it.
TEST(DocumentProgramTest, APdfNeedsARegisteredProgram) {
  tf::test::TempDir none, some;
  std::filesystem::create_directories(some.File("applications"));
  std::filesystem::create_directories(some.File("mime"));
  tf::test::WriteFile(some.File("mime/globs"), "application/pdf:*.pdf\n");
  tf::test::WriteFile(some.File("applications/reader.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Reader\nExec=reader %f\n"
                      "MimeType=application/pdf;\n");
  wxInitializer wx;
  auto has_program = [](const std::string& folder) {
    setenv("XDG_DATA_DIRS", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    // The database is read once: it is read again from the new folders.
    wxTheMimeTypesManager->ClearData();
    wxTheMimeTypesManager->Initialize();
    return HasProgramToOpen("/opt/tallyfox/Tallyfox.pdf");
  };
  EXPECT_FALSE(has_program(none.path()));
  EXPECT_TRUE(has_program(some.path()));
  unsetenv("XDG_DATA_DIRS");
  unsetenv("XDG_DATA_HOME");
  wxTheMimeTypesManager->ClearData();
}

TEST(SingleInstanceTest, ASecondConsoleOfTheAccountAsksTheFirstToRaiseItsWindow) {
  tf::test::TempDir folder;
  auto first = std::make_unique<SingleInstance>(folder.path());
  ASSERT_TRUE(first->first());
  EXPECT_FALSE(first->TakeRaiseRequest());

  SingleInstance second(folder.path());
  EXPECT_FALSE(second.first());
  const SecondStart met = second.MeetFirst();
  EXPECT_EQ(met.holder, (ConsoleHolder{geteuid(), getpid()}));
  EXPECT_TRUE(met.raised);
  EXPECT_TRUE(first->TakeRaiseRequest());
  EXPECT_FALSE(first->TakeRaiseRequest()) << "each request counts once";

  tf::test::TempDir other;
  EXPECT_TRUE(SingleInstance(other.path()).first()) << "another folder has its own console";

  first.reset();
  EXPECT_TRUE(SingleInstance(folder.path()).first()) << "the lock goes with its process";
}

// Another member's console used to ask this one's window to come forward,
// on this account's display. It learns who holds the folder and asks
// nothing.
TEST(SingleInstanceTest, AnotherAccountsConsoleLearnsWhoHoldsTheFolderAndAsksNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can start a console of another account";
  tf::test::TempDir folder;
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.first());
  // The folder and its lock are the group's, as the installed data folder's.
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.File(kLockFile).c_str(), 0666), 0);
  const std::string met = accounts::test::RunAsAccount(accounts::test::kOtherUid, [&folder] {
    SingleInstance second(folder.path());
    const SecondStart start = second.MeetFirst();
    if (second.first() || !start.holder) return std::string("no holder");
    return std::to_string(start.holder->uid) + " " + std::to_string(start.holder->pid) +
           (start.raised ? " raised" : "");
  });
  EXPECT_EQ(met, "0 " + std::to_string(getpid()));
  EXPECT_FALSE(first.TakeRaiseRequest()) << "the other account's look is no request";
}

// A lock held by something that listens on no socket: the folder is held,
// by no one the console can name.
TEST(SingleInstanceTest, ALockHeldWithoutAConsoleNamesNoHolder) {
  tf::test::TempDir folder;
  FileDescriptor held(open(folder.File(kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
  SingleInstance second(folder.path());
  EXPECT_FALSE(second.first());
  const SecondStart met = second.MeetFirst();
  EXPECT_FALSE(met.holder);
  EXPECT_FALSE(met.raised);
}

}  // namespace
}  // namespace tf::desktop
