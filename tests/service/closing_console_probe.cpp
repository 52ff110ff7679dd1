// What a local account tries to pass for a trusted console: it leaves
// PENDING connections to the service on 127.0.0.1:PORT waiting in its
// queue, then connects once more, sends a change of the remote logon to
// NAME and PASSWORD and system settings that allow remote access, and
// closes at once, before the service has looked at the connection. It ends
// when each waiting connection was answered or closed by the service, that
// is once the service has accepted them all, the closed one last.
//   service_closing_console_probe PORT PENDING NAME PASSWORD
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/site/system_settings.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "test_client.h"

int main(int argc, char** argv) {
  using namespace tf::service;
  if (argc != 5) return 2;
  const tf::net::Endpoint service{test::Loopback(1), std::atoi(argv[1])};
  const int pending = std::atoi(argv[2]);
  const std::string name = argv[3], password = argv[4];
  std::vector<std::unique_ptr<test::TestClient>> waiting;
  for (int i = 0; i < pending; ++i) {
    waiting.push_back(std::make_unique<test::TestClient>());
    if (!waiting.back()->Connect(service, test::Loopback(1))) return 1;
  }
  test::TestClient closing;
  if (!closing.Connect(service, test::Loopback(1))) return 1;
  // A trusted console is never challenged: its challenge is 0.
  closing.Send(CMD_CHANGE_LOGON, 0,
               EncodeLogonRecord(name, password, LogonCheck(name, password, 0)));
  tf::SystemSettings opened;
  opened.AllowRemoteAccess = true;
  closing.Send(CMD_SET_SYSTEM_SETTINGS, 0, EncodeSystemSettings(opened));
  closing.Close();
  for (auto& client : waiting) client->Next();
  return 0;
}
