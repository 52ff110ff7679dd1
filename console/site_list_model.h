// The rows of the console's site list: one per site, sorted by name, with
// the texts of the "Last analysis" and "Next analysis" columns. The window
// mirrors this model; it never computes a text itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/host/analysis_host.h"
#include "engine/site/site_follow.h"
#include "engine/common/time_value.h"

namespace tf {
class CSite;
class CSiteList;
}

namespace tf::console {

inline constexpr const char* kNeverAnalysed = "(never)";
inline constexpr const char* kNotScheduled = "(not scheduled)";

// "(never)" for a time not after the minimum date, else the time.
std::string LastAnalysisText(TimeValue last_analysis);
// "(not scheduled)" for 0, else the time.
std::string NextAnalysisText(TimeValue next_run);
// The second column for a site state: the last analysis when idle, else
// "Pending", "Running" or "Stopping".
std::string StateColumnText(std::int32_t state, TimeValue last_analysis);

struct SiteRow {
  CSite* site = nullptr;
  std::string name;
  std::string last_analysis;
  std::string next_analysis;
};

class SiteListModel {
 public:
  // The rows of the sites of that list.
  explicit SiteListModel(CSiteList& sites) : sites_(sites) {}

  // One row per listed site (taken under the site list's lock).
  void Fill(TimeValue now);
  // Adds the site's row in its sorted place and returns its index.
  std::size_t Insert(CSite& site, TimeValue now);
  void Remove(std::size_t index);
  // The site's name changed: its row moves to its new place; returns it.
  std::size_t Rename(std::size_t index);
  // The list followed what other programs stored: removed sites lose their
  // rows, added ones get theirs, reloaded ones show what they hold now.
  void Follow(const FollowedSites& followed, TimeValue now);

  // Applies the scheduler's changes; returns the rows whose texts changed.
  std::vector<std::size_t> Apply(const std::vector<AnalysisHost::ShownChange>& changes);
  // The second column shows "Stopping" at once when a stop is asked.
  void ShowStopping(std::size_t index);

  std::size_t size() const { return rows_.size(); }
  const SiteRow& row(std::size_t index) const { return rows_[index]; }
  CSite* site(std::size_t index) const { return index < rows_.size() ? rows_[index].site : nullptr; }
  // The rows' sites, in row order.
  std::vector<CSite*> Sites() const;
  void Clear() { rows_.clear(); }
  // -1 when the site has no row.
  int IndexOf(const CSite* site) const;

 private:
  std::size_t SortedPlace(const std::string& name) const;
  CSiteList& sites_;
  std::vector<SiteRow> rows_;
};

// What the window's list control shows, row by row, and the fewest edits
// that make it show the model's rows: the rows that stay keep their cells
// unless a text changed. Every cell set costs the control a measure of its
// text, so rewriting a list of thousands of rows for a few changed sites
// kept the window busy for seconds.
class ShownRows {
 public:
  struct Edit {
    enum class Kind { kDelete, kInsert, kSetText } kind;
    std::size_t row;
    int column = 0;           // kSetText: 0 name, 1 last, 2 next analysis
    std::string text;
  };
  // Edits in the order they apply to the control.
  std::vector<Edit> Sync(const SiteListModel& rows);
  // The control was emptied.
  void Clear() { shown_.clear(); }

 private:
  struct Shown {
    const CSite* site;
    std::string texts[3];
  };
  void SetTexts(std::size_t index, const SiteRow& row, std::vector<Edit>& edits);

  std::vector<Shown> shown_;
};

// The row to select after removing row `removed`: the same index, or the
// new last row when the last was removed; -1 when none is left.
int RowAfterRemoval(int removed, int remaining);

}  // namespace tf::console
