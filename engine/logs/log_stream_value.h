// The stored form of a log stream (the LogStream%d settings values):
// "pattern {F:date; R:date;}" with the last file date and last record date in
// the "%D" form, and, once the stream has delivered a record, the position
// after it as " P:device:inode:offset;" before the closing brace, followed
// by the check of its line as " C:check;" and, in a W3C file, the places of
// its Fields and Date directives as " W:fields:date;". Then the folder the
// progress was reached in as " D:device:inode:birth;", and each file end
// as " E:device:inode:offset:check:fields:date;". Values without P
// (older ones) read back with an unknown position, a P without C with a
// position that has no check, and values without D or E without them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/logs/log_progress.h"

namespace tf {

class CLogStream;

// The longest value a stream stores: its longest pattern with every part
// of its progress at its longest.
constexpr std::size_t kMaxLogStreamValueLength = 2000;

struct LogStreamValue {
  std::string pattern;
  LogProgress progress;
};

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
// The file pattern of a stored value, as the stream read from it has it.
std::string_view LogStreamValuePattern(std::string_view value);

}  // namespace tf
