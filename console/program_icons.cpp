/*
 * Passes the desktop layer's program icon bundle on unchanged.
 */
#include "console/program_icons.h"

#include "desktop/program_icons.h"

namespace tf::console {

wxIconBundle ProgramIcons() { return desktop::ProgramIcons(); }

}  // namespace tf::console
