// Installation: all that one program knows of the installation it runs in:
// the site list, the system database with its reference lists, the
// projects database and the system settings. Each program's start-up makes
// one, opens its databases and hands it to what needs it; a test makes its
// own. Making one opens nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/common/exception_counters.h"
#include "engine/site/projects_database.h"
#include "engine/site/site_list.h"
#include "engine/site/system_settings.h"
#include "engine/store/system_data.h"

namespace tf {

class Installation {
 public:
  Installation();
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // The settings now. A reader keeps the snapshot it took for as long as
  // it needs one consistent view: a change never alters it in place.
  std::shared_ptr<const SystemSettings> settings() const {
    return settings_.load(std::memory_order_acquire);
  }
  // Publishes a changed copy of the current settings and returns it.
  // Changes run one after the other, so none undoes another.
  std::shared_ptr<const SystemSettings> ChangeSettings(
      const std::function<void(SystemSettings&)>& change);

  CSystemData SystemData;
  CProjectsDatabase ProjectsDatabase{*this};
  CExceptionCounters ExceptionCounters;
  // Declared last, so destroyed first: a site's last run still uses the
  // databases and settings above.
  CSiteList SiteList;

 private:
  std::atomic<std::shared_ptr<const SystemSettings>> settings_;
  std::mutex change_mutex_;
};

}  // namespace tf
