/*
 * Makes a text fit a pixel width using only the caller's TextMeasure, so no font is involved here.
 * FitTextToWidth shortens a text to a prefix plus "...", trying ever shorter byte counts until the
 * measure allows it. WrapTextToWidth splits at newlines and breaks each line at blanks or
 * character boundaries. CutUtf8 and NextCharacter keep every cut on a UTF-8 character boundary.
 */
#include "desktop/fit_text.h"

#include <algorithm>

#include "engine/common/text.h"

namespace tf::desktop {

namespace {

constexpr std::size_t kLongestText = 498;
constexpr std::string_view kEllipsis = "...";

std::string_view WithoutTrailing(std::string_view text, std::string_view characters) {
  std::size_t end = text.find_last_not_of(characters);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string FitSize(std::string_view text, std::size_t size) {
  return std::string(CutUtf8(text, size == 0 ? 0 : size - 1));
}

// The index of the character after the one at `at`.
std::size_t NextCharacter(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Appends the line broken to the width.
void WrapLine(const TextMeasure& measure, int width, std::string_view line, std::string& out) {
  // A single character is a line, however wide.
  while (NextCharacter(line, 0) < line.size() && measure(line) > width) {
    std::size_t fits = 0;
    std::size_t blank = std::string_view::npos;
    for (std::size_t end = NextCharacter(line, 0); end < line.size();
         end = NextCharacter(line, end)) {
      if (measure(line.substr(0, end)) > width) break;
      fits = end;
      if (line[end] == ' ') blank = end;
    }
    // When even the first character is too wide, one character is taken anyway, so every pass
    // shortens the line.
    if (fits == 0) fits = NextCharacter(line, 0);
    std::size_t next = fits;
    // A blank at 0 is ignored; breaking there would emit an empty line.
    if (blank != std::string_view::npos && blank > 0) {
      fits = blank;
      next = blank + 1;
    }
    out.append(line.substr(0, fits)).push_back('\n');
    line.remove_prefix(next);
  }
  out.append(line);
}

}  // namespace

std::string WrapTextToWidth(const TextMeasure& measure, int width, std::string_view text) {
  std::string wrapped;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    // A missing newline gives npos, and substr with npos takes the rest of the text as the last
    // line.
    WrapLine(measure, width, text.substr(start, end == std::string_view::npos ? end : end - start),
             wrapped);
    if (end == std::string_view::npos) return wrapped;
    wrapped.push_back('\n');
    start = end + 1;
  }
}

std::string FitTextToWidth(const TextMeasure& measure, int width, std::string_view text,
                           std::size_t size) {
  std::string_view trimmed = WithoutTrailing(CutUtf8(text, kLongestText), " ");
  if (measure(trimmed) <= width) return FitSize(trimmed, size);
  // Room is left for the three dots and the terminator. With size 20 and a 40-byte text, n is 16,
  // so a candidate is at most 19 bytes plus the terminator.
  long n = static_cast<long>(std::min<std::size_t>(size < 3 ? 0 : size - 3, trimmed.size())) - 1;
  if (n < 1) return FitSize(trimmed, size);
  std::string candidate;
  for (; n > 0; --n) {
    candidate = std::string(WithoutTrailing(CutUtf8(trimmed, static_cast<std::size_t>(n)), " ."));
    candidate += kEllipsis;
    // Candidates must come in three pixels under the width, a stricter test than the whole text
    // gets.
    if (measure(candidate) <= width - 3) break;
  }
  // If no length passed, the candidate from n = 1 is returned.
  return FitSize(candidate, size);
}

}  // namespace tf::desktop
