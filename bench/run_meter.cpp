/*
 * Runs a program while measuring its wall time, exit status, peak memory, bytes written and
 * processor time per thread name. A second thread samples each thread's /proc stat every 3 ms
 * while the output is read. The child is then waited for without reaping, so /proc still shows the
 * whole process, and only afterwards reaped with wait4.
 */
#include "bench/run_meter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace tf::bench {
namespace {

void SampleThreads(int pid, std::map<int, ProcStat>& threads) {
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    int tid = std::atoi(entry->d_name);
    // Skips "." and ".." (atoi gives 0) and the main thread; a thread that ends keeps its last
    // sample, so its time counts up to then.
    if (tid <= 0 || tid == pid) continue;
    ProcStat sample;
    if (ReadProcStat(folder + "/" + entry->d_name + "/stat", sample)) threads[tid] = sample;
  }
  closedir(dir);
}

long long WrittenBytes(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value) {
    // wchar counts bytes handed to write calls, whether or not they reached a disk; 0 when the
    // file cannot be read.
    if (key == "wchar:") return value;
  }
  return 0;
}

}  // namespace

bool ReadProcStat(const std::string& path, ProcStat& stat) {
  std::ifstream in(path);
  std::string text;
  if (!std::getline(in, text)) return false;
  std::size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) {
    return false;
  }
  stat.name = text.substr(open + 1, close - open - 1);
  stat.state = text[close + 2];
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
  for (int i = 0; i < 11; ++i) fields >> skip;
  long utime = 0, stime = 0;
  // These are user and system time in clock ticks; the result is false when the line had too few
  // fields.
  fields >> utime >> stime;
  stat.ticks = utime + stime;
  return static_cast<bool>(fields);
}

MeteredRun RunMetered(const std::string& program, const std::vector<std::string>& args,
                      bool quiet) {
  MeteredRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  int null_fd = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  auto start = std::chrono::steady_clock::now();
  int child = analyze::StartTfAnalyze(program, args, fds[1], fds[0], null_fd);
  // The parent's writing end must close, or the read loop below would never see end of file.
  close(fds[1]);
  if (null_fd >= 0) close(null_fd);
  std::map<int, ProcStat> threads;
  std::atomic<bool> ended{false};
  std::thread sampler([&] {
    while (!ended.load()) {
      SampleThreads(child, threads);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) run.result.output.append(buffer, n);
  close(fds[0]);
  siginfo_t info{};
  // WNOWAIT waits for the exit but leaves the child unreaped.
  if (child > 0) waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ended = true;
  sampler.join();
  if (child <= 0) return run;
  // Still a zombie: its accounting holds every thread's.
  ProcStat whole;
  ReadProcStat("/proc/" + std::to_string(child) + "/stat", whole);
  run.bytes_written = WrittenBytes(child);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child) {
    if (WIFEXITED(status)) run.result.status = WEXITSTATUS(status);
    run.result.peak_rss_kb = usage.ru_maxrss;
  }
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<std::string, double> by_name;
  long others = 0;
  for (const auto& [tid, sample] : threads) {
    by_name[sample.name] += static_cast<double>(sample.ticks) * tick;
    others += sample.ticks;
  }
  // Main gets the whole process's ticks less the sampled threads': 500 in all with 300 in workers
  // gives main 200, 2 s at 100 ticks per second.
  run.threads.push_back({"main", static_cast<double>(whole.ticks - others) * tick});
  for (const auto& [name, seconds] : by_name) run.threads.push_back({name, seconds});
  return run;
}

std::string FormatThreadTimes(const std::vector<ThreadTime>& threads) {
  std::string text;
  char part[96];
  for (const ThreadTime& t : threads) {
    // Pieces join with ", " as in "main 2.00 s, worker 0.50 s"; one longer than 95 characters is
    // cut short.
    std::snprintf(part, sizeof part, "%s%s %.2f s", text.empty() ? "" : ", ", t.name.c_str(), t.seconds);
    text += part;
  }
  return text;
}

}  // namespace tf::bench
