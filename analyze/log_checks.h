// What keeps the log files of a run from being read whole, told before the
// run: a file pattern that matches no file (a folder named as a log is told
// as one) or whose folder cannot be read, a file that cannot be opened or
// read; and after it, the files the run found to be no logs, the
// compressed ones it could read only up to their damage or a limit, and
// those left for a later run for want of decoder memory. The run still
// reads what it can.
#pragma once

#include <string>
#include <vector>

#include "engine/logs/log_site.h"

namespace tf::analyze {

struct LogProblem {
  std::string pattern;
  std::string text;
  // The pattern names no file at all (a mistake in it, not a file or folder
  // the account may not read).
  bool names_no_file = false;
};

// One problem for each, in the order of the patterns.
std::vector<LogProblem> FindLogProblems(const std::vector<std::string>& patterns);
// One text for each file of the run's patterns that is no log file, for
// each compressed one cut short or left for a later run, and for each
// pattern that matched more files than a run lists.
std::vector<std::string> FilesNotReadWhole(const LogStreamList& streams);

}  // namespace tf::analyze
