// Runs of tf-analyze that each start from the same install folder: one is
// prepared once (its site made by a run over an empty log), and every run
// works in a fresh copy of it, so that no run finds what another read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bench/analyze/analyze_process.h"

namespace tf::bench {

// The install folder DIR/home-prepared, made by `tf_analyze` unless an
// earlier benchmark made it there; false when that run fails.
bool PrepareHome(const std::string& tf_analyze, const std::filesystem::path& dir,
                 std::filesystem::path& prepared);

struct HomeRun {
  AnalyzeResult result;  // standard error captured
  double seconds = 0;    // wall time
  long records = -1;     // as tf-analyze tells them; -1 when it did not
};

// One run over the logs in `home`, first made a fresh copy of `prepared`;
// `options` go before the logs.
HomeRun AnalyzeInCopy(const std::string& tf_analyze, const std::filesystem::path& prepared,
                      const std::filesystem::path& home, const std::vector<std::string>& logs,
                      const std::vector<std::string>& options = {});

// The counts of a list such as "1,8,64"; those not above 0 are left out.
std::vector<int> ParseCounts(const std::string& text);

}  // namespace tf::bench
