// The date layouts offered in the date-format lists of the settings pages,
// in the order shown, with the values the settings store.
#pragma once

#include <string_view>
#include <vector>

namespace tf::console {

struct DateFormatName {
  std::string_view text;
  int value;
};

inline constexpr DateFormatName DateFormatNames[] = {
    {"mm/dd/yy", 0}, {"dd/mm/yy", 1}, {"yy/mm/dd", 2}};

// The entries a list shows, in table order or, for a sorted list, by
// their texts.
std::vector<DateFormatName> DateFormatEntries(bool sorted);
// The entry of `entries` that shows the value: the first one when none has it.
int DateFormatIndex(const std::vector<DateFormatName>& entries, int value);

}  // namespace tf::console
