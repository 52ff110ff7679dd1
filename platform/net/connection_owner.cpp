#include "platform/net/connection_owner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tf::net {

namespace {

// The one connection state of the tables (include/net/tcp_states.h) in
// which both ends are open.
constexpr unsigned kEstablished = 0x01;

// The whole text as a number of the base.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseHex(std::string_view text, std::uint32_t& value) { return ParseNumber(text, value, 16); }

// The table prints each 32-bit word of an address as the number the word's
// bytes make in this machine's order, so copying that number back gives the
// bytes in network order, as Endpoint keeps them.
bool ParseAddress(std::string_view text, SocketTable kind, Endpoint& out) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view address = text.substr(0, colon);
  std::uint32_t port = 0;
  if (!ParseHex(text.substr(colon + 1), port) || port > 0xFFFF) return false;
  std::size_t words = kind == SocketTable::kIpv4 ? 1 : 4;
  if (address.size() != words * 8) return false;
  unsigned char bytes[16] = {};
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word = 0;
    if (!ParseHex(address.substr(i * 8, 8), word)) return false;
    std::memcpy(bytes + i * 4, &word, 4);
  }
  const unsigned char* ipv4 = bytes;
  if (kind == SocketTable::kIpv6) {
    // Only IPv4 peers are served: ::ffff:a.b.c.d.
    static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) != 0) return false;
    ipv4 = bytes + 12;
  }
  std::memcpy(&out.address, ipv4, 4);
  out.port = static_cast<int>(port);
  return true;
}

bool SameEndpoint(Endpoint a, Endpoint b) { return a.address == b.address && a.port == b.port; }

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

// The whole table from its start; the kernel makes it anew for each read
// from there.
std::string ReadTable(int descriptor) {
  std::string table;
  if (descriptor < 0 || lseek(descriptor, 0, SEEK_SET) != 0) return table;
  char buffer[16384];
  for (;;) {
    ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    table.append(buffer, static_cast<std::size_t>(n));
  }
  return table;
}

}  // namespace

std::optional<uid_t> FindOwnerInTable(std::string_view table, SocketTable kind,
                                      Endpoint owner_end, Endpoint other_end) {
  // Fields: sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
  constexpr std::size_t kLocal = 1, kRemote = 2, kState = 3, kUid = 7, kInode = 9;
  std::size_t at = table.find('\n');  // the heading
  while (at != std::string_view::npos && at < table.size()) {
    std::size_t end = table.find('\n', at + 1);
    std::string_view line = table.substr(at + 1, end == std::string_view::npos
                                                      ? std::string_view::npos
                                                      : end - at - 1);
    at = end;
    std::vector<std::string_view> fields = Fields(line);
    if (fields.size() <= kInode) continue;
    Endpoint local, remote;
    std::uint32_t state = 0;
    if (!ParseAddress(fields[kLocal], kind, local) || !ParseAddress(fields[kRemote], kind, remote) ||
        !ParseHex(fields[kState], state) || state != kEstablished) {
      continue;
    }
    if (!SameEndpoint(local, owner_end) || !SameEndpoint(remote, other_end)) continue;
    // The 4-tuple names one connection: this row decides, whatever it holds.
    std::uint32_t uid = 0;
    std::uint64_t inode = 0;
    if (!ParseNumber(fields[kUid], uid, 10) || !ParseNumber(fields[kInode], inode, 10) ||
        inode == 0) {
      return std::nullopt;
    }
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

// The calling thread's own: /proc/net is the first thread's, whose network
// may not be this one's.
SocketTables::SocketTables()
    : ipv4_(open("/proc/thread-self/net/tcp", O_RDONLY | O_CLOEXEC)),
      ipv6_(open("/proc/thread-self/net/tcp6", O_RDONLY | O_CLOEXEC)) {}

SocketTables::~SocketTables() {
  if (ipv4_ >= 0) close(ipv4_);
  if (ipv6_ >= 0) close(ipv6_);
}

std::optional<uid_t> SocketTables::FindConnectionOwner(Endpoint owner_end,
                                                       Endpoint other_end) const {
  if (auto uid = FindOwnerInTable(ReadTable(ipv4_), SocketTable::kIpv4, owner_end, other_end)) {
    return uid;
  }
  return FindOwnerInTable(ReadTable(ipv6_), SocketTable::kIpv6, owner_end, other_end);
}

}  // namespace tf::net
