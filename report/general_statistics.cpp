// The General Statistics table: fourteen key figures of the range.
#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {
namespace {

// The number patterns print nothing for 0 ("." with decimals); a figure of
// the table reads 0 then, not as an empty cell.
std::string Figure(const std::string& pattern_text) {
  return pattern_text.find_first_of("0123456789") == std::string::npos ? "0" : pattern_text;
}

}  // namespace

void ReportBuilder::HTMLQuickStats(const DateRange& range, const RangeTotals& totals) {
  ProcedureScope procedure(*this, kHtmlQuickStats);
  const double hits = totals.hits;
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

  row("<td>Total Hits:</font></td>", Figure(FormatWholePattern(hits)), row1);
  row("<td>Average Hits Per Day:</td>", Figure(FormatWholePattern(hits / days)), row1);
  row("<td>Average Hits Per User:</td>", Figure(FormatDecimalPattern(totals.hits_per_visitor)),
      row1);
  row("<td>Total Data Transferred:</td>", Figure(FormatWholePattern(totals.bytes)), row2);
  table += "\r\n";
  row("<td>Average Data Transferred Per Day:</td>",
      Figure(FormatWholePattern(totals.bytes_per_day)), row2);
  row("<td>Average Data Transferred Per Hit:</td>",
      Figure(FormatDecimalPattern(hits != 0 ? totals.bytes / hits : 0)), row2);
  row("<td>Total Users:</td>", Figure(FormatWholePattern(totals.visitors)), row1);
  table += "\r\n";
  row("<td>Average Users Per Day:</td>", Figure(FormatDecimalPattern(totals.visitors_per_day)),
      row1);
  row("<td>Total Sessions:</td>", Figure(FormatWholePattern(totals.sessions)), row2);
  row("<td>Average Sessions Per Day:</td>", Figure(FormatWholePattern(totals.sessions / days)),
      row2);
  row("<td>Average Sessions per User:</td>",
      Figure(FormatWholePattern(totals.sessions_per_visitor)), row2);
  row("<td>Total Time Users Spent on Site:</td>", Friendly_Time(total_view_time), row1);
  row("<td>Average Time Spent Per User:</td>", Friendly_Time(per_visitor), row1);
  row("<td>Average Time Spent Per Sessions:</td>", Friendly_Time(per_session), row1);
  table += "</table>";
  page_ += table;
}

}  // namespace tf::report
