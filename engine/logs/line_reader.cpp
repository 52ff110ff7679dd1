/*
 * Fills one block buffer from the file at a given offset and hands out views of its lines, either
 * straight from the block or from carry_ when a line spans blocks, holds bytes below 32 or is too
 * long. buffer_offset_, pos_ and line_start_ tie the buffer to file offsets, which Offset,
 * StepBack, ResumeAt and ResumeAfter use to move the reader. Fill seeks only when asked for an
 * offset other than where the last read ended, so sequential blocks cost no seek.
 * UnescapeQuotedToken is the out-of-line path of NextToken for quoted tokens that hold a
 * backslash.
 */
#include "engine/logs/line_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/common/text.h"

namespace tf {

void LineReader::Start(ReadOnlyFile* file, std::string_view name) {
  file_ = file;
  end_ = -1;
  if (file == nullptr) {
    buffer_.reset();
    // Assigning a new string, unlike clear, lets go of the carry's reserved room as well as the
    // block.
    carry_ = std::string();
    name_ = std::string(name);
  } else {
    if (buffer_ == nullptr) buffer_.reset(new char[kBlockSize]);
    name_.assign(name);
  }
  Rewind();
}

void LineReader::Rewind() {
  pos_ = len_ = 0;
  buffer_offset_ = 0;
  file_pos_ = -1;  // unknown: the next fill seeks
  line_start_ = 0;
  line_number_ = 0;
  numbered_from_ = 0;
  carry_.clear();
  if (file_ == nullptr || !Fill(0)) return;
  // Rewind fills from offset 0, so the mark is skipped only at the start of the file.
  if (len_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
}

bool LineReader::ResumeAt(std::int64_t offset) {
  if (offset <= 0 || file_ == nullptr) return false;
  std::int64_t before = Offset();
  // The end of a whole compressed content follows its last line too.
  if (!Fill(offset - 1) || (buffer_[0] != '\n' && !(len_ == 1 && EndsWhole(offset)))) {
    Fill(before);
    return false;
  }
  // pos_ steps past that byte so Offset() equals offset; line numbers then count from it, which
  // Place reports.
  pos_ = 1;
  line_start_ = offset;
  carry_.clear();
  line_number_ = 0;
  numbered_from_ = offset;
  return true;
}

bool LineReader::ResumeAfter(std::int64_t offset) {
  if (offset <= 0 || file_ == nullptr) return false;
  std::int64_t before = Offset();
  // Only the block starting at offset is searched, so a line feed beyond it is not found.
  const char* feed = Fill(offset) ? static_cast<const char*>(std::memchr(buffer_.get(), '\n', len_))
                                  : nullptr;
  if (feed == nullptr) {
    Fill(before);
    return false;
  }
  pos_ = static_cast<size_t>(feed - buffer_.get()) + 1;
  line_start_ = Offset();
  carry_.clear();
  line_number_ = 0;
  numbered_from_ = line_start_;
  return true;
}

std::string LineReader::Place() const {
  std::string place = "line " + std::to_string(line_number_);
  if (numbered_from_ != 0) place += " after byte " + std::to_string(numbered_from_);
  return place;
}

bool LineReader::Fill(std::int64_t offset) {
  if (file_ == nullptr) return false;
  buffer_offset_ = offset;
  // Cleared before anything can fail, so a failed fill leaves an empty buffer whose Offset() is
  // the asked offset.
  pos_ = len_ = 0;
  std::int64_t want = kBlockSize;
  // With EndAt set, reading stops at end_: end_ 1000 and offset 990 reads at most 10 bytes, and
  // offset 1000 reads none.
  if (end_ >= 0) want = std::min(want, end_ - offset);
  if (want <= 0) return false;
  if (offset != file_pos_ && !file_->Seek(offset)) {
    // After a failed seek or read the position is unknown, so the next fill seeks.
    file_pos_ = -1;
    return false;
  }
  long n = file_->Read(buffer_.get(), static_cast<size_t>(want));
  if (n <= 0) {
    file_pos_ = -1;
    return false;
  }
  len_ = static_cast<size_t>(n);
  file_pos_ = offset + n;
  return true;
}

bool LineReader::EndsWhole(std::int64_t offset) const {
  // Not where EndAt stops reading: the content may go on.
  return (end_ < 0 || offset < end_) && file_->EndsWhole();
}

void LineReader::AppendFiltered(const char* begin, const char* end) {
  // Room for a few bytes beyond the limit, so that the final cut can see
  // whether it splits a character.
  constexpr size_t kRoom = kMaxLineLength + 4;
  // Taken by the first line that needs it: in most files none does.
  if (carry_.capacity() < kRoom) carry_.reserve(kRoom);
  // Stops once kRoom bytes are kept, so an overlong line costs no more memory; bytes below 32, the
  // carriage return among them, are dropped.
  for (const char* p = begin; p < end && carry_.size() < kRoom; ++p) {
    if (static_cast<unsigned char>(*p) >= 32) carry_.push_back(*p);
  }
}

bool LineReader::ReadLineSlowly(std::string_view& line) {
  carry_.clear();
  bool carrying = false;
  for (;;) {
    if (pos_ >= len_) {
      std::int64_t next = buffer_offset_ + static_cast<std::int64_t>(len_);
      if (!Fill(next)) {
        // A partial last line is delivered only when the content ended whole; a plain file's line
        // may still be growing.
        if (carrying && EndsWhole(next)) {
          line = CutUtf8(carry_, kMaxLineLength);
          ++line_number_;
          return true;
        }
        // Offset() stays at the end of the last complete line.
        buffer_offset_ = carrying ? line_start_ : next;
        return false;
      }
    }
    // Set only at the line's first piece, so a line that spans blocks keeps the offset where it
    // began.
    if (!carrying) line_start_ = buffer_offset_ + static_cast<std::int64_t>(pos_);
    const char* begin = buffer_.get() + pos_;
    const char* end = buffer_.get() + len_;
    // The same test as ReadCleanLine, needed here for the first line of a freshly filled block.
    if (!carrying) {
      // A clean line: nothing below 32 before its line feed (or CR LF).
      const char* stop = scan::FindFirst<scan::ControlByte>(begin, end);
      const char* feed = stop;
      if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n') feed = stop + 1;
      if (feed < end && *feed == '\n' &&
          static_cast<size_t>(stop - begin) <= kMaxLineLength) {
        pos_ = static_cast<size_t>(feed - buffer_.get()) + 1;
        line = std::string_view(begin, static_cast<size_t>(stop - begin));
        ++line_number_;
        return true;
      }
    }
    const char* feed = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    if (feed == nullptr) {
      // No line feed in the rest of the block: keep what is there and go on to the next block.
      AppendFiltered(begin, end);
      carrying = true;
      pos_ = len_;
      continue;
    }
    pos_ = static_cast<size_t>(feed - buffer_.get()) + 1;
    AppendFiltered(begin, feed);
    // E.g. a 12000-byte line keeps 10003 bytes in carry_ and is cut to at most 9999.
    line = CutUtf8(carry_, kMaxLineLength);
    ++line_number_;
    return true;
  }
}

void LineReader::StepBack() {
  carry_.clear();
  if (line_number_ > 0) --line_number_;
  // A line that began within the current block only moves pos_ back; one that began in an earlier
  // block has that block filled again.
  if (line_start_ >= buffer_offset_ &&
      line_start_ <= buffer_offset_ + static_cast<std::int64_t>(len_)) {
    pos_ = static_cast<size_t>(line_start_ - buffer_offset_);
    return;
  }
  Fill(line_start_);
}

const char* UnescapeQuotedToken(const char* start, const char* backslash, const char* end,
                                std::string& unescaped) {
  // The bytes before the first backslash are copied as they are; the loop then ends at the closing
  // quote or the end of the line.
  unescaped.assign(start, backslash);
  const char* p = backslash;
  while (p < end && *p == '\\') {
    // A backslash that ends the line has nothing to escape.
    const bool escapes = p + 1 < end && (p[1] == '"' || p[1] == '\\');
    if (escapes) ++p;
    // E.g. from ab\"c\d" the result is ab"c\d: the escaped quote becomes a quote, while the
    // backslash before d is kept along with the d.
    unescaped.push_back(*p++);
    const char* stop = scan::FindFirst<scan::EitherByte<'"', '\\'>>(p, end);
    unescaped.append(p, stop);
    p = stop;
  }
  return p;
}

}  // namespace tf
