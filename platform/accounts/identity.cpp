/*
 * Reports the process's effective identity and switches a root process to another account for
 * good. BecomeAccount looks the account up with getpwnam_r and refuses a missing account or uid 0.
 * It then sets the groups, the group ids and the user ids, checks that root cannot be regained,
 * and only then sets the environment. Failed turns errno into the failure text.
 */
#include "platform/accounts/identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/accounts/accounts.h"

namespace tf::accounts {

namespace {

bool Failed(const char* step, std::string& failure) {
  // errno must still be the failing call's, so this runs straight after it.
  failure = std::string(step) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool IsRoot() { return geteuid() == 0; }

std::string EffectiveAccountName() {
  const uid_t uid = geteuid();
  // Uid 1000 with no listed account gives "uid 1000".
  return AccountName(uid).value_or("uid " + std::to_string(uid));
}

bool BecomeAccount(std::string_view name, std::string& failure) {
  const std::string account(name);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwnam_r(account.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) {
    failure = "there is no account " + account;
    return false;
  }
  if (found->pw_uid == 0) {
    failure = "the account " + account + " has root's rights";
    return false;
  }
  // Groups first: only root may change them, and the user id last of all.
  if (initgroups(account.c_str(), found->pw_gid) != 0) return Failed("initgroups", failure);
  if (setresgid(found->pw_gid, found->pw_gid, found->pw_gid) != 0) {
    return Failed("setresgid", failure);
  }
  if (setresuid(found->pw_uid, found->pw_uid, found->pw_uid) != 0) {
    return Failed("setresuid", failure);
  }
  // Once all three user ids are non-zero, setuid(0) must fail; success or an effective id of 0
  // means the switch did not hold.
  if (setuid(0) == 0 || geteuid() == 0) {
    failure = "root's rights could be taken back";
    return false;
  }
  // The environment changes only once every id change has succeeded.
  setenv("HOME", found->pw_dir, 1);
  setenv("USER", found->pw_name, 1);
  setenv("LOGNAME", found->pw_name, 1);
  return true;
}

}  // namespace tf::accounts
