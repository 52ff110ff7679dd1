// The steps that fix a run's dates and file names: the days the site has
// data for, the range the report covers and the names of its files.
#include <cmath>

#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {
namespace {

// A day column's value as an automation date.
double DateOf(const com::Variant& value) {
  if (value.base_type() == com::VT_DATE) return value.date();
  std::optional<DaySerial> day = ReadDateText(value.ToString());
  if (!day) throw ReportError("'" + value.ToString() + "' is not a date");
  return static_cast<double>(*day);
}

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::optional<DataDays> ReportBuilder::GetLogDateRange() {
  ProcedureScope procedure(*this, kGetLogDateRange);
  std::unique_ptr<db::Connection> database = OpenSiteDatabase();
  db::Recordset rs = ReadRows(
      *database,
      // Each in a query of its own: that is one seek of the key, where both
      // in one query read the whole table.
      "select (select max(entrydate) from tblday) as max_entrydate, "
      "(select min(entrydate) from tblday) as min_entrydate");
  rs.MoveFirst();
  // Without days both dates keep the values of the previous site.
  if (rs.Field("min_entrydate").is_null()) {
    procedure.Unfinished();
    return std::nullopt;
  }
  data_days_ = {DateOf(rs.Field("min_entrydate")), DateOf(rs.Field("max_entrydate"))};
  return data_days_;
}

const FileNames& ReportBuilder::GetBaseFileName(const std::string& report_name, RunStamp stamp) {
  ProcedureScope procedure(*this, kGetBaseFileName);
  if (variant_.numbered_file_names && report_name.empty()) {
    // Every run of the viewer gets names of its own: its number and day.
    int year, month, day;
    SplitDaySerial(stamp.day, year, month, day);
    files_.chart_prefix = std::to_string(stamp.number) + "-" + TwoDigits(day) + TwoDigits(month) +
                          std::to_string(year) + "-1-";
  } else {
    files_.chart_prefix = report_name + "-";
  }
  files_.page = files_.chart_prefix.substr(0, files_.chart_prefix.size() - 1) + ".html";
  return files_;
}

DateRange ReportBuilder::ProcessDateRange(const std::string& from_text,
                                          const std::string& to_text) {
  ProcedureScope procedure(*this, kProcessDateRange);
  std::optional<DaySerial> from = ReadDateText(from_text);
  std::optional<DaySerial> to = ReadDateText(to_text);
  if (!from_text.empty() && !to_text.empty() && from && to) {
    return {from_text, to_text, static_cast<std::int32_t>(*to - *from + 1)};
  }
  // The last 30 days of data: 31 calendar days, counted as 30.
  DaySerial last = static_cast<DaySerial>(std::floor(data_days_.last));
  return {ShortDate(last - 30), ShortDate(last), 30};
}

}  // namespace tf::report
