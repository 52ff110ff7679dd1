#include "engine/logs/log_stream_value.h"

#include <charconv>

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

// Numbers separated by ':', each read into its place in turn.
template <typename... T>
bool ReadNumbers(std::string_view text, T&... values) {
  size_t pos = 0;
  bool first = true;
  auto read = [&](auto& value) {
    if (!first && (pos >= text.size() || text[pos++] != ':')) return false;
    first = false;
    return ReadNumber(text, pos, value);
  };
  return (read(values) && ...);
}

// The part of the progress that follows `tag` ("P:"), or an empty text.
std::string_view Part(std::string_view progress, std::string_view tag) {
  size_t at = progress.find(tag);
  return at == std::string_view::npos ? std::string_view() : progress.substr(at + tag.size());
}

LogPosition ReadPosition(std::string_view progress) {
  LogPosition p;
  if (!ReadNumbers(Part(progress, "P:"), p.file.device, p.file.inode, p.offset) || p.offset < 0) {
    return {};
  }
  std::uint32_t check = 0;
  if (ReadNumbers(Part(progress, "C:"), check)) p.check = check;
  W3cDirectivePlaces w3c;
  if (ReadNumbers(Part(progress, "W:"), w3c.fields, w3c.date) && w3c.fields >= -1 &&
      w3c.date >= -1 && w3c.fields < p.offset && w3c.date < p.offset) {
    p.w3c = w3c;
  }
  return p;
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

}  // namespace

std::string FormatLogStreamValue(const CLogStream& stream) {
  std::string value = stream.file_pattern();
  value += " ";
  value += kProgressStart;
  value += FormatTimeOrDefault(stream.last_file_date());
  value += "; R:" + FormatTimeOrDefault(stream.last_record_date()) + ";";
  const LogPosition& p = stream.last_position();
  if (p.known()) {
    value += " P:" + std::to_string(p.file.device) + ":" + std::to_string(p.file.inode) + ":" +
             std::to_string(p.offset) + ";";
    if (p.check) value += " C:" + std::to_string(*p.check) + ";";
    if (p.w3c != W3cDirectivePlaces{}) {
      value += " W:" + std::to_string(p.w3c.fields) + ":" + std::to_string(p.w3c.date) + ";";
    }
  }
  value += "}";
  return value;
}

std::string_view LogStreamValuePattern(std::string_view value) {
  return CutUtf8(UncutPattern(value), CLogStream::kMaxFilePatternLength);
}

std::unique_ptr<CLogStream> ParseLogStreamValue(std::string_view value) {
  auto stream = std::make_unique<CLogStream>(LogStreamValuePattern(value));
  size_t brace = value.rfind(kProgressStart);
  if (brace == std::string_view::npos) return stream;
  std::string_view tail = value.substr(brace);
  TimeValue last_file = ParseTimeText(tail.substr(kProgressStart.size()));
  size_t r = tail.find("R:");
  TimeValue last_record = r == std::string_view::npos ? 0 : ParseTimeText(tail.substr(r + 2));
  stream->SetProgress(last_file, last_record, ReadPosition(tail));
  return stream;
}

}  // namespace tf
