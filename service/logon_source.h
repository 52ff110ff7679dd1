// Whose guesses and waiting places a console's are. A remote address is a
// source of its own. A connection from this machine, from whichever of its
// addresses, is its owner's account's, as the kernel shows the owner when
// the connection is accepted: an account gains nothing by moving between
// the machine's addresses, and keeps no other account out. The local
// connections whose owner is not found share one source, so that a lost
// owner gains nothing either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tf::service {

struct LogonSource {
  enum class Kind : std::uint8_t { kAddress, kLocalAccount, kUnknownLocal };
  Kind kind = Kind::kAddress;
  std::uint32_t id = 0;  // the address, the uid, or 0

  static LogonSource Address(std::uint32_t address) { return {Kind::kAddress, address}; }
  friend bool operator==(const LogonSource&, const LogonSource&) = default;
};

struct LogonSourceHash {
  std::size_t operator()(const LogonSource& source) const noexcept;
};

// The source of a peer at `address`; `owner` counts only for a peer at one
// of this machine's own addresses.
LogonSource SourceOfPeer(std::uint32_t address, bool from_this_machine,
                         std::optional<uid_t> owner);

// For the event log: "IP a.b.c.d", "the local account with uid N" or "an
// unknown local account".
std::string DescribeSource(const LogonSource& source);

}  // namespace tf::service
