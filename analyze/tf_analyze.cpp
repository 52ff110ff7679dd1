// tf-analyze: the main job without a user interface. One analysis run of one
// site of an install folder over the given log files.
//   tf-analyze [--home DIR] [--site NAME] [--domain NAME] [--home-page NAME]
//              [--timezone SECONDS] [--translate] [--reports OUTDIR] LOGPATTERN...
//   tf-analyze --help
//
// Without --home it works in the installed system: the install and data
// folders the registry names; started there by root, it runs as the
// account tallyfox. With it, DIR is an install folder staged by
// `cmake --install`; a missing or empty DIR is staged from this build.
// Unless TALLYFOX_REGISTRY is set, the registry is then DIR/registry, so that
// nothing outside DIR is touched; its Path names DIR. The databases are made
// when missing, the site (default "Sample site") is made or reused, and
// this run reads the LOGPATTERNs only (the site keeps what earlier runs of
// any program read of every pattern, so no file is counted twice). A new
// site reads record times in a fixed zone (default 0 s) so that results do
// not depend on the machine, and looks up domain names only with
// --translate, which uses the system's resolver; an existing site keeps
// its settings but for what an option names. A site made is said on
// standard error.
// With --reports the run is followed by one full report of the site (every
// day it has statistics for) in OUTDIR, whose page is printed as
//   report=OUTDIR/report.html
//
// The last line printed is
//   records=N seconds=S records_per_second=R peak_rss_kb=M database=PATH
// Exit status 0; 1 when the site would have more log file patterns than a
// site may have, or a pattern that names no file would make the site or be
// added to it (nothing is run or changed then), the run stopped on a
// failure (running out of memory; what it had not stored is read by the
// next run), a pattern matched no file or its folder could not be read, a
// file could not be read, is no log file, is a compressed one damaged or
// cut by a limit (its other files, and what the cut one holds before the
// cut, are read all the same) or one left for a later run for want of
// decoder memory, the run recorded an error or the report was not written
// (each told on standard error); 2 for a wrong command line (which argument
// and why, then the usage).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analyze/analyze_options.h"
#include "analyze/home_setup.h"
#include "analyze/log_checks.h"
#include "analyze/run_progress.h"
#include "analyze/site_report.h"
#include "engine/common/registry_values.h"
#include "engine/common/root_start.h"
#include "engine/common/time_value.h"
#include "engine/host/analysis_host.h"
#include "engine/logs/log_site.h"
#include "engine/logs/log_stream.h"
#include "engine/names/domain_translation.h"
#include "engine/run/run_analysis.h"
#include "engine/site/item_category.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/text_item.h"
#include "platform/accounts/accounts.h"
#include "platform/accounts/lock_holder.h"
#include "platform/registry/registry.h"

namespace {

using tf::analyze::AnalyzeOptions;

// A folder of its own keeps its own registry unless the caller named one.
void UseHomeRegistry(const std::string& home) {
  const char* registry = std::getenv("TALLYFOX_REGISTRY");
  if (registry == nullptr || *registry == '\0') {
    setenv("TALLYFOX_REGISTRY", (home + "/registry").c_str(), 1);
  }
}

// The install folder as the engine finds it: through the registry.
void PointRegistryAt(const std::string& home) {
  tf::WriteInstallPath(home);
  tf::SetRegistryString("Path", home);
}

// The folder to work in: DIR of --home, set up when it is new, or the
// installed system's. Empty with the reason when there is none.
std::string FindHome(const std::string& home_option, std::string& failure) {
  if (home_option.empty()) {
    std::string path;
    if (tf::GetRegistryString("Path", path, 0) != 1) {
      failure = "no install folder is registered in " + tf::registry::RegistryFilePath() +
                ": install the tallyfox package, or give --home DIR";
      return {};
    }
    return tf::GetInstallFolder();
  }
  std::string home = tf::analyze::FolderPath(home_option);
  UseHomeRegistry(home);
  if (!tf::analyze::PrepareHome(home, failure)) return {};
  PointRegistryAt(home);
  return home;
}

// A new site of that name, set up by `configure`, with `made` set; the site
// of that name that another program made meanwhile, with `made` clear.
tf::CSite* AddSite(tf::Installation& installation, const std::string& name,
                   const std::function<void(tf::CSite&)>& configure, bool& made) {
  made = false;
  tf::CProjectsDatabase& projects = installation.ProjectsDatabase;
  tf::CSiteList& sites = installation.SiteList;
  std::lock_guard<std::recursive_mutex> lock(sites.mutex());
  auto site = std::make_unique<tf::CSite>(installation);
  site->ProjectName = name;
  configure(*site);
  site->SetUpNewSite();
  switch (projects.AddProject(*site)) {
    case tf::CProjectsDatabase::AddResult::kAdded: break;
    case tf::CProjectsDatabase::AddResult::kNameTaken: return projects.LoadProject(name);
    case tf::CProjectsDatabase::AddResult::kFailed: return nullptr;
  }
  site->CloseSiteDatabase();
  made = true;
  return &sites.Add(std::move(site));
}

bool HasPattern(const tf::LogStreamList& streams, const std::string& pattern) {
  return std::any_of(streams.begin(), streams.end(),
                     [&](const auto& stream) { return stream && stream->file_pattern() == pattern; });
}

// True when a pattern that names no file would be added to a site of these
// streams (any such pattern, for a site not made yet): a mistake on the
// command line, which the site would otherwise keep for good.
bool AddsPatternOfNoFile(const tf::LogStreamList& streams,
                         const std::vector<tf::analyze::LogProblem>& problems) {
  return std::any_of(problems.begin(), problems.end(), [&](const tf::analyze::LogProblem& problem) {
    return problem.names_no_file && !HasPattern(streams, problem.pattern);
  });
}

std::vector<std::string> TextsOf(const std::vector<tf::analyze::LogProblem>& problems) {
  std::vector<std::string> texts;
  for (const tf::analyze::LogProblem& problem : problems) texts.push_back(problem.text);
  return texts;
}

// The given file patterns are read this run; a pattern the site had
// already keeps how far its files were read. Patterns the site has are
// kept where they are; only new ones change the list: the given patterns
// come first, then every other pattern of the site. The
// site's other patterns are not read this run, so that a later run over
// one of them resumes where it stopped.
void SetLogFiles(tf::CSite& site, const std::vector<std::string>& patterns) {
  auto given = [&](const tf::CLogStream& stream) {
    return std::find(patterns.begin(), patterns.end(), stream.file_pattern()) != patterns.end();
  };
  auto known = [&](const std::string& pattern) { return HasPattern(site.log_streams, pattern); };
  if (std::all_of(patterns.begin(), patterns.end(), known)) {
    for (auto& stream : site.log_streams) {
      if (stream) stream->set_active(given(*stream));
    }
    return;
  }
  tf::LogStreamList streams;
  std::set<std::string> taken;
  for (const std::string& pattern : patterns) {
    // A pattern given twice is one stream, read once.
    if (!taken.insert(pattern).second) continue;
    std::unique_ptr<tf::CLogStream> stream = tf::TakeLogStream(
        site.log_streams, [&](const tf::CLogStream& old) { return old.file_pattern() == pattern; });
    if (!stream) stream = std::make_unique<tf::CLogStream>(pattern);
    stream->set_active(true);
    streams.push_back(std::move(stream));
  }
  for (auto& old : site.log_streams) {
    if (!old) continue;
    old->set_active(false);
    streams.push_back(std::move(old));
  }
  site.log_streams = std::move(streams);
}

// How many patterns a site of these streams has once the given ones are
// added.
std::size_t PatternCountWith(const tf::LogStreamList& streams,
                             const std::vector<std::string>& patterns) {
  std::set<std::string> all(patterns.begin(), patterns.end());
  for (const auto& stream : streams) {
    if (stream) all.insert(stream->file_pattern());
  }
  return all.size();
}

// Empty when a site of `count` patterns may be; else why not.
std::string PatternCountRefusal(const std::string& site, std::size_t count) {
  if (count <= tf::kMaxLogFilePatterns) return {};
  return "the site " + site + " would have " + std::to_string(count) + " log file patterns. " +
         tf::TooManyLogFilePatternsText();
}

// A new site takes this tool's defaults: record times in a fixed zone, no
// name lookups, no scheduled reports (--reports writes the one report of
// this tool). An existing site changes only what an option names, so that
// a job run from cron keeps the site as its owner set it up.
void Configure(tf::CSite& site, const AnalyzeOptions& options, bool made) {
  SetLogFiles(site, options.patterns);
  tf::SiteSettings& settings = site.settings;
  if (made || options.timezone) {
    settings.AutoTimezone = 0;
    settings.Timezone = options.timezone.value_or(0);
  }
  if (made || options.translate) {
    settings.VisitorsDomains = options.translate ? 1 : 0;
    const std::int32_t regions = tf::CategoryStatBit(tf::kCategoryRegion);
    if (options.translate) {
      settings.DayStats |= regions;
    } else {
      settings.DayStats &= ~regions;
    }
  }
  if (options.domain) {
    settings.DomainName = *options.domain;
    tf::NormalizeDomainName(site, settings.DomainName);
  }
  if (options.home_page) settings.HomePage = *options.home_page;
  if (made) settings.RptUseSchedule = 0;
}

// " (process PID of ACCOUNT)" for the holder of the lock file, as the
// kernel shows it; empty when it shows none.
std::string HolderText(const std::string& lock_file) {
  std::optional<tf::accounts::LockHolder> holder = tf::accounts::FileLockHolder(lock_file);
  if (!holder) return {};
  std::optional<std::string> account = tf::accounts::AccountName(holder->uid);
  return " (process " + std::to_string(holder->pid) + " of " +
         (account ? *account : "uid " + std::to_string(holder->uid)) + ")";
}

// Says once on standard error what the run waits for.
void SayWait(const std::string& what, const std::string& lock_file) {
  std::fprintf(stderr, "tf-analyze: %s%s: waiting until it is done\n", what.c_str(),
               HolderText(lock_file).c_str());
}

// Takes the site for the run, waiting while another program runs, stores,
// resets or removes it, and saying so once.
bool TakeSiteForRun(tf::CSite& site) {
  switch (site.TakeLock(false)) {
    case tf::CSite::LockResult::kLocked: return true;
    case tf::CSite::LockResult::kBusy:
      SayWait("another program is using the site " + site.ProjectName, site.SideFilePath("ldb"));
      break;
    case tf::CSite::LockResult::kRemoved:
    case tf::CSite::LockResult::kNoLockFile: break;
  }
  return site.LockForRun(true);
}

// What the load of the site had to say is told here: every part it left
// out past a bound (the run's event log gets those lines too), and an
// error of its own; the run starts by clearing the error text.
void TellWhatTheLoadSaid(const std::string& name, const tf::CSite& site) {
  std::vector<std::string> notices = site.LeftOutLines();
  if (std::string error = site.ErrorText();
      !error.empty() && std::find(notices.begin(), notices.end(), error) == notices.end()) {
    notices.push_back(error);
  }
  for (const std::string& notice : notices) {
    std::fprintf(stderr, "tf-analyze: the site %s: %s\n", name.c_str(), notice.c_str());
  }
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}


// Tells every failure on standard error; the run's event log keeps its own
// lines. 0 when there was none.
int ReportFailures(const std::vector<std::string>& failures) {
  for (const std::string& failure : failures) {
    std::fprintf(stderr, "tf-analyze: %s\n", failure.c_str());
  }
  return failures.empty() ? 0 : 1;
}

// A run whose patterns would make a site or add a pattern that names no
// file: every problem of the patterns is told, and nothing else happens.
int RefuseRun(const std::string& site, const std::vector<tf::analyze::LogProblem>& problems) {
  std::vector<std::string> failures = TextsOf(problems);
  failures.push_back("nothing was read or stored for the site " + site);
  return ReportFailures(failures);
}

// The name lookups of a run with --translate: stopped after the run, and at
// the latest when a failure leaves it, before the installation they use.
class DomainThreads {
 public:
  DomainThreads(const tf::Installation& installation, bool start) {
    if (start) tf::StartDomainThreads(installation);
  }
  ~DomainThreads() { tf::StopDomainThreads(); }
  DomainThreads(const DomainThreads&) = delete;
  DomainThreads& operator=(const DomainThreads&) = delete;
};

bool OpenDatabases(tf::Installation& installation) {
  tf::CProjectsDatabase& projects = installation.ProjectsDatabase;
  tf::CSystemData& system = installation.SystemData;
  return projects.Open() && projects.LoadSystemSettings() && system.OpenSystemDatabase() &&
         system.LoadReferenceTables();
}

int RunTool(int argc, char** argv) {
  // The stored dates are the machine's local time, whatever TZ says.
  tf::UseMachineTimeZone();
  AnalyzeOptions options;
  std::string wrong;
  switch (tf::analyze::ParseAnalyzeOptions(argc, argv, options, wrong)) {
    case tf::analyze::CommandLine::kHelp: tf::analyze::PrintHelp(stdout); return 0;
    case tf::analyze::CommandLine::kWrong:
      if (!wrong.empty()) std::fprintf(stderr, "tf-analyze: %s\n", wrong.c_str());
      tf::analyze::PrintUsage(stderr);
      return 2;
    case tf::analyze::CommandLine::kRun: break;
  }
  // Before anything is opened: root's run over the installed system's sites
  // acts as tallyfox, as the service does.
  if (!tf::LeaveRootRights("tf-analyze", tf::RootStart::kActAsTallyfox, !options.home.empty())) {
    return 1;
  }
  std::string failure;
  options.home = FindHome(options.home, failure);
  if (options.home.empty()) return ReportFailures({failure});
  tf::Installation installation;
  installation.ProjectsDatabase.SetListWaitNotice([](const std::string& lock_file) {
    SayWait("another program is adding or removing a site", lock_file);
  });
  if (!OpenDatabases(installation)) {
    return ReportFailures({"the databases of " + tf::GetDataFolder() + " cannot be opened"});
  }
  // Refused before any site is made or changed.
  if (std::string refusal =
          PatternCountRefusal(options.site, PatternCountWith({}, options.patterns));
      !refusal.empty()) {
    return ReportFailures({refusal});
  }
  // Only the site of the run is loaded: a run costs the same whatever the
  // number of sites in the installation.
  bool made = false;
  std::vector<tf::analyze::LogProblem> problems;
  tf::CSite* site = installation.ProjectsDatabase.LoadProject(options.site);
  if (site == nullptr) {
    problems = tf::analyze::FindLogProblems(options.patterns);
    if (AddsPatternOfNoFile({}, problems)) return RefuseRun(options.site, problems);
    // A new site is stored set up: another program that finds it meanwhile
    // finds this tool's defaults.
    site = AddSite(
        installation, options.site, [&](tf::CSite& fresh) { Configure(fresh, options, true); }, made);
    if (site == nullptr) return ReportFailures({"the site " + options.site + " cannot be made"});
    // A name mistyped would otherwise read the logs into a site of its own
    // without a word.
    if (made) {
      std::fprintf(stderr, "tf-analyze: made the new site %s: no site had that name\n",
                   options.site.c_str());
    }
  }
  // From its set-up to its end the run is this program's: another program's
  // run of the site is waited for, and what it stored is taken first.
  if (!TakeSiteForRun(*site)) {
    return ReportFailures({"the site " + options.site + " cannot be run: " + site->ErrorText()});
  }
  site->ReloadIfChanged();
  TellWhatTheLoadSaid(options.site, *site);
  if (!made) {
    // The given patterns are added to the site's: refused, the site as it
    // was, when together they pass the bound.
    std::string refusal =
        PatternCountRefusal(options.site, PatternCountWith(site->log_streams, options.patterns));
    if (!refusal.empty()) {
      site->UnlockForRun();
      return ReportFailures({refusal});
    }
    problems = tf::analyze::FindLogProblems(options.patterns);
    if (AddsPatternOfNoFile(site->log_streams, problems)) {
      site->UnlockForRun();
      return RefuseRun(options.site, problems);
    }
    Configure(*site, options, false);
    site->settings_changed = true;
    site->StoreSettings();
  }
  std::vector<std::string> failures = TextsOf(problems);

  DomainThreads translation(installation, options.translate);
  auto start = std::chrono::steady_clock::now();
  std::int32_t idle = tf::kSiteIdle;
  site->state.compare_exchange_strong(idle, tf::kSiteRunning);
  int result = 0;
  std::optional<std::string> stopped;  // what ended the run, where it failed
  {
    tf::analyze::TerminalProgress progress(*site);
    // Stored by the run, so that the console shows this analysis as its own.
    tf::MarkAnalysisStart(*site, tf::NowLocalSeconds());
    try {
      result = tf::RunAnalysis(*site);
    } catch (const std::exception& failure) {
      // As the service does: the run ends, and what it had not stored is
      // read by the next one.
      stopped = failure.what();
    }
  }
  site->state = tf::kSiteIdle;
  site->UnlockForRun();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tf::StopDomainThreads();

  std::string database = site->DatabasePath();
  std::string error = site->ErrorText();
  for (std::string& problem : tf::analyze::FilesNotReadWhole(site->log_streams)) failures.push_back(problem);
  long records = result == 1 ? site->history.stTotalRecords : 0;
  std::string report_page, report_failure;
  bool report_written = true;
  if (result == 1 && !options.reports.empty()) {
    report_written =
        tf::analyze::WriteSiteReport(*site, options.reports, report_page, report_failure);
  }
  installation.SiteList.Clear();
  installation.SystemData.CloseSystemDatabase();
  installation.ProjectsDatabase.Close();
  if (result != 1) {
    failures.push_back(stopped ? "the analysis stopped: " + *stopped : "the analysis did not run: " + error);
    return ReportFailures(failures);
  }
  if (!error.empty()) failures.push_back("the run recorded an error: " + error);
  if (!report_page.empty()) std::printf("report=%s\n", report_page.c_str());
  std::printf("records=%ld seconds=%.3f records_per_second=%.0f peak_rss_kb=%ld database=%s\n",
              records, seconds, seconds > 0 ? records / seconds : 0.0, PeakRssKb(),
              database.c_str());
  if (!report_written) failures.push_back("the report was not written: " + report_failure);
  return ReportFailures(failures);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory can run out outside the run's own handling too (while the
  // registry is written or the databases opened): the program still ends as
  // a failed run does, with what it stored kept.
  try {
    return RunTool(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("tf-analyze: stopped: not enough memory\n", stderr);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tf-analyze: stopped: %s\n", failure.what());
  }
  return 1;
}
