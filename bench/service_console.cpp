/*
 * Carries a benchmark console's side of the service protocol over one socket. Send frames each
 * message with a sequence number from a counter that rises by one per send, starting at 1. Next
 * feeds ReadFrame by receiving until each requested span is full. ConnectLoggedOn also requires
 * the first frame to be the logon state.
 */
#include "bench/service_console.h"

#include <utility>

#include "service/frame.h"
#include "service/protocol.h"

namespace tf::service::bench {

bool BenchConsole::Connect(net::Endpoint server, int timeout_ms) {
  return net::Connect(socket_, server, timeout_ms) == 0;
}

bool BenchConsole::ConnectLoggedOn(net::Endpoint server, int timeout_ms) {
  QueueMessage greeting;
  return Connect(server, timeout_ms) && Next(greeting, timeout_ms) &&
         greeting.code == MSG_LOGON_STATE;
}

void BenchConsole::Send(std::uint32_t code, std::uint32_t parameter, std::string body) {
  net::SendAll(socket_, BuildFrame(QueueMessage{1, code, parameter, std::move(body)}, ++sequence_));
}

bool BenchConsole::Next(QueueMessage& out, int timeout_ms) {
  auto read = [this, timeout_ms](char* buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      net::Transfer t = net::Receive(socket_, buffer + got, count - got, timeout_ms);
      // Any receive error or a zero-byte receive ends the read, and the whole frame then counts as
      // not read.
      if (t.error != 0 || t.bytes == 0) return false;
      got += t.bytes;
    }
    return true;
  };
  return ReadFrame(read, out) == FrameRead::kOk;
}

}  // namespace tf::service::bench
