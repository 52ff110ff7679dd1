// How far a log stream has read: the file and the offset just past the last
// record it delivered, with what tells that a file still holds those bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/logs/file_access.h"
#include "engine/logs/w3c_log_reader.h"

namespace tf {

// Where the last record a stream delivered ends: the file (by identity, so
// a rename does not lose it) and the offset just past the record's line.
// The next run goes on from there, whatever the stream's pattern, without
// reading the file again; and every record past it is new, where the
// record time alone cannot tell records of one second apart nor a slow
// request logged after faster later ones.
struct LogPosition {
  FileIdentity file;
  std::int64_t offset = 0;
  // The check of the line that ends at the offset (LineCheckAt). A file
  // truncated and written anew under its identity fails it, and a copy of
  // the file (a rotation by copying) passes it. Positions stored before
  // checks were kept have none.
  std::optional<std::uint32_t> check;
  // In a W3C file, the directives in force at the offset.
  W3cDirectivePlaces w3c;

  bool known() const { return file.known(); }
  bool operator==(const LogPosition&) const = default;
};

// The check of the line that ends at `offset` (at most its last 4 KiB),
// line feed included; none when no line ends there or it cannot be read.
// A whole compressed content's last line ends at its end, with or without
// a line feed.
std::optional<std::uint32_t> LineCheckAt(const ReadOnlyFile& file, std::int64_t offset);

// Whether the open file (of the identity given) holds the bytes the
// position was taken past: a line with the position's check ends at its
// offset, whichever file it is; a position without a check only holds in
// its own file, where a line must end at the offset. Records were read up
// to the position, so a compressed file is decoded up to it whatever it
// expands to, and one that holds it counts them as read (see
// ReadOnlyFile::RecordsUpTo).
bool HoldsPosition(ReadOnlyFile& file, FileIdentity identity, const LogPosition& position);

}  // namespace tf
