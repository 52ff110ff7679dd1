// Patterns that crowd at one head: many patterns that begin with one
// 8-byte head, rarer among the patterns than any 8 bytes after it, so that
// CaselessLiteralSet looks for them all by that head and tells them apart
// only where it ends. The log filters' tests and benchmark both build them
// here.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// For patterns of `head` (8 bytes) followed by blocks `a` and `b` (8 bytes
// each, in any order, the last perhaps cut), of which at most `holding`
// hold the head: patterns that hold every 8 bytes after the head, each one
// more time than the head is held, and never the head itself (the blocks
// must not make it up either).
inline std::vector<std::string> CrowdedHeadCompanions(std::string_view head, std::string_view a,
                                                      std::string_view b, std::size_t holding) {
  // The head with its first byte changed: its last 7 bytes before either
  // block, then every pair of blocks.
  std::string near(head);
  near[0] = near[0] == '_' ? '#' : '_';
  const std::string body = near + std::string(a) + std::string(a) + std::string(b) + std::string(b) +
                           std::string(a) + near + std::string(b) + "#";
  std::vector<std::string> companions;
  for (std::size_t n = 0; n <= holding; ++n) companions.push_back(body + std::to_string(n));
  return companions;
}

// `count` patterns of the head followed by as many blocks as tell them
// apart (so that none is the start of another), then their companions.
inline std::vector<std::string> CrowdedHeadPatterns(std::string_view head, std::string_view a,
                                                    std::string_view b, std::size_t count) {
  if (count == 0) return {};
  const int blocks = std::max(1, static_cast<int>(std::bit_width(count - 1)));
  std::vector<std::string> patterns;
  for (std::size_t n = 0; n < count; ++n) {
    std::string pattern(head);
    for (int bit = blocks - 1; bit >= 0; --bit) pattern += (n >> bit & 1) != 0 ? b : a;
    patterns.push_back(std::move(pattern));
  }
  std::vector<std::string> companions = CrowdedHeadCompanions(head, a, b, count);
  patterns.insert(patterns.end(), companions.begin(), companions.end());
  return patterns;
}

}  // namespace tf
