// The install folder tf-analyze works in, set up when it is missing or
// empty as the install step sets one up: `cmake --install` of the build this
// program belongs to, of the parts without programs (the database
// templates, the report style sheet and help icon, the sample logs and the
// component libraries), followed by the registration of that folder and its
// components in the registry this process uses.
#pragma once

#include <string>

namespace tf::analyze {

// True when `home` is a folder with something in it, or was made one;
// false with the reason otherwise.
bool PrepareHome(const std::string& home, std::string& failure);

}  // namespace tf::analyze
