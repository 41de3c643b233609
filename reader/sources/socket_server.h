// The remote-control protocol over TCP. One listener thread accepts
// connections on the configured port (on 127.0.0.1 only, unless remote
// clients are allowed); each connection has a thread of its own that greets
// the client, learns the text encoding from the first bytes (a UTF-8 or
// UTF-16 byte-order mark, else the ANSI code page), cuts the stream into
// LF-terminated requests and answers each with an 8-bit reply and CR LF.
//
// Stopping wakes every blocked accept and recv with shutdown(), joins the
// threads and only then closes the sockets, so no descriptor is closed
// while another thread may still use it. A line longer than kMaxRemoteLine
// drops its client. Clients that only hold their places cannot lock the
// others out, whatever they sent before: when every place is taken
// (kMaxRemoteConnections, or kMaxRemoteConnectionsPerPeer from one address
// when remote clients are allowed), the connection that has been idle
// longest (since its last request, or since it came when it sent none)
// makes room for the new one, so a client that is at work keeps its place.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sync.h"
#include "platform/thread.h"

class CRemoteControlServer;

// The greeting every TCP client gets first (language string 382, UTF-8, no
// line end).
std::string RemoteGreeting();

constexpr size_t kMaxRemoteLine = size_t(1) << 20;
constexpr int kMaxRemoteConnections = 32;
constexpr int kMaxRemoteConnectionsPerPeer = kMaxRemoteConnections / 2;
// A client that sends nothing for this long is disconnected, so that idle
// connections cannot hold every slot for ever.
constexpr int kRemoteIdleTimeoutMs = 5 * 60 * 1000;
// A client whose replies find no room in its socket for this long (it sends
// requests and reads nothing) is disconnected too: it would otherwise keep
// its place for as long as it stays connected.
constexpr int kRemoteSendTimeoutMs = 2000;

// A blocking TCP socket. The state numbers follow the reader's design.
class CTcpSocket {
 public:
  enum State { kClosed = 0, kBound = 1, kListening = 2, kConnected = 3, kFailed = 4, kNone = 5 };

  CTcpSocket() = default;
  explicit CTcpSocket(int fd) : fd_(fd), state_(kConnected) {}
  ~CTcpSocket();
  CTcpSocket(const CTcpSocket&) = delete;
  CTcpSocket& operator=(const CTcpSocket&) = delete;

  // A stream socket bound to `port` on `address` (dotted; null = all
  // interfaces), with SO_REUSEADDR so a restart finds the port free.
  bool Create(int port, const char* address);
  bool Listen();
  // Blocks until a client connects; the new socket, or null when accept
  // failed (as it does once the socket is shut down).
  std::unique_ptr<CTcpSocket> Accept();
  // recv: 0 when the peer closed, negative on error; with a receive time-out
  // set, negative with lastError() EAGAIN when nothing came in time.
  int Receive(char* buffer, int size);
  void SetReceiveTimeout(int ms);
  // With it set, a send that finds no room for this long fails (EAGAIN).
  void SetSendTimeout(int ms);
  // Sends all of `data` (never raising SIGPIPE); false when the peer is gone
  // or, with a send time-out set, has taken nothing for that long.
  bool Send(const std::string& data);
  // Wakes every thread blocked in this socket; the descriptor stays open.
  void Shutdown();
  void Close();

  int BoundPort() const;
  // The peer's address, dotted (empty when unknown).
  std::string PeerAddress() const;
  State state() const { return state_.load(); }
  int lastError() const { return lastError_.load(); }
  const char* lastCall() const { return lastCall_.load(); }

 private:
  void Fail(const char* call);

  int fd_ = -1;
  std::atomic<State> state_{kNone};
  std::atomic<int> lastError_{0};
  std::atomic<const char*> lastCall_{""};
};

// Turns a connection's bytes into requests: learns the encoding from the
// first bytes, then cuts lines. Used by each connection's thread; tests
// drive it directly.
class CRemoteLineReader {
 public:
  enum Encoding { kUnknown = 0, kAnsi = 1, kUtf8 = 2, kUtf16LE = 3, kUtf16BE = 4 };

  void Feed(const char* data, size_t size);
  // The next complete request (without its line end), in order; false when
  // no complete one is left.
  bool NextLine(std::u16string* line);
  // The unfinished request has grown past kMaxRemoteLine.
  bool Overflowed() const;
  Encoding encoding() const { return encoding_; }

 private:
  void DecideEncoding();

  Encoding encoding_ = kUnknown;
  std::string header_;
  std::string buffer_;
  size_t scanned_ = 0;
};

class CSocketServer {
 public:
  explicit CSocketServer(CRemoteControlServer* owner);
  ~CSocketServer();
  CSocketServer(const CSocketServer&) = delete;
  CSocketServer& operator=(const CSocketServer&) = delete;

  // Starts the listener and waits until it listens or has failed; a failure
  // is logged, not reported.
  void Start(int port, bool acceptRemote);
  // Ends every connection and the listener; returns when all threads ended.
  void Stop();

  bool IsListening() const { return listening_.load(); }
  // The port actually bound (useful when the settings ask for port 0).
  int BoundPort() const { return boundPort_.load(); }
  int ClientCount();
  // For the connections started from now on (kRemoteIdleTimeoutMs unless set).
  void SetIdleTimeout(int ms) { idleTimeoutMs_.store(ms); }

 private:
  struct Client {
    std::unique_ptr<plat::Thread> thread;
    std::unique_ptr<CTcpSocket> socket;
    std::string peer;
    // When it was last at work: a number of activityClock_, taken when it
    // came and at each of its requests. The smallest is the idlest.
    std::atomic<uint64_t> lastActive{0};
    bool done = false;
    bool evicted = false;  // shut down to make room; it ends on its own
  };

  int ListenerMain();
  int ClientMain(Client* client);
  void StartClient(std::unique_ptr<CTcpSocket> socket);
  // Under lock_: makes room for one more connection from `peer`, ending the
  // idlest connection that holds a place it needs.
  void MakeRoom(const std::string& peer);
  void OnClientDone(Client* client);
  void JoinFinished();

  CRemoteControlServer* owner_;
  int port_ = 0;
  bool acceptRemote_ = false;
  std::atomic<bool> listening_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> boundPort_{0};
  std::atomic<int> idleTimeoutMs_{kRemoteIdleTimeoutMs};
  // Counts the connections' moments of activity, so that they are ordered
  // by it exactly, however close in time.
  std::atomic<uint64_t> activityClock_{0};
  plat::Event ready_{plat::Event::Kind::AutoReset};
  plat::Event clientEnded_{plat::Event::Kind::AutoReset};
  CTcpSocket listener_;
  std::unique_ptr<plat::Thread> listenerThread_;
  std::mutex lock_;
  std::list<std::unique_ptr<Client>> clients_;
};
