// An edit that takes no more text than its field holds: the system's fields
// count UTF-8 bytes, so a longer text would be cut without a word when it
// is stored.
#pragma once

#include <cstddef>

class wxTextCtrl;

namespace tf::desktop {

// Typing stops at `bytes` bytes and a longer paste is cut there, with the
// bell; a field of bytes + 1 with its terminator holds what the edit shows.
void LimitTextBytes(wxTextCtrl& edit, std::size_t bytes);

}  // namespace tf::desktop
