#include "engine/common/parallel_parts.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tf {

void RunPartsInParallel(std::size_t count, const std::function<void(std::size_t)>& part) {
  if (count == 0) return;
  // Each part's exception waits here until every thread has been joined.
  std::vector<std::exception_ptr> failures(count);
  auto run = [&](std::size_t i) noexcept {
    try {
      part(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  {
    // Declared after what the parts write to, so that on every way out the
    // helpers are joined before it goes.
    std::vector<std::jthread> helpers;
    helpers.reserve(count - 1);
    try {
      for (std::size_t i = 1; i < count; ++i) helpers.emplace_back(run, i);
    } catch (const std::system_error&) {
      // No more threads to be had: this one runs the parts left.
    }
    run(0);
    for (std::size_t i = helpers.size() + 1; i < count; ++i) run(i);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace tf
