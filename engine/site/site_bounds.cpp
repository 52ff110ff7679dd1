/*
 * Builds the texts that every program shows when a site passes one of its bounds or a load keeps
 * only part of what was stored, and trims a stored log filter to its bound by whole lines.
 */
#include "engine/site/site_bounds.h"

#include <cstdio>

#include "engine/common/text.h"
#include "engine/common/time_value.h"

namespace tf {

std::string TooManyTargetPagesText() {
  return "A site can have at most " + std::to_string(kMaxTargetPages) + " target pages.";
}

std::string LogFilterTooLongText() {
  return "A log filter can be at most " + std::to_string(kMaxLogFilterLength) + " bytes long.";
}

std::string ZoneOffsetRefusalText(double offset) {
  // The cast drops any fraction of the bound, so the message shows whole seconds.
  const std::string day = std::to_string(static_cast<int>(kMaxZoneOffsetSeconds));
  char value[32];
  // %g gives short forms for any double, including nan, inf and 1e+300, so the value fits the
  // 32-byte buffer and the text fits an event log line.
  std::snprintf(value, sizeof value, "%g", offset);
  // Within an event log line whatever the value.
  return "The fixed time zone must be within a day (-" + day + " to " + day + "): " + value;
}

std::string_view FilterWithinBound(std::string_view filter) {
  if (filter.size() <= kMaxLogFilterLength) return filter;
  // A pattern is a line: none is kept in part.
  std::size_t end = filter.rfind('\n', kMaxLogFilterLength - 1);
  if (end != std::string_view::npos) return filter.substr(0, end + 1);
  // There is no newline within the bound, so the single first line is cut by CutUtf8.
  return CutUtf8(filter, kMaxLogFilterLength);
}

std::string TargetPagesLeftOutText(std::size_t stored) {
  return "Only " + std::to_string(kMaxTargetPages) + " of the " + std::to_string(stored) +
         " target pages are kept: a site has at most " + std::to_string(kMaxTargetPages);
}

std::string FilterLeftOutText(std::string_view which, std::size_t stored, std::size_t kept) {
  // Within an event log line.
  return "Only " + std::to_string(kept) + " of " + std::to_string(stored) + " bytes of the " +
         std::string(which) + " filter are kept: at most " + std::to_string(kMaxLogFilterLength);
}

}  // namespace tf
