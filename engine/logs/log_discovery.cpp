// Finding the files of a log stream and acting on them once read.
#include <algorithm>
#include <limits>
#include <utility>

#include "engine/common/display.h"
#include "engine/common/files.h"
#include "engine/common/path.h"
#include "engine/logs/file_access.h"
#include "engine/logs/log_look.h"
#include "engine/logs/log_site.h"
#include "engine/logs/log_stream.h"
#include "engine/logs/wildcard.h"

namespace tf {
namespace {

// Files changed this recently may still be written by the web server.
constexpr double kStillWritingSeconds = 60;
// A file written this long before the last file completed cannot hold new
// records; and one written within a minute of it is read again, in case.
constexpr double kDiscoveryWindowSeconds = 7200;
constexpr double kRescanWindowSeconds = 60;

// Sorts by write time as the system always has: each position in turn
// takes, by exchanges, the earliest of the entries after it. Equal times
// end in the order these exchanges leave.
void ExchangeSort(std::vector<LogFileEntry>& files) {
  for (size_t i = 0; i + 1 < files.size(); ++i) {
    for (size_t j = i + 1; j < files.size(); ++j) {
      if (files[j].write_time < files[i].write_time) std::swap(files[i], files[j]);
    }
  }
}

void TraceSkipped(LogSite& site, const LogFileEntry& entry) {
  site.Trace("Skipping previously-scanned file " + entry.path + " (" +
             FormatDateOrEmpty(entry.write_time) + ")");
}

}  // namespace

void CLogStream::FindLogFiles(LogSite& site, FolderListings* listings) {
  CloseLogFile(nullptr);
  has_pending_ = false;
  files_.clear();
  not_log_files_.clear();
  cut_files_.clear();
  files_left_for_later_.clear();
  listing_full_ = false;
  own_file_lengths_.clear();
  next_index_ = 0;
  current_index_ = -1;
  total_bytes_ = 0;
  done_bytes_ = 0;
  resume_index_ = -1;
  resume_file_ = {};
  resume_record_date_ = progress_.last_record_date;
  resume_file_date_ = progress_.last_file_date;
  listed_folder_ = {};
  if (!active_) return;
  progress_.DropFileEndsPastBound();
  listed_folder_ = IdentifyFolder(std::string(FolderOf(file_pattern_)));

  TimeValue threshold = 0;
  if (progress_.last_file_date > 0) {
    threshold = progress_.last_file_date - kDiscoveryWindowSeconds;
    site.Trace("Looking for log files since " + FormatDateOrEmpty(threshold));
  } else {
    site.Trace("Looking for all log files");
  }
  site.Trace("Log file name pattern: " + file_pattern_);

  FolderListings own;
  ListFiles(threshold, listings != nullptr ? *listings : own);
  if (listing_full_) site.Trace(ListingFullText(file_pattern_));
  ExchangeSort(files_);
  DropPreviouslyScanned(site);
  if (!LookAtFiles(site)) {
    files_.clear();
    site.Trace(files_left_for_later_.empty()
                   ? "No file of this pattern is read until each reads as a log"
                   : "No file of this pattern is read in this run");
    return;
  }
  OrderByRecords();
  if (!LocateResumeFile(site)) {
    files_.clear();
    site.Trace("No file of this pattern is read in this run");
    return;
  }
  DropFilesReadBefore(site);
  for (const LogFileEntry& entry : files_) total_bytes_ += entry.size;

  site.Trace(std::to_string(files_.size()) + " Log files to be processed:");
  for (const LogFileEntry& entry : files_) {
    std::string line = "  " + entry.path + "  (" + FormatDateOrEmpty(entry.write_time) + ")";
    if (entry.compression != Compression::kNone) {
      line += "  (" + std::string(CompressionName(entry.compression)) + ")";
    }
    site.Trace(line);
  }
}

std::string CLogStream::ListingFullText(std::string_view pattern) {
  return "More than " + std::to_string(kMaxListedFiles) + " files match " + std::string(pattern) +
         ": the others are read by a later run";
}

bool CLogStream::IsPositionFile(const LogFileEntry& entry) const {
  return progress_.position.known() && entry.identity == progress_.position.file;
}

void CLogStream::ListFiles(TimeValue threshold, FolderListings& listings) {
  std::string_view folder = FolderOf(file_pattern_);
  std::string_view pattern = FileNameOf(file_pattern_);
  for (const std::string& name : listings.Of(std::string(folder))) {
    if (!MatchesWildcard(name, pattern)) continue;
    LogFileEntry entry;
    entry.path = JoinPath(folder, name);
    FileFacts facts;
    if (!GetFileFacts(entry.path, facts) || !facts.regular) continue;
    NoteOwnFileLength(facts.identity, facts.size);
    entry.write_time = facts.write_time;
    entry.size = facts.size;
    entry.identity = facts.identity;
    // The file P stands in, however long ago it was written: it tells
    // which files were read before it.
    if (facts.write_time < threshold && !IsPositionFile(entry)) continue;
    // A file under two names (a link) is one file.
    if (std::any_of(files_.begin(), files_.end(),
                    [&](const LogFileEntry& e) { return e.identity == entry.identity; })) {
      continue;
    }
    if (files_.size() == kMaxListedFiles) {
      listing_full_ = true;
      break;
    }
    files_.push_back(std::move(entry));
  }
}

void CLogStream::DropPreviouslyScanned(LogSite& site) {
  if (progress_.last_file_date <= 0) return;
  size_t skip = 0;
  while (skip + 1 < files_.size() && !IsPositionFile(files_[skip]) &&
         files_[skip].write_time < progress_.last_file_date - kRescanWindowSeconds) {
    TraceSkipped(site, files_[skip]);
    ++skip;
  }
  files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(skip));
}

bool CLogStream::LookAtFiles(LogSite& site) {
  bool readable = true;
  std::vector<LogFileEntry> kept;
  for (LogFileEntry& entry : files_) {
    LogFileLook look = LookAtLogFile(entry.path, options_, site);
    if (look.open_error == kFileNotFound) continue;  // gone since it was listed
    if (look.open_error != 0) {
      site.Trace("Cannot open log file: " + entry.path);
      site.Trace(FileErrorCause(look.open_error));
      readable = false;
    } else if (look.short_of_memory) {
      LeaveForLater(site, entry.path);
      readable = false;
    } else if (look.not_a_log) {
      // Never a log: the pattern's logs are read without it.
      site.Trace("Not a log file: " + entry.path);
      not_log_files_.push_back(entry.path);
      continue;
    }
    entry.format = look.format;
    entry.compression = look.compression;
    entry.first_record = look.first_record;
    kept.push_back(std::move(entry));
  }
  files_ = std::move(kept);
  return readable;
}

void CLogStream::OrderByRecords() {
  // Files that hold no record yet come last, as the files that will hold
  // the newest ones. Of files whose records begin in one second, the one
  // P stands in comes last, as it was read last: the others were read
  // before it, however their write times changed since; the rest keep
  // the order of their write times.
  auto key = [this](const LogFileEntry& e) {
    return std::make_pair(e.first_record > 0 ? e.first_record : std::numeric_limits<TimeValue>::infinity(),
                          IsPositionFile(e));
  };
  std::stable_sort(files_.begin(), files_.end(),
                   [&](const LogFileEntry& a, const LogFileEntry& b) { return key(a) < key(b); });
}

bool CLogStream::LocateResumeFile(LogSite& site) {
  resume_index_ = -1;
  if (!progress_.position.known()) return true;
  // Its own file first; a copy of it where the file itself no longer
  // holds what was read.
  for (bool own : {true, false}) {
    for (size_t i = 0; i < files_.size(); ++i) {
      if (IsPositionFile(files_[i]) != own) continue;
      // A compressed file's content is larger than the file.
      bool too_short = files_[i].compression == Compression::kNone &&
                       files_[i].size < progress_.position.offset;
      if (too_short) continue;
      ReadOnlyFile file;
      if (file.Open(files_[i].path) != 0) continue;
      bool holds = HoldsPosition(file, files_[i].identity, progress_.position);
      char next = 0;
      files_[i].read_to_end = holds && files_[i].compression != Compression::kNone &&
                              file.ReadAt(progress_.position.offset, &next, 1) == 0 &&
                              file.cut() == ContentCut::kNone;
      if (file.cut() == ContentCut::kMemoryInUse) {
        LeaveForLater(site, files_[i].path);
        return false;
      }
      if (holds) {
        resume_index_ = static_cast<std::ptrdiff_t>(i);
        resume_file_ = files_[i].identity;
        return true;
      }
    }
  }
  return true;
}

void CLogStream::DropFilesReadBefore(LogSite& site) {
  // Read in an earlier run, in the order of their records, before the
  // file of P: those that gained no later record are not read again,
  // unless they (or the file they are a copy of) were read to an end that
  // they now go past: another server's lines may have been read up to a
  // later time meanwhile.
  std::vector<LogFileEntry> kept;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(files_.size()); ++i) {
    LogFileEntry& entry = files_[static_cast<size_t>(i)];
    if (i < resume_index_) {
      TimeValue latest = LatestRecordAtEnd(entry.path, entry.format, options_, site);
      if (latest > 0 && latest <= resume_record_date_ && !GoesPastAPlaceItHolds(site, entry)) {
        TraceSkipped(site, entry);
        continue;
      }
    }
    kept.push_back(std::move(entry));
  }
  files_ = std::move(kept);
  FindResumeIndex();
}

bool CLogStream::GoesPastAPlaceItHolds(LogSite& site, const LogFileEntry& entry) const {
  ReadOnlyFile file;
  if (file.Open(entry.path) != 0) return false;
  // Only a place of its own tells that this stream read the file to there
  // and no further; where it holds none, its records up to R were read.
  const LogPosition* furthest = FurthestPlaceHeld(site, &progress_, file, entry.identity, 0);
  if (furthest == nullptr) return false;
  // Reading goes on from the furthest place any stream reached in it.
  if (const LogPosition* further = FurthestPlaceHeld(site, nullptr, file, entry.identity, furthest->offset)) {
    furthest = further;
  }
  char next = 0;
  return file.ReadAt(furthest->offset, &next, 1) == 1;
}

void CLogStream::FindResumeIndex() {
  resume_index_ = -1;
  for (size_t i = 0; i < files_.size() && resume_file_.known(); ++i) {
    if (files_[i].identity == resume_file_) resume_index_ = static_cast<std::ptrdiff_t>(i);
  }
}

void CLogStream::DropFilesListedElsewhere(std::vector<FileIdentity>& seen) {
  auto listed_elsewhere = [&](const LogFileEntry& entry) {
    return std::find(seen.begin(), seen.end(), entry.identity) != seen.end();
  };
  for (const LogFileEntry& entry : files_) {
    if (listed_elsewhere(entry)) total_bytes_ -= entry.size;
  }
  std::erase_if(files_, listed_elsewhere);
  for (const LogFileEntry& entry : files_) seen.push_back(entry.identity);
  FindResumeIndex();
}

void CLogStream::PassOverReadFile(LogSite& site, const LogFileEntry& entry) {
  TraceSkipped(site, entry);
  done_bytes_ += entry.size;
  CountReadToEnd(site);
  current_path_ = entry.path;
  ApplyOldLogAction(site);
  current_path_.clear();
}

void CLogStream::ApplyOldLogAction(LogSite& site) {
  int action = site.OldLogAction();
  if (action < 1 || action > 3 || current_path_.empty()) return;
  // Never the file the web server may still be writing: the newest of the
  // stream, or one changed within the last minute.
  if (current_index_ < 0 || static_cast<size_t>(current_index_) + 1 >= files_.size()) return;
  FileFacts facts;
  if (!GetFileFacts(current_path_, facts) || !facts.regular) return;
  if (facts.write_time > NowLocalSeconds() - kStillWritingSeconds) return;

  std::string_view name = FileNameOf(current_path_);

  switch (action) {
    case 1:
      RemoveFile(current_path_);
      break;
    case 2: {
      // The new name stays in the folder: a mask cannot lead elsewhere.
      std::string renamed = BuildOldLogName(name, site.OldNameMask());
      if (IsPlainFileName(renamed)) {
        MoveFileNoReplace(current_path_, JoinPath(FolderOf(current_path_), renamed));
      }
      break;
    }
    case 3: {
      std::string archive = WithTrailingSeparator(site.LogFileArchiveDirectory());
      if (archive.empty()) return;  // no folder to move into
      CreateDirectoryChain(archive);
      MoveFileNoReplace(current_path_, archive + std::string(name));
      break;
    }
  }
}

std::string BuildOldLogName(std::string_view old_name, std::string_view mask) {
  while (!mask.empty() && mask.front() == ' ') mask.remove_prefix(1);
  std::string out;
  size_t m = 0, o = 0;
  while (m < mask.size()) {
    if (mask[m] == '*') {
      while (o < old_name.size() && old_name[o] != '.') out.push_back(old_name[o++]);
      if (o < old_name.size()) {
        out.push_back('.');
        ++o;
      }
      ++m;
      if (m < mask.size() && mask[m] == '.') ++m;
    } else {
      while (m < mask.size() && mask[m] != '.') out.push_back(mask[m++]);
      if (m < mask.size()) {
        out.push_back('.');
        ++m;
      }
      while (o < old_name.size() && old_name[o] != '.') ++o;
      if (o < old_name.size()) ++o;
    }
  }
  return out;
}

}  // namespace tf
