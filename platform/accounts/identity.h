// Giving up root's rights for those of another account, for good.
#pragma once

#include <string>
#include <string_view>

namespace tf::accounts {

// Whether the process has root's rights (effective user 0).
bool IsRoot();

// The name of the account whose rights the process has ("uid N" where the
// passwd source lists none).
std::string EffectiveAccountName();

// Takes the account's supplementary groups, group and user, in that order,
// as real, effective and saved ids, so that root's rights cannot come back;
// HOME, USER and LOGNAME then name the account's. The account comes from
// the system's passwd source. False with the reason when the account is
// missing, is root itself, or a step fails: the caller must not go on then.
bool BecomeAccount(std::string_view name, std::string& failure);

}  // namespace tf::accounts
