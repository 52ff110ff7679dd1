// Consoles that the tests run under another account to hold places: COUNT
// connections from ADDRESS to the service on 127.0.0.1:PORT that wait for
// their logon and never send it. Prints "challenged N", N being how many
// the service challenged (the others it closed), and keeps them all until
// its input ends.
//   service_idle_console_probe PORT COUNT ADDRESS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/net/socket.h"
#include "service/protocol.h"
#include "test_client.h"

int main(int argc, char** argv) {
  using namespace tf::service;
  if (argc != 4) return 2;
  const tf::net::Endpoint service{test::Loopback(1), std::atoi(argv[1])};
  const int count = std::atoi(argv[2]);
  std::uint32_t from = 0;
  if (!tf::net::ParseIpv4(argv[3], from)) return 2;
  std::vector<std::unique_ptr<test::TestClient>> held;
  int challenged = 0;
  for (int i = 0; i < count; ++i) {
    held.push_back(std::make_unique<test::TestClient>());
    if (!held.back()->Connect(service, from)) return 1;
    auto first = held.back()->Next();
    challenged += first && first->code == MSG_LOGON_CHALLENGE;
  }
  std::printf("challenged %d\n", challenged);
  std::fflush(stdout);
  char rest[64];
  while (read(STDIN_FILENO, rest, sizeof rest) > 0) {
  }
  return 0;
}
