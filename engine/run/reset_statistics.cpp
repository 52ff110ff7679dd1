#include "engine/run/reset_statistics.h"

#include <memory>

#include "engine/site/site.h"
#include "engine/stats/period_writes.h"
#include "engine/visits/session_file.h"

namespace tf {
namespace {

// Under the site's run lock: no run of any program commits meanwhile what
// the reset clears (its positions, its saved sessions).
bool ResetHeld(CSite& site) {
  if (!site.OpenSiteDatabase()) return false;
  // The progress another program stored since this one read the site is
  // what is cleared; the store below must not read it back.
  site.ReloadIfChanged();
  {
    DatabaseLockGuard lock(site.database());
    DeleteStatisticsRows(site.database());
    RunHistory& history = site.history;
    history.LastScanDate = 0;
    history.LastRecordDate = 0;
    history.LastFileDate = 0;
    history.stRejectInclude = 0;
    history.stRejectExclude = 0;
    for (auto& stream : site.log_streams) stream->ResetProgress();
    site.settings.FtpLastDate = 0;
  }
  RemoveSavedSessions(site);
  site.run.ForgetCarryOver();
  site.settings_changed = true;
  site.StoreSettings();
  site.CloseSiteDatabase();
  return true;
}

}  // namespace

bool ResetStatistics(CSite& site) {
  if (!site.LockForRun()) return false;
  bool reset = ResetHeld(site);
  site.UnlockForRun();
  return reset;
}

}  // namespace tf
