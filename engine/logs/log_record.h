// One parsed log line: the same record for W3C extended, basic IIS and NCSA
// lines. A record is reused from line to line, so its texts keep their
// storage and reading a record allocates nothing once the texts have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/common/text.h"
#include "engine/common/time_value.h"

namespace tf {

// Longest text each field keeps, in bytes; longer values are cut there,
// never inside a UTF-8 character.
struct LogFieldLimits {
  static constexpr size_t kUserName = 59;
  static constexpr size_t kSiteName = 199;
  static constexpr size_t kComputerName = 29;
  static constexpr size_t kMethod = 19;
  static constexpr size_t kUriStem = 199;
  static constexpr size_t kUriQuery = 499;
  static constexpr size_t kProtocolVersion = 19;
  static constexpr size_t kHost = 99;
  static constexpr size_t kProtocol = 9;
  static constexpr size_t kUserAgent = 399;
  static constexpr size_t kClientName = 99;
};

struct CLogRecord {
  bool valid = true;   // the line passed the site's log filters
  TimeValue time = 0;  // local time, the run's zone offset taken off
  // IPv4 address, first number of the dotted text in the lowest byte. A
  // client written as anything else (IPv6, a host name) gets a stable key
  // inside 240.0.0.0/4 (see client_address.h) and its text in client_name.
  std::uint32_t client_address = 0;
  std::string client_name;
  std::string user_name;
  std::string site_name;
  std::string computer_name;
  std::uint32_t server_address = 0;
  std::string method;
  std::string uri_stem;
  std::string uri_query;
  std::string protocol_version;
  std::string host;
  std::int32_t status = 0;
  std::int32_t win32_status = 0;
  std::int64_t bytes_sent = 0;
  std::int64_t bytes_received = 0;
  std::int32_t server_port = 0;
  std::int32_t time_taken = 0;
  std::string protocol;
  std::string user_agent;
  bool has_referrer = false;  // an empty referrer differs from none
  std::string referrer;
  // Fields of the line that held no usable value and were read as 0.
  std::int32_t unread_fields = 0;

  // Back to a new record: every field empty or 0, valid set. Texts keep
  // their storage.
  void Clear();
  bool operator==(const CLogRecord&) const = default;
  // A byte count field: 0 when it is empty; a negative value, one beyond
  // 64 bits or one that is no number reads as 0 and counts as unread, so
  // that no byte sum goes negative or hides a damaged line.
  std::int64_t ReadBytes(std::string_view text);
};

// Replaces the text with at most `limit` bytes of value, cut back to the
// start of a UTF-8 character when the cut would split one. Inline: a value
// within the limit, as nearly every one is, is copied without a call.
inline void AssignCut(std::string& field, std::string_view value, size_t limit) {
  field.assign(value.size() <= limit ? value : CutUtf8(value, limit));
}

enum class DecimalResult { kFits, kEmpty, kNotANumber, kBeyondRange };

// Blanks, signs and numbers too long to fit surely: ReadDecimal's every
// case but the plain short number.
DecimalResult ReadDecimalInFull(std::string_view text, std::int64_t& value);

// The ordinary decimal reading of a numeric field, telling what it found:
// optional blanks and sign, then digits; anything else (an empty field
// included) reads as 0. Values beyond the range are held at its bounds.
// Inline: every log line carries a few numbers, mostly short plain digits,
// which are read here without a call.
inline DecimalResult ReadDecimal(std::string_view text, std::int64_t& value) {
  // Eighteen digits always fit in 64 bits.
  constexpr size_t kDigitsThatFit = 18;
  auto is_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  if (text.empty() || text.size() > kDigitsThatFit || !is_digit(text[0])) {
    return ReadDecimalInFull(text, value);
  }
  std::int64_t v = 0;
  for (char c : text) {
    if (!is_digit(c)) break;  // what follows the digits is not read
    v = v * 10 + (c - '0');
  }
  value = v;
  return DecimalResult::kFits;
}

// The same reading, the value alone.
inline std::int64_t ParseLogInteger(std::string_view text) {
  std::int64_t value = 0;
  ReadDecimal(text, value);
  return value;
}

inline std::int32_t ParseLogInt32(std::string_view text) {
  std::int64_t v = ParseLogInteger(text);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

inline std::int64_t CLogRecord::ReadBytes(std::string_view text) {
  std::int64_t value = 0;
  DecimalResult read = ReadDecimal(text, value);
  if (read == DecimalResult::kEmpty) return 0;
  if (read == DecimalResult::kFits && value >= 0) return value;
  ++unread_fields;
  return 0;
}

}  // namespace tf
