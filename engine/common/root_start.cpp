/*
 * Decides whether a program may go on when started by root. Only root working on the system
 * registry, without an install folder of its own, is affected. Such a program either refuses or
 * switches to the tallyfox account, and prints one line to standard error whenever it stops.
 */
#include "engine/common/root_start.h"

#include <cstdio>
#include <string>

#include "platform/accounts/identity.h"
#include "platform/registry/registry.h"

namespace tf {

bool LeaveRootRights(std::string_view program, RootStart how, bool own_install) {
  if (!accounts::IsRoot() || own_install || !registry::SystemRegistryInUse()) return true;
  const std::string name(program);
  if (how == RootStart::kRefuse) {
    std::fprintf(stderr,
                 "%s: not for root: run it as a user of the group tallyfox "
                 "(as root: adduser NAME tallyfox, then log in again as NAME)\n",
                 name.c_str());
    return false;
  }
  std::string failure;
  // On failure, BecomeAccount fills failure with the reason, which is quoted in the message.
  if (accounts::BecomeAccount(kTallyfoxAccount, failure)) return true;
  std::fprintf(stderr, "%s: root runs it as the account tallyfox, which failed (%s): install "
               "the tallyfox package, or run it as a user of the group tallyfox\n",
               name.c_str(), failure.c_str());
  return false;
}

}  // namespace tf
