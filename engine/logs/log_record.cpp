/*
 * Resets a reused record and reads the decimal text that the inline fast path passes on.
 */
#include "engine/logs/log_record.h"

#include <limits>

namespace tf {

void CLogRecord::Clear() {
  valid = true;
  time = 0;
  client_address = 0;
  client_name.clear();
  user_name.clear();
  site_name.clear();
  computer_name.clear();
  server_address = 0;
  method.clear();
  uri_stem.clear();
  uri_query.clear();
  protocol_version.clear();
  host.clear();
  status = 0;
  win32_status = 0;
  bytes_sent = 0;
  bytes_received = 0;
  server_port = 0;
  time_taken = 0;
  protocol.clear();
  user_agent.clear();
  has_referrer = false;
  referrer.clear();
  unread_fields = 0;
}

DecimalResult ReadDecimalInFull(std::string_view text, std::int64_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Only blanks, or nothing at all, reads as empty, which ReadBytes takes as 0 without counting it
  // unread.
  if (i == text.size()) return DecimalResult::kEmpty;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Eighteen digits always fit: only a longer number is checked digit by digit.
  constexpr size_t kDigitsThatFit = 18;
  const size_t first = i;
  // Stays kNotANumber when no digit follows the blanks and sign, as in "-" or "abc"; text after
  // the digits is not read.
  DecimalResult result = DecimalResult::kNotANumber;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // From the nineteenth digit on: with 922337203685477580 read and digit 8, (kMax - 8) / 10 is
    // 922337203685477579, so reading stops at kMax.
    if (i - first >= kDigitsThatFit && value > (kMax - digit) / 10) {
      value = negative ? -kMax : kMax;
      return DecimalResult::kBeyondRange;
    }
    value = value * 10 + digit;
    result = DecimalResult::kFits;
  }
  if (negative) value = -value;
  return result;
}

}  // namespace tf
