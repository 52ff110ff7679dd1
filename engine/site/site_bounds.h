// How much of each list and long text one site holds, for every program
// alike. The service sends a site to its consoles as one record in one
// frame; these bounds, with the log file patterns' (kMaxLogFilePatterns)
// and every text's width, keep the largest site within it, so that a site
// any program stored can always be sent and sent back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tf {

// The record numbers a site's target pages apart from its other fields:
// names from one tag, dates 400 tags further on.
inline constexpr std::size_t kMaxTargetPages = 400;
// Bytes of one log filter (the include or the exclude list), line ends
// included.
inline constexpr std::size_t kMaxLogFilterLength = 250000;

// What every program says when it refuses what passes a bound.
std::string TooManyTargetPagesText();
std::string LogFilterTooLongText();
// A fixed time zone that is no offset within a day (see IsZoneOffset),
// the offset given as stored ("nan", "inf", "1e+300").
std::string ZoneOffsetRefusalText(double offset);

// The filter's whole lines that fit within kMaxLogFilterLength (all of it
// when it fits); a single line longer than that is cut.
std::string_view FilterWithinBound(std::string_view filter);

// The site's error text when a load kept only part of what was stored.
std::string TargetPagesLeftOutText(std::size_t stored);
std::string FilterLeftOutText(std::string_view which, std::size_t stored, std::size_t kept);

}  // namespace tf
