// One running instance per user, and WM_COPYDATA between processes.
//
// A named mutex is an flock on "<name>.lock" in the runtime folder (see
// runtime_dir.h); the kernel releases it when its process ends, however it
// ends. The first instance publishes an endpoint, the Unix socket
// "<name>.sock" (mode 0600) beside it; a later instance sends it one frame
//   "LCD1", dwData (8 bytes), cbData (4 bytes), cbData bytes   (little-endian)
// which is delivered as WM_COPYDATA to the first instance's window, on that
// window's thread, and answered with the procedure's result (8 bytes), so the
// sender stays synchronous as with SendMessage.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_lock.h"
#include "platform/messages.h"
#include "platform/thread.h"

namespace plat {

// WM_COPYDATA's lParam: valid only while the message is handled.
struct COPYDATASTRUCT {
  UINT_PTR dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

class NamedMutex {
 public:
  struct Result {
    std::unique_ptr<NamedMutex> mutex;  // set when acquired
    bool heldElsewhere = false;         // another process holds it
    std::string error;                  // set when the lock could not be tried
  };
  // Names are letters, digits, '.', '_' and '-'.
  static Result TryAcquire(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

 private:
  explicit NamedMutex(TakenFileLock lock) : lock_(std::move(lock)) {}
  TakenFileLock lock_;
};

// The path of the endpoint `name` in the run-time folder `runtimeDir`
// (RuntimeDir's), and the longest path an endpoint may have: a Unix socket's
// address holds it with its terminating zero.
std::string EndpointPath(const std::string& runtimeDir, const std::string& name);
inline constexpr size_t kMaxEndpointPathBytes = sizeof(sockaddr_un::sun_path) - 1;

// Connections an endpoint keeps waiting for their frames at one time; when
// one more comes, the one that has waited longest is dropped.
inline constexpr int kCopyDataMaxPending = 128;

class CopyDataEndpoint {
 public:
  // Publishes endpoint `name`; each frame goes to `target`. Frames of more
  // than maxBytes, frames that are malformed and frames from another user are
  // dropped and logged. Connections are served side by side: each has two
  // seconds for its whole frame, and a silent one delays no other. A frame whose sender has closed the
  // connection before the window took it (it gave up waiting, and was told so) is dropped and logged,
  // never handed to the window later. Publish only while holding the instance's
  // NamedMutex: an endpoint found under the name is then a leftover of an instance that has ended, and is
  // replaced.
  static std::unique_ptr<CopyDataEndpoint> Publish(const std::string& name, HWND target, DWORD maxBytes,
                                                   std::string* error = nullptr);
  // Withdraws the endpoint. When called on the target window's thread, a
  // frame being delivered meanwhile is still handled, so this never deadlocks.
  ~CopyDataEndpoint();
  CopyDataEndpoint(const CopyDataEndpoint&) = delete;
  CopyDataEndpoint& operator=(const CopyDataEndpoint&) = delete;

  const std::string& path() const { return path_; }
  // Frames handed to the window so far.
  int delivered() const { return delivered_.load(); }

 private:
  enum class FrameState { Partial, Complete, Refused };
  struct PendingFrame;
  CopyDataEndpoint() = default;
  int Serve();
  // Reads what has arrived of a connection's frame; Refused is logged.
  FrameState ReadFrame(PendingFrame& frame);
  void LogIncomplete(const PendingFrame& frame) const;
  // Hands a whole frame to the window and answers the sender.
  void Deliver(int fd, const std::vector<uint8_t>& frame);

  std::string path_;
  HWND target_ = nullptr;
  DWORD maxBytes_ = 0;
  int listenFd_ = -1;
  int stopFd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::atomic<int> delivered_{0};
  Event finished_{Event::Kind::ManualReset};
  std::unique_ptr<Thread> thread_;
};

// Sends one frame to the endpoint `name` and waits up to timeoutMs for the
// answer. False with a reason in `error` when nobody publishes the name, the
// endpoint is a leftover of an ended process, it belongs to another user, the
// frame was refused or no answer came in time.
bool SendCopyData(const std::string& name, UINT_PTR dwData, const void* data, DWORD size, DWORD timeoutMs,
                  LRESULT* reply, std::string* error = nullptr);

}  // namespace plat
