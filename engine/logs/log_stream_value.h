// The stored form of a log stream (the LogStream%d settings values):
// "pattern {F:date; R:date;}" with the last file date and last record date in
// the "%D" form, and, once the stream has delivered a record, the position
// after it as " P:device:inode:offset;" before the closing brace, followed
// by the check of its line as " C:check;" and, in a W3C file, the places of
// its Fields and Date directives as " W:fields:date;". Then the folder the
// progress was reached in as " D:device:inode:birth;"; where the ends of
// other files than P's are more than the value holds, " T:count:check;"
// (all of them are kept beside the value, and this is the count and check
// of their text); and the ends read last as
// " E:device:inode:offset:check:fields:date;". Values without P (older
// ones) read back with an unknown position, a P without C with a position
// that has no check, and values without D or E without them. A part
// without its closing ';' (a value an older build cut) is not read at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/logs/log_progress.h"

namespace tf {

class CLogStream;

// The file ends a value holds itself: those an older build reads.
constexpr std::size_t kMaxFileEndsInValue = 8;

// The longest value a stream stores: its longest pattern with every part
// of its progress at its longest.
constexpr std::size_t kMaxLogStreamValueLength = 2000;
// The longest text of the file ends kept beside a value.
constexpr std::size_t kMaxFileEndsBesideLength = LogProgress::kMaxFileEnds * 120;

// What a value's " T:" part says of the file ends kept beside it.
struct FileEndsBeside {
  std::size_t count = 0;
  std::uint32_t check = 0;
  bool operator==(const FileEndsBeside&) const = default;
};

struct LogStreamValue {
  std::string pattern;
  // With the file ends the value holds itself.
  LogProgress progress;
  // The value's note of more ends kept beside it, if it has one.
  std::optional<FileEndsBeside> ends_beside;
};

// What a store writes of one stream: its value and, where it has more file
// ends than the value holds, the text of all of them to keep beside it,
// with the place its progress had reached (FormatReachedPlace).
struct StoredLogStream {
  std::string value;
  std::string ends_beside;  // empty when the value holds every end
  std::string reached;      // with ends_beside only
};

StoredLogStream FormatStoredLogStream(std::string_view pattern, const LogProgress& progress);
std::string FormatLogStreamValue(std::string_view pattern, const LogProgress& progress);
std::string FormatLogStreamValue(const CLogStream& stream);
// The pattern and progress of a stored value: the file pattern is the
// text before the last "{F:" less the one blank that separates them (at
// most 299 bytes). A value without "{F:" (no progress) is a pattern up to
// its first '{' without trailing blanks, as older values were read; its
// progress is then none.
LogStreamValue ReadLogStreamValue(std::string_view value);
// A new stream from a stored value.
std::unique_ptr<CLogStream> ParseLogStreamValue(std::string_view value);

// F, R and P with what goes with P, as the stored form writes them: every
// build moves one of them with each record it delivers.
std::string FormatReachedPlace(const LogProgress& progress);
// Takes into `read` the file ends kept beside its value (`ends`, stored
// with the place its progress had `reached`), where they are its own: the
// value names that very text, or, a value without the note (a build that
// keeps no ends beside wrote it), its progress has not moved since they
// were stored. The ends the value holds come first then: such a build may
// have read their files further. False when they are not its own.
bool TakeFileEndsBeside(LogStreamValue& read, std::string_view reached, std::string_view ends);

}  // namespace tf
