// The wire format of the reader's local service, which stands in for a DDE
// service: one Unix stream socket per service name in the user's run-time
// folder ("<runtime>/dde/<service>", folder mode 0700; the server checks
// that each peer is the same user). One connection is one conversation.
//
// Every frame is [type u8][length u32, little-endian][payload of length
// bytes]. Texts of names (topics, items) are UTF-8. Formats are the
// clipboard numbers of the DDE convention: 1 text (8-bit), 13 Unicode text
// (UTF-16LE).
//
// Client to server, each answered at once:
//   Connect      topic                          -> Ack, or Nack (unknown topic)
//   WildConnect  topic or nothing               -> Data "service\ttopic\n"..., or Nack
//   Poke         format u16, item, 0, data      -> Ack, then AdviseData to every
//                                                  advise loop on that item
//   Request      format u16, item               -> Data (the reply, with its
//                                                  terminating zero), or Nack
//   AdviseStart  format u16, item               -> Ack
//   AdviseStop   item                           -> Ack
//   Execute      command bytes                  -> Nack: executes are refused
//   Disconnect   nothing                        -> the server closes
// Every transaction but Connect and WildConnect needs a connected topic.
// Server to client, besides the answers: AdviseData item, 0, data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace local_service {

enum FrameType : uint8_t {
  kConnect = 1,
  kWildConnect = 2,
  kPoke = 3,
  kRequest = 4,
  kAdviseStart = 5,
  kAdviseStop = 6,
  kExecute = 7,
  kDisconnect = 8,
  kAck = 0x81,
  kNack = 0x82,
  kData = 0x83,
  kAdviseData = 0x84,
};

// Clipboard formats.
constexpr uint16_t kFormatText = 1;
constexpr uint16_t kFormatUnicodeText = 13;

// A frame's payload may not exceed this; a peer that announces more is cut off.
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr size_t kHeaderSize = 5;

// The folder of the service sockets below the run-time folder.
inline constexpr char kServiceFolder[] = "dde";

inline std::string EncodeFrame(FrameType type, std::string_view payload) {
  std::string frame(kHeaderSize, '\0');
  frame[0] = char(type);
  const uint32_t n = uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) frame[1 + i] = char((n >> (8 * i)) & 0xFF);
  frame.append(payload);
  return frame;
}

inline uint32_t DecodeLength(const char* header) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(header[1 + i])) << (8 * i);
  return n;
}

inline std::string FormatPrefix(uint16_t format) {
  return std::string{char(format & 0xFF), char(format >> 8)};
}

inline uint16_t ReadFormat(std::string_view payload) {
  return payload.size() < 2 ? 0 : uint16_t(uint8_t(payload[0]) | uint8_t(payload[1]) << 8);
}

// A service name becomes a file name: letters, digits, '.', '_' and '-'
// only (a name with anything else, or an empty one, cannot be served).
inline bool IsValidServiceName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      return false;
  return true;
}

}  // namespace local_service
