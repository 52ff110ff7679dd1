// One opening of a site's property sheet, without its windows. The pages
// write into the site as they are left; what they may change is remembered
// as it was when the sheet opened, so that Cancel puts the site back and
// only OK keeps the pages' work. What a button did at once stays done, as
// the user saw it happen: a download and its date, a reset of the
// statistics or of the download date, reports generated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/site/site.h"

namespace tf::console {

class SiteSheetEdit {
 public:
  explicit SiteSheetEdit(CSite& site);
  SiteSheetEdit(const SiteSheetEdit&) = delete;
  SiteSheetEdit& operator=(const SiteSheetEdit&) = delete;

  CSite& site() const { return site_; }

  // The Log files page's "Remove": the stream leaves the site's list but is
  // kept, with its place in its logs, until the sheet ends.
  void RemoveStream(const CLogStream& stream);
  // "Reset all stored site hit statistics": at once, the removed streams'
  // places in their logs too. False when the site could not be reset (its
  // error text says why); nothing is changed then.
  bool ResetStatistics();
  // Cancel: the site as the sheet found it, but for what buttons did. True
  // when something was put back in a site that was stored while the sheet
  // was open (a reset stores it): the caller stores it again, so that what
  // is stored is the site too.
  bool Restore();

 private:
  bool StreamsChanged() const;

  struct Stream {
    const CLogStream* stream;
    std::string pattern;
    bool active;
  };

  CSite& site_;
  std::string project_name_, user_name_, user_password_, normalized_domain_;
  std::uint32_t site_address_;
  SiteSettings settings_;
  std::vector<Stream> streams_;
  std::vector<CTargetPage> target_pages_;
  bool target_pages_changed_;
  bool settings_changed_;
  std::int32_t change_count_;
  std::int32_t cache_tries_, cache_hits_;
  // What "Remove" took out of the site's list.
  LogStreamList removed_;
};

}  // namespace tf::console
