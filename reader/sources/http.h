// HTTP(S) requests of the reader to its maker's services (update check,
// tips, news, the setup download), over libcurl. Each call makes and closes
// its own connection; nothing is shared between calls. Certificates are
// always verified (peer and host name); only http and https are spoken;
// every request has time-outs, and a request can be aborted from another
// thread through an HttpAbort.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/net/abortable_transfer.h"

// Negative results of the requests (the HTTP status code is returned as it
// is otherwise).
enum HttpError {
  kHttpOtherError = -1,       // any other transfer failure (time-outs, aborts)
  kHttpBadAddress = -2,       // not an http(s) address, or no host
  kHttpSecureChannel = -3,    // the TLS handshake or the certificate check failed
  kHttpCannotConnect = -4,    // refused or unreachable
  kHttpNameNotResolved = -5,  // the host name does not resolve
};

// Results of DownloadToFile.
enum DownloadResult {
  kDownloadOk = 1,
  kDownloadFileError = -1,  // the file cannot be created or written
  kDownloadFailed = -2,     // the address, the transfer or its size is wrong
  kDownloadStopped = -3,    // the stop flag ended it; the file is removed
  kDownloadDiskFull = -4,
};

// Lets another thread end a running request at once, whatever the server
// does meanwhile (the request then fails).
class HttpAbort {
 public:
  void Abort();
  bool Aborted() const { return transfer_.Aborted(); }
  void Reset() { transfer_.Reset(); }
  plat::net::TransferAbort& transfer() { return transfer_; }

 private:
  plat::net::TransferAbort transfer_;
};

// The requests an abort found waiting and woke, in this process so far: an
// abort ends a request by waking it (plat::net::TransfersWoken of this
// library's requests).
uint64_t HttpRequestsWoken();

// The largest reply to a post that is taken when the caller gives no bound
// of its own: the replies of the maker's services (the update check, the
// tips, the news, the report upload) are a few kilobytes.
inline constexpr size_t kMaxPostReplyBytes = size_t(4) << 20;

struct HttpOptions {
  long connectTimeoutMs = 30000;
  // The whole request; 0 for none (downloads use the low-speed limit).
  long totalTimeoutMs = 120000;
  HttpAbort* abort = nullptr;
  // The body's content type for a POST; empty: a urlencoded form.
  std::string contentType;
  // The largest body taken (a longer one fails the request with
  // kHttpOtherError; 0: no limit for HttpGet, kMaxPostReplyBytes for a post)
  // and HttpGet's user agent (empty: the reader's own).
  size_t maxBytes = 0;
  std::string userAgent;
  // A transfer slower than lowSpeedBytes a second for lowSpeedSeconds
  // fails (0: no such limit).
  long lowSpeedBytes = 0;
  long lowSpeedSeconds = 0;
  // One more request header line for HttpGet ("Name: value"); empty: none.
  std::string header;
};

// Extra certificate authorities trusted by every request of the process
// besides the system's (a PEM file); empty for none. The tests trust the
// certificate of their local server this way.
void SetHttpCaFile(const std::string& path);

// A form POST over HTTPS ("Content-Type: application/x-www-form-urlencoded",
// user agent "Tarn XOV"): the HTTP status (200 on success; any other status
// comes with its page in `reply`) or a negative HttpError. An address that is
// not https is refused with kHttpBadAddress; a reply longer than its bound
// (options.maxBytes) fails with kHttpOtherError.
int HttpPost(const std::string& url, const std::string& body, std::string& reply,
             const HttpOptions& options = {});
// The same for an http or https address (tips, news); abortable through
// options.abort.
int HttpPostPlain(const std::string& url, const std::string& body, std::string& reply,
                  const HttpOptions& options = {});

// A GET of an http or https address into `reply`: the HTTP status (the body
// is kept whatever the status) or a negative HttpError; a body longer than
// options.maxBytes fails with kHttpOtherError. Abortable through options.abort.
int HttpGet(const std::string& url, std::string& reply, const HttpOptions& options = {});

// An http(s) address cut into its parts; false for anything else, or for an
// address without a host or without a "/" after it.
struct HttpAddress {
  std::string scheme, host, path;
  int port = 0;
};
bool SplitHttpUrl(const std::string& url, HttpAddress& out);

// One download of the setup: where it comes from and where it goes, and the
// size the update service announced (0: unknown).
struct DownloadJob {
  std::string destination;
  std::string url;
  long long expectedSize = 0;
};

// GETs the job's address into its destination (folders on the way are made;
// "\" separators become "/"), counting the bytes in `counter`. The file is
// created afresh (an existing file fails with kDownloadFileError). The transfer
// goes on to its end; it is rejected (kDownloadFailed, file removed) when its
// size differs from the server's Content-Length or from the job's expected
// size. A set `stop` flag ends it with kDownloadStopped and no file, also
// while the server sends nothing.
int DownloadToFile(const DownloadJob& job, std::atomic<long long>* counter, const std::atomic<bool>* stop,
                   const HttpOptions& options = {});

// Form encoding: 0-9, A-Z and a-z stay, every other byte becomes "%XX".
std::string UrlEncode(const std::string& bytes);
