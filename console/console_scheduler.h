// The console's scheduler: the 100 ms tick and the start and stop commands
// over the host layer, which owns the scheduling itself. The tick does
// nothing while the busy counter is raised (a site-list change, a modal
// sheet), never runs inside itself, and stops for good once the program
// begins to end. What a round found in the databases' logs is moved into
// their files on a thread of its own: a log that a reader held back during
// a long run holds all of the run's pages, and the window would wait for
// them to reach the disk.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "engine/common/ordered_jobs.h"
#include "engine/host/analysis_host.h"

namespace tf::console {

// What one tick changed for display: the list as it followed what other
// programs stored, then the states and next runs.
struct ConsoleTick {
  FollowedSites followed;
  std::vector<AnalysisHost::ShownChange> shown;
};

class ConsoleScheduler {
 public:
  // The most of a tick that following the other programs may take: the
  // window's thread runs it, and a round over thousands of changed sites
  // goes on over as many ticks as it needs.
  static constexpr std::chrono::milliseconds kFollowSlice{30};

  explicit ConsoleScheduler(Installation& installation,
                            AnalysisHost::LocalClock clock = NowLocalSeconds,
                            AnalysisHost::AnalysisRun run = AnalysisHost::RunDriver(),
                            std::chrono::steady_clock::duration follow_slice = kFollowSlice);

  // What changed for display, or nothing when the tick was skipped. The
  // list follows what other programs stored, a slice of a round at a time;
  // pending sites start in the order of the rows (sorted by name).
  std::optional<ConsoleTick> Tick(const std::vector<CSite*>& row_order = {});

  // "Analyze": a null site does nothing.
  AnalysisHost::StartResult Analyze(CSite* site);
  // "Analyze all sites".
  void AnalyzeAll();
  // "Stop analysis".
  void Stop(CSite* site);

  // The exit path: no tick runs from now on.
  void Suspend() { suspended_ = true; }
  bool suspended() const { return suspended_; }

  TimeValue Now() const { return clock_(); }
  AnalysisHost& host() { return host_; }

 private:
  AnalysisHost::LocalClock clock_;
  AnalysisHost host_;
  std::chrono::steady_clock::duration follow_slice_;
  bool in_tick_ = false;
  bool suspended_ = false;
  // Set while a move is posted or under way: one at a time, and a round
  // that ends meanwhile is moved by the next.
  std::atomic<bool> moving_{false};
  // Last, so that it ends first: its moves use the host.
  OrderedJobs mover_{1, "tf-log-mover"};
};

}  // namespace tf::console
