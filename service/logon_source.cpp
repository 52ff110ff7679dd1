/*
 * Makes the keys that LogonThrottle and ConnectionNotices count by, their hash and their text for
 * the event log.
 */
#include "service/logon_source.h"

#include <functional>

#include "platform/net/socket.h"

namespace tf::service {

std::size_t LogonSourceHash::operator()(const LogonSource& source) const noexcept {
  // The kind goes in the upper 32 bits and the id in the lower, so an address and a uid with the
  // same number make different keys.
  const std::uint64_t key = (static_cast<std::uint64_t>(source.kind) << 32) | source.id;
  return std::hash<std::uint64_t>{}(key);
}

LogonSource SourceOfPeer(std::uint32_t address, bool from_this_machine,
                         std::optional<uid_t> owner) {
  using Kind = LogonSource::Kind;
  // A remote peer is keyed by its address. A local peer's address is ignored: it is keyed by its
  // owner's uid, and a missing owner goes to the single kUnknownLocal source with id 0.
  if (!from_this_machine) return LogonSource::Address(address);
  if (!owner) return {Kind::kUnknownLocal, 0};
  return {Kind::kLocalAccount, static_cast<std::uint32_t>(*owner)};
}

std::string DescribeSource(const LogonSource& source) {
  switch (source.kind) {
    case LogonSource::Kind::kLocalAccount:
      return "the local account with uid " + std::to_string(source.id);
    case LogonSource::Kind::kUnknownLocal:
      return "an unknown local account";
    case LogonSource::Kind::kAddress:
      break;
  }
  return "IP " + net::FormatIpv4(source.id);
}

}  // namespace tf::service
