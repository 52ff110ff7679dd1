#include "private_network.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/net/socket.h"

namespace tf::service::test {

namespace {

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// An interface request for `name` carrying `address` (IPv4).
ifreq Request(const char* name, std::uint32_t address = 0) {
  ifreq request{};
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = address;
  std::memcpy(&request.ifr_addr, &in, sizeof in);
  return request;
}

// In the calling thread: a new network, its loopback up, the address on it
// as an alias of its own.
std::string MakeNetwork(std::uint32_t extra_address) {
  if (unshare(CLONE_NEWNET) != 0) return Failed("unshare");
  net::Socket control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!control.is_open()) return Failed("socket");
  ifreq loopback = Request("lo");
  if (ioctl(control.descriptor(), SIOCGIFFLAGS, &loopback) != 0) return Failed("SIOCGIFFLAGS");
  loopback.ifr_flags |= IFF_UP;
  if (ioctl(control.descriptor(), SIOCSIFFLAGS, &loopback) != 0) return Failed("SIOCSIFFLAGS");
  ifreq alias = Request("lo:1", extra_address);
  if (ioctl(control.descriptor(), SIOCSIFADDR, &alias) != 0) return Failed("SIOCSIFADDR");
  ifreq mask = Request("lo:1", 0xFFFFFFFF);
  if (ioctl(control.descriptor(), SIOCSIFNETMASK, &mask) != 0) return Failed("SIOCSIFNETMASK");
  return {};
}

}  // namespace

bool RunInPrivateNetwork(std::uint32_t extra_address, const std::function<void()>& body,
                         std::string& failure) {
  // A namespace belongs to the thread that makes it, so a thread of its own
  // keeps the test's other threads where they are.
  std::thread inside([&] {
    failure = MakeNetwork(extra_address);
    if (failure.empty()) body();
  });
  inside.join();
  return failure.empty();
}

}  // namespace tf::service::test
