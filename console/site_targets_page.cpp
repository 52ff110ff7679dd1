/*
 * Turns target pages typed by the user into stored names and moves the site's target list between
 * the page and the site. An entered address has its scheme and its recognised host removed. The
 * page's rows are read under the site lock and written back by matching names without regard to
 * case, so existing entries keep their dates. Two option bits, a page limit, a lock while the site
 * is not idle, and the page's message texts complete the page.
 */
#include "console/site_targets_page.h"

#include <algorithm>
#include <strings.h>

#include "engine/common/ascii.h"
#include "engine/site/site.h"
#include "engine/site/site_bounds.h"

namespace tf::console {

namespace {

bool EndsCaseless(std::string_view text, std::string_view ending) {
  // The size check comes first, so substr never starts past the end of the text.
  return text.size() >= ending.size() &&
         EqualsCaseless(text.substr(text.size() - ending.size()), ending);
}

// A first path part counts as a host only when it ends in one of these suffixes, e.g.
// "shop.de/a.htm" loses "shop.de" while "docs/a.htm" is kept whole.
bool HasHostEnding(std::string_view part) {
  static constexpr std::string_view kEndings[] = {
      ".com", ".org", ".edu", ".net", ".biz", ".gov", ".mil", ".uk", ".se", ".om", ".nl",
      ".mx",  ".jp",  ".is",  ".il",  ".ie",  ".gr",  ".dk",  ".de", ".ca", ".au", ".info"};
  return std::any_of(std::begin(kEndings), std::end(kEndings),
                     [&](std::string_view ending) { return EndsCaseless(part, ending); });
}

}  // namespace

std::string NormalizeTargetPage(std::string_view text) {
  std::string_view rest = text;
  bool scheme = false;
  if (std::size_t at = rest.find("://"); at != std::string_view::npos) {
    rest = rest.substr(at + 3);
    scheme = true;
  }
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) {
    if (scheme) rest = {};
  } else if (scheme || HasHostEnding(rest.substr(0, slash))) {
    rest = rest.substr(slash);
  }
  // Only one leading '/' is removed.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return CutField(TrimRight(rest), kTargetNameSize);
}

TargetOptions FillTargetOptions(const CSite& site) {
  // Bit 0x1 is log_from_searches and bit 0x2 is by_search_engine.
  return {(site.settings.TargetPageOptions & 0x1) != 0, (site.settings.TargetPageOptions & 0x2) != 0};
}

std::vector<std::string> TargetRows(CSite& site) {
  std::vector<std::string> rows;
  {
    // Names are copied under the lock and sorted after it is released, so the lock is held only
    // briefly; strcasecmp compares the names ignoring case.
    SiteLockGuard lock(site);
    for (const CTargetPage& page : site.target_pages) rows.push_back(page.Name);
  }
  std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return rows;
}

void StoreTargets(const TargetOptions& options, const std::vector<std::string>& rows, CSite& site,
                  TimeValue now) {
  std::int32_t& bits = site.settings.TargetPageOptions;
  // Only bits 0x1 and 0x2 are rewritten, other option bits are kept, and this write happens before
  // the lock is taken.
  bits = (bits & ~0x3) | (options.log_from_searches ? 0x1 : 0) | (options.by_search_engine ? 0x2 : 0);
  SiteLockGuard lock(site);
  auto& pages = site.target_pages;
  std::vector<bool> keep(pages.size(), false);
  std::vector<CTargetPage> added;
  for (const std::string& row : rows) {
    std::string name = CutField(row, kTargetNameSize);
    // A row that is empty once cut to size adds nothing.
    if (name.empty()) continue;
    auto found = std::find_if(pages.begin(), pages.end(),
                              [&](const CTargetPage& page) { return EqualsCaseless(page.Name, name); });
    if (found != pages.end()) {
      // A match keeps its DateAdded and takes the row's spelling.
      found->Name = name;
      keep[static_cast<std::size_t>(found - pages.begin())] = true;
      continue;
    }
    auto again = std::find_if(added.begin(), added.end(),
                              [&](const CTargetPage& page) { return EqualsCaseless(page.Name, name); });
    if (again != added.end()) {
      again->Name = name;
      continue;
    }
    CTargetPage page;
    page.Name = name;
    page.DateAdded = now;
    added.push_back(page);
  }
  // With new rows "a" then "b", the list becomes "b", "a" followed by the kept old entries in
  // their old order.
  std::vector<CTargetPage> kept(added.rbegin(), added.rend());  // newest at the head
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (keep[i]) kept.push_back(pages[i]);
  }
  auto same_name = [](const CTargetPage& a, const CTargetPage& b) { return a.Name == b.Name; };
  // The names are compared with regard to case and the lengths are compared too, so a changed
  // spelling, order or count sets the flag; this code never clears it.
  if (!std::equal(pages.begin(), pages.end(), kept.begin(), kept.end(), same_name)) {
    site.target_pages_changed = true;
  }
  pages = std::move(kept);
}

bool MayAddTargetPage(std::size_t count) {
  if (count < kMaxTargetPages) return true;
  ShowPageMessage({TooManyTargetPagesText(), "Too many target pages", MessageIcon::kExclamation,
                   MessageButtons::kOk});
  return false;
}

// Any state other than kSiteIdle locks the list.
bool TargetsLocked(const CSite& site) { return site.state.load() != kSiteIdle; }

PageMessage TargetsLockedMessage() {
  return {"You cannot modify the target page list while an analysis is running.",
          "Change not allowed", MessageIcon::kError, MessageButtons::kOk};
}

PageMessage ConfirmTargetRemoval(std::string_view name) {
  return {"Remove " + std::string(name) + "\n\nAre you sure?", "Confirm target removal",
          MessageIcon::kQuestion, MessageButtons::kOkCancel};
}

}  // namespace tf::console
