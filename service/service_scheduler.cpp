#include "service/service_scheduler.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/run_analysis.h"
#include "engine/common/message_box.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_status_hook.h"
#include "service/event_log.h"
#include "service/message_bodies.h"
#include "service/protocol.h"

namespace tf::service {

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;

}  // namespace

void FtpStatusCallback(std::string_view text, CSite& site) {
  std::string line(text);
  if (site.settings.FtpLogDetails != 0) {
    LogInfo("FTP status for %s: %s", site.ProjectName.c_str(), line.c_str());
  } else {
    LogError("FTP error for %s: %s", site.ProjectName.c_str(), line.c_str());
  }
}

AnalysisHost::AnalysisRun ServiceScheduler::ServiceRun() {
  return [](CSite& site) {
    LogInfo("Beginning analysis of %s.", site.ProjectName.c_str());
    RunAnalysis(site, [&site](std::string_view text) { FtpStatusCallback(text, site); });
    LogInfo("Finished analysis of %s.", site.ProjectName.c_str());
  };
}

ServiceScheduler::ServiceScheduler(Installation& installation, ClientList& clients,
                                   AnalysisHost::LocalClock clock, AnalysisHost::AnalysisRun run)
    : installation_(installation),
      clients_(clients),
      host_(installation, std::move(clock),
            [this, run = std::move(run)](CSite& site) {
              report_marks_.WaitUntilClear(site.ProjectID);
              WaitForLookAside(site.ProjectID);
              run(site);
            }),
      pacing_thread_([this] { SendHeldStatuses(); }) {}

ServiceScheduler::~ServiceScheduler() {
  StopAll();
  RemoveHooks();
}

void ServiceScheduler::InstallHooks() {
  SetSiteStatusHandler([this](CSite& site) { PaceSiteStatus(site); });
  SetSiteErrorHandler([](CSite& site, std::string_view error) {
    std::string text(error);
    LogError("Error for %s: %s", site.ProjectName.c_str(), text.c_str());
  });
  SetMessageBoxHandler([this](std::string_view text, std::string_view caption, unsigned flags) {
    // Also in the event log: with no console connected it is the only place
    // that tells, say, why the service could not start.
    std::string line = std::string(caption) + ": " + std::string(text);
    LogWarning("%s", line.c_str());
    clients_.QueueAlert(text, caption, flags);
    return kIdOk;
  });
  hooks_installed_ = true;
}

void ServiceScheduler::RemoveHooks() {
  if (!hooks_installed_) return;
  SetSiteStatusHandler({});
  SetSiteErrorHandler({});
  SetMessageBoxHandler({});
  hooks_installed_ = false;
}

void ServiceScheduler::Start(std::chrono::milliseconds interval) {
  thread_ = std::thread([this, interval] { Run(interval); });
}

void ServiceScheduler::Run(std::chrono::milliseconds interval) {
  std::unique_lock<std::mutex> lock(stop_lock_);
  while (!stop_signal_.wait_for(lock, interval, [this] { return stopping_; })) {
    lock.unlock();
    Tick();
    lock.lock();
  }
}

void ServiceScheduler::Tick() {
  FollowStoredSites();
  host_.MoveLoggedWork();
  ListLock lock(installation_.SiteList.mutex());
  // State changes were broadcast when they happened. New next runs go out
  // together: at the first tick, every scheduled site has one, and a
  // thousand broadcasts would each wake every console's sender.
  std::vector<QueueMessage> statuses;
  for (const AnalysisHost::ShownChange& change : host_.Tick()) {
    if (change.next_run_changed) statuses.push_back(StatusNotice(*change.site));
  }
  if (!statuses.empty()) clients_.BroadcastToClients(statuses);
}

void ServiceScheduler::FollowStoredSites() {
  CSiteList& sites = installation_.SiteList;
  for (bool more = true; more && !stop_requested();) {
    WaitForGapsTaken();
    std::optional<LookDue> look;
    {
      // One site at a time: a console's command waits for one site's look
      // at most. What changed goes out while the site is listed. A look
      // that reads a changed site (every setting, its log files, what was
      // handed over) or stores one takes milliseconds, and hundreds of
      // them on a busy machine: it is made without the lock, the site
      // held, so that no console's answer waits for it.
      ListLock lock(sites.mutex());
      FollowedSites followed = host_.FollowIfDue({}, SiteFollower::Looks::kLeftToCaller);
      BroadcastFollowed(followed);
      if (!followed.looks_due.empty()) {
        look = followed.looks_due.front();  // a slice leaves one at most
        BeginLookAside(*look->site);
      }
      more = host_.following();
    }
    sites.GiveWay();
    if (look) LookAside(*look);
  }
}

void ServiceScheduler::BeginLookAside(CSite& site) {
  site.HoldForAnalysis();
  std::lock_guard<std::mutex> guard(aside_lock_);
  aside_ = SiteAside{site.ProjectID, EncodeSiteRecord(site)};
}

void ServiceScheduler::LookAside(const LookDue& look) {
  CSite& site = *look.site;
  const std::int32_t id = site.ProjectID;
  const bool changed = MakeLook(look);
  // Let go before the list's lock is asked for: a removal under it waits
  // for every hold of the site.
  site.ReleaseAnalysisHold();
  ListLock lock(installation_.SiteList.mutex());
  {
    std::lock_guard<std::mutex> guard(aside_lock_);
    aside_.reset();
  }
  aside_changed_.notify_all();
  if (!changed) return;
  if (CSite* listed = installation_.SiteList.Find(id)) BroadcastSiteRecord(*listed);
}

std::optional<ServiceScheduler::SiteAside> ServiceScheduler::SiteLookedAtAside() {
  std::lock_guard<std::mutex> guard(aside_lock_);
  return aside_;
}

bool ServiceScheduler::LookingAside(std::int32_t id) {
  std::lock_guard<std::mutex> guard(aside_lock_);
  return aside_ && aside_->id == id;
}

void ServiceScheduler::WaitForLookAside(std::int32_t id) {
  std::unique_lock<std::mutex> guard(aside_lock_);
  aside_changed_.wait(guard, [&] { return !aside_ || aside_->id != id; });
}

std::unique_lock<std::recursive_mutex> ServiceScheduler::LockSiteListBetweenLooks() {
  std::unique_lock<std::mutex> guard(aside_lock_);
  ++gaps_wanted_;
  for (;;) {
    aside_changed_.wait(guard, [this] { return !aside_; });
    guard.unlock();
    std::unique_lock<std::recursive_mutex> lock = installation_.SiteList.LockFirst();
    guard.lock();
    // A look that began just before the gap was asked for ends first.
    if (!aside_) {
      --gaps_wanted_;
      guard.unlock();
      aside_changed_.notify_all();
      return lock;
    }
  }
}

void ServiceScheduler::WaitForGapsTaken() {
  std::unique_lock<std::mutex> guard(aside_lock_);
  aside_changed_.wait(guard, [this] { return gaps_wanted_ == 0; });
}

bool ServiceScheduler::stop_requested() {
  std::lock_guard<std::mutex> lock(stop_lock_);
  return stopping_;
}

void ServiceScheduler::BroadcastFollowed(const FollowedSites& followed) {
  for (const UnlistedSite& removed : followed.removed) {
    clients_.BroadcastNotification(MSG_SITE_REMOVED, static_cast<std::uint32_t>(removed.project_id));
  }
  for (CSite* site : followed.added) BroadcastSiteRecord(*site);
  for (CSite* site : followed.reloaded) BroadcastSiteRecord(*site);
}

void ServiceScheduler::StopThread() {
  {
    std::lock_guard<std::mutex> lock(stop_lock_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ServiceScheduler::StopAll() {
  StopThread();
  host_.StopAll();
  host_.WaitForAll();
  // The runs' last statuses are out; from now on every status goes at once.
  StopPacing();
}

AnalysisHost::StartResult ServiceScheduler::StartOrQueueAnalysis(CSite& site) {
  AnalysisHost::StartResult result = host_.StartOrQueue(site);
  if (result == AnalysisHost::StartResult::kQueued) {
    LogInfo("Analysis of %s pending. Max analyses already running.", site.ProjectName.c_str());
  }
  return result;
}

void ServiceScheduler::StopAnalysis(CSite& site) { host_.Stop(site); }

void ServiceScheduler::ScheduleChanged(const CSite& site) { host_.ForgetSeenHour(site); }

QueueMessage ServiceScheduler::StatusNotice(CSite& site) {
  return {kMessageNotification, MSG_SITE_STATUS, static_cast<std::uint32_t>(site.ProjectID),
          EncodeSiteStatus(site)};
}

void ServiceScheduler::BroadcastSiteRecord(CSite& site) {
  const auto id = static_cast<std::uint32_t>(site.ProjectID);
  const QueueMessage notice[] = {
      {kMessageNotification, MSG_SITE_RECORD, id, EncodeSiteRecord(site)}, StatusNotice(site)};
  clients_.BroadcastToClients(notice);
}

void ServiceScheduler::BroadcastSiteStatus(CSite& site) {
  clients_.BroadcastToClients(StatusNotice(site));
}

void ServiceScheduler::PaceSiteStatus(CSite& site) {
  StatusPacer::Offer offer = StatusPacer::Offer::kSendNow;
  {
    // Offered under the lock that the stop takes, so a held status is
    // always among those the stop still sends.
    std::lock_guard<std::mutex> guard(pacing_lock_);
    if (!pacing_stopped_) {
      offer = pacer_.OfferStatus(site.ProjectID, site.state, StatusPacer::Clock::now());
    }
    // The sender may be waiting longer than this site's gap.
    if (offer == StatusPacer::Offer::kHeld) pacing_signal_.notify_all();
  }
  if (offer == StatusPacer::Offer::kSendNow) BroadcastSiteStatus(site);
}

void ServiceScheduler::SendHeldStatuses() {
  std::unique_lock<std::mutex> lock(pacing_lock_);
  while (!pacing_stopped_) {
    std::optional<StatusPacer::Clock::time_point> due = pacer_.NextDue();
    if (!due) {
      pacing_signal_.wait(lock);
    } else if (StatusPacer::Clock::now() < *due) {
      pacing_signal_.wait_until(lock, *due);
    } else {
      lock.unlock();
      SendDueStatuses(StatusPacer::Clock::now());
      lock.lock();
    }
  }
}

void ServiceScheduler::SendDueStatuses(StatusPacer::Clock::time_point now) {
  const std::vector<std::int32_t> due = pacer_.TakeDue(now);
  if (due.empty()) return;
  ListLock lock(installation_.SiteList.mutex());
  std::vector<QueueMessage> statuses;
  for (std::int32_t id : due) {
    // A site removed meanwhile has nothing more to tell.
    CSite* site = installation_.SiteList.Find(id);
    if (site == nullptr) {
      pacer_.Forget(id);
      continue;
    }
    pacer_.Sent(id, site->state, now);
    statuses.push_back(StatusNotice(*site));
  }
  if (!statuses.empty()) clients_.BroadcastToClients(statuses);
}

void ServiceScheduler::StopPacing() {
  {
    std::lock_guard<std::mutex> guard(pacing_lock_);
    pacing_stopped_ = true;
  }
  pacing_signal_.notify_all();
  if (pacing_thread_.joinable()) pacing_thread_.join();
  // What was held still goes out.
  SendDueStatuses(StatusPacer::Clock::time_point::max());
}

void ServiceScheduler::BroadcastSystemSettings() {
  clients_.BroadcastNotification(MSG_SYSTEM_SETTINGS, 0,
                                 EncodeSystemSettings(*installation_.settings()));
}

}  // namespace tf::service
