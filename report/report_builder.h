// ReportBuilder: the report procedures that turn a site's statistics into
// one HTML page with its charts and help pages. The report generator's run
// drives them (report_run.h); the desktop viewer drives the same procedures
// with its own PageVariant.
//
// The builder keeps what the steps of a run share for its whole length: the
// places and the chart object it was given, what it read from the site (the
// display settings, the Top-N counts, the days with data), the chart's
// colours, the file names and the page being written. The rest goes in as
// arguments and comes back as results: the range, its totals, each section.
//
// None of the procedures handles an error: a database, chart or file
// failure raises and ends the caller's run. Each records its progress code
// (report_steps.h) when it begins and its end code when it ends normally,
// so the run can say where it stopped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "report/regional_format.h"
#include "report/report_steps.h"
#include "report/report_values.h"

namespace tf::report {

// A failure of the run's own making (a conversion, a chart call, a file).
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the generator's page and the viewer's page differ.
struct PageVariant {
  // Folder of the chart pictures below the output folder, and the text that the
  // page puts before a picture's name.
  std::string chart_folder = "chart";
  std::string chart_reference = "chart/";
  // Anchors for a section tree (with the heading cells that come with them
  // in the domains and paths tables).
  bool section_anchors = false;
  // Every help icon says "Click here ..." (else the tables of the series,
  // domains, targets, errors and paths say "click here ...").
  bool capital_help_alt = false;
  // Hit counts of the domains table as whole numbers (else with the two
  // decimals of the regional settings).
  bool whole_domain_hits = false;
  // A run without a report name names its files after its number and day
  // (else after the report name).
  bool numbered_file_names = false;
  // GetProjectInfoBrief also reads the site's domain name.
  bool brief_reads_domain = false;
  // A step of a daily series that fails is passed over and the section is
  // still written (else the failure ends the run).
  bool tolerant_day_series = false;
  std::string help_script;
  std::string credit_text;

  static PageVariant Generator();
  // The viewer writes its pictures beside the page, into `work_folder`
  // below its output folder ("" in batch mode).
  static PageVariant Viewer(std::string work_folder);
};

class QueryPrefetch;
struct SectionDescription;

// The steps that the sections take inside them, which a caller may also take
// again on their own after a run.
enum class InnerStep { kQueryHourly, kQueryDay, kChartInitiate, kReportTargetSub };

class ReportBuilder {
 public:
  explicit ReportBuilder(PageVariant variant = PageVariant::Generator());
  virtual ~ReportBuilder();
  ReportBuilder(const ReportBuilder&) = delete;
  ReportBuilder& operator=(const ReportBuilder&) = delete;

  const PageVariant& variant() const { return variant_; }

  // Threads that read the sections' longer queries ahead of them (0: none).
  // By default the cores the process may run on, less the one the sections
  // are written on.
  void SetReadAheadThreads(unsigned threads) { read_ahead_threads_ = threads; }
  // Of the queries the last report read ahead: how many its sections took
  // (or read themselves, when no worker had started them), of how many.
  struct ReadAheadUse {
    std::size_t taken = 0, queued = 0;
  };
  ReadAheadUse read_ahead_use() const { return read_ahead_use_; }

  // What the run works on, given before the steps that read or draw.
  void SetPlaces(RunPlaces places) { places_ = std::move(places); }
  const RunPlaces& places() const { return places_; }
  void SetChartObject(com::ComPtr<com::IDispatch> chart) { chart_ = std::move(chart); }

  // What the steps read and wrote, as they left it.
  const SiteDisplay& display() const { return display_; }
  // The options window changes the counts.
  TopNSettings& top_n() { return top_n_; }
  const TopNSettings& top_n() const { return top_n_; }
  const FileNames& files() const { return files_; }
  const std::string& page() const { return page_; }
  std::int32_t current_step() const { return step_; }

  // The steps of a run, in the order a run takes them.
  // The site's display settings and domain.
  void GetProjectInfo();
  // The days the site has data for; nothing when its daily table is empty
  // (the days then stay those of the site before, for ProcessDateRange).
  std::optional<DataDays> GetLogDateRange();
  // The names of the run's files: after the report's name, or after the
  // run's stamp when the viewer's run has no name.
  const FileNames& GetBaseFileName(const std::string& report_name, RunStamp stamp = {});
  // The chart's colours.
  void DeclareGlobalVars();
  // Begins the page with the style sheet and the generated rules.
  void IncludeStyleSheet();
  // The range of the two date texts, or the last 30 days of data when they
  // are not both dates.
  DateRange ProcessDateRange(const std::string& from_text, const std::string& to_text);
  void WriteHelpFiles();
  void WriteHelpPage(std::int32_t id, const std::string& helpname, const std::string& helptext);
  // The Top-N counts (and for the viewer the site's domain).
  void GetProjectInfoBrief();
  // The total hits, the page head, then either the no-data line or the
  // general statistics and (unless summary_only) every section in page
  // order. The totals of the range (only their hits when it has none).
  RangeTotals WriteReportBody(const DateRange& range, bool summary_only);
  void WriteHTMLFile();

  // The parts of the page; each appends its HTML.
  void BeginningHTML(const DateRange& range);
  void HTMLQuickStats(const DateRange& range, const RangeTotals& totals);
  void Query_Hourly(const DateRange& range, const SeriesSection& section);
  void Query_Day(const DateRange& range, const SeriesSection& section);
  void Referring_Info(const DateRange& range, const RankedSection& section);
  void Report_Domains(const DateRange& range, const RankedSection& section);
  void Report_Target(const DateRange& range, const RankedSection& section);
  void Report_Errors(const DateRange& range, const RankedSection& section);
  void Paths_Info(const DateRange& range, const RankedSection& section);
  // One section as the table of sections describes it (report_sections.h).
  void WriteSection(const SectionDescription& section, const DateRange& range);
  // Takes `step` again as it was last taken since ForgetLastSteps, for
  // `range`: a series routine writes its last section again, Chart_Initiate
  // begins its last picture again, Report_Target_Sub writes the table of the
  // last target page again. Raises when the step was not taken.
  void TakeStepAgain(InnerStep step, const DateRange& range);
  // A run begins with none of them taken.
  void ForgetLastSteps() { last_steps_ = {}; }

  // The sum of a column over the categories and days of the range, as text
  // ("0" when there are no rows).
  std::string Query_Sum(const DateRange& range, const std::string& column,
                        CategoryRange categories);
  // Seconds (a number in a text) to "1 day(s) 1:01:01"; the argument keeps
  // the seconds left after the last whole unit.
  std::string Friendly_Time(std::string& seconds);
  // A date text to "Sun, Dec 3rd, 2006".
  std::string Friendly_Date(const std::string& date);
  // A date text as "m/d/yyyy" for Jet's #...# literals; "" when the text is
  // not a date.
  std::string sqldate(const std::string& value);

  // The condition "entrydate from `from` up to `to`" (to itself included or
  // not) over a daily table whose key begins with EntryDate, written so that
  // the rows are read day by day: each date found by one seek of the key,
  // then only the wanted categories of that day. A plain range would read
  // every row of every day. The rows come in the same order as the range's.
  static std::string EntryDaysIn(const std::string& table, const std::string& from,
                                 const std::string& to, bool to_included);

 protected:
  // Called after each of the four sums and after each section step, so a
  // window can show progress and stay responsive.
  virtual void StepDone() {}

  void RecordStep(std::int32_t code) { step_ = code; }
  // A procedure's codes: the first when the scope begins, the second when
  // it ends without a failure in flight, unless the procedure returns early
  // without its end (Unfinished: a section left out, a date that does not
  // read), which leaves the first.
  class ProcedureScope {
   public:
    ProcedureScope(ReportBuilder& builder, Procedure procedure);
    ~ProcedureScope();
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;
    void Unfinished() { finished_ = false; }

   private:
    ReportBuilder& builder_;
    std::int32_t ended_;
    int failures_;
    bool finished_ = true;
  };

 private:
  // The site database, opened for reading.
  std::unique_ptr<db::Connection> OpenSiteDatabase() const;
  // The rows of `sql` on `database`: read ahead, or read now.
  db::Recordset ReadRows(db::Connection& database, const std::string& sql);
  // The rows of a table of the top `top` rows of the range from the site
  // database (the range's dates are read first).
  using TopSql = std::string (*)(const std::string& from, const std::string& to,
                                 std::int16_t top);
  struct OpenRows {
    std::unique_ptr<db::Connection> database;
    db::Recordset rows;
  };
  OpenRows OpenTopQuery(TopSql sql, const DateRange& range, std::int16_t top);
  // Calls a method of the chart object by name; a call that fails (as
  // opposed to one that returns a failure status) raises.
  com::Variant Chart(std::string_view method, std::vector<com::Variant> args);
  // Names longer than this are cut in the ranked tables.
  static constexpr int kNameLengthLimit = 80;
  // The size of every chart picture: a bar chart, or a pie beside its legend.
  static constexpr int kChartWidth = 500;
  static constexpr int kBarChartHeight = 400;
  static constexpr int kPieChartHeight = 220;
  // Begins the picture `file` of the output's chart folder: a pie, or a bar
  // chart of `buckets` bars (a number in a text) with its two axis titles.
  struct ChartStart {
    std::string file, title;
    bool pie = false;
    std::string buckets, x_title, y_title;
  };
  void Chart_Initiate(const ChartStart& chart);
  // Ends the picture Chart_Initiate began: the chart object writes its file.
  void FinishChart();
  // The picture `file` of the output's chart folder.
  std::string ChartPath(const std::string& file) const;
  ChartStart SeriesChart(const SeriesSection& section, std::string buckets) const;

  // The help icon cell ending of the tables that write "click" in lower case.
  std::string HelpAlt() const;
  // The picture reference of a chart file, escaped for the src attribute.
  std::string PictureSource(const std::string& chart_file) const;
  // Value and colour of one bar of the current bar chart.
  void SetBar(double value, long column, const com::Variant& colour);
  // The colour of bucket i (from 1) of a series.
  com::Variant BucketColour(const SeriesSection& section, long i) const;
  // A bucket row up to its label; odd buckets take the first row colour.
  std::string BucketRowStart(long i) const;
  // The section HTML around the bucket rows of a series.
  std::string SeriesSectionHtml(const SeriesSection& section, bool hourly,
                                const std::string& bucket_rows) const;

  // The four sums of the range after its hits, and what follows from them.
  RangeTotals QueryTotals(const DateRange& range, double hits);
  void WriteSections(const DateRange& range);
  // The queries of the sections to come that read many rows, in the order
  // they are best started: the longest first, then in page order.
  std::vector<std::string> PlannedQueries(const DateRange& range);
  // Starts reading them ahead on other threads (the cores permitting);
  // EndPrefetch stops that and records what the sections took.
  void StartPrefetch(const DateRange& range);
  void EndPrefetch();

  // The SQL of the sections (dates as sqldate gives them).
  static std::string RankedItemsSql(const std::string& from, const std::string& to,
                                    std::int16_t top, const std::string& top_column,
                                    CategoryRange categories);
  static std::string DomainsSql(const std::string& from, const std::string& to, std::int16_t top);
  static std::string ErrorsSql(const std::string& from, const std::string& to, std::int16_t top);
  static std::string PathsSql(const std::string& from, const std::string& to, std::int16_t top);
  static std::string TargetPagesSql(const std::string& from, const std::string& to);
  static std::string TargetPhrasesSql(const std::string& from, const std::string& to,
                                      std::int16_t top, std::int64_t page);
  // The query of Query_Day for a section of the range.
  std::string DaySeriesQuery(const DateRange& range, const std::string& time_unit,
                             const std::string& sum_column, std::int32_t divisor,
                             CategoryRange categories);
  // The parts of Referring_Info.
  std::string RankedItemsHeading(const RankedSection& section) const;
  // A pie's slice beside its table: the first four items.
  struct PieSlice {
    std::string name, percent, colour;
  };
  std::string RankedItemRow(db::Recordset& rs, const RankedSection& section, double total,
                            std::vector<PieSlice>* pie);
  void FinishRankedPie(const std::string& title, const std::vector<PieSlice>& slices);
  // One target page's table of the phrases that led to it.
  void Report_Target_Sub(const RankedSection& section, std::int64_t page,
                         const std::string& page_name, const DateRange& range);
  // The parts of Query_Day.
  std::vector<db::Row> QueryDayRows(const DateRange& range, const SeriesSection& section,
                                    double& total);
  // Runs one step of a daily series; false when it failed and the variant
  // passes failures over (otherwise a failure raises).
  bool DayStep(const std::function<void()>& step);

  // The last arguments of the steps that TakeStepAgain takes.
  struct TargetPageTable {
    RankedSection section;
    std::int64_t page = 0;
    std::string name;
  };
  struct LastSteps {
    std::optional<SeriesSection> hourly, daily;
    std::optional<ChartStart> chart;
    std::optional<TargetPageTable> target;
  };

  PageVariant variant_;
  RunPlaces places_;
  com::ComPtr<com::IDispatch> chart_;
  ChartPalette palette_;
  SiteDisplay display_;
  TopNSettings top_n_;
  DataDays data_days_;
  FileNames files_;
  std::string page_;
  std::int32_t step_ = 0;
  LastSteps last_steps_;

  std::optional<unsigned> read_ahead_threads_;
  std::unique_ptr<QueryPrefetch> prefetch_;
  ReadAheadUse read_ahead_use_;
};

// The value of a text as a 16-bit integer, as the run converts counts and
// sizes; raises on anything else.
std::int16_t ToInt16(const com::Variant& value);

// A help page of the installed topics, as the report's help folder and the
// viewer's help window show it.
std::string HelpPageHtml(const std::string& helpname, const std::string& helptext);

// Writes `text` as the whole content of the file (created, or emptied when
// it exists), for `made_for`; raises ReportError when it cannot.
void WriteWholeFile(const std::string& path, const std::string& text, MadeFor made_for);

}  // namespace tf::report
