/*
 * Keeps a stream's file ends newest first, at most one per file identity, trimmed to kMaxFileEnds
 * only on request.
 */
#include "engine/logs/log_progress.h"

#include <algorithm>

namespace tf {

void LogProgress::NoteFileEnd(const LogPosition& end) {
  std::erase_if(file_ends, [&](const LogPosition& kept) { return kept.file == end.file; });
  file_ends.insert(file_ends.begin(), end);
}

void LogProgress::DropFileEndsPastBound() {
  if (file_ends.size() > kMaxFileEnds) file_ends.resize(kMaxFileEnds);
}

}  // namespace tf
