// The page hits of one visit, in the order they came, and what a closing
// visit counts of them: each page's session hits and view time, the entry
// and exit pages, and the steps from one page to the next.
//
// A long visit that keeps coming back to the same few pages has its
// earlier hits folded into those sums: a monitor that never pauses for half
// an hour is one visit of hundreds of thousands of hits over a handful of
// pages, and keeps one entry per page and per step instead of one per hit.
// A visit that keeps finding new pages (a crawler's) keeps its hits, which
// are then the smaller record. Folded or not, a visit counts the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/common/time_value.h"

namespace tf {

class CTextItem;

struct SessionPageHit {
  CTextItem* page = nullptr;
  TimeValue time = 0;
};

// One page's share of the folded hits.
struct FoldedPage {
  CTextItem* page = nullptr;
  std::int32_t hits = 0;
  std::int64_t view_time = 0;  // seconds, of those hits
  TimeValue last_time = 0;     // its latest hit
  bool entry = false;          // it holds the visit's first hit
};

// One step between two different pages, and how often the folded hits
// took it.
struct FoldedStep {
  CTextItem* from = nullptr;
  CTextItem* to = nullptr;
  std::int32_t hits = 0;
};

// What the folded hits add up to. The hit after the last folded one is
// always kept unfolded, so the view time of every folded hit is known.
struct FoldedHits {
  bool empty() const { return intervals == 0; }

  std::vector<FoldedPage> pages;  // in the order each page first came
  std::vector<FoldedStep> steps;  // in the order each step was first taken
  std::int64_t intervals = 0;     // between hits, the last into the kept hit
  std::int64_t view_time = 0;     // the sum of those intervals' view times
  // Which step was the visit's first, and the one into the kept hit (an
  // index into steps, or -1 when that pair of hits was one page twice).
  std::int32_t first_step = -1;
  std::int32_t last_step = -1;
};

class SessionPages {
 public:
  // The visit's view times: count is the number of intervals between hits
  // (1 when there is none), total the visit's view time; the last hit is
  // taken to have been viewed for the average interval (10 seconds when
  // the visit is one hit).
  struct ViewTimes {
    std::int32_t count = 1;
    std::int32_t total = 10;
    std::int32_t last = 10;
  };

  // Appends a hit; may fold the earlier ones.
  void Add(CTextItem* page, TimeValue time);
  bool empty() const { return hits_.empty() && folded_.empty(); }
  // The hits not folded, in order.
  const std::vector<SessionPageHit>& recent() const { return hits_; }
  const FoldedHits& folded() const { return folded_; }
  // Forgets every hit; keeps a little storage for the next visit.
  void Clear();

  ViewTimes Summarize() const;

  // count(page, hits, view_time, time, entry, exit) for every share of the
  // visit's page hits: each folded page once, then each recent hit (time
  // is the latest hit of the share, view_time its seconds).
  template <typename Count>
  void ForEachPage(const ViewTimes& views, Count count) const;
  // step(from, to, hits, entry, exit) for every step between two different
  // pages, in the order they were first taken: the folded ones, then those
  // of the recent hits one by one. entry marks the visit's first step, exit
  // its last pair of hits, when that was a step.
  template <typename Step>
  void ForEachStep(Step step) const;

  // A saved visit: its folded hits first (items known), then its recent
  // hits through Add.
  void RestoreFolded(FoldedHits folded);

  // From this many hits on a visit is looked at for folding; its hits are
  // folded when the distinct steps of its latest kFoldFrom hits are at most
  // a sixteenth of them, and again every kFoldFrom hits while each fold
  // adds at most that many new steps.
  static constexpr std::size_t kFoldFrom = 4096;

 private:
  struct StepKey {
    CTextItem* from;
    CTextItem* to;
    bool operator==(const StepKey&) const = default;
  };
  struct StepHash {
    std::size_t operator()(const StepKey& key) const;
  };

  bool Repeats() const;
  // Folds all hits but the last; the number of steps it found new.
  std::size_t Fold();
  FoldedPage& FoldedPageOf(CTextItem* page);
  // The step's index, and whether it was new.
  std::pair<std::int32_t, bool> FoldedStepOf(CTextItem* from, CTextItem* to);

  std::vector<SessionPageHit> hits_;
  FoldedHits folded_;
  // The folded pages and steps by key, once there are more than a few:
  // until then they are looked through, which is quicker.
  std::unordered_map<CTextItem*, std::size_t> page_index_;
  std::unordered_map<StepKey, std::size_t, StepHash> step_index_;
  std::size_t next_fold_check_ = kFoldFrom;
  bool repeating_ = false;  // the last look or fold found the visit repeating
};

// --- Templates --------------------------------------------------------------------

// The view time of hit i of the recent hits, whose next hit is i + 1.
std::int32_t ViewTimeBetween(TimeValue from, TimeValue to);

template <typename Count>
void SessionPages::ForEachPage(const ViewTimes& views, Count count) const {
  for (const FoldedPage& page : folded_.pages) {
    count(*page.page, page.hits, page.view_time, page.last_time, page.entry, false);
  }
  for (std::size_t i = 0; i < hits_.size(); ++i) {
    const bool last = i + 1 == hits_.size();
    const std::int32_t view = last ? views.last : ViewTimeBetween(hits_[i].time, hits_[i + 1].time);
    count(*hits_[i].page, 1, view, hits_[i].time, i == 0 && folded_.empty(), last);
  }
}

template <typename Step>
void SessionPages::ForEachStep(Step step) const {
  bool first = true;
  for (std::size_t k = 0; k < folded_.steps.size(); ++k) {
    const FoldedStep& s = folded_.steps[k];
    const bool exit = hits_.size() < 2 && static_cast<std::int32_t>(k) == folded_.last_step;
    step(*s.from, *s.to, s.hits, static_cast<std::int32_t>(k) == folded_.first_step, exit);
  }
  if (!folded_.steps.empty()) first = false;
  for (std::size_t i = 0; i + 1 < hits_.size(); ++i) {
    if (hits_[i].page == hits_[i + 1].page) continue;
    step(*hits_[i].page, *hits_[i + 1].page, 1, first, i + 2 == hits_.size());
    first = false;
  }
}

}  // namespace tf
