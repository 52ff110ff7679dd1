/*
 * Keeps, for each site, the time and state of its last status and whether one is held, with every
 * method under lock_.
 */
#include "service/status_pacer.h"

namespace tf::service {

StatusPacer::Offer StatusPacer::OfferStatus(std::int32_t site_id, std::int32_t state,
                                            Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  auto [found, first] = entries_.try_emplace(site_id);
  Entry& entry = found->second;
  // For example, after a status sent at 0 ms, an offer at 100 ms in the same state is held until
  // 250 ms, while a state change at 100 ms goes out at once.
  if (first || state != entry.last_state || now - entry.last_sent >= kGap) {
    entry.last_sent = now;
    entry.last_state = state;
    entry.held = false;
    return Offer::kSendNow;
  }
  // A site is held only once: later offers before it is sent change nothing, and the caller wakes
  // no sender for them.
  if (entry.held) return Offer::kAlreadyHeld;
  entry.held = true;
  return Offer::kHeld;
}

void StatusPacer::Sent(std::int32_t site_id, std::int32_t state, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  Entry& entry = entries_[site_id];
  entry.last_sent = now;
  entry.last_state = state;
}

std::vector<std::int32_t> StatusPacer::TakeDue(Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::int32_t> due;
  for (auto& [id, entry] : entries_) {
    if (entry.held && now - entry.last_sent >= kGap) {
      entry.held = false;
      due.push_back(id);
    }
  }
  return due;
}

std::optional<StatusPacer::Clock::time_point> StatusPacer::NextDue() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::optional<Clock::time_point> next;
  for (const auto& [id, entry] : entries_) {
    // This is the earliest last_sent plus kGap among held sites, and the sender thread sleeps
    // until then.
    if (entry.held && (!next || entry.last_sent + kGap < *next)) next = entry.last_sent + kGap;
  }
  return next;
}

void StatusPacer::Forget(std::int32_t site_id) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.erase(site_id);
}

}  // namespace tf::service
