// AnalysisHost: the scheduler that the console (every 100 ms) and the
// service (every 10 s) share, free of any window or socket. It starts an
// analysis of a site or queues it under MaxAnalyses, starts the pending
// sites in list order as slots free up, starts sites by their weekly
// schedule at the first tick of each hour, stops sites, and at the end
// stops them all and joins every analysis thread.
//
// Site states: idle -> running (a slot was free) or pending (none was),
// pending -> running (a tick found a slot) or idle (stopped), running ->
// stopping (stopped; the run ends at its next test), running or stopping ->
// idle (the run returned). Each change goes through NotifySiteStatus.
//
// The sites are those of the installation's site list. Every operation
// takes the list's re-entrant lock, so a caller may already hold it; the
// analysis threads never take it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/host/analysis_slots.h"
#include "engine/host/hosted_site.h"
#include "engine/site/site_follow.h"

namespace tf {

class CSite;
class CSiteList;
class Installation;

inline constexpr std::string_view kWaitingForSlotText = "Waiting for other analyses to finish";

class AnalysisHost {
 public:
  // The local time. Called on the ticking thread and on analysis threads.
  using LocalClock = std::function<TimeValue()>;
  // One whole analysis of a site, on its own thread.
  using AnalysisRun = std::function<void(CSite& site)>;

  enum class StartResult { kUnchanged, kStarted, kQueued };

  // A site whose state or next scheduled run differs from what the previous
  // tick reported: the console rewrites its row, the service broadcasts it.
  // A run that began and ended between two ticks counts as a state change.
  struct ShownChange {
    CSite* site;
    bool state_changed;
    bool next_run_changed;
    std::int32_t state;
    TimeValue next_run;  // 0: not scheduled
  };

  // The installation's sites, as many at a time as its settings allow; by
  // default with the real clock and the run driver.
  explicit AnalysisHost(Installation& installation, LocalClock clock = NowLocalSeconds,
                        AnalysisRun run = RunDriver());
  // Stops every analysis and waits for its thread.
  ~AnalysisHost();
  AnalysisHost(const AnalysisHost&) = delete;
  AnalysisHost& operator=(const AnalysisHost&) = delete;

  static AnalysisRun RunDriver();

  // Starts an idle or pending site when a slot is free, else makes an idle
  // site pending ("Waiting for other analyses to finish"). A running or
  // stopping site, a pending one without a slot, and any site after
  // StopAll are left as they are.
  StartResult StartOrQueue(CSite& site);
  // "Analyze all": every site in list order, so the first free slots go to
  // the first sites and the others wait.
  void StartOrQueueAll();
  // Pending: idle at once, its run fields cleared. Running: stopping.
  void Stop(CSite& site);

  // Starts pending sites while slots are free, in `pending_order` when one
  // is given (the console's rows, sorted by name) and else in list order;
  // then, for each scheduled site whose hour of the day changed since the
  // last check, starts it when it is idle and due, and starts again a
  // scheduled run that found its site held once the site is free
  // (kHeldRetrySeconds), unless another program ran the site meanwhile.
  // Returns what changed for display.
  std::vector<ShownChange> Tick(const std::vector<CSite*>& pending_order = {});

  // The next check starts the site when its hour is due (after its schedule
  // was changed).
  void ForgetSeenHour(const CSite& site);

  // How often a scheduled run that found its site held by another program
  // (for a run, or only the moment of a store) looks again whether the
  // site is free, the first time this long after the run began, so at the
  // service's next tick. Once the site is free it starts, unless the
  // site's stored last analysis shows another program ran it since the
  // run fell due: that run read the logs, and this one would find nothing
  // and write its event log over that run's.
  static constexpr double kHeldRetrySeconds = 10;

  // How often a round of following what other programs stored begins.
  static constexpr double kFollowSeconds = 10;
  // At the first call, and then once kFollowSeconds after the last round
  // began, a round begins (SiteFollower); each call works on it for at
  // most `budget` (at least one site), each site under the list's lock of
  // its own. A site whose schedule another program changed is looked at
  // again by the next schedule check. Before Tick, so that it starts what
  // is stored. `looks`: see SiteFollower::Looks; a look left to the
  // caller is made before the next tick.
  FollowedSites FollowIfDue(std::chrono::steady_clock::duration budget,
                            SiteFollower::Looks looks = SiteFollower::Looks::kMade);
  // Whether a round is under way (none once StopAll was called).
  bool following();
  // After FollowIfDue, without the list's lock: once a round has ended, what
  // it found in its sites' logs and not in their files goes in
  // (SiteFollower::MoveLoggedWork).
  void MoveLoggedWork() { follower_.MoveLoggedWork(); }
  bool LoggedWorkDue() const { return follower_.LoggedWorkDue(); }

  // Stops every running site, makes every pending one idle, and starts no
  // analysis from then on.
  void StopAll();
  // Joins every analysis thread; after StopAll, none is left when it returns.
  void WaitForAll();

  int running_analyses() const { return slots_.running(); }

 private:
  HostedSite& Hosted(const CSite& site);
  void Launch(CSite& site);
  // The analysis thread's work.
  void Analyse(CSite& site);
  void StartPendingSites(const std::vector<CSite*>& order);
  // The site once per hour of the day, or again after its schedule changed.
  void StartIfScheduled(CSite& site, HostedSite& hosted, int hour, TimeValue now);
  // The scheduled runs that found their site held, started again once it
  // is free.
  void RetryHeldScheduledRuns(TimeValue now);
  // The site's state or next run when it differs from what was reported.
  void CollectChange(CSite& site, HostedSite& hosted, TimeValue now,
                     std::vector<ShownChange>& changes);
  // The watched sites that are idle as last reported, or gone, are not
  // watched any more.
  void ForgetSettledSites();
  // The site's next scheduled run, worked out again only when the hour or
  // the schedule changed.
  TimeValue NextRunOf(HostedSite& hosted, const CSite& site, TimeValue now);
  // Forgets the records of sites that left the list and joins the threads
  // that have finished.
  void ReapThreads();
  void Retire(std::unique_ptr<AnalysisThread> thread);

  Installation& installation_;
  CSiteList& sites_;
  LocalClock clock_;
  AnalysisRun run_;
  AnalysisSlots slots_;
  bool closing_ = false;
  SiteFollower follower_;
  TimeValue last_follow_ = 0;
  bool followed_once_ = false;
  // The site list's generation when the records were last matched to it.
  std::uint64_t reaped_generation_ = 0;
  std::unordered_map<const CSite*, HostedSite> hosted_;
  // The sites this host made pending (only it does), so that a tick need
  // not look at every site for them.
  std::unordered_set<CSite*> queued_;
  // A tick looks at the sites whose state this host changed or that it was
  // told changed (watched_); at every site when the list is short, at the
  // first tick of an hour, after the list changed, and once kFollowSeconds
  // passed, so that a change made to a site in place (a schedule edited)
  // shows by then. Looking at thousands of sites at every tick of the
  // console cost it a few percent of a processor: they lie far apart in
  // memory.
  static constexpr std::size_t kEverySiteAtMost = 16;
  std::unordered_set<const CSite*> watched_;
  // The sites whose scheduled run was started and has yet to read its logs
  // (HostedSite::schedule_owed).
  std::unordered_set<const CSite*> owed_;
  int looked_hour_ = -1;
  std::uint64_t looked_generation_ = 0;
  TimeValue looked_all_ = 0;
  // Threads whose record moved on to a newer analysis or went away.
  std::vector<std::unique_ptr<AnalysisThread>> retired_;
};

// What every host records as an analysis of the site begins: the time of
// its last analysis and the run's start, both `now`.
void MarkAnalysisStart(CSite& site, TimeValue now);

// The hour of the day (0 to 23) that a schedule check at `now` counts: 0.4 s
// early, so that a tick just before the full hour counts as the new hour.
int ScheduleHour(TimeValue now);

}  // namespace tf
