/*
 * Runs tf-analyze for benchmarks in an install folder copied fresh from one prepared folder,
 * timing each run and reading back the record count it prints. PrepareHome makes the prepared
 * folder once, and AnalyzeInCopy replaces the run's folder with a copy of it before AnalyzeIn runs
 * there. The rest reads the shared command-line options, prints usage and clears the work folder
 * afterwards.
 */
#include "bench/prepared_home.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tf::bench {

namespace fs = std::filesystem;

namespace {

// Reads the number after the last "records=" in the output, 8 being that marker's length, so
// "...records=1200" gives 1200; -1 when the marker is missing.
long RecordsOf(const std::string& output) {
  std::size_t at = output.rfind("records=");
  return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 8);
}

// The counts of a list such as "1,8,64"; those not above 0 are left out.
std::vector<int> ParseCounts(const std::string& text) {
  std::vector<int> counts;
  for (std::size_t begin = 0; begin < text.size();) {
    // find gives npos for the last piece, which min turns into the text's end; "1,,8" has an empty
    // piece whose atoi is 0, so only 1 and 8 are kept.
    std::size_t end = std::min(text.find(',', begin), text.size());
    int count = std::atoi(text.substr(begin, end - begin).c_str());
    if (count > 0) counts.push_back(count);
    begin = end + 1;
  }
  return counts;
}

}  // namespace

bool PrepareHome(const std::string& tf_analyze, const fs::path& dir, fs::path& prepared) {
  prepared = dir / "home-prepared";
  // This database marks a folder an earlier run already prepared, so no run is made again.
  if (fs::exists(prepared / "Project0001.mdb")) return true;
  fs::path empty = dir / "empty.log";
  // The temporary stream creates the log empty, or empties an old one, and closes it at once.
  std::ofstream{empty};
  std::vector<std::string> args = {"--home", prepared.string(), empty.string()};
  return analyze::RunTfAnalyze(tf_analyze, args).status == 0;
}

HomeRun AnalyzeInCopy(const std::string& tf_analyze, const fs::path& prepared, const fs::path& home,
                      const std::vector<std::string>& logs, const std::vector<std::string>& options) {
  std::error_code error;
  // Removal comes first because a recursive copy does not overwrite files already in `home`;
  // errors land in `error` rather than throwing.
  fs::remove_all(home, error);
  fs::copy(prepared, home, fs::copy_options::recursive, error);
  return AnalyzeIn(tf_analyze, home, logs, options);
}

HomeRun AnalyzeIn(const std::string& tf_analyze, const fs::path& home, const std::vector<std::string>& logs,
                  const std::vector<std::string>& options) {
  std::vector<std::string> args = {"--home", home.string()};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), logs.begin(), logs.end());
  HomeRun run;
  auto start = std::chrono::steady_clock::now();
  run.result = analyze::RunTfAnalyze(tf_analyze, args, true);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.records = RecordsOf(run.result.output);
  return run;
}

bool PatternRunOptions::Take(int argc, char** argv, int& i) {
  // A key needs a value after it, so a key at the end of argv is refused like an unknown one; with
  // argv {"bench", "--lines", "5000"} and i of 1, lines becomes 5000 and i becomes 2.
  if (i + 1 >= argc) return false;
  const std::string key = argv[i];
  const char* value = argv[i + 1];
  if (key == "--patterns") {
    counts = ParseCounts(value);
  } else if (key == "--lines") {
    lines = std::atol(value);
  } else if (key == "--tf-analyze") {
    tf_analyze = value;
  } else if (key == "--dir") {
    dir = value;
  } else {
    return false;
  }
  ++i;
  return true;
}

int Usage(const std::string& option, const char* text) {
  const bool asked = option == "--help";
  std::fputs(text, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

void ClearWorkFolder(const fs::path& dir, const PatternRunOptions& options) {
  std::error_code error;
  fs::remove_all(dir / "home", error);
  if (options.dir.empty()) {
    fs::remove_all(dir, error);
  } else {
    std::printf("logs kept in %s\n", dir.c_str());
  }
}

}  // namespace tf::bench
