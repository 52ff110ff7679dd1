// The content of a compressed log file (gzip, bzip2, xz or zstd, told by
// its first bytes), read as though it were the file: in order, from any
// offset, and at any offset without moving the reading position. Each
// format is decoded by its own library's streaming interface, so memory
// stays bounded whatever the file expands to. A file that breaks off or is
// damaged reads up to the damage and then ends; so does one that expands
// beyond any log (a decompression bomb).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tf {

enum class Compression { kNone, kGzip, kBzip2, kXz, kZstd };

// How many first bytes CompressionOf needs to tell every format.
inline constexpr std::size_t kCompressionMagicSize = 10;
// The compression the first bytes of a file announce; kNone for any other.
Compression CompressionOf(std::string_view first_bytes);
// "gzip", "bzip2", "xz", "zstd"; empty for kNone.
std::string_view CompressionName(Compression compression);

class ContentPass;

class CompressedContent {
 public:
  // Reads the file open as `fd` (which stays the caller's) from its start.
  CompressedContent(int fd, Compression compression);
  ~CompressedContent();
  CompressedContent(const CompressedContent&) = delete;
  CompressedContent& operator=(const CompressedContent&) = delete;

  Compression compression() const { return compression_; }
  // Content bytes from the reading position on; 0 at the end.
  long Read(char* buffer, std::size_t size);
  // Moves the reading position; false only when the content ends before.
  bool Seek(std::int64_t offset);
  // Content bytes at `offset`, the reading position left alone; fewer
  // than asked at the end.
  long ReadAt(std::int64_t offset, char* buffer, std::size_t size);
  // The content's size: decodes the file to its end, once.
  std::int64_t Size();
  // A decoding met damage, a break or an expansion beyond reason: the
  // content ends there.
  bool damaged() const;
  // Bytes of the file itself decoded by the reading position's pass.
  std::int64_t input_read() const;

 private:
  // The pass that can reach `offset` without starting over and has
  // decoded furthest, or null.
  ContentPass* PassReaching(std::int64_t offset);

  int fd_;
  Compression compression_;
  // The reading position's pass, and one for reads elsewhere; a seek to
  // where the other stands takes it over, so that a look ahead is not
  // decoded twice.
  std::unique_ptr<ContentPass> main_;
  std::unique_ptr<ContentPass> spare_;
  std::int64_t size_ = -1;
};

}  // namespace tf
