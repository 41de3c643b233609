// The byte channel between the mail monitor and one POP3 server: a TCP
// connection, plain or wrapped in TLS (OpenSSL 3), over which command lines
// go out and reply text comes in. It knows nothing of POP3; the POP3 client
// owns one for one check of one account.
//
// Every wait has a time-out (connecting, which includes name resolution and
// the TLS handshake, and each read or write), the whole connection has a
// deadline (counted from the object's making), every reply is capped in
// size, and a StopSignal set from another thread ends every wait at once:
// it shuts the socket down, so a worker blocked on the network returns and
// can be joined. TLS peers are verified against the system's certificate
// store (SSL_CERT_FILE / SSL_CERT_DIR name others) and the account's host
// name or address.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace postolan {

// Set once to stop the network work of a worker; every wait of a connection
// that watches it ends as soon as it is set.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Any thread: marks the signal, wakes every wait and shuts the watched
  // socket down.
  void Stop();
  void Reset();
  bool IsStopped() const { return stopped_.load(); }
  // Readable while the signal is set (for poll).
  int WakeFd() const { return wakeFd_; }

  // The socket a connection works on now; Stop() shuts it down.
  void Watch(int fd);
  void Unwatch(int fd);

 private:
  std::atomic<bool> stopped_{false};
  int wakeFd_ = -1;
  std::mutex mu_;
  int watched_ = -1;
};

struct MailTimeouts {
  int connectMs = 30000;  // name resolution, TCP connect and TLS handshake together
  int ioMs = 60000;       // each read or write without progress
  // Everything a connection does, from its making to its end (one check of
  // one account): a server that sends a byte now and then never lets the
  // read time-out pass, and would hold the checks of every other account.
  int wholeMs = 600000;
};

// A reply longer than this is refused (the read fails).
constexpr size_t kMaxReplyBytes = size_t(1) << 20;
// Reads take at most this many bytes at a time.
constexpr size_t kReceiveChunk = 1000;

class MailConnection {
 public:
  // `kind` is the account's connection kind (1 plain, 2 and 3 TLS); `stop`
  // may be null.
  MailConnection(int kind, MailTimeouts timeouts = {}, StopSignal* stop = nullptr);
  ~MailConnection();
  MailConnection(const MailConnection&) = delete;
  MailConnection& operator=(const MailConnection&) = delete;

  // Connects, and for kinds 2 and 3 makes the TLS handshake; false with
  // LastError() set. Any other kind fails.
  bool Connect(const std::u16string& host, int port);
  // The TCP connection alone, whatever the kind (for STLS).
  bool ConnectPlain(const std::u16string& host, int port);
  // The TLS handshake over the connected socket.
  bool StartTls();
  // True when the last handshake failed because the peer answered in plain
  // text (a POP3 greeting) rather than TLS.
  bool PeerSpokePlainText() const { return peerSpokePlainText_; }

  // Everything received until the received data ends with CR LF; the byte
  // count, or -1 on failure (time-out, closed, stopped, too long).
  int ReadReply(std::string& out);
  // Sends the line and CR LF; the bytes written, or -1. A line holding CR,
  // LF or NUL is refused: it would carry a second command.
  int SendLine(std::string_view line);

  void Close();
  int Kind() const { return kind_; }
  const std::string& LastError() const { return error_; }
  bool IsSecure() const { return ssl_ != nullptr; }

 private:
  struct SocketBio;
  bool OpenSocket(const std::string& host, int port, long long deadlineMs);
  bool Handshake(long long deadlineMs);
  // Waits until the socket is ready for `events`; false on time-out, stop or
  // error (with error_ set).
  bool WaitReady(short events, long long deadlineMs);
  int ReceiveSome(char* buffer, size_t size, long long deadlineMs);
  bool SendAll(std::string_view data);
  bool Fail(std::string why);
  // The same for the byte counts of reads and writes: -1.
  int FailIo(std::string why);
  // `deadlineMs`, or the whole connection's deadline when that comes first.
  long long Bounded(long long deadlineMs) const;
  bool PastWholeDeadline();

  int kind_;
  MailTimeouts timeouts_;
  long long wholeDeadlineMs_;
  StopSignal* stop_;
  int fd_ = -1;
  std::string host_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::unique_ptr<SocketBio> bio_;
  bool peerSpokePlainText_ = false;
  std::string error_;
};

// Milliseconds of a steady clock, for deadlines.
long long SteadyMs();

}  // namespace postolan
