/*
 * ReportRun drives one report run from a command line. LoadProject creates the support object,
 * finds the home and data folders, reads the switches and the site's database name, creates the
 * chart object, then calls the builder's steps in a fixed order, recording a step code before each
 * one. A single catch-all handler turns any failure into the last code recorded. Refusals come
 * back as other values: the negated command-line status, or kNoDays; a finished run returns 1. The
 * other methods are thin wrappers that pass the run's stored range, totals and report name to the
 * builder's procedures, plus two small helpers.
 */
#include "report/report_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/com/create.h"
#include "platform/draw/utf8.h"
#include "report/command_line.h"
#include "engine/common/files.h"
#include "engine/common/path.h"
#include "engine/common/registry_values.h"
#include "interfaces/tfreport_class.h"
#include "report/page_text.h"
#include "report/regional_format.h"

namespace tf::report {
namespace {

// Either a failed HRESULT or a null object raises ReportError, so a caller never gets back an
// empty pointer.
com::ComPtr<com::IDispatch> CreateByProgId(const char* prog_id) {
  com::ComPtr<com::IDispatch> object;
  com::HRESULT hr = com::CreateInstanceByProgID(prog_id, &object);
  if (com::Failed(hr) || !object) {
    throw ReportError(std::string("Cannot create ") + prog_id);
  }
  return object;
}

// The command line as text: strings, numbers, dates and booleans convert;
// Null and the rest do not.
std::optional<std::string> CommandText(const com::Variant& value) {
  switch (value.base_type()) {
    case com::VT_NULL:
    case com::VT_ERROR:
    case com::VT_VARIANT:
      return std::nullopt;
    default:
      return value.ToString();
  }
}

}  // namespace

com::Variant ReportRun::LoadProject(const com::Variant& command_line) {
  // A site without daily rows.
  constexpr std::int16_t kNoDays = -2;
  try {
    std::optional<std::string> text = CommandText(command_line);
    // A command line that does not convert to text returns the current step code, the same kind of
    // result as the error path, and nothing of the run is started.
    if (!text) return com::Variant::I4(current_step());
    command_line_ = *text;
    // Clears the remembered steps, so TakeStepAgain after this run only repeats steps taken in
    // this run.
    ForgetLastSteps();

    RecordStep(kStepSupportObject);
    support_ = CreateByProgId(kSupportProgId);

    RecordStep(kStepHomeFolder);
    com::Variant home;
    if (com::Failed(support_->InvokeByName("GetHomeDirectory", {com::Variant::I2(0)}, &home))) {
      throw ReportError("GetHomeDirectory failed");
    }
    RunPlaces places;
    places.home_folder = home.ToString();
    // An empty home folder falls back to kDefaultHomeFolder, and the data folder is derived from
    // that result.
    if (places.home_folder.empty()) places.home_folder = kDefaultHomeFolder;
    places.data_folder = DataFolderOr(places.home_folder);
    SetPlaces(std::move(places));

    RecordStep(kStepCommandLine);
    CommandLineStatus status = ProcessCommandLine();
    // A refusal comes back negated as a 16-bit value, which keeps it apart from the success value
    // 1 and from the I4 step codes.
    if (status != kLineRead) return com::Variant::I2(static_cast<std::int16_t>(-status));

    RecordStep(kStepChartObject);
    SetChartObject(CreateByProgId(kChartProgId));

    RecordStep(kStepProjectInfo);
    GetProjectInfo();

    RecordStep(kStepLogDateRange);
    if (!GetLogDateRange()) return com::Variant::I2(kNoDays);

    RecordStep(kStepFileNames);
    GetBaseFileName();
    RecordStep(kStepChartColours);
    DeclareGlobalVars();
    RecordStep(kStepStyleSheet);
    IncludeStyleSheet();
    RecordStep(kStepDateRange);
    ProcessDateRange();
    RecordStep(kStepHelpFiles);
    WriteHelpFiles();
    RecordStep(kStepTopCounts);
    GetProjectInfoBrief();

    totals_ = WriteReportBody(range_, false);

    RecordStep(kStepWritePage);
    WriteHTMLFile();
    RecordStep(kStepWritten);
    return com::Variant::I2(1);
  } catch (...) {
    // The one error handler: the code written last says where it stopped.
    return com::Variant::I4(current_step());
  }
}

std::string ReportRun::GetParam(char letter) {
  ProcedureScope procedure(*this, kGetParam);
  return SwitchValue(command_line_, letter).value_or("");
}

ReportRun::CommandLineStatus ReportRun::ProcessCommandLine() {
  ProcedureScope procedure(*this, kProcessCommandLine);
  // A line that names no folder, project, range or known site ends here.
  auto refused = [&procedure](CommandLineStatus status) {
    procedure.Unfinished();
    return status;
  };
  if (!HasSwitch(command_line_, 'd')) return refused(kNoFolder);
  if (!HasSwitch(command_line_, 'p')) return refused(kNoProject);
  if (!HasSwitch(command_line_, 's')) return refused(kNoRange);

  // Appending "-" means the first find always succeeds. For "1/1/2006-1/31/2006" the from text is
  // "1/1/2006" and the to text is "1/31/2006". For "1/1/2006" alone, the second find returns npos
  // and the to text is empty. Any text after a second dash is ignored.
  std::string range = GetParam('s') + "-";
  std::size_t dash = range.find('-');
  range_from_text_ = range.substr(0, dash);
  std::size_t second = range.find('-', dash + 1);
  range_to_text_ = range.substr(dash + 1, second - dash - 1);

  RunPlaces places = this->places();
  places.output_folder = GetParam('d');
  places.site_name = GetParam('p');
  report_name_ = HasSwitch(command_line_, 'r') ? GetParam('r') : "report";
  // The report's name becomes file names in the output folder.
  if (!IsPlainFileName(report_name_)) {
    throw ReportError("Invalid report name '" + report_name_ + "'");
  }

  {
    db::Connection projects;
    projects.Open(JoinPath(places.data_folder, "Tallyfox.mdb"));
    db::Recordset site = projects.OpenRecordset(
        "select projectname, projectid, databasename from tblprojects where projectname = ?",
        {com::Variant(places.site_name)});
    // The output folder and site name are stored even for an unknown site, before the refusal
    // returns.
    if (site.RecordCount() == 0) {
      SetPlaces(std::move(places));
      return refused(kUnknownSite);
    }
    site.MoveFirst();
    places.site_database = site.Field("DatabaseName").ToString();
  }
  SetPlaces(places);

  // From here a failure only shows later, when the first help page cannot
  // be written. The folders are the group's of the data folder, so that the
  // service and every member's program write over what this one writes.
  const std::string& folder = places.output_folder;
  MakeGroupFolder(folder, places.data_folder);
  for (const char* sub : kReportSubfolders) {
    MakeGroupFolder(JoinPath(folder, sub), places.data_folder);
  }
  // The group's to write, as every file of the report is.
  CopyOverFile(JoinPath(places.home_folder, "GUITemp/images/question1.gif"),
               JoinPath(folder, "images/question1.gif"), MadeFor::kGroup);
  return kLineRead;
}

void ReportRun::ProcessDateRange() {
  range_ = ProcessDateRange(range_from_text_, range_to_text_);
}

void ReportRun::GetBaseFileName() { GetBaseFileName(report_name_); }

void ReportRun::BeginningHTML() { BeginningHTML(range_); }

void ReportRun::HTMLQuickStats() { HTMLQuickStats(range_, totals_); }

void ReportRun::Query_Sum() { Query_Sum(range_, "hits", kSiteHitTotals); }

// Searches from the end, so the last section in page order that uses the routine is written;
// raises when no section uses it.
void ReportRun::WriteLastSectionOf(SectionRoutine routine) {
  std::span<const SectionDescription> sections = ReportSections();
  auto last = std::find_if(sections.rbegin(), sections.rend(),
                           [routine](const SectionDescription& s) { return s.routine == routine; });
  if (last == sections.rend()) throw ReportError("No such section");
  WriteSection(*last, range_);
}

void ReportRun::TakeStepAgain(InnerStep step) { TakeStepAgain(step, range_); }

com::Variant ReportRun::TestReport(const com::Variant& text) {
  std::string value = text.ToString();
  // An empty text gives 0. Any other text gives its Utf8Length, as a 32-bit value.
  if (value.empty()) return com::Variant::I2(0);
  return com::Variant::I4(static_cast<std::int32_t>(draw::Utf8Length(value)));
}

bool ReportRun::FileExists(const std::string& path) {
  ProcedureScope procedure(*this, kFileExists);
  std::error_code error;
  // The error_code overloads do not throw. The path counts only when it exists and is not a
  // directory, and the error left by the last check is clear.
  bool exists = std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
  return exists && !error;
}

}  // namespace tf::report
