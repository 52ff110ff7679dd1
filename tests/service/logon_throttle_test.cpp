// The waits that slow password guessing from one source, its logons
// checked one at a time, and what makes a source.
#include "service/logon_throttle.h"

#include <gtest/gtest.h>

#include <future>

namespace tf::service {
namespace {

using namespace std::chrono_literals;
using Failure = LogonThrottle::Failure;

TEST(LogonThrottleTest, WaitsBeginAfterTheFreeTriesAndDoubleUpToTheLimit) {
  LogonThrottle throttle({5, 1s, 60s});
  const auto now = LogonThrottle::Clock::time_point{} + 24h;
  const LogonSource kGuesser = LogonSource::Address(0x0200007F),
                    kOther = LogonSource::Address(0x0300007F);
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(throttle.Failed(kGuesser, now), Failure::kFreeTry) << i;
    EXPECT_EQ(throttle.WaitFor(kGuesser, now), 0s) << i;
  }
  EXPECT_EQ(throttle.Failed(kGuesser, now), Failure::kWaitsBegin);  // the fifth: told once
  EXPECT_EQ(throttle.WaitFor(kGuesser, now), 1s);
  for (auto wait : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
    EXPECT_EQ(throttle.Failed(kGuesser, now), Failure::kInBurst);
    EXPECT_EQ(throttle.WaitFor(kGuesser, now), wait);
  }
  EXPECT_EQ(throttle.WaitFor(kGuesser, now + 45s), 15s);
  EXPECT_EQ(throttle.WaitFor(kGuesser, now + 60s), 0s);
  EXPECT_EQ(throttle.WaitFor(kOther, now), 0s);
  // A right logon starts the count again.
  throttle.Succeeded(kGuesser);
  EXPECT_EQ(throttle.WaitFor(kGuesser, now), 0s);
  EXPECT_EQ(throttle.Failed(kGuesser, now), Failure::kFreeTry);
}

TEST(LogonThrottleTest, OneCheckOfASourceAtATimeEachAfterTheLastOnesWait) {
  constexpr auto kWait = 200ms;
  LogonThrottle throttle({1, kWait, kWait});
  std::atomic<bool> stopping{false};
  const LogonSource kGuesser = LogonSource::Address(0x0200007F),
                    kOther = LogonSource::Address(0x0300007F);
  const auto far = LogonThrottle::Clock::now() + 60s;
  auto first = throttle.TakeTurn(kGuesser, far, stopping);
  ASSERT_TRUE(first);
  // Another source is not held up; the same one waits for the turn ...
  EXPECT_TRUE(throttle.TakeTurn(kOther, far, stopping));
  auto next = std::async(std::launch::async, [&] {
    auto turn = throttle.TakeTurn(kGuesser, far, stopping);
    return std::make_pair(turn.has_value(), LogonThrottle::Clock::now());
  });
  EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout);
  // ... and, when the check under way fails, for the wait that follows.
  const auto failed_at = LogonThrottle::Clock::now();
  EXPECT_EQ(throttle.Failed(kGuesser, failed_at), Failure::kWaitsBegin);
  first.reset();
  auto [taken, taken_at] = next.get();
  EXPECT_TRUE(taken);
  EXPECT_GE(taken_at - failed_at, kWait);
  // A deadline before the turn, or the stop, ends the wait without one.
  {
    auto held = throttle.TakeTurn(kOther, far, stopping);
    EXPECT_FALSE(throttle.TakeTurn(kOther, LogonThrottle::Clock::now() + 10ms, stopping));
    auto stopped = std::async(std::launch::async,
                              [&] { return throttle.TakeTurn(kOther, far, stopping).has_value(); });
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    stopping = true;
    throttle.WakeAll();
    EXPECT_FALSE(stopped.get());
  }
}

// An account of the machine is one source at any of its addresses, apart
// from every other account and from every remote address; local
// connections without a known owner are all one.
TEST(LogonSourceTest, ALocalConnectionIsItsOwnersAndAnUnknownOwnerGainsNothing) {
  constexpr std::uint32_t kLoopback = 0x0100007F, kOtherLoopback = 0x0500007F,
                          kOwnAddress = 0x020200C0, kRemote = 0x030200C0;  // 192.0.2.2, .3
  constexpr uid_t kNobody = 65534, kOther = 4242;
  const LogonSource nobody = SourceOfPeer(kLoopback, true, kNobody);
  EXPECT_EQ(SourceOfPeer(kOtherLoopback, true, kNobody), nobody);
  EXPECT_EQ(SourceOfPeer(kOwnAddress, true, kNobody), nobody);
  EXPECT_NE(SourceOfPeer(kLoopback, true, kOther), nobody);
  const LogonSource unknown = SourceOfPeer(kLoopback, true, std::nullopt);
  EXPECT_EQ(SourceOfPeer(kOwnAddress, true, std::nullopt), unknown);
  EXPECT_NE(unknown, nobody);
  EXPECT_NE(unknown, SourceOfPeer(kLoopback, true, 0));
  // A remote address is its own source, whatever the owner argument says.
  EXPECT_EQ(SourceOfPeer(kRemote, false, kNobody), LogonSource::Address(kRemote));
  EXPECT_NE(SourceOfPeer(kRemote, false, std::nullopt), unknown);
  EXPECT_EQ(DescribeSource(nobody), "the local account with uid 65534");
  EXPECT_EQ(DescribeSource(unknown), "an unknown local account");
  EXPECT_EQ(DescribeSource(LogonSource::Address(kRemote)), "IP 192.0.2.3");
}

}  // namespace
}  // namespace tf::service
