/*
 * Drives the service from the test side over one stream socket. Open and ConnectTo, or Connect for
 * both, set the socket up. Send wraps a code, parameter and body into a numbered frame. Next reads
 * back one frame header and its body as a QueueMessage, and NextWithCode, WaitForClose and LogOn
 * are built on Next. The ended_ flag, set by ReadExactly, tells a closed connection apart from a
 * read that only timed out.
 */
#include "test_client.h"

#include <sys/socket.h>

#include <chrono>

#include "service/frame.h"
#include "service/message_bodies.h"
#include "service/protocol.h"

namespace tf::service::test {

// Puts 127 in the lowest byte and `last` in the highest, so Loopback(2) is 0x0200007F.
std::uint32_t Loopback(int last) {
  return 127u | (static_cast<std::uint32_t>(last) << 24);
}

bool TestClient::Connect(net::Endpoint server, std::uint32_t from) {
  return Open(from) && ConnectTo(server);
}

bool TestClient::Open(std::uint32_t from) {
  if (net::OpenStream(socket_) != 0) return false;
  // Commands sent one after another go out at once, not each after the
  // service's late acknowledgement of the one before.
  net::SetNoDelay(socket_);
  // With from at 0 nothing is bound; otherwise port 0 lets the system pick the local port.
  return from == 0 || net::Bind(socket_, net::Endpoint{from, 0}) == 0;
}

bool TestClient::ConnectTo(net::Endpoint server) {
  return net::ConnectWithin(socket_, server, kDeadlineMs) == 0;
}

void TestClient::Send(std::uint32_t code, std::uint32_t parameter, std::string body,
                      std::uint32_t message_class) {
  // One counter is shared by every TestClient, so frames from all clients together carry 0x5001,
  // 0x5002 and so on.
  static std::uint32_t sequence = 0x5000;
  SendRaw(BuildFrame(QueueMessage{message_class, code, parameter, std::move(body)}, ++sequence));
}

void TestClient::SendRaw(const std::string& bytes) { net::SendAll(socket_, bytes); }

void TestClient::FinishSending() { shutdown(socket_.descriptor(), SHUT_WR); }

bool TestClient::ReadExactly(char* buffer, std::size_t count, int timeout_ms) {
  std::size_t received = 0;
  while (received < count) {
    net::Transfer transfer = net::Receive(socket_, buffer + received, count - received, timeout_ms);
    if (transfer.error != 0 || transfer.bytes == 0) {
      // A zero-byte read (orderly close) or any error other than ETIMEDOUT marks the connection
      // ended; a timeout leaves ended_ unchanged.
      ended_ = transfer.error != ETIMEDOUT;
      return false;
    }
    received += transfer.bytes;
  }
  return true;
}

std::optional<QueueMessage> TestClient::Next(int timeout_ms) {
  QueueMessage message;
  char header[kFrameHeaderSize];
  if (!ReadExactly(header, sizeof header, timeout_ms)) return std::nullopt;
  FrameHeader fields = DecodeFrameHeader(header);
  if (!IsValidFrameLength(fields.length)) return std::nullopt;
  message.message_class = fields.message_class;
  message.code = fields.code;
  message.parameter = fields.parameter;
  // The header's length counts the header itself, so the body gets the rest of it.
  message.body.assign(fields.length - kFrameHeaderSize, '\0');
  if (!message.body.empty() && !ReadExactly(message.body.data(), message.body.size(), timeout_ms)) {
    return std::nullopt;
  }
  // The body is kept as it arrived, before ScrambleBody transforms it in place with the frame's
  // sequence.
  last_raw_body_ = message.body;
  ScrambleBody(message.body.data(), message.body.size(), fields.sequence);
  last_sequence_ = fields.sequence;
  return message;
}

std::optional<QueueMessage> TestClient::NextWithCode(std::uint32_t code, int timeout_ms) {
  while (auto message = Next(timeout_ms)) {
    if (message->code == code) return message;
  }
  return std::nullopt;
}

bool TestClient::WaitForClose(int* frames, int timeout_ms) {
  int count = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Each Next may wait the whole timeout_ms, so the total wait can pass the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    if (Next(timeout_ms)) {
      ++count;
      continue;
    }
    if (ended_) break;
  }
  if (frames != nullptr) *frames = count;
  return ended_;
}

bool TestClient::LogOn(std::string_view name, std::string_view password) {
  auto challenge = NextWithCode(MSG_LOGON_CHALLENGE);
  if (!challenge) return false;
  challenge_ = challenge->parameter;
  Send(CMD_LOGON, 0, EncodeLogonRecord(name, password, LogonCheck(name, password, challenge_)));
  // Succeeds only if the very next frame is the logon state; any other frame first fails.
  auto state = Next();
  return state && state->code == MSG_LOGON_STATE;
}

}  // namespace tf::service::test
