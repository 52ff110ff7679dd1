/*
 * Builds and reads the service's wire frames. AppendFrame writes the header through
 * PutLittleEndian, copies the body after it and scrambles only the body in place. ReadFrame reads
 * the header first and checks its length against a bound asked only then. Only after that does it
 * allocate and read the body, unscramble it with the header's sequence and accept it when it is
 * one whole record. The scramble is an XOR with table bytes, so one ScrambleBody call both
 * scrambles and unscrambles. NextSendSequence is one counter shared by the whole process.
 */
#include "service/frame.h"

#include <atomic>

#include "engine/common/tagged_record.h"

namespace tf::service {

namespace {

// Tags of the service's records stay below this; lengths below the frame.
constexpr std::uint32_t kLargestTag = 4095;

void PutLittleEndian(char* out, std::uint32_t value) {
  // Least significant byte first: 0x11223344 goes out as 44 33 22 11.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetLittleEndian(const char* bytes) {
  std::uint32_t value = 0;
  // Starts at bytes[3] and shifts each earlier byte in below it, the inverse of PutLittleEndian.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

const std::array<std::uint8_t, 256> kScrambleTable = {
    0x61, 0xE0, 0x77, 0xD0, 0x09, 0xED, 0x50, 0xD3, 0x9D, 0xBB, 0xA1, 0xAE, 0xB6, 0x0C, 0xF2, 0x0A,
    0xB4, 0x78, 0x9E, 0x37, 0x97, 0x90, 0xF9, 0x75, 0xD9, 0xEB, 0x80, 0x16, 0xB8, 0x41, 0x57, 0x82,
    0xEC, 0xCD, 0x22, 0x58, 0x94, 0x6F, 0x76, 0xF2, 0x00, 0xB7, 0x74, 0x0F, 0x42, 0x72, 0x1B, 0x33,
    0x63, 0x15, 0xAD, 0x6A, 0xD9, 0x73, 0x2D, 0xBA, 0x0F, 0x93, 0x20, 0x09, 0xFB, 0x78, 0x9A, 0xA9,
    0xE1, 0xAE, 0x5A, 0x40, 0xBD, 0xC9, 0xFC, 0xB4, 0xDC, 0xE7, 0x88, 0x01, 0x5B, 0xA6, 0xE1, 0x39,
    0x6B, 0x93, 0x11, 0xC2, 0xC5, 0x04, 0x86, 0x1A, 0x79, 0x5F, 0x80, 0x52, 0xB3, 0xFC, 0xA1, 0x40,
    0x6B, 0xB0, 0xC1, 0xA4, 0x76, 0x2C, 0x8C, 0x81, 0x90, 0x9B, 0xF4, 0x93, 0x4E, 0x00, 0x38, 0x75,
    0x6A, 0x68, 0xE5, 0x47, 0xC9, 0xF8, 0xB4, 0xE3, 0xFC, 0x66, 0x06, 0xEE, 0xF7, 0x45, 0xE2, 0x97,
    0x8A, 0x8A, 0x26, 0x45, 0x6B, 0xAC, 0x6C, 0x96, 0x16, 0xFE, 0x87, 0x75, 0xB2, 0xF8, 0x5C, 0x75,
    0xD6, 0xF1, 0x9E, 0x22, 0x58, 0x17, 0xCC, 0x02, 0xD7, 0x4C, 0x1A, 0xFC, 0xF4, 0xAC, 0xF0, 0xCE,
    0x66, 0x53, 0x8E, 0xC7, 0x6F, 0xB5, 0x2C, 0xA7, 0x1C, 0xD7, 0x06, 0xA5, 0x64, 0x17, 0x01, 0xDD,
    0xDD, 0x32, 0x10, 0x7D, 0xBF, 0x8F, 0x0E, 0x79, 0x43, 0x06, 0xB2, 0x68, 0xDA, 0xC5, 0x99, 0xF1,
    0x9B, 0xB3, 0x79, 0x3A, 0x19, 0xD7, 0x4E, 0x7C, 0xC1, 0x6F, 0x32, 0x68, 0x74, 0xFF, 0xAE, 0x68,
    0x33, 0x5D, 0x9F, 0xEC, 0x64, 0x20, 0x47, 0x29, 0x1D, 0xEA, 0xE3, 0x0A, 0x3D, 0x8F, 0xBA, 0x02,
    0x63, 0xD4, 0x00, 0x45, 0x5A, 0xF5, 0x33, 0x04, 0x2B, 0x90, 0x3B, 0x88, 0xCC, 0xA7, 0x4D, 0x55,
    0xE5, 0x47, 0xE2, 0xAC, 0x64, 0x80, 0xAB, 0xC2, 0x13, 0x96, 0xA8, 0x49, 0x5F, 0xAC, 0xA1, 0x83,
};

std::uint8_t ScrambleStartByte(std::uint32_t sequence) {
  std::uint8_t start = kScrambleStart;
  // Each of the four bytes of the sequence is XORed into kScrambleStart. Sequence 0x00000102 gives
  // 0xA7 ^ 0x02 ^ 0x01 = 0xA4.
  for (int i = 0; i < 4; ++i) start ^= static_cast<std::uint8_t>((sequence >> (8 * i)) & 0xFF);
  return start;
}

void ScrambleBody(char* bytes, std::size_t count, std::uint32_t sequence) {
  std::uint8_t start = ScrambleStartByte(sequence);
  // The step is the start's low three bits plus one, so from 1 to 8. For start 0xA4 the step is 5,
  // and the table is read at 0xA4, 0xA9, 0xAE and so on, wrapping past 0xFF by the mask.
  unsigned step = (start & 7u) + 1;
  unsigned index = start;
  for (std::size_t i = 0; i < count; ++i) {
    // XOR with the same byte stream twice restores the byte, which is why decoding calls this same
    // function.
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^ kScrambleTable[index]);
    index = (index + step) & 0xFF;
  }
}

void EncodeFrameHeader(const FrameHeader& header, char* out) {
  PutLittleEndian(out, header.length);
  PutLittleEndian(out + 4, header.message_class);
  PutLittleEndian(out + 8, header.code);
  PutLittleEndian(out + 12, header.parameter);
  PutLittleEndian(out + 16, header.sequence);
}

FrameHeader DecodeFrameHeader(const char* bytes) {
  return FrameHeader{GetLittleEndian(bytes), GetLittleEndian(bytes + 4),
                     GetLittleEndian(bytes + 8), GetLittleEndian(bytes + 12),
                     GetLittleEndian(bytes + 16)};
}

bool IsValidFrameLength(std::uint32_t length, std::uint32_t largest) {
  // The length counts the header, so 20 is a frame with an empty body.
  return length >= kFrameHeaderSize && length <= largest;
}

std::string BuildFrame(const QueueMessage& message, std::uint32_t sequence) {
  std::string frame;
  AppendFrame(frame, message, sequence);
  return frame;
}

void AppendFrame(std::string& out, const QueueMessage& message, std::uint32_t sequence) {
  FrameHeader header{static_cast<std::uint32_t>(kFrameHeaderSize + message.body.size()),
                     message.message_class, message.code, message.parameter, sequence};
  // The frame's offset is kept so that, when `out` already holds earlier frames, only the new body
  // is scrambled.
  const std::size_t start = out.size();
  out.resize(start + kFrameHeaderSize);
  EncodeFrameHeader(header, out.data() + start);
  out += message.body;
  // The body is scrambled in `out` after the copy, so message.body stays plain.
  ScrambleBody(out.data() + start + kFrameHeaderSize, message.body.size(), sequence);
}

std::uint32_t NextSendSequence() {
  static std::atomic<std::uint32_t> counter{1};
  // fetch_add returns the value before the increment, so the first frame gets 1. The unsigned
  // counter wraps to 0 after its largest value.
  return counter.fetch_add(1);
}

bool IsWellFormedBody(std::string_view body) {
  // The size check rejects bytes left after the record's end, which a valid first record alone
  // would let through.
  return RecordValidate(body, kLargestTag, kMaxFrameLength) == kRecordOk &&
         RecordSize(body) == body.size();
}

FrameRead ReadFrame(const ReadExactlyFunction& read, QueueMessage& out, std::uint32_t largest) {
  // The fixed bound is wrapped as a limit that always answers the same.
  return ReadFrame(read, out, [largest] { return largest; });
}

FrameRead ReadFrame(const ReadExactlyFunction& read, QueueMessage& out, const FrameLimit& largest) {
  char bytes[kFrameHeaderSize];
  // A header cut short counts as a closed stream, the same as a failed read.
  if (!read(bytes, sizeof bytes)) return FrameRead::kClosed;
  FrameHeader header = DecodeFrameHeader(bytes);
  // The limit is asked only now, after the header has come, so a logon completed while this frame
  // was awaited already counts. The body's bytes are not allocated before this check.
  if (!IsValidFrameLength(header.length, largest())) return FrameRead::kBadLength;
  out.message_class = header.message_class;
  out.code = header.code;
  out.parameter = header.parameter;
  // The check above guarantees length >= 20, so the subtraction cannot wrap.
  out.body.assign(header.length - kFrameHeaderSize, '\0');
  // A header-only frame is taken without the record check and is not read further.
  if (out.body.empty()) return FrameRead::kOk;
  if (!read(out.body.data(), out.body.size())) return FrameRead::kClosed;
  // The sequence comes from the peer's header, so the body is unscrambled with the stream the
  // sender chose.
  ScrambleBody(out.body.data(), out.body.size(), header.sequence);
  return IsWellFormedBody(out.body) ? FrameRead::kOk : FrameRead::kBadBody;
}

}  // namespace tf::service
