// Runs of tf-analyze that each start from the same install folder: one is
// prepared once (its site made by a run over an empty log), and every run
// works in a fresh copy of it, so that no run finds what another read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "analyze/analyze_process.h"

namespace tf::bench {

// The install folder DIR/home-prepared, made by `tf_analyze` unless an
// earlier benchmark made it there; false when that run fails.
bool PrepareHome(const std::string& tf_analyze, const std::filesystem::path& dir,
                 std::filesystem::path& prepared);

struct HomeRun {
  analyze::AnalyzeResult result;  // standard error captured
  double seconds = 0;    // wall time
  long records = -1;     // as tf-analyze tells them; -1 when it did not
};

// One run over the logs in `home`, first made a fresh copy of `prepared`;
// `options` go before the logs.
HomeRun AnalyzeInCopy(const std::string& tf_analyze, const std::filesystem::path& prepared,
                      const std::filesystem::path& home, const std::vector<std::string>& logs,
                      const std::vector<std::string>& options = {});

// One run over the logs in `home` as it stands.
HomeRun AnalyzeIn(const std::string& tf_analyze, const std::filesystem::path& home,
                  const std::vector<std::string>& logs, const std::vector<std::string>& options = {});

// What the benchmarks of runs over patterns take on their command line
// alike: --patterns (counts such as "1,8,64"), --lines, --tf-analyze (say,
// a build kept from before a change) and --dir.
struct PatternRunOptions {
  std::vector<int> counts;
  long lines = 0;
  std::string tf_analyze;
  std::string dir;  // empty: a temporary folder, removed at the end

  // Takes argv[i], and moves i past its value, when it is one of these.
  bool Take(int argc, char** argv, int& i);
  bool valid() const { return !counts.empty() && lines > 0; }
};

// The usage text for an option that is none of the benchmark's: on the
// standard output when it is --help, else on the standard error; the
// program's exit status.
int Usage(const std::string& option, const char* text);

// Once the runs are done: the copy of the install folder goes, and the work
// folder too unless --dir gave it, which then keeps the logs for next time.
void ClearWorkFolder(const std::filesystem::path& dir, const PatternRunOptions& options);

}  // namespace tf::bench
