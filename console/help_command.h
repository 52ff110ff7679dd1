// "Manual" (F1): the manual Tallyfox.pdf of the install folder, shown by the
// desktop's program for PDF files.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/site_page_text.h"

namespace tf::console {

struct DocumentOpener {
  // Whether the desktop has a program registered for the document's kind.
  std::function<bool(const std::string& path)> has_program;
  // Hands the document to the desktop's opener; false when it cannot start.
  std::function<bool(const std::string& path)> open;
};

// Opens the manual at `path`. The message to show instead when the manual
// is missing, or when no program is there to show it (the desktop's opener
// would say so only on the standard error).
std::optional<PageMessage> OpenManual(const std::string& path, const DocumentOpener& opener);

}  // namespace tf::console
