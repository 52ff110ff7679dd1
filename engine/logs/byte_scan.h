// Finding the first byte of a kind in log text, sixteen bytes at a time
// where the machine has the instructions. Every search reads only inside
// [p, end): a range of sixteen bytes or more ends with a block that
// overlaps the one before it, so the last bytes of a field (where a closing
// quote stands) need no loop of their own, and a shorter range is read a
// byte at a time. Inline: the readers search every field of every line.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tf::scan {

// A kind of byte: `Is` for one byte, and where the machine has the
// instructions `Marks`, which sets the bytes of a block that are of it.
struct ControlByte {  // below 32; bytes of 128 and above never count
  static bool Is(char c) { return static_cast<unsigned char>(c) < 32; }
#if defined(__SSE2__)
  // A byte is below 32 when its smaller with 31 is itself.
  static __m128i Marks(__m128i bytes) {
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(31)), bytes);
  }
#endif
};

template <char kByte>
struct Byte {
  static bool Is(char c) { return c == kByte; }
#if defined(__SSE2__)
  static __m128i Marks(__m128i bytes) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kByte)); }
#endif
};

template <char kFirst, char kSecond>
struct EitherByte {
  static bool Is(char c) { return c == kFirst || c == kSecond; }
#if defined(__SSE2__)
  static __m128i Marks(__m128i bytes) {
    return _mm_or_si128(Byte<kFirst>::Marks(bytes), Byte<kSecond>::Marks(bytes));
  }
#endif
};

// A blank or a comma: where an unquoted token stops.
using TokenEnd = EitherByte<' ', ','>;

// The first byte of [p, end) of the kind, or end.
template <typename Kind>
[[gnu::always_inline]] inline const char* FindFirst(const char* p, const char* end) {
#if defined(__SSE2__)
  constexpr long kBlock = 16;
  auto marked = [](const char* at) {
    return _mm_movemask_epi8(Kind::Marks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
  };
  auto first_in = [&](const char* at) -> const char* {
    int found = marked(at);
    return found != 0 ? at + __builtin_ctz(static_cast<unsigned>(found)) : nullptr;
  };
  if (end - p >= kBlock) {
    if (end - p > kBlock) {
      // Most fields end within their first block: it is looked at alone.
      if (const char* found = first_in(p)) return found;
      p += kBlock;
      // A longer one two blocks a step, one test for both.
      for (; end - p > 2 * kBlock; p += 2 * kBlock) {
        unsigned both = static_cast<unsigned>(marked(p)) |
                        static_cast<unsigned>(marked(p + kBlock)) << kBlock;
        if (both != 0) return p + __builtin_ctz(both);
      }
      if (end - p > kBlock) {
        if (const char* found = first_in(p)) return found;
        p += kBlock;
      }
    }
    // No byte before the last block is of the kind: it may overlap them.
    const char* found = first_in(end - kBlock);
    return found != nullptr ? found : end;
  }
#endif
  while (p < end && !Kind::Is(*p)) ++p;
  return p;
}

}  // namespace tf::scan
