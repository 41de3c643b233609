/*
 * Accepts TCP clients, cuts what they send into requests and passes each to CRemoteControlServer,
 * whose reply goes back on the same socket. Start runs ListenerMain on one thread; accepted
 * sockets go to StartClient, which gives each a ClientMain thread looping over Receive, Feed,
 * NextLine and ExecuteRequest. The client list and the done and evicted flags are shared under
 * lock_, while stopping_, the activity counter and the socket states are atomic. A client thread
 * only marks itself done; the listener thread or Stop joins and frees it later.
 */
#include "reader/sources/socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/sources/remote_control.h"
#include "reader/sources/sources_common.h"

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr int kSocketListenBacklog = 5;
constexpr int kSocketReadSize = 4096;
// How long the listener waits before it tries again after accept failed.
constexpr int kAcceptRetryMs = 100;
constexpr char16_t kBuiltInGreeting[] = u"Lectavo remote control. Send Help for the commands.";

}  // namespace

// UTF-8 whatever the client will use, because ClientMain sends it before it has read a byte that
// could show the encoding.
std::string RemoteGreeting() { return plat::U16ToUtf8(SourcesString(kStrRemoteGreeting, kBuiltInGreeting)); }

// ---- CTcpSocket -----------------------------------------------------------------

CTcpSocket::~CTcpSocket() { Close(); }

// Call it directly after the failed call, before another one can overwrite errno. Only the pointer
// to the name is kept, so pass a string literal.
void CTcpSocket::Fail(const char* call) {
  if (errno == EINTR) return;
  lastError_.store(errno);
  lastCall_.store(call);
  state_.store(kFailed);
}

bool CTcpSocket::Create(int port, const char* address) {
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    Fail("socket");
    // Replaces kFailed so that ListenerMain can tell a socket that was never made (exit code 1)
    // from one that could not bind or listen (2).
    state_.store(kNone);
    return false;
  }
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // inet_pton sets no errno for a malformed address, so EINVAL is stored by hand. The descriptor
  // stays open after this and after a failed bind, until Close or the next Create.
  if (address && inet_pton(AF_INET, address, &a.sin_addr) != 1) {
    errno = EINVAL;
    Fail("bind");
    return false;
  }
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    Fail("bind");
    return false;
  }
  state_.store(kBound);
  return true;
}

bool CTcpSocket::Listen() {
  if (listen(fd_, kSocketListenBacklog) != 0) {
    Fail("listen");
    return false;
  }
  state_.store(kListening);
  return true;
}

std::unique_ptr<CTcpSocket> CTcpSocket::Accept() {
  for (;;) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::make_unique<CTcpSocket>(fd);
    // Neither error concerns the listening socket: a signal came, or a client gave up while it
    // waited in the queue.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    Fail("accept");
    return nullptr;
  }
}

int CTcpSocket::Receive(char* buffer, int size) {
  for (;;) {
    const ssize_t n = recv(fd_, buffer, size_t(size), 0);
    if (n >= 0) return int(n);
    if (errno == EINTR) continue;
    Fail("recv");
    return -1;
  }
}

void CTcpSocket::SetReceiveTimeout(int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void CTcpSocket::SetSendTimeout(int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// send may take only part of the data, so the loop goes on from the first unsent byte. A send
// time-out applies to each send call anew, not to the whole text.
bool CTcpSocket::Send(const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("send");
      return false;
    }
    sent += size_t(n);
  }
  return true;
}

void CTcpSocket::Shutdown() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// Does nothing when already closed. The end state remembers trouble: kNone after an earlier
// failure or a failed close, else kClosed.
void CTcpSocket::Close() {
  if (fd_ < 0) return;
  const bool failed = close(fd_) != 0 || state_.load() == kFailed;
  fd_ = -1;
  state_.store(failed ? kNone : kClosed);
}

std::string CTcpSocket::PeerAddress() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  char text[INET_ADDRSTRLEN] = "";
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      !inet_ntop(AF_INET, &a.sin_addr, text, sizeof text))
    return {};
  return text;
}

int CTcpSocket::BoundPort() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// ---- CRemoteLineReader ------------------------------------------------------

void CRemoteLineReader::DecideEncoding() {
  // Needs at least one byte in header_. FF FE gives UTF-16LE and skips 2 bytes; FF 41 is no mark,
  // so both bytes stay as ANSI text. EF BB waits for a third byte, and EF BB 41 is ANSI again. A
  // return without a choice keeps the bytes in header_ for the next Feed.
  const auto byte = [this](size_t i) { return uint8_t(header_[i]); };
  size_t mark = 0;
  // Decided as soon as the bytes seen can no longer begin a mark, so a short
  // first request ("?\n") is answered at once.
  if (byte(0) == 0xFF || byte(0) == 0xFE) {
    if (header_.size() < 2) return;
    const bool le = byte(0) == 0xFF && byte(1) == 0xFE;
    const bool be = byte(0) == 0xFE && byte(1) == 0xFF;
    encoding_ = le ? kUtf16LE : be ? kUtf16BE : kAnsi;
    mark = le || be ? 2 : 0;
  } else if (byte(0) == 0xEF) {
    if (header_.size() < 2) return;
    if (byte(1) != 0xBB) {
      encoding_ = kAnsi;
    } else {
      if (header_.size() < 3) return;
      encoding_ = byte(2) == 0xBF ? kUtf8 : kAnsi;
      mark = encoding_ == kUtf8 ? 3 : 0;
    }
  } else {
    encoding_ = kAnsi;
  }
  buffer_.append(header_, mark, std::string::npos);
  header_.clear();
}

void CRemoteLineReader::Feed(const char* data, size_t size) {
  if (encoding_ == kUnknown) {
    header_.append(data, size);
    DecideEncoding();
  } else {
    buffer_.append(data, size);
  }
}

// Ask this once NextLine has returned false: before that, complete lines still waiting would count
// too. The limit is in bytes, so UTF-16 text reaches it with half as many units.
bool CRemoteLineReader::Overflowed() const { return buffer_.size() - scanned_ > kMaxRemoteLine; }

bool CRemoteLineReader::NextLine(std::u16string* line) {
  if (encoding_ == kUnknown) return false;
  if (encoding_ == kAnsi || encoding_ == kUtf8) {
    const size_t lf = buffer_.find('\n', scanned_);
    if (lf == std::string::npos) {
      buffer_.erase(0, scanned_);
      scanned_ = 0;
      return false;
    }
    size_t end = lf;
    if (end > scanned_ && buffer_[end - 1] == '\r') --end;
    const std::string_view bytes(buffer_.data() + scanned_, end - scanned_);
    *line = encoding_ == kUtf8 ? plat::Utf8ToU16(bytes) : plat::NarrowToWide(bytes, plat::CP_ACP);
    scanned_ = lf + 1;
    return true;
  }
  const bool be = encoding_ == kUtf16BE;
  // Steps by whole units from scanned_, which stays even. A search for the byte 0A would cut
  // U+010A, stored as 0A 01 in UTF-16LE. A lone last byte stays in the buffer until its partner
  // arrives.
  for (size_t i = scanned_; i + 1 < buffer_.size(); i += 2) {
    const char16_t unit = be ? char16_t(uint8_t(buffer_[i]) << 8 | uint8_t(buffer_[i + 1]))
                             : char16_t(uint8_t(buffer_[i + 1]) << 8 | uint8_t(buffer_[i]));
    if (unit != u'\n') continue;
    line->clear();
    for (size_t j = scanned_; j < i; j += 2)
      line->push_back(be ? char16_t(uint8_t(buffer_[j]) << 8 | uint8_t(buffer_[j + 1]))
                         : char16_t(uint8_t(buffer_[j + 1]) << 8 | uint8_t(buffer_[j])));
    // As for 8-bit clients, a CR before the line feed is no part of the
    // request ("Version" CR LF is the command Version).
    if (!line->empty() && line->back() == u'\r') line->pop_back();
    scanned_ = i + 2;
    return true;
  }
  buffer_.erase(0, scanned_);
  scanned_ = 0;
  return false;
}

// ---- CSocketServer ------------------------------------------------------------

CSocketServer::CSocketServer(CRemoteControlServer* owner) : owner_(owner) {}

CSocketServer::~CSocketServer() { Stop(); }

void CSocketServer::Start(int port, bool acceptRemote) {
  // A listener that failed leaves its ended thread here, so Start does nothing more until Stop has
  // run.
  if (listenerThread_) return;
  port_ = port;
  acceptRemote_ = acceptRemote;
  stopping_.store(false);
  listenerThread_ = plat::Thread::CreateSuspended("remote-listen", [this] { return ListenerMain(); });
  if (!listenerThread_) {
    plat::LogError(kRemoteLog, "cannot start the listener thread");
    return;
  }
  listenerThread_->Resume();
  ready_.Wait();
}

int CSocketServer::ListenerMain() {
  listening_.store(true);
  if (!listener_.Create(port_, acceptRemote_ ? nullptr : kLoopback) || !listener_.Listen()) {
    plat::LogError(kRemoteLog, "cannot listen on TCP port %d: %s failed: %s", port_, listener_.lastCall(),
                   strerror(listener_.lastError()));
    listening_.store(false);
    ready_.Set();
    return listener_.state() == CTcpSocket::kNone ? 1 : 2;
  }
  // Stored before ready_ is set, so BoundPort is right as soon as Start returns, also when port 0
  // let the system choose.
  boundPort_.store(listener_.BoundPort());
  plat::LogInfo(kRemoteLog, "listening on %s port %d", acceptRemote_ ? "all interfaces" : kLoopback,
                boundPort_.load());
  ready_.Set();
  bool failing = false;
  while (!stopping_.load()) {
    std::unique_ptr<CTcpSocket> client = listener_.Accept();
    if (stopping_.load()) break;
    if (!client) {
      // No descriptor or memory free for a moment, or a connection that
      // failed while it waited: the listener waits a little and goes on, or
      // no client would be served again until the reader restarts. Stopping
      // wakes it with shutdown(), which the check above sees.
      if (!failing)
        plat::LogWarning(kRemoteLog, "cannot accept a connection: %s; trying again",
                         strerror(listener_.lastError()));
      failing = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptRetryMs));
      continue;
    }
    failing = false;
    StartClient(std::move(client));
  }
  listening_.store(false);
  return 0;
}

// Ends at most one connection; those done or already evicted hold no place. With remote clients
// allowed, the 17th connection from one address ends the idlest of its 16, even when other places
// are free. Otherwise the 33rd in all ends the idlest of everyone.
void CSocketServer::MakeRoom(const std::string& peer) {
  int all = 0, fromPeer = 0;
  Client* idlest = nullptr;
  Client* idlestOfPeer = nullptr;
  const auto idler = [](Client* a, Client* b) { return !a || b->lastActive.load() < a->lastActive.load(); };
  for (auto& c : clients_) {
    if (c->done || c->evicted) continue;
    ++all;
    if (idler(idlest, c.get())) idlest = c.get();
    if (c->peer == peer) {
      ++fromPeer;
      if (idler(idlestOfPeer, c.get())) idlestOfPeer = c.get();
    }
  }
  // Only the machine's own programs reach a server that listens on the
  // loopback alone: the limit per address is for remote clients.
  Client* victim = nullptr;
  if (acceptRemote_ && fromPeer >= kMaxRemoteConnectionsPerPeer)
    victim = idlestOfPeer;
  else if (all >= kMaxRemoteConnections)
    victim = idlest;
  if (!victim) return;
  plat::LogInfo(kRemoteLog, "the idlest client of %s makes room for a new one", victim->peer.c_str());
  // Its thread wakes from recv and ends the connection as a closed one.
  victim->evicted = true;
  victim->socket->Shutdown();
}

void CSocketServer::StartClient(std::unique_ptr<CTcpSocket> socket) {
  JoinFinished();
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_.load()) return;
  // Clients whose address cannot be read share the empty string and so count as one peer.
  const std::string peer = socket->PeerAddress();
  MakeRoom(peer);
  auto client = std::make_unique<Client>();
  Client* raw = client.get();
  client->socket = std::move(socket);
  client->peer = peer;
  client->lastActive.store(++activityClock_);
  // Suspended until the client is in clients_, so ClientMain never runs for an entry that Stop
  // cannot find. raw stays valid because the client is freed only after its thread is joined.
  client->thread = plat::Thread::CreateSuspended("remote-client", [this, raw] { return ClientMain(raw); });
  if (!client->thread) return;
  clients_.push_back(std::move(client));
  raw->thread->Resume();
}

int CSocketServer::ClientMain(Client* client) {
  CTcpSocket& socket = *client->socket;
  socket.SetReceiveTimeout(idleTimeoutMs_.load());
  socket.SetSendTimeout(kRemoteSendTimeoutMs);
  if (socket.Send(RemoteGreeting())) {
    CRemoteLineReader reader;
    int started = 0;
    bool running = true;
    std::vector<char> buffer(kSocketReadSize);
    while (running && !stopping_.load()) {
      const int n = socket.Receive(buffer.data(), kSocketReadSize);
      if (n < 0 && (socket.lastError() == EAGAIN || socket.lastError() == EWOULDBLOCK))
        plat::LogInfo(kRemoteLog, "a client sent nothing for %d ms; it is disconnected",
                      idleTimeoutMs_.load());
      if (n <= 0) break;
      reader.Feed(buffer.data(), size_t(n));
      std::u16string line;
      while (running && reader.NextLine(&line)) {
        // Only a complete request counts as activity: bytes without a line end restart the receive
        // time-out but leave the client as idle as before for MakeRoom.
        client->lastActive.store(++activityClock_);
        // Called without lock_, so requests of different connections can run at the same time.
        const RemoteReply reply = owner_->ExecuteRequest(line, &started);
        if (reply.IsNull()) {
          running = false;  // "Close": the connection ends without a reply
        } else if (!socket.Send(std::string(reply.narrow) + "\r\n")) {
          // Gone, or it reads none of its replies: its place goes to others.
          if (socket.lastError() == EAGAIN || socket.lastError() == EWOULDBLOCK)
            plat::LogInfo(kRemoteLog, "a client took no reply for %d ms; it is disconnected",
                          kRemoteSendTimeoutMs);
          running = false;
        }
      }
      if (reader.Overflowed()) {
        plat::LogWarning(kRemoteLog, "a request longer than %zu bytes; the client is dropped",
                         kMaxRemoteLine);
        break;
      }
    }
  }
  OnClientDone(client);
  return 0;
}

void CSocketServer::OnClientDone(Client* client) {
  std::lock_guard<std::mutex> hold(lock_);
  // Closed under the lock: Stop shuts sockets down under it too, so nobody
  // can touch this descriptor (or a new one with its number) meanwhile.
  client->socket->Close();
  client->done = true;
  clientEnded_.Set();
}

void CSocketServer::JoinFinished() {
  std::list<std::unique_ptr<Client>> finished;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined after lock_ is released, so that other connections can end meanwhile.
  for (auto& c : finished) c->thread->Join(plat::INFINITE);
}

int CSocketServer::ClientCount() {
  std::lock_guard<std::mutex> hold(lock_);
  int n = 0;
  for (const auto& c : clients_) n += !c->done && !c->evicted;
  return n;
}

// The order matters. The listener is joined first, so no client can be added after the sweep that
// shuts their sockets down. lock_ is free during the wait because OnClientDone needs it to set
// done.
void CSocketServer::Stop() {
  if (!listenerThread_) return;
  stopping_.store(true);
  listener_.Shutdown();
  listenerThread_->Join(plat::INFINITE);
  listenerThread_.reset();
  listener_.Close();
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& c : clients_)
      if (!c->done) c->socket->Shutdown();
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      bool all = true;
      for (auto& c : clients_) all = all && c->done;
      if (all) break;
    }
    // Several clients may end on one signal of this auto-reset event, so the done flags decide,
    // and the 100 ms limit forces another look.
    clientEnded_.Wait(100);
  }
  JoinFinished();
  clientEnded_.Reset();
  stopping_.store(false);
}
