// The system property sheet "System Properties".
#pragma once

#include <functional>

class wxWindow;

namespace tf {
class Installation;
}

namespace tf::console {

// Runs the sheet over the installation's system settings (SystemSheetEdit):
// OK stores what the pages hold, Cancel leaves the settings as they were;
// `switch_tray` shows or removes the tray icon at once when its box is
// clicked, whatever the end.
void EditSystemSettings(wxWindow* parent, Installation& installation,
                        const std::function<void(bool shown)>& switch_tray);

}  // namespace tf::console
