#include "engine/logs/log_position.h"

#include <algorithm>
#include <string_view>

#include "engine/common/crc32.h"

namespace tf {
namespace {

// Enough of a line to tell it from any other: its time stamp and client
// lie at its start, and few lines are longer.
constexpr std::int64_t kCheckSpan = 4096;

}  // namespace

std::optional<std::uint32_t> LineCheckAt(const ReadOnlyFile& file, std::int64_t offset) {
  if (offset <= 0) return std::nullopt;
  std::int64_t span = std::min(offset, kCheckSpan);
  char bytes[kCheckSpan];
  if (file.ReadAt(offset - span, bytes, static_cast<size_t>(span)) != span) return std::nullopt;
  std::string_view tail(bytes, static_cast<size_t>(span));
  char next = 0;
  if (tail.back() != '\n' && !(file.ReadAt(offset, &next, 1) == 0 && file.EndsWhole())) {
    return std::nullopt;
  }
  std::size_t previous = tail.substr(0, tail.size() - 1).rfind('\n');
  if (previous != std::string_view::npos) tail.remove_prefix(previous + 1);
  return Crc32(tail);
}

bool HoldsPosition(ReadOnlyFile& file, FileIdentity identity, const LogPosition& position) {
  // A file shorter than the offset fails the reads below; its size is not
  // asked for, which would decode a compressed file to its end.
  if (!position.known() || position.offset <= 0) return false;
  // A position the file does not hold gives it no records: a decompression
  // bomb would expand that far unchecked.
  const std::int64_t records_end = file.RecordsEnd();
  file.RecordsUpTo(position.offset);
  char before = 0;
  const bool holds =
      position.check ? LineCheckAt(file, position.offset) == position.check
                     : identity == position.file &&
                           file.ReadAt(position.offset - 1, &before, 1) == 1 && before == '\n';
  if (!holds) file.NoRecordsBeyond(records_end);
  return holds;
}

}  // namespace tf
