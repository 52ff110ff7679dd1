#include "bench/service_console.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "service/frame.h"
#include "service/protocol.h"

namespace tf::bench {

bool ServiceConsole::Connect(net::Endpoint server) {
  QueueMessage greeting;
  return net::Connect(socket_, server, kReadTimeoutMs) == 0 && Next(greeting) &&
         greeting.code == service::MSG_LOGON_STATE;
}

void ServiceConsole::Send(std::uint32_t code, std::uint32_t parameter) {
  net::SendAll(socket_, service::BuildFrame(QueueMessage{1, code, parameter, {}}, 1));
}

bool ServiceConsole::Next(QueueMessage& out, int timeout_ms) {
  auto read = [&](char* buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      net::Transfer t = net::Receive(socket_, buffer + got, count - got, timeout_ms);
      if (t.error != 0 || t.bytes == 0) return false;
      if (quick_acks_) {
        int on = 1;
        setsockopt(socket_.descriptor(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      }
      got += t.bytes;
    }
    return true;
  };
  return service::ReadFrame(read, out) == service::FrameRead::kOk;
}

}  // namespace tf::bench
