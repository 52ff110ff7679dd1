// The viewer's dates: the texts of its two date fields ("mm/dd/yyyy", but
// any text the user typed, also empty or invalid), the quick ranges that
// fill them from today's date, and the check before every report.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/regional_format.h"

namespace tf::viewer {

using report::DaySerial;

// "05/19/2004".
std::string FieldText(DaySerial day);
// The day of a field's or label's text; nothing when it is not a date.
std::optional<DaySerial> FieldDate(std::string_view text);

// The two date fields of the "Report Range".
struct DateFields {
  std::string from, to;
};

// The days with data of the selected project ("Log Files Available"),
// empty when it has none.
struct LogLabels {
  std::string from, to;
};

// What selecting a project does to the date fields, with the project's
// days with data: an end after its last day is held to that day, and an
// empty end takes it with the start 30 days before. A start that the held
// end would leave behind moves back by the range's span, but not before
// the first day with data, so the range never turns upside down. Fields
// stay as they are while either label or the start is not a date.
void HoldToLogDates(const LogLabels& logs, DateFields& fields);

// The last day of the month of `day`.
int DaysInMonth(DaySerial day);

inline constexpr std::array<const char*, 13> kQuickRanges = {
    "Select Quick Range", "Today",        "Yesterday",    "This Week",    "Last Week",
    "This Month",         "Last Month",   "Last 7 Days",  "Last 14 Days", "Last 30 Days",
    "This Year",          "Last Year",    "Load All"};
// "Load All": the project's days with data.
inline constexpr int kLoadAll = 12;

struct DayRange {
  DaySerial from = 0, to = 0;
  bool operator==(const DayRange&) const = default;
};

// The range of the quick-range entry at `position` on `today`; nothing for
// position 0 (and any position outside the list). "Load All" takes the
// log labels; a label that holds no date gives day 0 for its bound.
std::optional<DayRange> QuickRange(int position, DaySerial today, const LogLabels& logs);

// The calendars of "Select Range": a selection runs from the day it began
// on to the day it ended on, in either direction, covers at most this many
// days from the day it began on, and holds no day after today.
inline constexpr int kMostCalendarDays = 93;
DayRange CalendarSelection(DaySerial began, DaySerial ended, DaySerial today);
// A selection of several days fills both fields; a single day fills the
// field of the calendar it was picked in.
void TakeCalendarDates(const DayRange& selection, bool start_calendar, DateFields& fields);

// Controls that a refused request points the user at.
enum class Attention { kAddEditProjects, kDateFrom, kDateTo, kRangeLabels, kGenerateAnalysis };

struct RequestCheck {
  bool ok = false;
  std::vector<Attention> flash;
  bool focus_end_date = false;
};

// The check before a report: shows its messages (and the question on a
// missing end date) through ShowMessageBox. May fill in or exchange the
// dates in `fields`.
RequestCheck CheckReportRequest(const std::string& project_name, const LogLabels& logs,
                                DateFields& fields);

// Today as a day serial, from the local clock.
DaySerial Today();

}  // namespace tf::viewer
