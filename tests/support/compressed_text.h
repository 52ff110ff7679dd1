// Text compressed as each format's own tool writes it, and a binary that
// is no log, for tests of the reading of the files among the logs.
#pragma once

#include <string>
#include <string_view>

#include "engine/logs/compressed_content.h"

namespace tf::test {

// `text` as one gzip member, bzip2 stream, xz stream or zstd frame.
std::string Compressed(Compression compression, std::string_view text);
// 4 KiB of bytes no text holds (a program, an editor's swap file).
std::string StrayBinary();

}  // namespace tf::test
