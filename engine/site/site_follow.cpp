#include "engine/site/site_follow.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/store/settings_table.h"
#include "platform/db/connection.h"

namespace tf {

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;

bool RunsHere(const CSite& site) {
  std::int32_t state = site.state;
  return state == kSiteRunning || state == kSiteStopping;
}

// The stored ChangeCount, read on a connection of its own, so that an idle
// site's status and connection stay as they are; nothing when unreadable.
std::optional<std::int32_t> StoredChangeCount(const std::string& path) {
  if (path.empty()) return std::nullopt;
  try {
    db::Connection connection;
    connection.Open(path);
    std::optional<com::Variant> value = ReadSetting(&connection, SettingsTable::kInteger, "ChangeCount");
    if (!value) return std::nullopt;
    return value->ToInt32();
  } catch (const db::Error&) {
    return std::nullopt;
  }
}

// An idle or pending site leaves the list; a pending one waits no longer.
void Unlist(Installation& installation, CSite& site) {
  std::int32_t pending = kSitePending;
  site.state.compare_exchange_strong(pending, kSiteIdle);
  installation.SiteList.Remove(&site);
}

// Whether the site's database was written since this program last looked:
// a store commits into the write-ahead log or, checkpointed, the file.
bool WrittenSinceLastLook(CSite& site, const std::string& path) {
  std::pair<FileStamp, FileStamp> files{StampOf(path), StampOf(path + "-wal")};
  if (files == site.followed_files) return false;
  site.followed_files = files;
  return true;
}

// Takes what another program stored; stores what this one could not yet.
bool FollowListed(CSite& site) {
  if (RunsHere(site)) return false;
  bool reloaded = false;
  const std::string path = site.DatabasePath();
  if (WrittenSinceLastLook(site, path)) {
    std::optional<std::int32_t> stored = StoredChangeCount(path);
    if (stored && *stored != site.ChangeCount) reloaded = site.ReloadIfChanged();
  }
  if (site.settings_changed) site.StoreSettingsIfFree();
  return reloaded;
}

}  // namespace

FollowedSites FollowStoredSites(Installation& installation) {
  FollowedSites followed;
  std::vector<ProjectRow> rows;
  CSiteList& sites = installation.SiteList;
  ListLock lock(sites.mutex());
  if (!installation.ProjectsDatabase.ReadProjectRows(rows)) return followed;

  std::unordered_set<std::int32_t> stored_ids;
  for (const ProjectRow& row : rows) stored_ids.insert(row.ProjectID);
  std::vector<CSite*> gone;
  for (const auto& site : sites.sites()) {
    if (RunsHere(*site)) continue;
    if (stored_ids.count(site->ProjectID) == 0 || site->removed()) gone.push_back(site.get());
  }
  for (CSite* site : gone) {
    followed.removed.push_back({site->ProjectID, site});
    Unlist(installation, *site);
  }

  for (const ProjectRow& row : rows) {
    if (CSite* listed = sites.Find(row.ProjectID)) {
      if (FollowListed(*listed)) followed.reloaded.push_back(listed);
      continue;
    }
    auto site = std::make_unique<CSite>(installation);
    site->ProjectID = row.ProjectID;
    site->ProjectName = row.ProjectName;
    site->UserName = row.UserName;
    site->UserPassword = row.UserPassword;
    site->DatabaseName = row.DatabaseName;
    // A row whose database is not (or no longer) there is no site yet.
    if (!site->LoadSiteSettings()) continue;
    followed.added.push_back(&sites.Add(std::move(site)));
  }
  return followed;
}

bool FollowSite(Installation& installation, CSite& site) {
  CSiteList& sites = installation.SiteList;
  ListLock lock(sites.mutex());
  if (!sites.Contains(&site)) return false;
  if (RunsHere(site)) return true;
  if (site.removed() || !installation.ProjectsDatabase.ProjectStored(site.ProjectID)) {
    Unlist(installation, site);
    return false;
  }
  FollowListed(site);
  return true;
}

}  // namespace tf
