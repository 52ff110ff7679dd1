// One log file pattern of a site (a folder and a file-name wildcard)
// and the reading of its files: discovery of the files that still hold
// unread records, in the order of their records; opening with format
// detection; records in file order with already-analysed ones passed over;
// and the site's after-analysis action on every file read to its end.
//
// What a stream stores as read never moves backwards: R is the latest
// record delivered, P moves only on through the files in the order of
// their records, and F is the latest write time of a file read to its end.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/logs/file_access.h"
#include "engine/logs/line_reader.h"
#include "engine/logs/log_parse.h"
#include "engine/logs/log_position.h"
#include "engine/logs/log_progress.h"
#include "engine/logs/log_record.h"

namespace tf {

class CW3cLogReader;
class LogSite;

struct LogFileEntry {
  std::string path;
  TimeValue write_time = 0;
  std::int64_t size = 0;
  FileIdentity identity;
  int format = kLogFormatNone;
  Compression compression = Compression::kNone;
  TimeValue first_record = 0;  // 0: none yet
  // A compressed file whose content ends where the stream's position
  // stands: read to its end before, and it cannot grow. It is passed over
  // without a decoder, so that it never waits for decoder memory.
  bool read_to_end = false;
};

// A compressed file whose content ended early, and why.
struct CutFile {
  std::string path;
  ContentCut cut = ContentCut::kNone;
  bool operator==(const CutFile&) const = default;
};

class CLogStream {
 public:
  static constexpr size_t kMaxFilePatternLength = 299;
  static constexpr size_t kMaxListedFiles = 2500;
  // The file ends read last, which every file opened is looked at for.
  static constexpr size_t kEndsLookedForInEveryFile = 8;
  static_assert(LogProgress::kMaxFileEnds >= kMaxListedFiles, "each file a run lists keeps its end");

  explicit CLogStream(std::string_view file_pattern);
  ~CLogStream();
  CLogStream(const CLogStream&) = delete;
  CLogStream& operator=(const CLogStream&) = delete;

  const std::string& file_pattern() const { return file_pattern_; }
  // The console's log file page edits the pattern; the progress stays.
  void set_file_pattern(std::string_view file_pattern);
  // F, R, P and what goes with them: see LogProgress.
  const LogProgress& progress() const { return progress_; }
  TimeValue last_file_date() const { return progress_.last_file_date; }
  TimeValue last_record_date() const { return progress_.last_record_date; }
  const LogPosition& last_position() const { return progress_.position; }
  void SetProgress(const LogProgress& progress) { progress_ = progress; }
  // F, R and P alone, as a place noted before the rest was kept.
  void SetProgress(TimeValue last_file_date, TimeValue last_record_date,
                   const LogPosition& position) {
    LogProgress progress;
    progress.last_file_date = last_file_date;
    progress.last_record_date = last_record_date;
    progress.position = position;
    SetProgress(progress);
  }
  // What a reset of the site's statistics does: nothing read.
  void ResetProgress() { progress_ = {}; }
  // Whether this run's discovery found the pattern naming another folder
  // than the one its progress was reached in (a link in it moved, or the
  // folder was made anew): its files are then read by any other pattern
  // that names them first.
  bool reached_elsewhere() const {
    return progress_.folder.known() && listed_folder_.known() && !(progress_.folder == listed_folder_);
  }

  void set_options(const LogParseOptions& options) { options_ = options; }
  // A stream that is not read this run lists no files and keeps its
  // progress as it is (a pattern the site remembers but was not asked for).
  bool active() const { return active_; }
  void set_active(bool active) { active_ = active; }

  // Lists the files of the file pattern that may hold unread records;
  // `listings`, when given, lists each folder once for the run's streams.
  void FindLogFiles(LogSite& site, FolderListings* listings = nullptr);
  // Drops the listed files whose identity is in `seen` (another stream of
  // the run reads them), then adds the identities of the files kept.
  void DropFilesListedElsewhere(std::vector<FileIdentity>& seen);
  // Opens a file and returns its detected format; 0 when it cannot be
  // opened. A W3C file that ends inside its header is closed again.
  int OpenLogFile(LogSite& site, const std::string& path);
  // Closes the open file; with a site, traces its name and record range.
  // The read buffer goes with the file.
  void CloseLogFile(LogSite* site);
  // The end of a run's reading: the open file closed as CloseLogFile does,
  // and the record read ahead dropped with its storage. A later run reads
  // that record again: it was never handed out, so R and P stand before it.
  void EndRun(LogSite* site);
  // Whether the stream holds a read buffer: only while a file is open.
  bool holds_read_buffer() const { return reader_.holds_buffer(); }
  // The next record of the stream's files, or false when all are read.
  bool NextRecord(LogSite& site, CLogRecord& record);
  // Deletes, renames or moves the current file, as the site says, unless
  // the web server may still be writing it.
  void ApplyOldLogAction(LogSite& site);

  const std::vector<LogFileEntry>& files() const { return files_; }
  // The files of this run's discovery that are no logs, compressed or not:
  // passed over, while the pattern's other files are read. While the
  // pattern has a file it cannot open, none of its files is read: records
  // read past it would count as read the records it may hold.
  const std::vector<std::string>& not_log_files() const { return not_log_files_; }
  // The compressed files of this run whose content ended at damage or at a
  // limit: their records up to it were read.
  const std::vector<CutFile>& cut_files() const { return cut_files_; }
  // The compressed files of this run whose decoder found too little memory
  // left (other files held it): neither they nor the pattern's files after
  // them were read on, and a later run reads on from the last record read.
  const std::vector<std::string>& files_left_for_later() const { return files_left_for_later_; }
  // More files than kMaxListedFiles were there to list: those past it are
  // read by a later run, once the listed ones are older than its window.
  bool listing_full() const { return listing_full_; }
  // What the event log says of a pattern whose listing was full.
  static std::string ListingFullText(std::string_view pattern);
  const std::string& current_path() const { return current_path_; }
  int format() const { return format_; }
  std::int64_t total_bytes() const { return total_bytes_; }
  std::int64_t bytes_read() const;

  // The merge's one record read ahead (see CLogFileSet).
  bool has_pending() const { return has_pending_; }
  // Nothing read ahead, no file open and none left to open.
  bool exhausted() const { return !has_pending_ && !file_.is_open() && next_index_ >= files_.size(); }
  const CLogRecord& pending() const { return *pending_; }
  bool ReadAhead(LogSite& site);
  // The pending record, now delivered; it is read over at the next ReadAhead.
  CLogRecord* TakePending();
  // The next record delivered straight into the caller's: the pending one
  // if there is one, else the next line parsed there.
  bool TakeNext(LogSite& site, CLogRecord& into);

 private:
  bool ReadFromOpenFile(LogSite& site, CLogRecord& record);
  bool IsOldRecord(const CLogRecord& record) const;
  // R and P move on to the record handed out, read last.
  void Delivered(const CLogRecord& record);

  // Discovery, step by step (log_discovery.cpp).
  void ListFiles(TimeValue threshold, FolderListings& listings);
  void DropPreviouslyScanned(LogSite& site);
  // Passes over the files that are no logs; false when a file cannot be
  // opened, or looked at for want of memory: then none is read.
  bool LookAtFiles(LogSite& site);
  void OrderByRecords();
  // The listed file that holds P (HoldsPosition), its own file first; false
  // when a file could not be checked for want of memory.
  bool LocateResumeFile(LogSite& site);
  // resume_index_ again, once files were dropped.
  void FindResumeIndex();
  // Files before the one of P whose last records are no later than R and
  // that hold nothing past a place this stream read them to.
  void DropFilesReadBefore(LogSite& site);
  bool IsPositionFile(const LogFileEntry& entry) const;

  // Moves the open file past what any stream of the site has read of it.
  void SkipWhatWasRead(LogSite& site);
  // The furthest place beyond `after` that any stream of the site (or
  // only the one whose progress is `only`) reached in what `file` (of
  // `identity`) holds; null when it holds none.
  const LogPosition* FurthestPlaceHeld(LogSite& site, const LogProgress* only, ReadOnlyFile& file,
                                       FileIdentity identity, std::int64_t after) const;
  // Whether an end of this stream's (but for those read last) need not be
  // looked for in other files: its own file is still there and as long as
  // it was, so that no copy of it was made by truncating it. Each file
  // opened would else be looked at for every end of a farm's logs.
  bool EndHeldByItsOwnFile(const LogPosition& end, std::size_t index) const;
  // The length its own file is known to have now.
  void NoteOwnFileLength(FileIdentity identity, std::int64_t length);
  // Whether the file holds a place of this stream's and goes past the
  // furthest place it holds: lines written after a run read it to there,
  // whatever their times.
  bool GoesPastAPlaceItHolds(LogSite& site, const LogFileEntry& entry) const;
  // The W3C directives in force at the position, read again from the file.
  bool RestoreW3cDirectives(LogSite& site, const W3cDirectivePlaces& places);
  // The directive line `name` that begins at `at`, if it is one.
  bool ReadDirectiveAt(std::int64_t at, std::string_view name, std::string& line);
  // P's check, once its file is about to close.
  void CheckPosition();
  // A compressed file read to where damage or a limit ends it: told, and
  // kept from the after-analysis action.
  bool ReportCut(LogSite& site);
  // The open file's decoder found too little memory left: the file is
  // closed and told, and the stream reads no further this run.
  bool WaitsForMemory(LogSite& site);
  void LeaveForLater(LogSite& site, const std::string& path);
  // F and the site's latest file date take in the current file, read to
  // its end, and the file's end is noted.
  void CountReadToEnd(LogSite& site);
  // The end of the open file, read to it, among the progress's file ends.
  void NoteFileEnd();
  // What the end of a file does, for a file read to its end before
  // (LogFileEntry::read_to_end), without opening it.
  void PassOverReadFile(LogSite& site, const LogFileEntry& entry);

  std::string file_pattern_;
  LogProgress progress_;
  // The pattern's folder as this run's discovery found it.
  FolderIdentity listed_folder_;
  LogParseOptions options_;
  bool active_ = true;

  std::vector<LogFileEntry> files_;
  size_t next_index_ = 0;
  std::int64_t total_bytes_ = 0;
  std::int64_t done_bytes_ = 0;  // bytes of files already read to their end

  // Where this run resumes: the listed file that holds P (or none), and R
  // and F as the run found them.
  std::ptrdiff_t resume_index_ = -1;
  FileIdentity resume_file_;
  TimeValue resume_record_date_ = 0;
  TimeValue resume_file_date_ = 0;
  std::vector<std::string> not_log_files_;
  std::vector<CutFile> cut_files_;
  std::vector<std::string> files_left_for_later_;
  bool listing_full_ = false;
  // The files this run listed or read to their end, by identity, with the
  // length each had then (see EndHeldByItsOwnFile).
  struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
      return std::hash<std::uint64_t>()(identity.inode * 31 + identity.device);
    }
  };
  std::unordered_map<FileIdentity, std::int64_t, IdentityHash> own_file_lengths_;
  // P moved this run, and its check waits for the file to close.
  bool position_unchecked_ = false;

  // The open file.
  ReadOnlyFile file_;
  LineReader reader_;
  std::string current_path_;
  std::ptrdiff_t current_index_ = -1;
  TimeValue current_write_time_ = 0;
  FileIdentity current_identity_;
  bool resuming_in_file_ = false;  // the open file was moved past a stored position
  TimeValue earliest_ = 0;
  TimeValue latest_ = 0;
  int format_ = kLogFormatNone;
  std::unique_ptr<CW3cLogReader> w3c_;

  // Made by the first read ahead and dropped at the run's end: a stream
  // that reads nothing holds no record.
  std::unique_ptr<CLogRecord> pending_;
  LogPosition pending_position_;
  std::ptrdiff_t pending_index_ = -1;  // the listed file of the pending record
  bool has_pending_ = false;
};

// The new name of a renamed log file: the mask and the old name walked
// part by part ('*' copies the old name's part). Empty when the mask is.
std::string BuildOldLogName(std::string_view old_name, std::string_view mask);

// The first stream of the list that matches, taken out of it; nullptr when
// none does.
std::unique_ptr<CLogStream> TakeLogStream(
    std::vector<std::unique_ptr<CLogStream>>& list,
    const std::function<bool(const CLogStream& stream)>& matches);

}  // namespace tf
