// The sites whose reports the service is writing on a console's request.
// The reports are written without the site list's lock, so that the
// scheduler and the other consoles go on; a mark keeps everything else that
// would change or run the site waiting until they are written. Marks are
// set and cleared under the site list's lock, and never waited for under
// it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace tf::service {

class ReportMarks {
 public:
  // False when the site is marked already.
  bool Mark(std::int32_t site_id);
  void Clear(std::int32_t site_id);
  bool IsMarked(std::int32_t site_id) const;
  void WaitUntilClear(std::int32_t site_id);

 private:
  mutable std::mutex lock_;
  std::condition_variable cleared_;
  std::set<std::int32_t> marked_;
};

}  // namespace tf::service
