// Runs a program the way analyze::RunTfAnalyze does and meters it for the
// benchmarks: its wall time, peak memory, the bytes it handed to write
// calls (the kernel's accounting, read once it has ended but before it is
// reaped) and the processor time of each of its threads, by thread name.
// A thread's time is its last sample (every few milliseconds), so a
// thread that ends early is short by at most a sample; the main thread's
// is the whole process's less the others'.
#pragma once

#include <string>
#include <vector>

#include "analyze/analyze_process.h"

namespace tf::bench {

struct ThreadTime {
  std::string name;
  double seconds = 0;
};

struct MeteredRun {
  analyze::AnalyzeResult result;
  double seconds = 0;
  long long bytes_written = 0;
  std::vector<ThreadTime> threads;  // the main thread first, then by name
};

// What /proc/PID/stat (or /proc/PID/task/TID/stat) tells of a process or
// one of its threads: its name, state ('R' running, 'S' sleeping, ...) and
// processor time in clock ticks (all threads' for a process). False when
// it is gone.
struct ProcStat {
  std::string name;
  char state = 0;
  long ticks = 0;
};
bool ReadProcStat(const std::string& path, ProcStat& stat);

// quiet: the program's standard error goes to /dev/null.
MeteredRun RunMetered(const std::string& program, const std::vector<std::string>& args,
                      bool quiet = false);

// "main 0.81 s, tf-read 0.35 s, tf-write 0.30 s"
std::string FormatThreadTimes(const std::vector<ThreadTime>& threads);

}  // namespace tf::bench
