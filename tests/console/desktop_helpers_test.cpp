// The desktop helpers that need no display: fitting a text into a width,
// the desktop's programs for documents and the one-console-per-folder lock
// with its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <wx/init.h>
#include <wx/mimetype.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "desktop/document_program.h"
#include "desktop/fit_text.h"
#include "desktop/single_instance.h"
#include "engine/common/file_descriptor.h"
#include "platform/accounts/acl_test_util.h"
#include "support/test_support.h"

namespace tf::desktop {
namespace {

// The lock file a console holds in its folder, and its socket beside it.
constexpr const char* kLockFile = "Tallyfox.lock";
constexpr const char* kSocketFile = "Tallyfox.socket";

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

// The installed data folder's setting: the group's alone (2770), the
// group being that of the other test account (kOtherUid, whose group has
// its number).
void MakeTheGroupsFolder(const std::string& path) {
  ASSERT_EQ(chown(path.c_str(), 0, accounts::test::kOtherUid), 0);
  ASSERT_EQ(chmod(path.c_str(), 02770), 0);
}

// What a second console of the other account finds in the folder: "UID
// PID", " raised" behind when it asked the holder to come forward, or "no
// holder".
std::string WhatTheOtherAccountMeets(const std::string& folder) {
  return accounts::test::RunAsAccount(accounts::test::kOtherUid, [&folder] {
    SingleInstance second(folder);
    const SecondStart start = second.MeetFirst();
    if (second.first() || !start.holder) return std::string("no holder");
    return std::to_string(start.holder->uid) + " " + std::to_string(start.holder->pid) +
           (start.raised ? " raised" : "");
  });
}

// Another member's console used to ask this one's window to come forward,
// on this account's display. It learns who holds the folder and asks
// nothing.
TEST(SingleInstanceTest, AnotherAccountsConsoleLearnsWhoHoldsTheFolderAndAsksNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can start a console of another account";
  tf::test::TempDir folder;
  MakeTheGroupsFolder(folder.path());
  // Whatever this account's umask: its lock and socket are the group's.
  tf::test::ScopedUmask alone(077);
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.first());
  EXPECT_EQ(WhatTheOtherAccountMeets(folder.path()), "0 " + std::to_string(getpid()));
  EXPECT_FALSE(first.TakeRaiseRequest()) << "the other account's look is no request";
}

// The inodes of the sockets this process holds.
std::set<std::string> SocketInodes() {
  std::set<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// The address the kernel lists for the local socket with that inode, as
// every account may read it: a path, or "@NAME" for an abstract name.
std::string ListedAddress(const std::string& inode) {
  std::istringstream table(tf::test::ReadFile("/proc/net/unix"));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field[8];
    for (std::string& text : field) fields >> text;
    if (field[6] == inode) return field[7];
  }
  return {};
}

// Listens on an address as the kernel lists it; false when it may not.
bool ListenOn(int fd, const std::string& listed) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t size = std::min(listed.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path, listed.data(), size);
  const bool abstract = listed.rfind('@', 0) == 0;
  if (abstract) address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size + !abstract);
  return bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0;
}

// This process acts as the account (its effective ids) until it goes.
class ActingAs {
 public:
  explicit ActingAs(uid_t id) {
    EXPECT_EQ(setegid(id), 0);
    EXPECT_EQ(seteuid(id), 0);
  }
  ~ActingAs() {
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
};

// An account outside the group listened first on the name the console
// listens on (any account could take it): the member's console started
// without its socket, every second console named that account and its
// process, and the first could no longer be brought forward.
TEST(SingleInstanceTest, AnAccountOutsideTheGroupCannotTakeTheConsolesSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as accounts outside the group";
  tf::test::TempDir folder;
  MakeTheGroupsFolder(folder.path());
  // Whatever this account's umask: its lock and socket are the group's.
  tf::test::ScopedUmask alone(077);
  // The squatter learns the socket's address from the kernel's list while
  // a console runs ...
  std::string listed;
  {
    const std::set<std::string> before = SocketInodes();
    SingleInstance earlier(folder.path());
    for (const std::string& inode : SocketInodes()) {
      if (before.count(inode) == 0) listed = ListedAddress(inode);
    }
  }
  ASSERT_FALSE(listed.empty());
  // ... and listens there before the next one starts, as an account
  // outside the group (this process with its ids).
  FileDescriptor squatter(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  {
    ActingAs outsider(accounts::test::kWebUid);
    EXPECT_FALSE(ListenOn(squatter.get(), listed)) << listed;
  }
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.first());
  EXPECT_EQ(first.socket_error(), 0);
  // A member's console names the first console, never the squatter, and
  // this account's brings the first forward.
  EXPECT_EQ(WhatTheOtherAccountMeets(folder.path()), "0 " + std::to_string(getpid()));
  SingleInstance again(folder.path());
  EXPECT_TRUE(again.MeetFirst().raised);
  EXPECT_TRUE(first.TakeRaiseRequest());
}

// What has the socket's name while no console holds the lock is taken
// over (a crashed console's file); a folder whose path is longer than a
// socket's address holds still gets its socket; what cannot be taken over
// is told, and then nothing answers a second start.
TEST(SingleInstanceTest, TheFirstConsoleTakesOverWhatHasItsSocketsName) {
  tf::test::TempDir stale, deep_base, blocked;
  {
    FileDescriptor crashed(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(ListenOn(crashed.get(), stale.File(kSocketFile)));
  }
  std::string deep = deep_base.path();
  while (deep.size() <= sizeof(sockaddr_un::sun_path)) deep += "/a-folder-below-a-folder";
  std::filesystem::create_directories(deep);
  std::filesystem::create_directory(blocked.File(kSocketFile));
  struct Case {
    std::string folder;
    int error;
  } cases[] = {{stale.path(), 0}, {deep, 0}, {blocked.path(), EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    SingleInstance first(c.folder);
    ASSERT_TRUE(first.first());
    EXPECT_EQ(first.socket_error(), c.error);
    const SecondStart met = SingleInstance(c.folder).MeetFirst();
    EXPECT_EQ(met.holder.has_value(), c.error == 0);
    EXPECT_EQ(met.raised, c.error == 0);
    EXPECT_EQ(first.TakeRaiseRequest(), c.error == 0);
  }
}

// A member of the group may put a link where the lock is: the next
// console then made the link's target wherever its own account may write.
// The link is replaced by the lock file, which holds as before.
TEST(SingleInstanceTest, ALinkInPlaceOfTheLockIsReplacedNotFollowed) {
  tf::test::TempDir folder, elsewhere;
  const std::string target = elsewhere.File("made-through-the-link");
  ASSERT_EQ(symlink(target.c_str(), folder.File(kLockFile).c_str()), 0);
  SingleInstance first(folder.path());
  EXPECT_TRUE(first.first());
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(folder.File(kLockFile))));
  EXPECT_FALSE(SingleInstance(folder.path()).first()) << "the lock made anew holds";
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
