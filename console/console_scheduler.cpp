/*
 * Drives the host layer for the console: each Tick follows other programs' changes within a time
 * slice, hands a due log move to the mover thread, and returns the display changes. The commands
 * pass through to the host.
 */
#include "console/console_scheduler.h"

#include <utility>

#include "engine/common/busy.h"

namespace tf::console {

namespace {

// Sets the flag for its lifetime: the tick or a move is under way.
template <typename Flag>
class Mark {
 public:
  explicit Mark(Flag& flag) : flag_(flag) { flag_ = true; }
  ~Mark() { flag_ = false; }
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;

 private:
  Flag& flag_;
};

}  // namespace

ConsoleScheduler::ConsoleScheduler(Installation& installation, AnalysisHost::LocalClock clock,
                                   AnalysisHost::AnalysisRun run,
                                   std::chrono::steady_clock::duration follow_slice)
    : clock_(clock),
      host_(installation, std::move(clock), std::move(run)),
      follow_slice_(follow_slice) {}

std::optional<ConsoleTick> ConsoleScheduler::Tick(const std::vector<CSite*>& row_order) {
  // in_tick_ refuses a tick that starts while another is still under way.
  if (suspended_ || in_tick_ || BusyCount() > 0) return std::nullopt;
  Mark<bool> mark(in_tick_);
  ConsoleTick tick;
  tick.followed = host_.FollowIfDue(follow_slice_);
  // exchange(true) tests and sets at once, so while a move is posted or running no second one is
  // posted; the move's own Mark clears the flag.
  if (host_.LoggedWorkDue() && !moving_.exchange(true)) {
    mover_.Post([this] {
      Mark<std::atomic<bool>> moving(moving_);
      host_.MoveLoggedWork();
    });
  }
  tick.shown = host_.Tick(row_order);
  return tick;
}

AnalysisHost::StartResult ConsoleScheduler::Analyze(CSite* site) {
  if (site == nullptr || suspended_) return AnalysisHost::StartResult::kUnchanged;
  return host_.StartOrQueue(*site);
}

void ConsoleScheduler::AnalyzeAll() {
  if (!suspended_) host_.StartOrQueueAll();
}

void ConsoleScheduler::Stop(CSite* site) {
  if (site != nullptr) host_.Stop(*site);
}

}  // namespace tf::console
