/*
 * Wraps gethostname, getaddrinfo and getifaddrs. Failures come back as errno values or as resolver
 * text. IPv4 addresses are returned as u32 values copied byte for byte from sin_addr, the layout
 * socket.h describes. Both lists are owned by unique_ptr deleters, so they are freed on every
 * return path.
 */
#include "platform/net/host_lookup.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tf::net {

namespace {

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

struct InterfaceListFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

}  // namespace

int LocalHostName(std::string& name) {
  char buffer[256] = {};
  // Passing one byte less than the buffer keeps its zeroed last byte as a terminator, even when a
  // long name is cut short.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return errno;
  name = buffer;
  return 0;
}

std::string ResolveIpv4(const std::string& name, std::uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int error = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  // When getaddrinfo fails, `found` stays null and the deleter is never called.
  std::unique_ptr<addrinfo, AddressListFree> list(found);
  // EAI_SYSTEM means the real cause is in errno.
  if (error != 0) return error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error);
  // Only the first address returned is used.
  if (list == nullptr || list->ai_addr == nullptr) return gai_strerror(EAI_NONAME);
  const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  std::memcpy(&address, &in->sin_addr.s_addr, 4);
  return {};
}

int InterfaceAddresses(std::vector<std::uint32_t>& out) {
  ifaddrs* found = nullptr;
  if (getifaddrs(&found) != 0) return errno;
  std::unique_ptr<ifaddrs, InterfaceListFree> list(found);
  out.clear();
  for (const ifaddrs* entry = found; entry != nullptr; entry = entry->ifa_next) {
    // Entries with no address, or with a non-IPv4 one, are skipped.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    std::uint32_t address = 0;
    std::memcpy(&address, &in->sin_addr.s_addr, 4);
    out.push_back(address);
  }
  return 0;
}

bool IsLoopback(std::uint32_t address) {
  constexpr std::uint32_t kLoopbackNet = 127;
  return (address & 0xFF) == kLoopbackNet;  // the first number: the lowest byte
}

}  // namespace tf::net
