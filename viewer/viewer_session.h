// ViewerSession: the state of the viewer's main window and what it does
// without a window: the install folder, the project list and the selected
// project with its log dates and information, the date fields, and the
// report run into the work folder (or a batch run's folder).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/report_builder.h"
#include "viewer/date_ranges.h"
#include "viewer/project_list.h"

namespace tf::viewer {

// The install folder as the support component gives it, without one
// trailing separator; nothing when the component cannot be created or
// gives no folder.
std::optional<std::string> FindHomeFolder();

// The report procedures with the viewer's page, counting the run's
// progress.
class ViewerRun : public report::ReportBuilder {
 public:
  ViewerRun();
  int progress = 0;
  int progress_max = 0;
  std::function<void(int value, int maximum)> on_progress;

  void SetProgress(int value, int maximum);

 protected:
  void StepDone() override;
};

// How a report run ended.
struct RunOutcome {
  RequestCheck check;    // check.ok false: the request was refused
  bool started = false;
  bool written = false;  // the page file was written
  std::string page_path;
  std::string error;     // why a started run failed
};

class ViewerSession {
 public:
  // `home_folder` without a trailing separator; the window's runs write
  // into `work_folder`.
  ViewerSession(std::string home_folder, std::string work_folder);
  // A batch run's session: UseBatchOutput names its folder.
  explicit ViewerSession(std::string home_folder) : ViewerSession(std::move(home_folder), "") {}

  const std::string& HomeFolder() const { return home_folder_; }
  // Where the databases are, ending in "/".
  const std::string& DataFolder() const { return data_folder_; }
  // Where the run writes its page and pictures.
  const std::string& OutputFolder() const { return output_folder_; }
  std::string ProjectsDatabasePath() const;
  // Batch mode: the files go straight into `folder`, named after
  // `report_name`, the group's as the engine's reports are.
  void UseBatchOutput(std::string folder, std::string report_name);

  // The projects of the projects database; the first is selected. False
  // when the database cannot be read (the list is then empty), with why in
  // `failure` when given.
  bool LoadProjectCombo(std::string* failure = nullptr);
  const ProjectList& projects() const { return projects_; }
  int selected() const { return selected_; }
  // Selects a project: its database, log dates and information, and the end
  // date held to its last log date. Chosen again, it reads them anew. A
  // database that cannot be read leaves no log dates, and the project's
  // report is refused with why.
  void SelectProject(int index);
  // The quick range at `position` on `today` into the date fields. "Load
  // All" reads the selected project's log dates first: a run since the
  // project was chosen may have added days. False when the entry sets no
  // range.
  bool ApplyQuickRange(int position, DaySerial today);
  std::string SelectedName() const;

  // The report for the selected project and the date fields: full, or the
  // general statistics only. The log dates are read anew for the check.
  // Messages of the check are shown; a failure is given back, not raised.
  RunOutcome LoadProject(bool summary, DaySerial today);

  DateFields dates;
  LogLabels logs;
  std::string name_label, domain_label;
  std::string status_text;
  bool full_report_shown = false;
  // A report has been shown since start-up (the start picture is gone), and
  // the project of the last one.
  bool report_shown = false;
  std::string shown_project;

  ViewerRun& run() { return run_; }
  const ViewerRun& run() const { return run_; }
  // At the window's end: deletes the pages, charts and previews of this
  // session's runs from the work folder. Returns how many files went.
  int RemoveRunFiles();

 private:
  // What a run of project `index` reads and where it writes.
  report::RunPlaces PlacesOf(int index) const;
  // The selected project's days with data as its database holds them now.
  void ReadLogDates();

  std::string home_folder_;
  std::string data_folder_;
  std::string output_folder_;
  // The work folder is the user's alone; a batch's folder is a report
  // folder.
  MadeFor made_for_ = MadeFor::kUser;
  std::string report_name_;
  ProjectList projects_;
  int selected_ = -1;
  // Why the selected project's database could not be read; empty when it
  // was.
  std::string unreadable_;
  ViewerRun run_;
  // The chart prefixes of this session's runs: their files are named after
  // them.
  std::vector<std::string> run_prefixes_;
};

}  // namespace tf::viewer
