/*
 * Turns W3C extended log lines into records. ParseW3cDirective handles each '#' line: it keeps
 * Software, Version and the Date directive's midnight, and hands a Fields value to MapW3cFields,
 * which rebuilds columns_ and decides fields_known_. ParseDataLine then walks columns_ and the
 * line's words side by side, adding the date and clock into one time. ReadW3cHeader and
 * ParseW3cLine drive a LineReader over the file. Directives are read wherever they stand, and data
 * lines are counted as unread until a Fields line has made the columns usable.
 */
#include "engine/logs/w3c_log_reader.h"

#include "engine/common/ascii.h"
#include "engine/logs/client_address.h"
#include "engine/logs/line_reader.h"
#include "engine/logs/log_site.h"

namespace tf {
namespace {

// Names are held in lower case and compared without regard to case.
struct ColumnName {
  std::string_view name;  // lower case
  W3cColumn code;
};

constexpr ColumnName kColumnNames[] = {
    {"date", kW3cDate},
    {"time", kW3cTime},
    {"c-ip", kW3cClientIp},
    {"cs-username", kW3cUserName},
    {"s-sitename", kW3cSiteName},
    {"s-computername", kW3cComputerName},
    {"s-ip", kW3cServerIp},
    {"s-port", kW3cServerPort},
    {"cs-method", kW3cMethod},
    {"cs-uri-stem", kW3cUriStem},
    {"cs-uri-query", kW3cUriQuery},
    {"sc-status", kW3cStatus},
    {"sc-win32-status", kW3cWin32Status},
    {"sc-bytes", kW3cBytesSent},
    {"cs-bytes", kW3cBytesReceived},
    {"time-taken", kW3cTimeTaken},
    {"cs-version", kW3cVersion},
    {"cs-host", kW3cHost},
    {"cs(user-agent)", kW3cUserAgent},
    {"cs(cookie)", kW3cCookie},
    {"cs(referer)", kW3cReferrer},
    {"cs_protocol", kW3cProtocol},
};

}  // namespace

W3cColumn W3cColumnFromName(std::string_view name) {
  // Only the first 49 characters are compared. Every table name is shorter than that, so a longer
  // name matches no entry and reads as kW3cUnknown.
  name = name.substr(0, 49);
  for (const ColumnName& c : kColumnNames) {
    if (EqualsCaseless(name, c.name)) return c.code;
  }
  return kW3cUnknown;
}

std::string_view W3cDirectiveName(std::string_view line) {
  // The search starts at 1 to step over the '#'. For "#Fields: date time", end is 8, which gives
  // "Fields:", and the loop below drops the ':'.
  size_t end = line.find(' ', 1);
  if (end == std::string_view::npos) end = line.size();
  std::string_view name = line.substr(1, end - 1).substr(0, 79);
  while (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return name;
}

bool CW3cLogReader::ParseW3cDirective(LogSite& site, std::string_view line, std::int64_t at) {
  std::string_view name = W3cDirectiveName(line);
  // The value starts after the first blank and any blanks that follow it; a line without a blank
  // gives an empty value.
  size_t pos = line.find(' ', 1);
  if (pos == std::string_view::npos) pos = line.size();
  while (pos < line.size() && line[pos] == ' ') ++pos;
  std::string_view value = line.substr(pos);

  if (EqualsCaseless(name, "software")) {
    AssignCut(software_, value, 79);
  } else if (EqualsCaseless(name, "version")) {
    AssignCut(version_, value, 19);
  } else if (EqualsCaseless(name, "date")) {
    TimeValue midnight = 0;
    // A Date that does not read leaves the earlier date and its place in force.
    if (ParseW3cDate(value, midnight)) {
      date_ = midnight;
      places_.date = at;
    }
  } else if (EqualsCaseless(name, "fields")) {
    // The place is noted even when the map turns out unusable.
    places_.fields = at;
    return MapW3cFields(site, value);
  }
  return true;
}

bool CW3cLogReader::MapW3cFields(LogSite& site, std::string_view value) {
  // Everything is cleared first, so each Fields line replaces the whole map rather than adding to
  // it.
  columns_.clear();
  has_date_column_ = false;
  has_time_column_ = false;
  bool has_ip = false, has_uri = false;
  size_t pos = 0;
  for (;;) {
    std::string_view name = NextWord(value, pos);
    if (name.empty()) break;
    W3cColumn code = W3cColumnFromName(name);
    columns_.push_back(code);
    has_date_column_ |= code == kW3cDate;
    has_time_column_ |= code == kW3cTime;
    has_ip |= code == kW3cClientIp;
    has_uri |= code == kW3cUriStem;
  }
  // A Date directive read before this Fields line stands in for a date column. One that comes
  // after it does not change fields_known_.
  bool has_date = has_date_column_ || date_ != 0;
  fields_known_ = has_date && has_time_column_ && has_ip && has_uri;
  if (fields_known_) {
    site.ClearError();
    return true;
  }
  // Every missing part is reported in its own call, and the map is left as read.
  if (!has_date) site.SetError("Log file is missing the Date field");
  if (!has_time_column_) site.SetError("Log file is missing the Time field");
  if (!has_ip) site.SetError("Log file is missing the IP field");
  if (!has_uri) site.SetError("Log file is missing the URL field");
  return false;
}

LineResult CW3cLogReader::ParseDataLine(std::string_view line, const LogParseOptions& options,
                                        CLogRecord& record) const {
  record.Clear();
  // Without a date column, the Date directive's midnight is the starting time and the date counts
  // as seen. With a date column, the column's midnight is added to 0.
  TimeValue time = has_date_column_ ? 0 : date_;
  bool date_seen = !has_date_column_;
  bool time_seen = false;
  size_t pos = 0;
  for (W3cColumn column : columns_) {
    std::string_view value = NextWord(line, pos);
    // Later columns keep the cleared record's values. If the date or time column was among them,
    // the line is skipped below.
    if (value.empty()) break;  // fewer values than columns
    // A '-' in the date or time column leaves that part unseen, so the line is skipped.
    if (value == "-") continue;
    switch (column) {
      case kW3cDate: {
        TimeValue midnight = 0;
        if (!ParseW3cDate(value, midnight)) return LineResult::kSkip;
        time += midnight;
        date_seen = true;
        break;
      }
      case kW3cTime: {
        double clock = 0;
        if (!ParseW3cClock(value, clock)) return LineResult::kSkip;
        time += clock;
        time_seen = true;
        break;
      }
      case kW3cClientIp:
        record.client_address = ClientAddressFromText(value, record.client_name);
        break;
      case kW3cUserName: AssignCut(record.user_name, value, LogFieldLimits::kUserName); break;
      case kW3cSiteName: AssignCut(record.site_name, value, LogFieldLimits::kSiteName); break;
      case kW3cComputerName:
        AssignCut(record.computer_name, value, LogFieldLimits::kComputerName);
        break;
      case kW3cServerIp: record.server_address = ServerAddressFromText(value); break;
      case kW3cServerPort: record.server_port = ParseLogInt32(value); break;
      case kW3cMethod: AssignCut(record.method, value, LogFieldLimits::kMethod); break;
      case kW3cUriStem: AssignCut(record.uri_stem, value, LogFieldLimits::kUriStem); break;
      case kW3cUriQuery: AssignCut(record.uri_query, value, LogFieldLimits::kUriQuery); break;
      case kW3cStatus: record.status = ParseLogInt32(value); break;
      case kW3cWin32Status: record.win32_status = ParseLogInt32(value); break;
      case kW3cBytesSent: record.bytes_sent = record.ReadBytes(value); break;
      case kW3cBytesReceived: record.bytes_received = record.ReadBytes(value); break;
      case kW3cTimeTaken: record.time_taken = ParseLogInt32(value); break;
      case kW3cVersion:
        AssignCut(record.protocol_version, value, LogFieldLimits::kProtocolVersion);
        break;
      case kW3cHost: AssignCut(record.host, value, LogFieldLimits::kHost); break;
      case kW3cUserAgent: AssignCut(record.user_agent, value, LogFieldLimits::kUserAgent); break;
      case kW3cReferrer:
        record.has_referrer = true;
        record.referrer.assign(value);
        break;
      case kW3cProtocol: AssignCut(record.protocol, value, LogFieldLimits::kProtocol); break;
      case kW3cCookie:
      case kW3cUnknown: break;
    }
  }
  // A line without its date or time would otherwise be dated at midnight
  // or in year 0.
  if (!date_seen || !time_seen || time == 0) return LineResult::kSkip;
  // For example, a time of 36000 with zone_offset 3600 gives 32400.
  record.time = time - options.zone_offset;
  return LineResult::kRecord;
}

int ReadW3cHeader(CW3cLogReader& reader, LogSite& site, LineReader& lines) {
  // Only fields_known_ is cleared: the column map, the date and the places stay until a new
  // directive replaces them.
  reader.ForgetFields();
  std::string_view line;
  while (lines.ReadLogLine(line)) {
    if (!line.empty() && line[0] == '#') {
      // The directive's result is not used. A failing Fields line just leaves fields_known_ false,
      // so the data lines after it are counted as unread.
      reader.ParseW3cDirective(site, line, lines.LineStart());
    } else if (reader.fields_known()) {
      // The first data line after usable fields is stepped back over, so the next read returns it.
      lines.StepBack();
      return 1;
    } else if (!IsBlankLine(line)) {
      CountUnreadLine(site, lines);
    }
  }
  return 0;
}

bool ParseW3cLine(CW3cLogReader& reader, LogSite& site, LineReader& lines,
                  const LogParseOptions& options, CLogRecord& record) {
  std::string_view line;
  while (lines.ReadLogLine(line)) {
    if (!line.empty() && line[0] == '#') {
      reader.ParseW3cDirective(site, line, lines.LineStart());
      continue;
    }
    if (IsBlankLine(line)) continue;
    if (!reader.fields_known()) {
      CountUnreadLine(site, lines);
      continue;
    }
    // When FinishDataLine gives false, for a skipped line or a record it rejects, the loop reads
    // on to the next line.
    if (FinishDataLine(reader.ParseDataLine(line, options, record), line, site, lines, record)) {
      return true;
    }
  }
  return false;
}

}  // namespace tf
