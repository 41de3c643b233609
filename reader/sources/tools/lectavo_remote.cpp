// lectavo-remote: a client of the reader's local remote-control service.
// Each request is poked on the topic and its reply requested and printed,
// one line per request:
//
//   lectavo-remote 'SayIt|Ala ma kota.' IsSpeaking
//   lectavo-remote --service Lectavo --encoding utf16le Version
//
// Exit status: 0 when every transaction was acknowledged, 1 when the service
// cannot be reached, refused something, did not answer in time or flooded
// the client with advised data, 2 for a wrong command line.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/runtime_dir.h"
#include "platform/text.h"
#include "platform/usage.h"
#include "reader/sources/local_service_protocol.h"

using namespace local_service;

namespace {

const char kUsage[] =
    "usage: lectavo-remote [options] REQUEST...\n"
    "  --service NAME     the service (the reader's DDEServiceName setting; default Lectavo)\n"
    "  --topic TOPIC      the topic (default zivuzir)\n"
    "  --item ITEM        the item poked and requested (default request)\n"
    "  --encoding E       how requests are sent: utf8 (default, with a byte-order mark\n"
    "                     on the first), ansi, utf16le, utf16be (both with a mark),\n"
    "                     unicode (UTF-16LE as Unicode text, no mark)\n"
    "  --unicode-replies  ask for replies as Unicode text\n"
    "  --advise           start an advise loop on the item and print advised data too\n"
    "  --wild             list the service's topics and end\n"
    "  --timeout SECONDS  how long to wait for each answer (default 10)\n"
    "  --help             show this and end\n";

// The wait for each answer, unless --timeout says otherwise.
constexpr int kDefaultTimeoutSeconds = 10;
// Advised data printed while one answer is awaited: a service that sends more
// floods the client and is given up on.
constexpr int kMaxAdvisedPerAnswer = 1000;
// A day is 86,400,000 ms, which still fits the int that poll takes.
constexpr int kMaxTimeoutSeconds = 24 * 3600;

struct Options {
  std::string service = "Lectavo";
  std::string topic = "zivuzir";
  std::string item = "request";
  std::string encoding = "utf8";
  bool unicodeReplies = false;
  bool advise = false;
  bool wild = false;
  bool help = false;
  int timeoutSeconds = kDefaultTimeoutSeconds;
  std::vector<std::string> requests;
};

using Clock = std::chrono::steady_clock;

// One connection to the service and the frames exchanged over it. Connect comes first and once,
// then Send and Receive in turn, since answers are matched to requests by order alone. After a
// failed Send or Receive the stream may stand in the middle of a frame, so the client is not used
// further; the destructor closes the socket.
class Client {
 public:
  explicit Client(int timeoutSeconds) : timeout_(std::chrono::seconds(timeoutSeconds)) {}
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    // Connecting to a service whose queue is full, and sending to one that
    // reads nothing, wait no longer than an answer may.
    timeval tv{};
    tv.tv_sec = long(timeout_.count() / 1000);
    tv.tv_usec = long(timeout_.count() % 1000) * 1000;
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path and its ending zero must both fit: with a sun_path of 108 bytes, 107 characters is
    // the longest.
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool Send(FrameType type, const std::string& payload) {
    const std::string frame = EncodeFrame(type, payload);
    size_t sent = 0;
    while (sent < frame.size()) {
      // send may take only part of the frame, so the loop goes on from there. MSG_NOSIGNAL turns a
      // closed connection into an error return, where SIGPIPE would end the program.
      const ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(errno == EAGAIN || errno == EWOULDBLOCK ? "the service takes no requests" : "");
      sent += size_t(n);
    }
    return true;
  }
  // The next answer; advised data met on the way is printed. False, with
  // the reason told, when no answer came in time or too much advised data did.
  bool Receive(uint8_t* type, std::string* payload) {
    // One deadline for the whole call: advised frames on the way use up the same time and do not
    // extend it.
    const Clock::time_point deadline = Clock::now() + timeout_;
    for (int advised = 0;; ++advised) {
      if (advised > kMaxAdvisedPerAnswer)
        return Fail("the service sends advised data without end instead of an answer");
      std::string header;
      if (!Read(kHeaderSize, header, deadline)) return false;
      const uint32_t length = DecodeLength(header.data());
      // Checked before Read, which allocates the full length at once.
      if (length > kMaxPayload) return Fail("the service sent a frame too long to be one");
      if (!Read(length, *payload, deadline)) return false;
      *type = uint8_t(header[0]);
      if (*type != kAdviseData) return true;
      // An advised payload is the item, a zero and the data: "request", zero, "Ala" prints as
      // "advise request: Ala". Only the first zero splits, as Unicode data holds zeros of its own.
      // Without a zero the whole payload counts as the item.
      const size_t zero = payload->find('\0');
      std::printf("advise %s: %s\n", payload->substr(0, zero).c_str(),
                  Text(zero == std::string::npos ? "" : payload->substr(zero + 1)).c_str());
    }
  }
  bool unicode = false;
  // Whether a failure has been told already.
  bool told = false;

  std::string Text(std::string data) const {
    if (unicode) {
      // Decoded before the cut: in UTF-16LE the letter A is 41 00, so a search through the raw
      // bytes would stop inside the first character.
      std::u16string text = plat::DecodeBytes(data, plat::ByteEncoding::Utf16LE);
      if (const size_t z = text.find(u'\0'); z != std::u16string::npos) text.resize(z);
      return plat::U16ToUtf8(text);
    }
    if (const size_t z = data.find('\0'); z != std::string::npos) data.resize(z);
    return data;
  }

 private:
  // Tells the reason and always answers false, so that callers can return it directly. Flushing
  // stdout first keeps replies already printed ahead of the message.
  bool Fail(const char* why) {
    if (why && *why) {
      std::fflush(stdout);
      std::fprintf(stderr, "lectavo-remote: %s\n", why);
      told = true;
    }
    return false;
  }
  // Reads exactly n bytes or fails. Each pass waits only for what is left of the deadline, so a
  // service sending byte by byte cannot stretch it; zero bytes succeed at once, even past the
  // deadline.
  bool Read(size_t n, std::string& out, Clock::time_point deadline) {
    out.assign(n, '\0');
    size_t got = 0;
    while (got < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        const std::string why =
            "no answer from the service within " + std::to_string(timeout_.count() / 1000) + " s";
        return Fail(why.c_str());
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;  // the deadline is looked at again
      const ssize_t r = recv(fd_, out.data() + got, n - got, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return Fail("the service ended the conversation");
      got += size_t(r);
    }
    return true;
  }
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value, whatever it looks like: in "--item --wild"
    // the item is "--wild".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--service") {
      if (!value(o.service)) return false;
    } else if (a == "--topic") {
      if (!value(o.topic)) return false;
    } else if (a == "--item") {
      if (!value(o.item)) return false;
    } else if (a == "--encoding") {
      if (!value(o.encoding)) return false;
    } else if (a == "--unicode-replies") {
      o.unicodeReplies = true;
    } else if (a == "--advise") {
      o.advise = true;
    } else if (a == "--wild") {
      o.wild = true;
    } else if (a == "--timeout") {
      std::string t;
      if (!value(t)) return false;
      char* end = nullptr;
      const long seconds = std::strtol(t.c_str(), &end, 10);
      // Refuses text without digits, a tail as in "10s", and values outside 1 to 86400; strtol
      // answers an overflow with the largest or smallest long, which the bounds catch.
      if (end == t.c_str() || *end || seconds < 1 || seconds > kMaxTimeoutSeconds) return false;
      o.timeoutSeconds = int(seconds);
    } else if (plat::IsHelpSwitch(a)) {
      // Help ends the parsing at once, so it needs no request; a mistake before it on the line
      // still fails.
      o.help = true;
      return true;
    } else if (a.rfind("--", 0) == 0) {
      return false;
    } else {
      o.requests.push_back(a);
    }
  }
  // Listing topics needs no request, but the encoding is checked in either case; Encode relies on
  // that, taking whatever is left at its end for utf16be.
  const std::string e = o.encoding;
  return (o.wild || !o.requests.empty()) &&
         (e == "utf8" || e == "ansi" || e == "utf16le" || e == "utf16be" || e == "unicode");
}

// The poked bytes of a request; the first carries the encoding's mark.
std::string Encode(const Options& o, const std::string& request, bool first) {
  const std::u16string text = plat::Utf8ToU16(request);
  if (o.encoding == "ansi") return plat::WideToNarrow(text, plat::CP_ACP);
  if (o.encoding == "utf8") return (first ? "\xEF\xBB\xBF" : "") + request;
  if (o.encoding == "unicode") return plat::EncodeBytes(text, plat::ByteEncoding::Utf16LE, false);
  const auto enc = o.encoding == "utf16le" ? plat::ByteEncoding::Utf16LE : plat::ByteEncoding::Utf16BE;
  return plat::EncodeBytes(text, enc, first);
}

}  // namespace

// Connects, has the topic acknowledged, starts the advise loop if asked for, then pokes and
// requests once per argument. Lost connections, timeouts and refused openings end the run at once;
// a refused poke or request only sets the exit status, and the next argument is still tried.
int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string error;
  const auto runtime = plat::RuntimeDir(&error);
  if (!runtime || !IsValidServiceName(o.service)) {
    std::fprintf(stderr, "lectavo-remote: %s\n", runtime ? "not a service name" : error.c_str());
    return 1;
  }
  const std::string path = plat::JoinPath(plat::JoinPath(*runtime, kServiceFolder), o.service);
  Client client(o.timeoutSeconds);
  client.unicode = o.unicodeReplies;
  if (!client.Connect(path)) {
    std::fprintf(stderr, "lectavo-remote: the service %s does not answer at %s\n", o.service.c_str(),
                 path.c_str());
    return 1;
  }
  uint8_t type = 0;
  std::string payload;
  if (o.wild) {
    // The default topic goes out as an empty one, typed or not; another topic is sent as it
    // stands.
    if (!client.Send(kWildConnect, o.topic == "zivuzir" ? "" : o.topic) || !client.Receive(&type, &payload) ||
        type != kData)
      return 1;
    std::fputs(payload.c_str(), stdout);
    return 0;
  }
  if (!client.Send(kConnect, o.topic) || !client.Receive(&type, &payload)) return 1;
  if (type != kAck) {
    std::fprintf(stderr, "lectavo-remote: the topic %s was refused\n", o.topic.c_str());
    return 1;
  }
  const uint16_t pokeFormat = o.encoding == "unicode" ? kFormatUnicodeText : kFormatText;
  const uint16_t replyFormat = o.unicodeReplies ? kFormatUnicodeText : kFormatText;
  // Started before the first poke, so that data advised from then on is met. It is printed only
  // while Receive waits for an answer.
  if (o.advise && (!client.Send(kAdviseStart, FormatPrefix(replyFormat) + o.item) ||
                   !client.Receive(&type, &payload) || type != kAck))
    return 1;
  int status = 0;
  for (size_t i = 0; i < o.requests.size(); ++i) {
    // Format, item, a zero and the encoded text. The zero is added as a character; as a string
    // literal it would add nothing.
    const std::string poke = FormatPrefix(pokeFormat) + o.item + '\0' + Encode(o, o.requests[i], i == 0);
    if (!client.Send(kPoke, poke) || !client.Receive(&type, &payload)) return 1;
    if (type != kAck) status = 1;
    if (!client.Send(kRequest, FormatPrefix(replyFormat) + o.item) || !client.Receive(&type, &payload))
      return 1;
    if (type != kData) {
      status = 1;
      continue;
    }
    std::printf("%s\n", client.Text(payload).c_str());
    // Shows each reply as it comes when stdout is a pipe, where it would otherwise sit in the
    // buffer.
    std::fflush(stdout);
  }
  // The outcome is left aside: the answers are in by now, and the status is settled.
  client.Send(kDisconnect, "");
  return status;
}
