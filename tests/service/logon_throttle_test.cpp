// The waits that slow password guessing from one address.
#include "service/logon_throttle.h"

#include <gtest/gtest.h>

namespace tf::service {
namespace {

using namespace std::chrono_literals;

TEST(LogonThrottleTest, WaitsBeginAfterTheFreeTriesAndDoubleUpToTheLimit) {
  LogonThrottle throttle({5, 1s, 60s});
  const auto now = LogonThrottle::Clock::time_point{} + 24h;
  constexpr std::uint32_t kGuesser = 0x0200007F, kOther = 0x0300007F;
  for (int i = 1; i < 5; ++i) {
    EXPECT_FALSE(throttle.Failed(kGuesser, now)) << i;
    EXPECT_EQ(throttle.WaitFor(kGuesser, now), 0s) << i;
  }
  EXPECT_TRUE(throttle.Failed(kGuesser, now));  // the fifth: told once
  EXPECT_EQ(throttle.WaitFor(kGuesser, now), 1s);
  for (auto wait : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
    EXPECT_FALSE(throttle.Failed(kGuesser, now));
    EXPECT_EQ(throttle.WaitFor(kGuesser, now), wait);
  }
  EXPECT_EQ(throttle.WaitFor(kGuesser, now + 45s), 15s);
  EXPECT_EQ(throttle.WaitFor(kGuesser, now + 60s), 0s);
  EXPECT_EQ(throttle.WaitFor(kOther, now), 0s);
  // A right logon starts the count again.
  throttle.Succeeded(kGuesser);
  EXPECT_EQ(throttle.WaitFor(kGuesser, now), 0s);
  EXPECT_FALSE(throttle.Failed(kGuesser, now));
}

}  // namespace
}  // namespace tf::service
