#include "engine/run/reset_statistics.h"

#include <memory>

#include "engine/site/site.h"
#include "engine/stats/period_writes.h"
#include "engine/store/transaction.h"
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
    SiteLockGuard statistics(site);
    DatabaseLockGuard lock(site.database());
    // The statistics go only together with every place in the logs, those
    // kept of patterns the site no longer has included.
    Transaction transaction(site.connection());
    DeleteStatisticsRows(site.database());
    RunHistory& history = site.history;
    history.LastScanDate = 0;
    history.LastRecordDate = 0;
    history.LastFileDate = 0;
    history.stRejectInclude = 0;
    history.stRejectExclude = 0;
    site.ForgetLogPlaces();
    site.settings.FtpLastDate = 0;
    transaction.Commit();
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
