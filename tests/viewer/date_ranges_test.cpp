// The quick ranges on injected days, and the check before every report.
#include <gtest/gtest.h>

#include "tests/viewer/viewer_test_support.h"
#include "viewer/date_ranges.h"
#include "viewer/viewer_texts.h"

namespace tf::viewer {
namespace {

using test::Day;
using test::ScriptedBoxes;

// The entry's index in kQuickRanges, which is what QuickRange takes; -1 for a name not in the
// list.
int Position(std::string_view entry) {
  for (std::size_t i = 0; i < kQuickRanges.size(); ++i) {
    if (entry == kQuickRanges[i]) return static_cast<int>(i);
  }
  return -1;
}

TEST(QuickRangeTest, RangesOnChosenDays) {
  struct Case {
    const char* entry;
    const char* today;
    const char* from;
    const char* to;
  };
  // The week cases run Saturday to Friday, with a Saturday counted in the week before it: 3/17
  // gives 3/10-3/16, and 3/18 gives 3/17-3/23. In the "Last N Days" cases the start is N days
  // before today, so 3/15 with 7 gives 3/8-3/15, eight days. "Load All" takes the log dates
  // whatever today is.
  const Case cases[] = {
      {"Today", "3/15/2007", "3/15/2007", "3/15/2007"},
      {"Yesterday", "3/1/2007", "2/28/2007", "2/28/2007"},
      // 3/17/2007 is a Saturday, 3/18/2007 a Sunday.
      {"This Week", "3/17/2007", "3/10/2007", "3/16/2007"},
      {"This Week", "3/18/2007", "3/17/2007", "3/23/2007"},
      {"Last Week", "3/14/2007", "3/3/2007", "3/9/2007"},
      {"This Month", "1/31/2007", "1/1/2007", "1/31/2007"},
      {"This Month", "2/10/2008", "2/1/2008", "2/29/2008"},
      {"Last Month", "4/15/2007", "3/1/2007", "3/31/2007"},
      {"Last Month", "3/31/2008", "2/1/2008", "2/29/2008"},
      {"Last Month", "1/5/2007", "12/1/2006", "12/31/2006"},
      {"Last 7 Days", "3/15/2007", "3/8/2007", "3/15/2007"},
      {"Last 14 Days", "3/15/2007", "3/1/2007", "3/15/2007"},
      {"Last 30 Days", "3/15/2007", "2/13/2007", "3/15/2007"},
      {"This Year", "3/15/2007", "1/1/2007", "3/15/2007"},
      {"Last Year", "1/1/2007", "1/1/2006", "12/31/2006"},
      {"Last Year", "12/31/2007", "1/1/2006", "12/31/2006"},
      {"Load All", "3/15/2007", "1/2/2006", "2/3/2006"},
  };
  const LogLabels logs{"1/2/2006", "2/3/2006"};
  for (const Case& c : cases) {
    std::optional<DayRange> range = QuickRange(Position(c.entry), Day(c.today), logs);
    ASSERT_TRUE(range) << c.entry;
    EXPECT_EQ(FieldText(range->from), FieldText(Day(c.from))) << c.entry << " on " << c.today;
    EXPECT_EQ(FieldText(range->to), FieldText(Day(c.to))) << c.entry << " on " << c.today;
  }
  // Entry 0 of the list gives no range.
  EXPECT_FALSE(QuickRange(0, Day("3/15/2007"), logs));
  // Without log dates, "Load All" gives the range {0, 0}.
  EXPECT_EQ(QuickRange(Position("Load All"), Day("3/15/2007"), {}), (DayRange{0, 0}));
}

TEST(QuickRangeTest, LastMonthIsTheWholeOfLastMonthInEveryMonth) {
  for (int year : {2007, 2008}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {1, 15, 28, 31}) {
        // The serial of the 1st plus day - 1. For the 31st of a 30-day month this rolls into the
        // next month, and the m != month check skips that day.
        const DaySerial today = report::MakeDaySerial(year, month, 1) + day - 1;
        int y, m, d;
        report::SplitDaySerial(today, y, m, d);
        if (m != month) continue;
        std::optional<DayRange> range = QuickRange(Position("Last Month"), today, {});
        ASSERT_TRUE(range);
        int fy, fm, fd, ty, tm, td;
        report::SplitDaySerial(range->from, fy, fm, fd);
        // Because the day after the end is the 1st of `month`, the end must be the last day of the
        // month before.
        report::SplitDaySerial(range->to + 1, ty, tm, td);
        EXPECT_EQ(fd, 1);
        EXPECT_EQ(td, 1) << "ends on the last day of its month";
        EXPECT_EQ(tm, month);
        EXPECT_EQ(fm, month == 1 ? 12 : month - 1);
        // The length, counted inclusively, equals the number of days in the start's month, so
        // February gives 28 in 2007 and 29 in 2008.
        EXPECT_EQ(DaysInMonth(range->from), range->to - range->from + 1);
      }
    }
  }
}

TEST(QuickRangeTest, FieldTextsAndDaysInMonth) {
  // Field text has two-digit month and day; FieldDate rejects month 13 and an empty field.
  EXPECT_EQ(FieldText(Day("5/9/2004")), "05/09/2004");
  EXPECT_EQ(FieldDate("05/19/2004"), Day("5/19/2004"));
  EXPECT_FALSE(FieldDate("13/45/2004"));
  EXPECT_FALSE(FieldDate(""));
  EXPECT_EQ(DaysInMonth(Day("2/14/2008")), 29);
  EXPECT_EQ(DaysInMonth(Day("1/31/2007")), 31);
  EXPECT_EQ(DaysInMonth(Day("4/30/2007")), 30);
}

// Selecting a project whose data end on 5/22/2025 (and begin on 5/5/2025).
TEST(HoldToLogDatesTest, TheEndIsHeldAndTheRangeNeverTurnsUpsideDown) {
  struct Case {
    DateFields before, after;
  };
  // The log runs from 5/5 to 5/22. A held end is written as the log's own label, without zeros.
  // Case 3 spans 30 days, so 5/22 minus 30 gives 4/22, which is before 5/5, so the start becomes
  // 5/5. Case 4 spans 9 days and gives 5/13. An empty or unreadable start, or an unreadable end,
  // leaves the fields as they were.
  const Case cases[] = {
      {{"05/01/2025", "05/31/2025"}, {"05/01/2025", "5/22/2025"}},
      {{"05/01/2025", "05/10/2025"}, {"05/01/2025", "05/10/2025"}},
      // A month back from today, long after the data: as long a span ends on
      // the last day, and starts no earlier than the first.
      {{"11/12/2026", "12/12/2026"}, {"05/05/2025", "5/22/2025"}},
      {{"06/01/2025", "06/10/2025"}, {"05/13/2025", "5/22/2025"}},
      {{"05/20/2025", "05/30/2025"}, {"05/20/2025", "5/22/2025"}},
      {{"05/01/2025", ""}, {"04/22/2025", "5/22/2025"}},
      {{"", "12/12/2026"}, {"", "12/12/2026"}},
      {{"05/01/2025", "garbage"}, {"05/01/2025", "garbage"}},
  };
  const LogLabels logs{"5/5/2025", "5/22/2025"};
  for (const Case& c : cases) {
    DateFields fields = c.before;
    HoldToLogDates(logs, fields);
    EXPECT_EQ(fields.from, c.after.from) << c.before.from << "-" << c.before.to;
    EXPECT_EQ(fields.to, c.after.to) << c.before.from << "-" << c.before.to;
  }
  DateFields untouched{"11/12/2026", "12/12/2026"};
  // Empty log labels leave the fields as they are.
  HoldToLogDates({}, untouched);
  EXPECT_EQ(untouched.to, "12/12/2026") << "a project without data";
}

TEST(CalendarTest, ASelectionFillsBothDatesAndADayItsOwnField) {
  struct Case {
    const char* began;
    const char* ended;
    const char* from;
    const char* to;
  };
  // In both 93-day cases the count runs inclusively from where the selection began: 1/1 to 4/3 is
  // 31 + 28 + 31 + 3 = 93 days, and 3/30 to 6/30 is 2 + 30 + 31 + 30 = 93 days.
  const Case cases[] = {
      {"3/5/2007", "3/12/2007", "03/05/2007", "03/12/2007"},
      {"3/12/2007", "3/5/2007", "03/05/2007", "03/12/2007"},
      // At most 93 days, counted from where the selection began.
      {"1/1/2007", "6/30/2007", "01/01/2007", "04/03/2007"},
      {"6/30/2007", "1/1/2007", "03/30/2007", "06/30/2007"},
      // No day after today (7/15/2007).
      {"7/10/2007", "7/20/2007", "07/10/2007", "07/15/2007"},
  };
  for (const Case& c : cases) {
    DateFields fields{"01/01/2000", "01/02/2000"};
    TakeCalendarDates(CalendarSelection(Day(c.began), Day(c.ended), Day("7/15/2007")), true,
                      fields);
    EXPECT_EQ(fields.from, c.from) << c.began << " to " << c.ended;
    EXPECT_EQ(fields.to, c.to) << c.began << " to " << c.ended;
  }
  DateFields fields{"01/01/2000", "01/02/2000"};
  const DayRange day = CalendarSelection(Day("3/5/2007"), Day("3/5/2007"), Day("7/15/2007"));
  // With false, a single day fills only the end field; with true, as at the next call, it fills
  // the start field.
  TakeCalendarDates(day, false, fields);
  EXPECT_EQ(fields.from, "01/01/2000");
  EXPECT_EQ(fields.to, "03/05/2007");
  TakeCalendarDates(day, true, fields);
  EXPECT_EQ(fields.from, "03/05/2007");
}

class CheckRequestTest : public testing::Test {
 protected:
  // January 2006 as the project's first and last log dates, shared by the checks below.
  LogLabels logs_{"1/1/2006", "1/31/2006"};
};

TEST_F(CheckRequestTest, ProjectWithoutDataPointsAtTheProjectEditor) {
  ScriptedBoxes boxes;
  DateFields fields{"01/01/2006", "01/07/2006"};
  // An empty first log label means the project has no processed data.
  RequestCheck check = CheckReportRequest("Site A", {"", "1/31/2006"}, fields);
  EXPECT_FALSE(check.ok);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The project 'Site A' doesn't have any processed information. Please run the initial "
            "'analyze' scan through the 'Project Editor'");
  EXPECT_EQ(boxes.boxes()[0].caption, kNoInformationCaption);
  EXPECT_EQ(check.flash, std::vector<Attention>{Attention::kAddEditProjects});
}

TEST_F(CheckRequestTest, MissingDates) {
  {
    ScriptedBoxes boxes;
    DateFields fields;
    RequestCheck check = CheckReportRequest("Site A", logs_, fields);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kMissingRangeText});
    EXPECT_EQ(check.flash, (std::vector<Attention>{Attention::kDateFrom, Attention::kDateTo}));
  }
  {
    // The box asking about the missing end is answered No, so the check fails and asks for focus
    // on the end field. Answered Yes in the next block, the end takes the start's date.
    ScriptedBoxes boxes({kIdNo});
    DateFields fields{"01/05/2006", ""};
    RequestCheck check = CheckReportRequest("Site A", logs_, fields);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.focus_end_date);
    EXPECT_EQ(boxes.boxes().at(0).caption, kMissingEndCaption);
  }
  {
    ScriptedBoxes boxes({kIdYes});
    DateFields fields{"01/05/2006", ""};
    EXPECT_TRUE(CheckReportRequest("Site A", logs_, fields).ok);
    EXPECT_EQ(fields.to, "01/05/2006");
  }
}

TEST_F(CheckRequestTest, InvalidDatesAreToldAndReversedDatesExchanged) {
  {
    ScriptedBoxes boxes;
    DateFields fields{"01/05/2006", "02/30/2006"};
    EXPECT_FALSE(CheckReportRequest("Site A", logs_, fields).ok);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"The date you entered '02/30/2006' is not "
                                                      "valid. The format required is mm/dd/yyyy"});
    EXPECT_EQ(boxes.boxes()[0].caption, kDateErrorCaption);
  }
  ScriptedBoxes boxes;
  // Reversed dates are swapped silently, with no box shown.
  DateFields fields{"01/20/2006", "01/05/2006"};
  EXPECT_TRUE(CheckReportRequest("Site A", logs_, fields).ok);
  EXPECT_EQ(fields.from, "01/05/2006");
  EXPECT_EQ(fields.to, "01/20/2006");
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace tf::viewer
