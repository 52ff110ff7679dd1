// Work split into parts that run side by side, the calling thread taking
// one of them.
#pragma once

#include <cstddef>
#include <functional>

namespace tf {

// Runs part(0) to part(count - 1): part 0 on the calling thread, each
// other on a helper thread of its own, or after part 0 on the calling
// thread where no thread can be had. Returns only when every part has
// ended, whatever any of them threw, and then rethrows the first
// exception by part number.
void RunPartsInParallel(std::size_t count, const std::function<void(std::size_t)>& part);

}  // namespace tf
