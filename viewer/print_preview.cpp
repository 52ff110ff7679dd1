/*
 * Names a print preview's PDF and hands it to the desktop. Each failure ends in an error box
 * naming the file and returns its own outcome.
 */
#include "viewer/print_preview.h"

#include "engine/common/message_box.h"
#include "engine/common/path.h"

namespace tf::viewer {
namespace {

PreviewOutcome Tell(PreviewOutcome outcome, const std::string& text) {
  ShowMessageBox(text, kPreviewCaption, kMbOk | kMbIconError);
  return outcome;
}

}  // namespace

std::string PreviewPath(const std::string& folder, const std::string& page_file) {
  // "page.html" becomes "page.pdf". Without a dot, rfind gives npos, so substr keeps the whole
  // name and "report" becomes "report.pdf".
  return JoinPath(folder, page_file.substr(0, page_file.rfind('.')) + ".pdf");
}

PreviewOutcome ShowPreview(DesktopWindows& desktop, bool written, const std::string& pdf) {
  const std::string named = "The print preview '" + pdf + "' could not be ";
  if (!written) return Tell(PreviewOutcome::kNotWritten, named + "written");
  // The desktop's opener would fail later, out of sight, without one.
  if (!desktop.CanShow("application/pdf")) {
    return Tell(PreviewOutcome::kNoViewer,
                named + "opened: no program to show PDF files is installed");
  }
  if (!desktop.OpenDocument(pdf)) return Tell(PreviewOutcome::kNotOpened, named + "opened");
  return PreviewOutcome::kShown;
}

}  // namespace tf::viewer
