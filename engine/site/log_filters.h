// A site's include and exclude filters prepared for testing log lines: each
// filter's patterns found once, then every line tested against all of them
// in one pass (see CaselessLiteralSet).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/common/caseless_literal_set.h"

namespace tf {

// The patterns of a filter text, in order: each runs from a byte that is
// not a CR, LF or blank up to the next CR, LF or the end, blanks inside and
// at its end included, and is cut to 199 bytes (never inside a UTF-8
// character).
std::vector<std::string_view> FilterPatterns(std::string_view filter);

// The definition the prepared filters follow, kept as the reference they
// are checked against: whether any pattern of the filter text occurs in
// the line, letters compared without regard to case. The text is split
// here on its own, as it reads: CR, LF and blanks before a pattern are
// skipped, the pattern runs to the next CR, LF or the end (blanks inside
// and at its end belong to it) and is cut to 199 bytes.
bool MatchesFilterList(std::string_view filter, std::string_view line);

class LogFilters {
 public:
  enum class Verdict { kPasses, kRejectedByInclude, kRejectedByExclude };

  LogFilters(std::string_view include, std::string_view exclude,
             CaselessLiteralSet::Search search = CaselessLiteralSet::Search::kOnePass);

  // An empty include filter takes every line; one of blanks and line
  // breaks only takes none. One thread at a time (see CaselessLiteralSet).
  Verdict Judge(std::string_view line);

  // Whether these are the filters of those texts.
  bool PreparedFrom(std::string_view include, std::string_view exclude) const {
    return include == include_text_ && exclude == exclude_text_;
  }

  const CaselessLiteralSet& include() const { return include_; }
  const CaselessLiteralSet& exclude() const { return exclude_; }

 private:
  std::string include_text_;
  std::string exclude_text_;
  CaselessLiteralSet include_;
  CaselessLiteralSet exclude_;
};

}  // namespace tf
