// Reads the lines of an open log file through one large block buffer and
// splits them into tokens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/logs/byte_scan.h"
#include "engine/logs/file_access.h"

namespace tf {

class LineReader {
 public:
  // Longest line delivered; the rest of a longer line is skipped.
  static constexpr size_t kMaxLineLength = 9999;
  static constexpr size_t kBlockSize = 128 * 1024;

  // Starts reading the file from its beginning (after a UTF-8 byte order
  // mark, which is not part of the first line). The name is the file's
  // path, for messages about its lines. The block buffer is taken here and
  // given back when reading starts with no file: a reader that reads no
  // file, as that of a site's idle pattern, holds no memory.
  void Start(ReadOnlyFile* file, std::string_view name = {});
  bool holds_buffer() const { return buffer_ != nullptr; }
  // Back to the beginning of the file with an empty buffer.
  void Rewind();
  // Reading ends at `end` as though the file did; -1: at the file's end.
  // Start clears it.
  void EndAt(std::int64_t end) { end_ = end; }
  // Goes on from `offset` when a line ends just before it (the byte before
  // is a line feed, or `offset` is where a whole compressed content ends),
  // so that reading resumes at a line start without the lines before;
  // false, with the position unchanged, when it does not.
  bool ResumeAt(std::int64_t offset);
  // Goes on from the first line that begins after `offset` (the rest of the
  // line it falls in is skipped); false when no line feed follows it in
  // the next block.
  bool ResumeAfter(std::int64_t offset);

  // The next line, without its line feed, with every byte below 32 dropped
  // (carriage returns, tabs, NULs) and cut to kMaxLineLength bytes, never
  // inside a UTF-8 character. Bytes of 128 and above are kept: logs carry
  // UTF-8 paths, agents and referrers, and dropping those bytes would turn
  // non-ASCII names into other, wrong names. The view
  // stays valid until the next call. False at the end of the file. A last
  // line without a line feed is delivered only from a compressed file
  // whose content ended whole: a plain file's web server may still be
  // writing it.
  bool ReadLogLine(std::string_view& line) { return ReadCleanLine(line) || ReadLineSlowly(line); }
  // Makes the last line read the next one again.
  void StepBack();

  // File offset just past the last line read.
  std::int64_t Offset() const { return buffer_offset_ + static_cast<std::int64_t>(pos_); }
  // File offset where the last line read began.
  std::int64_t LineStart() const { return line_start_; }
  // Number of the last line read, counted from 1 at the start of the file,
  // or, after ResumeAt, from the resume offset.
  std::int64_t line_number() const { return line_number_; }
  // Where the last line read stands, for a person looking for it: "line N",
  // or "line N after byte B" when reading resumed at byte B.
  std::string Place() const;
  const std::string& name() const { return name_; }

 private:
  // A clean line from the buffer, inline as nearly every line is one:
  // nothing below 32 before its line feed (or CR LF) within the buffer,
  // and no longer than the limit. False, with nothing moved, for any other.
  bool ReadCleanLine(std::string_view& line) {
    const char* begin = buffer_.get() + pos_;
    const char* end = buffer_.get() + len_;
    const char* stop = scan::FindFirst<scan::ControlByte>(begin, end);
    const char* feed = stop;
    if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n') feed = stop + 1;
    if (feed >= end || *feed != '\n' || static_cast<size_t>(stop - begin) > kMaxLineLength) {
      return false;
    }
    line_start_ = buffer_offset_ + static_cast<std::int64_t>(pos_);
    pos_ = static_cast<size_t>(feed - buffer_.get()) + 1;
    line = std::string_view(begin, static_cast<size_t>(stop - begin));
    ++line_number_;
    return true;
  }
  // Every other line: one across blocks, one with bytes to drop or too
  // long, or the first of a new block.
  bool ReadLineSlowly(std::string_view& line);
  bool Fill(std::int64_t offset);
  // Whether the content ending at `offset`, where a fill found nothing
  // more, ends a last line that is whole.
  bool EndsWhole(std::int64_t offset) const;
  void AppendFiltered(const char* begin, const char* end);

  ReadOnlyFile* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  std::int64_t line_start_ = 0;     // file offset where the last line began
  std::int64_t file_pos_ = -1;      // where the next read starts; -1 unknown
  std::int64_t end_ = -1;           // see EndAt
  std::string carry_;               // a line that spans blocks or needs filtering
  std::int64_t line_number_ = 0;
  std::int64_t numbered_from_ = 0;  // the offset line 1 follows
  std::string name_;
};

// A quoted token that holds a backslash, from `start` (behind its opening
// quote) with `backslash` its first one: `\"` and `\\` are a quote and a
// backslash of the text, as web servers write them; any other backslash is
// kept with what follows it. The token's text goes into `unescaped`; the
// result is its closing quote, or `end` when the line ends first. Out of
// line: few tokens hold one.
const char* UnescapeQuotedToken(const char* start, const char* backslash, const char* end,
                                std::string& unescaped);

// The next token of a log line from `pos`: blanks are skipped; a token
// that starts with a double quote runs to the next double quote that no
// backslash escapes (the closing quote is skipped) and may hold blanks and
// commas; its `\"` and `\\` are a quote and a backslash of its text, which
// is then in `unescaped`, where `token` points until the next call with it.
// Any other token runs to the next blank, ',' or the end, as written. An
// unquoted token that is exactly "-" is empty. A ',' right after the token
// is stepped over. Returns the position after it. Inline, as the other
// helpers here: they run for every field of every line.
[[gnu::always_inline]] inline size_t NextToken(std::string_view text, size_t pos,
                                              std::string_view& token, std::string& unescaped) {
  const size_t n = text.size();
  const char* const begin = text.data();
  while (pos < n && begin[pos] == ' ') ++pos;
  if (pos < n && begin[pos] == '"') {
    const char* start = begin + pos + 1;
    const char* close = scan::FindFirst<scan::EitherByte<'"', '\\'>>(start, begin + n);
    if (close < begin + n && *close == '\\') {
      close = UnescapeQuotedToken(start, close, begin + n, unescaped);
      token = unescaped;
    } else {
      token = std::string_view(start, static_cast<size_t>(close - start));
    }
    pos = close < begin + n ? static_cast<size_t>(close - begin) + 1 : n;
  } else if (pos < n && begin[pos] == '-' && (pos + 1 == n || scan::TokenEnd::Is(begin[pos + 1]))) {
    token = std::string_view();  // a lone "-", most often, needs no search
    ++pos;
  } else {
    const char* start = begin + pos;
    pos = static_cast<size_t>(scan::FindFirst<scan::TokenEnd>(start, begin + n) - begin);
    token = std::string_view(start, static_cast<size_t>(begin + pos - start));
  }
  if (pos < n && begin[pos] == ',') ++pos;
  return pos;
}

// The next run of non-blank characters from pos, split at runs of blanks
// only (quotes and commas are plain characters); pos moves past it.
[[gnu::always_inline]] inline std::string_view NextWord(std::string_view text, size_t& pos) {
  const size_t n = text.size();
  const char* const begin = text.data();
  while (pos < n && begin[pos] == ' ') ++pos;
  const char* start = begin + pos;
  pos = static_cast<size_t>(scan::FindFirst<scan::Byte<' '>>(start, begin + n) - begin);
  return std::string_view(start, static_cast<size_t>(begin + pos - start));
}

// True when the line is empty or holds only characters below '!'.
inline bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= '!') return false;
  }
  return true;
}

}  // namespace tf
