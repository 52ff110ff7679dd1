// The General Statistics table: fourteen key figures of the range. The
// figures take the page's number patterns as they are, so a figure of 0 is
// an empty cell, or the decimal mark alone where the pattern has decimals.
#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {

// Appends the table to page_ in one piece; rows use background1 for the hit, user and time figures
// and background2 for the data and session figures.
void ReportBuilder::HTMLQuickStats(const DateRange& range, const RangeTotals& totals) {
  ProcedureScope procedure(*this, kHtmlQuickStats);
  const double hits = totals.hits;
  // A range of 0 or fewer days divides by 1, so the per-day averages then equal the totals.
  const double days = range.days > 0 ? range.days : 1;
  const std::string& row1 = display_.background1;
  const std::string& row2 = display_.background2;

  std::string table = "<table class='box_normal' width=100% cellspacing=0>";
  table += "<tr bgcolor=" + display_.header_background + ">";
  table += "<td align='left'><font class='stats_header'>General Statistics</font></td>";
  table +=
      "<td colspan='3' align='right'><a href=\"javascript:helppageopen(1)\"><img "
      "src='images/question1.gif' border='0' alt='Click here for more information'></a></td>";
  table += "</tr>";

  // The caller passes the label cell whole; the value goes right-aligned in the second cell.
  auto row = [&](const char* label, const std::string& value, const std::string& colour) {
    table += "<tr bgcolor=" + colour + ">";
    table += label;
    table += "<td align=right>" + value + "</td>";
    table += "</tr>";
  };
  // Copies: the formatter leaves the remainder in its argument.
  std::string total_view_time = totals.view_time;
  std::string per_visitor = totals.view_time_per_visitor;
  std::string per_session = totals.view_time_per_session;

  row("<td>Total Hits:</font></td>", FormatWholePattern(hits), row1);
  // For example, 1200 hits over 30 days gives 40, which the pattern then formats.
  row("<td>Average Hits Per Day:</td>", FormatWholePattern(hits / days), row1);
  row("<td>Average Hits Per User:</td>", FormatDecimalPattern(totals.hits_per_visitor), row1);
  row("<td>Total Data Transferred:</td>", FormatWholePattern(totals.bytes), row2);
  // The CRLFs only break the HTML source lines.
  table += "\r\n";
  row("<td>Average Data Transferred Per Day:</td>", FormatWholePattern(totals.bytes_per_day), row2);
  row("<td>Average Data Transferred Per Hit:</td>",
      FormatDecimalPattern(hits != 0 ? totals.bytes / hits : 0), row2);
  row("<td>Total Users:</td>", FormatWholePattern(totals.visitors), row1);
  table += "\r\n";
  row("<td>Average Users Per Day:</td>", FormatDecimalPattern(totals.visitors_per_day), row1);
  row("<td>Total Sessions:</td>", FormatWholePattern(totals.sessions), row2);
  // Uses the same clamped day count: 300 sessions over 30 days show 10.
  row("<td>Average Sessions Per Day:</td>", FormatWholePattern(totals.sessions / days), row2);
  row("<td>Average Sessions per User:</td>", FormatWholePattern(totals.sessions_per_visitor), row2);
  // Friendly_Time reads each copy as seconds, so 3725 shows as 1:02:05: one hour leaves 125, and
  // two minutes leave 5.
  row("<td>Total Time Users Spent on Site:</td>", Friendly_Time(total_view_time), row1);
  row("<td>Average Time Spent Per User:</td>", Friendly_Time(per_visitor), row1);
  row("<td>Average Time Spent Per Sessions:</td>", Friendly_Time(per_session), row1);
  table += "</table>";
  page_ += table;
}

}  // namespace tf::report
