// Programs that run beside a benchmark (the service, the console on a
// display of its own) and what the benchmark watches of them through /proc:
// their processor time and how long a thread stays busy at a stretch.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tf::bench {

// A program started in the background with `environment` added to this
// process's, both output streams into `log_file`; ended when destroyed.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& command,
                    const std::vector<std::string>& environment, const std::string& log_file);
  ~BackgroundProgram() { End(); }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Stops and continues it (SIGSTOP, SIGCONT).
  void Pause();
  void Resume();
  // The processor time of all its threads so far.
  double CpuSeconds() const;
  // SIGTERM, then SIGKILL when it has not ended within `grace`.
  void End(std::chrono::seconds grace = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
};

// An Xvfb server of its own, on the display number it picks; ended when
// destroyed. name() is ":N", empty when it did not start.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Looks at one thread's state every millisecond and keeps the longest
// stretch in which it was running or waiting for the disk rather than
// asleep: for a window's thread, how long its window could not answer.
// A thread waiting for a processor counts as running, so a busy machine
// lengthens the stretches; what the thread itself ran in a stretch (its
// processor time) is kept too.
class BusyStretchMeter {
 public:
  BusyStretchMeter(pid_t pid, pid_t tid);
  ~BusyStretchMeter();
  BusyStretchMeter(const BusyStretchMeter&) = delete;
  BusyStretchMeter& operator=(const BusyStretchMeter&) = delete;

  struct Longest {
    double wall_ms = 0;  // the longest stretch
    double run_ms = 0;   // the most the thread ran in one stretch
  };
  // The longest stretches since the last call.
  Longest TakeLongest();

 private:
  void Sample();

  std::string stat_path_;
  std::string schedstat_path_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Longest longest_;
  std::thread thread_;
};

// The program's path when it is found on PATH, else empty.
std::string FindOnPath(const std::string& program);

}  // namespace tf::bench
