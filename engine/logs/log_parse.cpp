#include "engine/logs/log_parse.h"

#include "engine/logs/client_address.h"
#include "engine/logs/line_reader.h"
#include "engine/logs/log_site.h"

namespace tf {
namespace {

using Parser = LineResult (*)(std::string_view, const LogParseOptions&, CLogRecord&);

// Clear for the fields that a line of the format does not write: a line
// that gives a record writes every other one, and clearing those too cost
// a write to each of their texts.
void ClearFieldsNcsaLeaves(CLogRecord& record) {
  record.valid = true;
  record.unread_fields = 0;
  record.site_name.clear();
  record.computer_name.clear();
  record.server_address = 0;
  record.uri_query.clear();  // written only when the target has a query
  record.protocol_version.clear();
  record.host.clear();
  record.win32_status = 0;
  record.bytes_received = 0;
  record.server_port = 0;
  record.time_taken = 0;
}

void ClearFieldsIisBasicLeaves(CLogRecord& record) {
  record.valid = true;
  record.unread_fields = 0;
  record.site_name.clear();
  record.uri_query.clear();
  record.protocol_version.clear();
  record.host.clear();
  record.server_port = 0;
  record.protocol.clear();
  record.user_agent.clear();
  record.has_referrer = false;
  record.referrer.clear();
}

// The target of an NCSA request, the next word from `word` as NextWord
// finds it, into the stem and the query: the query is its own field, so
// that each query string does not become a page of its own. One scan finds
// the word's end and its first '?'.
void ReadTarget(std::string_view request, size_t& word, CLogRecord& record) {
  const char* const end = request.data() + request.size();
  while (word < request.size() && request[word] == ' ') ++word;
  const char* start = request.data() + word;
  const char* stop = scan::FindFirst<scan::EitherByte<' ', '?'>>(start, end);
  const char* stem_end = stop;
  if (stop < end && *stop == '?') {
    stop = scan::FindFirst<scan::Byte<' '>>(stop + 1, end);
    const char* query = stem_end + 1;
    AssignCut(record.uri_query, std::string_view(query, static_cast<size_t>(stop - query)),
              LogFieldLimits::kUriQuery);
  }
  AssignCut(record.uri_stem, std::string_view(start, static_cast<size_t>(stem_end - start)),
            LogFieldLimits::kUriStem);
  word = static_cast<size_t>(stop - request.data());
}

// The parser is a template argument: called directly, once per line.
template <Parser kParse>
bool ReadRecord(LogSite& site, LineReader& reader, const LogParseOptions& options,
                CLogRecord& record) {
  std::string_view line;
  while (reader.ReadLogLine(line)) {
    if (IsBlankLine(line)) continue;
    if (FinishDataLine(kParse(line, options, record), line, site, reader, record)) return true;
  }
  return false;
}

}  // namespace

void CountUnreadLine(LogSite& site, const LineReader& reader) {
  site.CountUnreadLine(reader.name(), reader.Place());
}


LineResult ParseIisBasicText(std::string_view line, const LogParseOptions& options,
                             CLogRecord& record) {
  ClearFieldsIisBasicLeaves(record);
  std::string_view token;
  std::string unescaped;
  size_t pos = NextToken(line, 0, token, unescaped);
  record.client_address = ClientAddressFromText(token, record.client_name);
  pos = NextToken(line, pos, token, unescaped);
  AssignCut(record.user_name, token, LogFieldLimits::kUserName);

  TimeValue date = 0;
  double clock = 0;
  pos = NextToken(line, pos, token, unescaped);
  if (!ParseIisDate(token, options.date_order, date)) return LineResult::kSkip;
  pos = NextToken(line, pos, token, unescaped);
  if (!ParseW3cClock(token, clock)) return LineResult::kSkip;
  record.time = date + clock - options.zone_offset;

  pos = NextToken(line, pos, token, unescaped);  // service name, not kept
  pos = NextToken(line, pos, token, unescaped);
  AssignCut(record.computer_name, token, LogFieldLimits::kComputerName);
  pos = NextToken(line, pos, token, unescaped);
  record.server_address = ServerAddressFromText(token);
  pos = NextToken(line, pos, token, unescaped);
  record.time_taken = ParseLogInt32(token);
  pos = NextToken(line, pos, token, unescaped);
  record.bytes_received = record.ReadBytes(token);
  pos = NextToken(line, pos, token, unescaped);
  record.bytes_sent = record.ReadBytes(token);
  pos = NextToken(line, pos, token, unescaped);
  record.status = ParseLogInt32(token);
  pos = NextToken(line, pos, token, unescaped);
  record.win32_status = ParseLogInt32(token);
  pos = NextToken(line, pos, token, unescaped);
  AssignCut(record.method, token, LogFieldLimits::kMethod);

  // The target runs to the next ',' and may hold blanks; its parameters
  // follow and are not kept.
  while (pos < line.size() && line[pos] == ' ') ++pos;
  std::string_view rest = line.substr(pos);
  AssignCut(record.uri_stem, rest.substr(0, rest.find(',')), LogFieldLimits::kUriStem);
  return LineResult::kRecord;
}

LineResult ParseNcsaText(std::string_view line, const LogParseOptions& options,
                         CLogRecord& record) {
  ClearFieldsNcsaLeaves(record);
  std::string_view token;
  // A quoted field's text where the server escaped a quote or backslash in
  // it: each field is taken before the next is read.
  std::string unescaped;
  size_t pos = NextToken(line, 0, token, unescaped);
  record.client_address = ClientAddressFromText(token, record.client_name);
  // Behind a proxy the client may be a list ("203.0.113.5, 10.0.0.1"):
  // the first address is the client, the proxies that follow are not kept.
  std::string_view proxy;
  while (pos > 0 && pos < line.size() && line[pos - 1] == ',') {
    pos = NextToken(line, pos, proxy, unescaped);
  }
  pos = NextToken(line, pos, token, unescaped);  // ident, not kept
  pos = NextToken(line, pos, token, unescaped);
  AssignCut(record.user_name, token, LogFieldLimits::kUserName);

  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '[')) ++pos;
  size_t close = line.find(']', pos);
  // Without its ']' the line was cut inside the time, which may then read
  // as another valid time ("13:05:0").
  if (close == std::string_view::npos) return LineResult::kSkip;
  std::string_view stamp = line.substr(pos, close - pos);
  pos = close + 1;
  TimeValue written = 0;
  int zone = 0;
  bool has_zone = false;
  if (!ParseNcsaDate(stamp, false, written, &zone, &has_zone)) return LineResult::kSkip;
  if (options.ncsa_zone_from_line && has_zone) written -= zone;  // now UTC
  record.time = written - options.zone_offset;

  pos = NextToken(line, pos, token, unescaped);
  size_t word = 0;
  AssignCut(record.method, NextWord(token, word), LogFieldLimits::kMethod);
  ReadTarget(token, word, record);
  AssignCut(record.protocol, NextWord(token, word), LogFieldLimits::kProtocol);

  pos = NextToken(line, pos, token, unescaped);
  record.status = ParseLogInt32(token);
  pos = NextToken(line, pos, token, unescaped);
  record.bytes_sent = record.ReadBytes(token);
  pos = NextToken(line, pos, token, unescaped);
  record.has_referrer = true;
  record.referrer.assign(token);
  NextToken(line, pos, token, unescaped);
  AssignCut(record.user_agent, token, LogFieldLimits::kUserAgent);
  return LineResult::kRecord;
}

bool ParseIisBasicLine(LogSite& site, LineReader& reader, const LogParseOptions& options,
                       CLogRecord& record) {
  return ReadRecord<ParseIisBasicText>(site, reader, options, record);
}

bool ParseNcsaLine(LogSite& site, LineReader& reader, const LogParseOptions& options,
                   CLogRecord& record) {
  return ReadRecord<ParseNcsaText>(site, reader, options, record);
}

}  // namespace tf
