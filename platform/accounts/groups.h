// Groups of the system's group database (NSS): a group's id by name, and
// whether an account belongs to a group, as its primary group or as a
// listed member.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace tf::accounts {

// The group's id; nothing when no group has the name.
std::optional<gid_t> FindGroup(std::string_view name);

// Whether the account with this uid is in the group; false for a uid that
// no account has.
bool IsGroupMember(uid_t uid, gid_t group);

}  // namespace tf::accounts
