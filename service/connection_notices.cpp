/*
 * Paces the event lines of connections by source: within a minute that starts at a source's first
 * connection, its first few connections are told one by one and later ones only counted.
 * TakeOverdueLines turns each finished minute into at most one summary line and forgets that
 * source.
 */
#include "service/connection_notices.h"

namespace tf::service {

bool ConnectionNotices::Tell(const LogonSource& source, Outcome outcome, Clock::time_point now) {
  auto found = minutes_.find(source);
  if (found == minutes_.end()) {
    // With the table full, a new source is told but not tracked, so the table never grows past
    // kMostSources.
    if (minutes_.size() >= kMostSources) return true;
    found = minutes_.emplace(source, Minute{now}).first;
  }
  Minute& minute = found->second;
  if (minute.told < kToldPerMinute) {
    ++minute.told;
    return true;
  }
  // Counted into the minute until its line is taken, even when it is over.
  ++minute.untold;
  if (outcome == Outcome::kRefused) ++minute.untold_refused;
  return false;
}

std::vector<std::string> ConnectionNotices::TakeOverdueLines(Clock::time_point now) {
  std::vector<std::string> lines;
  for (auto it = minutes_.begin(); it != minutes_.end();) {
    const Minute& minute = it->second;
    if (now - minute.start < kMinute) {
      ++it;
      continue;
    }
    if (minute.untold > 0) {
      lines.push_back(std::to_string(minute.untold) + " further connections from " +
                      DescribeSource(it->first) + " within a minute, " +
                      std::to_string(minute.untold_refused) +
                      " of them refused, are not told one by one");
    }
    // A finished minute is erased even when nothing went untold, so the source's next connection
    // opens a fresh minute.
    it = minutes_.erase(it);
  }
  return lines;
}

}  // namespace tf::service
