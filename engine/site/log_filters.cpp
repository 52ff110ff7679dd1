// The include and exclude filters that every raw log line passes.
#include "engine/site/log_filters.h"

#include "engine/common/text.h"
#include "engine/site/site.h"

namespace tf {

namespace {

// Patterns are cut to one byte less than this, so at most 199 bytes.
constexpr std::size_t kPatternSize = 200;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string_view> FilterPatterns(std::string_view filter) {
  std::vector<std::string_view> patterns;
  std::size_t i = 0;
  for (;;) {
    while (i < filter.size() && (IsLineBreak(filter[i]) || filter[i] == ' ')) ++i;
    // A filter of only blanks and breaks gives no patterns.
    if (i == filter.size()) return patterns;
    std::size_t end = i;
    while (end < filter.size() && !IsLineBreak(filter[end])) ++end;
    patterns.push_back(CutUtf8(filter.substr(i, end - i), kPatternSize - 1));
    i = end;
  }
}

// Splits the text exactly as FilterPatterns does, but tests each pattern as it is found and
// returns at the first match.
bool MatchesFilterList(std::string_view filter, std::string_view line) {
  std::size_t i = 0;
  for (;;) {
    while (i < filter.size() && (IsLineBreak(filter[i]) || filter[i] == ' ')) ++i;
    if (i == filter.size()) return false;
    std::size_t end = i;
    while (end < filter.size() && !IsLineBreak(filter[end])) ++end;
    const std::string_view pattern = CutUtf8(filter.substr(i, end - i), kPatternSize - 1);
    if (FindCaseless(line, pattern) != std::string_view::npos) return true;
    i = end;
  }
}

LogFilters::LogFilters(std::string_view include, std::string_view exclude,
                       CaselessLiteralSet::Search search)
    : include_text_(include),
      exclude_text_(exclude),
      include_(FilterPatterns(include), search),
      exclude_(FilterPatterns(exclude), search) {}

LogFilters::Verdict LogFilters::Judge(std::string_view line) {
  // The text is tested here, not the patterns: a non-empty include of only blanks has no patterns,
  // so it rejects every line.
  if (!include_text_.empty() && !include_.AnyOccursIn(line)) return Verdict::kRejectedByInclude;
  // Include is checked first, so a line that fails both filters is counted as rejected by include.
  if (!exclude_text_.empty() && exclude_.AnyOccursIn(line)) return Verdict::kRejectedByExclude;
  return Verdict::kPasses;
}

void CSite::PrepareRunLogFilters() {
  log_filters_ = std::make_unique<LogFilters>(settings.LogIncludeFilter, settings.LogExcludeFilter);
  // During a run the filters stay fixed, even if the filter texts change meanwhile.
  log_filters_for_run_ = true;
}

void CSite::ReleaseRunLogFilters() {
  log_filters_.reset();
  log_filters_for_run_ = false;
}

bool CSite::PassesLogFilters(std::string_view line) {
  // Outside a run the filters follow the texts; they are prepared again
  // only when the texts changed.
  if (!log_filters_for_run_ &&
      (!log_filters_ || !log_filters_->PreparedFrom(settings.LogIncludeFilter, settings.LogExcludeFilter))) {
    log_filters_ = std::make_unique<LogFilters>(settings.LogIncludeFilter, settings.LogExcludeFilter);
  }
  switch (log_filters_->Judge(line)) {
    case LogFilters::Verdict::kRejectedByInclude:
      // Each rejection is counted in the site's history under the filter that rejected it.
      ++history.stRejectInclude;
      return false;
    case LogFilters::Verdict::kRejectedByExclude:
      ++history.stRejectExclude;
      return false;
    case LogFilters::Verdict::kPasses:
      break;
  }
  return true;
}

}  // namespace tf
