#include "engine/logs/compressed_content.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tf {
namespace {

// Bytes of the file read at a time.
constexpr std::size_t kInputBlock = 64 * 1024;
// The content a pass keeps behind its furthest decoded byte: a step back
// within it (a rewind after the format's look at the first lines, the
// check of the last line read, the end of the file) costs no decoding.
constexpr std::size_t kHistory = 256 * 1024;
// No log compresses better than this (a log of one repeated request stays
// far below it); content beyond it, past the first bytes, is a bomb.
constexpr std::int64_t kMaxExpansion = 1024;
constexpr std::int64_t kExpansionAllowance = 64 * 1024 * 1024;
// What xz's decoder may take; the largest preset needs 65 MiB.
constexpr std::uint64_t kXzMemoryLimit = 256ull * 1024 * 1024;

enum class DecodeResult { kGoOn, kStreamEnd, kError };

// One format's decoder: input in, content out, as far as either goes.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // `input_ended`: no byte follows those given.
  virtual DecodeResult Decode(const unsigned char* in, std::size_t in_size, bool input_ended,
                              std::size_t& in_used, char* out, std::size_t out_size,
                              std::size_t& out_made) = 0;
  // Ready for another stream (member, frame) that follows the one ended.
  virtual bool NextStream() = 0;
};

class GzipDecoder : public Decoder {
 public:
  GzipDecoder() { ready_ = inflateInit2(&z_, 15 + 16) == Z_OK; }  // gzip framing only
  ~GzipDecoder() override {
    if (ready_) inflateEnd(&z_);
  }
  DecodeResult Decode(const unsigned char* in, std::size_t in_size, bool, std::size_t& in_used,
                      char* out, std::size_t out_size, std::size_t& out_made) override {
    if (!ready_) return DecodeResult::kError;
    z_.next_in = const_cast<unsigned char*>(in);
    z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_size, std::numeric_limits<uInt>::max()));
    z_.next_out = reinterpret_cast<unsigned char*>(out);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_size, std::numeric_limits<uInt>::max()));
    int result = inflate(&z_, Z_NO_FLUSH);
    in_used = static_cast<std::size_t>(z_.next_in - in);
    out_made = static_cast<std::size_t>(z_.next_out - reinterpret_cast<unsigned char*>(out));
    if (result == Z_STREAM_END) return DecodeResult::kStreamEnd;
    return result == Z_OK || result == Z_BUF_ERROR ? DecodeResult::kGoOn : DecodeResult::kError;
  }
  bool NextStream() override { return ready_ && inflateReset(&z_) == Z_OK; }

 private:
  z_stream z_{};
  bool ready_ = false;
};

class Bzip2Decoder : public Decoder {
 public:
  Bzip2Decoder() { Start(); }
  ~Bzip2Decoder() override { Stop(); }
  DecodeResult Decode(const unsigned char* in, std::size_t in_size, bool, std::size_t& in_used,
                      char* out, std::size_t out_size, std::size_t& out_made) override {
    if (!ready_) return DecodeResult::kError;
    bz_.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    bz_.avail_in = static_cast<unsigned>(std::min<std::size_t>(in_size, std::numeric_limits<unsigned>::max()));
    bz_.next_out = out;
    bz_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out_size, std::numeric_limits<unsigned>::max()));
    int result = BZ2_bzDecompress(&bz_);
    in_used = static_cast<std::size_t>(bz_.next_in - reinterpret_cast<const char*>(in));
    out_made = static_cast<std::size_t>(bz_.next_out - out);
    if (result == BZ_STREAM_END) return DecodeResult::kStreamEnd;
    return result == BZ_OK ? DecodeResult::kGoOn : DecodeResult::kError;
  }
  bool NextStream() override {
    Stop();
    return Start();
  }

 private:
  bool Start() {
    bz_ = bz_stream{};
    ready_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK;
    return ready_;
  }
  void Stop() {
    if (ready_) BZ2_bzDecompressEnd(&bz_);
    ready_ = false;
  }
  bz_stream bz_{};
  bool ready_ = false;
};

class XzDecoder : public Decoder {
 public:
  XzDecoder() { Start(); }
  ~XzDecoder() override { lzma_end(&lz_); }
  DecodeResult Decode(const unsigned char* in, std::size_t in_size, bool input_ended,
                      std::size_t& in_used, char* out, std::size_t out_size,
                      std::size_t& out_made) override {
    if (!ready_) return DecodeResult::kError;
    lz_.next_in = in;
    lz_.avail_in = in_size;
    lz_.next_out = reinterpret_cast<std::uint8_t*>(out);
    lz_.avail_out = out_size;
    // Streams one after another, and the padding between them, are one
    // content; the end is told by the input's end.
    lzma_ret result = lzma_code(&lz_, input_ended ? LZMA_FINISH : LZMA_RUN);
    in_used = static_cast<std::size_t>(lz_.next_in - in);
    out_made = static_cast<std::size_t>(lz_.next_out - reinterpret_cast<std::uint8_t*>(out));
    if (result == LZMA_STREAM_END) return DecodeResult::kStreamEnd;
    if (result == LZMA_OK) return DecodeResult::kGoOn;
    // No progress before the input's end is not yet a fault.
    return result == LZMA_BUF_ERROR && !input_ended ? DecodeResult::kGoOn : DecodeResult::kError;
  }
  bool NextStream() override {
    lzma_end(&lz_);
    return Start();
  }

 private:
  bool Start() {
    lz_ = LZMA_STREAM_INIT;
    ready_ = lzma_stream_decoder(&lz_, kXzMemoryLimit, LZMA_CONCATENATED) == LZMA_OK;
    return ready_;
  }
  lzma_stream lz_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

class ZstdDecoder : public Decoder {
 public:
  // The library's default window limit (128 MiB) bounds its memory.
  ZstdDecoder() : context_(ZSTD_createDCtx()) {}
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  DecodeResult Decode(const unsigned char* in, std::size_t in_size, bool, std::size_t& in_used,
                      char* out, std::size_t out_size, std::size_t& out_made) override {
    if (context_ == nullptr) return DecodeResult::kError;
    ZSTD_inBuffer input{in, in_size, 0};
    ZSTD_outBuffer output{out, out_size, 0};
    std::size_t result = ZSTD_decompressStream(context_, &output, &input);
    in_used = input.pos;
    out_made = output.pos;
    if (ZSTD_isError(result)) return DecodeResult::kError;
    // 0: a frame is decoded and flushed whole; the next call begins the next.
    return result == 0 ? DecodeResult::kStreamEnd : DecodeResult::kGoOn;
  }
  bool NextStream() override { return context_ != nullptr; }

 private:
  ZSTD_DCtx* context_;
};

std::unique_ptr<Decoder> MakeDecoder(Compression compression) {
  switch (compression) {
    case Compression::kGzip: return std::make_unique<GzipDecoder>();
    case Compression::kBzip2: return std::make_unique<Bzip2Decoder>();
    case Compression::kXz: return std::make_unique<XzDecoder>();
    case Compression::kZstd: return std::make_unique<ZstdDecoder>();
    case Compression::kNone: break;
  }
  return nullptr;
}

bool StartsWith(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

}  // namespace

Compression CompressionOf(std::string_view first) {
  using namespace std::string_view_literals;
  // A gzip member with its one method (deflate).
  if (StartsWith(first, "\x1f\x8b\x08"sv)) return Compression::kGzip;
  if (StartsWith(first, "\xfd" "7zXZ\0"sv)) return Compression::kXz;
  if (StartsWith(first, "\x28\xb5\x2f\xfd"sv)) return Compression::kZstd;
  // "BZh", the block size, then a block's or the end's own magic: text
  // that happens to begin with "BZh1" is no bzip2 file.
  if (first.size() >= 10 && StartsWith(first, "BZh"sv) && first[3] >= '1' && first[3] <= '9' &&
      (first.substr(4, 6) == "\x31\x41\x59\x26\x53\x59"sv ||
       first.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv)) {
    return Compression::kBzip2;
  }
  return Compression::kNone;
}

std::string_view CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kGzip: return "gzip";
    case Compression::kBzip2: return "bzip2";
    case Compression::kXz: return "xz";
    case Compression::kZstd: return "zstd";
    case Compression::kNone: break;
  }
  return {};
}

// One decoding of the file from its start. Its position may stand anywhere
// within the history it keeps behind the furthest byte it decoded.
class ContentPass {
 public:
  ContentPass(int fd, Compression compression) : fd_(fd), compression_(compression) { Restart(); }

  std::int64_t position() const { return position_; }
  std::int64_t frontier() const { return frontier_; }
  // The first offset a seek reaches without starting over.
  std::int64_t reach() const { return frontier_ - static_cast<std::int64_t>(history_.size()); }
  bool damaged() const { return damaged_; }
  std::int64_t input_read() const { return input_offset_ - static_cast<std::int64_t>(in_size_ - in_pos_); }

  long Read(char* out, std::size_t size) {
    std::size_t made = FromHistory(out, size);
    while (made < size && !ended_) {
      std::size_t fresh = Decode(out + made, size - made);
      Remember(out + made, fresh);
      made += fresh;
      position_ = frontier_;
    }
    return static_cast<long>(made);
  }

  // False when the content ends before the offset.
  bool Seek(std::int64_t offset) {
    if (offset < reach()) Restart();
    if (offset <= frontier_) {
      position_ = offset;
      return true;
    }
    position_ = frontier_;
    char scratch[16 * 1024];
    while (frontier_ < offset && !ended_) {
      std::size_t want = static_cast<std::size_t>(
          std::min<std::int64_t>(offset - frontier_, static_cast<std::int64_t>(sizeof scratch)));
      std::size_t fresh = Decode(scratch, want);
      Remember(scratch, fresh);
    }
    position_ = std::min(offset, frontier_);
    return position_ == offset;
  }

  // Bytes at `offset` from the history alone, or -1 when it does not hold
  // them all (nor the end of the content that cuts them short).
  long Recall(std::int64_t offset, char* out, std::size_t size) const {
    if (offset < reach()) return -1;
    std::int64_t end = offset + static_cast<std::int64_t>(size);
    if (end > frontier_ && !ended_) return -1;
    if (offset >= frontier_) return 0;
    std::size_t n = static_cast<std::size_t>(std::min(end, frontier_) - offset);
    std::memcpy(out, history_.data() + (offset - reach()), n);
    return static_cast<long>(n);
  }

 private:
  void Restart() {
    decoder_ = MakeDecoder(compression_);
    history_.clear();
    position_ = frontier_ = 0;
    input_offset_ = 0;
    in_pos_ = in_size_ = 0;
    input_ended_ = false;
    ended_ = damaged_ = decoder_ == nullptr;
  }

  std::size_t FromHistory(char* out, std::size_t size) {
    if (position_ >= frontier_) return 0;
    std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(frontier_ - position_, static_cast<std::int64_t>(size)));
    std::memcpy(out, history_.data() + (position_ - reach()), n);
    position_ += static_cast<std::int64_t>(n);
    return n;
  }

  void Remember(const char* bytes, std::size_t n) {
    if (n >= kHistory) {
      history_.assign(bytes + (n - kHistory), bytes + n);
    } else {
      // Moved down once the history holds twice what it keeps.
      if (history_.size() + n > 2 * kHistory) {
        history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kHistory - n));
      }
      history_.insert(history_.end(), bytes, bytes + n);
    }
  }

  void Refill() {
    in_pos_ = 0;
    in_size_ = 0;
    for (;;) {
      ssize_t n = pread(fd_, input_, sizeof input_, static_cast<off_t>(input_offset_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        input_ended_ = true;
        if (n < 0) End(true);
        return;
      }
      in_size_ = static_cast<std::size_t>(n);
      input_offset_ += n;
      return;
    }
  }

  void End(bool damaged) {
    ended_ = true;
    damaged_ = damaged_ || damaged;
  }

  // New content into `out`, as much as one step of the decoder gives.
  std::size_t Decode(char* out, std::size_t size) {
    for (int idle = 0; !ended_;) {
      if (in_pos_ == in_size_ && !input_ended_) Refill();
      if (ended_) break;
      std::size_t used = 0, made = 0;
      DecodeResult result = decoder_->Decode(input_ + in_pos_, in_size_ - in_pos_, input_ended_,
                                             used, out, size, made);
      in_pos_ += used;
      frontier_ += static_cast<std::int64_t>(made);
      if (result == DecodeResult::kError) End(true);
      if (result == DecodeResult::kStreamEnd) NextStream();
      if (frontier_ > kMaxExpansion * input_read() + kExpansionAllowance) End(true);
      if (made > 0) return made;
      // A decoder that takes nothing and gives nothing has met the input's
      // end in the middle of its stream, or cannot go on.
      if (used == 0 && result == DecodeResult::kGoOn && (input_ended_ || ++idle > 2)) End(true);
    }
    return 0;
  }

  void NextStream() {
    if (in_pos_ == in_size_ && !input_ended_) Refill();
    if (in_pos_ == in_size_) {
      End(false);
    } else if (!decoder_->NextStream()) {
      End(true);
    }
  }

  int fd_;
  Compression compression_;
  std::unique_ptr<Decoder> decoder_;
  unsigned char input_[kInputBlock];
  std::size_t in_pos_ = 0;
  std::size_t in_size_ = 0;
  std::int64_t input_offset_ = 0;  // of the file, read so far
  bool input_ended_ = false;
  std::vector<char> history_;      // the content up to the frontier
  std::int64_t frontier_ = 0;      // content bytes decoded
  std::int64_t position_ = 0;      // where Read goes on
  bool ended_ = false;
  bool damaged_ = false;
};

CompressedContent::CompressedContent(int fd, Compression compression)
    : fd_(fd), compression_(compression), main_(std::make_unique<ContentPass>(fd, compression)) {}

CompressedContent::~CompressedContent() = default;

long CompressedContent::Read(char* buffer, std::size_t size) { return main_->Read(buffer, size); }

ContentPass* CompressedContent::PassReaching(std::int64_t offset) {
  ContentPass* best = nullptr;
  for (ContentPass* pass : {main_.get(), spare_.get()}) {
    if (pass == nullptr || offset < pass->reach()) continue;
    if (best == nullptr || pass->frontier() > best->frontier()) best = pass;
  }
  return best;
}

bool CompressedContent::Seek(std::int64_t offset) {
  if (offset < 0) return false;
  if (spare_ != nullptr && PassReaching(offset) == spare_.get()) std::swap(main_, spare_);
  return main_->Seek(offset);
}

long CompressedContent::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
  if (offset < 0) return -1;
  for (ContentPass* pass : {main_.get(), spare_.get()}) {
    if (pass == nullptr) continue;
    long recalled = pass->Recall(offset, buffer, size);
    if (recalled >= 0) return recalled;
  }
  if (spare_ == nullptr) spare_ = std::make_unique<ContentPass>(fd_, compression_);
  if (!spare_->Seek(offset)) return 0;
  return spare_->Read(buffer, size);
}

std::int64_t CompressedContent::Size() {
  if (size_ < 0) {
    if (spare_ == nullptr) spare_ = std::make_unique<ContentPass>(fd_, compression_);
    spare_->Seek(std::numeric_limits<std::int64_t>::max());
    size_ = spare_->frontier();
  }
  return size_;
}

bool CompressedContent::damaged() const {
  return main_->damaged() || (spare_ != nullptr && spare_->damaged());
}

std::int64_t CompressedContent::input_read() const { return main_->input_read(); }

}  // namespace tf
