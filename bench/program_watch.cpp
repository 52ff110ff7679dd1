/*
 * Starts helper programs with posix_spawn and watches them through /proc. Each child gets this
 * process's environment with some variables put over it. Each is ended by SIGCONT and SIGTERM,
 * then SIGKILL after a grace period, and its pid is set to -1 so a second end does nothing.
 * PrivateDisplay reads the display number Xvfb writes to a pipe, and BusyStretchMeter shares what
 * its own sampling thread finds under a mutex.
 */
#include "bench/program_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench/run_meter.h"

extern char** environ;

namespace tf::bench {

namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with `added` put over it (NAME=value each).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added) {
  std::vector<std::string> env = added;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // The name keeps its '=', so "PATH=" replaces PATH but not PATHS; an entry with no '=' gives
    // an empty name, which every added entry matches.
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& a : added) replaced = replaced || a.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  return env;
}

// The pointers point into `texts` and hold only while it lives unchanged; the final null ends the
// argv or envp list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

pid_t Spawn(std::vector<std::string> command, std::vector<std::string> environment,
            posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv = Pointers(command);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so command[0] must be the program's path; the vectors, taken
  // by value, outlive the call.
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void EndChild(pid_t& pid, std::chrono::seconds grace) {
  if (pid <= 0) return;
  // SIGCONT comes first, since a process stopped by Pause would not act on SIGTERM until
  // continued.
  kill(pid, SIGCONT);
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + grace;
  // Checks every 10 ms until the child is reaped or waitpid fails; past the deadline the child is
  // killed and reaped with a blocking wait.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    usleep(10000);
  }
  pid = -1;
}

double MillisecondsSince(Clock::time_point start, Clock::time_point now) {
  return std::chrono::duration<double, std::milli>(now - start).count();
}

}  // namespace

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& command,
                                     const std::vector<std::string>& environment,
                                     const std::string& log_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to the log, appended to and created with mode 0600; standard error is
  // then made a copy of it, so this order matters.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_file.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_ = Spawn(command, EnvironmentWith(environment), &actions);
  posix_spawn_file_actions_destroy(&actions);
}

void BackgroundProgram::Pause() { kill(pid_, SIGSTOP); }
void BackgroundProgram::Resume() { kill(pid_, SIGCONT); }

double BackgroundProgram::CpuSeconds() const {
  ProcStat stat;
  if (!ReadProcStat("/proc/" + std::to_string(pid_) + "/stat", stat)) return 0;
  // Ticks of all threads over ticks per second: 250 ticks at 100 per second give 2.5 s; 0 when the
  // stat file cannot be read.
  return static_cast<double>(stat.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BackgroundProgram::End(std::chrono::seconds grace) { EndChild(pid_, grace); }

PrivateDisplay::PrivateDisplay() {
  const std::string server = FindOnPath("Xvfb");
  int fds[2];
  if (server.empty() || pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The reading end first: it may be descriptor 3 itself.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // -displayfd 3 makes the server write its display number to descriptor 3, the pipe's writing
  // end.
  pid_ = Spawn({server, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                "-ac", "-noreset"},
               EnvironmentWith({}), &actions);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's writing end closed, a read sees end of file once the server has gone, rather
  // than waiting on a pipe still open here.
  close(fds[1]);
  // The server writes its display number once it accepts clients.
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  char c = 0;
  // Each character may take up to 120 s; reading stops at the newline, end of file or a timeout,
  // so "5\n" gives the name ":5".
  while (pid_ > 0 && poll(&ready, 1, 120000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() { EndChild(pid_, std::chrono::seconds(10)); }

// thread_ is the last member declared, so Sample starts only after the paths, stop_, mutex_ and
// longest_ are made.
BusyStretchMeter::BusyStretchMeter(pid_t pid, pid_t tid)
    : stat_path_("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat"),
      schedstat_path_("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                      "/schedstat"),
      thread_([this] { Sample(); }) {}

BusyStretchMeter::~BusyStretchMeter() {
  stop_ = true;
  thread_.join();
}

BusyStretchMeter::Longest BusyStretchMeter::TakeLongest() {
  std::lock_guard<std::mutex> lock(mutex_);
  Longest longest = longest_;
  longest_ = {};
  return longest;
}

void BusyStretchMeter::Sample() {
  int stat = open(stat_path_.c_str(), O_RDONLY | O_CLOEXEC);
  int schedstat = open(schedstat_path_.c_str(), O_RDONLY | O_CLOEXEC);
  // The kernel writes each file afresh at a read from its start.
  auto read_text = [](int fd, char* text, std::size_t size) {
    ssize_t n = pread(fd, text, size - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    return true;
  };
  bool busy = false;
  Clock::time_point stretch_start;
  double ran_at_start = 0;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  char text[512];
  while (!stop_ && stat >= 0 && schedstat >= 0) {
    // An absolute deadline moved 1 ms each round keeps the samples on a fixed grid however long
    // the reads take.
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    if (!read_text(stat, text, sizeof text)) break;
    // The state follows the last ')' and a space, since the thread's name may itself hold ')' or
    // spaces.
    const char* name_end = std::strrchr(text, ')');
    if (name_end == nullptr || name_end[1] == '\0') continue;
    const char state = name_end[2];
    if (!read_text(schedstat, text, sizeof text)) break;
    const double ran_ms = std::strtod(text, nullptr) / 1e6;  // its processor time
    const bool now_busy = state == 'R' || state == 'D';
    const Clock::time_point now = Clock::now();
    if (now_busy && !busy) {
      stretch_start = now;
      ran_at_start = ran_ms;
    }
    // Uses the previous sample's state, so the sample ending a stretch still counts: busy at 0 to
    // 3 ms and asleep at 4 ms records 4 ms.
    if (busy) {
      std::lock_guard<std::mutex> lock(mutex_);
      longest_.wall_ms = std::max(longest_.wall_ms, MillisecondsSince(stretch_start, now));
      longest_.run_ms = std::max(longest_.run_ms, ran_ms - ran_at_start);
    }
    busy = now_busy;
  }
  if (stat >= 0) close(stat);
  if (schedstat >= 0) close(schedstat);
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // Going up to the size lets a trailing empty field be tried; with PATH "/a:/b" it tries
  // "/a/Xvfb" then "/b/Xvfb".
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace tf::bench
