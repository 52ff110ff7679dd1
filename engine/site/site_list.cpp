#include "engine/site/site_list.h"

#include <algorithm>

#include "engine/common/ascii.h"
#include "engine/common/busy.h"
#include "engine/common/files.h"
#include "engine/common/path.h"
#include "engine/site/installation.h"

namespace tf {

std::string DuplicateNameText(std::string_view name) {
  return "An existing project already has the name '" + std::string(name) +
         "'.\nPlease choose a different name for this project.";
}

std::string RemovedElsewhereText(std::string_view name) {
  return "The project '" + std::string(name) + "' was removed by another program.";
}

CSiteList::~CSiteList() { Clear(); }

CSite* CSiteList::Find(std::int32_t project_id) const {
  for (const auto& site : sites_) {
    if (site->ProjectID == project_id) return site.get();
  }
  return nullptr;
}

bool CSiteList::NameInUse(std::string_view name, const CSite* except) const {
  return std::any_of(sites_.begin(), sites_.end(), [&](const std::unique_ptr<CSite>& site) {
    return site.get() != except && EqualsCaseless(site->ProjectName, name);
  });
}

std::int32_t CSiteList::HighestProjectID(const CSite* except) const {
  std::int32_t highest = 0;
  for (const auto& site : sites_) {
    if (site.get() != except) highest = std::max(highest, site->ProjectID);
  }
  return highest;
}

void CSiteList::Clear() {
  std::list<std::unique_ptr<CSite>> sites;
  {
    BusyScope busy;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sites.swap(sites_);
  }
  // Destroyed outside the lock: a site waits for its analysis to let go of it.
}

CSite& CSiteList::Add(std::unique_ptr<CSite> site) {
  BusyScope busy;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return *sites_.emplace_front(std::move(site));
}

void CSiteList::Remove(CSite* site) {
  std::unique_ptr<CSite> removed;
  {
    BusyScope busy;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = std::find_if(sites_.begin(), sites_.end(),
                           [site](const std::unique_ptr<CSite>& s) { return s.get() == site; });
    if (it == sites_.end()) return;
    removed = std::move(*it);
    sites_.erase(it);
  }
  // Destroyed outside the lock, as in Clear.
}

bool CSiteList::Contains(const CSite* site) const {
  return std::any_of(sites_.begin(), sites_.end(),
                     [site](const std::unique_ptr<CSite>& s) { return s.get() == site; });
}

bool CSite::SetIdentityDefaults() {
  if (ProjectID < 1) {
    CSiteList& sites = installation_.SiteList;
    std::lock_guard<std::recursive_mutex> lock(sites.mutex());
    ProjectID = sites.HighestProjectID(this) + 1;
  }
  if (history.CreationDate == 0) history.CreationDate = NowLocalSeconds();
  if (DatabaseName.empty()) DatabaseName = DefaultDatabaseName(ProjectID);
  return true;
}

bool CSite::SetUpNewSite() {
  SetIdentityDefaults();
  for (const auto& stream : log_streams) {
    std::string_view folder = FolderOf(stream->file_pattern());
    if (!folder.empty() && folder != "/") CreateDirectoryChain(std::string(folder));
  }
  if (settings.OldLogAction == 3 && !settings.LogFileArchiveDirectory.empty()) {
    CreateDirectoryChain(settings.LogFileArchiveDirectory);
  }
  return true;
}

}  // namespace tf
