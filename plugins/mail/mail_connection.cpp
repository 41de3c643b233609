/*
 * Carries command lines and replies over TCP or TLS, with waits that a StopSignal or a deadline
 * can end. Connect opens the socket and, for kinds 2 and 3, goes straight on to the handshake;
 * ConnectPlain and StartTls split these steps so that lines can be exchanged between them.
 * SendLine and ReadReply then move the data until Close. The socket is non-blocking: an operation
 * is tried first, and WaitReady polls when it cannot go on. A failing step leaves its reason in
 * error_, and the deadline fixed in the constructor caps the later ones.
 */
#include "plugins/mail/mail_connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/log.h"
#include "platform/text.h"
#include "plugins/mail/mail_texts.h"

namespace postolan {
namespace {

// Waits are cut into slices this long, so a stop is seen even where a
// descriptor cannot be watched (name resolution).
constexpr int kWaitSliceMs = 50;

std::string ErrnoText(int e) { return std::string(strerror(e)); }

std::string OpenSslErrors() {
  std::string text;
  while (const unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// ThreadSanitizer does not know the threads glibc starts for getaddrinfo_a
// and crashes in them; its builds resolve names in the calling thread (a
// stop or the deadline then ends only the waits after the resolution).
#if defined(__SANITIZE_THREAD__)
constexpr bool kResolveInCaller = true;
#else
constexpr bool kResolveInCaller = false;
#endif

// Name resolution that a stop or the deadline can end: glibc resolves in a
// thread of its own while this one polls. A request that cannot be
// cancelled is left to finish on its own; its record is then never freed,
// as the resolver may still write into it.
struct Resolution {
  // request holds bare pointers into these members, so the record must stay at one address until
  // the resolver is done; that is why it lives on the heap.
  std::string name, service;
  addrinfo hints{};
  gaicb request{};
};

// Returns a list the caller must free with freeaddrinfo, or null with the reason in error. An
// address literal needs no lookup and is converted in the calling thread.
addrinfo* Resolve(const std::string& host, int port, StopSignal* stop, long long deadlineMs,
                  std::string* error) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (IsIpAddress(host) || kResolveInCaller) {
    if (IsIpAddress(host)) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r != 0) *error = gai_strerror(r);
    return r == 0 ? list : nullptr;
  }
  auto* job = new Resolution;
  job->name = host;
  job->service = service;
  job->hints = hints;
  job->request.ar_name = job->name.c_str();
  job->request.ar_service = job->service.c_str();
  job->request.ar_request = &job->hints;
  gaicb* list[1] = {&job->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    *error = "name resolution could not start";
    delete job;
    return nullptr;
  }
  for (;;) {
    const int state = gai_error(&job->request);
    if (state != EAI_INPROGRESS) {
      addrinfo* result = state == 0 ? job->request.ar_result : nullptr;
      if (state != 0) *error = gai_strerror(state);
      delete job;
      return result;
    }
    const long long left = deadlineMs - SteadyMs();
    if ((stop && stop->IsStopped()) || left <= 0) {
      *error = stop && stop->IsStopped() ? "stopped" : "name resolution timed out";
      // Cancelling has three outcomes: cancelled, so the record can go; finished in the meantime,
      // so its address list must be freed too; still running, so both are left alone.
      if (gai_cancel(&job->request) == EAI_CANCELED) {
        delete job;
      } else if (gai_error(&job->request) != EAI_INPROGRESS) {
        if (job->request.ar_result) freeaddrinfo(job->request.ar_result);
        delete job;
      }
      return nullptr;
    }
    const timespec slice{0, kWaitSliceMs * 1000000L};
    gai_suspend(list, 1, &slice);
  }
}

}  // namespace

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- StopSignal ----

StopSignal::StopSignal() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

// The flag goes first, so a thread woken by the eventfd or by the shutdown finds it set. The
// eventfd ends polls, the shutdown ends transfers on the watched socket.
void StopSignal::Stop() {
  stopped_.store(true);
  // The counter of an eventfd cannot overflow from a few writes; a failed
  // write leaves the flag, which every wait also checks.
  const uint64_t one = 1;
  if (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0)
    plat::LogDebug(kLog, "stop: eventfd write failed");
  std::lock_guard<std::mutex> hold(mu_);
  if (watched_ >= 0) shutdown(watched_, SHUT_RDWR);
}

void StopSignal::Reset() {
  stopped_.store(false);
  // Drains the eventfd (non-blocking: nothing to read is fine).
  uint64_t value;
  if (wakeFd_ >= 0 && read(wakeFd_, &value, sizeof value) < 0) plat::LogDebug(kLog, "stop: nothing to drain");
}

// Stop sets the flag before it takes the lock, and here the descriptor is stored before the flag
// is read. Whichever thread comes first, one of the two sees the other's change and shuts the
// socket down.
void StopSignal::Watch(int fd) {
  std::lock_guard<std::mutex> hold(mu_);
  watched_ = fd;
  if (stopped_.load()) shutdown(fd, SHUT_RDWR);
}

void StopSignal::Unwatch(int fd) {
  std::lock_guard<std::mutex> hold(mu_);
  if (watched_ == fd) watched_ = -1;
}

// ---- The socket under TLS ----
// OpenSSL reads and writes through this BIO, which keeps the first bytes
// the peer sent: a POP3 greeting there means the port speaks plain text.
struct MailConnection::SocketBio {
  static constexpr size_t kKeptBytes = 8;
  int fd = -1;
  std::string firstBytes;
  BIO_METHOD* method = nullptr;

  ~SocketBio() {
    if (method) BIO_meth_free(method);
  }

  // The retry flag is what makes SSL_get_error answer WANT_READ; without it a socket with no data
  // yet would look broken. 0 passes through as the end of the stream.
  static int Read(BIO* b, char* buffer, int size) {
    auto* self = static_cast<SocketBio*>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    const ssize_t r = recv(self->fd, buffer, size_t(size), 0);
    if (r > 0) {
      // Fills up to 8 bytes across calls: reads of 5 and 20 bytes keep 5 and then 3. That is
      // enough for "+OK" or "-ERR".
      if (self->firstBytes.size() < kKeptBytes)
        self->firstBytes.append(buffer, std::min(size_t(r), kKeptBytes - self->firstBytes.size()));
      return int(r);
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      BIO_set_retry_read(b);
      return -1;
    }
    return int(r);
  }
  static int Write(BIO* b, const char* data, int size) {
    auto* self = static_cast<SocketBio*>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    const ssize_t r = send(self->fd, data, size_t(size), MSG_NOSIGNAL);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      BIO_set_retry_write(b);
      return -1;
    }
    return int(r);
  }
  // OpenSSL flushes its BIO during the handshake and takes 0 for failure, so flush has to answer 1
  // though nothing is buffered here.
  static long Control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

  // The BIO points back at this object and uses its method table, so both have to outlive it;
  // Close frees the session, which owns the BIO, before bio_.
  BIO* Make() {
    method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "postolan socket");
    BIO_meth_set_read(method, Read);
    BIO_meth_set_write(method, Write);
    BIO_meth_set_ctrl(method, Control);
    BIO* b = BIO_new(method);
    BIO_set_data(b, this);
    BIO_set_init(b, 1);
    return b;
  }
};

// ---- MailConnection ----

MailConnection::MailConnection(int kind, MailTimeouts timeouts, StopSignal* stop)
    : kind_(kind), timeouts_(timeouts), wholeDeadlineMs_(SteadyMs() + timeouts.wholeMs), stop_(stop) {}

// With 5 s left of the whole check and a 30 s step, the step gets 5 s.
long long MailConnection::Bounded(long long deadlineMs) const {
  return std::min(deadlineMs, wholeDeadlineMs_);
}

bool MailConnection::PastWholeDeadline() {
  if (SteadyMs() < wholeDeadlineMs_) return false;
  Fail("the server is too slow: the check took longer than " + std::to_string(timeouts_.wholeMs / 1000) +
       " s");
  return true;
}

MailConnection::~MailConnection() { Close(); }

bool MailConnection::Fail(std::string why) {
  error_ = std::move(why);
  return false;
}

int MailConnection::FailIo(std::string why) {
  Fail(std::move(why));
  return -1;
}

// One deadline covers lookup, TCP connect and handshake together; kind 1 is done after the TCP
// connect.
bool MailConnection::Connect(const std::u16string& host, int port) {
  if (kind_ < 1 || kind_ > 3) return Fail("unknown connection kind " + std::to_string(kind_));
  const long long deadline = Bounded(SteadyMs() + timeouts_.connectMs);
  if (!OpenSocket(plat::U16ToUtf8(host), port, deadline)) return false;
  return kind_ == 1 || Handshake(deadline);
}

bool MailConnection::ConnectPlain(const std::u16string& host, int port) {
  return OpenSocket(plat::U16ToUtf8(host), port, Bounded(SteadyMs() + timeouts_.connectMs));
}

bool MailConnection::StartTls() { return Handshake(Bounded(SteadyMs() + timeouts_.connectMs)); }

// Drops any earlier connection, then tries the resolved addresses in order until one connects.
// They share one deadline, so a slow first address leaves less time for the next.
bool MailConnection::OpenSocket(const std::string& host, int port, long long deadlineMs) {
  Close();
  error_.clear();
  peerSpokePlainText_ = false;
  host_ = host;
  if (stop_ && stop_->IsStopped()) return Fail("stopped");
  if (port <= 0 || port > 65535) return Fail("port " + std::to_string(port) + " is out of range");
  std::string why;
  addrinfo* list = Resolve(host, port, stop_, deadlineMs, &why);
  if (!list) return Fail(host + ": " + why);
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = ErrnoText(errno);
      continue;
    }
    // Set before the wait, because WaitReady polls fd_, and watched before connect, so a stop can
    // end the attempt.
    fd_ = fd;
    if (stop_) stop_->Watch(fd);
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 ||
        (errno == EINPROGRESS && WaitReady(POLLOUT, deadlineMs))) {
      int soError = 0;
      socklen_t length = sizeof soError;
      // A writable socket only means the attempt is over; SO_ERROR tells whether it succeeded.
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
      if (soError == 0) {
        freeaddrinfo(list);
        return true;
      }
      why = ErrnoText(soError);
    } else if (error_.empty()) {
      why = ErrnoText(errno);
    } else {
      why = error_;
    }
    Close();
    if ((stop_ && stop_->IsStopped()) || SteadyMs() >= deadlineMs) break;
  }
  freeaddrinfo(list);
  return Fail(host + ":" + std::to_string(port) + ": " + why);
}

// Requires TLS 1.2 or later and a certificate chain that leads to the system's default roots. On
// failure ssl_, bio_ and context_ stay set until Close frees them.
bool MailConnection::Handshake(long long deadlineMs) {
  if (fd_ < 0) return Fail("not connected");
  ERR_clear_error();
  context_ = SSL_CTX_new(TLS_client_method());
  if (!context_) return Fail("no TLS context: " + OpenSslErrors());
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(context_);
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  ssl_ = SSL_new(context_);
  if (!ssl_) return Fail("no TLS session: " + OpenSslErrors());
  // The peer's certificate must name the host the account gives: an address
  // as an IP entry, a name as a DNS entry (also sent as SNI).
  if (IsIpAddress(host_)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str());
  } else {
    SSL_set1_host(ssl_, host_.c_str());
    SSL_set_tlsext_host_name(ssl_, host_.c_str());
  }
  bio_ = std::make_unique<SocketBio>();
  bio_->fd = fd_;
  BIO* b = bio_->Make();
  SSL_set_bio(ssl_, b, b);
  SSL_set_connect_state(ssl_);
  for (;;) {
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) return true;
    const int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      if (!WaitReady(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadlineMs)) return false;
      continue;
    }
    // A refused certificate gives a clearer reason than the error queue, and a plain POP3 greeting
    // a clearer one still, so the later test wins.
    const long verify = SSL_get_verify_result(ssl_);
    std::string why = OpenSslErrors();
    if (verify != X509_V_OK)
      why = std::string("certificate refused: ") + X509_verify_cert_error_string(verify);
    const std::string& first = bio_->firstBytes;
    peerSpokePlainText_ = first.starts_with("+OK") || first.starts_with("-ERR");
    if (peerSpokePlainText_) why = "the port speaks plain POP3, not TLS";
    return Fail("TLS handshake with " + host_ + " failed: " + (why.empty() ? "the peer closed" : why));
  }
}

// True means the descriptor reported something, including an error or hang-up, which the caller's
// next call then meets. poll skips a descriptor of -1, so a missing stop signal needs no case of
// its own.
bool MailConnection::WaitReady(short events, long long deadlineMs) {
  for (;;) {
    if (stop_ && stop_->IsStopped()) return Fail("stopped");
    const long long left = deadlineMs - SteadyMs();
    if (left <= 0) return PastWholeDeadline() ? false : Fail("timed out");
    pollfd fds[2] = {{fd_, events, 0}, {stop_ ? stop_->WakeFd() : -1, POLLIN, 0}};
    const int r = poll(fds, 2, int(std::min<long long>(left, 1 << 30)));
    if (r < 0 && errno != EINTR) return Fail(ErrnoText(errno));
    if (r > 0 && fds[1].revents) continue;  // the stop is seen at the top
    if (r > 0 && fds[0].revents) return true;
  }
}

int MailConnection::ReceiveSome(char* buffer, size_t size, long long deadlineMs) {
  for (;;) {
    if (stop_ && stop_->IsStopped()) return FailIo("stopped");
    if (ssl_) {
      ERR_clear_error();
      // Read first, poll afterwards: OpenSSL may already hold decrypted bytes that a poll on the
      // socket would not show.
      const int r = SSL_read(ssl_, buffer, int(size));
      if (r > 0) return r;
      const int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        if (!WaitReady(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadlineMs)) return -1;
        continue;
      }
      return FailIo(e == SSL_ERROR_ZERO_RETURN ? "the server closed the connection"
                                               : "read: " + OpenSslErrors());
    }
    const ssize_t r = recv(fd_, buffer, size, 0);
    if (r > 0) return int(r);
    if (r == 0) return FailIo("the server closed the connection");
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      if (!WaitReady(POLLIN, deadlineMs)) return -1;
      continue;
    }
    return FailIo("read: " + ErrnoText(errno));
  }
}

// Collects chunks until the text so far ends in CR LF. The test is on the whole of out, so a CR
// and an LF that arrive in separate chunks still count.
int MailConnection::ReadReply(std::string& out) {
  out.clear();
  if (fd_ < 0) return FailIo("not connected");
  char buffer[kReceiveChunk];
  for (;;) {
    // The time-out counts from the last data received; the whole
    // connection's deadline stays where it is.
    if (PastWholeDeadline()) return -1;
    const int r = ReceiveSome(buffer, sizeof buffer, Bounded(SteadyMs() + timeouts_.ioMs));
    if (r < 0) return -1;
    out.append(buffer, size_t(r));
    if (out.size() > kMaxReplyBytes) return FailIo("the reply is longer than the limit");
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) return int(out.size());
  }
}

// Neither write call has to take all the data: what was taken is cut off the front and the rest
// goes round again, each time with a new ioMs deadline.
bool MailConnection::SendAll(std::string_view data) {
  while (!data.empty()) {
    if (stop_ && stop_->IsStopped()) return Fail("stopped");
    if (PastWholeDeadline()) return false;
    const long long deadline = Bounded(SteadyMs() + timeouts_.ioMs);
    if (ssl_) {
      ERR_clear_error();
      const int r = SSL_write(ssl_, data.data(), int(data.size()));
      if (r > 0) {
        data.remove_prefix(size_t(r));
        continue;
      }
      const int e = SSL_get_error(ssl_, r);
      // OpenSSL wants a retried SSL_write to get the same data; data changes after a successful
      // write alone, which keeps to that.
      if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) &&
          WaitReady(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
        continue;
      // A reason left by WaitReady, such as "stopped", is kept; this relies on SendLine clearing
      // error_ before the call.
      return error_.empty() ? Fail("write: " + OpenSslErrors()) : false;
    }
    const ssize_t r = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (r > 0) {
      data.remove_prefix(size_t(r));
      continue;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && WaitReady(POLLOUT, deadline))
      continue;
    return error_.empty() ? Fail("write: " + ErrnoText(errno)) : false;
  }
  return true;
}

int MailConnection::SendLine(std::string_view line) {
  if (fd_ < 0) return FailIo("not connected");
  // A line break inside an argument would end the command early and send the rest as a second one.
  // The length 3 is spelled out because the literal holds a NUL.
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return FailIo("a command line may not hold CR, LF or NUL");
  std::string data(line);
  data += "\r\n";
  error_.clear();
  // The count includes the line end: "QUIT" gives 6.
  return SendAll(data) ? int(data.size()) : -1;
}

// Can be called repeatedly, as each part is tested and then reset. The order matters: SSL_shutdown
// and SSL_free still use the BIO, so bio_ goes after them, and the descriptor under it is closed
// last.
void MailConnection::Close() {
  if (ssl_) {
    // One close notify, without waiting for the peer's.
    if (!(stop_ && stop_->IsStopped())) SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  bio_.reset();
  if (context_) {
    SSL_CTX_free(context_);
    context_ = nullptr;
  }
  if (fd_ >= 0) {
    // Unwatched before close: the system may reuse the number at once, and a stop would then shut
    // down an unrelated socket.
    if (stop_) stop_->Unwatch(fd_);
    close(fd_);
    fd_ = -1;
  }
}

}  // namespace postolan
