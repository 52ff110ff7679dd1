#include "engine/site/session_pages.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/common/whole_seconds.h"

namespace tf {

namespace {

// A reused visit keeps the storage of this many hits; a crawler's long
// visit does not stay in memory after it closed.
constexpr std::size_t kKeptCapacity = 256;
// Folded when the distinct steps are at most hits / kRepeatFactor.
constexpr std::size_t kRepeatFactor = 16;
// Folded pages and steps are looked through up to this many, then indexed.
constexpr std::size_t kLookedThrough = 8;

// The entry of `key` in `list` (key_of gives an entry's key), added when
// missing; whether it was added. Looked through while the list is short,
// then by `index`, which holds every entry from then on.
template <typename List, typename Key, typename Index, typename KeyOf, typename Make>
std::pair<std::size_t, bool> FindOrAdd(List& list, const Key& key, Index& index, KeyOf key_of,
                                       Make make) {
  if (index.empty() && list.size() < kLookedThrough) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (key_of(list[i]) == key) return {i, false};
    }
    list.push_back(make());
    return {list.size() - 1, true};
  }
  if (index.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) index.emplace(key_of(list[i]), i);
  }
  auto [at, added] = index.try_emplace(key, list.size());
  if (added) list.push_back(make());
  return {at->second, added};
}

}  // namespace

std::int32_t ViewTimeBetween(TimeValue from, TimeValue to) { return WholeSeconds(to - from + 0.5); }

std::size_t SessionPages::StepHash::operator()(const StepKey& key) const {
  std::size_t a = std::hash<const void*>()(key.from);
  std::size_t b = std::hash<const void*>()(key.to);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

void SessionPages::Add(CTextItem* page, TimeValue time) {
  hits_.push_back(SessionPageHit{page, time});
  if (hits_.size() < next_fold_check_) return;
  if (!repeating_) repeating_ = Repeats();
  if (repeating_) {
    const std::size_t folded = hits_.size() - 1;
    repeating_ = Fold() * kRepeatFactor <= folded;
    next_fold_check_ = kFoldFrom;
  } else {
    // Looked at again once twice as long: a visit that keeps finding new
    // pages costs little looking in all.
    next_fold_check_ = hits_.size() * 2;
  }
}

void SessionPages::Clear() {
  hits_.clear();
  if (hits_.capacity() > kKeptCapacity) std::vector<SessionPageHit>().swap(hits_);
  folded_ = FoldedHits{};
  page_index_.clear();
  step_index_.clear();
  next_fold_check_ = kFoldFrom;
  repeating_ = false;
}

SessionPages::ViewTimes SessionPages::Summarize() const {
  std::int64_t sum = folded_.view_time;
  std::int64_t intervals = folded_.intervals;
  for (std::size_t i = 0; i + 1 < hits_.size(); ++i) {
    sum += ViewTimeBetween(hits_[i].time, hits_[i + 1].time);
    ++intervals;
  }
  if (intervals == 0) {
    // A single page was looked at for an assumed 10 seconds.
    sum = 10;
    intervals = 1;
  }
  const std::int64_t average = sum / intervals;
  ViewTimes views;
  views.last = ClampToInt32(average);
  views.count = ClampToInt32(intervals);
  views.total = ClampToInt32(intervals > 1 ? sum + average : sum);
  return views;
}

// Whether the latest kFoldFrom hits take at most a sixteenth as many
// distinct steps; stops counting once there are more.
bool SessionPages::Repeats() const {
  const std::size_t window = std::min(hits_.size(), kFoldFrom);
  const std::size_t most = window / kRepeatFactor;
  std::unordered_map<StepKey, bool, StepHash> seen;
  seen.reserve(most + 1);
  for (std::size_t i = hits_.size() - window; i + 1 < hits_.size(); ++i) {
    seen.try_emplace(StepKey{hits_[i].page, hits_[i + 1].page}, true);
    if (seen.size() > most) return false;
  }
  return true;
}

FoldedPage& SessionPages::FoldedPageOf(CTextItem* page) {
  auto at = FindOrAdd(
      folded_.pages, page, page_index_, [](const FoldedPage& p) { return p.page; },
      [page] { return FoldedPage{page, 0, 0, 0, false}; });
  return folded_.pages[at.first];
}

std::pair<std::int32_t, bool> SessionPages::FoldedStepOf(CTextItem* from, CTextItem* to) {
  auto at = FindOrAdd(
      folded_.steps, StepKey{from, to}, step_index_,
      [](const FoldedStep& s) { return StepKey{s.from, s.to}; },
      [from, to] { return FoldedStep{from, to, 0}; });
  return {static_cast<std::int32_t>(at.first), at.second};
}

std::size_t SessionPages::Fold() {
  std::size_t new_steps = 0;
  if (hits_.size() < 2) return new_steps;
  if (folded_.empty()) FoldedPageOf(hits_.front().page).entry = true;
  for (std::size_t i = 0; i + 1 < hits_.size(); ++i) {
    const SessionPageHit& hit = hits_[i];
    const SessionPageHit& next = hits_[i + 1];
    const std::int32_t view = ViewTimeBetween(hit.time, next.time);
    FoldedPage& page = FoldedPageOf(hit.page);
    page.hits += 1;
    page.view_time += view;
    page.last_time = std::max(page.last_time, hit.time);
    ++folded_.intervals;
    folded_.view_time += view;
    std::int32_t step = -1;
    if (hit.page != next.page) {
      auto [index, added] = FoldedStepOf(hit.page, next.page);
      step = index;
      new_steps += added;
      folded_.steps[static_cast<std::size_t>(step)].hits += 1;
      if (folded_.first_step < 0) folded_.first_step = step;
    }
    folded_.last_step = step;
  }
  hits_.erase(hits_.begin(), hits_.end() - 1);
  return new_steps;
}

void SessionPages::RestoreFolded(FoldedHits folded) {
  folded_ = std::move(folded);
  page_index_.clear();
  step_index_.clear();
  repeating_ = true;
}

}  // namespace tf
