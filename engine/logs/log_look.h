// A look at a log file before it is read: its format, whether it begins
// as a log of that format does, the time of its first record, and the
// latest time among its last lines. Looking reports nothing to the site and
// counts nothing: the file is read, and reported on, later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/time_value.h"
#include "engine/logs/compressed_content.h"
#include "engine/logs/log_parse.h"
#include "engine/logs/log_site.h"

namespace tf {

class LineReader;
class ReadOnlyFile;

// The site's settings, for reading; every report and count goes nowhere
// and every line passes the filters.
class QuietLogSite : public LogSite {
 public:
  explicit QuietLogSite(LogSite& site) : site_(site) {}
  bool PassesLogFilters(std::string_view) override { return true; }
  int DateFormat() const override { return site_.DateFormat(); }
  int AutoTimezone() const override { return site_.AutoTimezone(); }
  int OldLogAction() const override { return site_.OldLogAction(); }
  std::string_view OldNameMask() const override { return site_.OldNameMask(); }
  std::string_view LogFileArchiveDirectory() const override { return site_.LogFileArchiveDirectory(); }
  void SetStatus(std::string_view) override {}
  void SetError(std::string_view) override {}
  void Trace(std::string_view) override {}
  void ClearError() override {}
  void CountOldRecord() override {}
  void CountUnreadLine(std::string_view, std::string_view) override {}
  void CountUnreadFields(int) override {}
  void RaiseLastFileDate(TimeValue) override {}
  LogStreamList& LogStreams() override { return site_.LogStreams(); }

 private:
  LogSite& site_;
};

// How far into a compressed file's content its first lines are looked
// for: a log's lie well within it, and one whose first bytes hold no line
// of a log is none, however far it goes on, so that a file that expands
// without end is not decoded further to find out.
inline constexpr std::int64_t kFirstLinesSpan = 1024 * 1024;

// Where the look at a file's first lines ends (see LineReader::EndAt): a
// plain file is looked at up to its first lines wherever they are, past a
// gap of NULs that a truncation left or a first line of megabytes.
std::int64_t FirstLinesEnd(const ReadOnlyFile& file);

// The format of the file the reader stands at the start of, from its first
// 20 lines (the caller bounds the reader to FirstLinesEnd): W3C when one
// begins with '#'; otherwise basic IIS when one has a ',' among its first
// 25 characters, else NCSA, unless the lines themselves read better as the
// other one. Then `note` (when given) says so. The reader is left
// somewhere in the file.
int DetectLogFormat(LineReader& reader, const LogParseOptions& options, std::string* note);

struct LogFileLook {
  int open_error = 0;  // the file error code of a file that did not open
  int format = kLogFormatNone;
  // Of a compressed file, the look is at its content.
  Compression compression = Compression::kNone;
  // The first line that is not blank is not one a log of the format
  // begins with: a swap file, a program, an archive of other files.
  bool not_a_log = false;
  // Its decoder found too little memory left: a later run looks again.
  bool short_of_memory = false;
  TimeValue first_record = 0;  // 0 while the file holds no record
};

LogFileLook LookAtLogFile(const std::string& path, const LogParseOptions& options, LogSite& site);

// The latest record time among the lines of the file's last 64 KiB; 0 when
// one of those lines does not read as a record (or none does), or a limit
// kept a compressed file's end from view, so that the caller cannot take
// the file for older than it is.
TimeValue LatestRecordAtEnd(const std::string& path, int format, const LogParseOptions& options,
                            LogSite& site);

}  // namespace tf
