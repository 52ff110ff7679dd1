#include "engine/logs/log_file_set.h"

#include "engine/logs/log_site.h"
#include "engine/logs/log_stream.h"

namespace tf {

namespace {

// Whether a comes out of the merge before b: the earlier record, and on
// equal times the stream listed first.
template <typename Contender>
inline bool Before(const Contender& a, const Contender& b) {
  return a.time < b.time || (a.time == b.time && a.place < b.place);
}

}  // namespace

CLogFileSet::CLogFileSet(LogSite& site, double zone_offset)
    : site_(site), zone_offset_(zone_offset) {}

CLogFileSet::~CLogFileSet() { EndStreams(nullptr); }

void CLogFileSet::FindFiles() {
  LogParseOptions options;
  options.zone_offset = zone_offset_;
  options.date_order = site_.DateFormat();
  options.ncsa_zone_from_line = site_.AutoTimezone() != 0;
  FolderListings listings;
  for (auto& stream : site_.LogStreams()) {
    stream->set_options(options);
    stream->FindLogFiles(site_, &listings);
  }
  // A file that two patterns of the run reach is read by the first only;
  // a pattern whose progress was reached in another folder than it names
  // now comes after the rest, so that the folder's own patterns read it.
  std::vector<FileIdentity> seen;
  for (bool elsewhere : {false, true}) {
    for (auto& stream : site_.LogStreams()) {
      if (stream->reached_elsewhere() == elsewhere) stream->DropFilesListedElsewhere(seen);
    }
  }
  heap_.clear();
  started_ = top_taken_ = false;
  only_left_ = nullptr;
}

CLogRecord* CLogFileSet::NextRecord() {
  if (only_left_ != nullptr) return only_left_->ReadAhead(site_) ? only_left_->TakePending() : nullptr;
  if (!started_) {
    StartMerge();
  } else if (top_taken_) {
    AskTopAgain();
  }
  if (heap_.empty()) return nullptr;
  top_taken_ = true;
  return heap_.front().stream->TakePending();
}

bool CLogFileSet::ReadNext(CLogRecord& into) {
  if (only_left_ == nullptr) FindOnlyStreamLeft();
  if (only_left_ != nullptr) return only_left_->TakeNext(site_, into);
  CLogRecord* record = NextRecord();
  if (record == nullptr) return false;
  into = *record;
  return true;
}

void CLogFileSet::FindOnlyStreamLeft() {
  if (started_) {
    // Every stream on the heap holds a record or is the one just taken
    // from; those that ran dry have left it.
    if (heap_.size() != 1) return;
    only_left_ = heap_.front().stream;
    heap_.clear();
    top_taken_ = false;
    return;
  }
  // Streams not asked for this run, or with no file to read, take no part.
  CLogStream* live = nullptr;
  for (auto& stream : site_.LogStreams()) {
    if (stream->exhausted()) continue;
    if (live != nullptr) return;  // two at least: the merge starts
    live = stream.get();
  }
  only_left_ = live;
}

void CLogFileSet::StartMerge() {
  started_ = true;
  LogStreamList& streams = site_.LogStreams();
  heap_.clear();
  heap_.reserve(streams.size());
  for (std::size_t place = 0; place < streams.size(); ++place) {
    CLogStream& stream = *streams[place];
    if (stream.ReadAhead(site_)) heap_.push_back({stream.pending().time, place, &stream});
  }
  for (std::size_t at = heap_.size() / 2; at-- > 0;) SiftDown(at);
}

void CLogFileSet::AskTopAgain() {
  top_taken_ = false;
  Contender& top = heap_.front();
  if (!top.stream->ReadAhead(site_)) return RemoveTop();
  top.time = top.stream->pending().time;
  SiftDown(0);
}

void CLogFileSet::RemoveTop() {
  heap_.front() = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) SiftDown(0);
}

void CLogFileSet::SiftDown(std::size_t at) {
  const std::size_t count = heap_.size();
  const Contender moving = heap_[at];
  for (std::size_t child = 2 * at + 1; child < count; child = 2 * at + 1) {
    if (child + 1 < count && Before(heap_[child + 1], heap_[child])) ++child;
    if (!Before(heap_[child], moving)) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = moving;
}

void CLogFileSet::CloseAll() { EndStreams(&site_); }

void CLogFileSet::EndStreams(LogSite* site) {
  for (auto& stream : site_.LogStreams()) stream->EndRun(site);
  // Nothing more is read until the files are found again.
  std::vector<Contender>().swap(heap_);
  started_ = true;
  top_taken_ = false;
  only_left_ = nullptr;
}

std::int64_t CLogFileSet::TotalBytes() const {
  std::int64_t total = 0;
  for (const auto& stream : site_.LogStreams()) total += stream->total_bytes();
  return total;
}

std::int64_t CLogFileSet::BytesRead() const {
  std::int64_t total = 0;
  for (const auto& stream : site_.LogStreams()) total += stream->bytes_read();
  return total;
}

}  // namespace tf
