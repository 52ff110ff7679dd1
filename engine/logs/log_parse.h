// The line parsers of basic IIS and NCSA logs, and what every parser of a
// log format shares.
#pragma once

#include <string_view>

#include "engine/logs/log_record.h"
#include "engine/logs/log_site.h"

namespace tf {

class LineReader;

enum LogFormat { kLogFormatNone = 0, kLogFormatNcsa = 1, kLogFormatIisBasic = 2, kLogFormatW3c = 3 };

// What a parser needs besides the line.
struct LogParseOptions {
  // Seconds subtracted from every record time: UTC minus local time for
  // logs written in UTC, so records come out in the site's local time.
  double zone_offset = 0;
  // Date order of basic IIS lines: 0 m/d/y, 1 d/m/y, 2 y/m/d.
  int date_order = 0;
  // Set when the run follows the machine's zone: an NCSA time that carries
  // its zone is then turned into UTC with that zone before zone_offset is
  // taken off. Otherwise NCSA times are taken as written.
  bool ncsa_zone_from_line = false;
};

enum class LineResult { kRecord, kSkip };

// One line into the record: every field is written or cleared, as Clear
// would, when the line gives a record. kSkip for a line without a usable
// date and time; the record then holds what was read before it stopped.
// The record's valid flag is left to the caller.
LineResult ParseIisBasicText(std::string_view line, const LogParseOptions& options,
                             CLogRecord& record);
LineResult ParseNcsaText(std::string_view line, const LogParseOptions& options,
                         CLogRecord& record);

// The last line of the reader gave no record.
void CountUnreadLine(LogSite& site, const LineReader& reader);
// What every reader does with a data line it has parsed: a line that gave
// no record counts as unread; a record gets the site's filter verdict on
// the raw line, and its fields read as 0 are counted. True for a record.
// Inline: it runs for every line.
inline bool FinishDataLine(LineResult result, std::string_view line, LogSite& site,
                           const LineReader& reader, CLogRecord& record) {
  if (result != LineResult::kRecord) {
    CountUnreadLine(site, reader);
    return false;
  }
  record.valid = site.PassesLogFilters(line);
  if (record.unread_fields != 0) site.CountUnreadFields(record.unread_fields);
  return true;
}

// Reads lines until one gives a record, whose valid flag the site's log
// filters then set on the raw line. False at the end of the file.
bool ParseIisBasicLine(LogSite& site, LineReader& reader, const LogParseOptions& options,
                       CLogRecord& record);
bool ParseNcsaLine(LogSite& site, LineReader& reader, const LogParseOptions& options,
                   CLogRecord& record);

}  // namespace tf
