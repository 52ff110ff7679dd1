// The widths of the site list's three columns, kept between runs in the
// value ProjListCol as "%d " per column. They are each user's own: the value
// lives under HKEY_CURRENT_USER\SOFTWARE\Tallyfox, in the user's own
// settings file, since the system's registry is root's alone.
#pragma once

#include <string>
#include <string_view>

namespace tf::console {

inline constexpr std::string_view kUserTallyfoxKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tallyfox";
inline constexpr std::string_view kListColumnsValue = "ProjListCol";
inline constexpr std::string_view kColumnCaptions[3] = {"Project", "Last analysis", "Next analysis"};

struct ListColumnWidths {
  int project = 145;
  int last_analysis = 145;
  int next_analysis = 145;
  bool operator==(const ListColumnWidths&) const = default;
};

// The widths when nothing is stored: wider with a large screen font.
ListColumnWidths DefaultListColumnWidths(bool large_font);
// Three integers separated by blanks, each raised to its minimum (20, 10,
// 10); a width the text does not give keeps its default.
ListColumnWidths ParseListColumnWidths(std::string_view text, bool large_font);
std::string FormatListColumnWidths(const ListColumnWidths& widths);

// From the user's settings, or the defaults when the value cannot be read.
ListColumnWidths LoadListColumnWidths(bool large_font);
// False when the user's settings cannot be written; the console goes on.
bool StoreListColumnWidths(const ListColumnWidths& widths);

}  // namespace tf::console
