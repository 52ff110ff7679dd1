// How far a log stream has read its pattern's files, as the site stores it
// with the pattern.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/common/time_value.h"
#include "engine/logs/file_access.h"
#include "engine/logs/log_position.h"

namespace tf {

struct LogProgress {
  // At most this many file ends are kept: enough for the live logs of the
  // servers that write into one pattern's folder.
  static constexpr std::size_t kMaxFileEnds = 8;

  // F: the latest write time of a file read to its end.
  TimeValue last_file_date = 0;
  // R: the time of the latest record delivered.
  TimeValue last_record_date = 0;
  // P: just past the last record delivered.
  LogPosition position;
  // The folder the pattern named when F, R or P last moved: the files they
  // were reached in, whatever a link in the pattern names later.
  FolderIdentity folder;
  // Where the files read to their end other than P's ended then, the one
  // read last first. Two logs read one after the other, both growing (two
  // servers'), each go on from their own end: the record times alone
  // cannot tell a line one server wrote late from one read before.
  std::vector<LogPosition> file_ends;

  bool any() const { return last_record_date != 0 || last_file_date != 0 || position.known(); }
  // Whether this has read further into the files than `other`: by its
  // latest record, then by its latest file read to the end, then by its
  // place within the same file.
  bool ReadFurtherThan(const LogProgress& other) const {
    if (last_record_date != other.last_record_date) return last_record_date > other.last_record_date;
    if (last_file_date != other.last_file_date) return last_file_date > other.last_file_date;
    const LogPosition& q = other.position;
    return position.known() && (!q.known() || (position.file == q.file && position.offset > q.offset));
  }
  // A file read to its end: its end first, in place of any earlier one.
  void NoteFileEnd(const LogPosition& end);
  bool operator==(const LogProgress&) const = default;
};

// P and every file end: the places in files the progress knows.
template <typename Visit>
void ForEachPlace(const LogProgress& progress, Visit&& visit) {
  if (progress.position.known()) visit(progress.position);
  for (const LogPosition& end : progress.file_ends) visit(end);
}

}  // namespace tf
