// What a program does when root starts it on the installed system (the
// system's registry, no install folder of its own). The site settings, log
// patterns and folders it would act on are what every member of the group
// tallyfox may change, so root's rights must not apply to them: the program
// takes the account tallyfox's identity before it opens anything, or, where
// it cannot (a window on root's display), refuses.
#pragma once

#include <string_view>

namespace tf {

inline constexpr std::string_view kTallyfoxAccount = "tallyfox";

enum class RootStart {
  kActAsTallyfox,  // the program works on as the account tallyfox
  kRefuse,         // a desktop window: it is not for root's display
};

// Called first thing by a program that root may start. own_install: the
// program works in an install folder of its own (tf-analyze --home), which
// is not the installed system. True to go on, as the caller or, where root
// started the installed system's program with kActAsTallyfox, as tallyfox.
// False after one line on standard error that says why and how to run the
// program instead; the program then ends with status 1.
bool LeaveRootRights(std::string_view program, RootStart how, bool own_install = false);

}  // namespace tf
