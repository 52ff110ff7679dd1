// Accounts from a passwd source and full access through access lists, on
// folders and files of a temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "acl_test_util.h"
#include "platform/accounts/access_grant.h"
#include "platform/accounts/accounts.h"
#include "support/test_support.h"

namespace tf::accounts {
namespace {

using namespace tf::accounts::test;

TEST(Accounts, TheOverrideFileIsTheSource) {
  tf::test::TempDir dir;
  UseTestPasswd(dir.File("passwd"), "root:x:0:0:root:/root:/bin/sh\n");
  EXPECT_EQ(ListAccounts(), (std::vector<std::string>{"root", "tfweb", "tfother"}));
  EXPECT_EQ(FindAccount("tfother"), kOtherUid);
  EXPECT_FALSE(AccountExists("TFWEB"));  // names are case-sensitive
  EXPECT_FALSE(AccountExists(""));
  EXPECT_EQ(AccountName(kOtherUid), "tfother");
  EXPECT_EQ(AccountName(61009), std::nullopt);
  setenv("TALLYFOX_PASSWD", dir.File("missing").c_str(), 1);
  EXPECT_TRUE(ListAccounts().empty());
}

TEST(Accounts, TheSystemSourceKnowsTheRunningUser) {
  unsetenv("TALLYFOX_PASSWD");
  const passwd* self = getpwuid(getuid());
  ASSERT_NE(self, nullptr);
  const std::string name = self->pw_name;
  EXPECT_EQ(FindAccount(name), getuid());
  EXPECT_EQ(AccountName(getuid()), name);
  const std::vector<std::string> names = ListAccounts();
  EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
}

class AccessGrantTest : public testing::Test {
 protected:
  void SetUp() override {
    UseTestPasswd(dir_.File("passwd"));
    folder_ = dir_.File("web");
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    if (!SupportsAcls(folder_)) GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
  }
  tf::test::TempDir dir_;
  std::string folder_;
};

TEST_F(AccessGrantTest, AFolderGetsOneAccessAndOneDefaultEntryHoweverOftenGranted) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(GrantFullAccess("tfweb", folder_).ok());
    EXPECT_EQ(AccessText(folder_), "user::rwx,user:61001:rwx,group::r-x,mask::rwx,other::r-x");
    EXPECT_EQ(DefaultText(folder_), "user::rwx,user:61001:rwx,group::r-x,mask::rwx,other::r-x");
  }
  // A file made later inherits the entry.
  const std::string later = folder_ + "/later.txt";
  tf::test::WriteFile(later, "x");
  EXPECT_NE(AccessText(later).find("user:61001:rwx"), std::string::npos);
}

TEST_F(AccessGrantTest, OtherEntriesStayAndTheAccountsOldEntryIsReplaced) {
  ASSERT_TRUE(SetAccessText(folder_, "u::rwx,u:100:r,u:61001:r,u:70000:rw,g::r-x,g:50:r,m::rwx,o::-"));
  ASSERT_TRUE(GrantFullAccess("tfweb", folder_).ok());
  // The file system keeps named entries ordered by id, so the new entry
  // stands between the existing ones.
  EXPECT_EQ(AccessText(folder_),
            "user::rwx,user:100:r--,user:61001:rwx,user:70000:rw-,group::r-x,group:50:r--,"
            "mask::rwx,other::---");
  EXPECT_EQ(DefaultText(folder_), "user::rwx,user:61001:rwx,group::r-x,mask::rwx,other::---");
}

TEST_F(AccessGrantTest, TheMaskIsRecomputedSoTheEntryTakesEffect) {
  ASSERT_TRUE(SetAccessText(folder_, "u::rwx,u:100:r,g::r-x,m::r,o::r-x"));
  ASSERT_TRUE(GrantFullAccess("tfweb", folder_).ok());
  EXPECT_NE(AccessText(folder_).find("mask::rwx"), std::string::npos);
}

TEST_F(AccessGrantTest, SpellingsOfTheFolderWithoutLinksReachIt) {
  for (const std::string& path : {dir_.path() + "//web/./", dir_.path() + "/web/../web"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(GrantFullAccess("tfweb", path).ok());
    EXPECT_EQ(AccessText(folder_), "user::rwx,user:61001:rwx,group::r-x,mask::rwx,other::r-x");
  }
}

// A socket bound at path, closed when it goes.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : descriptor_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() { close(descriptor_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int descriptor_;
  bool bound_ = false;
};

// Whoever may write a folder on the way can put a link, a file or a pipe
// where a folder is expected: the grant stops at that part and names it, and
// where a link points keeps its lists. (The temporary folder's way passes a
// folder anyone may write, so no link there is followed.)
TEST_F(AccessGrantTest, ALinkAtAnyPartOrAnythingButAFolderOrFileIsRefusedAtThatPart) {
  const std::string target = dir_.File("target");
  for (const std::string& made : {target, target + "/sub"}) ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
  const std::string link = folder_ + "/link", page = folder_ + "/page.html";
  const std::string pipe = folder_ + "/pipe", socket = folder_ + "/socket";
  std::filesystem::create_directory_symlink(target, link);
  tf::test::WriteFile(page, "x");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  BoundSocket bound(socket);
  ASSERT_TRUE(bound.bound());
  struct Case {
    std::string path;
    GrantStep step;
    std::string refused_part;
  };
  const std::vector<Case> cases = {
      {link + "/sub", GrantStep::kIsLink, link},
      {link + "//", GrantStep::kIsLink, link},
      {link + "/.", GrantStep::kIsLink, link},
      {link, GrantStep::kIsLink, link},
      {page + "/sub", GrantStep::kNotFolder, page},
      {pipe + "/sub", GrantStep::kNotFolder, pipe},
      {pipe, GrantStep::kSpecialFile, pipe},  // refused without waiting for a writer
      {socket, GrantStep::kSpecialFile, socket},
      {"/dev/null", GrantStep::kSpecialFile, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const GrantResult result = GrantFullAccess("tfweb", c.path);
    EXPECT_EQ(result.failed_step, c.step);
    EXPECT_EQ(result.refused_part, c.refused_part);
  }
  for (const std::string& untouched : {target, target + "/sub", page}) {
    SCOPED_TRACE(untouched);
    EXPECT_EQ(AccessText(untouched).find("61001"), std::string::npos) << AccessText(untouched);
    EXPECT_EQ(DefaultText(untouched), "");
  }
}

// Kills and reaps a child process when the test ends, however it ends.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

 private:
  pid_t pid_;
};

// The account that may write the folder on the way swaps it for a link
// again and again while root grants a folder below it: the grant acts on
// the folders it walked through or refuses the link, never reaching the
// link's target.
TEST_F(AccessGrantTest, ALinkSwappedInByTheFoldersOwnerDuringTheGrantIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "the swap runs as another account, which only root can start";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const std::string shared = dir_.File("shared"), target = dir_.File("target");
  for (const std::string& made :
       {shared, shared + "/mid", shared + "/mid/sub", target, target + "/sub"}) {
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
  }
  ASSERT_EQ(chown(shared.c_str(), kOtherUid, kOtherUid), 0);
  const std::string mid = shared + "/mid", swap = shared + "/swap";
  std::filesystem::create_directory_symlink(target, swap);
  // The swap is one atomic exchange, so "mid" always names something.
  if (renameat2(AT_FDCWD, mid.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "the file system cannot exchange names";
  }
  std::filesystem::remove(mid);
  std::filesystem::rename(swap, mid);
  std::filesystem::create_directory_symlink(target, swap);

  const pid_t swapper = fork();
  if (swapper == 0) {
    if (!BecomeAccount(kOtherUid)) _exit(1);
    for (;;) renameat2(AT_FDCWD, mid.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  }
  ASSERT_GT(swapper, 0);
  ChildProcess swapping(swapper);
  int granted = 0, refused = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((granted < 20 || refused < 20) && std::chrono::steady_clock::now() < deadline) {
    const GrantResult result = GrantFullAccess("tfweb", mid + "/sub");
    if (result.ok()) ++granted;
    if (result.failed_step == GrantStep::kIsLink) {
      ++refused;
      EXPECT_EQ(result.refused_part, mid);
    }
  }
  EXPECT_GT(refused, 0) << "the swap never took place";
  for (const std::string& untouched : {target, target + "/sub"}) {
    SCOPED_TRACE(untouched);
    EXPECT_EQ(AccessText(untouched), "user::rwx,group::r-x,other::r-x");
    EXPECT_EQ(DefaultText(untouched), "");
  }
}

// A regular file has no default list; its one entry lets the account write
// it. A file with a second name is refused under either: the second name
// could have been made for a file of the system's.
TEST_F(AccessGrantTest, ARegularFileGetsItsAccessEntryAloneUnlessItHasAnotherName) {
  const std::string page = folder_ + "/page.html", twice = folder_ + "/twice.html";
  tf::test::WriteFile(page, "x");
  tf::test::WriteFile(twice, "x");
  ASSERT_EQ(link(twice.c_str(), dir_.File("other-name").c_str()), 0);
  for (const std::string& file : {page, twice}) ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(GrantFullAccess("tfweb", page).ok());
    EXPECT_EQ(AccessText(page), "user::rw-,user:61001:rwx,group::r--,mask::rwx,other::r--");
  }
  EXPECT_EQ(AccessText(folder_), "user::rwx,group::r-x,other::r-x");
  const GrantResult hard = GrantFullAccess("tfweb", twice);
  EXPECT_EQ(hard.failed_step, GrantStep::kHardLinked);
  EXPECT_EQ(hard.refused_part, twice);
  EXPECT_EQ(AccessText(twice), "user::rw-,group::r--,other::r--");

  if (geteuid() != 0) return;
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  EXPECT_EQ(RunAsAccount(kWebUid, [&] {
              const int file = open(page.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
              const bool written = file >= 0 && write(file, "y", 1) == 1;
              if (file >= 0) close(file);
              return std::string(written ? "written" : "refused");
            }),
            "written");
}

// A tree that only root can change: a folder of root's in the build tree,
// when root alone can change every folder on the build tree's way too. Links
// root made there are followed; a change that lets another account make or
// redirect one is refused at that link.
class RootsTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root makes a tree that only root can change";
    const std::filesystem::path base = std::filesystem::canonical(tf::test::BuildPath("."));
    if (!RootsAloneAllTheWay(base)) GTEST_SKIP() << "others than root may change the build tree";
    std::string pattern = (base / "roots-tree-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tree_ = pattern;
    ASSERT_EQ(chmod(tree_.c_str(), 0755), 0);
    UseTestPasswd(dir_.File("passwd"));
    for (const char* folder : {"srv", "srv/www", "srv/www/help", "var"}) Make(folder);
    tf::test::WriteFile(File("srv/page.html"), "x");
    Link("../srv/www", "var/www");
    Link(File("srv"), "data");  // absolute
    Link("data", "hop");        // to another link
    Link("../srv/page.html", "var/page");
    Link("loop", "loop");
    if (!SupportsAcls(tree_)) GTEST_SKIP() << "the build tree's file system keeps no ACLs";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!tree_.empty()) std::filesystem::remove_all(tree_, ignored);
  }

  static bool RootsAloneAllTheWay(std::filesystem::path folder) {
    for (;; folder = folder.parent_path()) {
      struct stat status;
      if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0 ||
          (status.st_mode & 022) != 0) {
        return false;
      }
      if (folder == folder.parent_path()) return true;
    }
  }
  std::string File(const std::string& name) const { return tree_ + "/" + name; }
  void Make(const std::string& name) const { ASSERT_EQ(mkdir(File(name).c_str(), 0755), 0); }
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), File(name).c_str()), 0);
  }
  bool Granted(const std::string& name) const {
    return AccessText(File(name)).find("user:61001:rwx") != std::string::npos;
  }

  tf::test::TempDir dir_;
  std::string tree_;
};

// As /var/www -> /srv/www: the grant reaches the target through relative and
// absolute links, and links to links; the target itself may be anyone's.
// The account may then write there.
TEST_F(RootsTreeTest, LinksRootAloneCouldHaveMadeAreFollowed) {
  ASSERT_EQ(chown(File("srv/www").c_str(), kOtherUid, kOtherUid), 0);
  struct Case {
    std::string given, reached;
  };
  const std::vector<Case> cases = {
      {"var/page", "srv/page.html"},
      {"var/www", "srv/www"},
      {"var/www/help", "srv/www/help"},
      {"data/www/help/", "srv/www/help"},
      {"hop/www/../www/help", "srv/www/help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // A granted folder is one the account may write: links there would no
    // longer be followed.
    for (const char* granted : {"srv/www", "srv/www/help", "srv/page.html"}) {
      ASSERT_TRUE(SetAccessText(File(granted), "u::rwx,g::r-x,o::r-x"));
    }
    const GrantResult result = GrantFullAccess("tfweb", File(c.given));
    EXPECT_TRUE(result.ok()) << static_cast<int>(result.failed_step) << " " << result.refused_part;
    EXPECT_TRUE(Granted(c.reached)) << AccessText(File(c.reached));
  }
  EXPECT_NE(DefaultText(File("srv/www/help")).find("user:61001:rwx"), std::string::npos);
  EXPECT_EQ(RunAsAccount(kWebUid, [this] {
              return std::string(mkdir(File("srv/www/help/report").c_str(), 0755) == 0 ? "made"
                                                                                        : "refused");
            }),
            "made");
  for (const char* untouched : {"srv", "var"}) EXPECT_FALSE(Granted(untouched)) << untouched;

  const GrantResult loop = GrantFullAccess("tfweb", File("loop/help"));
  EXPECT_EQ(loop.failed_step, GrantStep::kTooManyLinks);
  EXPECT_EQ(loop.refused_part, File("loop"));
}

// Another account that owns, or may write, the link or a folder on the way
// to it or to its target could have made the link or redirected it: the
// grant stops at the link, and the target keeps its lists.
TEST_F(RootsTreeTest, ALinkOthersCouldHaveMadeOrRedirectedIsRefused) {
  struct Case {
    const char* what;
    std::string changed;
    uid_t owner;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {"the tree another account's", tree_, kOtherUid, 0755},
      {"the tree writable by anyone", tree_, 0, 0757},
      {"the link's folder another account's", File("var"), kOtherUid, 0755},
      {"the link's folder writable by its group", File("var"), 0, 0775},
      {"the link's folder writable by anyone but sticky", File("var"), 0, 01777},
      {"a folder on the target's way another account's", File("srv"), kOtherUid, 0755},
      {"a folder on the target's way writable by its group", File("srv"), 0, 0775},
      {"the link itself another account's", File("var/www"), kOtherUid, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(lchown(c.changed.c_str(), c.owner, -1), 0);
    if (c.mode != 0) {
      ASSERT_EQ(chmod(c.changed.c_str(), c.mode), 0);
    }
    const GrantResult result = GrantFullAccess("tfweb", File("var/www/help"));
    EXPECT_EQ(result.failed_step, GrantStep::kIsLink);
    EXPECT_EQ(result.refused_part, File("var/www"));
    EXPECT_FALSE(Granted("srv/www/help"));
    ASSERT_EQ(lchown(c.changed.c_str(), 0, -1), 0);
    if (c.mode != 0) {
      ASSERT_EQ(chmod(c.changed.c_str(), 0755), 0);
    }
  }
  // Each change undone, the link is root's alone again.
  EXPECT_TRUE(GrantFullAccess("tfweb", File("var/www/help")).ok());
}

TEST_F(AccessGrantTest, FailuresNameTheirStep) {
  GrantResult unknown = GrantFullAccess("nobody-here", folder_);
  EXPECT_EQ(unknown.failed_step, GrantStep::kFindAccount);
  GrantResult missing = GrantFullAccess("tfweb", folder_ + "/missing");
  EXPECT_EQ(missing.failed_step, GrantStep::kReadAcl);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(AccessText(folder_), "user::rwx,group::r-x,other::r-x");
}

TEST_F(AccessGrantTest, AnAccountOfTheSystemSourceIsGrantedByItsId) {
  unsetenv("TALLYFOX_PASSWD");
  const passwd* self = getpwuid(getuid());
  ASSERT_NE(self, nullptr);
  ASSERT_TRUE(GrantFullAccess(self->pw_name, folder_).ok());
  EXPECT_NE(AccessText(folder_).find("user:" + std::to_string(getuid()) + ":rwx"), std::string::npos);
}

TEST_F(AccessGrantTest, ALinkIsRefusedAndWhereItPointsIsNotChanged) {
  const std::string link = dir_.File("link");
  std::filesystem::create_directory_symlink(folder_, link);
  GrantResult result = GrantFullAccess("tfweb", link);
  EXPECT_EQ(result.failed_step, GrantStep::kIsLink);
  EXPECT_EQ(AccessText(folder_), "user::rwx,group::r-x,other::r-x");
  EXPECT_EQ(DefaultText(folder_), "");
}

// procfs keeps no access lists: the grant stops at reading, so nothing there
// is ever changed. (/proc/self is a link; the process's own folder is not.)
TEST(AccessGrant, AFileSystemWithoutAclsFailsAtReading) {
  const std::string own = "/proc/" + std::to_string(getpid());
  if (!std::filesystem::is_directory(own)) GTEST_SKIP() << "no /proc";
  tf::test::TempDir dir;
  UseTestPasswd(dir.File("passwd"));
  const GrantResult result = GrantFullAccess("tfweb", own);
  EXPECT_EQ(result.failed_step, GrantStep::kReadAcl);
  EXPECT_EQ(result.error, EOPNOTSUPP);
}

}  // namespace
}  // namespace tf::accounts
