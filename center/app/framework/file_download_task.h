// One HTTP or HTTPS transfer on a thread of its own: the size and type of
// the resource first (a HEAD request), then, unless only those were wanted,
// the body into memory or onto the end of a file, optionally resuming a
// partial file. Progress and the end are signalled on the transfer thread;
// slots that touch windows, timers or application state hand their work to
// the GUI thread with MessageLoop::invoke.
//
// Certificates are always verified (peer and host name), only http and
// https are spoken, also after redirects, and a stalled server ends the
// transfer. Only a 2xx reply counts (206 when resuming), and a body that
// ends short of its announced size is a failure that keeps the partial file
// for a later resume.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/files.h"

namespace center {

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
    kFailed = 6,  // any other failure: HTTP errors, TLS, time-outs, short bodies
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

  // Each starts the transfer thread; a task starts once (a second start
  // throws std::logic_error).
  void queryInfo();
  void downloadToMemory();
  // Appends to `file`: with `resume` from its present size, otherwise the
  // file is emptied first. A FileException from either leaves the task
  // unstarted.
  void downloadToFile(const File& file, bool resume);
  // The transfer stops at its next chunk or progress check.
  void cancel();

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
  friend struct TransferAccess;

  mutable std::mutex lock_;
  std::string url_;
  std::string userAgent_;
  bool post_ = false;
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
  // Set by the data callback when the reply's status refused the body.
  bool statusRefused_ = false;
  // Set when the data callback failed in itself.
  bool callbackFailed_ = false;
};

}  // namespace center
