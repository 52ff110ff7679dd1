// The time-series sections: one statistic per time bucket as a 3-D bar
// chart above a table, every bucket of the range shown, with or without
// rows.
#include <cmath>

#include "platform/db/jet_date.h"
#include "engine/common/files.h"
#include "engine/common/path.h"
#include "report/page_text.h"
#include "report/regional_format.h"
#include "report/report_builder.h"

namespace tf::report {
namespace {

// The cells of a bucket row after its label: a matched row (N and P stand
// between the three parts), a row that waits for a later bucket, and a
// bucket after the last row.
struct BucketCells {
  const char* matched_before_value;
  const char* matched_before_share;
  const char* matched_after_share;
  const char* waiting;
  const char* exhausted;
};

// Used by the hour and weekday sections. A bucket without a row writes 0 in the value cell and a
// bare 0, without the % sign, in the share cell. waiting and exhausted write the same cells and
// differ only in spacing, just as kDailyCells differs from this table only in spacing.
constexpr BucketCells kHourlyCells = {
    " ",
    "</td><td width='1%'><font class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td> <td "
    "width='1%' align=right><font class='text_normal'>",
    "%</font>",
    "<font class='text_normal'>0</td><td width='1%'><font "
    "class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td><td align=right> <font "
    "class='text_normal'>0",
    " <font class='text_normal'>0</td><td width='1%'><font "
    "class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td><td align=right>  <font "
    "class='text_normal'>0",
};

constexpr BucketCells kDailyCells = {
    " ",
    " </td> <td width='1%'><font class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td> <td "
    "width='1%' align=right><font class='text_normal'> ",
    "%</font>",
    " <font class='text_normal'>0</td><td width='1%'><font "
    "class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td><td align=right>  <font "
    "class='text_normal'>0 ",
    "<font class='text_normal'>0</td><td width='1%'><font "
    "class='text_normal'>&nbsp;&nbsp;&nbsp;&nbsp;</font></td><td align=right> <font "
    "class='text_normal'>0 ",
};

// The day of a bucket value that holds a date (a date value or its text).
DaySerial BucketDay(const com::Variant& value) {
  // A date value loses its time of day through std::floor. Text is tried in the stored date form
  // first, then as a Jet date. Anything else throws ReportError, which DayStep may catch in
  // Query_Day.
  if (value.base_type() == com::VT_DATE) return static_cast<DaySerial>(std::floor(value.date()));
  if (value.base_type() == com::VT_BSTR) {
    const std::string& text = value.bstr().str();
    std::optional<db::DateParts> parts = db::ParseStoredDate(text);
    if (!parts) parts = db::ParseJetDate(text);
    if (parts) return MakeDaySerial(parts->year, parts->month, parts->day);
  }
  throw ReportError("'" + value.ToString() + "' is not a date");
}

long BucketNumber(const com::Variant& value) {
  if (!value.IsNumeric()) throw ReportError("'" + value.ToString() + "' is not a number");
  return static_cast<long>(value.ToInt64());
}

DaySerial DayOf(const std::string& date_text) {
  std::optional<DaySerial> day = ReadDateText(date_text);
  if (!day) throw ReportError("'" + date_text + "' is not a date");
  return *day;
}

// Appends the cells of a bucket after its label: its row's value and share
// when the row matched (r then moves past it), else 0. Returns the value.
double AppendBucketCells(std::string& html, const BucketCells& cells,
                         const std::vector<db::Row>& rows, std::size_t& r, bool matched,
                         double total) {
  // Rows are merged with the walk of buckets, and r moves only past a matched row. The rows must
  // therefore come in the order the buckets are walked. A row that matches no bucket holds back
  // every later row and leaves their buckets at 0.
  if (!matched) {
    html += r < rows.size() ? cells.waiting : cells.exhausted;
    return 0;
  }
  double value = rows[r++][1].ToDouble();
  // A value of 30 in a total of 120 writes 25%. A total of 0 gives a share of 0, and a value of 0
  // writes a literal 0 without formatting the share.
  double share = total != 0 ? value / total * 100 : 0;
  html += cells.matched_before_value + FormatNumber(value, 0) + cells.matched_before_share +
          (value == 0 ? "0" : FormatNumber(share, 0)) + cells.matched_after_share;
  return value;
}

// Rounds halves to the even neighbour.
long RoundHalfEven(double value) { return static_cast<long>(std::nearbyint(value)); }

com::Variant I2(int value) { return com::Variant::I2(static_cast<std::int16_t>(value)); }

}  // namespace

// Starts a chart on the chart object and keeps its settings in last_steps_.chart, where
// FinishChart finds the file. The calls run in a fixed order: chart and file first, then
// background, title font and title, then the bar or pie layout, then a last font for labels. Bars
// and column labels can only follow this, and Bar3dFinish and FinishChart close the chart.
void ReportBuilder::Chart_Initiate(const ChartStart& chart) {
  ProcedureScope procedure(*this, kChartInitiate);
  last_steps_.chart = chart;
  const int height = chart.pie ? kPieChartHeight : kBarChartHeight;
  Chart("BeginChart", {ChartPath(chart.file), I2(1), I2(kChartWidth), I2(height)});
  Chart("SetBackgroundColor", {palette_.white});
  Chart("SetFont", {"arial", I2(20), palette_.black, I2(0), I2(0), I2(0)});
  Chart("SetTitle", {chart.title});
  if (!chart.pie) {
    Chart("SetFont", {"Arial", I2(14), palette_.black, I2(0), I2(0), I2(0)});
    Chart("Bar3dBegin",
          {I2(0), I2(0), I2(kChartWidth), I2(height), chart.buckets, I2(1), I2(1), I2(1)});
    Chart("Bar3dSetXaxisLabel", {chart.x_title, I2(0)});
    Chart("Bar3dSetYaxisLabel", {chart.y_title, I2(0)});
  } else {
    // The pie takes half the chart width, passed as a double rather than as a 16-bit integer.
    Chart("Pie3dBegin", {I2(0), I2(0), com::Variant(kChartWidth * 0.5), I2(height), I2(5)});
  }
  Chart("SetFont", {"Arial", I2(14), palette_.black, com::Variant::Bool(false),
                    com::Variant::Bool(true), I2(0)});
}

void ReportBuilder::FinishChart() {
  Chart("FinishChart", {I2(0)});
  // Written by the chart object with the process's umask.
  if (places_.made_for == MadeFor::kGroup && last_steps_.chart) {
    ShareWithGroup(ChartPath(last_steps_.chart->file));
  }
}

// Charts go in the variant's chart folder under the output folder.
std::string ReportBuilder::ChartPath(const std::string& file) const {
  return JoinPath(JoinPath(places_.output_folder, variant().chart_folder), file);
}

ReportBuilder::ChartStart ReportBuilder::SeriesChart(const SeriesSection& section,
                                                     std::string buckets) const {
  return {section.chart_file, section.title, false, std::move(buckets), section.time_unit,
          section.header};
}

// The chart image sits in the first row, above the table. The bucket rows built by the caller go
// whole into one cell spanning 10 columns, under a header row of title, header and help icon.
// hourly only adds a red bordercolor to the inner table.
std::string ReportBuilder::SeriesSectionHtml(const SeriesSection& section, bool hourly,
                                             const std::string& bucket_rows) const {
  std::string html = "<table width=100% cellspacing=0 border=0><tr><td colspan=10><center>";
  if (variant().section_anchors) html += "<a name='" + section.key + "'>";
  html += "<img src='" + PictureSource(section.chart_file) + "'></center></td></tr><tr><td>";
  html += hourly ? "<table class='box' width=100% border=0 cellspacing=0 bordercolor='red'>"
                 : "<table class='box' width=100% border=0 cellspacing=0>";
  html += "<tr bgcolor='#" + display_.header_background + "'>";
  html += "<td><font class='stats_header'>" + section.title + "</font>";
  html += "</td><td align='right'><font class='stats_header'>" + section.header + "</font></td>";
  html += "<td colspan='2' align='right'><a href='" + section.help_link +
          "'><img src='images/question1.gif' border='0' alt='" + HelpAlt() + "'></a></td>";
  html += "</tr><tr><td colspan=10>";
  html += bucket_rows;
  html += "</td></tr></table></td></tr></table>";
  return html;
}

// With rotation the colour is series[i % 6]. i starts at 1, so the first bucket takes series[1],
// the sixth takes series[0] and the seventh takes series[1] again.
com::Variant ReportBuilder::BucketColour(const SeriesSection& section, long i) const {
  // A single colour goes to the chart as the text of its value.
  return section.rotate_colours ? palette_.series[i % 6]
                                : com::Variant(palette_.series[0].ToString());
}

// i counts from 1, so odd buckets take background1 and even ones take background2.
std::string ReportBuilder::BucketRowStart(long i) const {
  return " <tr bgcolor='" + (i % 2 == 1 ? display_.background1 : display_.background2) +
         "'> <td>  <font class='text_normal'>";
}

// Sets a bar's value and its colour at the same column. The three zeros go to the chart object as
// 16-bit integers.
void ReportBuilder::SetBar(double value, long column, const com::Variant& colour) {
  com::Variant at = com::Variant::I4(static_cast<std::int32_t>(column));
  com::Variant zero = com::Variant::I2(0);
  Chart("Bar3dSetBarValue", {com::Variant(value), at, zero, zero, zero});
  Chart("Bar3dSetBarColor", {colour, at, zero, zero, zero});
}

// Builds the hour-of-day or day-of-week section. One query sums the chosen column per bucket. A
// fixed walk of 24 hours or 7 weekdays then writes a table row and a bar for each bucket, with 0
// where no row came.
void ReportBuilder::Query_Hourly(const DateRange& range, const SeriesSection& section) {
  ProcedureScope procedure(*this, kQueryHourly);
  last_steps_.hourly = section;
  const bool by_hour = section.time_unit == "Hour";
  const std::string bucket = by_hour ? " hour(entrydate) " : " datepart('w', entrydate) ";
  std::string from = sqldate(range.from);
  // The end is the day after range.to, compared with <, so rows with any time of day on the last
  // day still count.
  std::string to = sqldate(ShortDate(DayOf(range.to) + 1));
  // With no rows the total stays 1 and only unmatched buckets are written. Otherwise it is reset
  // to 0 and summed.
  double total = 1;
  std::vector<db::Row> rows;
  {
    std::unique_ptr<db::Connection> database = OpenSiteDatabase();
    db::Recordset rs = ReadRows(
        *database, "select " + bucket + " as hourentry, " + " sum(" + section.sum_column +
                       ") as sumhits " + " from tblhour" + " where category >= " +
                       std::to_string(section.categories.low) + " and category <= " +
                       std::to_string(section.categories.high) + " and entrydate >= #" + from +
                       "# " + " and entrydate < #" + to + "# " + " group by " + bucket);
    if (rs.RecordCount() > 0) {
      total = 0;
      for (rs.MoveFirst(); !rs.IsEof(); rs.MoveNext()) total += rs.Field("SumHits").ToDouble();
      // The summing loop has already walked to the last row when the count is read. MoveFirst then
      // rewinds for GetRows.
      int count = rs.RecordCount();
      rs.MoveFirst();
      rows = rs.GetRows(count);
    }
  }

  const int buckets = by_hour ? 24 : 7;
  Chart_Initiate(SeriesChart(section, std::to_string(buckets)));
  std::string html;
  std::size_t r = 0;
  for (int i = 1; i <= buckets; ++i) {
    // i is the 1-based row number used for colours, and c is the 0-based chart column.
    const int c = i - 1;
    com::Variant colour = BucketColour(section, i);
    html += BucketRowStart(i);
    std::string label;
    long bucket_value;
    if (by_hour) {
      // "3:00:00 PM" gives "3 PM".
      std::string time = LongTime(c, 0, 0);
      label = time.substr(0, time.find(':')) + " " + time.substr(time.size() - 2);
      html += " " + label + " ";
      // Every hour gets a table label, but only every fourth gets a chart label: i = 4, 8 … 24
      // gives columns 3, 7 … 23.
      if (i % 4 == 0) Chart("Bar3dSetColumnLabel", {label, com::Variant::I4(c)});
      // Hours match as 0 to 23 and weekdays as 1 to 7, the ranges that hour() and datepart('w')
      // return.
      bucket_value = c;
    } else {
      label = std::string(DayName(c + 1).substr(0, 3));
      html += " " + label;
      Chart("Bar3dSetColumnLabel", {label, com::Variant::I4(c)});
      bucket_value = i;
    }
    html += " </td><td align=right><font class='text_normal'>";
    // Only the row at r is compared, so the rows must arrive in ascending bucket order.
    bool matched = r < rows.size() && BucketNumber(rows[r][0]) == bucket_value;
    double value = AppendBucketCells(html, kHourlyCells, rows, r, matched, total);
    html += " </td></tr>";
    // An unmatched bucket still gets a bar, of height 0.
    SetBar(value, c, colour);
  }
  Chart("Bar3dFinish", {com::Variant::I2(0)});
  FinishChart();
  page_ += SeriesSectionHtml(section, true, html);
}

namespace {

// How the rows of one time unit are grouped: the SQL expression of a row's
// bucket and the unit of the walk from bucket to bucket.
struct DayBucket {
  std::string expression;
  const char* unit;
};

// Year buckets are year numbers. Month and Week buckets are dates: the first of the month, and the
// week's Sunday. Any other unit uses the entry date itself. The second member is the interval that
// Query_Day passes to UnitsBetween to count buckets.
DayBucket DayBucketOf(const std::string& time_unit) {
  if (time_unit == "Year") return {" datepart('yyyy', entrydate) ", "yyyy"};
  if (time_unit == "Month") {
    return {" dateserial(datepart('yyyy', entrydate),datepart('m', entrydate),1) ", "m"};
  }
  // For a Wednesday the 10th, datepart('w') is 4 and the day becomes 10 - 4 + 1 = 7, the Sunday.
  // For a Tuesday the 2nd it becomes 0, which dateserial rolls back to the last day of the month
  // before.
  if (time_unit == "Week") {
    // Weeks are keyed by their Sunday, so a range across New Year keeps
    // its weeks in order and the week that spans it whole.
    return {" dateserial(datepart('yyyy', entrydate),datepart('m', entrydate),datepart('d', "
            "entrydate) - datepart('w', entrydate) + 1) ",
            "ww"};
  }
  return {" entrydate ", "d"};
}

// The walk starts at the bucket of the first row; without rows at the
// bucket of the first day, so an empty range still shows its buckets.
DaySerial FirstDayBucket(const std::string& unit, DaySerial first,
                         const std::vector<db::Row>& rows) {
  int first_year, first_month, first_day;
  SplitDaySerial(first, first_year, first_month, first_day);
  // Without rows, first - (Weekday(first) - 1) steps back to the day whose Weekday is 1.
  if (unit == "Week") return rows.empty() ? first - (Weekday(first) - 1) : BucketDay(rows[0][0]);
  if (unit == "Month") {
    return rows.empty() ? MakeDaySerial(first_year, first_month, 1) : BucketDay(rows[0][0]);
  }
  if (unit == "Year") {
    // A year bucket holds a number, not a date, so the walk starts on the first of January of that
    // year.
    long year = rows.empty() ? first_year : BucketNumber(rows[0][0]);
    return MakeDaySerial(static_cast<int>(year), 1, 1);
  }
  // Day buckets start at first even when the first row is later. Rows are matched as the walk
  // reaches them.
  return first;
}

// Months and years step through AddMonths rather than by adding a count of days.
DaySerial NextDayBucket(const std::string& unit, DaySerial c) {
  if (unit == "Week") return c + 7;
  if (unit == "Month") return AddMonths(c, 1);
  if (unit == "Year") return AddMonths(c, 12);
  return c + 1;
}

}  // namespace

// The rows are summed per day first, in the order the day-by-day read gives
// them, so that the bucket expression runs once per day rather than once
// per item row.
std::string ReportBuilder::DaySeriesQuery(const DateRange& range, const std::string& time_unit,
                                          const std::string& sum_column, std::int32_t divisor,
                                          CategoryRange categories) {
  const std::string bucket = DayBucketOf(time_unit).expression;
  const std::string from = sqldate(range.from);
  // The end bound is the day after range.to, as in Query_Hourly.
  const std::string to = sqldate(ShortDate(DayOf(range.to) + 1));
  const std::string per_day = "(select entrydate, sum(" + sum_column +
                              ") as daytotal, sum(bytes) as daybytes from tblday" +
                              " where category >= " + std::to_string(categories.low) +
                              " and category <= " + std::to_string(categories.high) + " and" +
                              EntryDaysIn("tblday", from, to, false) + " group by entrydate) as days";
  // Columns come out as bucket, sum divided by divisor, then bytes. QueryDayRows and Query_Day
  // read the first two by position.
  return "select " + bucket + " as hourentry, " + " sum(days.daytotal) / " +
         std::to_string(divisor) + " as sumhits, " + " sum(days.daybytes) as sumbytes " +
         " from " + per_day + " group by " + bucket;
}

// The section's rows, one per bucket with data, and the total of their
// values (1 when there are none).
std::vector<db::Row> ReportBuilder::QueryDayRows(const DateRange& range,
                                                 const SeriesSection& section, double& total) {
  // A divisor of 0 counts as 1.
  const std::string sql = DaySeriesQuery(range, section.time_unit, section.sum_column,
                                         section.divisor == 0 ? 1 : section.divisor,
                                         section.categories);
  std::unique_ptr<db::Connection> database = OpenSiteDatabase();
  db::Recordset rs = ReadRows(*database, sql);
  total = 1;
  std::vector<db::Row> rows;
  if (rs.RecordCount() > 0) {
    // MoveLast runs before RecordCount is read, so the count is taken once every row has been
    // visited. MoveFirst rewinds for GetRows.
    rs.MoveLast();
    int count = rs.RecordCount();
    rs.MoveFirst();
    rows = rs.GetRows(count);
    total = 0;
    // The total adds the already divided sums in column 1.
    for (const db::Row& row : rows) total += row[1].ToDouble();
  }
  return rows;
}

// Without tolerant_day_series, every exception from step reaches the caller. With it, any
// exception is caught and the step reports false, so Query_Day goes on with its next step or
// bucket.
bool ReportBuilder::DayStep(const std::function<void()>& step) {
  if (!variant_.tolerant_day_series) {
    step();
    return true;
  }
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

// Builds the day, week, month or year section. It sums per bucket, walks every bucket from the
// range's first to its last, and writes a table row and a bar for each. With tolerant_day_series,
// a failing step falls back instead of stopping the section.
void ReportBuilder::Query_Day(const DateRange& range, const SeriesSection& section) {
  ProcedureScope procedure(*this, kQueryDay);
  last_steps_.daily = section;
  const std::string& unit = section.time_unit;
  const DayBucket bucket = DayBucketOf(unit);
  const DaySerial first = DayOf(range.from);
  const DaySerial last = DayOf(range.to);
  double total = 1;
  std::vector<db::Row> rows;
  // A failed query leaves no rows and a total of 1, so every bucket shows 0.
  if (!DayStep([&] { rows = QueryDayRows(range, section, total); })) {
    rows.clear();
    total = 1;
  }

  DaySerial c = first;
  // If the first row's bucket cannot be read, the walk starts at the first day's bucket, as if no
  // rows had come.
  if (!DayStep([&] { c = FirstDayBucket(unit, first, rows); })) c = FirstDayBucket(unit, first, {});
  const long buckets = UnitsBetween(bucket.unit, first, last) + 1;
  // This aims at about six chart labels across the range. With 31 buckets, 31 / 6 + 0.5 = 5.67
  // rounds to 6, labelling buckets 6, 12, 18, 24 and 30. With 12 buckets the value is 2.5, which
  // rounds to the even 2.
  long label_step = RoundHalfEven(static_cast<double>(buckets) / 6 + 0.5);
  // A range whose end comes before its start gives 0 or fewer buckets. For example, -2 gives 0.17,
  // which rounds to 0. The clamp keeps i % label_step from dividing by 0.
  if (label_step < 1) label_step = 1;

  // A chart that fails to start still lets the table be written.
  DayStep([&] { Chart_Initiate(SeriesChart(section, std::to_string(buckets))); });
  std::string html;
  std::size_t r = 0;
  for (long i = 1; i <= buckets; ++i) {
    const long col = i - 1;
    com::Variant colour = BucketColour(section, i);
    html += BucketRowStart(i);
    int year, month, day;
    SplitDaySerial(c, year, month, day);
    // Month buckets read as the first three letters of the month and the year. Other units show
    // the bucket's first day as a short date.
    std::string label = unit == "Month"
                            ? std::string(MonthName(month).substr(0, 3)) + " " + std::to_string(year)
                            : ShortDate(c);
    html += " " + label;
    if (i % label_step == 0) {
      DayStep([&] { Chart("Bar3dSetColumnLabel", {label, com::Variant::I4(col)}); });
    }
    html += " </td><td align=right><font class='text_normal'>";

    bool matched = false;
    if (r < rows.size()) {
      const com::Variant& b = rows[r][0];
      // A bucket value that cannot be read leaves matched false. r then stays on that row, so no
      // later row matches either.
      DayStep([&] { matched = unit == "Year" ? BucketNumber(b) == year : BucketDay(b) == c; });
    }
    double value = 0;
    // r has already moved past the row when its value fails to read or format, so that row is
    // dropped and the walk goes on with the next one.
    if (!DayStep([&] { value = AppendBucketCells(html, kDailyCells, rows, r, matched, total); })) {
      // A row whose value cannot be read shows as a bucket without one.
      html += kDailyCells.waiting;
    }
    html += " </td></tr>";
    // After a failed read, value is still 0, so the bar is drawn at 0.
    DayStep([&] { SetBar(value, col, colour); });
    // c advances whatever happened in the row, which keeps the labels in step with the columns.
    c = NextDayBucket(unit, c);
  }
  DayStep([&] { Chart("Bar3dFinish", {com::Variant::I2(0)}); });
  DayStep([&] { FinishChart(); });
  // The table goes on the page even when chart steps failed.
  page_ += SeriesSectionHtml(section, false, html);
}

}  // namespace tf::report
