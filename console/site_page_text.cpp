#include "console/site_page_text.h"

#include "engine/common/display.h"
#include "engine/common/text.h"

namespace tf::console {

std::string TrimmedField(std::string_view text, std::size_t size) {
  std::string trimmed(text);
  TrimBlanks(trimmed);
  return CutField(trimmed, size);
}

std::string CutField(std::string_view text, std::size_t size) {
  return std::string(CutUtf8(text, size == 0 ? 0 : size - 1));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(0, end));
}

namespace {

constexpr int kMaxZoneHours = 24;

std::string_view WithoutBlanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  std::size_t end = text.size();
  while (end > first && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(first, end - first);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes the digits at the start of the text; false when there are none or
// more than the value can hold.
bool TakeDigits(std::string_view& text, std::int64_t& value) {
  std::size_t count = 0;
  value = 0;
  while (count < text.size() && IsDigit(text[count])) {
    if (count == 10) return false;
    value = value * 10 + (text[count] - '0');
    ++count;
  }
  text.remove_prefix(count);
  return count > 0;
}

// An optional sign at the start of the text: -1 for '-'.
int TakeSign(std::string_view& text) {
  if (text.empty() || (text[0] != '-' && text[0] != '+')) return 1;
  int sign = text[0] == '-' ? -1 : 1;
  text.remove_prefix(1);
  return sign;
}

}  // namespace

std::optional<std::int32_t> ReadNumberField(std::string_view text, const NumberField& field) {
  std::string_view rest = WithoutBlanks(text);
  const int sign = TakeSign(rest);
  std::int64_t value = 0;
  if (!TakeDigits(rest, value) || !rest.empty()) return std::nullopt;
  value *= sign;
  if (value < field.lowest || value > field.highest) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

PageMessage NumberFieldMessage(const NumberField& field) {
  return {"\"" + std::string(field.label) + "\" must be a whole number from " +
              FormatThousands(field.lowest, 1, 15) + " to " +
              FormatThousands(field.highest, 1, 15) + ".",
          "Invalid value", MessageIcon::kExclamation, MessageButtons::kOk};
}

std::optional<double> ReadTimeZoneField(std::string_view text) {
  std::string_view rest = WithoutBlanks(text);
  const int sign = TakeSign(rest);
  std::int64_t parts[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (rest.empty()) break;
      if (rest[0] != ':') return std::nullopt;
      rest.remove_prefix(1);
    }
    if (!TakeDigits(rest, parts[part]) || (part > 0 && parts[part] > 59)) return std::nullopt;
  }
  if (!rest.empty()) return std::nullopt;
  const double seconds = parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
  if (seconds > kMaxZoneHours * 3600.0) return std::nullopt;
  return sign * seconds;
}

PageMessage TimeZoneFieldMessage() {
  return {"\"Use fixed timezone\" must be a time offset from -24:00 to 24:00, as hours or "
          "hours:minutes (for example 5 or -5:30).",
          "Invalid value", MessageIcon::kExclamation, MessageButtons::kOk};
}

}  // namespace tf::console
