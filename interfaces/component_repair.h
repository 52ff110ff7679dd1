// What a program tells its user when a component library cannot be loaded:
// which library, and how to put it back (the package, or the install step
// of a build, registers the components).
#pragma once

#include <string>
#include <string_view>

namespace tf {

// "Cannot load the TFsupport.so component library. Try reinstalling ...".
inline std::string CannotLoadComponentText(std::string_view library) {
  std::string text = "Cannot load the ";
  text.append(library).append(
      " component library. Try reinstalling the tallyfox package or running its install step "
      "(cmake --install).");
  return text;
}

}  // namespace tf
