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
  // quick_acks: every segment read is acknowledged at once. The service
  // sends small frames with Nagle's algorithm on, so a frame that follows
  // another waits for its acknowledgement, which a reader that sends
  // nothing delays by up to 40 ms; a benchmark of the service's own time
  // to answer takes that wait out.
  explicit BenchConsole(bool quick_acks = false) : quick_acks_(quick_acks) {}

  bool Connect(net::Endpoint server, int timeout_ms);
  // Connects and reads the logon state the service greets a console with.
  bool ConnectLoggedOn(net::Endpoint server, int timeout_ms);
  void Send(std::uint32_t code, std::uint32_t parameter = 0, std::string body = {});
  // The next frame; false when the connection ended or the time ran out.
  bool Next(QueueMessage& out, int timeout_ms);
  void Close() { socket_.Close(); }

 private:
  bool quick_acks_;
  net::Socket socket_;
  std::uint32_t sequence_ = 0;
};

}  // namespace tf::service::bench
