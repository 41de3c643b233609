// A client of the tests for the reader's local service: it speaks the
// frames of local_service_protocol.h directly over the service's Unix socket,
// with a receive time-out of an event's deadline.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/sources/local_service_protocol.h"

namespace local_service {

// One conversation with the service.
class LocalClient {
 public:
  explicit LocalClient(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    // An answer is waited for until only a hung service keeps it away.
    timeval tv{plat::test::kEventDeadline.count(), 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~LocalClient() { close(fd_); }
  bool connected() const { return connected_; }

  // Sends a frame and returns the answer: its type, and its payload in `data`.
  uint8_t Transact(FrameType type, const std::string& payload, std::string* data = nullptr) {
    const std::string frame = EncodeFrame(type, payload);
    if (send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) return 0;
    return Receive(data);
  }
  uint8_t Receive(std::string* data = nullptr) {
    std::string header = Read(kHeaderSize);
    if (header.size() != kHeaderSize) return 0;
    std::string payload = Read(DecodeLength(header.data()));
    if (data) *data = payload;
    return uint8_t(header[0]);
  }
  bool Connect(const std::string& topic) { return Transact(kConnect, topic) == kAck; }
  bool Poke(const std::string& bytes, uint16_t format = kFormatText) {
    return Transact(kPoke, FormatPrefix(format) + "request" + '\0' + bytes) == kAck;
  }
  // The reply to a request of any item, as text without its zero.
  std::string Request(uint16_t format = kFormatText) {
    std::string data;
    if (Transact(kRequest, FormatPrefix(format) + "anything", &data) != kData) return "<refused>";
    if (format == kFormatUnicodeText) {
      std::u16string t = plat::DecodeBytes(data, plat::ByteEncoding::Utf16LE);
      EXPECT_EQ(t.back(), u'\0');
      t.pop_back();
      return plat::U16ToUtf8(t);
    }
    EXPECT_EQ(data.back(), '\0') << "the terminating zero is part of the data";
    data.pop_back();
    return data;
  }
  std::string PokeAndRequest(const std::string& request) {
    return Poke(request) ? Request() : "<poke refused>";
  }
  bool Closed() {
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }
  // Sends a frame without waiting for room; false when the socket is full.
  bool SendNow(FrameType type, const std::string& payload) {
    const std::string frame = EncodeFrame(type, payload);
    return send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(frame.size());
  }
  // Reads everything until the service closes the connection (true) or
  // nothing comes for the receive time-out (false).
  bool DrainUntilClosed() {
    char buffer[65536];
    for (;;) {
      const ssize_t r = recv(fd_, buffer, sizeof buffer, 0);
      if (r == 0) return true;
      if (r < 0) return errno == ECONNRESET;
    }
  }

 private:
  std::string Read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += size_t(r);
    }
    out.resize(got);
    return out;
  }
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace local_service
