/*
 * Looks up a group's id by name and tests an account's group membership through the system's
 * reentrant lookups, growing each buffer until an entry fits. IsGroupMember takes the account's
 * name and primary group from SystemPasswdEntry, checks the primary group directly, then asks
 * getgrouplist for the account's other groups.
 */
#include "platform/accounts/groups.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/accounts/passwd_entry.h"

namespace tf::accounts {

namespace {

// The buffer size the system suggests for its database entries.
std::vector<char> EntryBuffer(int which) {
  long size = sysconf(which);
  // sysconf gives -1 when the system sets no limit, so 16384 bytes is used instead.
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

}  // namespace

std::optional<gid_t> FindGroup(std::string_view name) {
  const std::string key(name);
  std::vector<char> buffer = EntryBuffer(_SC_GETGR_R_SIZE_MAX);
  group entry{};
  group* found = nullptr;
  // ERANGE means the entry did not fit, so 1024 bytes becomes 2048 and the lookup repeats; any
  // other error leaves found null, giving nothing.
  while (getgrnam_r(key.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return std::nullopt;
  return found->gr_gid;
}

bool IsGroupMember(uid_t uid, gid_t group_id) {
  const SystemPasswdEntry account(uid);
  const passwd* found = account.get();
  if (found == nullptr) return false;
  if (found->pw_gid == group_id) return true;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // On overflow getgrouplist returns -1 and sets count to the number it needs, so 70 groups grows
  // the vector to 70; where count is no larger, the size doubles instead.
  while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) > groups.size()
                      ? static_cast<std::size_t>(count)
                      : groups.size() * 2);
    count = static_cast<int>(groups.size());
  }
  // count now holds how many ids were stored, so the unused tail is cut off before the search.
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), group_id) != groups.end();
}

}  // namespace tf::accounts
