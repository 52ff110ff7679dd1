#include "engine/host/analysis_host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "engine/common/shared_figure.h"
#include "engine/common/thread_priority.h"
#include "engine/run/run_analysis.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_status_hook.h"

namespace tf {

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;

// A tick this much before the full hour counts as the new hour.
constexpr double kScheduleEarly = 0.4;

// The start of the hour of the day that a schedule check at `now` counts.
TimeValue ScheduleHourStart(TimeValue now) {
  return now + kScheduleEarly - std::fmod(now + kScheduleEarly, 3600);
}

}  // namespace

void MarkAnalysisStart(CSite& site, TimeValue now) {
  WriteFigure(site.history.LastScanDate, now);
  WriteFigure(site.progress.start_time, now);
}

int ScheduleHour(TimeValue now) {
  return static_cast<int>(std::fmod((now + kScheduleEarly) / 3600, 24));
}

SiteSchedule ScheduleOf(const SiteSettings& settings) {
  SiteSchedule schedule;
  schedule.enabled = settings.EnableSchedule;
  std::copy(std::begin(settings.RunSchedule), std::end(settings.RunSchedule),
            schedule.hours.begin());
  return schedule;
}

AnalysisHost::AnalysisHost(Installation& installation, LocalClock clock, AnalysisRun run)
    : installation_(installation),
      sites_(installation.SiteList),
      clock_(std::move(clock)),
      run_(std::move(run)),
      follower_(installation) {}

AnalysisHost::~AnalysisHost() {
  StopAll();
  WaitForAll();
}

AnalysisHost::AnalysisRun AnalysisHost::RunDriver() {
  return [](CSite& site) { RunAnalysis(site); };
}

HostedSite& AnalysisHost::Hosted(const CSite& site) {
  HostedSite& hosted = hosted_[&site];
  if (hosted.project_id != site.ProjectID) {
    Retire(std::move(hosted.thread));
    hosted = HostedSite{};
    hosted.project_id = site.ProjectID;
  }
  return hosted;
}

AnalysisHost::StartResult AnalysisHost::StartOrQueue(CSite& site) {
  ListLock lock(sites_.mutex());
  std::int32_t state = site.state;
  if (closing_ || (state != kSiteIdle && state != kSitePending)) return StartResult::kUnchanged;
  if (slots_.TryTake(installation_.settings()->MaxAnalyses)) {
    Launch(site);
    return StartResult::kStarted;
  }
  if (state == kSitePending) return StartResult::kUnchanged;
  site.state = kSitePending;
  queued_.insert(&site);
  watched_.insert(&site);
  site.ResetRunFields();
  site.ClearError();
  // The text was just emptied, so setting it notifies, with the new state.
  site.SetStatus(kWaitingForSlotText);
  return StartResult::kQueued;
}

void AnalysisHost::StartOrQueueAll() {
  ListLock lock(sites_.mutex());
  for (const auto& site : sites_.sites()) StartOrQueue(*site);
}

void AnalysisHost::Launch(CSite& site) {
  site.ResetRunFields();
  site.ClearError();
  site.state = kSiteRunning;
  watched_.insert(&site);
  NotifySiteStatus(site);
  HostedSite& hosted = Hosted(site);
  Retire(std::move(hosted.thread));
  ++hosted.launches;
  hosted.retry_at = clock_() + kHeldRetrySeconds;
  site.HoldForAnalysis();
  try {
    hosted.thread = std::make_unique<AnalysisThread>([this, &site] { Analyse(site); });
  } catch (const std::system_error&) {
    // No thread to run it: the slot and the site are free again.
    site.ReleaseAnalysisHold();
    site.state = kSiteIdle;
    slots_.Give();
    site.SetError("Unable to start the analysis thread");
  }
}

void AnalysisHost::Analyse(CSite& site) {
  SetCurrentThreadPriority(installation_.settings()->GetThreadPriority());
  MarkAnalysisStart(site, clock_());
  NotifySiteStatus(site);
  try {
    run_(site);
  } catch (const std::exception& failure) {
    // One run's failure must not end the program; the site keeps its text.
    site.SetError(failure.what());
  }
  // Cleared before the site turns idle: from then on a new run of the site
  // may start, whose fields this thread must not touch.
  site.ResetRunFields();
  site.state = kSiteIdle;
  NotifySiteStatus(site);
  site.ReleaseAnalysisHold();
  slots_.Give();
}

void AnalysisHost::Stop(CSite& site) {
  ListLock lock(sites_.mutex());
  watched_.insert(&site);
  std::int32_t state = kSiteRunning;
  if (site.state.compare_exchange_strong(state, kSiteStopping)) {
    NotifySiteStatus(site);
  } else if (state == kSitePending) {
    site.state = kSiteIdle;
    site.ResetRunFields();
    NotifySiteStatus(site);
  }
}

std::vector<AnalysisHost::ShownChange> AnalysisHost::Tick(
    const std::vector<CSite*>& pending_order) {
  ListLock lock(sites_.mutex());
  ReapThreads();
  TimeValue now = clock_();
  StartPendingSites(pending_order);
  const int hour = ScheduleHour(now);
  std::vector<ShownChange> changes;
  auto look = [&](CSite& site) {
    HostedSite& hosted = Hosted(site);
    StartIfScheduled(site, hosted, hour, now);
    CollectChange(site, hosted, now, changes);
  };
  if (sites_.size() <= kEverySiteAtMost || hour != looked_hour_ ||
      sites_.generation() != looked_generation_ || std::fabs(now - looked_all_) >= kFollowSeconds) {
    looked_hour_ = hour;
    looked_generation_ = sites_.generation();
    looked_all_ = now;
    for (const auto& site : sites_.sites()) look(*site);
  } else {
    std::vector<const CSite*> watched(watched_.begin(), watched_.end());
    for (const CSite* seen : watched) {
      if (CSite* site = sites_.Listed(seen)) look(*site);
    }
  }
  RetryHeldScheduledRuns(now);
  ForgetSettledSites();
  return changes;
}

void AnalysisHost::ForgetSettledSites() {
  for (auto it = watched_.begin(); it != watched_.end();) {
    const CSite* site = sites_.Listed(*it);
    const HostedSite* hosted = site != nullptr ? &Hosted(*site) : nullptr;
    const bool settled = hosted == nullptr ||
                         (site->state == kSiteIdle && hosted->shown_state == kSiteIdle &&
                          hosted->launches == hosted->shown_launches);
    it = settled ? watched_.erase(it) : std::next(it);
  }
}

void AnalysisHost::StartPendingSites(const std::vector<CSite*>& order) {
  // Only this host makes a site pending. Only listed sites are looked at:
  // one may have left meanwhile, and the order may name one that did.
  std::unordered_set<CSite*> pending;
  for (CSite* site : queued_) {
    if (sites_.Contains(site) && site->state == kSitePending) pending.insert(site);
  }
  queued_ = pending;
  if (pending.empty()) return;
  auto start = [&](CSite* site) {
    if (pending.erase(site) == 0) return true;
    if (slots_.running() >= installation_.settings()->MaxAnalyses) return false;
    StartOrQueue(*site);
    return true;
  };
  for (CSite* site : order) {
    if (!start(site)) return;
  }
  for (const auto& site : sites_.sites()) {
    if (pending.empty() || !start(site.get())) return;
  }
}

void AnalysisHost::StartIfScheduled(CSite& site, HostedSite& hosted, int hour, TimeValue now) {
  SiteSchedule schedule = ScheduleOf(site.settings);
  if (!(schedule == hosted.schedule)) {
    hosted.schedule = schedule;
    hosted.last_seen_hour = -1;
    hosted.next_run_hour = -1;
  }
  if (schedule.enabled == 0 || hosted.last_seen_hour == hour) return;
  // Seen once per hour: a site busy at the hour's first tick is not
  // started later in that hour.
  hosted.last_seen_hour = hour;
  if (site.state != kSiteIdle || !site.IsRunDue(now)) return;
  // Before the run marks its own start.
  const TimeValue last_analysis = ReadFigure(site.history.LastScanDate);
  if (StartOrQueue(site) == StartResult::kUnchanged) return;
  hosted.schedule_owed = true;
  hosted.ran_elsewhere_after = std::min(last_analysis + 1, ScheduleHourStart(now) - 1);
  owed_.insert(&site);
}

namespace {

// Whether another program holds the site now; a glance at its lock.
bool HeldElsewhere(CSite& site) {
  switch (site.TakeLock(false)) {
    case CSite::LockResult::kLocked: site.UnlockForRun(); return false;
    case CSite::LockResult::kNoLockFile: return false;
    case CSite::LockResult::kBusy:
    case CSite::LockResult::kRemoved: break;
  }
  return true;
}

// Whether a run another program began after `time` stored its start.
bool RanElsewhereAfter(const CSite& site, TimeValue time) {
  std::optional<TimeValue> stored = StoredLastAnalysis(site);
  return stored && *stored > time;
}

// A look due kHeldRetrySeconds after the last comes at the service's next
// tick, whose wait another clock measured: a moment early counts.
constexpr double kRetryEarly = 0.4;

}  // namespace

void AnalysisHost::RetryHeldScheduledRuns(TimeValue now) {
  for (auto it = owed_.begin(); it != owed_.end();) {
    CSite* site = sites_.Listed(*it);
    HostedSite* hosted = site != nullptr ? &Hosted(*site) : nullptr;
    // Pending or running: the run has yet to tell.
    if (hosted != nullptr && hosted->schedule_owed && site->state != kSiteIdle) {
      ++it;
      continue;
    }
    if (hosted == nullptr || !hosted->schedule_owed || !site->found_held() ||
        site->settings.EnableSchedule == 0 || site->removed()) {
      if (hosted != nullptr) hosted->schedule_owed = false;
      it = owed_.erase(it);
      continue;
    }
    // Not at every tick, and a clock set back does not put it off.
    if (now + kRetryEarly < hosted->retry_at && hosted->retry_at - now <= kHeldRetrySeconds) {
      ++it;
      continue;
    }
    hosted->retry_at = now + kHeldRetrySeconds;
    if (HeldElsewhere(*site)) {
      ++it;
      continue;
    }
    if (RanElsewhereAfter(*site, hosted->ran_elsewhere_after)) {
      // That run did the work: the refusal is no longer the site's news.
      hosted->schedule_owed = false;
      it = owed_.erase(it);
      site->ClearError();
      continue;
    }
    ++it;
    StartOrQueue(*site);
  }
}

TimeValue AnalysisHost::NextRunOf(HostedSite& hosted, const CSite& site, TimeValue now) {
  const TimeValue hour_start = now - std::fmod(now, 3600);
  if (hosted.next_run_hour != hour_start) {
    hosted.next_run = NextScheduledRun(site, now);
    hosted.next_run_hour = hour_start;
  }
  return hosted.next_run;
}

void AnalysisHost::CollectChange(CSite& site, HostedSite& hosted, TimeValue now,
                                 std::vector<ShownChange>& changes) {
  ShownChange change{&site, false, false, site.state, NextRunOf(hosted, site, now)};
  change.state_changed =
      change.state != hosted.shown_state || hosted.launches != hosted.shown_launches;
  change.next_run_changed = change.next_run != hosted.shown_next_run;
  if (!change.state_changed && !change.next_run_changed) return;
  hosted.shown_state = change.state;
  hosted.shown_launches = hosted.launches;
  hosted.shown_next_run = change.next_run;
  changes.push_back(change);
}

void AnalysisHost::ForgetSeenHour(const CSite& site) {
  ListLock lock(sites_.mutex());
  Hosted(site).last_seen_hour = -1;
  watched_.insert(&site);
}

FollowedSites AnalysisHost::FollowIfDue(std::chrono::steady_clock::duration budget,
                                        SiteFollower::Looks looks) {
  {
    ListLock lock(sites_.mutex());
    if (closing_) return {};
    if (!follower_.busy()) {
      TimeValue now = clock_();
      if (followed_once_ && std::fabs(now - last_follow_) < kFollowSeconds) return {};
      followed_once_ = true;
      last_follow_ = now;
      if (!follower_.Begin()) return {};
    }
  }
  FollowedSites followed = follower_.Continue(budget, looks);
  // What another program changed of a site is looked at by the next tick.
  ListLock lock(sites_.mutex());
  auto watch = [this](CSite* site) {
    if (sites_.Contains(site)) watched_.insert(site);
  };
  for (const std::vector<CSite*>* sites : {&followed.added, &followed.reloaded}) {
    for (CSite* site : *sites) watch(site);
  }
  for (const LookDue& look : followed.looks_due) watch(look.site);
  return followed;
}

bool AnalysisHost::following() {
  ListLock lock(sites_.mutex());
  return !closing_ && follower_.busy();
}

void AnalysisHost::ReapThreads() {
  // A deleted site waited for its run to let go of it; only the thread's
  // last steps may be left.
  if (sites_.generation() != reaped_generation_) {
    reaped_generation_ = sites_.generation();
    for (auto it = hosted_.begin(); it != hosted_.end();) {
      if (sites_.Contains(it->first)) {
        ++it;
        continue;
      }
      Retire(std::move(it->second.thread));
      it = hosted_.erase(it);
    }
  }
  std::erase_if(retired_, [](const auto& thread) { return thread->finished(); });
}

void AnalysisHost::Retire(std::unique_ptr<AnalysisThread> thread) {
  if (thread) retired_.push_back(std::move(thread));
}

void AnalysisHost::StopAll() {
  ListLock lock(sites_.mutex());
  closing_ = true;
  for (const auto& site : sites_.sites()) Stop(*site);
}

void AnalysisHost::WaitForAll() {
  std::vector<std::unique_ptr<AnalysisThread>> threads;
  {
    ListLock lock(sites_.mutex());
    for (auto& [site, hosted] : hosted_) Retire(std::move(hosted.thread));
    threads.swap(retired_);
  }
  // Joined outside the lock: a run may need the list while it ends.
  threads.clear();
}

}  // namespace tf
