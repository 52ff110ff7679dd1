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
  if (Repeats()) {
    Fold();
    next_fold_check_ = kFoldFrom;
  } else {
    // Looked at again once twice as long: a visit that keeps finding new
    // pages costs a linear amount of looking in all.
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

bool SessionPages::Repeats() const {
  std::vector<StepKey> steps;
  steps.reserve(hits_.size());
  for (std::size_t i = 0; i + 1 < hits_.size(); ++i) steps.push_back({hits_[i].page, hits_[i + 1].page});
  auto less = [](const StepKey& a, const StepKey& b) {
    return std::less<const void*>()(a.from, b.from) ||
           (a.from == b.from && std::less<const void*>()(a.to, b.to));
  };
  std::sort(steps.begin(), steps.end(), less);
  std::size_t distinct = std::unique(steps.begin(), steps.end()) - steps.begin();
  return distinct * kRepeatFactor <= hits_.size();
}

FoldedPage& SessionPages::FoldedPageOf(CTextItem* page) {
  auto [at, added] = page_index_.try_emplace(page, folded_.pages.size());
  if (added) folded_.pages.push_back(FoldedPage{page, 0, 0, 0, false});
  return folded_.pages[at->second];
}

std::int32_t SessionPages::FoldedStepOf(CTextItem* from, CTextItem* to) {
  auto [at, added] = step_index_.try_emplace(StepKey{from, to}, folded_.steps.size());
  if (added) folded_.steps.push_back(FoldedStep{from, to, 0});
  return static_cast<std::int32_t>(at->second);
}

void SessionPages::Fold() {
  if (hits_.size() < 2) return;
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
      step = FoldedStepOf(hit.page, next.page);
      folded_.steps[static_cast<std::size_t>(step)].hits += 1;
      if (folded_.first_step < 0) folded_.first_step = step;
    }
    folded_.last_step = step;
  }
  hits_.erase(hits_.begin(), hits_.end() - 1);
}

void SessionPages::RestoreFolded(FoldedHits folded) {
  folded_ = std::move(folded);
  IndexFolded();
}

void SessionPages::IndexFolded() {
  page_index_.clear();
  step_index_.clear();
  for (std::size_t i = 0; i < folded_.pages.size(); ++i) page_index_.emplace(folded_.pages[i].page, i);
  for (std::size_t i = 0; i < folded_.steps.size(); ++i) {
    step_index_.emplace(StepKey{folded_.steps[i].from, folded_.steps[i].to}, i);
  }
}

}  // namespace tf
