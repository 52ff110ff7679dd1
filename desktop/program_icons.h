// The system's program icon in the sizes installed under the hicolor theme
// of the install folder, for the desktop programs' windows.
#pragma once

#include <wx/iconbndl.h>

namespace tf::desktop {

// Empty when the icons are not installed. Adds the PNG picture handler when
// it is missing.
wxIconBundle ProgramIcons();

}  // namespace tf::desktop
