// A console of the service's benchmarks: one connection to the service, its
// frames sent and read whole, each read waiting at most a given time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/message_queue.h"
#include "platform/net/socket.h"

namespace tf::service::bench {

class BenchConsole {
 public:
  bool Connect(net::Endpoint server, int timeout_ms);
  // Connects and reads the logon state the service greets a console with.
  bool ConnectLoggedOn(net::Endpoint server, int timeout_ms);
  void Send(std::uint32_t code, std::uint32_t parameter = 0, std::string body = {});
  // The next frame; false when the connection ended or the time ran out.
  bool Next(QueueMessage& out, int timeout_ms);
  void Close() { socket_.Close(); }
  // Ends a Next waiting in another thread; the socket stays open.
  void Shutdown() { socket_.Shutdown(); }

 private:
  net::Socket socket_;
  std::uint32_t sequence_ = 0;
};

}  // namespace tf::service::bench
