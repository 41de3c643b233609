#include "platform/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "platform/message_internal.h"
#include "platform/runtime_dir.h"

namespace plat {

namespace {

constexpr char kMagic[4] = {'L', 'C', 'D', '1'};
constexpr size_t kHeaderSize = 16;  // magic, dwData (8), cbData (4)
// How long the receiving side waits for a connection's whole frame; a sender
// that stalls is dropped then (it holds up no one meanwhile).
constexpr int kFrameReadSeconds = 2;
// How often the endpoint looks whether the sender of a frame that a busy
// window has not taken yet still waits for it.
constexpr DWORD kSenderLookMs = 100;
// Connections the kernel queues for the endpoint before it accepts them.
constexpr int kListenBacklog = 128;

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The path of `name` + `suffix` in the runtime folder, or nullopt with a reason.
std::optional<std::string> RuntimePath(const std::string& name, const char* suffix, std::string* error) {
  if (!ValidName(name)) {
    *error = "invalid instance name \"" + name + "\"";
    return std::nullopt;
  }
  auto dir = RuntimeDir(error);
  if (!dir) return std::nullopt;
  return *dir + "/" + name + suffix;
}

// The suffix of an endpoint's socket.
constexpr char kEndpointSuffix[] = ".sock";

void PutLE(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Milliseconds left until `deadline`, for poll (-1: no limit).
int PollTimeout(std::chrono::steady_clock::time_point deadline) {
  if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
  // Rounded up, so that poll never returns just before the deadline.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

enum class Io { Done, Closed, TimedOut, Failed };

// Transfers exactly `len` bytes on a non-blocking socket before `deadline`.
Io Transfer(int fd, uint8_t* data, size_t len, bool sending, std::chrono::steady_clock::time_point deadline) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = sending ? send(fd, data + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                        : recv(fd, data + done, len - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return Io::Closed;
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) return Io::Closed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::Failed;
    pollfd p{fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
    int r = poll(&p, 1, PollTimeout(deadline));
    if (r == 0 && std::chrono::steady_clock::now() >= deadline) return Io::TimedOut;
    if (r < 0 && errno != EINTR) return Io::Failed;
  }
  return Io::Done;
}

bool PeerIsThisUser(int fd, uid_t* uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  *uid = cred.uid;
  return cred.uid == geteuid();
}

bool MakeAddress(const std::string& path, sockaddr_un* addr, std::string* error) {
  *addr = {};
  addr->sun_family = AF_UNIX;
  if (path.size() > kMaxEndpointPathBytes) {
    *error = "endpoint path too long: " + path;
    return false;
  }
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string EndpointPath(const std::string& runtimeDir, const std::string& name) {
  return runtimeDir + "/" + name + kEndpointSuffix;
}

// ---- NamedMutex -------------------------------------------------------------

NamedMutex::Result NamedMutex::TryAcquire(const std::string& name) {
  Result result;
  auto path = RuntimePath(name, ".lock", &result.error);
  if (!path) return result;
  TakenFileLock::Attempt attempt = TakenFileLock::Try(*path, O_RDWR | O_CREAT);
  if (attempt.lock)
    result.mutex.reset(new NamedMutex(std::move(*attempt.lock)));
  else if (attempt.heldElsewhere)
    result.heldElsewhere = true;
  else
    result.error = "cannot lock " + *path + ": " + attempt.error;
  return result;
}

// The lock file stays: removing it would let two processes lock two different
// files of the same name.
NamedMutex::~NamedMutex() = default;

// ---- CopyDataEndpoint -------------------------------------------------------

std::unique_ptr<CopyDataEndpoint> CopyDataEndpoint::Publish(const std::string& name, HWND target,
                                                            DWORD maxBytes, std::string* error) {
  std::string err;
  auto fail = [&](std::string why) -> std::unique_ptr<CopyDataEndpoint> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto path = RuntimePath(name, kEndpointSuffix, &err);
  if (!path) return fail(err);
  sockaddr_un addr;
  if (!MakeAddress(*path, &addr, &err)) return fail(err);

  std::unique_ptr<CopyDataEndpoint> self(new CopyDataEndpoint);
  self->path_ = *path;
  self->target_ = target;
  self->maxBytes_ = maxBytes;

  // The caller holds the instance lock, so whatever is published under the
  // name belongs to an instance that has ended.
  struct stat st {};
  if (lstat(path->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(*path + " is a directory");
    if (unlink(path->c_str()) != 0) return fail("cannot remove stale " + *path + ": " + std::strerror(errno));
    LogInfo("copy data", "replaced the endpoint left by an ended instance: %s", path->c_str());
  }
  self->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (self->listenFd_ < 0) return fail(std::string("cannot create a socket: ") + std::strerror(errno));
  if (bind(self->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return fail("cannot publish " + *path + ": " + std::strerror(errno));
  }
  if (chmod(path->c_str(), 0600) != 0 || listen(self->listenFd_, kListenBacklog) != 0 ||
      stat(path->c_str(), &st) != 0) {
    int e = errno;
    unlink(path->c_str());
    return fail("cannot publish " + *path + ": " + std::strerror(e));
  }
  self->dev_ = st.st_dev;
  self->ino_ = st.st_ino;
  self->stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (self->stopFd_ < 0) {
    unlink(path->c_str());
    return fail(std::string("cannot create an eventfd: ") + std::strerror(errno));
  }
  CopyDataEndpoint* raw = self.get();
  self->thread_ = Thread::CreateSuspended(
      "copydata " + name, [raw] { return raw->Serve(); }, &err);
  if (!self->thread_) {
    unlink(path->c_str());
    return fail(err);
  }
  self->thread_->Resume();
  return self;
}

CopyDataEndpoint::~CopyDataEndpoint() {
  if (thread_) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stopFd_, &one, sizeof one);
    // The serving thread may be inside a SendMessage to this very thread.
    detail::WaitServingSent(finished_);
    thread_.reset();
  }
  // Only our own socket is removed; a newer instance may have replaced it.
  struct stat st {};
  if (!path_.empty() && lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
    unlink(path_.c_str());
  }
  if (listenFd_ >= 0) close(listenFd_);
  if (stopFd_ >= 0) close(stopFd_);
}

// One connection whose frame is still arriving.
struct CopyDataEndpoint::PendingFrame {
  int fd = -1;
  std::chrono::steady_clock::time_point deadline;
  std::vector<uint8_t> bytes;   // what arrived so far
  size_t wanted = kHeaderSize;  // the header, then the whole frame
};

int CopyDataEndpoint::Serve() {
  // Every connection is read as its bytes come, side by side: a client that
  // connects and stays silent holds up nobody, and is dropped at its deadline
  // (or, when too many wait, to make room for the newest).
  std::vector<PendingFrame> pending;
  std::vector<pollfd> fds;
  auto drop = [&](size_t i) {
    close(pending[i].fd);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    auto wake = std::chrono::steady_clock::time_point::max();
    fds.assign({{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}});
    for (const PendingFrame& f : pending) {
      fds.push_back({f.fd, POLLIN, 0});
      wake = std::min(wake, f.deadline);
    }
    if (poll(fds.data(), fds.size(), PollTimeout(wake)) < 0) {
      if (errno == EINTR) continue;
      LogError("copy data", "endpoint %s stops: %s", path_.c_str(), std::strerror(errno));
      break;
    }
    if (fds[1].revents) break;
    // Frames that made progress, newest connections last; indices shift as
    // connections end, so they are handled from the back.
    for (size_t i = pending.size(); i-- > 0;) {
      if (!fds[i + 2].revents) continue;
      switch (ReadFrame(pending[i])) {
        case FrameState::Partial:
          break;
        case FrameState::Complete:
          Deliver(pending[i].fd, pending[i].bytes);
          drop(i);
          break;
        case FrameState::Refused:
          drop(i);
          break;
      }
    }
    now = std::chrono::steady_clock::now();
    for (size_t i = pending.size(); i-- > 0;) {
      if (now < pending[i].deadline) continue;
      LogIncomplete(pending[i]);
      drop(i);
    }
    if (fds[0].revents & POLLIN) {
      while (true) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        uid_t uid = 0;
        if (!PeerIsThisUser(fd, &uid)) {
          LogWarning("copy data", "%s: dropped a frame from user %u", path_.c_str(),
                     static_cast<unsigned>(uid));
          close(fd);
          continue;
        }
        if (pending.size() >= static_cast<size_t>(kCopyDataMaxPending)) {
          LogWarning("copy data", "%s: %d connections wait for their frames; the oldest is dropped",
                     path_.c_str(), kCopyDataMaxPending);
          drop(0);
        }
        PendingFrame f;
        f.fd = fd;
        f.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFrameReadSeconds);
        pending.push_back(std::move(f));
      }
    }
  }
  for (const PendingFrame& f : pending) close(f.fd);
  finished_.Set();
  return 0;
}

void CopyDataEndpoint::LogIncomplete(const PendingFrame& f) const {
  if (f.wanted == kHeaderSize)
    LogWarning("copy data", "%s: dropped an incomplete frame header", path_.c_str());
  else
    LogWarning("copy data", "%s: dropped a frame shorter than its announced %zu bytes", path_.c_str(),
               f.wanted - kHeaderSize);
}

CopyDataEndpoint::FrameState CopyDataEndpoint::ReadFrame(PendingFrame& f) {
  const char* where = path_.c_str();
  while (f.bytes.size() < f.wanted) {
    const size_t have = f.bytes.size();
    f.bytes.resize(f.wanted);
    const ssize_t n = recv(f.fd, f.bytes.data() + have, f.wanted - have, MSG_DONTWAIT);
    f.bytes.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return FrameState::Partial;
    if (n <= 0) {
      LogIncomplete(f);
      return FrameState::Refused;
    }
    if (f.wanted == kHeaderSize && f.bytes.size() == kHeaderSize) {
      if (std::memcmp(f.bytes.data(), kMagic, sizeof kMagic) != 0) {
        LogWarning("copy data", "%s: dropped a frame that is not a copy-data frame", where);
        return FrameState::Refused;
      }
      const DWORD cbData = static_cast<DWORD>(GetLE(f.bytes.data() + 12, 4));
      if (cbData > maxBytes_) {
        LogWarning("copy data", "%s: dropped a frame of %u bytes (at most %u accepted)", where, cbData,
                   maxBytes_);
        return FrameState::Refused;
      }
      f.wanted = kHeaderSize + cbData;
    }
  }
  uint8_t extra;
  if (recv(f.fd, &extra, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
    LogWarning("copy data", "%s: dropped a frame longer than its announced %zu bytes", where,
               f.wanted - kHeaderSize);
    return FrameState::Refused;
  }
  return FrameState::Complete;
}

// True once the sender has closed its end: it gave up waiting for the
// answer. A sender that only shut down its writing still waits (POLLRDHUP
// alone); one that closed leaves the connection hung up.
static bool SenderGone(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

void CopyDataEndpoint::Deliver(int fd, const std::vector<uint8_t>& frame) {
  const UINT_PTR dwData = static_cast<UINT_PTR>(GetLE(frame.data() + 4, 8));
  const DWORD cbData = static_cast<DWORD>(frame.size() - kHeaderSize);
  COPYDATASTRUCT cds{dwData, cbData, frame.data() + kHeaderSize};
  LRESULT result = 0;
  // The window's thread may be busy for longer than the sender waits: while
  // the frame waits to be taken, the sender is looked at now and then, and a
  // frame whose sender has given up (and was told it failed) is withdrawn
  // rather than carried out behind its back, so that a retry does not do it
  // twice. Once the window has taken the frame, it is waited for to the end.
  // A sender that gave up while this whole process stood still (stopped, or
  // busy with other frames) has left a whole frame behind: looked at first.
  bool withdrawn = SenderGone(fd);
  // The sender has no window here; wParam is 0.
  if (withdrawn || !detail::SendToWindowUnlessWithdrawn(
                       target_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), kSenderLookMs,
                       [fd] { return SenderGone(fd); }, &result, &withdrawn)) {
    if (withdrawn)
      LogWarning("copy data", "%s: the sender gave up before the frame was taken; frame dropped",
                 path_.c_str());
    else
      LogWarning("copy data", "%s: the receiving window is gone; frame dropped", path_.c_str());
    return;
  }
  ++delivered_;
  uint8_t reply[8];
  PutLE(reply, static_cast<uint64_t>(result), 8);
  // Eight bytes always fit the empty buffer of a fresh connection; a sender
  // that has gone is only logged.
  if (send(fd, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof reply))
    LogWarning("copy data", "%s: the sender left before its answer", path_.c_str());
}

// ---- Sending ----------------------------------------------------------------

bool SendCopyData(const std::string& name, UINT_PTR dwData, const void* data, DWORD size, DWORD timeoutMs,
                  LRESULT* reply, std::string* error) {
  std::string err;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const auto deadline = detail::DeadlineAfter(timeoutMs);
  auto path = RuntimePath(name, kEndpointSuffix, &err);
  if (!path) return fail(err);
  sockaddr_un addr;
  if (!MakeAddress(*path, &addr, &err)) return fail(err);
  struct stat st {};
  if (lstat(path->c_str(), &st) != 0) return fail("no running instance publishes \"" + name + "\"");
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
    return fail(*path + " is not an endpoint of this user");
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(std::string("cannot create a socket: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) {
      return fail("the endpoint of \"" + name + "\" was left by an instance that has ended");
    }
    if (errno != EAGAIN && errno != EINPROGRESS) {
      return fail("cannot reach \"" + name + "\": " + std::strerror(errno));
    }
    // A full backlog: wait until the endpoint takes us.
    pollfd p{fd, POLLOUT, 0};
    int r = poll(&p, 1, PollTimeout(deadline));
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (r <= 0 || soError != 0) return fail("the running instance of \"" + name + "\" does not accept");
  }
  uid_t uid = 0;
  if (!PeerIsThisUser(fd, &uid)) {
    return fail("the endpoint of \"" + name + "\" belongs to user " + std::to_string(uid));
  }
  std::vector<uint8_t> frame(kHeaderSize + size);
  std::memcpy(frame.data(), kMagic, sizeof kMagic);
  PutLE(frame.data() + 4, dwData, 8);
  PutLE(frame.data() + 12, size, 4);
  if (size) std::memcpy(frame.data() + kHeaderSize, data, size);
  Io io = Transfer(fd, frame.data(), frame.size(), true, deadline);
  uint8_t answer[8];
  if (io == Io::Done) io = Transfer(fd, answer, sizeof answer, false, deadline);
  switch (io) {
    case Io::Done:
      if (reply) *reply = static_cast<LRESULT>(GetLE(answer, 8));
      return true;
    case Io::TimedOut:
      return fail("the running instance of \"" + name + "\" did not answer within " +
                  std::to_string(timeoutMs) + " ms");
    case Io::Closed:
      return fail("the running instance of \"" + name + "\" refused the data");
    case Io::Failed:
      break;
  }
  return fail("cannot send to \"" + name + "\": " + std::strerror(errno));
}

}  // namespace plat
