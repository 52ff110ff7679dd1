#include "engine/logs/log_look.h"

#include <algorithm>

#include "engine/logs/file_access.h"
#include "engine/logs/line_reader.h"
#include "engine/logs/w3c_log_reader.h"

namespace tf {
namespace {

constexpr int kDetectionLines = 20;
constexpr size_t kBasicIisCommaColumn = 25;
constexpr std::int64_t kEndSpan = 64 * 1024;

const char* FormatName(int format) { return format == kLogFormatNcsa ? "NCSA" : "basic IIS"; }

// The first lines of a file without directives: whether the comma rule
// says basic IIS, and how many of them each of the two parsers reads.
struct FormatSample {
  bool comma = false;  // a ',' among the first characters of a line
  int ncsa_lines = 0;
  int basic_lines = 0;

  void Add(std::string_view line, const LogParseOptions& options, CLogRecord& scratch) {
    if (line.substr(0, kBasicIisCommaColumn).find(',') != std::string_view::npos) comma = true;
    if (IsBlankLine(line)) return;
    ncsa_lines += ParseNcsaText(line, options, scratch) == LineResult::kRecord;
    basic_lines += ParseIisBasicText(line, options, scratch) == LineResult::kRecord;
  }
  int Lines(int format) const { return format == kLogFormatNcsa ? ncsa_lines : basic_lines; }
};

using TextParser = LineResult (*)(std::string_view, const LogParseOptions&, CLogRecord&);

TextParser TextParserOf(int format) {
  return format == kLogFormatIisBasic ? ParseIisBasicText : ParseNcsaText;
}

bool IsDirective(std::string_view line) { return !line.empty() && line[0] == '#'; }

// Bytes no text holds: control characters other than tabs and line ends.
bool BeginsAsBinary(const ReadOnlyFile& file) {
  char bytes[512];
  long n = file.ReadAt(0, bytes, sizeof bytes);
  for (long i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < ' ' && c != '\t' && c != '\r' && c != '\n') return true;
  }
  return false;
}

// The first line that is not blank, if any.
bool FirstLine(LineReader& reader, std::string_view& line) {
  while (reader.ReadLogLine(line)) {
    if (!IsBlankLine(line)) return true;
  }
  return false;
}

}  // namespace

std::int64_t FirstLinesEnd(const ReadOnlyFile& file) {
  return file.compression() == Compression::kNone ? -1 : kFirstLinesSpan;
}

int DetectLogFormat(LineReader& reader, const LogParseOptions& options, std::string* note) {
  std::string_view line;
  FormatSample sample;
  CLogRecord scratch;
  for (int i = 0; i < kDetectionLines && reader.ReadLogLine(line); ++i) {
    if (IsDirective(line)) return kLogFormatW3c;
    sample.Add(line, options, scratch);
  }
  // The comma rule misjudges a proxied client list ("a, b - - [...") and
  // IPv6 clients in basic IIS lines; the lines themselves settle it.
  int picked = sample.comma ? kLogFormatIisBasic : kLogFormatNcsa;
  int other = picked == kLogFormatNcsa ? kLogFormatIisBasic : kLogFormatNcsa;
  if (sample.Lines(other) <= sample.Lines(picked)) return picked;
  if (note != nullptr) {
    *note = std::string("The first lines read as ") + FormatName(other) + ", not as " +
            FormatName(picked) + ": reading the file as " + FormatName(other);
  }
  return other;
}

namespace {

void LookAtFirstLines(ReadOnlyFile& file, const std::string& path, const LogParseOptions& options,
                      LogSite& site, LogFileLook& look) {
  LineReader reader;
  reader.Start(&file, path);
  const std::int64_t end = FirstLinesEnd(file);
  reader.EndAt(end);
  look.format = DetectLogFormat(reader, options, nullptr);
  reader.Rewind();
  std::string_view line;
  if (!FirstLine(reader, line)) {
    // No whole line yet: a log whose first line is still being written,
    // unless its first bytes are no text, or, compressed, run on past any
    // first line.
    char last = 0;
    look.not_a_log = (end >= 0 && file.ReadAt(end - 1, &last, 1) == 1) || BeginsAsBinary(file);
    return;
  }
  CLogRecord record;
  if (look.format != kLogFormatW3c) {
    look.not_a_log = TextParserOf(look.format)(line, options, record) != LineResult::kRecord;
    if (!look.not_a_log) look.first_record = record.time;
    return;
  }
  // A W3C log begins with its header.
  look.not_a_log = !IsDirective(line);
  if (look.not_a_log) return;
  reader.Rewind();
  QuietLogSite quiet(site);
  CW3cLogReader w3c;
  if (ReadW3cHeader(w3c, quiet, reader) != 0 && ParseW3cLine(w3c, quiet, reader, options, record)) {
    look.first_record = record.time;
  }
}

}  // namespace

LogFileLook LookAtLogFile(const std::string& path, const LogParseOptions& options, LogSite& site) {
  LogFileLook look;
  ReadOnlyFile file;
  look.open_error = file.Open(path);
  if (look.open_error != 0) return look;
  look.compression = file.compression();
  LookAtFirstLines(file, path, options, site, look);
  look.short_of_memory = file.cut() == ContentCut::kMemoryInUse;
  return look;
}

TimeValue LatestRecordAtEnd(const std::string& path, int format, const LogParseOptions& options,
                            LogSite& site) {
  ReadOnlyFile file;
  if (file.Open(path) != 0) return 0;
  LineReader reader;
  reader.Start(&file, path);
  QuietLogSite quiet(site);
  CW3cLogReader w3c;
  // The columns in force where the end begins are those of the header,
  // unless a later header among the last lines replaces them.
  if (format == kLogFormatW3c && ReadW3cHeader(w3c, quiet, reader) == 0) return 0;
  std::int64_t start = file.Size() - kEndSpan;
  if (start > reader.Offset() && !reader.ResumeAfter(start)) return 0;
  TimeValue latest = 0;
  CLogRecord record;
  std::string_view line;
  while (reader.ReadLogLine(line)) {
    if (IsBlankLine(line)) continue;
    LineResult result;
    if (format != kLogFormatW3c) {
      result = TextParserOf(format)(line, options, record);
    } else if (IsDirective(line)) {
      w3c.ParseW3cDirective(quiet, line);
      continue;
    } else {
      result = w3c.fields_known() ? w3c.ParseDataLine(line, options, record) : LineResult::kSkip;
    }
    if (result != LineResult::kRecord) return 0;
    latest = std::max(latest, record.time);
  }
  // Damage ends the content where it is; a limit hides the rest.
  ContentCut cut = file.cut();
  return cut == ContentCut::kNone || cut == ContentCut::kDamage ? latest : 0;
}

}  // namespace tf
