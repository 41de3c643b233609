// The remote-control protocol as a local service with DDE's conversation
// semantics (local_service_protocol.h gives the frames): a client connects
// to the service and the topic "zivuzir" (or "System"), pokes a request and
// requests any item to read the reply; an advise loop on an item sends the
// reply after each poke. All conversations are served by one thread; each
// conversation's reply and started flag live exactly as long as its
// connection. A client that does not take its frames in time is cut off.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"

class CRemoteControlServer;

// The topic of the remote control, and the system topic of the convention.
inline constexpr char16_t kRemoteTopic[] = u"zivuzir";
inline constexpr char16_t kSystemTopic[] = u"System";
// The answer to a request made before anything was poked.
inline constexpr char16_t kNothingPokedYet[] = u"Wejście";
// At most this many conversations at once. A further connection ends the
// oldest conversation that has not poked a request yet; when every one has,
// the new connection is closed.
inline constexpr size_t kMaxLocalConversations = 64;
// How long the service waits to hand a conversation its frames. One thread
// serves everybody, so a client that stops reading would stall every other
// conversation; when its socket stays full this long it is cut off.
inline constexpr int kLocalSendTimeoutMs = 2000;
// A conversation may keep this many advise loops, on item names of at most
// kMaxAdviseItemBytes (DDE's atoms hold 255 characters); more are refused.
inline constexpr size_t kMaxAdviseLoops = 16;
inline constexpr size_t kMaxAdviseItemBytes = 255;

// One conversation's state and its answers to the frames it receives.
// Frames to send go into `out` (as (conversation, frame) pairs, since a poke
// may advise other conversations too).
class CLocalConversation {
 public:
  enum Encoding { kUnknown, kAnsi, kUtf8, kUtf16LE, kUtf16BE };

  explicit CLocalConversation(std::u16string service) : service_(std::move(service)) {}

  // Handles one frame; false when the conversation ends (Disconnect).
  // `all` are every conversation of the server (this one included), for
  // advise loops.
  bool Handle(uint8_t type, const std::string& payload, CRemoteControlServer& server,
              const std::vector<CLocalConversation*>& all,
              std::vector<std::pair<CLocalConversation*, std::string>>& out);

  bool connected() const { return connected_; }
  int started() const { return started_; }

 private:
  std::u16string DecodePoke(uint16_t format, std::string data);
  std::string ReplyData(uint16_t format) const;

  std::u16string service_;
  bool connected_ = false;
  bool poked_ = false;
  bool replyIsNull_ = false;
  std::u16string replyWide_;
  std::string replyNarrow_;
  int started_ = 0;
  bool firstPoke_ = true;
  Encoding encoding_ = kUnknown;
  std::map<std::string, uint16_t> advise_;  // item (ASCII lower case) -> format
};

class CLocalServiceThread {
 public:
  CLocalServiceThread(CRemoteControlServer* owner, std::u16string serviceName);
  // Stops the service: the thread ends and the socket file goes.
  ~CLocalServiceThread();
  CLocalServiceThread(const CLocalServiceThread&) = delete;
  CLocalServiceThread& operator=(const CLocalServiceThread&) = delete;

  // Starts the thread and waits until the service runs or has failed.
  bool Start();
  bool Running() const { return running_.load(); }
  // After a Start that failed: what to tell the user (string 381 and the
  // error number); empty when the service runs or no thread could start.
  std::u16string StartFailure() const;
  // Before Start: a conversation that sends nothing for this long is ended
  // (kRemoteIdleTimeoutMs unless set), so idle clients cannot keep every
  // place for ever.
  void SetIdleTimeout(int ms) { idleTimeoutMs_ = ms; }
  const std::string& Path() const { return path_; }

 private:
  int Main();
  // Opens the socket; 0 on success, else an errno value.
  int Create();

  CRemoteControlServer* owner_;
  std::u16string service_;
  std::string path_;
  int listenFd_ = -1;
  int stopFd_ = -1;
  int idleTimeoutMs_;
  std::atomic<bool> running_{false};
  int startError_ = 0;  // written by the thread before ready_ is set
  plat::Event ready_{plat::Event::Kind::AutoReset};
  std::unique_ptr<plat::Thread> thread_;
};

// The socket path of a service name, made below the run-time folder (the
// folder is created, mode 0700); empty with a reason when there is none.
std::string LocalServicePath(const std::u16string& serviceName, std::string* error = nullptr);

// The turns the local services' threads have taken in this process so far:
// each wait for their socket and conversations and what it brought. A thread
// with nothing to do takes none.
uint64_t LocalServiceTurns();
