// One HTTP or HTTPS transfer on a thread of its own: the size and type of
// the resource first (a HEAD request), then, unless only those were wanted,
// the body into memory or onto the end of a file, optionally resuming a
// partial file. Progress and the end are signalled on the transfer thread;
// slots that touch windows, timers or application state hand their work to
// the GUI thread with MessageLoop::invoke.
//
// Every transfer follows the suite's rules (platform/net/transfer_rules.h):
// certificates are always verified, only https is spoken unless a task
// allows plain http (never after a redirect from https), a stalled server
// ends the transfer, and a task may have a deadline for the whole of it.
// What a transfer keeps is bounded: a memory transfer at
// DownloadSettings::maxMemoryBytes, a file transfer at the size it expects
// (or maxFileBytes), so a server that sends without end, or more than it
// announced, fails the transfer (kTooLarge) as soon as it passes the bound.
// Only a 2xx reply counts (206 when resuming), and a body that ends short of
// its announced size is a failure that keeps the partial file for a later
// resume.
#pragma once

#include <curl/curl.h>
#include <boost/signals2.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/files.h"
#include "platform/net/abortable_transfer.h"
#include "platform/net/transfer_rules.h"

namespace center {

// The largest reply kept in memory: the update service's documents are a
// few kilobytes.
inline constexpr int64_t kMaxMemoryReplyBytes = 4 * 1024 * 1024;
// The largest file a transfer writes: no installer of the suite comes near.
inline constexpr int64_t kMaxDownloadFileBytes = 1024LL * 1024 * 1024;

// Limits and trust shared by every transfer of the process.
struct DownloadSettings {
  // A PEM file of the authorities trusted in place of the system's store;
  // empty: the system's store (the tests trust their local server this way).
  std::string caFile;
  long connectTimeoutSeconds = 30;
  // A transfer that moves less than stallBytesPerSecond for stallSeconds
  // has stalled and fails.
  long stallSeconds = 60;
  long stallBytesPerSecond = 1;
  int64_t maxMemoryBytes = kMaxMemoryReplyBytes;
  int64_t maxFileBytes = kMaxDownloadFileBytes;
};

class FileDownloadTask : public std::enable_shared_from_this<FileDownloadTask> {
 public:
  enum Mode { kNoMode = 0, kSizeQuery = 1, kToFile = 2, kToMemory = 3 };
  enum State { kCreated = 0, kStarted = 1, kReceiving = 2, kFinished = 3 };
  enum Flag { kTotalSizeKnown = 1, kContentTypeKnown = 2, kMemoryContentComplete = 4 };
  enum Result {
    kNoResult = 0,
    kSuccess = 1,
    kCancelled = 2,            // cancelled, or aborted while writing
    kRangeNotSatisfiable = 3,  // the resume offset was refused: start afresh
    kFileNotWritten = 4,       // the output file could not be written
    kHostNotResolved = 5,
    kFailed = 6,           // any other failure: HTTP errors, TLS, stalls, short bodies
    kTooLarge = 7,         // more than the bound, or than announced or expected
    kNoSpace = 8,          // the destination's file system has no room for the file
    kTimedOut = 9,         // the task's deadline passed
    kRefusedAddress = 10,  // not https (also after a redirect), or no address at all
  };

  using ProgressSignal = boost::signals2::signal<void(FileDownloadTask&, int64_t bytesDone, int64_t totalSize,
                                                      const MemoryView& chunk)>;
  using FinishedSignal = boost::signals2::signal<void(FileDownloadTask&)>;

  // Initialises libcurl for the process the first time; throws
  // LibcurlInitializationException when that fails (and tries again next
  // time).
  static std::shared_ptr<FileDownloadTask> create();
  ~FileDownloadTask();
  FileDownloadTask(const FileDownloadTask&) = delete;
  FileDownloadTask& operator=(const FileDownloadTask&) = delete;

  static void setSettings(const DownloadSettings& settings);
  static DownloadSettings settings();

  void setUrl(const std::u16string& url);
  void setUserAgent(const std::u16string& userAgent);
  // Sends `body` with a POST (of the given content type) in place of the GET,
  // and asks for no size first.
  void setPostData(const std::string& body, const std::string& contentType);
  // Lets the address (not a redirect from https) be plain http; the pages'
  // own requests may, downloads of the update road never do.
  void allowPlainHttp();
  // The whole transfer, size query included, ends by then (kTimedOut).
  void setDeadline(std::chrono::steady_clock::time_point deadline);
  // A file transfer must bring the file to exactly this size: an announced
  // size that differs, or a byte beyond it, ends it (kTooLarge when more);
  // the file system must have room for what is left. 0: what the size query
  // tells, bounded by DownloadSettings::maxFileBytes.
  void setExpectedSize(int64_t bytes);

  // Each starts the transfer thread; a task starts once (a second start
  // throws std::logic_error).
  void queryInfo();
  void downloadToMemory();
  // Appends to `file`: with `resume` from its present size, otherwise the
  // file is emptied first. A FileException from either leaves the task
  // unstarted.
  void downloadToFile(const File& file, bool resume);
  // The transfer ends at once, whatever the server does.
  void cancel();
  // Waits until the transfer thread is done, its finished slots included;
  // true then, and at once for a task never started. False after `timeout`,
  // and at once when asked from the transfer's own thread (a slot cannot
  // wait for itself).
  bool waitUntilEnded(std::chrono::milliseconds timeout);

  int resultCode() const;
  int flags() const;
  int state() const;
  int64_t totalSize() const;
  int64_t bytesDone() const;
  std::u16string contentType() const;
  // A copy of what a memory transfer received.
  ByteBuffer memoryContent() const;

  // Connect before starting. Both fire on the transfer thread. A progress
  // slot that throws ends the transfer as failed; what a finished slot
  // throws is logged and dropped.
  ProgressSignal progress;
  FinishedSignal finished;

 private:
  FileDownloadTask() = default;
  void start(Mode mode, int64_t bytesDone, const File& file);
  void transfer();
  Result askForSize(const std::string& url, const std::string& agent, const DownloadSettings& settings,
                    Mode mode);
  Result fetchBody(const std::string& url, const std::string& agent, const DownloadSettings& settings,
                   Mode mode, int64_t offset, const File& file);
  // The rules of one request of this task; false when its deadline has
  // passed already.
  bool rulesFor(const DownloadSettings& settings, int64_t maxBytes, plat::net::TransferRules& rules) const;
  // The result of a libcurl failure that neither callback explains.
  Result failureOf(CURLcode code) const;
  friend struct TransferAccess;

  mutable std::mutex lock_;
  std::string url_;
  std::string userAgent_;
  bool post_ = false;
  bool plainHttp_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int64_t expectedSize_ = 0;
  // The most bytes the file may hold, or the memory content; set when the
  // transfer starts.
  int64_t limit_ = 0;
  // Set by the data callback when a chunk would pass the limit.
  bool tooLarge_ = false;
  std::string postBody_;
  std::string postType_;
  Mode mode_ = kNoMode;
  State state_ = kCreated;
  int flags_ = 0;
  Result result_ = kNoResult;
  std::u16string contentType_;
  int64_t totalSize_ = 0;
  int64_t bytesDone_ = 0;
  std::string memory_;
  File file_;
  bool cancelled_ = false;
  // Ends a running request at once when the task is cancelled, even while
  // the server sends nothing.
  plat::net::TransferAbort abort_;
  // Set by the data callback when the reply's status refused the body.
  bool statusRefused_ = false;
  // Set when the data callback failed in itself.
  bool callbackFailed_ = false;
  std::thread::id transferThread_;
  // Set once the finished slots have returned.
  bool threadEnded_ = false;
  std::condition_variable ended_;
};

// The transfers one owner started, so that it can end them all.
class TransferThreads {
 public:
  // Adds a started transfer (ended ones are forgotten on the way).
  void add(const std::shared_ptr<FileDownloadTask>& task);
  // Cancels every transfer whose thread still runs and waits up to
  // `timeout` for those threads; false when one still runs then.
  bool cancelAndWait(std::chrono::milliseconds timeout);

 private:
  std::mutex lock_;
  std::vector<std::weak_ptr<FileDownloadTask>> tasks_;
};

}  // namespace center
