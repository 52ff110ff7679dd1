// What one program last read or wrote of a site: the base against which
// its own changes are told apart from what other programs stored since.
// When another program stored the site (its ChangeCount moved on), the
// site takes everything stored and then puts back only what this program
// changed itself; so neither program's work undoes the other's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/site/settings_keys.h"
#include "engine/site/site_settings.h"

namespace tf {

struct StoredSite {
  std::string ProjectName;
  std::string UserName;
  std::string UserPassword;
  SiteSettings settings;
  RunHistory history;
  std::uint32_t address = 0;
  // The log file patterns in list order (their places in the logs belong
  // to the runs, which store them under the site's lock).
  std::vector<std::string> patterns;

  SiteFields fields() { return {&settings, &history, &address}; }
};

}  // namespace tf
