// The content of a compressed log file (gzip, bzip2, xz or zstd, told by
// its first bytes), read as though it were the file: in order, from any
// offset, and at any offset without moving the reading position. Each
// format is decoded by its own library's streaming interface, with the
// decoder's memory taken from the process's budget (DecoderMemory), so
// memory stays bounded whatever the file expands to and however many files
// are open. A file that breaks off or is damaged reads up to the damage and
// then ends; so does one that expands beyond its last record further than
// any log (a decompression bomb), and one whose decoder cannot have the
// memory it needs; each tells which.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

// Why the content of a compressed file ends before the file does.
enum class ContentCut {
  kNone,
  kDamage,          // it breaks off, is damaged, or other bytes follow it
  kMemoryLimit,     // its decoder needs more than DecoderMemory::kLimit
  kExpansionLimit,  // it expands beyond its last record further than a log
  kMemoryInUse,     // other files hold the memory its decoder needs: a
                    // later run reads on
};
// The event log's words for a cut ("Damaged compressed file, read up to the
// damage"), to be followed by ": " and the file's path.
std::string CutText(ContentCut cut);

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
  // What ended the content early, if anything did.
  ContentCut cut() const;
  // The content up to `offset` gave records: the expansion limit weighs only
  // what lies beyond the last of them, so that a log is read whole however
  // well it compresses.
  void RecordsUpTo(std::int64_t offset) {
    if (offset > records_end_) records_end_ = offset;
  }
  std::int64_t records_end() const { return records_end_; }
  // Takes back what RecordsUpTo gave beyond `offset`.
  void NoRecordsBeyond(std::int64_t offset) {
    if (offset < records_end_) records_end_ = offset;
  }
  // Bytes of the file itself decoded by the reading position's pass.
  std::int64_t input_read() const;

 private:
  std::unique_ptr<ContentPass> MakePass();
  // The pass that can reach `offset` without starting over and has
  // decoded furthest, or null.
  ContentPass* PassReaching(std::int64_t offset);
  // A pass decoded up to `offset` (`reached` when the content goes that
  // far): one of its own while the memory allows a second decoder, else the
  // reading pass, which the next read takes back to the reading position.
  ContentPass& PassAt(std::int64_t offset, bool& reached);

  int fd_;
  Compression compression_;
  std::int64_t records_end_ = 0;
  // The reading position's pass, and one for reads elsewhere; a seek to
  // where the other stands takes it over, so that a look ahead is not
  // decoded twice.
  std::unique_ptr<ContentPass> main_;
  std::unique_ptr<ContentPass> spare_;
  bool one_pass_ = false;      // memory for one decoder only
  std::int64_t position_ = 0;  // where Read goes on
  std::int64_t size_ = -1;
};

}  // namespace tf
