// Thousands of sites on one installation: what following the other programs
// costs the service and the console, and what one tf-analyze run costs with
// the other sites present. For each count of sites an install folder is
// staged from this build and its sites are made in this one process, as
// any program makes them (every other one scheduled half a day from now).
// Then, per count:
//  start    the service (TFserver -foreground) starts over the folder,
//           --runs times: the seconds until a console of it is logged on
//           (it loads every site first), and its resident memory then and
//           10 seconds later (medians);
//  idle     the service (TFserver -foreground) and the console (Tallyfox on
//           an Xvfb display of its own) run over the folder, nobody asks
//           anything for --seconds: the processor time of each, and the
//           longest stretch the console's window thread was busy (its state
//           looked at every millisecond, from /proc) and the most it ran in
//           one stretch (its processor time, which other programs' load on
//           the machine does not lengthen);
//  asking   a console of the service asks for one site's status every 5 ms
//           and for the whole site list at every 20th request, for
//           --seconds: the longest wait for either answer (status until its
//           answer, list until its last frame), and the console's longest
//           busy stretch;
//  changed  both programs are paused while this process changes every site
//           as another program's run does (the nightly schedule) and go on
//           together: the same figures from then until the service has told
//           its consoles of every changed site and --seconds have passed,
//           and how long the service took to tell them all;
//  freed    both programs are paused while another program holds every
//           site and a third changes each one, which is handed over; the
//           holder ends, freeing all at once, and the service goes on alone
//           (the console stays paused, so that the service stores them
//           all): the same figures until the service has stored and told
//           every site and --seconds have passed, how long that took, and
//           how many sites still have changes handed over;
//  analyze  tf-analyze makes a new site over a generated log of --lines
//           lines, --runs times: median wall time and peak memory;
//  held     the console runs over the folder while tf-analyze reads the log
//           of --lines lines into a site whose database a reader holds (a
//           member's sqlite3 shell inside a transaction), so that what the
//           run wrote stays in the database's log: the console's longest
//           busy stretch from the reader's end until two rounds later, when
//           the reader ends after a round of the console looked at the
//           written site (Site 1: the rounds move the log) and at once after
//           the run (Site 2: a round's look meets it first), with the sizes
//           of the log and of the database file before and after. Needs
//           --sites of 2 at least; the sites' databases keep the run.
// Status answers are given as the longest, the median and the 99th
// percentile wait, and the median of those that came after notices.
//   bench_many_sites [--sites 1,200,2000] [--seconds 60] [--runs 3]
//                    [--lines 100000] [--dir FOLDER] [--no-console]
//                    [--phases start,idle,asking,changed,freed,analyze,held]
//                    [--at-bounds] [--service PROGRAM,...] [--tries 1]
//                    [--consoles 1] [--console PROGRAM]
// With --at-bounds every site holds as much as a site may: the most log file
// patterns, target pages and filter bytes. --service runs other builds'
// TFserver over the folder (say, one kept from before a change and this
// one's), each in turn, --tries times. With --consoles N, N-1 more consoles
// of the service only read what it tells them, besides the one that asks.
// --console runs another build's Tallyfox (say, one kept from before a
// change) in place of the staged one.
// Without --dir the folders are made in a temporary folder and removed.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analyze/analyze_process.h"
#include "bench/run_meter.h"
#include "bench/loggen/log_generator.h"
#include "bench/program_watch.h"
#include "bench/service_console.h"
#include "bench/staged_install.h"
#include "engine/common/time_value.h"
#include "engine/logs/log_stream.h"
#include "engine/logs/log_site.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"
#include "platform/net/socket.h"
#include "service/protocol.h"

namespace {

using namespace tf;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1
constexpr const char* kMainWindowTitle = "^Tallyfox website log file analysis$";
// The site whose status is asked for: never scheduled, so the service
// sends no status of it unasked.
constexpr std::uint32_t kAskedSite = 1;
constexpr auto kAskEvery = std::chrono::milliseconds(5);
constexpr int kListEvery = 20;
constexpr auto kStartDeadline = std::chrono::minutes(5);
constexpr int kConnectTimeoutMs = 30000;

struct Options {
  std::vector<int> sites = {1, 200, 2000};
  int seconds = 60;
  int runs = 3;
  long lines = 100000;
  std::string dir;
  bool console = true;
  bool at_bounds = false;
  // The service programs, in turn; none: the staged TFserver.
  std::vector<std::string> services;
  int tries = 1;
  std::string console_program;  // none: the staged Tallyfox
  int consoles = 1;  // of the service: the one that asks, and listeners
  std::set<std::string> phases = {"start", "idle", "asking", "changed", "freed", "analyze", "held"};
  bool Runs(const std::string& phase) const { return phases.count(phase) != 0; }
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--no-console") {
      options.console = false;
      continue;
    }
    if (option == "--at-bounds") {
      options.at_bounds = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (option == "--sites") {
      options.sites.clear();
      std::istringstream list(value);
      for (std::string count; std::getline(list, count, ',');) options.sites.push_back(std::stoi(count));
    } else if (option == "--seconds") {
      options.seconds = std::stoi(value);
    } else if (option == "--runs") {
      options.runs = std::stoi(value);
    } else if (option == "--lines") {
      options.lines = std::stol(value);
    } else if (option == "--dir") {
      options.dir = value;
    } else if (option == "--service") {
      std::istringstream list(value);
      for (std::string service; std::getline(list, service, ',');) {
        options.services.push_back(service);
      }
    } else if (option == "--console") {
      options.console_program = value;
    } else if (option == "--tries") {
      options.tries = std::stoi(value);
    } else if (option == "--consoles") {
      options.consoles = std::stoi(value);
    } else if (option == "--phases") {
      options.phases.clear();
      std::istringstream list(value);
      for (std::string phase; std::getline(list, phase, ',');) options.phases.insert(phase);
    } else {
      return false;
    }
  }
  return !options.sites.empty() && options.runs > 0 && options.seconds > 0 &&
         options.consoles > 0 && options.tries > 0;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void SleepSeconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// --- The install folder and its sites ---------------------------------------

bool OpenProjects(Installation& installation) {
  return installation.ProjectsDatabase.Open() && installation.ProjectsDatabase.LoadSystemSettings();
}

// As much as a site may hold: the most log file patterns and target pages,
// and both log filters as long as they may be.
void FillToTheBounds(CSite& site, const std::string& logs) {
  for (std::size_t k = 1; k < kMaxLogFilePatterns; ++k) {
    site.log_streams.push_back(std::make_unique<CLogStream>(logs + "/part" + std::to_string(k) + "-*.log"));
  }
  for (std::size_t k = 1; k <= kMaxTargetPages; ++k) {
    CTargetPage page;
    page.Name = "target/page" + std::to_string(k) + ".html";
    site.target_pages.push_back(page);
  }
  site.target_pages_changed = true;
  for (std::string* filter : {&site.settings.LogIncludeFilter, &site.settings.LogExcludeFilter}) {
    for (int k = 0; filter->size() + 32 <= kMaxLogFilterLength; ++k) {
      *filter += "/filtered/path" + std::to_string(k) + "\n";
    }
  }
}

bool MakeSites(int count, const std::string& folder, bool at_bounds) {
  Installation maker;
  if (!OpenProjects(maker)) return false;
  // Half a day from now: scheduled, never due while the benchmark runs.
  const TimeValue later = NowLocalSeconds() + 12 * 3600.0;
  const int hour = static_cast<int>(std::fmod(later / 3600, 24));
  const int weekday = static_cast<int>(std::fmod(later / kSecondsPerDay, 7));
  for (int i = 1; i <= count; ++i) {
    CSite site(maker);
    const std::string n = std::to_string(i);
    site.ProjectName = "Site " + n;
    site.UserName = "site" + n;
    site.settings.DomainName = "www.site" + n + ".example";
    site.settings.EnableSchedule = i % 2 == 0 ? 1 : 0;
    site.settings.RunSchedule[weekday] = 1 << hour;
    site.settings.RptUseSchedule = 0;
    const std::string logs = folder + "/logs/site" + n;
    site.log_streams.push_back(std::make_unique<CLogStream>(logs + "/*.log"));
    if (at_bounds) FillToTheBounds(site, logs);
    if (maker.ProjectsDatabase.AddProject(site) != CProjectsDatabase::AddResult::kAdded) {
      std::fprintf(stderr, "site %d cannot be made\n", i);
      return false;
    }
    site.CloseSiteDatabase();
  }
  return true;
}

// Every site as another program's run leaves it: the time of its last
// analysis and its figures stored.
void ChangeEverySite() {
  Installation other;
  if (!OpenProjects(other) || !other.ProjectsDatabase.LoadProjects()) return;
  const TimeValue now = NowLocalSeconds();
  {
    std::lock_guard<std::recursive_mutex> lock(other.SiteList.mutex());
    for (const auto& site : other.SiteList.sites()) {
      site->history.LastScanDate = now;
      site->history.stTotalRecords += 1000;
      site->settings_changed = true;
      site->StoreSettings();
    }
  }
  other.SiteList.Clear();
}

// Another program that holds every site, as its runs would, until it is
// ended; the file `held` tells that it holds them all. Its end frees them
// all at once.
int HoldEverySite(const std::string& held) {
  Installation holder;
  if (!OpenProjects(holder) || !holder.ProjectsDatabase.LoadProjects()) return 1;
  std::lock_guard<std::recursive_mutex> lock(holder.SiteList.mutex());
  for (const auto& site : holder.SiteList.sites()) {
    if (site->TakeLock(false) != CSite::LockResult::kLocked) {
      std::fprintf(stderr, "site %d cannot be held\n", site->ProjectID);
      return 1;
    }
  }
  std::ofstream(held) << "held\n";
  for (;;) pause();
}

// A user of a third program changes every site while the holder holds it:
// each change is handed over. False unless every site has one.
bool HandOverEverySite() {
  Installation other;
  if (!OpenProjects(other) || !other.ProjectsDatabase.LoadProjects()) return false;
  // A text of its own each time, so that every try hands over a change.
  const std::string notes = "Changed at " + std::to_string(NowLocalSeconds());
  {
    std::lock_guard<std::recursive_mutex> lock(other.SiteList.mutex());
    for (const auto& site : other.SiteList.sites()) {
      site->settings.Notes = notes;
      site->settings_changed = true;
      site->StoreSettingsIfFree();
    }
  }
  const std::size_t handed = other.ProjectsDatabase.SitesWithPendingChanges().size();
  const std::size_t sites = other.SiteList.size();
  other.SiteList.Clear();
  if (handed != sites) std::fprintf(stderr, "%zu of %zu sites handed over\n", handed, sites);
  return handed == sites;
}

// How many sites have changes handed over that no store took yet.
int CountHandedOver() {
  Installation counter;
  if (!OpenProjects(counter)) return -1;
  return static_cast<int>(counter.ProjectsDatabase.SitesWithPendingChanges().size());
}

// --- A console of the service that asks in a loop --------------------------

struct Answers {
  double status_ms = 0;  // the longest wait for a status
  std::vector<double> statuses_ms;  // every wait for a status
  // Those of the statuses that came after notices the service sent
  // unasked: an answer written after other frames.
  std::vector<double> after_notices_ms;
  double list_ms = 0;    // the longest wait for a whole list
  long asked = 0;
  bool failed = false;
};

// " status_ms=LONGEST status_median_ms=MEDIAN status_p99_ms=P99
// status_over_50ms=COUNT after_notices_median_ms=MEDIAN after_notices=COUNT"
std::string StatusFigures(const Answers& answers) {
  std::vector<double> waits = answers.statuses_ms;
  std::sort(waits.begin(), waits.end());
  const double p99 = waits.empty() ? 0 : waits[waits.size() * 99 / 100];
  const auto over_50ms = waits.end() - std::upper_bound(waits.begin(), waits.end(), 50.0);
  char text[160];
  std::snprintf(text, sizeof text,
                " status_ms=%.1f status_median_ms=%.1f status_p99_ms=%.1f status_over_50ms=%td"
                " after_notices_median_ms=%.1f after_notices=%zu",
                answers.status_ms, bench::Median(waits), p99, over_50ms,
                bench::Median(answers.after_notices_ms),
                answers.after_notices_ms.size());
  return text;
}

class AskingConsole {
 public:
  explicit AskingConsole(net::Endpoint server) : server_(server) {}
  net::Endpoint server() const { return server_; }
  bool Connect() {
    const Clock::time_point deadline = Clock::now() + kStartDeadline;
    while (Clock::now() < deadline) {
      console_ = std::make_unique<service::bench::BenchConsole>();
      if (console_->ConnectLoggedOn(server_, kConnectTimeoutMs)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Start() {
    stop_ = false;
    answers_ = {};
    thread_ = std::thread([this] { Ask(); });
  }
  Answers Stop() {
    stop_ = true;
    thread_.join();
    return answers_;
  }
  // The sites whose change the service told its consoles unasked.
  std::size_t told() {
    std::lock_guard<std::mutex> lock(mutex_);
    return told_.size();
  }
  void ForgetTold() {
    std::lock_guard<std::mutex> lock(mutex_);
    told_.clear();
  }

 private:
  void Ask() {
    Clock::time_point next = Clock::now();
    while (!stop_ && !answers_.failed) {
      // A request every few milliseconds: often enough to find every
      // stretch in which the service does not answer.
      next += kAskEvery;
      std::this_thread::sleep_until(next);
      const bool list = ++answers_.asked % kListEvery == 0;
      const Clock::time_point asked = Clock::now();
      console_->Send(list ? service::CMD_GET_ALL : service::CMD_GET_SITE_STATUS, kAskedSite);
      bool after_notices = false;
      if (!AwaitAnswer(list, after_notices)) {
        answers_.failed = true;
        return;
      }
      const double waited = Milliseconds(Clock::now() - asked);
      double& longest = list ? answers_.list_ms : answers_.status_ms;
      longest = std::max(longest, waited);
      if (!list) answers_.statuses_ms.push_back(waited);
      if (!list && after_notices) answers_.after_notices_ms.push_back(waited);
    }
  }

  // Reads up to the answer; what the service tells unasked on the way is
  // noted, and whether it told any. A site's record told unasked comes
  // with its status right after it, which is not the answer.
  bool AwaitAnswer(bool list, bool& after_notices) {
    // The site of the record just read; -1 after any other frame.
    std::int64_t record_before = -1;
    bool in_list = false;
    for (QueueMessage m; console_->Next(m, 600000);) {
      switch (m.code) {
        case service::MSG_SITE_LIST_BEGIN: in_list = true; break;
        case service::MSG_SITE_LIST_END:
          if (list) return true;
          break;
        case service::MSG_SITE_RECORD:
          if (!in_list) {
            std::lock_guard<std::mutex> lock(mutex_);
            told_.insert(m.parameter);
            after_notices = true;
          }
          record_before = m.parameter;
          continue;
        case service::MSG_SITE_STATUS:
          if (!list && !in_list && m.parameter == kAskedSite && record_before != kAskedSite) {
            return true;
          }
          if (!in_list) after_notices = true;
          break;
        default: break;
      }
      record_before = -1;
    }
    return false;
  }

  net::Endpoint server_;
  std::unique_ptr<service::bench::BenchConsole> console_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  Answers answers_;
  std::mutex mutex_;
  std::set<std::uint32_t> told_;
};

// Consoles of the service that only read what it tells them, as a console
// a user leaves open does: the notices of every change go to each.
class ListeningConsoles {
 public:
  // False unless every one connected.
  bool Connect(net::Endpoint server, int count) {
    for (int i = 0; i < count; ++i) {
      auto console = std::make_unique<service::bench::BenchConsole>();
      if (!console->ConnectLoggedOn(server, kConnectTimeoutMs)) return false;
      service::bench::BenchConsole& reader = *console;
      consoles_.push_back(std::move(console));
      readers_.emplace_back([&reader] {
        for (QueueMessage m; reader.Next(m, -1);) {
        }
      });
    }
    return true;
  }
  ~ListeningConsoles() {
    for (auto& console : consoles_) console->Shutdown();
    for (auto& reader : readers_) reader.join();
  }

 private:
  std::vector<std::unique_ptr<service::bench::BenchConsole>> consoles_;
  std::vector<std::thread> readers_;
};

// --- The programs over one folder ------------------------------------------

// The console's main window is shown: its sites are loaded.
bool WaitForMainWindow(const std::string& display) {
  const std::string xdotool = bench::FindOnPath("xdotool");
  if (xdotool.empty()) return false;
  setenv("DISPLAY", display.c_str(), 1);
  const Clock::time_point deadline = Clock::now() + kStartDeadline;
  while (Clock::now() < deadline) {
    if (analyze::RunTfAnalyze(xdotool, {"search", "--name", kMainWindowTitle}, true).status == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

struct Console {
  std::unique_ptr<bench::PrivateDisplay> display;
  std::unique_ptr<bench::BackgroundProgram> program;
  std::unique_ptr<bench::BusyStretchMeter> meter;
};

// The console is the staged Tallyfox unless `program` names another build's.
bool StartConsole(const std::string& folder, const std::string& program, Console& console) {
  console.display = std::make_unique<bench::PrivateDisplay>();
  if (console.display->name().empty()) {
    std::fprintf(stderr, "no Xvfb display: the console is left out\n");
    return false;
  }
  const std::string registry = std::getenv("TALLYFOX_REGISTRY");
  console.program = std::make_unique<bench::BackgroundProgram>(
      std::vector<std::string>{program.empty() ? folder + "/Tallyfox" : program},
      std::vector<std::string>{"DISPLAY=" + console.display->name(), "TALLYFOX_REGISTRY=" + registry,
                               "XDG_CONFIG_HOME=" + folder + "/config", "NO_AT_BRIDGE=1"},
      folder + "/console.log");
  if (!console.program->started() || !WaitForMainWindow(console.display->name())) {
    std::fprintf(stderr, "the console did not show its window: the console is left out\n");
    return false;
  }
  // Its first look at the stored sites is made at its first tick.
  SleepSeconds(3);
  console.meter = std::make_unique<bench::BusyStretchMeter>(console.program->pid(), console.program->pid());
  return true;
}

double CpuPercent(double seconds_used, double seconds) { return 100.0 * seconds_used / seconds; }

// Asks until the service has told its consoles of every site (`told`) and
// --seconds have passed since `from`; the seconds until all were told, -1
// when they were not within 10 minutes.
double AskUntilAllTold(AskingConsole& asking, int sites, Clock::time_point from,
                       const Options& options, Answers& answers) {
  asking.Start();
  std::optional<double> all_told;
  const Clock::time_point deadline = from + std::chrono::minutes(10);
  while (Clock::now() < deadline) {
    if (!all_told && asking.told() >= static_cast<std::size_t>(sites)) {
      all_told = std::chrono::duration<double>(Clock::now() - from).count();
    }
    if (all_told && Clock::now() - from >= std::chrono::seconds(options.seconds)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  answers = asking.Stop();
  return all_told.value_or(-1);
}

// A process's resident memory now, from /proc; 0 when it is gone.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The service started over the folder on a free port, with a console of
// it logged on; false, told, when either did not come.
bool StartService(const std::string& folder, const std::string& program,
                  std::unique_ptr<bench::BackgroundProgram>& service,
                  std::unique_ptr<AskingConsole>& asking) {
  const int port = bench::FreePort();
  if (!bench::PinServiceAddress(port)) return false;
  service = std::make_unique<bench::BackgroundProgram>(
      std::vector<std::string>{program, "-foreground"}, std::vector<std::string>{},
      folder + "/service.log");
  asking = std::make_unique<AskingConsole>(net::Endpoint{kLoopback, port});
  if (service->started() && asking->Connect()) return true;
  std::fprintf(stderr, "the service did not start\n");
  return false;
}

// The service started --runs times over the folder, each ended before the
// next: medians of the seconds until a console is logged on and of its
// resident memory then and 10 seconds later.
void MeasureStart(int sites, const std::string& folder, const std::string& program,
                  const Options& options) {
  std::vector<double> seconds, resident, settled;
  for (int run = 0; run < options.runs; ++run) {
    const Clock::time_point launched = Clock::now();
    std::unique_ptr<bench::BackgroundProgram> service;
    std::unique_ptr<AskingConsole> asking;
    if (!StartService(folder, program, service, asking)) return;
    seconds.push_back(std::chrono::duration<double>(Clock::now() - launched).count());
    resident.push_back(static_cast<double>(ResidentKb(service->pid())));
    SleepSeconds(10);
    settled.push_back(static_cast<double>(ResidentKb(service->pid())));
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("sites=%d phase=start start_s=%.2f (%.2f-%.2f) rss_kb=%.0f rss_10s_kb=%.0f runs=%d\n",
              sites, bench::Median(seconds), seconds.front(), seconds.back(),
              bench::Median(resident), bench::Median(settled), options.runs);
  std::fflush(stdout);
}

void MeasurePrograms(int sites, const std::string& folder, const std::string& program,
                     const Options& options) {
  std::unique_ptr<bench::BackgroundProgram> started;
  std::unique_ptr<AskingConsole> logged_on;
  if (!StartService(folder, program, started, logged_on)) return;
  bench::BackgroundProgram& service = *started;
  AskingConsole& asking = *logged_on;
  ListeningConsoles listening;
  if (!listening.Connect(asking.server(), options.consoles - 1)) {
    std::fprintf(stderr, "the listening consoles could not connect\n");
    return;
  }
  Console console;
  const bool with_console = options.console && StartConsole(folder, options.console_program, console);
  auto console_cpu = [&] { return with_console ? console.program->CpuSeconds() : 0.0; };
  // " console_busy_ms=WALL console_ran_ms=RUN": the longest stretch of the
  // window's thread, and the most it ran in one.
  auto console_busy = [&] {
    bench::BusyStretchMeter::Longest longest;
    if (with_console) longest = console.meter->TakeLongest();
    char text[96];
    std::snprintf(text, sizeof text, " console_busy_ms=%.0f console_ran_ms=%.0f", longest.wall_ms,
                  longest.run_ms);
    return std::string(text);
  };
  auto pause_both = [&] {
    service.Pause();
    if (with_console) console.program->Pause();
  };

  if (options.Runs("idle")) {
    console_busy();
    double service_before = service.CpuSeconds(), console_before = console_cpu();
    SleepSeconds(options.seconds);
    std::printf("sites=%d phase=idle service_cpu_pct=%.3f console_cpu_pct=%.3f%s\n", sites,
                CpuPercent(service.CpuSeconds() - service_before, options.seconds),
                CpuPercent(console_cpu() - console_before, options.seconds),
                console_busy().c_str());
    std::fflush(stdout);
  }

  if (options.Runs("asking")) {
    asking.Start();
    SleepSeconds(options.seconds);
    Answers answers = asking.Stop();
    std::printf("sites=%d phase=asking%s list_ms=%.1f "
                "asked=%ld%s%s\n",
                sites, StatusFigures(answers).c_str(), answers.list_ms,
                answers.asked, console_busy().c_str(), answers.failed ? " FAILED" : "");
    std::fflush(stdout);
  }

  if (options.Runs("changed")) {
    // Changed by another program while both were paused.
    pause_both();
    bench::RunOwnStep({"--change-sites"});
    asking.ForgetTold();
    console_busy();
    service.Resume();
    if (with_console) console.program->Resume();
    Answers answers;
    const double all_told = AskUntilAllTold(asking, sites, Clock::now(), options, answers);
    std::printf("sites=%d phase=changed%s list_ms=%.1f "
                "asked=%ld%s all_told_s=%.1f%s\n",
                sites, StatusFigures(answers).c_str(), answers.list_ms,
                answers.asked, console_busy().c_str(), all_told, answers.failed ? " FAILED" : "");
    std::fflush(stdout);
  }

  if (options.Runs("freed")) {
    // Handed over while held, then freed at once; the service stores them.
    pause_both();
    const std::string held = folder + "/held";
    fs::remove(held);
    bool handed = false;
    {
      bench::BackgroundProgram holder({"/proc/self/exe", "--hold-sites", held}, {},
                                      folder + "/holder.log");
      const Clock::time_point deadline = Clock::now() + kStartDeadline;
      while (holder.started() && !fs::exists(held) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      handed = fs::exists(held) && bench::RunOwnStep({"--hand-over"});
    }
    asking.ForgetTold();
    service.Resume();
    if (!handed) {
      std::fprintf(stderr, "the sites could not be held and handed over\n");
    } else {
      Answers answers;
      const double all_told = AskUntilAllTold(asking, sites, Clock::now(), options, answers);
      const analyze::AnalyzeResult left = analyze::RunTfAnalyze("/proc/self/exe", {"--count-handed"},
                                                            true, std::getenv("TALLYFOX_REGISTRY"));
      std::printf("sites=%d phase=freed%s list_ms=%.1f "
                  "asked=%ld all_stored_s=%.1f handed_left=%s%s\n",
                  sites, StatusFigures(answers).c_str(), answers.list_ms,
                  answers.asked, all_told, analyze::LastLine(left.output).c_str(),
                  answers.failed ? " FAILED" : "");
      std::fflush(stdout);
    }
    if (with_console) console.program->Resume();
  }
}

void MeasureAnalyze(int sites, const std::string& folder, const std::string& log,
                    const Options& options) {
  std::vector<double> seconds, peaks;
  for (int run = 1; run <= options.runs; ++run) {
    bench::MeteredRun metered = bench::RunMetered(
        folder + "/tf-analyze",
        {"--home", folder, "--site", "Bench run " + std::to_string(run), log}, true);
    if (metered.result.status != 0) {
      std::fprintf(stderr, "tf-analyze failed: %s\n", metered.result.output.c_str());
      return;
    }
    seconds.push_back(metered.seconds);
    peaks.push_back(static_cast<double>(metered.result.peak_rss_kb));
  }
  std::printf("sites=%d phase=analyze lines=%ld seconds=%.3f peak_rss_kb=%.0f runs=%d\n", sites,
              options.lines, bench::Median(seconds), bench::Median(peaks), options.runs);
  std::fflush(stdout);
}


// A reader of a database as it is at its start, as a member's sqlite3 shell
// inside a transaction holds it, until it ends. Read-only, so that its
// close moves nothing of the log into the file.
class HeldReader {
 public:
  explicit HeldReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &reader_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_exec(reader_, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      End();
    }
  }
  ~HeldReader() { End(); }
  HeldReader(const HeldReader&) = delete;
  HeldReader& operator=(const HeldReader&) = delete;
  bool holding() const { return reader_ != nullptr; }
  void End() {
    if (reader_ == nullptr) return;
    sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader_);
    reader_ = nullptr;
  }

 private:
  sqlite3* reader_ = nullptr;
};

// " wal_kb=LOG mdb_kb=FILE" of the database at `path`.
std::string FileSizes(const std::string& path) {
  std::error_code error;
  auto kb = [&error](const std::string& file) {
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0.0 : static_cast<double>(size) / 1024;
  };
  char text[96];
  std::snprintf(text, sizeof text, " wal_kb=%.0f mdb_kb=%.0f", kb(path + "-wal"), kb(path));
  return text;
}

void MeasureHeldLog(int sites, const std::string& folder, const std::string& log,
                    const Options& options) {
  if (sites < 2) {
    std::fprintf(stderr, "the held phase needs --sites of 2 at least\n");
    return;
  }
  Console console;
  if (!StartConsole(folder, options.console_program, console)) return;
  // A round begins every 10 seconds: after this long one has ended since.
  constexpr int kRoundSeconds = 12;
  const struct {
    int site;
    bool after_a_round;
  } orders[] = {{1, true}, {2, false}};
  for (const auto& order : orders) {
    const std::string n = std::to_string(order.site);
    const std::string database = folder + "/Project" + std::string(4 - n.size(), '0') + n + ".mdb";
    HeldReader reader(database);
    if (!reader.holding()) {
      std::fprintf(stderr, "%s cannot be held\n", database.c_str());
      return;
    }
    const analyze::AnalyzeResult run = analyze::RunTfAnalyze(
        folder + "/tf-analyze", {"--home", folder, "--site", "Site " + n, log}, true);
    if (run.status != 0) {
      std::fprintf(stderr, "tf-analyze failed: %s\n", run.output.c_str());
      return;
    }
    if (order.after_a_round) SleepSeconds(kRoundSeconds);
    const std::string held = FileSizes(database);
    console.meter->TakeLongest();
    reader.End();
    SleepSeconds(std::max(2 * kRoundSeconds, options.seconds));
    const bench::BusyStretchMeter::Longest longest = console.meter->TakeLongest();
    std::printf("sites=%d phase=held lines=%ld reader_ended=%s console_busy_ms=%.0f "
                "console_ran_ms=%.0f held:%s moved:%s\n",
                sites, options.lines, order.after_a_round ? "after_a_round" : "after_the_run",
                longest.wall_ms, longest.run_ms, held.c_str(), FileSizes(database).c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--make-sites") == 0) {
    return MakeSites(std::atoi(argv[2]), argv[3], argc == 5) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--change-sites") == 0) {
    ChangeEverySite();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--hold-sites") == 0) return HoldEverySite(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--hand-over") == 0) return HandOverEverySite() ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "--count-handed") == 0) {
    std::printf("%d\n", CountHandedOver());
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench_many_sites [--sites 1,200,2000] [--seconds 60] [--runs 3] "
                 "[--lines 100000] [--dir FOLDER] [--no-console] "
                 "[--phases start,idle,asking,changed,freed,analyze,held] [--at-bounds] "
                 "[--service PROGRAM,...] [--tries 1] [--consoles 1] [--console PROGRAM]\n");
    return 2;
  }
  const bool temporary = options.dir.empty();
  if (temporary) {
    char pattern[] = "/tmp/tf-many-sites-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    options.dir = pattern;
  }
  fs::create_directories(options.dir);
  const std::string log = options.dir + "/access.log";
  bench::LogGeneratorOptions generated;
  generated.lines = options.lines;
  generated.days = 7;
  if (!bench::WriteLog(generated, log, false)) return 1;

  for (int sites : options.sites) {
    const std::string folder = options.dir + "/sites-" + std::to_string(sites);
    fs::remove_all(folder);
    const Clock::time_point staging = Clock::now();
    if (!bench::StageInstall(folder) ||
        !bench::RunOwnStep(options.at_bounds
                               ? std::vector<std::string>{"--make-sites", std::to_string(sites), folder, "--at-bounds"}
                               : std::vector<std::string>{"--make-sites", std::to_string(sites), folder})) {
      return 1;
    }
    std::printf("sites=%d staged_s=%.1f\n", sites,
                std::chrono::duration<double>(Clock::now() - staging).count());
    std::fflush(stdout);
    const std::vector<std::string> services =
        options.services.empty() ? std::vector<std::string>{folder + "/TFserver"} : options.services;
    for (int tried = 0; tried < options.tries; ++tried) {
      for (const std::string& service : services) {
        if (!options.services.empty()) {
          std::printf("sites=%d service=%s\n", sites, service.c_str());
          std::fflush(stdout);
        }
        if (options.Runs("start")) MeasureStart(sites, folder, service, options);
        if (options.Runs("idle") || options.Runs("asking") || options.Runs("changed") ||
            options.Runs("freed")) {
          MeasurePrograms(sites, folder, service, options);
        }
      }
    }
    if (options.Runs("analyze")) MeasureAnalyze(sites, folder, log, options);
    if (options.Runs("held")) MeasureHeldLog(sites, folder, log, options);
  }
  if (temporary) fs::remove_all(options.dir);
  return 0;
}
