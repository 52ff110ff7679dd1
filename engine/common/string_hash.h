// Hashing of texts for the run's in-memory tables, and for maps keyed by
// std::string that are searched with a std::string_view without building a
// string for every lookup.
//
// HashText reads the text sixteen bytes at a time and folds each block in
// with one wide multiplication, about twice as fast as the standard
// library's hash on the URLs and paths a run looks up for every record. Its
// low bits spread as well as its high ones, which the tables indexed by
// them need. The values are for tables in memory only: never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tf {

namespace hash_detail {

inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t Word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

inline std::uint64_t Half(const char* bytes) {
  std::uint32_t half;
  std::memcpy(&half, bytes, 4);
  return half;
}

// The last 0 to 7 bytes as one number, read without a loop.
inline std::uint64_t Tail(const char* bytes, std::size_t count) {
  if (count >= 4) return Half(bytes) << 32 | Half(bytes + count - 4);
  if (count == 0) return 0;
  const auto byte = [bytes](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
  return byte(0) << 16 | byte(count / 2) << 8 | byte(count - 1);
}

}  // namespace hash_detail

inline std::uint64_t HashText(std::string_view text) {
  using hash_detail::Fold;
  using hash_detail::Tail;
  using hash_detail::Word;
  constexpr std::uint64_t kOne = 0xA0761D6478BD642Full;
  constexpr std::uint64_t kTwo = 0xE7037ED1A0B428DBull;
  const char* at = text.data();
  std::size_t left = text.size();
  std::uint64_t hash = Fold(left ^ kOne, kTwo);
  for (; left >= 16; at += 16, left -= 16) hash = Fold(Word(at) ^ kOne ^ hash, Word(at + 8) ^ kTwo);
  if (left >= 8) {
    hash = Fold(Word(at) ^ kOne ^ hash, kTwo ^ left);
    at += 8;
    left -= 8;
  }
  return Fold(Tail(at, left) ^ kTwo ^ hash, kOne ^ left);
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return HashText(text); }
};

}  // namespace tf
