#include "engine/logs/log_stream_value.h"

#include <algorithm>
#include <charconv>

#include "engine/common/crc32.h"
#include "engine/common/text.h"
#include "engine/logs/log_stream.h"

namespace tf {
namespace {

constexpr std::string_view kProgressStart = "{F:";

template <typename T>
bool ReadNumber(std::string_view text, size_t& pos, T& value) {
  const char* begin = text.data() + pos;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin) return false;
  pos = static_cast<size_t>(ptr - text.data());
  return true;
}

// Numbers separated by ':', each read into its place in turn, and the ';'
// that closes their part: a part cut short is not read as shorter numbers.
template <typename... T>
bool ReadNumbers(std::string_view text, T&... values) {
  size_t pos = 0;
  bool first = true;
  auto read = [&](auto& value) {
    if (!first && (pos >= text.size() || text[pos++] != ':')) return false;
    first = false;
    return ReadNumber(text, pos, value);
  };
  return (read(values) && ...) && pos < text.size() && text[pos] == ';';
}

template <typename... T>
std::string Numbers(const T&... values) {
  std::string text;
  ((text += (text.empty() ? "" : ":") + std::to_string(values)), ...);
  return text;
}

// The part of the progress that follows `tag` ("P:"), or an empty text.
std::string_view Part(std::string_view progress, std::string_view tag) {
  size_t at = progress.find(tag);
  return at == std::string_view::npos ? std::string_view() : progress.substr(at + tag.size());
}

// The date that begins `text`, up to its part's closing ';'; 0 without it.
TimeValue ReadDate(std::string_view text) {
  size_t end = text.find(';');
  return end == std::string_view::npos ? 0 : ParseTimeText(text.substr(0, end));
}

bool ValidW3cPlaces(const W3cDirectivePlaces& w3c, std::int64_t offset) {
  return w3c.fields >= -1 && w3c.date >= -1 && w3c.fields < offset && w3c.date < offset;
}

LogPosition ReadPosition(std::string_view progress) {
  LogPosition p;
  if (!ReadNumbers(Part(progress, "P:"), p.file.device, p.file.inode, p.offset) || p.offset < 0) {
    return {};
  }
  std::uint32_t check = 0;
  if (ReadNumbers(Part(progress, "C:"), check)) p.check = check;
  W3cDirectivePlaces w3c;
  if (ReadNumbers(Part(progress, "W:"), w3c.fields, w3c.date) && ValidW3cPlaces(w3c, p.offset)) {
    p.w3c = w3c;
  }
  return p;
}

FolderIdentity ReadFolder(std::string_view progress) {
  FolderIdentity folder;
  if (!ReadNumbers(Part(progress, " D:"), folder.device, folder.inode, folder.birth)) return {};
  return folder;
}

std::optional<FileEndsBeside> ReadEndsBeside(std::string_view progress) {
  FileEndsBeside beside;
  if (!ReadNumbers(Part(progress, " T:"), beside.count, beside.check)) return std::nullopt;
  return beside;
}

// The " E:" parts of `text`, at most `bound` of them.
std::vector<LogPosition> ReadFileEnds(std::string_view text, std::size_t bound) {
  std::vector<LogPosition> ends;
  constexpr std::string_view kTag = " E:";
  for (size_t at = text.find(kTag); at != std::string_view::npos && ends.size() < bound;
       at = text.find(kTag, at + kTag.size())) {
    LogPosition end;
    std::uint32_t check = 0;
    if (ReadNumbers(text.substr(at + kTag.size()), end.file.device, end.file.inode, end.offset, check,
                    end.w3c.fields, end.w3c.date) &&
        end.offset > 0 && ValidW3cPlaces(end.w3c, end.offset)) {
      end.check = check;
      ends.push_back(end);
    }
  }
  return ends;
}

std::string FormatFileEnd(const LogPosition& end) {
  return " E:" + Numbers(end.file.device, end.file.inode, end.offset, *end.check, end.w3c.fields, end.w3c.date) +
         ";";
}

// The file ends the stored form keeps: P tells how far its own file was
// read.
std::vector<const LogPosition*> StoredFileEnds(const LogProgress& progress) {
  std::vector<const LogPosition*> stored;
  const LogPosition& p = progress.position;
  for (const LogPosition& end : progress.file_ends) {
    if (stored.size() == LogProgress::kMaxFileEnds) break;
    if (end.check && !(p.known() && end.file == p.file)) stored.push_back(&end);
  }
  return stored;
}

std::string_view UncutPattern(std::string_view value) {
  // The progress is the last part of the value, so a pattern may hold any
  // character, '{' and "F:" included; the one blank before it is the
  // separator, and blanks the pattern itself ends with stay.
  size_t brace = value.rfind(kProgressStart);
  if (brace == std::string_view::npos) {
    // A value without progress: the pattern is the text before any '{'.
    std::string_view pattern = value.substr(0, value.find('{'));
    while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
    return pattern;
  }
  std::string_view pattern = value.substr(0, brace);
  if (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
  return pattern;
}

// The file pattern of a stored value, as the stream read from it has it.
std::string_view LogStreamValuePattern(std::string_view value) {
  return CutUtf8(UncutPattern(value), CLogStream::kMaxFilePatternLength);
}

// A value's parts F, R and P with C and W, added to `out`.
void AddReachedPlace(std::string& out, const LogProgress& progress) {
  out += kProgressStart;
  out += FormatTimeOrDefault(progress.last_file_date);
  out += "; R:" + FormatTimeOrDefault(progress.last_record_date) + ";";
  const LogPosition& p = progress.position;
  if (p.known()) {
    out += " P:" + Numbers(p.file.device, p.file.inode, p.offset) + ";";
    if (p.check) out += " C:" + Numbers(*p.check) + ";";
    if (p.w3c != W3cDirectivePlaces{}) out += " W:" + Numbers(p.w3c.fields, p.w3c.date) + ";";
  }
}

}  // namespace

std::string FormatReachedPlace(const LogProgress& progress) {
  std::string reached;
  AddReachedPlace(reached, progress);
  return reached;
}

StoredLogStream FormatStoredLogStream(std::string_view pattern, const LogProgress& progress) {
  StoredLogStream stored;
  std::string& value = stored.value;
  value.assign(pattern);
  value += ' ';
  AddReachedPlace(value, progress);
  if (progress.folder.known()) {
    value += " D:" + Numbers(progress.folder.device, progress.folder.inode, progress.folder.birth) + ";";
  }
  const std::vector<const LogPosition*> ends = StoredFileEnds(progress);
  if (ends.size() > kMaxFileEndsInValue) {
    for (const LogPosition* end : ends) stored.ends_beside += FormatFileEnd(*end);
    stored.reached = FormatReachedPlace(progress);
    value += " T:" + Numbers(ends.size(), Crc32(stored.ends_beside)) + ";";
  }
  for (std::size_t i = 0; i < ends.size() && i < kMaxFileEndsInValue; ++i) value += FormatFileEnd(*ends[i]);
  value += "}";
  return stored;
}

std::string FormatLogStreamValue(std::string_view pattern, const LogProgress& progress) {
  return FormatStoredLogStream(pattern, progress).value;
}

std::string FormatLogStreamValue(const CLogStream& stream) {
  return FormatLogStreamValue(stream.file_pattern(), stream.progress());
}

LogStreamValue ReadLogStreamValue(std::string_view value) {
  LogStreamValue read;
  read.pattern = LogStreamValuePattern(value);
  size_t brace = value.rfind(kProgressStart);
  if (brace == std::string_view::npos) return read;
  std::string_view tail = value.substr(brace);
  LogProgress& progress = read.progress;
  progress.last_file_date = ReadDate(tail.substr(kProgressStart.size()));
  size_t r = tail.find("R:");
  progress.last_record_date = r == std::string_view::npos ? 0 : ReadDate(tail.substr(r + 2));
  progress.position = ReadPosition(tail);
  progress.folder = ReadFolder(tail);
  progress.file_ends = ReadFileEnds(tail, kMaxFileEndsInValue);
  read.ends_beside = ReadEndsBeside(tail);
  return read;
}

bool TakeFileEndsBeside(LogStreamValue& read, std::string_view reached, std::string_view ends) {
  std::vector<LogPosition> beside = ReadFileEnds(ends, LogProgress::kMaxFileEnds);
  std::vector<LogPosition>& taken = read.progress.file_ends;
  if (read.ends_beside) {
    // Those the value holds are the first of them.
    if (*read.ends_beside != FileEndsBeside{beside.size(), Crc32(ends)}) return false;
    taken = std::move(beside);
    return true;
  }
  if (reached != FormatReachedPlace(read.progress)) return false;
  for (LogPosition& end : beside) {
    if (taken.size() == LogProgress::kMaxFileEnds) break;
    if (std::none_of(taken.begin(), taken.end(), [&](const LogPosition& held) { return held.file == end.file; })) {
      taken.push_back(std::move(end));
    }
  }
  return true;
}

std::unique_ptr<CLogStream> ParseLogStreamValue(std::string_view value) {
  LogStreamValue read = ReadLogStreamValue(value);
  auto stream = std::make_unique<CLogStream>(read.pattern);
  stream->SetProgress(read.progress);
  return stream;
}

}  // namespace tf
