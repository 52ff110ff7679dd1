// A console of the benchmarks: one connection to the service over loopback,
// logged on at once (its account is trusted), that sends commands and reads
// the frames that come back.
#pragma once

#include <cstdint>

#include "engine/common/message_queue.h"
#include "platform/net/socket.h"

namespace tf::bench {

class ServiceConsole {
 public:
  // How long a read waits for the next frame.
  static constexpr int kReadTimeoutMs = 30000;

  // quick_acks: every segment read is acknowledged at once. The service
  // sends small frames with Nagle's algorithm on, so a frame that follows
  // another waits for its acknowledgement, which a reader that sends
  // nothing delays by up to 40 ms; a benchmark of the service's own time
  // to answer takes that wait out.
  explicit ServiceConsole(bool quick_acks = false) : quick_acks_(quick_acks) {}

  // Connects and reads the logon state; false when either fails.
  bool Connect(net::Endpoint server);
  void Send(std::uint32_t code, std::uint32_t parameter = 0);
  // The next frame; false when none came in time or it was malformed.
  bool Next(QueueMessage& out, int timeout_ms = kReadTimeoutMs);
  void Close() { socket_.Close(); }

 private:
  bool quick_acks_;
  net::Socket socket_;
};

}  // namespace tf::bench
