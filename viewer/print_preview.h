// "Print Preview": the page on view written as a PDF file beside it, then
// shown by the desktop's program for PDF files.
#pragma once

#include <string>

#include "viewer/console_link.h"

namespace tf::viewer {

inline constexpr const char* kPreviewCaption = "Print Preview";

// The preview file of the page `page_file` in `folder`: the page's name
// with ".pdf" in place of its extension.
std::string PreviewPath(const std::string& folder, const std::string& page_file);

enum class PreviewOutcome { kShown, kNotWritten, kNoViewer, kNotOpened };

// Once the file is written (or failed to be): opens it, or tells the user
// through ShowMessageBox what failed, naming the file.
PreviewOutcome ShowPreview(DesktopWindows& desktop, bool written, const std::string& pdf);

}  // namespace tf::viewer
