// Thousands of sites on one installation: what following the other programs
// costs the service and the console, and what one tf-analyze run costs with
// the other sites present. For each count of sites an install folder is
// staged from this build and its sites are made in this one process, as
// any program makes them (every other one scheduled half a day from now).
// Then, per count:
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
//  analyze  tf-analyze makes a new site over a generated log of --lines
//           lines, --runs times: median wall time and peak memory.
//   bench_many_sites [--sites 1,200,2000] [--seconds 60] [--runs 3]
//                    [--lines 100000] [--dir FOLDER] [--no-console]
// Without --dir the folders are made in a temporary folder and removed.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/analyze/analyze_process.h"
#include "bench/analyze/run_meter.h"
#include "bench/loggen/log_generator.h"
#include "bench/program_watch.h"
#include "bench/staged_install.h"
#include "bench/service_console.h"
#include "engine/common/time_value.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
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
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--no-console") {
      options.console = false;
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
    } else {
      return false;
    }
  }
  return !options.sites.empty() && options.runs > 0 && options.seconds > 0;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void SleepSeconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// --- The install folder and its sites ---------------------------------------

bool OpenProjects(Installation& installation) {
  return installation.ProjectsDatabase.Open() && installation.ProjectsDatabase.LoadSystemSettings();
}

bool MakeSites(int count, const std::string& folder) {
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
    site.log_streams.push_back(std::make_unique<CLogStream>(folder + "/logs/site" + n + "/*.log"));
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

// --- A console of the service that asks in a loop --------------------------

struct Answers {
  double status_ms = 0;  // the longest wait for a status
  double list_ms = 0;    // the longest wait for a whole list
  long asked = 0;
  bool failed = false;
};

class AskingConsole {
 public:
  explicit AskingConsole(net::Endpoint server) : server_(server) {}
  bool Connect() {
    const Clock::time_point deadline = Clock::now() + kStartDeadline;
    while (Clock::now() < deadline) {
      console_ = std::make_unique<service::bench::BenchConsole>(true);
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
      if (!AwaitAnswer(list)) {
        answers_.failed = true;
        return;
      }
      double& longest = list ? answers_.list_ms : answers_.status_ms;
      longest = std::max(longest, Milliseconds(Clock::now() - asked));
    }
  }

  // Reads up to the answer; what the service tells unasked on the way is
  // noted. A site's record told unasked comes with its status right after
  // it, which is not the answer.
  bool AwaitAnswer(bool list) {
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
          }
          record_before = m.parameter;
          continue;
        case service::MSG_SITE_STATUS:
          if (!list && !in_list && m.parameter == kAskedSite && record_before != kAskedSite) {
            return true;
          }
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

// --- The programs over one folder ------------------------------------------

// The console's main window is shown: its sites are loaded.
bool WaitForMainWindow(const std::string& display) {
  const std::string xdotool = bench::FindOnPath("xdotool");
  if (xdotool.empty()) return false;
  setenv("DISPLAY", display.c_str(), 1);
  const Clock::time_point deadline = Clock::now() + kStartDeadline;
  while (Clock::now() < deadline) {
    if (bench::RunTfAnalyze(xdotool, {"search", "--name", kMainWindowTitle}, true).status == 0) {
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

bool StartConsole(const std::string& folder, Console& console) {
  console.display = std::make_unique<bench::PrivateDisplay>();
  if (console.display->name().empty()) {
    std::fprintf(stderr, "no Xvfb display: the console is left out\n");
    return false;
  }
  const std::string registry = std::getenv("TALLYFOX_REGISTRY");
  console.program = std::make_unique<bench::BackgroundProgram>(
      std::vector<std::string>{folder + "/Tallyfox"},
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

void MeasurePrograms(int sites, const std::string& folder, const Options& options) {
  const int port = bench::FreePort();
  if (!bench::PinServiceAddress(port)) return;
  bench::BackgroundProgram service({folder + "/TFserver", "-foreground"}, {}, folder + "/service.log");
  AskingConsole asking(net::Endpoint{kLoopback, port});
  if (!service.started() || !asking.Connect()) {
    std::fprintf(stderr, "the service did not start\n");
    return;
  }
  Console console;
  const bool with_console = options.console && StartConsole(folder, console);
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

  // Idle.
  console_busy();
  double service_before = service.CpuSeconds(), console_before = console_cpu();
  SleepSeconds(options.seconds);
  std::printf("sites=%d phase=idle service_cpu_pct=%.3f console_cpu_pct=%.3f%s\n", sites,
              CpuPercent(service.CpuSeconds() - service_before, options.seconds),
              CpuPercent(console_cpu() - console_before, options.seconds), console_busy().c_str());
  std::fflush(stdout);

  // Asking.
  asking.Start();
  SleepSeconds(options.seconds);
  Answers answers = asking.Stop();
  std::printf("sites=%d phase=asking status_ms=%.1f list_ms=%.1f asked=%ld%s%s\n", sites,
              answers.status_ms, answers.list_ms, answers.asked, console_busy().c_str(),
              answers.failed ? " FAILED" : "");
  std::fflush(stdout);

  // Changed by another program while both were paused.
  service.Pause();
  if (with_console) console.program->Pause();
  bench::RunOwnStep({"--change-sites"});
  asking.ForgetTold();
  console_busy();
  service.Resume();
  if (with_console) console.program->Resume();
  const Clock::time_point resumed = Clock::now();
  asking.Start();
  std::optional<double> all_told;
  const Clock::time_point deadline = resumed + std::chrono::minutes(10);
  while (Clock::now() < deadline) {
    if (!all_told && asking.told() >= static_cast<std::size_t>(sites)) {
      all_told = std::chrono::duration<double>(Clock::now() - resumed).count();
    }
    if (all_told && Clock::now() - resumed >= std::chrono::seconds(options.seconds)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  answers = asking.Stop();
  std::printf("sites=%d phase=changed status_ms=%.1f list_ms=%.1f asked=%ld%s all_told_s=%.1f%s\n",
              sites, answers.status_ms, answers.list_ms, answers.asked, console_busy().c_str(),
              all_told.value_or(-1), answers.failed ? " FAILED" : "");
  std::fflush(stdout);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make-sites") == 0) {
    return MakeSites(std::atoi(argv[2]), argv[3]) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--change-sites") == 0) {
    ChangeEverySite();
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench_many_sites [--sites 1,200,2000] [--seconds 60] [--runs 3] "
                 "[--lines 100000] [--dir FOLDER] [--no-console]\n");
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
        !bench::RunOwnStep({"--make-sites", std::to_string(sites), folder})) {
      return 1;
    }
    std::printf("sites=%d staged_s=%.1f\n", sites,
                std::chrono::duration<double>(Clock::now() - staging).count());
    std::fflush(stdout);
    MeasurePrograms(sites, folder, options);
    MeasureAnalyze(sites, folder, log, options);
  }
  if (temporary) fs::remove_all(options.dir);
  return 0;
}
