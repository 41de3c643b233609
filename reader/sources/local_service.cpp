#include "reader/sources/local_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/runtime_dir.h"
#include "platform/text.h"
#include "reader/sources/local_service_protocol.h"
#include "reader/sources/remote_control.h"
#include "reader/sources/socket_server.h"
#include "reader/sources/sources_common.h"

using namespace local_service;

namespace {

constexpr char kLocalServiceLog[] = "local service";
constexpr int kLocalReadSize = 4096;
constexpr int kLocalListenBacklog = 16;
// How long the socket is left alone after an accept that found no
// descriptor or memory free.
constexpr int kLocalAcceptRetryMs = 100;

std::atomic<uint64_t> g_localTurns{0};

std::string Lower(std::string s) { return plat::AsciiLower(s); }

// Sends the whole of `data`, waiting at most kLocalSendTimeoutMs for room in
// the socket; false when the client did not make room in time or is gone.
bool SendAll(int fd, const std::string& data) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLocalSendTimeoutMs);
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += size_t(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, int(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

std::string Utf16LeBytes(const std::u16string& text) {
  return plat::EncodeBytes(text, plat::ByteEncoding::Utf16LE, false) + std::string(2, '\0');
}

}  // namespace

uint64_t LocalServiceTurns() { return g_localTurns.load(); }

std::string LocalServicePath(const std::u16string& serviceName, std::string* error) {
  const std::string name = plat::U16ToUtf8(serviceName);
  if (!IsValidServiceName(name)) {
    if (error) *error = "the service name \"" + name + "\" cannot name a socket";
    return {};
  }
  auto runtime = plat::RuntimeDir(error);
  if (!runtime) return {};
  const std::string folder = plat::JoinPath(*runtime, kServiceFolder);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + folder + ": " + strerror(errno);
    return {};
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077)) {
    if (error) *error = folder + " is not a private folder of this user";
    return {};
  }
  const std::string path = plat::JoinPath(folder, name);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    if (error) *error = "the socket path is too long: " + path;
    return {};
  }
  return path;
}

// ---- Conversations ------------------------------------------------------------

std::u16string CLocalConversation::DecodePoke(uint16_t format, std::string data) {
  const auto starts = [&data](const char* mark, size_t n) {
    return data.size() >= n && data.compare(0, n, mark, n) == 0;
  };
  Encoding encoding = encoding_;
  if (format == kFormatUnicodeText) {
    encoding = kUtf16LE;
  } else if (firstPoke_) {
    // The first poke of a conversation may begin with a byte-order mark,
    // which then decides how this conversation's texts are read.
    encoding = starts("\xFF\xFE", 2)       ? kUtf16LE
               : starts("\xFE\xFF", 2)     ? kUtf16BE
               : starts("\xEF\xBB\xBF", 3) ? kUtf8
                                           : kAnsi;
    encoding_ = encoding;
  }
  firstPoke_ = false;
  if (encoding == kUtf16LE && starts("\xFF\xFE", 2)) data.erase(0, 2);
  if (encoding == kUtf16BE && starts("\xFE\xFF", 2)) data.erase(0, 2);
  if (encoding == kUtf8 && starts("\xEF\xBB\xBF", 3)) data.erase(0, 3);
  std::u16string text;
  if (encoding == kUtf16LE || encoding == kUtf16BE) {
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      const char16_t unit = encoding == kUtf16LE ? char16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8)
                                                 : char16_t(uint8_t(data[i]) << 8 | uint8_t(data[i + 1]));
      if (unit == 0) break;
      text += unit;
    }
    return text;
  }
  // A zero byte ends the request.
  const size_t zero = data.find('\0');
  if (zero != std::string::npos) data.resize(zero);
  return encoding == kUtf8 ? plat::Utf8ToU16(data) : plat::NarrowToWide(data, plat::CP_ACP);
}

std::string CLocalConversation::ReplyData(uint16_t format) const {
  const bool unicode = format == kFormatUnicodeText;
  if (!poked_) return unicode ? Utf16LeBytes(kNothingPokedYet) : plat::U16ToUtf8(kNothingPokedYet) + '\0';
  if (replyIsNull_) return unicode ? Utf16LeBytes(u"UNK") : std::string("UNK", 4);
  return unicode ? Utf16LeBytes(replyWide_) : replyNarrow_ + '\0';
}

bool CLocalConversation::Handle(uint8_t type, const std::string& payload, CRemoteControlServer& server,
                                const std::vector<CLocalConversation*>& all,
                                std::vector<std::pair<CLocalConversation*, std::string>>& out) {
  const auto answer = [&](FrameType t, std::string_view data = {}) {
    out.emplace_back(this, EncodeFrame(t, data));
  };
  const auto isTopic = [](const std::u16string& t) {
    return plat::EqualsNoCaseAscii(t, kRemoteTopic) || plat::EqualsNoCaseAscii(t, kSystemTopic);
  };
  switch (type) {
    case kConnect: {
      const std::u16string topic = plat::Utf8ToU16(payload);
      connected_ = isTopic(topic);
      answer(connected_ ? kAck : kNack);
      return true;
    }
    case kWildConnect: {
      const std::u16string topic = plat::Utf8ToU16(payload);
      if (!topic.empty() && !isTopic(topic)) {
        answer(kNack);
        return true;
      }
      std::string pairs;
      for (const char16_t* t : {kSystemTopic, kRemoteTopic})
        if (topic.empty() || plat::EqualsNoCaseAscii(topic, t))
          pairs += plat::U16ToUtf8(service_) + "\t" + plat::U16ToUtf8(t) + "\n";
      answer(kData, pairs);
      return true;
    }
    case kDisconnect:
      return false;
    default:
      break;
  }
  if (!connected_) {
    answer(kNack);
    return true;
  }
  const uint16_t format = ReadFormat(payload);
  switch (type) {
    case kPoke: {
      const size_t zero = payload.find('\0', 2);
      if (payload.size() < 2 || zero == std::string::npos) {
        answer(kNack);
        return true;
      }
      const std::string item = payload.substr(2, zero - 2);
      const std::u16string request = DecodePoke(format, payload.substr(zero + 1));
      const RemoteReply reply = server.ExecuteRequest(request, &started_);
      poked_ = true;
      replyIsNull_ = reply.IsNull();
      replyWide_ = reply.wide ? reply.wide : u"";
      replyNarrow_ = reply.narrow ? reply.narrow : "";
      answer(kAck);
      // Every advise loop on this item hears its conversation's reply.
      const std::string key = Lower(item);
      for (CLocalConversation* c : all) {
        auto it = c->advise_.find(key);
        if (it == c->advise_.end()) continue;
        out.emplace_back(c, EncodeFrame(kAdviseData, item + '\0' + c->ReplyData(it->second)));
      }
      return true;
    }
    case kRequest:
      if (payload.size() < 2) {
        answer(kNack);
        return true;
      }
      answer(kData, ReplyData(format));
      return true;
    case kAdviseStart: {
      if (payload.size() < 2 || payload.size() - 2 > kMaxAdviseItemBytes) {
        answer(kNack);
        return true;
      }
      const std::string key = Lower(payload.substr(2));
      if (advise_.size() >= kMaxAdviseLoops && !advise_.count(key)) {
        answer(kNack);
        return true;
      }
      advise_[key] = format;
      answer(kAck);
      return true;
    }
    case kAdviseStop:
      advise_.erase(Lower(payload));
      answer(kAck);
      return true;
    default:  // executes and anything unknown are refused
      answer(kNack);
      return true;
  }
}

// ---- The service thread ---------------------------------------------------------

CLocalServiceThread::CLocalServiceThread(CRemoteControlServer* owner, std::u16string serviceName)
    : owner_(owner), service_(std::move(serviceName)), idleTimeoutMs_(kRemoteIdleTimeoutMs) {}

CLocalServiceThread::~CLocalServiceThread() {
  if (stopFd_ >= 0) {
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0)
      plat::LogError(kLocalServiceLog, "cannot wake the service thread");
  }
  if (thread_) thread_->Join(plat::INFINITE);
  if (stopFd_ >= 0) close(stopFd_);
}

int CLocalServiceThread::Create() {
  std::string error;
  path_ = LocalServicePath(service_, &error);
  if (path_.empty()) {
    plat::LogError(kLocalServiceLog, "%s", error.c_str());
    return EINVAL;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  // A socket file left by a reader that ended is replaced; one that answers
  // belongs to a service that runs (only one may).
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    const bool live = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (live) {
      plat::LogError(kLocalServiceLog, "%s is already served", path_.c_str());
      path_.clear();
      return EADDRINUSE;
    }
  }
  unlink(path_.c_str());
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return errno;
  const mode_t old = umask(077);
  const bool bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(old);
  if (!bound || listen(listenFd_, kLocalListenBacklog) != 0) {
    const int e = errno;
    close(listenFd_);
    listenFd_ = -1;
    path_.clear();
    return e;
  }
  return 0;
}

bool CLocalServiceThread::Start() {
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) return false;
  thread_ = plat::Thread::CreateSuspended("local-service", [this] { return Main(); });
  if (!thread_) return false;
  thread_->Resume();
  ready_.Wait();
  return running_.load();
}

std::u16string CLocalServiceThread::StartFailure() const {
  if (running_.load() || startError_ == 0) return {};
  return SourcesString(kStrServiceRegistrationFailed,
                       u"The local remote-control service could not start. Error ") +
         plat::Utf8ToU16(std::to_string(startError_));
}

namespace {

// Room for one more conversation: when all places are taken, the oldest
// conversation that has not poked a request yet is ended to make it, so
// clients that connect and wait cannot lock out one that has something to
// say. False when every open conversation has poked.
template <typename Connections>
bool MakeRoom(Connections& connections) {
  size_t open = 0;
  for (const auto& c : connections) open += !c.dropped;
  if (open < kMaxLocalConversations) return true;
  for (auto& c : connections) {
    if (c.dropped || c.commanded) continue;
    plat::LogInfo(kLocalServiceLog, "a conversation that poked nothing makes room for a new one");
    c.dropped = true;
    return true;
  }
  return false;
}

// Bytes from the client wait in the socket, not read yet.
bool FrameWaiting(int fd) {
  char c;
  return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace

int CLocalServiceThread::Main() {
  const int error = Create();
  if (error) {
    // The thread that waits in Start tells the user: this one never shows a box.
    startError_ = error;
    ready_.Set();
    return 1;
  }
  running_.store(true);
  plat::LogInfo(kLocalServiceLog, "serving %s", path_.c_str());
  ready_.Set();

  using Clock = std::chrono::steady_clock;
  const auto idle = std::chrono::milliseconds(idleTimeoutMs_);
  struct Connection {
    int fd;
    Clock::time_point heard;
    std::string in;
    CLocalConversation conversation;
    // Ended (disconnected, broken, or too slow to take its frames); it goes
    // once the frames at hand have been handled.
    bool dropped = false;
    bool commanded = false;  // it has poked a request
  };
  std::list<Connection> connections;
  // While the process has no descriptor free, a waiting connection keeps the
  // socket readable and accept fails at once: the socket is left out of the
  // poll for a moment instead of being tried again without end.
  Clock::time_point acceptAgain{};
  bool acceptFailing = false;
  bool stop = false;
  while (!stop) {
    const Clock::time_point now = Clock::now();
    const bool listening = now >= acceptAgain;
    std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {listening ? listenFd_ : -1, POLLIN, 0}};
    // Woken at the latest when the quietest conversation has been idle too
    // long, or when the socket is to be tried again.
    int wait =
        listening ? -1
                  : int(std::chrono::duration_cast<std::chrono::milliseconds>(acceptAgain - now).count() + 1);
    for (const Connection& c : connections) {
      fds.push_back({c.fd, POLLIN, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.heard + idle - now).count();
      const int ms = int(std::max<long long>(0, std::min<long long>(left + 1, 60000)));
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    g_localTurns.fetch_add(1);
    if (poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      plat::LogError(kLocalServiceLog, "poll failed: %s", strerror(errno));
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
        if (!acceptFailing)
          plat::LogWarning(kLocalServiceLog, "cannot accept a conversation: %s; trying again",
                           strerror(errno));
        acceptFailing = true;
        acceptAgain = Clock::now() + std::chrono::milliseconds(kLocalAcceptRetryMs);
      }
      if (fd >= 0) {
        acceptFailing = false;
        ucred peer{};
        socklen_t len = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
          plat::LogWarning(kLocalServiceLog, "a connection of another user was refused");
          close(fd);
        } else if (!MakeRoom(connections)) {
          plat::LogWarning(kLocalServiceLog,
                           "%zu conversations that poked requests are open; a new one is turned away",
                           kMaxLocalConversations);
          close(fd);
        } else {
          connections.push_back({fd, Clock::now(), {}, CLocalConversation(service_)});
        }
      }
    }
    std::vector<CLocalConversation*> all;
    for (Connection& c : connections) all.push_back(&c.conversation);
    size_t index = 2;
    for (auto it = connections.begin(); it != connections.end(); ++it, ++index) {
      Connection& c = *it;
      if (c.dropped || index >= fds.size() || fds[index].fd != c.fd || !fds[index].revents) continue;
      char buffer[kLocalReadSize];
      const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        c.dropped = true;
        continue;
      }
      c.heard = Clock::now();
      c.in.append(buffer, size_t(n));
      while (!c.dropped && c.in.size() >= kHeaderSize) {
        const uint32_t length = DecodeLength(c.in.data());
        if (length > kMaxPayload) {
          plat::LogWarning(kLocalServiceLog, "a frame of %u bytes; the conversation is cut off", length);
          c.dropped = true;
          break;
        }
        if (c.in.size() < kHeaderSize + length) break;
        const uint8_t type = uint8_t(c.in[0]);
        const std::string payload = c.in.substr(kHeaderSize, length);
        c.in.erase(0, kHeaderSize + length);
        std::vector<std::pair<CLocalConversation*, std::string>> out;
        if (type == kPoke) c.commanded = true;
        if (!c.conversation.Handle(type, payload, *owner_, all, out)) c.dropped = true;
        for (auto& [target, frame] : out)
          for (Connection& t : connections)
            if (&t.conversation == target && !t.dropped && !SendAll(t.fd, frame)) {
              plat::LogWarning(kLocalServiceLog,
                               "a client did not take its frames within %d ms; it is cut off",
                               kLocalSendTimeoutMs);
              t.dropped = true;
            }
      }
      // Its idle time starts when its frames have been answered: a request
      // that took long is this side's time, not the client's.
      c.heard = Clock::now();
    }
    // A conversation whose frame is already waiting to be read is not idle:
    // this thread was slow to read it (a busy machine), not the client to send.
    const Clock::time_point after = Clock::now();
    for (Connection& c : connections)
      if (!c.dropped && after - c.heard >= idle && !FrameWaiting(c.fd)) {
        plat::LogInfo(kLocalServiceLog, "a conversation sent nothing for %d ms; it is ended", idleTimeoutMs_);
        c.dropped = true;
      }
    // A conversation's record ends with its connection.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->dropped) {
        close(it->fd);
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Connection& c : connections) close(c.fd);
  close(listenFd_);
  listenFd_ = -1;
  unlink(path_.c_str());
  running_.store(false);
  return 0;
}
