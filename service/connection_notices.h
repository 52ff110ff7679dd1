// How much the event log tells of the connections of each source that the
// service does not log on at once: the first few of a minute line by line,
// the rest only counted and told in one line when the minute is over. A
// source that floods the service with connections so fills no log, and
// every source is still told.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/logon_source.h"

namespace tf::service {

class ConnectionNotices {
 public:
  using Clock = std::chrono::steady_clock;

  // Connections of one source told line by line in a minute.
  static constexpr int kToldPerMinute = 10;
  static constexpr Clock::duration kMinute = std::chrono::minutes(1);
  // Sources remembered at most; beyond them a new one's connections are
  // all told, as without pacing.
  static constexpr std::size_t kMostSources = 4096;

  enum class Outcome { kServed, kRefused };

  // Whether the event log tells this connection of the source line by
  // line; when not, it is counted for the minute's line.
  bool Tell(const LogonSource& source, Outcome outcome, Clock::time_point now);

  // The lines of the sources whose minute is over with connections not
  // told; each source then starts afresh.
  std::vector<std::string> TakeOverdueLines(Clock::time_point now);

 private:
  struct Minute {
    Clock::time_point start;
    int told = 0;
    long untold = 0;
    long untold_refused = 0;
  };

  std::unordered_map<LogonSource, Minute, LogonSourceHash> minutes_;
};

}  // namespace tf::service
