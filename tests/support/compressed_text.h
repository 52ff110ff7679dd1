// Text compressed as each format's own tool writes it, for tests of the
// reading of compressed logs.
#pragma once

#include <string>
#include <string_view>

#include "engine/logs/compressed_content.h"

namespace tf::test {

// `text` as one gzip member, bzip2 stream, xz stream or zstd frame.
std::string Compressed(Compression compression, std::string_view text);

}  // namespace tf::test
