#include "service/logon_throttle.h"

#include <algorithm>

namespace tf::service {

LogonThrottle::Clock::duration LogonThrottle::WaitFor(std::uint32_t address,
                                                      Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = records_.find(address);
  if (found == records_.end() || found->second.not_before <= now) return Clock::duration::zero();
  return found->second.not_before - now;
}

bool LogonThrottle::Failed(std::uint32_t address, Clock::time_point now) {
  std::lock_guard<std::mutex> guard(lock_);
  if (records_.size() >= kMostAddresses && records_.count(address) == 0) ForgetOldest();
  Record& record = records_[address];
  ++record.failures;
  record.last_failure = now;
  int over = record.failures - timing_.free_tries;
  if (over < 0) return false;
  // Doubling stops at the limit, so it never overflows.
  Clock::duration wait = timing_.first_wait;
  for (int i = 0; i < over && wait < timing_.longest_wait; ++i) wait *= 2;
  record.not_before = now + std::min(wait, timing_.longest_wait);
  return over == 0;
}

void LogonThrottle::Succeeded(std::uint32_t address) {
  std::lock_guard<std::mutex> guard(lock_);
  records_.erase(address);
}

void LogonThrottle::ForgetOldest() {
  auto oldest = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
    return a.second.last_failure < b.second.last_failure;
  });
  if (oldest != records_.end()) records_.erase(oldest);
}

}  // namespace tf::service
