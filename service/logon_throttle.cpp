#include "service/logon_throttle.h"

#include <algorithm>

namespace tf::service {

LogonThrottle::Turn::~Turn() {
  if (throttle_ != nullptr) throttle_->GiveBack(source_);
}

std::optional<LogonThrottle::Turn> LogonThrottle::TakeTurn(LogonSource source,
                                                           Clock::time_point deadline,
                                                           const std::atomic<bool>& stopping) {
  std::unique_lock<std::mutex> lock(lock_);
  if (records_.size() >= kMostSources && records_.count(source) == 0) ForgetOldest();
  // A record is not forgotten while in use, and the map keeps its nodes in
  // place, so the reference holds across the waits.
  Record& record = records_[source];
  ++record.waiting;
  for (;;) {
    if (stopping) break;
    const Clock::time_point now = Clock::now();
    if (!record.checking && record.not_before <= now) {
      --record.waiting;
      record.checking = true;
      return Turn(this, source);
    }
    if (now >= deadline) break;
    // A check under way ends with a new wait or none: look again then.
    turn_given_back_.wait_until(lock, record.checking ? deadline : std::min(record.not_before,
                                                                           deadline));
  }
  --record.waiting;
  ForgetIfIdle(source);
  return std::nullopt;
}

void LogonThrottle::WakeAll() {
  // Under the lock: a waiter is either before its look at the stop flag or
  // already waiting, never in between.
  std::lock_guard<std::mutex> guard(lock_);
  turn_given_back_.notify_all();
}

void LogonThrottle::GiveBack(LogonSource source) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = records_.find(source);
    if (found == records_.end()) return;
    found->second.checking = false;
    ForgetIfIdle(source);
  }
  turn_given_back_.notify_all();
}

LogonThrottle::Clock::duration LogonThrottle::WaitFor(LogonSource source, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = records_.find(source);
  if (found == records_.end() || found->second.not_before <= now) return Clock::duration::zero();
  return found->second.not_before - now;
}

LogonThrottle::Failure LogonThrottle::Failed(LogonSource source, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  if (records_.size() >= kMostSources && records_.count(source) == 0) ForgetOldest();
  Record& record = records_[source];
  ++record.failures;
  record.last_failure = now;
  int over = record.failures - timing_.free_tries;
  if (over < 0) return Failure::kFreeTry;
  // Doubling stops at the limit, so it never overflows.
  Clock::duration wait = timing_.first_wait;
  for (int i = 0; i < over && wait < timing_.longest_wait; ++i) wait *= 2;
  record.not_before = now + std::min(wait, timing_.longest_wait);
  return over == 0 ? Failure::kWaitsBegin : Failure::kInBurst;
}

void LogonThrottle::Succeeded(LogonSource source) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = records_.find(source);
  if (found == records_.end()) return;
  found->second.failures = 0;
  found->second.not_before = Clock::time_point{};
  ForgetIfIdle(source);
}

void LogonThrottle::ForgetIfIdle(LogonSource source) {
  auto found = records_.find(source);
  if (found != records_.end() && found->second.failures == 0 && !found->second.in_use()) {
    records_.erase(found);
  }
}

void LogonThrottle::ForgetOldest() {
  auto oldest = records_.end();
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->second.in_use()) continue;
    if (oldest == records_.end() || it->second.last_failure < oldest->second.last_failure) {
      oldest = it;
    }
  }
  if (oldest != records_.end()) records_.erase(oldest);
}

}  // namespace tf::service
