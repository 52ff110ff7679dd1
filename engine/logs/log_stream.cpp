#include "engine/logs/log_stream.h"

#include <algorithm>

#include "engine/common/ascii.h"
#include "engine/logs/log_look.h"
#include "engine/logs/log_site.h"
#include "engine/logs/w3c_log_reader.h"

namespace tf {

CLogStream::CLogStream(std::string_view file_pattern) {
  AssignCut(file_pattern_, file_pattern, kMaxFilePatternLength);
}

void CLogStream::set_file_pattern(std::string_view file_pattern) {
  AssignCut(file_pattern_, file_pattern, kMaxFilePatternLength);
}

CLogStream::~CLogStream() { CloseLogFile(nullptr); }

std::int64_t CLogStream::bytes_read() const {
  // Of the files as listed: a compressed one counts its own bytes.
  return done_bytes_ + (file_.is_open() ? file_.StoredBytesRead(reader_.Offset()) : 0);
}

int CLogStream::OpenLogFile(LogSite& site, const std::string& path) {
  CloseLogFile(nullptr);
  site.Trace("Opening log file: " + path);
  int error = file_.Open(path);
  if (error != 0) {
    site.Trace("Cannot open log file: " + path);
    site.Trace(FileErrorCause(error));
    return kLogFormatNone;
  }
  current_path_ = path;
  current_identity_ = file_.Identity();
  earliest_ = latest_ = 0;
  resuming_in_file_ = false;
  reader_.Start(&file_, path);
  std::string note;
  reader_.EndAt(FirstLinesEnd(file_));
  format_ = DetectLogFormat(reader_, options_, &note);
  reader_.EndAt(-1);
  if (WaitsForMemory(site)) return kLogFormatNone;
  if (!note.empty()) site.Trace(note);  // short enough for one event log line
  reader_.Rewind();

  switch (format_) {
    case kLogFormatNcsa: site.Trace("Processing a NCSA format log file"); break;
    case kLogFormatIisBasic: site.Trace("Processing a basic (old format) IIS log file"); break;
    default:
      site.Trace("Processing an IIS format log file");
      w3c_ = std::make_unique<CW3cLogReader>();
      if (ReadW3cHeader(*w3c_, site, reader_) == 0) {
        if (!WaitsForMemory(site)) CloseLogFile(&site);
      } else {
        SkipWhatWasRead(site);
      }
      return kLogFormatW3c;
  }
  SkipWhatWasRead(site);
  return format_;
}

const LogPosition* CLogStream::FurthestPlaceHeld(LogSite& site, const LogProgress* only, ReadOnlyFile& file,
                                                 FileIdentity identity, std::int64_t after) const {
  // Every stream of the site counts, so that a file reached by another
  // pattern is not read twice; and a file counts by what it holds, so that
  // a copy of one read before (a rotation by copying) goes on where that
  // one stopped, and a file written anew under the old one's identity (a
  // truncation, a reused inode) is read whole. The file's own places are
  // looked at first: another file's counts only where it stands further.
  const std::int64_t size = file.compression() == Compression::kNone ? file.Size() : -1;
  const LogPosition* furthest = nullptr;
  for (bool own : {true, false}) {
    for (const auto& stream : site.LogStreams()) {
      if (only != nullptr && &stream->progress() != only) continue;
      auto look = [&](const LogPosition& p) {
        if ((p.file == identity) != own || p.offset <= after) return;
        if (furthest != nullptr && p.offset <= furthest->offset) return;
        if (size >= 0 && p.offset > size) return;  // past a plain file's end
        if (HoldsPosition(file, identity, p)) furthest = &p;
      };
      const LogProgress& progress = stream->progress();
      if (progress.position.known()) look(progress.position);
      for (std::size_t i = 0; i < progress.file_ends.size(); ++i) {
        const LogPosition& end = progress.file_ends[i];
        if (!own && stream.get() == this && EndHeldByItsOwnFile(end, i)) continue;
        look(end);
      }
    }
  }
  return furthest;
}

bool CLogStream::EndHeldByItsOwnFile(const LogPosition& end, std::size_t index) const {
  // The ends read last are looked for in every file, as P is: a copy of a
  // log just rotated may stand beside it for a while.
  if (index < kEndsLookedForInEveryFile) return false;
  auto length = own_file_lengths_.find(end.file);
  return length != own_file_lengths_.end() && length->second >= end.offset;
}

void CLogStream::NoteOwnFileLength(FileIdentity identity, std::int64_t length) {
  std::int64_t& known = own_file_lengths_[identity];
  known = std::max(known, length);
}

void CLogStream::SkipWhatWasRead(LogSite& site) {
  const LogPosition* furthest = FurthestPlaceHeld(site, nullptr, file_, current_identity_, reader_.Offset());
  if (furthest == nullptr) return;
  // The header at the top may not be the one in force further on.
  if (format_ == kLogFormatW3c && !RestoreW3cDirectives(site, furthest->w3c)) return;
  resuming_in_file_ = reader_.ResumeAt(furthest->offset);
  if (resuming_in_file_) site.Trace("Resuming at byte " + std::to_string(furthest->offset));
}

bool CLogStream::RestoreW3cDirectives(LogSite& site, const W3cDirectivePlaces& places) {
  struct Place {
    std::int64_t at;
    std::string_view name;
    std::string line;
  };
  Place read[] = {{places.fields, "Fields", {}}, {places.date, "Date", {}}};
  // In the order of the file, as reading met them.
  if (read[1].at < read[0].at) std::swap(read[0], read[1]);
  // Both must still be there before either is taken; else the file is
  // read from its first data line, after its header as before.
  QuietLogSite quiet(site);  // their faults were told when they were first read
  bool found = true;
  for (Place& place : read) {
    if (place.at >= 0 && !ReadDirectiveAt(place.at, place.name, place.line)) found = false;
  }
  if (!found) {
    reader_.Rewind();
    ReadW3cHeader(*w3c_, quiet, reader_);
    return false;
  }
  for (const Place& place : read) {
    if (place.at >= 0) w3c_->ParseW3cDirective(quiet, place.line, place.at);
  }
  return true;
}

bool CLogStream::ReadDirectiveAt(std::int64_t at, std::string_view name, std::string& line) {
  if (!reader_.ResumeAt(at)) {
    reader_.Rewind();  // the first line, after any byte order mark
    if (reader_.Offset() != at) return false;
  }
  std::string_view read;
  if (!reader_.ReadLogLine(read) || read.empty() || read[0] != '#' ||
      !EqualsCaseless(W3cDirectiveName(read), name)) {
    return false;
  }
  line.assign(read);
  return true;
}

void CLogStream::CheckPosition() {
  if (!position_unchecked_ || !file_.is_open() || progress_.position.file != current_identity_) return;
  progress_.position.check = LineCheckAt(file_, progress_.position.offset);
  position_unchecked_ = false;
}

bool CLogStream::ReportCut(LogSite& site) {
  ContentCut cut = file_.cut();
  if (cut == ContentCut::kNone) return false;
  cut_files_.push_back({current_path_, cut});
  site.Trace(CutText(cut) + ": " + current_path_);
  return true;
}

bool CLogStream::WaitsForMemory(LogSite& site) {
  if (file_.cut() != ContentCut::kMemoryInUse) return false;
  // P stays at the last record delivered, and F where a later run still
  // lists the file: files are read in the order of their records, so one
  // read before it this run may have been written after it.
  progress_.last_file_date = std::max(resume_file_date_, std::min(progress_.last_file_date, current_write_time_));
  LeaveForLater(site, current_path_);
  CloseLogFile(&site);
  current_path_.clear();
  next_index_ = files_.size();
  return true;
}

void CLogStream::CountReadToEnd(LogSite& site) {
  progress_.last_file_date = std::max(progress_.last_file_date, current_write_time_);
  progress_.folder = listed_folder_;
  site.RaiseLastFileDate(current_write_time_);
  NoteFileEnd();
}

void CLogStream::NoteFileEnd() {
  // A compressed one too: it may be a copy read from another file's end,
  // which it goes past.
  if (!file_.is_open()) return;
  LogPosition end;
  end.file = current_identity_;
  end.offset = reader_.Offset();
  end.check = LineCheckAt(file_, end.offset);
  end.w3c = w3c_ ? w3c_->places() : W3cDirectivePlaces{};
  if (!end.check) return;
  progress_.NoteFileEnd(end);
  NoteOwnFileLength(end.file, end.offset);
}

void CLogStream::LeaveForLater(LogSite& site, const std::string& path) {
  files_left_for_later_.push_back(path);
  site.Trace(CutText(ContentCut::kMemoryInUse) + ": " + path);
}

void CLogStream::CloseLogFile(LogSite* site) {
  CheckPosition();
  if (file_.is_open() && site != nullptr) {
    site->Trace("Closing log file: " + current_path_);
    site->Trace("  File date range:  " + FormatTime("%D", earliest_) + "  to  " +
                FormatTime("%D", latest_));
  }
  if (file_.is_open()) done_bytes_ += file_.StoredBytesRead(reader_.Offset());
  file_.Close();
  reader_.Start(nullptr);
  w3c_.reset();
  format_ = kLogFormatNone;
}

void CLogStream::EndRun(LogSite* site) {
  CloseLogFile(site);
  has_pending_ = false;
  pending_.reset();
}

inline bool CLogStream::IsOldRecord(const CLogRecord& record) const {
  // Past a stored position every record is new, whatever its time: servers
  // write a slow request after faster later ones.
  if (resuming_in_file_) return false;
  // Files listed before the one of the position were read up to R.
  if (current_index_ < resume_index_) return record.time <= resume_record_date_;
  // Elsewhere only R as the run found it tells: a record more than a second
  // before it was analysed by an earlier run.
  return record.time < resume_record_date_ - 1;
}

bool CLogStream::ReadFromOpenFile(LogSite& site, CLogRecord& record) {
  for (;;) {
    bool got = false;
    switch (format_) {
      case kLogFormatNcsa: got = ParseNcsaLine(site, reader_, options_, record); break;
      case kLogFormatIisBasic: got = ParseIisBasicLine(site, reader_, options_, record); break;
      case kLogFormatW3c: got = ParseW3cLine(*w3c_, site, reader_, options_, record); break;
      default: return false;
    }
    if (!got) return false;
    file_.RecordsUpTo(reader_.Offset());
    if (earliest_ == 0 || record.time < earliest_) earliest_ = record.time;
    if (record.time > latest_) latest_ = record.time;
    if (IsOldRecord(record)) {
      site.CountOldRecord();
      continue;
    }
    pending_position_.file = current_identity_;
    pending_position_.offset = reader_.Offset();
    pending_position_.w3c = w3c_ ? w3c_->places() : W3cDirectivePlaces{};
    pending_index_ = current_index_;
    return true;
  }
}

bool CLogStream::NextRecord(LogSite& site, CLogRecord& record) {
  for (;;) {
    if (file_.is_open()) {
      if (ReadFromOpenFile(site, record)) return true;
      if (WaitsForMemory(site)) return false;
      CountReadToEnd(site);
      bool cut = ReportCut(site);
      CloseLogFile(&site);
      if (!cut) ApplyOldLogAction(site);
      current_path_.clear();
    }
    if (next_index_ >= files_.size()) {
      current_path_.clear();
      return false;
    }
    current_index_ = static_cast<std::ptrdiff_t>(next_index_);
    const LogFileEntry& entry = files_[next_index_++];
    current_write_time_ = entry.write_time;
    if (entry.read_to_end) {
      PassOverReadFile(site, entry);
    } else {
      OpenLogFile(site, entry.path);
    }
  }
}

bool CLogStream::ReadAhead(LogSite& site) {
  if (has_pending_) return true;
  if (pending_ == nullptr) pending_ = std::make_unique<CLogRecord>();
  has_pending_ = NextRecord(site, *pending_);
  return has_pending_;
}

CLogRecord* CLogStream::TakePending() {
  has_pending_ = false;
  Delivered(*pending_);
  return pending_.get();
}

bool CLogStream::TakeNext(LogSite& site, CLogRecord& into) {
  if (has_pending_) {
    into = *TakePending();
    return true;
  }
  if (!NextRecord(site, into)) return false;
  Delivered(into);
  return true;
}

inline void CLogStream::Delivered(const CLogRecord& record) {
  progress_.last_record_date = std::max(progress_.last_record_date, record.time);
  progress_.folder = listed_folder_;
  // A file before the one of P was read up to R only: P stays ahead of it.
  if (pending_index_ < resume_index_) return;
  progress_.position = pending_position_;
  position_unchecked_ = true;
}

std::unique_ptr<CLogStream> TakeLogStream(
    std::vector<std::unique_ptr<CLogStream>>& list,
    const std::function<bool(const CLogStream& stream)>& matches) {
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const auto& held) { return held && matches(*held); });
  if (found == list.end()) return nullptr;
  std::unique_ptr<CLogStream> taken = std::move(*found);
  list.erase(found);
  return taken;
}

}  // namespace tf
