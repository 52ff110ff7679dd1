/*
 * Builds a site at its bounds: every text at its width, the most list entries, and both log
 * filters as whole lines filling the bound. Padded makes each entry fixed-width and distinct by
 * putting an index before the fill. FillLargestSite goes through SettingKeys by type, then sets
 * the filters and refills the pattern and page lists from empty. SortedPages gives a form of the
 * pages that two sites share whatever order they list them in, so it can compare a site with its
 * decoded copy.
 */
#include "largest_site.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/logs/log_site.h"
#include "engine/logs/log_stream.h"
#include "engine/site/settings_keys.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"

namespace tf::test {

namespace {

// `prefix` made `size` bytes long, so that every entry differs.
std::string Padded(const std::string& prefix, std::size_t size, char fill) {
  std::string text = prefix;
  // resize pads with `fill`, or cuts a prefix that is longer than `size`, so the result is always
  // exactly `size` bytes.
  text.resize(size, fill);
  return text;
}

// Lines of 98 characters and a "\r\n", as many as the bound takes.
std::string FullFilter(char fill) {
  std::string filter;
  // Each line is 98 bytes plus "\r\n", so 100 in all. A line is added only while it still fits.
  // With a bound of 250000, that makes 2500 lines, which land exactly on the bound and end in a
  // line break.
  for (std::size_t n = 0; filter.size() + 100 <= kMaxLogFilterLength; ++n) {
    filter += Padded(std::to_string(n) + ":", 98, fill) + "\r\n";
  }
  return filter;
}

}  // namespace

void FillLargestSite(CSite& site) {
  // One less than the size constant is the most the decoder keeps; the texts test sees 199 of 250.
  site.ProjectName = std::string(CSite::kProjectNameSize - 1, 'n');
  site.UserName = std::string(CSite::kUserNameSize - 1, 'u');
  site.UserPassword = std::string(CSite::kUserPasswordSize - 1, 'w');
  for (const SettingKey& key : SettingKeys()) {
    switch (key.type) {
      case SettingType::kInteger: *key.integer(site) = -1; break;  // four value bytes
      case SettingType::kReal:
      case SettingType::kDate: *key.real(site) = 45000.5; break;
      // Full paths, as the service takes folders.
      case SettingType::kString: *key.text(site) = "/" + std::string(key.size - 2, 't'); break;
      // Memo settings are left as they are here.
      case SettingType::kMemo: break;
      // The address case sets the site's one address field to all ones, whatever the key.
      case SettingType::kAddress: site.site_address = 0xFFFFFFFF; break;
    }
  }
  // Held to its range by every reader.
  site.settings.DomainCacheSize = kLargestDomainCache;
  // The two fill characters make the include and exclude filters differ.
  site.settings.LogIncludeFilter = FullFilter('i');
  site.settings.LogExcludeFilter = FullFilter('e');
  // Cleared first, so the list ends with exactly kMaxLogFilePatterns streams.
  site.log_streams.clear();
  for (std::size_t n = 0; n < kMaxLogFilePatterns; ++n) {
    site.log_streams.push_back(std::make_unique<CLogStream>(
        Padded("/logs/" + std::to_string(n) + "/", CLogStream::kMaxFilePatternLength, 'p')));
  }
  site.target_pages.clear();
  for (std::size_t n = 0; n < kMaxTargetPages; ++n) {
    CTargetPage page;
    page.Name = Padded("page" + std::to_string(n) + "/", CTargetPage::kNameSize - 1, 'g');
    // Each page gets its own date, one apart, so pages differ in date as well as name.
    page.DateAdded = 45000.25 + static_cast<double>(n);
    site.target_pages.push_back(std::move(page));
  }
  site.target_pages_changed = true;
}

std::vector<std::pair<std::string, TimeValue>> SortedPages(const CSite& site) {
  std::vector<std::pair<std::string, TimeValue>> pages;
  for (const CTargetPage& page : site.target_pages) pages.emplace_back(page.Name, page.DateAdded);
  // Pairs sort by name, then by date.
  std::sort(pages.begin(), pages.end());
  return pages;
}

}  // namespace tf::test
