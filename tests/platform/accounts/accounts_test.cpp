// Accounts from a passwd source and full access through access lists, on
// folders and files of a temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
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

// Whoever may write a folder on the way can put a link or a file where a
// folder is expected: the grant stops at that part and names it, and where
// a link points keeps its lists.
TEST_F(AccessGrantTest, ALinkAtAnyPartOrAnythingButAFolderIsRefusedAtThatPart) {
  const std::string target = dir_.File("target");
  for (const std::string& made : {target, target + "/sub"}) ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
  const std::string link = folder_ + "/link", page = folder_ + "/page.html";
  const std::string pipe = folder_ + "/pipe";
  std::filesystem::create_directory_symlink(target, link);
  tf::test::WriteFile(page, "x");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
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
      {page, GrantStep::kNotFolder, page},
      {page + "/sub", GrantStep::kNotFolder, page},
      {pipe, GrantStep::kNotFolder, pipe},  // refused without waiting for a writer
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
