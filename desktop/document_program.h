// Whether the desktop has a program for a kind of document: what the
// desktop's database of file types and applications says (the .desktop
// files under XDG_DATA_DIRS and XDG_DATA_HOME), asked before the document is
// handed to the desktop's opener, which would only complain on its own
// standard error.
#pragma once

#include <string>

namespace tf::desktop {

// True when a program is registered to open files named like `path` (by
// its extension).
bool HasProgramToOpen(const std::string& path);

}  // namespace tf::desktop
