// Group ids by name and membership, from the system's databases: root's
// group and the unprivileged account "nobody", which every Debian system
// has.
#include "platform/accounts/groups.h"

#include <grp.h>
#include <pwd.h>

#include <gtest/gtest.h>

namespace tf::accounts {
namespace {

TEST(Groups, IdsAndMembershipComeFromTheSystem) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "this system has no account \"nobody\"";
  EXPECT_EQ(FindGroup("root"), gid_t{0});
  EXPECT_EQ(FindGroup("no-group-has-this-name"), std::nullopt);
  EXPECT_TRUE(IsGroupMember(0, 0));
  // The primary group counts; a group the account is not listed in does not.
  EXPECT_TRUE(IsGroupMember(nobody->pw_uid, nobody->pw_gid));
  EXPECT_FALSE(IsGroupMember(nobody->pw_uid, 0));
  // A uid no account has is in no group.
  EXPECT_FALSE(IsGroupMember(2147480000u, 0));
}

}  // namespace
}  // namespace tf::accounts
