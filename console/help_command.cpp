/*
 * Opens the manual through the given opener, or returns the message the page shows when the file
 * is unreadable or cannot be shown.
 */
#include "console/help_command.h"

#include "engine/common/files.h"

namespace tf::console {

std::optional<PageMessage> OpenManual(const std::string& path, const DocumentOpener& opener) {
  if (!IsFileReadable(path)) {
    return PageMessage{"The Tallyfox manual (" + path + ") is missing.", "Missing help file",
                       MessageIcon::kError, MessageButtons::kOk};
  }
  // A missing PDF program and a failed open both end in the same message.
  if (opener.has_program(path) && opener.open(path)) return std::nullopt;
  return PageMessage{"The Tallyfox manual (" + path +
                         ") cannot be shown: no program to show PDF files is installed.",
                     "Cannot show help file", MessageIcon::kError, MessageButtons::kOk};
}

}  // namespace tf::console
