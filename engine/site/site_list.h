// The site list: every CSite of the program, owned by the list, head first.
// Its lock is re-entrant, and every change of the list raises the busy
// counter so that the console's scheduler tick waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/site/site.h"

namespace tf {

// What the console asks and the service answers when a new site's name is
// taken.
inline constexpr std::string_view kDuplicateNameCaption = "Duplicate project name";
std::string DuplicateNameText(std::string_view name);
// What a site without a name is refused with.
inline constexpr std::string_view kMissingNameText = "You must specify a project name";
// What a program says of a site that another program removed meanwhile.
std::string RemovedElsewhereText(std::string_view name);

class CSiteList {
 public:
  CSiteList() = default;
  ~CSiteList();
  CSiteList(const CSiteList&) = delete;
  CSiteList& operator=(const CSiteList&) = delete;

  // Guards the list itself and the sites' place in it: hold it while
  // walking sites() or using a site found in it, so that the site is not
  // removed meanwhile.
  std::recursive_mutex& mutex() { return mutex_; }
  const std::list<std::unique_ptr<CSite>>& sites() const { return sites_; }

  // The lock for work that must not wait for long work on the list (a
  // console's command to the service): long work gives way to it (GiveWay).
  std::unique_lock<std::recursive_mutex> LockFirst();
  // Between two steps of long work, with the lock released: waits until
  // every LockFirst that was waiting has had the lock. A plain lock would
  // go to whoever asks first after the release, which is the long work's
  // own next step far more often than a waiting thread that must wake.
  void GiveWay();
  // How many LockFirst callers wait for the lock now.
  std::size_t waiting();

  // Takes the site at the head of the list. Its ProjectID stays as it is
  // while it is listed, and no other listed site has it.
  CSite& Add(std::unique_ptr<CSite> site);
  // Unlinks the site and destroys it; a site that is not listed is left
  // alone.
  void Remove(CSite* site);
  // Under the lock: the site of that ProjectID, or nullptr.
  CSite* Find(std::int32_t project_id) const;
  // Under the lock: whether the site is still listed (a site that left the
  // list is only compared, never touched).
  bool Contains(const CSite* site) const;
  // Under the lock: the listed site at that address, or nullptr.
  CSite* Listed(const CSite* site) const;
  std::size_t size() const { return sites_.size(); }
  // Under the lock: whether a site other than `except` has the name,
  // without regard to case.
  bool NameInUse(std::string_view name, const CSite* except) const;
  // Under the lock: the highest ProjectID of the sites other than `except`.
  std::int32_t HighestProjectID(const CSite* except) const;
  // Destroys every site (program exit).
  void Clear();
  // Under the lock: counts the changes of the list, so that whoever keeps
  // something per site knows when to look for sites that left.
  std::uint64_t generation() const { return generation_; }

 private:
  using Sites = std::list<std::unique_ptr<CSite>>;

  std::recursive_mutex mutex_;
  Sites sites_;
  // Every listed site by its address and by its ProjectID.
  std::unordered_map<const CSite*, Sites::iterator> places_;
  std::unordered_map<std::int32_t, CSite*> by_id_;
  std::uint64_t generation_ = 0;

  // LockFirst's callers: how many asked and how many got the lock.
  std::mutex turns_mutex_;
  std::condition_variable turn_taken_;
  std::uint64_t asked_ = 0;
  std::uint64_t taken_ = 0;
};

}  // namespace tf
