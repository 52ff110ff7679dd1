// Small text rules the property pages share: fields cut to their width on
// a character boundary, whole numbers and time zones read from checked
// fields, and the messages a page asks the window layer to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tf::console {

// The text trimmed of blanks at both ends and cut to size - 1 bytes.
std::string TrimmedField(std::string_view text, std::size_t size);
// The text cut to size - 1 bytes, blanks kept.
std::string CutField(std::string_view text, std::size_t size);
// Without trailing blanks.
std::string TrimRight(std::string_view text);

enum class MessageIcon { kNone, kError, kExclamation, kQuestion };
enum class MessageButtons { kOk, kOkCancel, kYesNo };

// A message box a page asks for.
struct PageMessage {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
};

// A field that must hold a whole number in a range; its label names it in
// the message that refuses another value.
struct NumberField {
  std::string_view label;
  std::int32_t lowest;
  std::int32_t highest;
};
// The number when the text is one (blanks around an optional sign and
// decimal digits, nothing else) and lies in the field's range.
std::optional<std::int32_t> ReadNumberField(std::string_view text, const NumberField& field);
// "LABEL" must be a whole number from LOWEST to HIGHEST.
PageMessage NumberFieldMessage(const NumberField& field);

// A site's fixed time zone, "[+-]h[:mm[:ss]]" from -24:00 to 24:00 with
// blanks around it, in signed seconds; nothing when the text is other.
std::optional<double> ReadTimeZoneField(std::string_view text);
PageMessage TimeZoneFieldMessage();

// A field a page refused: which one (the page's own number for it) and why.
struct FieldProblem {
  int field;
  PageMessage message;
};

}  // namespace tf::console
