/*
 * Wraps the Linux calls for IPv4 TCP. Socket owns one descriptor, and the free functions open,
 * connect, bind, listen, accept, send and receive through it, each returning an errno value. Every
 * wait goes through poll in WaitFor, and every blocking call retries on EINTR. Connect and Listen
 * build a local Socket and move it into `out` only on success. On failure the local socket closes
 * when it goes out of scope and `out` is left as it was. ToSockaddr and FromSockaddr copy the
 * address bytes unchanged and convert only the port between host and network order.
 */
#include "platform/net/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tf::net {
namespace {

sockaddr_in ToSockaddr(Endpoint endpoint) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
  std::memcpy(&in.sin_addr.s_addr, &endpoint.address, 4);
  return in;
}

Endpoint FromSockaddr(const sockaddr_in& in) {
  Endpoint endpoint;
  std::memcpy(&endpoint.address, &in.sin_addr.s_addr, 4);
  endpoint.port = ntohs(in.sin_port);
  return endpoint;
}

// 0 when the socket is ready for `events`, else ETIMEDOUT or poll's errno.
int WaitFor(int descriptor, short events, int timeout_ms) {
  pollfd wait{descriptor, events, 0};
  int ready;
  do {
    ready = poll(&wait, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // A poll result of 0 means the time ran out. A negative timeout makes poll wait without limit.
  if (ready == 0) return ETIMEDOUT;
  return ready < 0 ? errno : 0;
}

using EndpointQuery = int (*)(int, sockaddr*, socklen_t*);

// getsockname and getpeername share one signature, so a single helper serves LocalEndpoint and
// PeerEndpoint.
int QueryEndpoint(EndpointQuery query, const Socket& socket, Endpoint& out) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (query(socket.descriptor(), reinterpret_cast<sockaddr*>(&in), &length) != 0) return errno;
  out = FromSockaddr(in);
  return 0;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without the self-move guard, Close would close the descriptor and Release would then hand back
  // -1, leaving the socket closed.
  if (this != &other) {
    Close();
    descriptor_ = other.Release();
  }
  return *this;
}

void Socket::Shutdown() const {
  // The descriptor stays stored, so Close or the destructor still closes it later.
  if (descriptor_ >= 0) shutdown(descriptor_, SHUT_RDWR);
}

void Socket::Close() {
  // Release sets descriptor_ to -1 first, so a second Close, or the destructor after Close, finds
  // nothing left to close.
  int descriptor = Release();
  if (descriptor < 0) return;
  shutdown(descriptor, SHUT_RDWR);
  close(descriptor);
}

int Socket::Release() {
  int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

int OpenStream(Socket& out) {
  int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return errno;
  out = Socket(descriptor);
  return 0;
}

// The connect runs non-blocking so that it cannot hang for the system's long
// default; the socket is blocking again afterwards.
int ConnectWithin(const Socket& socket, Endpoint to, int timeout_ms) {
  const int descriptor = socket.descriptor();
  int flags = fcntl(descriptor, F_GETFL, 0);
  // The original flags are kept so the blocking mode can be restored afterwards.
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  const sockaddr_in address = ToSockaddr(to);
  int error = 0;
  if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
    // A non-blocking connect normally returns EINPROGRESS. Its outcome is read from SO_ERROR once
    // poll reports the socket writable.
    if (error == EINPROGRESS) {
      error = WaitFor(descriptor, POLLOUT, timeout_ms);
      socklen_t length = sizeof error;
      // getsockopt overwrites `error` with the connect's own result, which is 0 when the
      // connection was made.
      if (error == 0 && getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  // Blocking mode is restored only on success. After a failure the socket stays non-blocking, and
  // Connect throws it away.
  if (error == 0 && fcntl(descriptor, F_SETFL, flags) < 0) error = errno;
  return error;
}

int Connect(Socket& out, Endpoint to, int timeout_ms) {
  Socket socket;
  if (int error = OpenStream(socket); error != 0) return error;
  if (int error = ConnectWithin(socket, to, timeout_ms); error != 0) return error;
  out = std::move(socket);
  return 0;
}

int Bind(const Socket& socket, Endpoint at) {
  const sockaddr_in address = ToSockaddr(at);
  if (bind(socket.descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return errno;
  }
  return 0;
}

int StartListening(const Socket& socket, int backlog) {
  return listen(socket.descriptor(), backlog) != 0 ? errno : 0;
}

int Listen(Socket& out, Endpoint at, int backlog) {
  Socket socket;
  if (int error = OpenStream(socket); error != 0) return error;
  if (int error = Bind(socket, at); error != 0) return error;
  if (int error = StartListening(socket, backlog); error != 0) return error;
  out = std::move(socket);
  return 0;
}

int Accept(const Socket& listener, Socket& out, int timeout_ms, Endpoint* peer) {
  // A negative timeout skips the poll, so accept4 blocks until a connection comes.
  if (timeout_ms >= 0) {
    if (int error = WaitFor(listener.descriptor(), POLLIN, timeout_ms); error != 0) return error;
  }
  int descriptor;
  sockaddr_in from{};
  socklen_t length;
  do {
    // The length is reset before each try because accept4 writes back into it.
    length = sizeof from;
    descriptor = accept4(listener.descriptor(), reinterpret_cast<sockaddr*>(&from), &length,
                         SOCK_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;
  out = Socket(descriptor);
  if (peer != nullptr) {
    // The peer address is used only when accept4 filled a whole sockaddr_in of the IPv4 family.
    // Otherwise the peer becomes an empty Endpoint.
    const bool ipv4 = length >= sizeof from && from.sin_family == AF_INET;
    *peer = ipv4 ? FromSockaddr(from) : Endpoint{};
  }
  return 0;
}

Transfer SendAll(const Socket& socket, std::string_view data) {
  Transfer result;
  while (result.bytes < data.size()) {
    // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE.
    ssize_t n = send(socket.descriptor(), data.data() + result.bytes, data.size() - result.bytes,
                     MSG_NOSIGNAL);
    if (n > 0) {
      result.bytes += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A send that returns 0 while bytes remain has no errno, so it is reported as EPIPE.
      result.error = n < 0 ? errno : EPIPE;
      break;
    }
  }
  return result;
}

Transfer Receive(const Socket& socket, void* buffer, std::size_t size, int timeout_ms) {
  Transfer result;
  if (timeout_ms >= 0) {
    result.error = WaitFor(socket.descriptor(), POLLIN, timeout_ms);
    if (result.error != 0) return result;
  }
  ssize_t n;
  do {
    n = recv(socket.descriptor(), buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    result.error = errno;
  } else {
    result.bytes = static_cast<std::size_t>(n);
  }
  return result;
}

int LocalEndpoint(const Socket& socket, Endpoint& out) {
  return QueryEndpoint(getsockname, socket, out);
}

int PeerEndpoint(const Socket& socket, Endpoint& out) {
  return QueryEndpoint(getpeername, socket, out);
}

void SetKeepAlive(const Socket& socket) {
  int on = 1;
  setsockopt(socket.descriptor(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

void SetNoDelay(const Socket& socket) {
  int on = 1;
  setsockopt(socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void SetAddressReuse(const Socket& socket) {
  int on = 1;
  setsockopt(socket.descriptor(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void SetLinger(const Socket& socket, int seconds) {
  // The first field switches lingering on, so a close waits for up to `seconds`.
  linger wait{1, seconds};
  setsockopt(socket.descriptor(), SOL_SOCKET, SO_LINGER, &wait, sizeof wait);
}

void SetSendTimeout(const Socket& socket, int timeout_ms) {
  // For example, 2500 ms becomes 2 s and 500000 µs.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(socket.descriptor(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::string FormatIpv4(std::uint32_t address) {
  std::string text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) text.push_back('.');
    text += std::to_string((address >> (8 * part)) & 0xFF);
  }
  return text;
}

bool ParseIpv4(std::string_view text, std::uint32_t& address) {
  const char* p = text.data();
  const char* const end = p + text.size();
  auto digit_at = [end](const char* q) {
    // The unsigned subtraction turns characters below '0' into large values, so one comparison
    // checks both ends of the digit range.
    return q < end && static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0' < 10u;
  };
  std::uint32_t result = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    // One to three digits, written out: every log line starts with one.
    if (!digit_at(p)) return false;
    // Leading zeros are accepted, so "010" reads as 10. A fourth digit is left for the next check,
    // where it fails because it is neither a dot nor the end of the text.
    unsigned value = static_cast<unsigned>(*p++ - '0');
    if (digit_at(p)) {
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
      if (digit_at(p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
    }
    if (value > 255) return false;
    result |= static_cast<std::uint32_t>(value) << (8 * part);
  }
  // Trailing text is rejected. The result is written only after everything has been checked, so
  // `address` is untouched on failure.
  if (p != end) return false;
  address = result;
  return true;
}

}  // namespace tf::net
