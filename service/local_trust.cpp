/*
 * Finds the service group's id and trusts uid 0 always; any other account is trusted only as a
 * member of that group, when the group exists.
 */
#include "service/local_trust.h"

#include "platform/accounts/groups.h"

namespace tf::service {

std::optional<gid_t> ServiceGroupId() { return accounts::FindGroup(kServiceGroup); }

bool IsTrustedLocalAccount(uid_t uid, std::optional<gid_t> group) {
  constexpr uid_t kRoot = 0;
  return uid == kRoot || (group && accounts::IsGroupMember(uid, *group));
}

}  // namespace tf::service
