// The account that owns the other end of a TCP connection made on this
// machine, from the kernel's tables of TCP sockets (/proc/net/tcp and
// /proc/net/tcp6; the latter lists IPv6 sockets, whose IPv4 peers appear as
// mapped addresses). The peer's socket is the row whose own address is our
// peer's and whose remote address is ours.
//
// Only a connection that its client still holds has an owner: an
// ESTABLISHED row with a socket inode. Once the client has closed its end
// (FIN_WAIT, TIME_WAIT, ...) the kernel may show uid 0 and inode 0 there,
// which must never read as root; a half-closed end no longer speaks for
// its client either. A peer that is not found, for instance one in another
// network namespace, has no owner at all.
//
// The uid is that of the account that made the socket: handing the socket
// to another process does not change it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "platform/net/socket.h"

namespace tf::net {

enum class SocketTable { kIpv4, kIpv6 };

// The machine's tables, kept open from construction: a lookup reads them
// afresh but needs no new descriptor, so it still works when the process
// has none left to give (a server at its limit of connections). They are
// those of the network (namespace) of the thread that makes them, so a
// server makes them where it makes its listening socket.
class SocketTables {
 public:
  SocketTables();
  ~SocketTables();
  SocketTables(const SocketTables&) = delete;
  SocketTables& operator=(const SocketTables&) = delete;

  // The uid of the socket bound to `owner_end` and connected to
  // `other_end`. Callable from one thread at a time.
  std::optional<uid_t> FindConnectionOwner(Endpoint owner_end, Endpoint other_end) const;

 private:
  int ipv4_ = -1;
  int ipv6_ = -1;
};

// The same over the text of one table (for tests of the reading).
std::optional<uid_t> FindOwnerInTable(std::string_view table, SocketTable kind,
                                      Endpoint owner_end, Endpoint other_end);

}  // namespace tf::net
