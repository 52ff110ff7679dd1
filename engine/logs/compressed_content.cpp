#include "engine/logs/compressed_content.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // for allocation through the decoder's share
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/logs/decoder_memory.h"

namespace tf {
namespace {

// Bytes of the file read at a time.
constexpr std::size_t kInputBlock = 64 * 1024;
// The content a pass keeps behind its furthest decoded byte: a step back
// within it (a rewind after the format's look at the first lines, the
// check of the last line read, the end of the file) costs no decoding.
constexpr std::size_t kHistory = 256 * 1024;
// What a pass holds besides its decoder: the input block and the history,
// which grows to twice what it keeps before it moves down.
constexpr std::int64_t kPassBuffers = kInputBlock + 2 * kHistory;
// Content beyond the last record is no log once it passes the allowance
// plus MaxExpansion times the compressed bytes that hold it; the records
// themselves are read whatever they expand to, as a plain log's are.
constexpr std::int64_t kExpansionAllowance = 64 * 1024 * 1024;

// A log's lines, records or not, compress far less than one repeated byte
// in every format: 10 to 35 to one with gzip, up to a few hundred with the
// others for one client asking one page each second. Deflate's best is
// about 1,032 to one, and 229 at its fastest level, where the others give
// thousands.
std::int64_t MaxExpansion(Compression compression) {
  return compression == Compression::kGzip ? 64 : 1024;
}

enum class DecodeResult { kGoOn, kStreamEnd, kError };

// The libraries' allocation hooks, all drawing on the decoder's share.
DecoderShare& ShareOf(void* opaque) { return *static_cast<DecoderShare*>(opaque); }
void* AllocateItems(void* opaque, std::size_t items, std::size_t size) {
  if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return ShareOf(opaque).Allocate(items * size);
}
void FreeBlock(void* opaque, void* block) { ShareOf(opaque).Free(block); }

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
  explicit GzipDecoder(DecoderShare& share) {
    z_.zalloc = [](voidpf opaque, uInt items, uInt size) -> voidpf {
      return AllocateItems(opaque, items, size);
    };
    z_.zfree = FreeBlock;
    z_.opaque = &share;
    ready_ = inflateInit2(&z_, 15 + 16) == Z_OK;  // gzip framing only
  }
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
  explicit Bzip2Decoder(DecoderShare& share) : share_(share) { Start(); }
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
    bz_.bzalloc = [](void* opaque, int items, int size) {
      return items < 0 || size < 0 ? nullptr
                                   : AllocateItems(opaque, static_cast<std::size_t>(items),
                                                   static_cast<std::size_t>(size));
    };
    bz_.bzfree = FreeBlock;
    bz_.opaque = &share_;
    ready_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK;
    return ready_;
  }
  void Stop() {
    if (ready_) BZ2_bzDecompressEnd(&bz_);
    ready_ = false;
  }
  DecoderShare& share_;
  bz_stream bz_{};
  bool ready_ = false;
};

class XzDecoder : public Decoder {
 public:
  explicit XzDecoder(DecoderShare& share)
      : share_(share), allocator_{AllocateItems, FreeBlock, &share} {
    Start();
  }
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
    if (result == LZMA_MEMLIMIT_ERROR) share_.NeedBeyondLimit();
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
    lz_.allocator = &allocator_;
    // The library tells a need beyond the budget before it allocates.
    ready_ = lzma_stream_decoder(&lz_, static_cast<std::uint64_t>(share_.limit()),
                                 LZMA_CONCATENATED) == LZMA_OK;
    return ready_;
  }
  DecoderShare& share_;
  const lzma_allocator allocator_;
  lzma_stream lz_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

class ZstdDecoder : public Decoder {
 public:
  // The share bounds the window's memory, not the library's default limit,
  // so that a window beyond the budget is told as such.
  explicit ZstdDecoder(DecoderShare& share)
      : share_(share),
        context_(ZSTD_createDCtx_advanced(ZSTD_customMem{Allocate, FreeBlock, &share})) {
    if (context_ != nullptr) {
      ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX);
    }
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  DecodeResult Decode(const unsigned char* in, std::size_t in_size, bool, std::size_t& in_used,
                      char* out, std::size_t out_size, std::size_t& out_made) override {
    if (context_ == nullptr) return DecodeResult::kError;
    ZSTD_inBuffer input{in, in_size, 0};
    ZSTD_outBuffer output{out, out_size, 0};
    std::size_t result = ZSTD_decompressStream(context_, &output, &input);
    in_used = input.pos;
    out_made = output.pos;
    if (ZSTD_isError(result)) {
      // A window the format allows no decoder to hold.
      if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
        share_.NeedBeyondLimit();
      }
      return DecodeResult::kError;
    }
    // 0: a frame is decoded and flushed whole; the next call begins the next.
    return result == 0 ? DecodeResult::kStreamEnd : DecodeResult::kGoOn;
  }
  bool NextStream() override { return context_ != nullptr; }

 private:
  static void* Allocate(void* opaque, std::size_t size) { return ShareOf(opaque).Allocate(size); }

  DecoderShare& share_;
  ZSTD_DCtx* context_;
};

std::unique_ptr<Decoder> MakeDecoder(Compression compression, DecoderShare& share) {
  switch (compression) {
    case Compression::kGzip: return std::make_unique<GzipDecoder>(share);
    case Compression::kBzip2: return std::make_unique<Bzip2Decoder>(share);
    case Compression::kXz: return std::make_unique<XzDecoder>(share);
    case Compression::kZstd: return std::make_unique<ZstdDecoder>(share);
    case Compression::kNone: break;
  }
  return nullptr;
}

ContentCut CutOf(MemoryShortage shortage) {
  switch (shortage) {
    case MemoryShortage::kBeyondLimit: return ContentCut::kMemoryLimit;
    case MemoryShortage::kInUse: return ContentCut::kMemoryInUse;
    case MemoryShortage::kNone: break;
  }
  return ContentCut::kDamage;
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

// Short, so that the path has room in the event log's line.
std::string CutText(ContentCut cut) {
  switch (cut) {
    case ContentCut::kDamage: return "Damaged compressed file, read up to the damage";
    case ContentCut::kMemoryLimit: return "Compressed file over the memory limit, read up to it";
    case ContentCut::kExpansionLimit:
      return "Compressed file over the expansion limit, read up to it";
    case ContentCut::kMemoryInUse: return "Decoder memory in use, file left for a later run";
    case ContentCut::kNone: break;
  }
  return {};
}

// One decoding of the file from its start. Its position may stand anywhere
// within the history it keeps behind the furthest byte it decoded. Its
// buffers and its decoder's memory are its share of the process's budget.
class ContentPass {
 public:
  ContentPass(int fd, Compression compression, const std::int64_t& records_end)
      : fd_(fd), compression_(compression), records_end_(records_end) {
    Restart();
  }

  std::int64_t position() const { return position_; }
  std::int64_t frontier() const { return frontier_; }
  // The first offset a seek reaches without starting over.
  std::int64_t reach() const { return frontier_ - static_cast<std::int64_t>(history_.size()); }
  ContentCut cut() const { return cut_; }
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
    decoder_.reset();  // its memory goes back before the next one asks
    history_.clear();
    position_ = frontier_ = 0;
    input_offset_ = 0;
    in_pos_ = in_size_ = 0;
    input_ended_ = false;
    ended_ = false;
    cut_ = ContentCut::kNone;
    stretch_records_end_ = -1;
    stretch_input_ = 0;
    share_.ClearShortage();
    if (input_ == nullptr && !TakeBuffers()) return End(CutOf(share_.shortage()));
    decoder_ = MakeDecoder(compression_, share_);
    if (decoder_ == nullptr) End(ContentCut::kDamage);
  }

  bool TakeBuffers() {
    if (!share_.Take(kPassBuffers)) return false;
    input_ = std::make_unique<unsigned char[]>(kInputBlock);
    history_.reserve(2 * kHistory);
    return true;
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
      ssize_t n = pread(fd_, input_.get(), kInputBlock, static_cast<off_t>(input_offset_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        input_ended_ = true;
        if (n < 0) End(ContentCut::kDamage);
        return;
      }
      in_size_ = static_cast<std::size_t>(n);
      input_offset_ += n;
      return;
    }
  }

  // The first reason to end is the one told.
  void End(ContentCut cut) {
    ended_ = true;
    if (cut_ == ContentCut::kNone) cut_ = cut;
  }

  // New content into `out`, as much as one step of the decoder gives.
  std::size_t Decode(char* out, std::size_t size) {
    for (int idle = 0; !ended_;) {
      if (in_pos_ == in_size_ && !input_ended_) Refill();
      if (ended_) break;
      std::size_t used = 0, made = 0;
      DecodeResult result = decoder_->Decode(input_.get() + in_pos_, in_size_ - in_pos_,
                                             input_ended_, used, out, size, made);
      in_pos_ += used;
      frontier_ += static_cast<std::int64_t>(made);
      if (result == DecodeResult::kError) End(CutOf(share_.shortage()));
      if (result == DecodeResult::kStreamEnd) NextStream();
      if (ExpandsBeyondAnyLog()) End(ContentCut::kExpansionLimit);
      if (made > 0) return made;
      // A decoder that takes nothing and gives nothing has met the input's
      // end in the middle of its stream, or cannot go on.
      if (used == 0 && result == DecodeResult::kGoOn && (input_ended_ || ++idle > 2)) {
        End(ContentCut::kDamage);
      }
    }
    return 0;
  }

  // The stretch beyond the last record is weighed against the compressed
  // bytes read since it began, not since the file's start: a log read
  // before it would otherwise let any stretch through.
  bool ExpandsBeyondAnyLog() {
    const std::int64_t beyond = frontier_ - records_end_;
    if (beyond <= 0 || records_end_ != stretch_records_end_) {
      // A record reaches this far: the stretch begins about here, at most a
      // read ahead of it.
      stretch_records_end_ = records_end_;
      stretch_input_ = input_read();
      return false;
    }
    const std::int64_t stretch_input = input_read() - stretch_input_;
    return beyond > kExpansionAllowance + MaxExpansion(compression_) * stretch_input;
  }

  void NextStream() {
    if (in_pos_ == in_size_ && !input_ended_) Refill();
    if (in_pos_ == in_size_) {
      End(ContentCut::kNone);
    } else if (!decoder_->NextStream()) {
      End(CutOf(share_.shortage()));
    }
  }

  int fd_;
  Compression compression_;
  const std::int64_t& records_end_;  // the content's, shared by its passes
  // Where the stretch beyond the last record began: the records' end then
  // and the compressed bytes read by then.
  std::int64_t stretch_records_end_ = -1;
  std::int64_t stretch_input_ = 0;
  // First in, last out: everything below is charged to it.
  DecoderShare share_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<unsigned char[]> input_;
  std::size_t in_pos_ = 0;
  std::size_t in_size_ = 0;
  std::int64_t input_offset_ = 0;  // of the file, read so far
  bool input_ended_ = false;
  std::vector<char> history_;      // the content up to the frontier
  std::int64_t frontier_ = 0;      // content bytes decoded
  std::int64_t position_ = 0;      // where Read goes on
  bool ended_ = false;
  ContentCut cut_ = ContentCut::kNone;
};

CompressedContent::CompressedContent(int fd, Compression compression)
    : fd_(fd), compression_(compression), main_(MakePass()) {}

CompressedContent::~CompressedContent() = default;

std::unique_ptr<ContentPass> CompressedContent::MakePass() {
  return std::make_unique<ContentPass>(fd_, compression_, records_end_);
}

long CompressedContent::Read(char* buffer, std::size_t size) {
  // With one pass, a read elsewhere may have moved it.
  if (main_->position() != position_) main_->Seek(position_);
  long n = main_->Read(buffer, size);
  position_ = main_->position();
  return n;
}

ContentPass* CompressedContent::PassReaching(std::int64_t offset) {
  ContentPass* best = nullptr;
  for (ContentPass* pass : {main_.get(), spare_.get()}) {
    if (pass == nullptr || offset < pass->reach()) continue;
    if (best == nullptr || pass->frontier() > best->frontier()) best = pass;
  }
  return best;
}

ContentPass& CompressedContent::PassAt(std::int64_t offset, bool& reached) {
  if (!one_pass_) {
    if (spare_ == nullptr) spare_ = MakePass();
    reached = spare_->Seek(offset);
    if (spare_->cut() != ContentCut::kMemoryInUse) return *spare_;
    spare_.reset();
    one_pass_ = true;
  }
  reached = main_->Seek(offset);
  return *main_;
}

bool CompressedContent::Seek(std::int64_t offset) {
  if (offset < 0) return false;
  if (spare_ != nullptr && PassReaching(offset) == spare_.get()) {
    // The pass left behind would only hold memory other files can use.
    main_ = std::move(spare_);
  }
  bool reached = main_->Seek(offset);
  position_ = main_->position();
  return reached;
}

long CompressedContent::ReadAt(std::int64_t offset, char* buffer, std::size_t size) {
  if (offset < 0) return -1;
  for (ContentPass* pass : {main_.get(), spare_.get()}) {
    if (pass == nullptr) continue;
    long recalled = pass->Recall(offset, buffer, size);
    if (recalled >= 0) return recalled;
  }
  bool reached = false;
  ContentPass& pass = PassAt(offset, reached);
  return reached ? pass.Read(buffer, size) : 0;
}

std::int64_t CompressedContent::Size() {
  if (size_ >= 0) return size_;
  bool reached = false;
  ContentPass& pass = PassAt(std::numeric_limits<std::int64_t>::max(), reached);
  // A pass short of memory has not found the end.
  if (pass.cut() != ContentCut::kMemoryInUse) size_ = pass.frontier();
  return pass.frontier();
}

ContentCut CompressedContent::cut() const {
  if (main_->cut() != ContentCut::kNone || spare_ == nullptr) return main_->cut();
  return spare_->cut();
}

std::int64_t CompressedContent::input_read() const { return main_->input_read(); }

}  // namespace tf
