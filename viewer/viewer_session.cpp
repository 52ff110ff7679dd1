#include "viewer/viewer_session.h"

#include <random>

#include "engine/common/path.h"
#include "engine/common/registry_values.h"
#include "engine/store/database.h"
#include "interfaces/itf_com.h"
#include "platform/com/create.h"
#include "report/report_run.h"
#include "viewer/viewer_texts.h"
#include "viewer/work_folder.h"

namespace tf::viewer {
namespace {

constexpr int kSummarySteps = 4;
constexpr int kFullSteps = 38;

std::int32_t NewRunNumber() {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int32_t>(1, 1000000000)(generator);
}

std::string LabelText(double automation_date) {
  return report::ShortDate(static_cast<DaySerial>(automation_date));
}

// Why the database at `path` could not be read: shut to this account, or
// what the read raised.
std::string UnreadableText(const std::string& path, const std::exception& failure) {
  std::string shut = ShutDatabaseText(path);
  return shut.empty() ? failure.what() : shut;
}

}  // namespace

std::optional<std::string> FindHomeFolder() {
  com::ComPtr<support::ITFcom> support;
  if (com::Failed(com::CreateInstanceByProgID(support::kTFcomProgId, &support)) || !support) {
    return std::nullopt;
  }
  com::Variant dummy = com::Variant::I2(0);
  com::Variant folder;
  if (com::Failed(support->GetHomeDirectory(&dummy, &folder))) return std::nullopt;
  std::string text = folder.ToString();
  if (!text.empty() && text.back() == kPathSeparator) text.pop_back();
  // An empty answer names no folder at all (not the current one).
  if (text.empty()) return std::nullopt;
  return text;
}

ViewerRun::ViewerRun() : ReportBuilder(report::PageVariant::Viewer("")) {}

void ViewerRun::SetProgress(int value, int maximum) {
  progress = value;
  progress_max = maximum;
  if (on_progress) on_progress(progress, progress_max);
}

void ViewerRun::StepDone() {
  // Ranked sections report their inner steps too; the bar never passes its
  // end before the run does.
  SetProgress(std::min(progress + 1, std::max(progress_max - 1, 0)), progress_max);
}

ViewerSession::ViewerSession(std::string home_folder, std::string work_folder)
    : home_folder_(std::move(home_folder)),
      data_folder_(DataFolderOr(home_folder_)),
      output_folder_(std::move(work_folder)) {}

std::string ViewerSession::ProjectsDatabasePath() const {
  return JoinPath(data_folder_, kProjectsDatabase);
}

void ViewerSession::UseBatchOutput(std::string folder, std::string report_name) {
  output_folder_ = std::move(folder);
  report_name_ = std::move(report_name);
  made_for_ = MadeFor::kGroup;
}

int ViewerSession::RemoveRunFiles() {
  const int removed = viewer::RemoveRunFiles(output_folder_, run_prefixes_);
  run_prefixes_.clear();
  return removed;
}

bool ViewerSession::LoadProjectCombo(std::string* failure) {
  bool loaded = true;
  try {
    projects_.Load(ProjectsDatabasePath());
  } catch (const std::exception& error) {
    loaded = false;
    if (failure != nullptr) *failure = UnreadableText(ProjectsDatabasePath(), error);
  }
  status_text = projects_.StatusText();
  if (projects_.count() > 0) SelectProject(0);
  return loaded;
}

std::string ViewerSession::SelectedName() const {
  return selected_ >= 0 && selected_ < projects_.count() ? projects_.projects()[selected_].name
                                                          : std::string();
}

report::RunPlaces ViewerSession::PlacesOf(int index) const {
  report::RunPlaces places;
  places.home_folder = WithTrailingSeparator(home_folder_);
  places.data_folder = data_folder_;
  places.output_folder = output_folder_;
  places.made_for = made_for_;
  places.site_name = SelectedName();
  places.site_database = projects_.projects().at(index).database;
  return places;
}

void ViewerSession::ReadLogDates() {
  logs = {};
  unreadable_.clear();
  try {
    if (std::optional<report::DataDays> days = run_.GetLogDateRange()) {
      logs = {LabelText(days->first), LabelText(days->last)};
    }
  } catch (const std::exception& failure) {
    // A database that cannot be read shows no log dates, and its report
    // says why: the project may well have data.
    unreadable_ =
        UnreadableText(JoinPath(data_folder_, projects_.projects()[selected_].database), failure);
  }
}

void ViewerSession::SelectProject(int index) {
  if (index < 0 || index >= projects_.count()) return;
  selected_ = index;
  run_.SetPlaces(PlacesOf(index));
  ReadLogDates();
  name_label = SelectedName();
  domain_label.clear();
  try {
    run_.GetProjectInfoBrief();
    domain_label = run_.display().domain_name;
  } catch (const std::exception&) {
    // The counts keep their values.
  }

  HoldToLogDates(logs, dates);
}

bool ViewerSession::ApplyQuickRange(int position, DaySerial today) {
  if (position == kLoadAll && selected_ >= 0) ReadLogDates();
  const std::optional<DayRange> range = QuickRange(position, today, logs);
  if (!range) return false;
  dates = {FieldText(range->from), FieldText(range->to)};
  return true;
}

RunOutcome ViewerSession::LoadProject(bool summary, DaySerial today) {
  RunOutcome outcome;
  // A project chosen before its first run has data once the run is done.
  if (selected_ >= 0) ReadLogDates();
  if (!unreadable_.empty()) {
    // Not a project without data: a run that could not look.
    outcome.check.ok = outcome.started = true;
    outcome.error = unreadable_;
    return outcome;
  }
  outcome.check = CheckReportRequest(SelectedName(), logs, dates);
  if (!outcome.check.ok) return outcome;
  outcome.started = true;
  status_text = "Loading...";
  try {
    run_.SetPlaces(PlacesOf(selected_));
    run_.SetChartObject({});
    com::ComPtr<com::IDispatch> chart;
    if (com::Failed(com::CreateInstanceByProgID(report::kChartProgId, &chart)) || !chart) {
      throw report::ReportError(CannotLoadComponentText(chart::kPictoloomLibrary));
    }
    run_.SetChartObject(std::move(chart));
    run_.GetProjectInfo();
    // A project without data runs on and finds no hits.
    run_.GetLogDateRange();
    const report::FileNames& files =
        run_.GetBaseFileName(report_name_, {NewRunNumber(), static_cast<long>(today)});
    run_prefixes_.push_back(files.chart_prefix);
    // The run's names are new in the work folder: nothing standing under
    // them is written through. A batch's folder is the user's own choice.
    if (report_name_.empty()) ClearRunNames(output_folder_, files.chart_prefix);
    const int steps = summary ? kSummarySteps : kFullSteps;
    run_.SetProgress(0, steps);
    run_.DeclareGlobalVars();
    run_.IncludeStyleSheet();
    const report::DateRange range = run_.ProcessDateRange(dates.from, dates.to);
    if (run_.WriteReportBody(range, summary).hits != 0) {
      full_report_shown = !summary;
      run_.SetProgress(steps, steps);
    }
    run_.WriteHTMLFile();
  } catch (const std::exception& failure) {
    outcome.error = failure.what();
    return outcome;
  }
  outcome.written = true;
  outcome.page_path = JoinPath(output_folder_, run_.files().page);
  report_shown = true;
  shown_project = SelectedName();
  status_text = "Finished Loading";
  return outcome;
}

}  // namespace tf::viewer
