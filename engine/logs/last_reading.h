// What the readers of log fields keep of the last text they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tf {

// Whether n bytes (4 or more) of a and b are the same, compared a word at a
// time, the last word overlapping the one before: the texts compared here
// are too short for a call to memcmp to pay.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  auto same = [a, b](std::size_t at, auto word) {
    std::memcpy(&word, a + at, sizeof word);
    decltype(word) other;
    std::memcpy(&other, b + at, sizeof other);
    return word == other;
  };
  if (n < 8) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
  for (std::size_t at = 8; at + 8 < n; at += 8) {
    if (!same(at, std::uint64_t{})) return false;
  }
  return same(0, std::uint64_t{}) && same(n - 8, std::uint64_t{});
}

// The last text a reader accepted and what it read from it. A reader is a
// function of its text alone (and of the variant kept with the text), and
// the lines of a log mostly repeat the date, client or server of the line
// before, so a text equal to the last one is read by one comparison. The
// readers keep one per thread: each run reads on a thread of its own.
// Texts of fewer than 4 or more than kMaxText bytes are not kept.
template <typename Value, std::size_t kMaxText = 24>
class LastReading {
 public:
  bool Find(std::string_view text, Value& value, int variant = 0) const {
    if (text.size() != size_ || variant != variant_ || size_ == 0) return false;
    if (!SameBytes(text.data(), text_, size_)) return false;
    value = value_;
    return true;
  }
  void Keep(std::string_view text, const Value& value, int variant = 0) {
    if (text.size() < 4 || text.size() > kMaxText) return;
    std::memcpy(text_, text.data(), text.size());
    size_ = text.size();
    variant_ = variant;
    value_ = value;
  }

 private:
  char text_[kMaxText] = {};
  std::size_t size_ = 0;  // 0: nothing kept
  int variant_ = 0;
  Value value_{};
};

}  // namespace tf
