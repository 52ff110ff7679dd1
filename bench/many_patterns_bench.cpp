// What a site's many log file patterns cost its run: one tf-analyze run over
// --lines lines in all (100,000 by default), split evenly over 1, 10, 100
// and 1,000 patterns. Each pattern is a generated NCSA combined log of its
// own over the same week, so the time order takes each record from any of
// them. Every run makes the site anew in a fresh copy of a prepared install
// folder; the median of --runs runs is given, with the fastest and slowest.
// With --again N, each first run is followed, in its copy, by N runs over
// the same logs that read nothing new, the site having as many kept places
// of patterns that left as it has patterns, each another spelling of a
// listed pattern's files (its letter case), as a console leaves them.
// With --farm, each count is of logs under one pattern (part-*.log in one
// folder, as a farm's servers write theirs), and the runs again keep no
// places of other spellings: each log read to its end keeps its own end.
//   bench_many_patterns [--patterns 1,10,100,1000] [--lines N] [--runs N]
//                       [--again N] [--farm] [--dir FOLDER] [--tf-analyze PROGRAM]
// --tf-analyze measures another build of it (say, one kept from before a
// change). The logs are made once in FOLDER and kept there when it is given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/prepared_home.h"
#include "engine/logs/log_stream_value.h"
#include "engine/store/left_log_streams.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "bench/work_folder.h"
#include "bench/loggen/log_generator.h"

namespace {

namespace fs = std::filesystem;

using tf::bench::PatternRunOptions;

// Not the prepared folder's site, which has a pattern of its own.
const std::vector<std::string> kNewSite = {"--site", "Many patterns"};

// The patterns' logs of one count, made unless an earlier run made them.
bool MakeLogs(const fs::path& dir, int count, long lines, std::vector<std::string>& logs) {
  const fs::path folder = dir / ("lines-" + std::to_string(lines) + "-over-" + std::to_string(count));
  std::error_code error;
  fs::create_directories(folder, error);
  for (int i = 0; i < count; ++i) {
    tf::bench::LogGeneratorOptions options;
    options.lines = lines / count + (i < lines % count ? 1 : 0);
    options.days = 7;
    options.seed = 1 + static_cast<std::uint64_t>(i) * 7919;
    const std::string path = (folder / ("part-" + std::to_string(i) + ".log")).string();
    if (!tf::bench::KeepLog(options, path)) return false;
    logs.push_back(path);
  }
  return true;
}

// The site's patterns, each kept again as a pattern that left, spelled in
// capitals: the rows a console's change leaves. The site's database is the
// one whose patterns read the logs.
bool KeepOtherSpellings(const fs::path& home) {
  for (const auto& entry : fs::directory_iterator(home)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Project", 0) != 0 || entry.path().extension() != ".mdb") continue;
    tf::db::Connection connection;
    connection.Open(entry.path().string());
    std::vector<tf::LeftLogStream> left;
    tf::db::Recordset rows = connection.OpenRecordset(
        "SELECT StringValue FROM tblSettingsString WHERE Name LIKE 'LogStream*' AND StringValue LIKE '*part-*'", {});
    for (; !rows.IsEof(); rows.MoveNext()) {
      tf::LogStreamValue value = tf::ReadLogStreamValue(rows.Field(0).ToString());
      std::string other = value.pattern;
      other.replace(other.rfind("part-"), 5, "PART-");
      left.push_back({other, tf::FormatLogStreamValue(other, value.progress)});
    }
    if (left.empty()) continue;
    std::string error;
    return tf::KeepLeftLogStreams(connection, left, left.size(), error);
  }
  return false;
}

// What the runs read: the logs, each a pattern, or with --farm one
// pattern over all of them.
std::vector<std::string> PatternsOf(const std::vector<std::string>& logs, bool farm) {
  if (!farm) return logs;
  return {(fs::path(logs.front()).parent_path() / "part-*.log").string()};
}

// Runs over the same logs in `home` that read nothing new: the median time
// and peak memory.
bool MeasureAgain(const PatternRunOptions& options, int count, int again, bool farm, const fs::path& home,
                  const std::vector<std::string>& logs) {
  if (!farm && !KeepOtherSpellings(home)) {
    std::fprintf(stderr, "%d patterns: no site to keep places in\n", count);
    return false;
  }
  std::vector<double> seconds, peaks;
  long records = -1;
  for (int run = 0; run < again; ++run) {
    tf::bench::HomeRun done = tf::bench::AnalyzeIn(options.tf_analyze, home, logs, kNewSite);
    if (done.result.status != 0) {
      std::fprintf(stderr, "%d patterns again: tf-analyze failed: %s", count, done.result.errors.c_str());
      return false;
    }
    records = done.records;
    seconds.push_back(done.seconds);
    peaks.push_back(static_cast<double>(done.result.peak_rss_kb) / 1024);
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(peaks.begin(), peaks.end());
  char range[32];
  std::snprintf(range, sizeof range, "%.2f-%.2f", seconds.front(), seconds.back());
  std::printf("%8d %10ld %8.2f %16s %9.1f  again, with %d kept places (median of %d)\n", count, records,
              seconds[seconds.size() / 2], range, peaks[peaks.size() / 2], farm ? 0 : count, again);
  return true;
}

bool Measure(const PatternRunOptions& options, int runs, int again, bool farm, const fs::path& dir,
             const fs::path& prepared) {
  const long lines = options.lines;
  std::printf("%8s %10s %8s %16s %9s  (%ld lines in all, medians of %d runs)\n", farm ? "logs" : "patterns",
              "records", "seconds", "fastest-slowest", "peak MB", lines, runs);
  for (int count : options.counts) {
    std::vector<std::string> logs;
    if (!MakeLogs(dir, count, lines, logs)) {
      std::fprintf(stderr, "cannot make the logs of %d patterns in %s\n", count, dir.c_str());
      return false;
    }
    std::vector<double> seconds, peaks;
    long records = -1;
    for (int run = 0; run < runs; ++run) {
      tf::bench::HomeRun done =
          tf::bench::AnalyzeInCopy(options.tf_analyze, prepared, dir / "home", PatternsOf(logs, farm), kNewSite);
      if (done.records < 0) {
        std::fprintf(stderr, "%d patterns: tf-analyze failed: %s", count, done.result.errors.c_str());
        return false;
      }
      records = done.records;
      seconds.push_back(done.seconds);
      peaks.push_back(static_cast<double>(done.result.peak_rss_kb) / 1024);
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(peaks.begin(), peaks.end());
    char range[32];
    std::snprintf(range, sizeof range, "%.2f-%.2f", seconds.front(), seconds.back());
    std::printf("%8d %10ld %8.2f %16s %9.1f\n", count, records, seconds[seconds.size() / 2], range,
                peaks[peaks.size() / 2]);
    if (again > 0 && !MeasureAgain(options, count, again, farm, dir / "home", PatternsOf(logs, farm))) return false;
    std::fflush(stdout);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PatternRunOptions options{{1, 10, 100, 1000}, 100000, TF_ANALYZE, {}};
  int runs = 3;
  int again = 0;
  bool farm = false;
  for (int i = 1; i < argc; ++i) {
    if (options.Take(argc, argv, i)) continue;
    std::string key = argv[i];
    if (key == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
      continue;
    }
    if (key == "--again" && i + 1 < argc) {
      again = std::atoi(argv[++i]);
      continue;
    }
    if (key == "--farm") {
      farm = true;
      continue;
    }
    return tf::bench::Usage(key,
                            "usage: bench_many_patterns [--patterns 1,10,100,1000] [--lines N] [--runs N]\n"
                            "                           [--again N] [--farm] [--dir FOLDER] [--tf-analyze PROGRAM]\n");
  }
  if (!options.valid() || runs <= 0 || again < 0) return 2;
  fs::path dir = tf::bench::WorkFolder(options.dir, "patterns");
  if (dir.empty()) return 1;
  fs::path prepared;
  bool ok = tf::bench::PrepareHome(options.tf_analyze, dir, prepared) &&
            Measure(options, runs, again, farm, dir, prepared);
  if (!ok) std::fprintf(stderr, "bench_many_patterns: a step failed (files in %s)\n", dir.c_str());
  tf::bench::ClearWorkFolder(dir, options);
  return ok ? 0 : 1;
}
