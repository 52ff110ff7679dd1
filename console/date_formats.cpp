/*
 * Copies the date-format table for a list, sorted by text when asked, and finds the row of a
 * stored value.
 */
#include "console/date_formats.h"

#include <algorithm>
#include <iterator>

namespace tf::console {

std::vector<DateFormatName> DateFormatEntries(bool sorted) {
  std::vector<DateFormatName> entries(std::begin(DateFormatNames), std::end(DateFormatNames));
  if (sorted) {
    std::sort(entries.begin(), entries.end(),
              [](const DateFormatName& a, const DateFormatName& b) { return a.text < b.text; });
  }
  return entries;
}

int DateFormatIndex(const std::vector<DateFormatName>& entries, int value) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value == value) return static_cast<int>(i);
  }
  // With sorted entries row 0 is "dd/mm/yy", since "d" sorts before "m" and "y".
  return 0;
}

}  // namespace tf::console
