// A console started where another one holds the installation's folder ends
// with status 1 and says who holds it: the holder's window comes forward
// when it is this account's, a box says so when it is not, and the
// standard error carries the same line either way.
#pragma once

#include <optional>
#include <string>

#include "desktop/single_instance.h"

namespace tf::console {

// "Tallyfox is already running for this installation in the console of
// NAME (process PID).", NAME the account's name or "uid N" when it has
// none; without a holder, "... in another console.".
std::string AlreadyRunningText(const std::optional<desktop::ConsoleHolder>& holder);

// Tells the user what the second start found and returns the program's
// exit status.
int EndSecondStart(const desktop::SecondStart& met);

}  // namespace tf::console
