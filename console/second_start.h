// A console started where another one holds the installation's folder ends
// with status 1 and says who holds it: the holder's window comes forward
// when it is this account's, a box says so when it is not, and the
// standard error carries the same line either way. A first console tells
// when a second start cannot find it.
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

// "Tallyfox cannot make its socket PATH: REASON. A console started again
// for this installation will not name this one or bring it to the front."
std::string NoSocketText(const std::string& path, int error);

// A first console that could not take its socket says so (in a box, and on
// the standard error as every box) and runs on.
void TellNoSocket(const desktop::SingleInstance& instance);

}  // namespace tf::console
