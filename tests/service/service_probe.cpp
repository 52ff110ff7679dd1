// A console's first steps against a running service, for the package check:
// connects to ADDRESS:PORT, expects to be logged on at once (a local
// administrator), asks for every site and prints how many came.
//   service_probe ADDRESS PORT
// Exit status 0 when the service answered so; 1 otherwise, with the reason.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>

#include "service/protocol.h"
#include "tests/service/test_client.h"

namespace {

int Fail(const char* reason) {
  std::fprintf(stderr, "service_probe: %s\n", reason);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tf::service;
  in_addr address{};
  if (argc != 3 || inet_pton(AF_INET, argv[1], &address) != 1) {
    std::fputs("usage: service_probe ADDRESS PORT\n", stderr);
    return 2;
  }
  test::TestClient client;
  if (!client.Connect(tf::net::Endpoint{address.s_addr, std::atoi(argv[2])})) {
    return Fail("no connection");
  }
  auto first = client.Next();
  if (!first) return Fail("the service sent nothing");
  if (first->code == MSG_LOGON_CHALLENGE) return Fail("the service asked for a logon");
  if (first->code != MSG_LOGON_STATE) return Fail("the first frame was no logon state");
  client.Send(CMD_GET_ALL);
  int sites = 0;
  while (auto frame = client.Next()) {
    if (frame->code == MSG_SITE_RECORD) ++sites;
    if (frame->code == MSG_SITE_LIST_END) {
      std::printf("logged on; the service lists %d site%s\n", sites, sites == 1 ? "" : "s");
      return 0;
    }
  }
  return Fail("the site list did not end");
}
