/*
 * Keeps the program's sites in a linked list that owns them, plus two maps (address to list
 * position, ProjectID to site) that Add and Remove update together under the re-entrant lock,
 * raising the generation counter each time. Add, Remove and Clear also hold a BusyScope, and
 * Remove and Clear move sites out first so that they are destroyed only after the lock is
 * released. LockFirst and GiveWay count askers and takers under a separate mutex, so that long
 * work can wait until each waiting LockFirst caller has had the list's lock. New sites get a
 * ProjectID, creation date and database name here, and the folders of their log patterns are
 * created.
 */
#include "engine/site/site_list.h"

#include <algorithm>
#include <limits>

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
  auto it = by_id_.find(project_id);
  return it == by_id_.end() ? nullptr : it->second;
}

bool CSiteList::NameInUse(std::string_view name, const CSite* except) const {
  return std::any_of(sites_.begin(), sites_.end(), [&](const std::unique_ptr<CSite>& site) {
    return site.get() != except && EqualsCaseless(site->ProjectName, name);
  });
}

// Starts at 0, so with no other site listed the result is 0 and a new site gets ProjectID 1.
std::int32_t CSiteList::HighestProjectID(const CSite* except) const {
  std::int32_t highest = 0;
  for (const auto& site : sites_) {
    if (site.get() != except) highest = std::max(highest, site->ProjectID);
  }
  return highest;
}

void CSiteList::Clear() {
  Sites sites;
  {
    BusyScope busy;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sites.swap(sites_);
    places_.clear();
    by_id_.clear();
    ++generation_;
  }
  // Destroyed outside the lock: a site waits for its analysis to let go of it.
}

CSite& CSiteList::Add(std::unique_ptr<CSite> site) {
  BusyScope busy;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // List iterators stay valid while other elements are added or erased, which is what lets places_
  // keep them.
  CSite& added = *sites_.emplace_front(std::move(site));
  places_.emplace(&added, sites_.begin());
  by_id_[added.ProjectID] = &added;
  ++generation_;
  return added;
}

void CSiteList::Remove(CSite* site) {
  std::unique_ptr<CSite> removed;
  {
    BusyScope busy;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto place = places_.find(site);
    if (place == places_.end()) return;
    auto id = by_id_.find(site->ProjectID);
    // If a later Add gave another site the same ProjectID, by_id_ now points at that site and its
    // entry must stay.
    if (id != by_id_.end() && id->second == site) by_id_.erase(id);
    // `removed` outlives the lock_guard's block, so the site is destroyed at the end of the
    // function.
    removed = std::move(*place->second);
    sites_.erase(place->second);
    places_.erase(place);
    ++generation_;
  }
  // Destroyed outside the lock, as in Clear.
}

bool CSiteList::Contains(const CSite* site) const { return places_.count(site) != 0; }

CSite* CSiteList::Listed(const CSite* site) const {
  auto place = places_.find(site);
  return place == places_.end() ? nullptr : place->second->get();
}

std::unique_lock<std::recursive_mutex> CSiteList::LockFirst() {
  {
    std::lock_guard<std::mutex> turns(turns_mutex_);
    ++asked_;
  }
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> turns(turns_mutex_);
    ++taken_;
  }
  turn_taken_.notify_all();
  return lock;
}

void CSiteList::GiveWay() {
  std::unique_lock<std::mutex> turns(turns_mutex_);
  // Only callers that asked before this moment are waited for: with asked_ 5 and taken_ 3, this
  // waits until two more got the lock.
  const std::uint64_t asked = asked_;
  turn_taken_.wait(turns, [&] { return taken_ >= asked; });
}

std::size_t CSiteList::waiting() {
  std::lock_guard<std::mutex> turns(turns_mutex_);
  return static_cast<std::size_t>(asked_ - taken_);
}

bool CSite::SetIdentityDefaults() {
  if (ProjectID < 1) {
    CSiteList& sites = installation_.SiteList;
    std::lock_guard<std::recursive_mutex> lock(sites.mutex());
    const std::int32_t highest = sites.HighestProjectID(this);
    // Past the last number there is none to give: adding the site refuses it.
    ProjectID = highest < std::numeric_limits<std::int32_t>::max() ? highest + 1 : 0;
  }
  if (history.CreationDate == 0) history.CreationDate = NowLocalSeconds();
  // Comes after the ID is set, since the default name is derived from ProjectID.
  if (DatabaseName.empty()) DatabaseName = DefaultDatabaseName(ProjectID);
  return true;
}

bool CSite::SetUpNewSite() {
  SetIdentityDefaults();
  for (const auto& stream : log_streams) {
    std::string_view folder = FolderOf(stream->file_pattern());
    // No folder is created for a bare file name or for the root.
    if (!folder.empty() && folder != "/") CreateDirectoryChain(std::string(folder));
  }
  if (settings.OldLogAction == 3 && !settings.LogFileArchiveDirectory.empty()) {
    CreateDirectoryChain(settings.LogFileArchiveDirectory);
  }
  return true;
}

}  // namespace tf
