// The service's side of the engine: the scheduler thread that ticks the
// shared analysis host every 10 seconds, the broadcasts of sites and
// settings to the logged-on consoles, and the engine's hooks (status and
// error changes of a site, FTP progress of a run, message boxes), which
// the service turns into event-log entries and messages to the consoles.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/host/analysis_host.h"
#include "service/client_list.h"
#include "service/report_marks.h"
#include "service/status_pacer.h"

namespace tf {
class CSite;
class Installation;
}

namespace tf::service {

class ServiceScheduler {
 public:
  static constexpr std::chrono::milliseconds kTickInterval{10000};

  // By default the real clock, and runs of the engine whose FTP progress
  // goes to the event log. A run first waits for the site's reports that a
  // console asked for.
  ServiceScheduler(Installation& installation, ClientList& clients,
                   AnalysisHost::LocalClock clock = NowLocalSeconds,
                   AnalysisHost::AnalysisRun run = ServiceRun());
  // Stops the thread, every analysis, and takes the hooks back.
  ~ServiceScheduler();
  ServiceScheduler(const ServiceScheduler&) = delete;
  ServiceScheduler& operator=(const ServiceScheduler&) = delete;

  static AnalysisHost::AnalysisRun ServiceRun();

  // Points the engine's status, error and message-box hooks at the service;
  // the engine's status changes of a site are paced (StatusPacer).
  void InstallHooks();
  // Starts the scheduler thread.
  void Start(std::chrono::milliseconds interval = kTickInterval);
  // One tick: when due, the list follows what other programs stored, one
  // site at a time; then pending sites start as slots free up, scheduled
  // sites start at the first tick of a due hour, and a site whose next
  // scheduled run changed is broadcast. Called without the list's lock.
  void Tick();
  // The service's stop: the thread ends, running analyses are asked to stop
  // and joined, and no analysis starts any more; held statuses are sent,
  // and later ones go out at once.
  void StopAll();

  // Under the site list's lock, as every caller holds it.
  AnalysisHost::StartResult StartOrQueueAnalysis(CSite& site);
  void StopAnalysis(CSite& site);
  // The scheduler looks at the site's schedule again at its next tick.
  void ScheduleChanged(const CSite& site);
  int running_analyses() const { return host_.running_analyses(); }

  // What the list's following of the other programs changed: removed
  // sites as MSG_SITE_REMOVED, added and reloaded ones as their record.
  void BroadcastFollowed(const FollowedSites& followed);
  // MSG_SITE_RECORD then MSG_SITE_STATUS; MSG_SITE_STATUS; MSG_SYSTEM_SETTINGS.
  void BroadcastSiteRecord(CSite& site);
  void BroadcastSiteStatus(CSite& site);
  void BroadcastSystemSettings();
  // The status of a site as the engine changes it: at once, or held for a
  // moment when the site's last one went out just now.
  void PaceSiteStatus(CSite& site);

  ReportMarks& report_marks() { return report_marks_; }

  // The site the scheduler looks at now, outside the site list's lock
  // (taking what another program stored, storing what was handed over),
  // with its record from before: what a listing sends meanwhile, its new
  // record following the look. Under the list's lock, which the look's
  // start and end take.
  struct SiteAside {
    std::int32_t id;
    std::string record_before;
  };
  std::optional<SiteAside> SiteLookedAtAside();
  // Whether the site `id` is looked at aside now, and the wait, never
  // under the list's lock, until it is not: a command that changes or
  // starts the site, and its run, wait for it.
  bool LookingAside(std::int32_t id);
  void WaitForLookAside(std::int32_t id);
  // The list's lock at a moment when no site is looked at aside, for a
  // command that stores every changed site or reads every site's name.
  // Once it asks, no look begins until it has the lock, so that it waits
  // for one look at most.
  std::unique_lock<std::recursive_mutex> LockSiteListBetweenLooks();

 private:
  void Run(std::chrono::milliseconds interval);
  // A round of following, when due, to its end (or the service's stop).
  void FollowStoredSites();
  // Under the list's lock: the site is held and noted as looked at aside.
  void BeginLookAside(CSite& site);
  // Without it: the look, then the site's new record to the consoles.
  void LookAside(const LookDue& look);
  // A look aside begins once no command waits for the gap between two.
  void WaitForGapsTaken();
  bool stop_requested();
  void StopThread();
  void RemoveHooks();
  // Sends the held statuses when they are due, until the scheduler stops.
  void SendHeldStatuses();
  // Held statuses are sent together, under the list's lock, as every
  // status is: one taken later never overtakes them.
  void SendDueStatuses(StatusPacer::Clock::time_point now);
  // The site's MSG_SITE_STATUS, under the list's lock.
  static QueueMessage StatusNotice(CSite& site);
  void StopPacing();

  Installation& installation_;
  ClientList& clients_;
  ReportMarks report_marks_;
  AnalysisHost host_;
  std::thread thread_;
  std::mutex stop_lock_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  bool hooks_installed_ = false;

  // aside_ is changed under both the site list's lock and aside_lock_;
  // gaps_wanted_ counts the commands in LockSiteListBetweenLooks.
  std::mutex aside_lock_;
  std::condition_variable aside_changed_;
  std::optional<SiteAside> aside_;
  int gaps_wanted_ = 0;

  StatusPacer pacer_;
  std::mutex pacing_lock_;
  std::condition_variable pacing_signal_;
  bool pacing_stopped_ = false;
  std::thread pacing_thread_;
};

// The FTP progress of a run: the site shows it; the event log gets it as
// information when the site logs FTP details, else as an error.
void FtpStatusCallback(std::string_view text, CSite& site);

}  // namespace tf::service
