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
  // At most this many file ends are kept: as many files as a pattern lists
  // in one run, so that every log a run read to its end has its own.
  static constexpr std::size_t kMaxFileEnds = 2500;

  // F: the latest write time of a file read to its end.
  TimeValue last_file_date = 0;
  // R: the time of the latest record delivered.
  TimeValue last_record_date = 0;
  // P: just past the last record delivered.
  LogPosition position;
  // The folder the pattern named when F, R or P last moved: the files they
  // were reached in, whatever a link in the pattern names later.
  FolderIdentity folder;
  // Where the files read to their end ended then, the one read last first
  // (P's file among them: the stored form leaves its end out, as P tells
  // how far it was read). Logs read one after the other, all growing (the
  // servers' of a farm), each go on from their own end, and so does a copy
  // of one (a rotation by renaming or compressing): the record times alone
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
  // No other end goes, so that a run looks each of its files up in the
  // ends as it found them.
  void NoteFileEnd(const LogPosition& end);
  // The ends past the bound go, those read longest ago: before a run looks
  // for its files (the stored form keeps no more either).
  void DropFileEndsPastBound();
  bool operator==(const LogProgress&) const = default;
};

// P and every file end: the places in files the progress knows.
template <typename Visit>
void ForEachPlace(const LogProgress& progress, Visit&& visit) {
  if (progress.position.known()) visit(progress.position);
  for (const LogPosition& end : progress.file_ends) visit(end);
}

}  // namespace tf
