// What the benchmarks that run the installed programs share: an install
// folder staged from this build, the service's address, the steps a
// benchmark runs in a process of its own, and the median of its runs.
#pragma once

#include <string>
#include <vector>

namespace tf::bench {

// Everything the install gives, programs included, registered in the
// folder's own registry, which this process and its children use.
bool StageInstall(const std::string& folder);

// A port of 127.0.0.1 that nobody listens on now.
int FreePort();
// The service listens on 127.0.0.1 at the port.
bool PinServiceAddress(int port);

// Runs this program again with `step` as its arguments: a child's peak
// memory counts its parent's at its start, so the benchmark's own process
// stays small while the peaks of other children are measured.
bool RunOwnStep(const std::vector<std::string>& step);

double Median(std::vector<double> values);

}  // namespace tf::bench
