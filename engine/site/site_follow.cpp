#include "engine/site/site_follow.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine/common/registry_values.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/store/field_values.h"
#include "engine/store/settings_table.h"
#include "platform/db/connection.h"

namespace tf {

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;
using Clock = std::chrono::steady_clock;

bool RunsHere(const CSite& site) {
  std::int32_t state = site.state;
  return state == kSiteRunning || state == kSiteStopping;
}

// A run, or other work of this program outside the list's lock, has it:
// its fields are that work's to change meanwhile.
bool WorkedOnHere(CSite& site) { return RunsHere(site) || site.HeldHere(); }

// A stored setting, read on a connection of its own, so that an idle site's
// status and connection stay as they are; nothing when unreadable.
std::optional<com::Variant> StoredSetting(const std::string& path, SettingsTable table,
                                          std::string_view key) {
  if (path.empty()) return std::nullopt;
  try {
    db::Connection connection;
    connection.Open(path);
    return ReadSetting(&connection, table, key);
  } catch (const db::Error&) {
    return std::nullopt;
  }
}

// Read at a look at a site another program wrote. What it wrote reaches the
// file after the round (WrittenSinceLastLook owes it that), not during the
// look: a look may be made on a window's thread, and a log a reader held
// back holds a whole run.
std::optional<std::int32_t> StoredChangeCount(const std::string& path) {
  std::optional<com::Variant> value = StoredSetting(path, SettingsTable::kInteger, "ChangeCount");
  if (!value) return std::nullopt;
  return value->ToInt32();
}

// An idle or pending site leaves the list; a pending one waits no longer.
void Unlist(Installation& installation, CSite& site) {
  std::int32_t pending = kSitePending;
  site.state.compare_exchange_strong(pending, kSiteIdle);
  installation.SiteList.Remove(&site);
}

// Whether the site's database was written since this program last looked;
// the stamp is noted before anything is read, so that a store that comes
// while this program reads shows at the next look. What its log holds and
// its file may lack, whoever wrote it and whenever, is owed a checkpoint,
// made after the round without the list's lock (SiteFollower::MoveLoggedWork).
bool WrittenSinceLastLook(CSite& site, const std::string& path) {
  DatabaseStamp now = StampDatabase(path);
  OweCheckpointIfLogged(path, now.wal);
  if (site.followed_files.Unchanged(now)) return false;
  site.followed_files = now;
  return true;
}

struct Look {
  bool reloaded = false;
  std::optional<LookDue> left;  // the look left to the caller
};

// Takes what another program stored; stores what this one could not yet,
// and what a program handed over (`handed_over`) once the site is free, so
// that every program sees it at its next look, whether or not the program
// that handed it over still runs. Only a site whose database was written
// since the last look, or that has changes to store, is opened.
Look FollowListed(CSite& site, bool handed_over, SiteFollower::Looks looks) {
  Look look;
  if (WorkedOnHere(site)) return look;
  LookDue due{&site, WrittenSinceLastLook(site, site.DatabasePath()), handed_over, {}};
  if (!due.written && !due.handed_over && !site.settings_changed) return look;
  if (looks == SiteFollower::Looks::kLeftToCaller) {
    due.data_folder = GetDataFolder();
    look.left = std::move(due);
  } else {
    look.reloaded = MakeLook(due);
  }
  return look;
}

std::unique_ptr<CSite> SiteOfRow(Installation& installation, const ProjectRow& row) {
  auto site = std::make_unique<CSite>(installation);
  site->ProjectID = row.ProjectID;
  site->ProjectName = row.ProjectName;
  site->UserName = row.UserName;
  site->UserPassword = row.UserPassword;
  site->DatabaseName = row.DatabaseName;
  return site;
}

void Append(FollowedSites& to, FollowedSites&& more) {
  to.added.insert(to.added.end(), more.added.begin(), more.added.end());
  to.removed.insert(to.removed.end(), more.removed.begin(), more.removed.end());
  to.reloaded.insert(to.reloaded.end(), more.reloaded.begin(), more.reloaded.end());
}

}  // namespace

SiteFollower::SiteFollower(Installation& installation, Scope scope)
    : installation_(installation), scope_(scope) {}

bool SiteFollower::Begin() {
  CSiteList& sites = installation_.SiteList;
  ListLock lock(sites.mutex());
  if (busy()) return true;
  // One read of the registry for the whole round.
  DataFolderScope folder;
  data_folder_ = folder.folder();
  if (!ReadRowsIfWritten()) return false;
  steps_.clear();
  next_ = 0;
  for (const auto& site : sites.sites()) {
    auto row = row_of_.find(site->ProjectID);
    if (row == row_of_.end() || site->removed()) {
      steps_.push_back({Action::kUnlist, site->ProjectID, 0});
    } else if (scope_ == Scope::kEverySite ||
               (!site->HeldHere() && rows_[row->second].ProjectName != site->ProjectName)) {
      // Renamed by another program: the list alone shows the name too. A
      // held site's name may be changing: a later round looks.
      steps_.push_back({Action::kLook, site->ProjectID, 0});
    }
  }
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (sites.Find(rows_[row].ProjectID) == nullptr) {
      steps_.push_back({Action::kList, rows_[row].ProjectID, row});
    }
  }
  if (steps_.empty()) round_ended_ = true;
  return true;
}

bool SiteFollower::ReadRowsIfWritten() {
  const DatabaseStamp stamp = StampDatabase(DataFolderPath("Tallyfox.mdb"));
  if (projects_stamp_.Unchanged(stamp)) return true;
  std::vector<ProjectRow> rows;
  if (!installation_.ProjectsDatabase.ReadProjectRows(rows)) return false;
  rows_ = std::move(rows);
  const std::vector<std::int32_t> handed_over = installation_.ProjectsDatabase.SitesWithPendingChanges();
  handed_over_ = {handed_over.begin(), handed_over.end()};
  row_of_.clear();
  for (std::size_t row = 0; row < rows_.size(); ++row) row_of_[rows_[row].ProjectID] = row;
  projects_stamp_ = stamp;
  // What another program wrote reaches the file, though a reader kept its
  // own checkpoint from it.
  installation_.ProjectsDatabase.Checkpoint();
  return true;
}

FollowedSites SiteFollower::Continue(Clock::duration budget, Looks looks) {
  FollowedSites followed;
  const Clock::time_point start = Clock::now();
  CSiteList& sites = installation_.SiteList;
  do {
    ListLock lock(sites.mutex());
    if (!busy()) break;
    DataFolderScope folder(data_folder_);
    Take(steps_[next_++], looks, followed);
    if (!busy()) round_ended_ = true;
  } while (followed.looks_due.empty() && Clock::now() - start < budget);
  return followed;
}

void SiteFollower::Take(const Step& step, Looks looks, FollowedSites& followed) {
  CSiteList& sites = installation_.SiteList;
  CSite* site = sites.Find(step.project_id);
  switch (step.action) {
    case Action::kUnlist:
      // A held site would be destroyed under the list's lock while its
      // holder works on it: it leaves at a later round.
      if (site == nullptr || WorkedOnHere(*site)) return;
      followed.removed.push_back({site->ProjectID, site});
      Unlist(installation_, *site);
      return;
    case Action::kList: {
      if (site != nullptr) return;
      std::unique_ptr<CSite> added = SiteOfRow(installation_, rows_[step.row]);
      // A row whose database is not (or no longer) there is no site yet.
      if (!added->LoadSiteSettings()) return;
      OweCheckpointIfLogged(added->DatabasePath(), added->followed_files.wal);
      followed.added.push_back(&sites.Add(std::move(added)));
      return;
    }
    case Action::kLook: {
      if (site == nullptr || WorkedOnHere(*site)) return;
      if (site->removed()) {
        followed.removed.push_back({site->ProjectID, site});
        Unlist(installation_, *site);
        return;
      }
      const Look look = FollowListed(*site, handed_over_.contains(site->ProjectID), looks);
      if (look.reloaded) followed.reloaded.push_back(site);
      if (look.left) followed.looks_due.push_back(*look.left);
      return;
    }
  }
}

FollowedSites SiteFollower::Round() {
  FollowedSites followed;
  if (!Begin()) return followed;
  while (busy()) Append(followed, Continue(Clock::duration::max()));
  return followed;
}

bool SiteFollower::MoveLoggedWork() {
  if (!round_ended_.exchange(false)) return false;
  RetryOwedCheckpoints();
  return true;
}

bool MakeLook(const LookDue& look) {
  // The round's folder: the registry is not read again for each path.
  DataFolderScope folder(look.data_folder);
  CSite& site = *look.site;
  bool reloaded = false;
  if (look.written) {
    std::optional<std::int32_t> stored = StoredChangeCount(site.DatabasePath());
    if (stored && *stored != site.ChangeCount) reloaded = site.ReloadIfChanged();
  }
  if (site.settings_changed) {
    site.StoreSettingsIfFree();
  } else if (look.handed_over && site.StoreHandedChangesIfFree()) {
    reloaded = true;
  }
  return reloaded;
}

FollowedSites FollowStoredSites(Installation& installation) {
  return SiteFollower(installation).Round();
}

FollowedSites FollowStoredList(Installation& installation) {
  return SiteFollower(installation, SiteFollower::Scope::kListOnly).Round();
}

std::optional<TimeValue> StoredLastAnalysis(const CSite& site) {
  std::optional<com::Variant> value =
      StoredSetting(site.DatabasePath(), SettingsTable::kDate, "LastScanDate");
  if (!value) return std::nullopt;
  return DateFieldValue(*value);
}

bool FollowSite(Installation& installation, CSite& site) {
  CSiteList& sites = installation.SiteList;
  ListLock lock(sites.mutex());
  if (!sites.Contains(&site)) return false;
  if (WorkedOnHere(site)) return true;
  if (site.removed() || !installation.ProjectsDatabase.ProjectStored(site.ProjectID)) {
    Unlist(installation, site);
    return false;
  }
  FollowListed(site, false, SiteFollower::Looks::kMade);
  return true;
}

}  // namespace tf
