// The log streams of one analysis run, merged into one sequence of
// records in time order. Each stream holds at most one record read ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/logs/log_record.h"

namespace tf {

class CLogStream;
class LogSite;

class CLogFileSet {
 public:
  // zone_offset: the site's Timezone when AutoTimezone is 0, else the
  // machine's (LocalZoneOffsetSeconds); taken off every record time.
  CLogFileSet(LogSite& site, double zone_offset);
  // Ends every stream's reading, as CloseAll does but without tracing.
  ~CLogFileSet();
  CLogFileSet(const CLogFileSet&) = delete;
  CLogFileSet& operator=(const CLogFileSet&) = delete;

  // Lists the files of every stream.
  void FindFiles();
  // The next record in time order, or null when every stream is
  // exhausted. On equal times the stream listed first wins. The record
  // stays valid, and may be edited, until the next call: its storage is
  // reused, so reading allocates nothing per record.
  CLogRecord* NextRecord();
  // The same, written into the caller's record; false when every stream
  // is exhausted. With one stream left to read the line is parsed there
  // directly, without passing through a record read ahead.
  bool ReadNext(CLogRecord& into);
  // The end of the run's reading: every file closed (traced), and the
  // streams' read buffers and records read ahead given back. A record read
  // ahead but not handed out is read again by the next run.
  void CloseAll();

  // Sums over the streams, for progress.
  std::int64_t TotalBytes() const;
  std::int64_t BytesRead() const;

 private:
  // A stream with a record read ahead, as the merge orders them: by the
  // record's time, then by the stream's place in the site's list.
  struct Contender {
    TimeValue time;
    std::size_t place;
    CLogStream* stream;
  };

  // Asks every stream for its first record, in list order.
  void StartMerge();
  // The stream whose record was handed out last is asked for its next one
  // and takes its place in the order again, or leaves it when it has none.
  void AskTopAgain();
  void RemoveTop();
  void SiftDown(std::size_t at);
  // Once a single stream is left to read, ReadNext reads it directly.
  void FindOnlyStreamLeft();
  void EndStreams(LogSite* site);

  LogSite& site_;
  double zone_offset_;
  // A binary heap of the streams holding a record, the earliest on top;
  // a stream is asked again only once its record was handed out, so a
  // record costs a few comparisons however many streams there are.
  std::vector<Contender> heap_;
  bool started_ = false;
  bool top_taken_ = false;  // the top's record was handed out
  CLogStream* only_left_ = nullptr;
};

}  // namespace tf
