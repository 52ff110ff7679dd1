// Rows of the projects database's table of changes handed over that no
// program wrote: several far larger than any change (hex text of --mb MB
// each), planted for one site beside one small unreadable row. What the
// service (TFserver -foreground, from its start until its follow round has
// taken and dropped them) and one tf-analyze run over the site hold at
// their peak, against the same with the small row alone: the large rows
// are passed over unread, so the two should differ by little.
//   bench_handed_over [--rows 4] [--mb 100] [--runs 3] [--dir FOLDER]
// Without --dir the folder is made in a temporary folder and removed.
// Prints one line per program and planting: the median peak resident
// memory of --runs runs.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analyze/analyze_process.h"
#include "bench/loggen/log_generator.h"
#include "bench/program_watch.h"
#include "bench/staged_install.h"
#include "engine/logs/log_stream.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"

namespace {

using namespace tf;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kSite = "Handed over";

struct Options {
  int rows = 4;
  long mb = 100;
  int runs = 3;
  std::string dir;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--rows") {
      options.rows = std::stoi(value);
    } else if (option == "--mb") {
      options.mb = std::stol(value);
    } else if (option == "--runs") {
      options.runs = std::stoi(value);
    } else if (option == "--dir") {
      options.dir = value;
    } else {
      return false;
    }
  }
  return options.rows >= 0 && options.mb > 0 && options.runs > 0;
}

// --- Steps of their own process (see bench::RunOwnStep) ---------------------

bool MakeSite(const std::string& log) {
  Installation maker;
  if (!maker.ProjectsDatabase.Open() || !maker.ProjectsDatabase.LoadSystemSettings()) return false;
  CSite site(maker);
  site.ProjectName = kSite;
  site.settings.RptUseSchedule = 0;
  site.settings.VisitorsDomains = 0;
  site.settings.DayStats &= ~0x4000000;  // regions: no lookups
  site.log_streams.push_back(std::make_unique<CLogStream>(log));
  const bool added = maker.ProjectsDatabase.AddProject(site) == CProjectsDatabase::AddResult::kAdded;
  site.CloseSiteDatabase();
  return added;
}

// One row of a few bytes that is no change, and `rows` rows of hex text of
// `mb` MB each, all for the site, numbered after every row before.
bool Plant(const std::string& projects, int rows, long mb) {
  sqlite3* db = nullptr;
  bool planted = sqlite3_open(projects.c_str(), &db) == SQLITE_OK;
  sqlite3_busy_timeout(db, 60000);
  std::string sql =
      "CREATE TABLE IF NOT EXISTS tblPendingChanges (ChangeID INTEGER PRIMARY KEY AUTOINCREMENT, "
      "ProjectID INTEGER NOT NULL, Changes TEXT);"
      "INSERT INTO tblPendingChanges (ProjectID, Changes) SELECT ProjectID, 'not a change' FROM "
      "tblProjects;";
  for (int row = 0; row < rows; ++row) {
    sql += "INSERT INTO tblPendingChanges (ProjectID, Changes) SELECT ProjectID, hex(zeroblob(" +
           std::to_string(mb * 500000) + ")) FROM tblProjects;";
  }
  planted = planted && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return planted;
}

// --- Measuring ---------------------------------------------------------------

long RowsLeft(const std::string& projects) {
  sqlite3* db = nullptr;
  long rows = -1;
  if (sqlite3_open_v2(projects.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 60000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM tblPendingChanges", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      rows = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// The peak resident memory of a running process (VmHWM), in kB.
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The service from its start until the rows are taken; -1 when it failed.
long ServicePeak(const std::string& folder, const std::string& projects) {
  if (!bench::PinServiceAddress(bench::FreePort())) return -1;
  bench::BackgroundProgram service({folder + "/TFserver", "-foreground"}, {}, folder + "/service.log");
  if (!service.started()) return -1;
  const Clock::time_point deadline = Clock::now() + std::chrono::minutes(10);
  while (RowsLeft(projects) != 0) {
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return PeakKb(service.pid());
}

// One tf-analyze run over the site: its peak and its wall time in seconds;
// a peak of -1 when it failed or left rows.
std::pair<long, double> AnalyzePeak(const std::string& folder, const std::string& log,
                                    const std::string& projects) {
  const Clock::time_point start = Clock::now();
  analyze::AnalyzeResult result =
      analyze::RunTfAnalyze(folder + "/tf-analyze", {"--home", folder, "--site", kSite, log}, true);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (result.status != 0) {
    std::fprintf(stderr, "tf-analyze failed: %s\n", result.errors.c_str());
    return {-1, seconds};
  }
  return {RowsLeft(projects) == 0 ? result.peak_rss_kb : -1, seconds};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make-site") == 0) return MakeSite(argv[2]) ? 0 : 1;
  if (argc == 5 && std::strcmp(argv[1], "--plant") == 0) {
    return Plant(argv[2], std::atoi(argv[3]), std::atol(argv[4])) ? 0 : 1;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: bench_handed_over [--rows 4] [--mb 100] [--runs 3] [--dir FOLDER]\n");
    return 2;
  }
  const bool temporary = options.dir.empty();
  if (temporary) {
    char pattern[] = "/tmp/tf-handed-over-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    options.dir = pattern;
  }
  const std::string folder = options.dir + "/install";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string log = options.dir + "/access.log";
  if (!bench::WriteLog(bench::LogGeneratorOptions{}, log, false)) return 1;
  // This process stays small: a child's peak counts its parent's.
  if (!bench::StageInstall(folder) || !bench::RunOwnStep({"--make-site", log})) return 1;
  const std::string projects = folder + "/Tallyfox.mdb";

  struct Planting {
    const char* name;
    int rows;
  } plantings[] = {{"small row alone", 0}, {"with the large rows", options.rows}};
  for (const Planting& planting : plantings) {
    std::vector<double> service, analyze, analyze_seconds;
    for (int run = 0; run < options.runs; ++run) {
      const std::vector<std::string> plant = {"--plant", projects, std::to_string(planting.rows),
                                              std::to_string(options.mb)};
      if (!bench::RunOwnStep(plant)) return 1;
      const long service_peak = ServicePeak(folder, projects);
      if (service_peak < 0 || !bench::RunOwnStep(plant)) {
        std::fprintf(stderr, "the service did not take the rows\n");
        return 1;
      }
      const auto [analyze_peak, seconds] = AnalyzePeak(folder, log, projects);
      if (analyze_peak < 0) return 1;
      service.push_back(static_cast<double>(service_peak));
      analyze.push_back(static_cast<double>(analyze_peak));
      analyze_seconds.push_back(seconds);
    }
    std::printf("rows=%d mb=%ld (%s) service_peak_kb=%.0f tf_analyze_peak_kb=%.0f "
                "tf_analyze_s=%.2f runs=%d\n",
                planting.rows, options.mb, planting.name, bench::Median(service),
                bench::Median(analyze), bench::Median(analyze_seconds), options.runs);
    std::fflush(stdout);
  }
  if (temporary) fs::remove_all(options.dir);
  return 0;
}
