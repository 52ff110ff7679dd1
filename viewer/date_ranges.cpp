/*
 * Converts between the viewer's date field texts and day serials, and derives the ranges that fill
 * those fields: from the project's days with data, from a quick-range entry on today's date, or
 * from a calendar selection. CheckReportRequest runs before a report and may complete or reorder
 * the fields it is given, so callers show the fields again after it.
 */
#include "viewer/date_ranges.h"

#include <algorithm>
#include <ctime>

#include "engine/common/message_box.h"
#include "viewer/viewer_texts.h"

namespace tf::viewer {

using report::AddMonths;
using report::MakeDaySerial;
using report::SplitDaySerial;
using report::Weekday;

namespace {
// Pads to two digits for the month and day: 5 gives "05", 12 gives "12".
std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }
}  // namespace

std::string FieldText(DaySerial day) {
  int year, month, d;
  SplitDaySerial(day, year, month, d);
  return TwoDigits(month) + "/" + TwoDigits(d) + "/" + std::to_string(year);
}

std::optional<DaySerial> FieldDate(std::string_view text) { return report::ReadDateText(text); }

// Example: data from 01/01/2004 to 03/31/2004, fields 04/10/2004 to 04/20/2004. The end is past
// the last day, so it becomes 03/31/2004; the start also lies past it, so it moves back by the
// 10-day span to 03/21/2004. With a 100-day span it would stop at 01/01/2004.
void HoldToLogDates(const LogLabels& logs, DateFields& fields) {
  const std::optional<DaySerial> first = FieldDate(logs.from);
  const std::optional<DaySerial> last = FieldDate(logs.to);
  const std::optional<DaySerial> from = FieldDate(fields.from);
  if (!first || !last || !from) return;
  if (fields.to.empty()) {
    // The end takes the label's text as it stands; only the start is rebuilt, 30 days before the
    // last day.
    fields = {FieldText(*last - 30), logs.to};
    return;
  }
  const std::optional<DaySerial> to = FieldDate(fields.to);
  if (!to || *to <= *last) return;
  fields.to = logs.to;
  if (*from <= *last) return;
  // A reversed pair gives span 0, so the start lands on the last day itself.
  const DaySerial span = std::max<DaySerial>(*to - *from, 0);
  fields.from = FieldText(std::max(*last - span, *first));
}

// Goes one month on, then back by that day's day of month, which lands on the last day of the
// month before it; that day's number is the length.
int DaysInMonth(DaySerial day) {
  const DaySerial next = AddMonths(day, 1);
  int year, month, d;
  SplitDaySerial(next, year, month, d);
  SplitDaySerial(next - d, year, month, d);
  return d;
}

std::optional<DayRange> QuickRange(int position, DaySerial today, const LogLabels& logs) {
  int year, month, d;
  SplitDaySerial(today, year, month, d);
  const int w = Weekday(today);
  // On the 19th this is today minus 18.
  const DaySerial first_of_month = today - d + 1;
  switch (position) {
    case 1: return DayRange{today, today};
    case 2: return DayRange{today - 1, today - 1};
    case 3: return DayRange{today - w, today - w + 6};
    case 4: return DayRange{today - w - 7, today - w - 1};
    case 5: return DayRange{first_of_month, today + (DaysInMonth(today) - d)};
    // The whole of last month: its first day to the day before this
    // month's first, whatever the lengths of the two months.
    case 6: return DayRange{AddMonths(first_of_month, -1), first_of_month - 1};
    // today - 7 to today covers 8 days counting both ends; the next two cover 15 and 31.
    case 7: return DayRange{today - 7, today};
    case 8: return DayRange{today - 14, today};
    case 9: return DayRange{today - 30, today};
    case 10: return DayRange{MakeDaySerial(year, 1, 1), today};
    case 11: return DayRange{MakeDaySerial(year - 1, 1, 1), MakeDaySerial(year - 1, 12, 31)};
    case kLoadAll: return DayRange{FieldDate(logs.from).value_or(0), FieldDate(logs.to).value_or(0)};
    default: return std::nullopt;
  }
}

// began is held to today before ended is clamped around it, so the 93-day limit counts from the
// held day. Example: began 100, ended 300, today 400 gives 100 to 192, which is 93 days.
DayRange CalendarSelection(DaySerial began, DaySerial ended, DaySerial today) {
  began = std::min(began, today);
  ended = std::min(ended, today);
  ended = std::clamp(ended, began - (kMostCalendarDays - 1), began + (kMostCalendarDays - 1));
  return {std::min(began, ended), std::max(began, ended)};
}

void TakeCalendarDates(const DayRange& selection, bool start_calendar, DateFields& fields) {
  if (selection.from != selection.to) {
    fields = {FieldText(selection.from), FieldText(selection.to)};
  } else {
    (start_calendar ? fields.from : fields.to) = FieldText(selection.from);
  }
}

// Checks in order that the project has data, that some date is given, that the end is given (or
// the user agrees to a one-day range), and that both dates parse. The first failure returns with
// ok false; the invalid-date failure flashes nothing.
RequestCheck CheckReportRequest(const std::string& project_name, const LogLabels& logs,
                                DateFields& fields) {
  RequestCheck check;
  if (logs.from.empty() || logs.to.empty()) {
    ShowMessageBox("The project '" + project_name +
                       "' doesn't have any processed information. Please run the initial "
                       "'analyze' scan through the 'Project Editor'",
                   kNoInformationCaption, kMbOk | kMbIconInformation);
    check.flash = {Attention::kAddEditProjects};
    return check;
  }
  if (fields.from.empty() && fields.to.empty()) {
    ShowMessageBox(kMissingRangeText, kMissingRangeCaption, kMbOk | kMbIconInformation);
    check.flash = {Attention::kDateFrom, Attention::kDateTo};
    return check;
  }
  if (fields.to.empty()) {
    if (ShowMessageBox(kMissingEndText, kMissingEndCaption, kMbYesNo | kMbIconQuestion) != kIdYes) {
      check.flash = {Attention::kDateTo};
      check.focus_end_date = true;
      return check;
    }
    fields.to = fields.from;
  }
  for (const std::string* text : {&fields.from, &fields.to}) {
    if (FieldDate(*text)) continue;
    ShowMessageBox(InvalidDateText(*text), kDateErrorCaption, kMbOk);
    return check;
  }
  // Both fields parse here, as the loop returned otherwise; a reversed pair is exchanged rather
  // than refused.
  if (*FieldDate(fields.to) < *FieldDate(fields.from)) std::swap(fields.from, fields.to);
  check.ok = true;
  return check;
}

// std::tm counts years from 1900 and months from 0, hence the offsets.
DaySerial Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MakeDaySerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace tf::viewer
