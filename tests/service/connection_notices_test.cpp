// How much the event log tells of one source's connections: line by line
// up to a number a minute, the rest in one line when the minute is over.
#include "service/connection_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tf::service {
namespace {

using namespace std::chrono_literals;
using Outcome = ConnectionNotices::Outcome;

TEST(ConnectionNoticesTest, AFloodingSourceIsToldUpToItsShareThenInOneLineAMinute) {
  ConnectionNotices notices;
  const auto start = ConnectionNotices::Clock::time_point{} + 24h;
  const LogonSource kFlood{LogonSource::Kind::kLocalAccount, 4242};
  const LogonSource kOther = LogonSource::Address(0x0200000A);
  int told = 0;
  for (int i = 0; i < 1000; ++i) {
    told += notices.Tell(kFlood, i % 4 == 0 ? Outcome::kServed : Outcome::kRefused, start + 1ms * i);
  }
  EXPECT_EQ(told, ConnectionNotices::kToldPerMinute);
  // Another source has its own share; nothing is due within the minute.
  EXPECT_TRUE(notices.Tell(kOther, Outcome::kRefused, start + 30s));
  EXPECT_TRUE(notices.TakeOverdueLines(start + 59s).empty());
  // Counted on until the minute's line is taken, even when it is over.
  EXPECT_FALSE(notices.Tell(kFlood, Outcome::kRefused, start + 61s));
  const std::vector<std::string> expected = {
      "991 further connections from the local account with uid 4242 within a minute, 744 of "
      "them refused, are not told one by one"};
  EXPECT_EQ(notices.TakeOverdueLines(start + 61s), expected);
  // A source all of whose connections were told gets no line.
  EXPECT_TRUE(notices.TakeOverdueLines(start + 91s).empty());
  // The next minute starts afresh.
  EXPECT_TRUE(notices.Tell(kFlood, Outcome::kServed, start + 62s));
}

}  // namespace
}  // namespace tf::service
