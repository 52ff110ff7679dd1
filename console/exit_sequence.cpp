/*
 * Runs the console's exit: AskToStop asks about running or scheduled analyses while the busy
 * counter is raised. ShutDown suspends the scheduler, stops every analysis and waits for all of
 * them, then runs the shut-down steps in their fixed order. EngineShutdown supplies those steps
 * for a real installation.
 */
#include "console/exit_sequence.h"

#include <mutex>

#include "console/console_scheduler.h"
#include "engine/names/domain_translation.h"
#include "engine/common/busy.h"
#include "engine/common/message_box.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"

namespace tf::console {

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;

// No tick may start an analysis while a question is open: its dialog runs
// the event loop, timer included.

template <typename Test>
bool AnySite(CSiteList& sites, Test test) {
  // The list's mutex is held for the whole scan, so no site is added or removed while it runs.
  ListLock lock(sites.mutex());
  for (const auto& site : sites.sites()) {
    if (test(*site)) return true;
  }
  return false;
}

bool Confirmed(std::string_view question) {
  return ShowMessageBox(question, kConfirmStopCaption, kMbOkCancel | kMbIconQuestion) == kIdOk;
}

}  // namespace

ShutdownSteps EngineShutdown(Installation& installation) {
  // Each step captures the installation by reference, so it must outlive the returned steps.
  return {[&installation] { installation.ProjectsDatabase.UpdateProjects(); },
          [] { StopDomainThreads(); },
          [&installation] {
            ListLock lock(installation.SiteList.mutex());
            installation.SiteList.Clear();
          },
          [&installation] {
            installation.ProjectsDatabase.Close();
            installation.SystemData.CloseSystemDatabase();
          }};
}

bool AskToStop(CSiteList& sites) {
  BusyScope no_ticks;
  // A running analysis comes first: when one runs, only that question is asked, even if others are
  // scheduled.
  if (AnySite(sites, [](CSite& site) { return site.state == kSiteRunning; })) {
    return Confirmed(kRunningQuestion);
  }
  // A non-zero next run counts as a scheduled one.
  if (AnySite(sites, [](CSite& site) { return NextScheduledRun(site) != 0; })) {
    return Confirmed(kScheduledQuestion);
  }
  return true;
}

bool ConfirmStop(CSiteList& sites, ConsoleScheduler& scheduler, const ShutdownSteps& steps) {
  if (!AskToStop(sites)) return false;
  ShutDown(scheduler, steps);
  return true;
}

void ShutDown(ConsoleScheduler& scheduler, const ShutdownSteps& steps) {
  // From here on no analysis starts, and a stop is never undone.
  scheduler.Suspend();
  scheduler.host().StopAll();
  // The steps below run only after the wait, once no analysis still uses the sites or databases.
  scheduler.host().WaitForAll();
  steps.write_back_sites();
  steps.stop_translation();
  steps.delete_sites();
  steps.close_databases();
}

}  // namespace tf::console
