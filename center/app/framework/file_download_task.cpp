#include "center/app/framework/file_download_task.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/log.h"
#include "platform/net/abortable_transfer.h"
#include "platform/text.h"

namespace center {

namespace {

constexpr long kMaxRedirects = 8;
// A libcurl time-out this close to the task's deadline is the deadline.
constexpr auto kDeadlineSlack = std::chrono::milliseconds(200);
// The content type is kept to this many bytes.
constexpr size_t kContentTypeBytes = 32;

std::mutex g_initLock;
bool g_initialised = false;

std::mutex g_settingsLock;
DownloadSettings g_settings;

struct EasyHandle {
  EasyHandle() : curl(curl_easy_init()) {
    if (!curl) throw std::runtime_error("curl_easy_init failed");
  }
  ~EasyHandle() { curl_easy_cleanup(curl); }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* curl;
};

bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }

}  // namespace

// What the libcurl callbacks of one body request reach.
struct TransferAccess {
  FileDownloadTask* task;
  CURL* curl;
  bool resuming;
  File file;
  bool statusChecked = false;

  // libcurl's data callback: nothing may be thrown through libcurl, so a
  // failure in here (a progress slot that throws, memory running out) ends
  // the transfer as failed.
  static size_t write(char* data, size_t size, size_t count, void* arg) {
    TransferAccess& self = *static_cast<TransferAccess*>(arg);
    try {
      return self.receive(data, size * count);
    } catch (...) {
      std::lock_guard hold(self.task->lock_);
      self.task->callbackFailed_ = true;
      return 0;
    }
  }

  size_t receive(char* data, size_t length) {
    TransferAccess& self = *this;
    FileDownloadTask& task = *self.task;
    if (length == 0) return 0;
    if (!self.statusChecked) {
      // The body of an error page (or of a whole resource sent when only its
      // rest was asked for) must never reach the file or the buffer.
      long status = 0;
      curl_easy_getinfo(self.curl, CURLINFO_RESPONSE_CODE, &status);
      if (self.resuming ? status != 206 : !IsSuccessStatus(status)) {
        std::lock_guard hold(task.lock_);
        task.statusRefused_ = true;
        return 0;
      }
      self.statusChecked = true;
    }
    const MemoryView chunk(data, length);
    int64_t done = 0, total = 0;
    {
      std::unique_lock hold(task.lock_);
      task.state_ = FileDownloadTask::kReceiving;
      // More than may be kept: the transfer ends here, before the chunk is
      // kept anywhere.
      const uint64_t have =
          task.mode_ == FileDownloadTask::kToFile ? uint64_t(task.bytesDone_) : uint64_t(task.memory_.size());
      if (!plat::net::FitsCap(have, length, uint64_t(task.limit_))) {
        task.tooLarge_ = true;
        return 0;
      }
      if (task.mode_ == FileDownloadTask::kToFile) {
        hold.unlock();
        try {
          self.file.writeAtEnd(chunk);
        } catch (const FileException&) {
          hold.lock();
          task.result_ = FileDownloadTask::kFileNotWritten;
          return 0;
        }
        hold.lock();
        // The chunk is on disk before the cancel is seen, so the file holds
        // every byte counted.
        task.bytesDone_ += static_cast<int64_t>(length);
        if (task.cancelled_) return 0;
      } else {
        if (task.cancelled_) return 0;
        task.bytesDone_ += static_cast<int64_t>(length);
        task.memory_.append(data, length);
      }
      done = task.bytesDone_;
      total = task.totalSize_;
    }
    task.progress(task, done, total, chunk);
    return length;
  }
};

namespace {

void CommonOptions(CURL* curl, const std::string& url, const std::string& agent,
                   const plat::net::TransferRules& rules) {
  plat::net::ApplyTransferRules(curl, url, rules);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_SSLENGINE_DEFAULT, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
}

// Room for `bytes` more on the file system that holds `file`.
bool HasRoomFor(const File& file, int64_t bytes) {
  struct statvfs st {};
  if (bytes <= 0 || ::fstatvfs(file.descriptor(), &st) != 0) return true;
  return static_cast<uint64_t>(bytes) <= static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace

std::shared_ptr<FileDownloadTask> FileDownloadTask::create() {
  {
    std::lock_guard hold(g_initLock);
    if (!g_initialised) {
      if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) throw LibcurlInitializationException();
      g_initialised = true;
    }
  }
  return std::shared_ptr<FileDownloadTask>(new FileDownloadTask());
}

FileDownloadTask::~FileDownloadTask() = default;

void FileDownloadTask::setSettings(const DownloadSettings& settings) {
  std::lock_guard hold(g_settingsLock);
  g_settings = settings;
}

DownloadSettings FileDownloadTask::settings() {
  std::lock_guard hold(g_settingsLock);
  return g_settings;
}

void FileDownloadTask::setUrl(const std::u16string& url) {
  std::lock_guard hold(lock_);
  url_ = plat::U16ToUtf8(url);
}

void FileDownloadTask::setUserAgent(const std::u16string& userAgent) {
  std::lock_guard hold(lock_);
  userAgent_ = plat::U16ToUtf8(userAgent);
}

void FileDownloadTask::setPostData(const std::string& body, const std::string& contentType) {
  std::lock_guard hold(lock_);
  post_ = true;
  postBody_ = body;
  postType_ = contentType;
}

void FileDownloadTask::allowPlainHttp() {
  std::lock_guard hold(lock_);
  plainHttp_ = true;
}

void FileDownloadTask::setDeadline(std::chrono::steady_clock::time_point deadline) {
  std::lock_guard hold(lock_);
  deadline_ = deadline;
}

void FileDownloadTask::setExpectedSize(int64_t bytes) {
  std::lock_guard hold(lock_);
  expectedSize_ = bytes;
}

bool FileDownloadTask::rulesFor(const DownloadSettings& settings, int64_t maxBytes,
                                plat::net::TransferRules& rules) const {
  std::lock_guard hold(lock_);
  rules.httpsOnly = !plainHttp_;
  rules.maxRedirects = kMaxRedirects;
  rules.connectTimeoutMs = settings.connectTimeoutSeconds * 1000;
  rules.stallBytesPerSecond = settings.stallBytesPerSecond;
  rules.stallSeconds = settings.stallSeconds;
  rules.maxBytes = maxBytes;
  rules.caFile = settings.caFile;
  if (deadline_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    rules.deadlineMs = static_cast<long>(left);
  }
  return true;
}

FileDownloadTask::Result FileDownloadTask::failureOf(CURLcode code) const {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return kHostNotResolved;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return kRefusedAddress;
    case CURLE_FILESIZE_EXCEEDED:
      return kTooLarge;
    case CURLE_OPERATION_TIMEDOUT:
      return deadline_ && std::chrono::steady_clock::now() + kDeadlineSlack >= *deadline_ ? kTimedOut
                                                                                          : kFailed;
    default:
      return kFailed;
  }
}

void FileDownloadTask::queryInfo() { start(kSizeQuery, 0, File()); }

void FileDownloadTask::downloadToMemory() { start(kToMemory, 0, File()); }

void FileDownloadTask::downloadToFile(const File& file, bool resume) {
  {
    std::lock_guard hold(lock_);
    if (state_ != kCreated) throw std::logic_error("a download task starts once");
  }
  if (file.empty()) throw FileException();
  File output = file;
  int64_t done = 0;
  if (resume)
    done = output.size();
  else
    output.truncate();
  start(kToFile, done, output);
}

void FileDownloadTask::start(Mode mode, int64_t bytesDone, const File& file) {
  std::lock_guard hold(lock_);
  if (state_ != kCreated) throw std::logic_error("a download task starts once");
  mode_ = mode;
  bytesDone_ = bytesDone;
  file_ = file;
  state_ = kStarted;
  try {
    // The thread keeps the task alive until its finished signal has returned.
    std::thread([self = shared_from_this()]() mutable {
      self->transfer();
      self.reset();
    }).detach();
  } catch (...) {
    state_ = kCreated;
    mode_ = kNoMode;
    file_.reset();
    throw;
  }
}

void FileDownloadTask::cancel() {
  {
    std::lock_guard hold(lock_);
    cancelled_ = true;
  }
  abort_.Abort();
}

FileDownloadTask::Result FileDownloadTask::askForSize(const std::string& url, const std::string& agent,
                                                      const DownloadSettings& settings, Mode mode) {
  plat::net::TransferRules rules;
  if (!rulesFor(settings, mode == kToMemory ? settings.maxMemoryBytes : settings.maxFileBytes, rules))
    return kTimedOut;
  if (!plat::net::IsAllowedAddress(url, rules)) return kRefusedAddress;
  EasyHandle head;
  CommonOptions(head.curl, url, agent, rules);
  curl_easy_setopt(head.curl, CURLOPT_NOBODY, 1L);
  const CURLcode code = plat::net::PerformAbortable(head.curl, &abort_);
  std::lock_guard hold(lock_);
  if (code == CURLE_ABORTED_BY_CALLBACK && cancelled_) return kCancelled;
  if (code != CURLE_OK) return failureOf(code);
  long status = 0;
  curl_easy_getinfo(head.curl, CURLINFO_RESPONSE_CODE, &status);
  if (IsSuccessStatus(status)) {
    curl_off_t length = -1;
    curl_easy_getinfo(head.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) {
      totalSize_ = length;
      flags_ |= kTotalSizeKnown;
    }
    const char* type = nullptr;
    curl_easy_getinfo(head.curl, CURLINFO_CONTENT_TYPE, &type);
    if (type) {
      contentType_ =
          plat::NarrowToWide(std::string_view(type, strnlen(type, kContentTypeBytes)), plat::CP_ACP);
      flags_ |= kContentTypeKnown;
    }
  }
  if (mode == kSizeQuery) return IsSuccessStatus(status) ? kSuccess : kFailed;
  // What the body may bring: the expected size, else the announced one,
  // else the bound; an announcement that differs from the expectation, or
  // passes the bound, is refused before any byte.
  if (mode == kToFile) {
    const int64_t announced = (flags_ & kTotalSizeKnown) ? totalSize_ : 0;
    if (expectedSize_ > 0 && announced > 0 && announced != expectedSize_)
      return announced > expectedSize_ ? kTooLarge : kFailed;
    limit_ = expectedSize_ > 0 ? expectedSize_ : announced > 0 ? announced : settings.maxFileBytes;
    if (limit_ > settings.maxFileBytes) return kTooLarge;
    if (expectedSize_ > 0 && !(flags_ & kTotalSizeKnown)) {
      totalSize_ = expectedSize_;
      flags_ |= kTotalSizeKnown;
    }
  } else {
    limit_ = settings.maxMemoryBytes;
  }
  // A server that refuses HEAD may still serve the body: its own status
  // decides then.
  return kNoResult;
}

FileDownloadTask::Result FileDownloadTask::fetchBody(const std::string& url, const std::string& agent,
                                                     const DownloadSettings& settings, Mode mode,
                                                     int64_t offset, const File& file) {
  int64_t limit = 0;
  {
    std::lock_guard hold(lock_);
    if (limit_ == 0) limit_ = mode == kToMemory ? settings.maxMemoryBytes : settings.maxFileBytes;
    limit = limit_;
  }
  // A partial file longer than the whole cannot be the start of it.
  if (mode == kToFile && offset > limit) return kRangeNotSatisfiable;
  plat::net::TransferRules rules;
  // The announced length of a resumed reply is its rest, of a whole one the
  // whole: either way no more than the limit. The data callback holds the
  // file to the limit itself.
  if (!rulesFor(settings, limit, rules)) return kTimedOut;
  if (!plat::net::IsAllowedAddress(url, rules)) return kRefusedAddress;
  if (mode == kToFile && limit < settings.maxFileBytes && !HasRoomFor(file, limit - offset)) return kNoSpace;
  EasyHandle get;
  CommonOptions(get.curl, url, agent, rules);
  TransferAccess access{this, get.curl, offset > 0, file};
  curl_easy_setopt(get.curl, CURLOPT_WRITEFUNCTION, &TransferAccess::write);
  curl_easy_setopt(get.curl, CURLOPT_WRITEDATA, &access);
  curl_easy_setopt(get.curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  std::string body, type;
  bool post = false;
  {
    std::lock_guard hold(lock_);
    post = post_;
    body = postBody_;
    type = postType_;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (post) {
    curl_easy_setopt(get.curl, CURLOPT_POST, 1L);
    curl_easy_setopt(get.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(get.curl, CURLOPT_POSTFIELDS, body.data());
    headers.reset(curl_slist_append(nullptr, ("Content-Type: " + type).c_str()));
    curl_easy_setopt(get.curl, CURLOPT_HTTPHEADER, headers.get());
  }
  const CURLcode code = plat::net::PerformAbortable(get.curl, &abort_);
  long status = 0;
  curl_easy_getinfo(get.curl, CURLINFO_RESPONSE_CODE, &status);
  std::lock_guard hold(lock_);
  if (result_ == kFileNotWritten) return kFileNotWritten;
  if (callbackFailed_) return kFailed;
  if (tooLarge_) return kTooLarge;
  if (cancelled_ && (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK)) return kCancelled;
  // The server would send the whole resource again instead of its rest.
  if (code == CURLE_RANGE_ERROR) return kRangeNotSatisfiable;
  if (code != CURLE_OK && !statusRefused_) return failureOf(code);  // short bodies, TLS, stalls
  const bool sizeKnown = flags_ & kTotalSizeKnown;
  const bool complete = sizeKnown ? bytesDone_ == totalSize_ : !statusRefused_;
  if (offset > 0) {
    // Nothing left to fetch: the server refuses the range (416), or libcurl
    // stops a reply whose size equals the offset. Only a file that already
    // has the announced size is whole; anything else cannot be resumed.
    if (status == 416 || (status == 200 && !statusRefused_))
      return sizeKnown && complete ? kSuccess : kRangeNotSatisfiable;
    if (status != 206 || statusRefused_) return kFailed;
  } else if (!IsSuccessStatus(status) || statusRefused_) {
    return kFailed;
  }
  if (!complete) return kFailed;
  if (mode == kToMemory) flags_ |= kMemoryContentComplete;
  return kSuccess;
}

void FileDownloadTask::transfer() {
  std::string url, agent;
  int64_t offset = 0;
  Mode mode = kNoMode;
  File file;
  {
    std::lock_guard hold(lock_);
    transferThread_ = std::this_thread::get_id();
    url = url_;
    agent = userAgent_;
    offset = bytesDone_;
    mode = mode_;
    file = file_;
  }
  Result result = kFailed;
  try {
    const DownloadSettings settings = FileDownloadTask::settings();
    bool post = false;
    {
      std::lock_guard hold(lock_);
      post = post_;
    }
    result = post ? kNoResult : askForSize(url, agent, settings, mode);
    if (result == kNoResult) result = fetchBody(url, agent, settings, mode, offset, file);
  } catch (...) {
    result = kFailed;
  }
  file.reset();
  {
    std::lock_guard hold(lock_);
    result_ = result;
    state_ = kFinished;
    file_.reset();
  }
  try {
    finished(*this);
  } catch (const std::exception& e) {
    plat::LogWarning("download", "a finished slot failed: %s", e.what());
  } catch (...) {
    plat::LogWarning("download", "a finished slot failed");
  }
  // What libcurl's TLS left in this thread, OpenSSL otherwise frees as the thread ends, after the
  // end below was told: a waiter could then end the program (and OpenSSL's clean-up at exit) while
  // this thread still frees it.
  OPENSSL_thread_stop();
  {
    std::lock_guard hold(lock_);
    threadEnded_ = true;
  }
  ended_.notify_all();
}

bool FileDownloadTask::waitUntilEnded(std::chrono::milliseconds timeout) {
  std::unique_lock hold(lock_);
  if (state_ == kCreated) return true;
  if (transferThread_ == std::this_thread::get_id()) return threadEnded_;
  return ended_.wait_for(hold, timeout, [this] { return threadEnded_; });
}

int FileDownloadTask::resultCode() const {
  std::lock_guard hold(lock_);
  return result_;
}

int FileDownloadTask::flags() const {
  std::lock_guard hold(lock_);
  return flags_;
}

int FileDownloadTask::state() const {
  std::lock_guard hold(lock_);
  return state_;
}

int64_t FileDownloadTask::totalSize() const {
  std::lock_guard hold(lock_);
  return totalSize_;
}

int64_t FileDownloadTask::bytesDone() const {
  std::lock_guard hold(lock_);
  return bytesDone_;
}

std::u16string FileDownloadTask::contentType() const {
  std::lock_guard hold(lock_);
  return contentType_;
}

ByteBuffer FileDownloadTask::memoryContent() const {
  std::lock_guard hold(lock_);
  return ByteBuffer(MemoryView(std::string_view(memory_)));
}

void TransferThreads::add(const std::shared_ptr<FileDownloadTask>& task) {
  std::lock_guard hold(lock_);
  std::erase_if(tasks_, [](const std::weak_ptr<FileDownloadTask>& known) { return known.expired(); });
  tasks_.push_back(task);
}

bool TransferThreads::cancelAndWait(std::chrono::milliseconds timeout) {
  // A transfer thread holds its task until it is done: the tasks still
  // alive are the ones to wait for.
  std::vector<std::shared_ptr<FileDownloadTask>> running;
  {
    std::lock_guard hold(lock_);
    for (const auto& known : tasks_)
      if (auto task = known.lock()) running.push_back(std::move(task));
  }
  for (const auto& task : running) task->cancel();
  const auto end = std::chrono::steady_clock::now() + timeout;
  bool ended = true;
  for (const auto& task : running) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    ended = task->waitUntilEnded(std::max(left, std::chrono::milliseconds(0))) && ended;
  }
  return ended;
}

}  // namespace center
