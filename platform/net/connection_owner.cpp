#include "platform/net/connection_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tf::net {

namespace {

// The one connection state in which both ends are open.
constexpr std::uint8_t kEstablished = TCP_ESTABLISHED;
// An answer is one message, a few hundred bytes with its attributes.
constexpr std::size_t kAnswerRoom = 8192;

struct OwnerRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// An IPv4 request: the kernel looks its 4-tuple up among all the
// connections of IPv4 addresses, those of IPv6 sockets with mapped ones
// among them, as it does for an IPv6 request with the mapped addresses.
OwnerRequest MakeRequest(Endpoint owner_end, Endpoint other_end, std::uint32_t number) {
  OwnerRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without a dump flag the kernel looks up the one socket of the 4-tuple.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = number;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  inet_diag_sockid& id = request.body.id;
  id.idiag_sport = htons(static_cast<std::uint16_t>(owner_end.port));
  id.idiag_dport = htons(static_cast<std::uint16_t>(other_end.port));
  id.idiag_src[0] = owner_end.address;
  id.idiag_dst[0] = other_end.address;
  id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

std::optional<uid_t> OwnerOf(const inet_diag_msg& socket) {
  if (socket.idiag_state != kEstablished || socket.idiag_inode == 0) return std::nullopt;
  return static_cast<uid_t>(socket.idiag_uid);
}

}  // namespace

OwnerAnswer ReadOwnerAnswer(std::string_view datagram, std::uint32_t request) {
  std::size_t at = 0;
  while (datagram.size() - at >= sizeof(nlmsghdr)) {
    nlmsghdr header;
    std::memcpy(&header, datagram.data() + at, sizeof header);
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > datagram.size() - at) break;
    const char* body = datagram.data() + at + NLMSG_HDRLEN;
    const std::size_t body_size = header.nlmsg_len - NLMSG_HDRLEN;
    at += NLMSG_ALIGN(header.nlmsg_len);
    if (header.nlmsg_seq != request) continue;  // a late answer to an earlier request
    // An error (the socket is not found) or anything else answers with no owner.
    OwnerAnswer answer{true, std::nullopt};
    if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && body_size >= sizeof(inet_diag_msg)) {
      inet_diag_msg socket;
      std::memcpy(&socket, body, sizeof socket);
      answer.owner = OwnerOf(socket);
    }
    return answer;
  }
  return {};
}

ConnectionOwners::ConnectionOwners()
    : diagnostics_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}

ConnectionOwners::~ConnectionOwners() {
  if (diagnostics_ >= 0) close(diagnostics_);
}

std::optional<uid_t> ConnectionOwners::Find(Endpoint owner_end, Endpoint other_end) const {
  if (diagnostics_ < 0) return std::nullopt;
  const OwnerRequest request = MakeRequest(owner_end, other_end, ++last_request_);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(diagnostics_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return std::nullopt;
  // The kernel answers while it takes the request, so the answer is
  // waiting by now; nothing to read means no answer.
  alignas(nlmsghdr) char buffer[kAnswerRoom];
  for (;;) {
    ssize_t got = recv(diagnostics_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    const OwnerAnswer answer =
        ReadOwnerAnswer(std::string_view(buffer, static_cast<std::size_t>(got)), request.header.nlmsg_seq);
    if (answer.answers) return answer.owner;
  }
}

}  // namespace tf::net
