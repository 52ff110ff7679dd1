// The site list: every CSite of the program, owned by the list, head first.
// Its lock is re-entrant, and every change of the list raises the busy
// counter so that the console's scheduler tick waits for it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/site/site.h"

namespace tf {

// What the console asks and the service answers when a new site's name is
// taken.
inline constexpr std::string_view kDuplicateNameCaption = "Duplicate project name";
std::string DuplicateNameText(std::string_view name);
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

  // Takes the site at the head of the list.
  CSite& Add(std::unique_ptr<CSite> site);
  // Unlinks the site and destroys it; a site that is not listed is left
  // alone.
  void Remove(CSite* site);
  // Under the lock: the site of that ProjectID, or nullptr.
  CSite* Find(std::int32_t project_id) const;
  // Under the lock: whether the site is still listed.
  bool Contains(const CSite* site) const;
  // Under the lock: whether a site other than `except` has the name,
  // without regard to case.
  bool NameInUse(std::string_view name, const CSite* except) const;
  // Under the lock: the highest ProjectID of the sites other than `except`.
  std::int32_t HighestProjectID(const CSite* except) const;
  // Destroys every site (program exit).
  void Clear();

 private:
  std::recursive_mutex mutex_;
  std::list<std::unique_ptr<CSite>> sites_;
};

}  // namespace tf
