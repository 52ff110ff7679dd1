// A console that the tests run under another account (setpriv): connects
// to the service on 127.0.0.1:PORT, prints the code of the service's first
// frame and, for a logon state, whether it counts as remote; when it is
// challenged and given a name and password, it logs on and prints the
// answer the same way. It connects from ADDRESS when one is given, else
// from 127.0.0.1.
//   service_console_probe PORT [NAME PASSWORD [ADDRESS]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/common/tagged_record.h"
#include "platform/net/socket.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "test_client.h"

namespace {

using namespace tf::service;

void Print(const char* what, const std::optional<tf::QueueMessage>& message) {
  if (!message) {
    std::printf("%s none\n", what);
    return;
  }
  std::uint32_t remote = 0;
  if (message->code == MSG_LOGON_STATE) tf::RecordGetInt(message->body, 10, remote);
  std::printf("%s %u remote %u\n", what, message->code, remote);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 5) return 2;
  test::TestClient client;
  tf::net::Endpoint service{test::Loopback(1), std::atoi(argv[1])};
  std::uint32_t from = test::Loopback(1);
  if (argc == 5 && !tf::net::ParseIpv4(argv[4], from)) return 2;
  if (!client.Connect(service, from)) return 1;
  auto first = client.Next();
  Print("first", first);
  if (argc >= 4 && first && first->code == MSG_LOGON_CHALLENGE) {
    std::string name = argv[2], password = argv[3];
    client.Send(CMD_LOGON, 0,
                EncodeLogonRecord(name, password, LogonCheck(name, password, first->parameter)));
    Print("logon", client.Next());
  }
  return 0;
}
