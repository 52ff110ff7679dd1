// Giving up root for another account, in a child process each: root's
// groups and ids must all go, and none may come back.
#include "platform/accounts/identity.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tf::accounts {
namespace {

// Runs body in a child process; its exit status.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(IdentityTest, RootBecomesTheAccountForGood) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another account";
  const passwd* found = getpwnam("nobody");
  if (found == nullptr) GTEST_SKIP() << "this system has no account \"nobody\"";
  const passwd nobody = *found;
  const std::string home = nobody.pw_dir;
  // Each failed check exits with its own number.
  EXPECT_EQ(InChild([&] {
              std::string failure;
              if (!BecomeAccount("nobody", failure)) return 1;
              uid_t ruid, euid, suid;
              gid_t rgid, egid, sgid;
              getresuid(&ruid, &euid, &suid);
              getresgid(&rgid, &egid, &sgid);
              if (ruid != nobody.pw_uid || euid != ruid || suid != ruid) return 2;
              if (rgid != nobody.pw_gid || egid != rgid || sgid != rgid) return 3;
              gid_t groups[64];
              int count = getgroups(64, groups);
              for (int i = 0; i < count; ++i) {
                if (groups[i] == 0) return 4;  // root's group stayed
              }
              if (setuid(0) == 0 || setgid(0) == 0) return 5;
              if (home != std::getenv("HOME") || std::string("nobody") != std::getenv("USER")) {
                return 6;
              }
              return IsRoot() ? 7 : 0;
            }),
            0);
}

TEST(IdentityTest, AMissingAccountOrRootItselfIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another account";
  for (const char* name : {"no-such-account-here", "root"}) {
    EXPECT_EQ(InChild([&] {
                std::string failure;
                bool became = BecomeAccount(name, failure);
                return !became && !failure.empty() && IsRoot() ? 0 : 1;
              }),
              0)
        << name;
  }
}

}  // namespace
}  // namespace tf::accounts
