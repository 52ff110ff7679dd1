/*
 * Converts the site list's three column widths to and from a text of blank-separated integers, and
 * keeps that text in a value under the current user's registry key. Loading starts from the
 * defaults, which are wider with a large font, so a missing value gives the defaults and a short
 * or bad text keeps the default for each width it does not give. Every parsed width is then raised
 * to its minimum. Storing formats the widths and writes them through a key opened with full
 * access, and returns false when that fails.
 */
#include "console/list_columns.h"

#include <algorithm>
#include <charconv>

#include "engine/common/registry_values.h"
#include "platform/registry/registry.h"

namespace tf::console {

namespace {

// Minimum widths in the order project, last analysis, next analysis; ParseListColumnWidths raises
// each parsed or default width to these.
constexpr int kMinimumWidths[3] = {20, 10, 10};

// Reads one signed decimal after leading blanks, as "%d" does; false when
// there is none.
bool ReadInteger(std::string_view& text, int& value) {
  // Blanks are skipped first. On success the text is advanced past the number, so the next call
  // reads the next field: "  120 80" gives 120 and leaves " 80".
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  const char* begin = text.data();
  // The plus sign is stepped over because from_chars does not accept one.
  if (!text.empty() && text.front() == '+') ++begin;
  auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // A failed from_chars leaves value as it was, so the caller's default stays in place.
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

ListColumnWidths DefaultListColumnWidths(bool large_font) {
  // The large-font defaults are spelled out here; otherwise the struct's own member defaults
  // apply.
  return large_font ? ListColumnWidths{175, 170, 170} : ListColumnWidths{};
}

ListColumnWidths ParseListColumnWidths(std::string_view text, bool large_font) {
  ListColumnWidths widths = DefaultListColumnWidths(large_font);
  int* fields[3] = {&widths.project, &widths.last_analysis, &widths.next_analysis};
  for (int* field : fields) {
    // Reading stops at the first field that does not parse, so later widths keep their defaults:
    // "300 5" gives 300, 5 and the default next-analysis width.
    if (!ReadInteger(text, *field)) break;
  }
  // Continuing "300 5": 300 stays, 5 is raised to 10, and 145 (the small-font default) stays.
  for (int i = 0; i < 3; ++i) *fields[i] = std::max(*fields[i], kMinimumWidths[i]);
  return widths;
}

std::string FormatListColumnWidths(const ListColumnWidths& widths) {
  std::string text;
  for (int width : {widths.project, widths.last_analysis, widths.next_analysis}) {
    // Each width is followed by a blank, so the text ends in one; ReadInteger skips leading
    // blanks, so the parse is unaffected.
    text += std::to_string(width) + " ";
  }
  return text;
}

ListColumnWidths LoadListColumnWidths(bool large_font) {
  std::string stored;
  // A zero result from GetRegistryValue is taken as no stored value, so the defaults are used.
  if (GetRegistryValue(registry::HKEY_CURRENT_USER, kListColumnsValue, stored, 0) == 0) {
    return DefaultListColumnWidths(large_font);
  }
  return ParseListColumnWidths(stored, large_font);
}

bool StoreListColumnWidths(const ListColumnWidths& widths) {
  registry::Key key;
  if (registry::Key::Create(kUserTallyfoxKey, registry::KEY_ALL_ACCESS, &key) !=
      registry::ERROR_SUCCESS) {
    return false;
  }
  return key.SetString(kListColumnsValue, FormatListColumnWidths(widths)) == registry::ERROR_SUCCESS;
}

}  // namespace tf::console
