// The account that owns the other end of a TCP connection made on this
// machine, asked of the kernel for that one socket by its addresses and
// ports (socket diagnostics over netlink), so that a lookup costs the same
// however many sockets the machine holds. The one IPv4 question finds IPv6
// sockets connected to the IPv4 service (with mapped addresses) as well.
//
// Only a connection that its client still holds has an owner: an
// ESTABLISHED socket with an inode. Once the client has closed its end
// (FIN_WAIT, TIME_WAIT, ...) the kernel may show uid 0 and inode 0 there,
// which must never read as root; a half-closed end no longer speaks for
// its client either. A peer that is not found, for instance one in another
// network namespace, has no owner at all.
//
// The uid is that of the account that made the socket: handing the socket
// to another process does not change it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/net/socket.h"

namespace tf::net {

class ConnectionOwners {
 public:
  // The kernel's socket diagnostics, kept open from construction: a lookup
  // needs no new descriptor, so it still works when the process has none
  // left to give (a server at its limit of connections). They answer for
  // the network (namespace) of the thread that makes them, so a server
  // makes them where it makes its listening socket.
  ConnectionOwners();
  ~ConnectionOwners();
  ConnectionOwners(const ConnectionOwners&) = delete;
  ConnectionOwners& operator=(const ConnectionOwners&) = delete;

  // The uid of the socket bound to `owner_end` and connected to
  // `other_end`. Callable from one thread at a time.
  std::optional<uid_t> Find(Endpoint owner_end, Endpoint other_end) const;

 private:
  int diagnostics_ = -1;
  mutable std::uint32_t last_request_ = 0;
};

// What one datagram from the kernel says to the request numbered
// `request`: whether it answers it, and the owner it gives (none for a
// socket not found, not established or let go). For tests of the reading.
struct OwnerAnswer {
  bool answers = false;
  std::optional<uid_t> owner;
};
OwnerAnswer ReadOwnerAnswer(std::string_view datagram, std::uint32_t request);

}  // namespace tf::net
