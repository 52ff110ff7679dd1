/*
 * Keeps a mutex-guarded set of marked site ids; Clear wakes all waiters, and WaitUntilClear blocks
 * until its site id is no longer in the set.
 */
#include "service/report_marks.h"

namespace tf::service {

bool ReportMarks::Mark(std::int32_t site_id) {
  std::lock_guard<std::mutex> guard(lock_);
  return marked_.insert(site_id).second;
}

void ReportMarks::Clear(std::int32_t site_id) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    marked_.erase(site_id);
  }
  // Notified after the lock is released.
  cleared_.notify_all();
}

bool ReportMarks::IsMarked(std::int32_t site_id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return marked_.count(site_id) != 0;
}

void ReportMarks::WaitUntilClear(std::int32_t site_id) {
  std::unique_lock<std::mutex> lock(lock_);
  cleared_.wait(lock, [&] { return marked_.count(site_id) == 0; });
}

}  // namespace tf::service
