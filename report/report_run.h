// ReportRun: one report generator object's runs. LoadProject reads a report
// command line and builds one complete report for one site and one date
// range into the command line's output folder:
//
//   <folder>/<name>.html            the page, written last
//   <folder>/chart/<name>-*.jpg     the section charts
//   <folder>/help/1.html ...        one help page per topic
//   <folder>/images/question1.gif   the help icon
//
// The result says whether the report was written and, if not, where the run
// stopped: 1 written (also when the range has no data); -10, -11, -12 for a
// line without /d, /p or /s; -13 for an unknown site; -2 for a site without
// daily rows; any other negative value is the progress code (report_steps.h)
// written last before a failure (a 32-bit integer; the others are 16-bit).
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/variant.h"
#include "report/report_builder.h"
#include "report/report_sections.h"

namespace tf::report {

// Programmatic identifiers of the classes a run creates.
inline constexpr const char* kSupportProgId = "TFsupport.TFcom.1";
inline constexpr const char* kChartProgId = "Pictoloom.LoomChart.1";
// The install folder when the support component answers with nothing.
inline constexpr const char* kDefaultHomeFolder = "/opt/tallyfox/";

class ReportRun : public ReportBuilder {
 public:
  ReportRun() = default;

  // The whole run. Never raises.
  com::Variant LoadProject(const com::Variant& command_line);

  // The steps of the run that read the command line. ProcessCommandLine
  // gives one of the statuses below.
  enum CommandLineStatus : std::int16_t {
    kLineRead = 1,
    kNoFolder = 10,
    kNoProject = 11,
    kNoRange = 12,
    kUnknownSite = 13,
  };
  CommandLineStatus ProcessCommandLine();
  std::string GetParam(char letter);

  // The inner steps the component also offers on their own. They work on
  // what the last run settled: its range, its totals and its page. A
  // section's step writes the section of the table that its routine writes
  // last, for that range. The steps that sections take inside them (a
  // series walk, a picture's start, a target page's table) are taken again
  // as the last run took them, and fail when it did not.
  using ReportBuilder::BeginningHTML;
  using ReportBuilder::GetBaseFileName;
  using ReportBuilder::HTMLQuickStats;
  using ReportBuilder::ProcessDateRange;
  using ReportBuilder::Query_Sum;
  using ReportBuilder::TakeStepAgain;
  void ProcessDateRange();
  void GetBaseFileName();
  void BeginningHTML();
  void HTMLQuickStats();
  void Query_Sum();
  void WriteLastSectionOf(SectionRoutine routine);
  void TakeStepAgain(InnerStep step);

  // Small functions that no step calls: 0 (16-bit) for an empty text, else
  // its length in characters (32-bit); whether a file (not a folder) exists.
  static com::Variant TestReport(const com::Variant& text);
  bool FileExists(const std::string& path);

 private:
  std::string command_line_;
  com::ComPtr<com::IDispatch> support_;
  std::string report_name_;
  // The range as the command line gave it, and as the run settled it.
  std::string range_from_text_, range_to_text_;
  DateRange range_;
  RangeTotals totals_;
};
}  // namespace tf::report
