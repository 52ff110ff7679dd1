/*
 * Keeps the console's site list as a vector of rows sorted by NameBefore, each with a site pointer
 * and the three column texts. Fill builds it under the site list's lock, Insert, Rename and Follow
 * keep the order, and Apply and ShowStopping rewrite texts in place. ShownRows compares these rows
 * with what the control shows and emits, in order, the edits that bring the control level with
 * them.
 */
#include "console/site_list_model.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "engine/common/ascii.h"
#include "engine/common/display.h"
#include "engine/common/shared_figure.h"
#include "engine/site/site.h"
#include "engine/site/site_list.h"

namespace tf::console {

namespace {

// The list sorts as the desktop's list controls do: without regard to
// case, then by bytes so the order is total.
bool NameBefore(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return ToLowerAscii(c); };
  // Case is ignored first, so "abc" sorts before "ABD". Names equal but for case fall back to
  // bytes, so "Abc" comes before "abc".
  auto caseless = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) < lower(y); });
  if (caseless) return true;
  if (EqualsCaseless(a, b)) return a < b;
  return false;
}

// The second column follows the site's state and last scan date, and the third its next run
// counted from now.
SiteRow MakeRow(CSite& site, TimeValue now) {
  return {&site, site.ProjectName,
          StateColumnText(site.state, ReadFigure(site.history.LastScanDate)),
          NextAnalysisText(NextScheduledRun(site, now))};
}

}  // namespace

std::string LastAnalysisText(TimeValue last_analysis) {
  return last_analysis > MinimumDate() ? FormatDateOrEmpty(last_analysis) : kNeverAnalysed;
}

std::string NextAnalysisText(TimeValue next_run) {
  return next_run == 0 ? kNotScheduled : FormatDateOrEmpty(next_run);
}

std::string StateColumnText(std::int32_t state, TimeValue last_analysis) {
  switch (state) {
    case kSitePending: return "Pending";
    case kSiteRunning: return "Running";
    case kSiteStopping: return "Stopping";
    default: return LastAnalysisText(last_analysis);
  }
}

// Each site goes through Insert, so the rows end sorted whatever order the site list keeps.
void SiteListModel::Fill(TimeValue now) {
  rows_.clear();
  std::lock_guard<std::recursive_mutex> lock(sites_.mutex());
  for (const auto& site : sites_.sites()) Insert(*site, now);
}

// The rows must already be sorted. upper_bound finds the first row that sorts after the name, so
// an equal name goes after its twin: with rows "alpha" and "beta", the name "Beta" lands at 1 and
// "beta" at 2.
std::size_t SiteListModel::SortedPlace(const std::string& name) const {
  auto place = std::upper_bound(rows_.begin(), rows_.end(), name,
                                [](const std::string& n, const SiteRow& row) { return NameBefore(n, row.name); });
  return static_cast<std::size_t>(place - rows_.begin());
}

std::size_t SiteListModel::Insert(CSite& site, TimeValue now) {
  SiteRow row = MakeRow(site, now);
  std::size_t place = SortedPlace(row.name);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(place), std::move(row));
  return place;
}

void SiteListModel::Remove(std::size_t index) {
  if (index < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t SiteListModel::Rename(std::size_t index) {
  // at() throws for an index past the end. The row leaves the vector before its place is sought,
  // so the search runs over sorted rows without it. Its texts other than the name are kept.
  SiteRow row = std::move(rows_.at(index));
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  row.name = row.site->ProjectName;
  std::size_t place = SortedPlace(row.name);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(place), std::move(row));
  return place;
}

void SiteListModel::Follow(const FollowedSites& followed, TimeValue now) {
  // A reloaded site is taken out and put back, so both its place and its texts follow what it
  // holds now. Sites with no row are skipped.
  for (const UnlistedSite& removed : followed.removed) {
    int index = IndexOf(removed.site);
    if (index >= 0) Remove(static_cast<std::size_t>(index));
  }
  for (CSite* site : followed.added) Insert(*site, now);
  for (CSite* site : followed.reloaded) {
    int index = IndexOf(site);
    if (index < 0) continue;
    Remove(static_cast<std::size_t>(index));
    Insert(*site, now);
  }
}

std::vector<std::size_t> SiteListModel::Apply(
    const std::vector<AnalysisHost::ShownChange>& changes) {
  std::vector<std::size_t> changed;
  for (const AnalysisHost::ShownChange& change : changes) {
    // The texts come from the change's state and next run. A row whose texts come out the same is
    // not returned.
    int index = IndexOf(change.site);
    if (index < 0) continue;
    SiteRow& row = rows_[static_cast<std::size_t>(index)];
    std::string last = StateColumnText(change.state, ReadFigure(change.site->history.LastScanDate));
    std::string next = NextAnalysisText(change.next_run);
    if (last == row.last_analysis && next == row.next_analysis) continue;
    row.last_analysis = std::move(last);
    row.next_analysis = std::move(next);
    changed.push_back(static_cast<std::size_t>(index));
  }
  return changed;
}

void SiteListModel::ShowStopping(std::size_t index) {
  // A busy state never reads the date, hence 0. The next-analysis column stays as it was.
  if (index < rows_.size()) rows_[index].last_analysis = StateColumnText(kSiteStopping, 0);
}

std::vector<CSite*> SiteListModel::Sites() const {
  std::vector<CSite*> sites;
  sites.reserve(rows_.size());
  for (const SiteRow& row : rows_) sites.push_back(row.site);
  return sites;
}

int SiteListModel::IndexOf(const CSite* site) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].site == site) return static_cast<int>(i);
  }
  return -1;
}

// A shown row whose site has left the model is deleted and its index checked again. A missing or
// different site gets a new row, and leftover rows go from the end. With A,B shown against a model
// of B,A, B is inserted at 0, A is kept at 1, and the old B is deleted at 2.
std::vector<ShownRows::Edit> ShownRows::Sync(const SiteListModel& rows) {
  std::vector<Edit> edits;
  std::unordered_set<const CSite*> listed;
  for (std::size_t i = 0; i < rows.size(); ++i) listed.insert(rows.row(i).site);
  std::size_t i = 0;
  while (i < rows.size()) {
    const SiteRow& row = rows.row(i);
    if (i < shown_.size() && shown_[i].site != row.site && listed.count(shown_[i].site) == 0) {
      edits.push_back({Edit::Kind::kDelete, i, 0, {}});
      shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (i >= shown_.size() || shown_[i].site != row.site) {
      edits.push_back({Edit::Kind::kInsert, i, 0, {}});
      shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(i), Shown{row.site, {}});
    }
    SetTexts(i, row, edits);
    ++i;
  }
  while (shown_.size() > rows.size()) {
    edits.push_back({Edit::Kind::kDelete, shown_.size() - 1, 0, {}});
    shown_.pop_back();
  }
  return edits;
}

void ShownRows::SetTexts(std::size_t index, const SiteRow& row, std::vector<Edit>& edits) {
  const std::string* texts[3] = {&row.name, &row.last_analysis, &row.next_analysis};
  for (int column = 0; column < 3; ++column) {
    std::string& shown = shown_[index].texts[column];
    // A new row's cells are empty; an empty text needs no cell set.
    if (shown == *texts[column]) continue;
    shown = *texts[column];
    edits.push_back({Edit::Kind::kSetText, index, column, shown});
  }
}

// Removing row 4 of 5 leaves 4 rows, so row 3 is chosen.
int RowAfterRemoval(int removed, int remaining) {
  if (remaining <= 0) return -1;
  return std::min(removed, remaining - 1);
}

}  // namespace tf::console
