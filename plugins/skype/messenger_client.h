// The messenger client's automation as the plug-in uses it: create the
// client's automation object, ask whether the client runs, start it, attach
// to it (the attach can be cancelled from another thread), read the signed-in
// user, and receive its events: attachment and connection states, the own
// status, contacts' statuses, chat messages, calls and file transfers.
//
// Events reach the sink through the poster the connection thread hands the
// client, so every handler runs on the connection thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace callumo {

// A failing call of the client's library.
class MessengerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MessengerUser {
  std::u16string handle, fullName, displayName;
};
struct ChatMessage {
  int32_t type = 0;  // -1 unknown
  std::u16string body;
  MessengerUser sender;
};
struct CallInfo {
  int32_t id = 0;
  std::u16string partnerHandle, partnerDisplayName;
};
struct FileTransferInfo {
  std::u16string partnerDisplayName, fileName;
};

// Status numbers as the client's library gives them.
enum AttachmentStatus : int32_t {
  kAttachUnknown = -1,
  kAttachSuccess = 0,
  kAttachPendingAuthorization = 1,
  kAttachRefused = 2,
  kAttachNotAvailable = 3,
  kAttachApiAvailable = 4,
};
enum CallStatus : int32_t {
  kCallRouting = 1,
  kCallRinging = 4,
  kCallInProgress = 5,
  kCallFinished = 7,
  kCallMissed = 8,
  kCallRefused = 9,
  kCallCancelled = 11,
};
// Attach protocols: 5 when connecting, 7 when the client offers its
// interface again.
constexpr int kProtocolConnect = 5;
constexpr int kProtocolReattach = 7;

class MessengerEvents {
 public:
  virtual ~MessengerEvents() = default;
  virtual void OnAttachmentStatus(int32_t status) = 0;
  virtual void OnConnectionStatus(int32_t status) = 0;
  virtual void OnUserStatus(int32_t status) = 0;
  virtual void OnOnlineStatus(const MessengerUser& user, int32_t status) = 0;
  virtual void OnCallStatus(const CallInfo& call, int32_t status) = 0;
  virtual void OnMessageStatus(const ChatMessage& message, int32_t status) = 0;
  virtual void OnFileTransferStatus(const FileTransferInfo& transfer, int32_t status) = 0;
};

// Runs a task on the connection thread.
using EventPoster = std::function<void(std::function<void()>)>;

class MessengerClient {
 public:
  virtual ~MessengerClient() = default;
  // Connects the event sink; events are handed to `post`. Unadvise stops
  // them: none is posted after it returns.
  virtual void Advise(MessengerEvents* sink, EventPoster post) = 0;
  virtual void Unadvise() = 0;
  // The calls below throw MessengerError when the library fails.
  virtual bool IsRunning() = 0;
  // Starts the client; true when the start was accepted.
  virtual bool Start(bool minimized, bool noSplash) = 0;
  // With `wait`, returns when the client has answered or CancelAttach was
  // called (then it throws MessengerError).
  virtual void Attach(int protocol, bool wait) = 0;
  // Any thread: makes a waiting Attach return.
  virtual void CancelAttach() = 0;
  virtual std::u16string CurrentUserHandle() = 0;
};

// Makes the automation object; null when the client's library is missing.
using MessengerClientFactory = std::function<std::unique_ptr<MessengerClient>()>;

// The back end of this system: no messenger client offers an automation
// library here, so the object is never made (the link status says so).
std::unique_ptr<MessengerClient> CreateSystemMessengerClient();

}  // namespace callumo
