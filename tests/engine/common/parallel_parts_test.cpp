#include "engine/common/parallel_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

namespace tf {
namespace {

// Every part runs once, and a throw anywhere, the calling thread's part 0
// included while the helpers still run, comes back only after all ended.
TEST(ParallelPartsTest, EveryPartEndsBeforeRunPartsReturnsOrThrows) {
  struct Case {
    std::vector<std::size_t> throwers;
    std::string expected;  // the exception that comes back; empty: none
  };
  const Case cases[] = {{{}, ""}, {{0}, "part 0"}, {{2}, "part 2"}, {{2, 1}, "part 1"}};
  for (const Case& c : cases) {
    std::latch first_started(1);
    std::vector<std::atomic<int>> runs(3);
    auto part = [&](std::size_t i) {
      // The helpers go on after part 0 has begun: with part 0 throwing,
      // they are still running when it does.
      if (i == 0) {
        first_started.count_down();
      } else {
        first_started.wait();
      }
      ++runs[i];
      if (std::count(c.throwers.begin(), c.throwers.end(), i) > 0) {
        throw std::runtime_error("part " + std::to_string(i));
      }
    };
    std::string thrown;
    try {
      RunPartsInParallel(runs.size(), part);
    } catch (const std::runtime_error& error) {
      thrown = error.what();
    }
    EXPECT_EQ(thrown, c.expected);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "part " << i << ", " << thrown;
  }
}

}  // namespace
}  // namespace tf
