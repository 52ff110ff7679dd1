/*
 * Builds compressed byte strings for tests, each format made by one call to its library's encoder,
 * with Compressed choosing the encoder and returning the text unchanged for kNone.
 * XzAskingForDictionary and ZstdAskingForWindow start from a normal stream or frame and rewrite
 * one header field in place, so small data asks the decoder for more memory. StrayBinary makes a
 * fixed 4096-byte pattern. Library failures are thrown as std::runtime_error naming the call.
 */
#include "support/compressed_text.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_WINDOWLOG_MIN
#include <zstd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tf::test {
namespace {

std::string Gzip(std::string_view text) {
  z_stream z{};
  // Window bits 15 plus 16 make zlib write a gzip header and trailer instead of its own wrapper.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound sizes the output so one Z_FINISH call can end the stream; anything short of
  // Z_STREAM_END is thrown.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string Bzip2(std::string_view text) {
  // One percent more than the text plus 600 bytes is room for bzip2's worst case; block size 9,
  // default work factor.
  std::vector<char> out(text.size() + text.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  }
  return std::string(out.data(), size);
}

std::string Xz(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &size,
                              out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_easy_buffer_encode");
  }
  out.resize(size);
  return out;
}

std::string Zstd(std::string_view text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  std::size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
  out.resize(size);
  return out;
}

}  // namespace

std::string XzAskingForDictionary(std::string_view text, std::uint32_t dictionary) {
  std::string xz = Xz(text);
  // The first block header follows the 12 bytes of the stream header; its
  // LZMA2 filter carries the dictionary size.
  constexpr std::size_t kBlockStart = 12;
  auto* bytes = reinterpret_cast<std::uint8_t*>(xz.data());
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_block block{};
  block.version = 0;
  block.check = LZMA_CHECK_CRC64;
  block.filters = filters;
  // The first header byte encodes the header's size, which decoding needs set beforehand.
  block.header_size = lzma_block_header_size_decode(bytes[kBlockStart]);
  if (lzma_block_header_decode(&block, nullptr, bytes + kBlockStart) != LZMA_OK) {
    throw std::runtime_error("lzma_block_header_decode");
  }
  // Preset encoding gives one LZMA2 filter, so filters[0] holds the dictionary size. The header is
  // rewritten in place with its check recomputed, and the data after it is unchanged.
  static_cast<lzma_options_lzma*>(filters[0].options)->dict_size = dictionary;
  lzma_ret encoded = lzma_block_header_encode(&block, bytes + kBlockStart);
  // Decoding allocated each filter's options; they are freed before the encode result is checked.
  for (std::size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) free(filters[i].options);
  if (encoded != LZMA_OK) throw std::runtime_error("lzma_block_header_encode");
  return xz;
}

std::string ZstdAskingForWindow(std::string_view text, int window_log) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  // Without the content size the frame header carries a window descriptor.
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
  // The smallest window keeps the encoder's memory low; only the header later asks for more.
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, ZSTD_WINDOWLOG_MIN);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  std::size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  // Magic number, frame header descriptor, then the window descriptor:
  // its exponent is the window's log less 10.
  constexpr std::size_t kWindowDescriptor = 5;
  // A set 0x20 bit marks a single-segment frame, which has no window descriptor to rewrite.
  if (ZSTD_isError(size) || (out[4] & 0x20) != 0) throw std::runtime_error("ZSTD_compress2");
  out.resize(size);
  // The mantissa stays zero, so the window is exactly 2^window_log: 27 gives exponent 17 and byte
  // 136.
  out[kWindowDescriptor] = static_cast<char>((window_log - 10) << 3);
  return out;
}

std::string Compressed(Compression compression, std::string_view text) {
  switch (compression) {
    case Compression::kGzip: return Gzip(text);
    case Compression::kBzip2: return Bzip2(text);
    case Compression::kXz: return Xz(text);
    case Compression::kZstd: return Zstd(text);
    case Compression::kNone: break;
  }
  return std::string(text);
}

std::string StrayBinary() {
  std::string bytes(4096, '\0');
  // Byte i is i * 7919 mod 251, always below 251; byte 1 is 138.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  return bytes;
}

}  // namespace tf::test
