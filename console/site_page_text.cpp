/*
 * Shared field helpers: byte-limited UTF-8 cuts, blank trimming, decimal reading, and the mapping
 * of a PageMessage onto the program's message box flags.
 */
#include "console/site_page_text.h"

#include "engine/common/message_box.h"
#include "engine/common/text.h"
#include "engine/logs/log_record.h"

namespace tf::console {

std::string TrimmedField(std::string_view text, std::size_t size) {
  std::string trimmed(text);
  TrimBlanks(trimmed);
  return CutField(trimmed, size);
}

std::string CutField(std::string_view text, std::size_t size) {
  // A size of 0 or 1 gives an empty text. CutUtf8 keeps the cut on a character boundary.
  return std::string(CutUtf8(text, size == 0 ? 0 : size - 1));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(0, end));
}

std::int32_t ReadDecimal(std::string_view text) { return ParseLogInt32(text); }

int ShowPageMessage(const PageMessage& message) {
  // The buttons set the flags and the icon is or'ed in. The return is whatever ShowMessageBox
  // reports.
  unsigned flags = 0;
  switch (message.buttons) {
    case MessageButtons::kOk: flags = kMbOk; break;
    case MessageButtons::kOkCancel: flags = kMbOkCancel; break;
    case MessageButtons::kYesNo: flags = kMbYesNo; break;
  }
  switch (message.icon) {
    case MessageIcon::kNone: break;
    case MessageIcon::kError: flags |= kMbIconError; break;
    case MessageIcon::kExclamation: flags |= kMbIconExclamation; break;
    case MessageIcon::kQuestion: flags |= kMbIconQuestion; break;
  }
  return ShowMessageBox(message.text, message.caption, flags);
}

}  // namespace tf::console
