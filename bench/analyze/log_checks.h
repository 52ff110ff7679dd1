// What keeps the log files of a run from being read whole, told before the
// run: a file pattern that matches no file, a file that cannot be opened
// or read; and after it, the files the run found to be no logs. The run
// still reads what it can.
#pragma once

#include <string>
#include <vector>

#include "engine/logs/log_site.h"

namespace tf::bench {

// One text for each problem, in the order of the patterns.
std::vector<std::string> FindLogProblems(const std::vector<std::string>& patterns);
// One text for each file of the run's patterns that is no log file.
std::vector<std::string> FilesThatAreNoLogs(const LogStreamList& streams);

}  // namespace tf::bench
