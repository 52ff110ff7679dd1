// Text compressed as each format's own tool writes it, and a binary that
// is no log, for tests of the reading of the files among the logs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/logs/compressed_content.h"

namespace tf::test {

// `text` as one gzip member, bzip2 stream, xz stream or zstd frame.
std::string Compressed(Compression compression, std::string_view text);
// `text` as one xz stream whose block asks its decoder for a dictionary of
// `dictionary` bytes, as a file compressed with that dictionary does,
// whatever the text needs (made without the encoder's memory for it).
std::string XzAskingForDictionary(std::string_view text, std::uint32_t dictionary);
// `text` as one zstd frame that asks its decoder for a window of
// 2^`window_log` bytes.
std::string ZstdAskingForWindow(std::string_view text, int window_log);
// 4 KiB of bytes no text holds (a program, an editor's swap file).
std::string StrayBinary();

}  // namespace tf::test
