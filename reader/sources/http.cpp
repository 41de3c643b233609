/*
 * Performs blocking HTTP posts, gets and file downloads, each on its own libcurl easy handle. A
 * public call checks the address, builds a CurlHandle, passes its limits through CommonOptions,
 * installs a write callback and runs Perform. Posts and gets collect the body in a string through
 * BoundedReply, while DownloadToFile streams it to a descriptor through DownloadSink. The
 * callbacks end a transfer by returning a short count, which libcurl reports only as a general
 * error, so the sink's own flags are read before the curl code. The CA file path is shared by the
 * requests and copied under its lock.
 */
#include "reader/sources/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/net/transfer_rules.h"

namespace {

constexpr char kHttpLog[] = "http";
constexpr char kPostAgent[] = "Tarn XOV";
constexpr char kDownloadAgent[] = "Tarn AutoUpdate";
constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded";
constexpr long kMaxRedirects = 5;
// A download that moves less than this many bytes a second for this long
// has stalled.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 60;

std::mutex g_caLock;
std::string g_caFile;

void GlobalInit() {
  // The global set-up has to be finished before the first easy handle is made; call_once makes
  // other threads that start a request meanwhile wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns what one request needs until its transfer has ended: libcurl keeps bare pointers to the
// header list and the error buffer. `curl` is null when the handle could not be made, so callers
// test it before setting options.
struct CurlHandle {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  // Zeroed, so MapError prints an empty detail when libcurl left no message.
  char error[CURL_ERROR_SIZE] = {};
  CurlHandle() {
    GlobalInit();
    curl = curl_easy_init();
  }
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

// The suite's transfer rules (verification, protocols, redirects that never
// leave https, time-outs, the deadline, the size cap).
// `deadlineMs` and the stall limit are the request's own; 0 for none.
void CommonOptions(CurlHandle& h, const std::string& url, const char* protocols, const char* agent,
                   const HttpOptions& options, long deadlineMs = 0, long stallBytes = 0,
                   long stallSeconds = 0, size_t maxBytes = 0) {
  CURL* c = h.curl;
  plat::net::TransferRules rules;
  // Only the exact text "https" switches this on; "http,https" leaves it off.
  rules.httpsOnly = std::string(protocols) == "https";
  rules.maxRedirects = kMaxRedirects;
  rules.connectTimeoutMs = options.connectTimeoutMs;
  rules.deadlineMs = deadlineMs;
  rules.stallBytesPerSecond = stallBytes;
  rules.stallSeconds = stallSeconds;
  rules.maxBytes = static_cast<int64_t>(maxBytes);
  {
    // The path is copied under the lock, so a later SetHttpCaFile affects only requests that have
    // not reached this point.
    std::lock_guard<std::mutex> hold(g_caLock);
    rules.caFile = g_caFile;
  }
  plat::net::ApplyTransferRules(c, url, rules);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.error);
}

// Runs the request; an abort of the caller's ends it at once.
CURLcode Perform(CurlHandle& h, const HttpOptions& options) {
  return plat::net::PerformAbortable(h.curl, options.abort ? &options.abort->transfer() : nullptr);
}

// Logs the failure and folds the curl code into an HttpError. Time-outs and transfers ended by a
// callback fall to the default. DownloadToFile calls it for the log line alone and ignores the
// result.
int MapError(CURLcode code, const char* url, const char* detail) {
  plat::LogWarning(kHttpLog, "%s: %s (%s)", url, curl_easy_strerror(code), detail);
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return kHttpBadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kHttpCannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return kHttpSecureChannel;
    default:
      return kHttpOtherError;
  }
}

struct BoundedReply {
  std::string* out = nullptr;
  size_t maxBytes = 0;
  // Tells a refusal by AppendBounded from other failures, which the curl code alone would not.
  bool tooLong = false;
};

size_t AppendBounded(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<BoundedReply*>(userdata);
  const size_t total = size * count;
  // Tested before appending, so the string never grows past the bound: with a bound of 10 and 8
  // bytes held, a chunk of 2 is taken and a chunk of 3 ends the transfer. A bound of 0 means none.
  if (sink->maxBytes && sink->out->size() + total > sink->maxBytes) {
    sink->tooLong = true;
    return 0;  // ends the transfer
  }
  sink->out->append(data, total);
  return total;
}

// The common part of HttpPost and HttpPostPlain, which check the address first. A negative result
// leaves `reply` empty, so no partial body reaches the caller.
int Post(const std::string& url, const std::string& body, std::string& reply, const HttpOptions& options,
         const char* protocols) {
  reply.clear();
  CurlHandle h;
  if (!h.curl) return kHttpOtherError;
  // Every reply is bounded: by the caller's bound, else by the posts' own.
  const size_t maxBytes = options.maxBytes ? options.maxBytes : kMaxPostReplyBytes;
  CommonOptions(h, url, protocols, kPostAgent, options, options.totalTimeoutMs, 0, 0, maxBytes);
  if (options.contentType.empty()) {
    h.headers = curl_slist_append(nullptr, kFormType);
  } else {
    const std::string typeHeader = "Content-Type: " + options.contentType;
    // curl_slist_append copies the text, so typeHeader may go out of scope before the transfer
    // runs.
    h.headers = curl_slist_append(nullptr, typeHeader.c_str());
    // An upload goes at once, without waiting for a "100 Continue".
    h.headers = curl_slist_append(h.headers, "Expect:");
  }
  curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
  // libcurl does not copy the body: `body` must stay unchanged until Perform returns. The explicit
  // size lets it contain zero bytes.
  curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  BoundedReply sink{&reply, maxBytes};
  curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, AppendBounded);
  curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = Perform(h, options);
  // Comes before the general test because a refusal by the sink also makes `code` an error. The
  // second condition covers a size limit enforced by libcurl itself.
  if (sink.tooLong || code == CURLE_FILESIZE_EXCEEDED) {
    plat::LogWarning(kHttpLog, "%s: the answer is longer than %zu bytes; refused", url.c_str(), maxBytes);
    reply.clear();
    return kHttpOtherError;
  }
  if (code != CURLE_OK) {
    reply.clear();
    return MapError(code, url.c_str(), h.error);
  }
  long status = 0;
  curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
  return int(status);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the two callbacks and DownloadToFile share during one download. `counter` and `stop` belong
// to the caller and may be null; they are atomic so another thread can watch or end the download.
// `writeErrno` and `stopped` keep the cause of an early end.
struct DownloadSink {
  int fd = -1;
  std::atomic<long long>* counter = nullptr;
  const std::atomic<bool>* stop = nullptr;
  long long written = 0;
  int writeErrno = 0;
  bool stopped = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<DownloadSink*>(userdata);
  const size_t total = size * count;
  size_t done = 0;
  // write may take less than it was offered: of 16384 bytes it may store 10000, and the next round
  // offers the other 6384.
  while (done < total) {
    const ssize_t n = write(sink->fd, data + done, total - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved at once, since later calls may change errno before DownloadToFile looks at it.
      sink->writeErrno = errno;
      return 0;  // ends the transfer
    }
    done += size_t(n);
  }
  sink->written += static_cast<long long>(total);
  if (sink->stop && sink->stop->load()) {
    sink->stopped = true;
    return 0;
  }
  if (sink->counter) sink->counter->store(sink->written);
  return total;
}

// Also called while no data arrives (a stalled server), so a stop is seen
// without waiting for the next bytes (an abort is seen at once, see Perform).
int DownloadProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* sink = static_cast<DownloadSink*>(data);
  if (sink->stop && sink->stop->load()) {
    sink->stopped = true;
    // A non-zero result makes libcurl end the transfer with an error.
    return 1;
  }
  return 0;
}

}  // namespace

void HttpAbort::Abort() { transfer_.Abort(); }

uint64_t HttpRequestsWoken() { return plat::net::TransfersWoken(); }

void SetHttpCaFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_caLock);
  g_caFile = path;
}

int HttpPost(const std::string& url, const std::string& body, std::string& reply,
             const HttpOptions& options) {
  if (!StartsWith(url, "https://")) {
    reply.clear();
    plat::LogWarning(kHttpLog, "%s: refused, not a secure address", url.c_str());
    return kHttpBadAddress;
  }
  return Post(url, body, reply, options, "https");
}

int HttpPostPlain(const std::string& url, const std::string& body, std::string& reply,
                  const HttpOptions& options) {
  HttpAddress address;
  // Only the verdict is used here; the whole address goes on to Post.
  if (!SplitHttpUrl(url, address)) {
    reply.clear();
    return kHttpBadAddress;
  }
  return Post(url, body, reply, options, "http,https");
}

int HttpGet(const std::string& url, std::string& reply, const HttpOptions& options) {
  reply.clear();
  HttpAddress address;
  if (!SplitHttpUrl(url, address)) {
    plat::LogWarning(kHttpLog, "refused, not an http(s) address: %s", url.c_str());
    return kHttpBadAddress;
  }
  CurlHandle h;
  if (!h.curl) return kHttpOtherError;
  // Both values are needed: 100 bytes with 0 seconds passes 0 and 0, which is no limit.
  const bool stallLimit = options.lowSpeedBytes > 0 && options.lowSpeedSeconds > 0;
  CommonOptions(h, url, "http,https", options.userAgent.empty() ? kPostAgent : options.userAgent.c_str(),
                options, options.totalTimeoutMs, stallLimit ? options.lowSpeedBytes : 0,
                stallLimit ? options.lowSpeedSeconds : 0, options.maxBytes);
  curl_easy_setopt(h.curl, CURLOPT_HTTPGET, 1L);
  if (!options.header.empty()) {
    h.headers = curl_slist_append(nullptr, options.header.c_str());
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
  }
  BoundedReply sink{&reply, options.maxBytes};
  curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, AppendBounded);
  curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = Perform(h, options);
  if (sink.tooLong) {
    plat::LogWarning(kHttpLog, "%s: the answer is longer than %zu bytes; refused", url.c_str(),
                     options.maxBytes);
    reply.clear();
    return kHttpOtherError;
  }
  // A size limit enforced by libcurl ends here, and MapError's default gives the same
  // kHttpOtherError as the sink's refusal.
  if (code != CURLE_OK) {
    reply.clear();
    return MapError(code, url.c_str(), h.error);
  }
  long status = 0;
  curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
  return int(status);
}

bool SplitHttpUrl(const std::string& url, HttpAddress& out) {
  std::string rest;
  if (StartsWith(url, "http://")) {
    out.scheme = "http";
    out.port = 80;
    rest = url.substr(7);
  } else if (StartsWith(url, "https://")) {
    out.scheme = "https";
    out.port = 443;
    rest = url.substr(8);
  } else {
    return false;
  }
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  std::string host = rest.substr(0, slash);
  // An explicit port after the host (IPv6 literals are in brackets).
  const size_t colon = host.rfind(':');
  // In "[::1]" a bracket follows the last colon, so that colon is part of the address and the
  // default port stays. In "[::1]:8080" none follows, and 8080 is the port.
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    const std::string port = host.substr(colon + 1);
    // Digits only, and at most five, keep std::stoi from throwing; the largest value left, 99999,
    // fails the range test below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out.port = std::stoi(port);
    if (out.port <= 0 || out.port > 65535) return false;
    host.resize(colon);
  }
  if (host.empty()) return false;
  out.host = host;
  out.path = rest.substr(slash);
  return true;
}

// Makes the folders, creates the file, streams into it, closes it and only then judges the
// outcome; the file stays only if every check passes.
int DownloadToFile(const DownloadJob& job, std::atomic<long long>* counter, const std::atomic<bool>* stop,
                   const HttpOptions& options) {
  if (counter) counter->store(0);
  HttpAddress address;
  if (!SplitHttpUrl(job.url, address)) {
    plat::LogWarning(kHttpLog, "download refused, not an http(s) address: %s", job.url.c_str());
    return kDownloadFailed;
  }
  const std::string destination = plat::ToSlashes(job.destination);
  // The search starts at 1 to skip a leading "/": "/a/b/f" makes "/a" and "/a/b". Results are
  // ignored because a folder may already exist; one that is really missing makes the open below
  // fail.
  for (size_t at = destination.find('/', 1); at != std::string::npos; at = destination.find('/', at + 1))
    mkdir(destination.substr(0, at).c_str(), 0700);

  CurlHandle h;
  if (!h.curl) return kDownloadFailed;
  HttpOptions o = options;
  // No deadline for the whole download, as a large file may rightly take long; only the stall
  // limit ends a slow one.
  CommonOptions(h, job.url, "http,https", kDownloadAgent, o, 0, kStallBytesPerSecond, kStallSeconds);
  // A status of 400 or more becomes a curl error, so a server's error page is not kept as the
  // download.
  curl_easy_setopt(h.curl, CURLOPT_FAILONERROR, 1L);

  DownloadSink sink;
  sink.counter = counter;
  sink.stop = stop;
  curl_easy_setopt(h.curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h.curl, CURLOPT_XFERINFOFUNCTION, DownloadProgress);
  curl_easy_setopt(h.curl, CURLOPT_XFERINFODATA, &sink);
  // Created afresh: a file already there (left over, or put there by
  // someone else) is never written into.
  sink.fd = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Returns without `fail`: this call created nothing, and unlinking would delete a file that was
  // already there.
  if (sink.fd < 0) {
    plat::LogWarning(kHttpLog, "cannot create %s: %s", destination.c_str(), strerror(errno));
    return kDownloadFileError;
  }
  curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = Perform(h, o);
  // close can report a write error that came late, so its result is kept and judged after the more
  // specific causes.
  const bool closed = close(sink.fd) == 0;
  auto fail = [&](int result) {
    unlink(destination.c_str());
    return result;
  };
  // A stop and a write error also show up as curl errors, so both are tested before `code`.
  if (sink.stopped) return fail(kDownloadStopped);
  if (sink.writeErrno) {
    plat::LogWarning(kHttpLog, "writing %s failed: %s", destination.c_str(), strerror(sink.writeErrno));
    return fail(sink.writeErrno == ENOSPC ? kDownloadDiskFull : kDownloadFileError);
  }
  if (code != CURLE_OK) {
    // A connection that ends before the announced length is a partial
    // file: never taken for a finished download.
    MapError(code, job.url.c_str(), h.error);
    return fail(kDownloadFailed);
  }
  if (!closed) return fail(kDownloadFileError);
  // Stays negative when the server gives no length; then only the job's expected size, if set, is
  // compared.
  curl_off_t announced = -1;
  curl_easy_getinfo(h.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if ((announced >= 0 && announced != sink.written) ||
      (job.expectedSize > 0 && job.expectedSize != sink.written)) {
    plat::LogWarning(kHttpLog, "%s: %lld bytes received, %lld announced, %lld expected", job.url.c_str(),
                     sink.written, (long long)announced, job.expectedSize);
    return fail(kDownloadFailed);
  }
  if (counter) counter->store(sink.written);
  return kDownloadOk;
}

// Works on bytes, not characters: a space becomes "%20", and the two UTF-8 bytes C3 A9 become
// "%C3%A9".
std::string UrlEncode(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127 and is a valid index into
  // kHex.
  for (unsigned char c : bytes) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
