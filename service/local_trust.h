// Who may use the service from its own machine without a logon: root and
// the members of the service's group. Any other account of the machine logs
// on with the remote logon name and password, like a remote console.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "engine/common/root_start.h"

namespace tf::service {

// The account the service runs as and its group, made by the package.
inline constexpr std::string_view kServiceAccount = kTallyfoxAccount;
inline constexpr std::string_view kServiceGroup = kTallyfoxAccount;
// What the service writes is for its group only (the permission bits left
// out of every file it creates).
inline constexpr unsigned kServiceFileMask = 0007;

// The id of kServiceGroup; nothing when the machine has no such group.
std::optional<gid_t> ServiceGroupId();

// Root, or a member of `group` when there is one.
bool IsTrustedLocalAccount(uid_t uid, std::optional<gid_t> group);

}  // namespace tf::service
