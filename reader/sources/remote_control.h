// Remote control: outside programs drive the reader's speech with a small
// text protocol of 14 commands ("Command|argument"), over TCP (socket_server)
// and over the local service that stands in for DDE (local_service). Both
// hand every request to the one CRemoteControlServer, which parses it, runs
// it through its executor CPluginCommand (a speech client of its own, whose
// texts can queue up behind each other) and returns a fixed reply text.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/core/reader_ids.h"

// The log component of remote control (the local service's commands and the
// TCP listener).
inline constexpr char kRemoteLog[] = "remote";
#include "reader/speech/thread/speech_client.h"
#include "reader/speech/thread/speech_thread.h"

class CDictionarySet;
class CVTTSThread;
class XmlConfig;
class CSocketServer;
class CLocalServiceThread;

// Asked of the main dialog (sent): non-zero while it is reading its own text.

// Language strings of the remote control.
constexpr int kStrSocketLibraryFailed = 101;
constexpr int kStrServiceRegistrationFailed = 381;
constexpr int kStrRemoteGreeting = 382;
constexpr int kStrRemoteHelp = 383;
constexpr int kStrRemoteErrorCaption = 384;

// The reader's version as the protocol reports it.
inline constexpr char16_t kRemoteVersion[] = u"1.5.1";

// A reply: the same static text as UTF-16 and as 8-bit text (UTF-8); both
// null for "Close", to which the transport reacts itself.
struct RemoteReply {
  const char16_t* wide = nullptr;
  const char* narrow = nullptr;
  bool IsNull() const { return !wide; }
};

// Whatever limit a client sets, the queue of remote texts never holds more
// than this many texts or UTF-16 units: clients cannot make the reader's
// memory grow without end.
constexpr int kMaxRemoteQueueTexts = 1000;
constexpr size_t kMaxRemoteQueueUnits = size_t(4) << 20;
// How long a remote request waits for the main dialog's answer whether it
// reads its own text; a dialog that does not answer (it is closing) does not
// keep the request, or the server's stop, waiting.
constexpr unsigned kAskOwnerTimeoutMs = 1000;

// True when the text holds nothing but blanks (spaces, tabs, line ends).
bool IsBlankRemoteText(const std::u16string& text);

// The executor's queue of remote texts. The limit is 100 at the start; 0
// means immediate mode (every text stops the speech and is spoken at once).
class CTextQueue {
 public:
  // Trims a copy; nothing is queued when it is empty. A text whose trimmed
  // form does not end in ".,;?!" gets "." after it (after any trailing
  // blanks); past the limit (or past the hard bounds above, which also hold
  // for a negative limit) the queue is emptied first.
  void Add(const std::u16string& text);
  std::u16string PopFront();
  void Clear();
  int GetCount();
  int SetLimit(int limit);
  int GetLimit();

 private:
  std::mutex lock_;
  std::deque<std::u16string> texts_;
  size_t units_ = 0;
  int limit_ = 100;
};

// What the executor speaks with: the main dialog's dictionaries and
// abbreviations, and the window it asks (1111) whether it reads itself.
struct RemoteSpeechContext {
  CDictionarySet* dictionary = nullptr;
  const std::vector<std::u16string>* abbreviations = nullptr;
};

class CPluginCommand : public CSpCl {
 public:
  // `speech` holds the main dialog's speaking thread while it runs.
  CPluginCommand(const CSpeechThreadSlot* speech, RemoteSpeechContext context);
  ~CPluginCommand();

  void SetOwner(plat::HWND owner) { owner_.store(owner); }

  // 1 when the text went to the speaking thread now, 0 when not.
  int SayIt(const std::u16string& text);
  bool IsSpeaking();
  // The speaking thread's answer: 0 accepted, -1 refused.
  int SetVolume(int value);
  int SetSpeed(int value);
  int SetPitch(int value);
  void StoreVolume(int value) { storedVolume_.store(value); }
  void StoreSpeed(int value) { storedSpeed_.store(value); }
  int StopAll();
  int ResetDefaults();
  int SetQueueLimit(int limit) { return queue_.SetLimit(limit); }

  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override;

  CTextQueue& Queue() { return queue_; }
  int StoredVolume() const { return storedVolume_.load(); }
  int StoredSpeed() const { return storedSpeed_.load(); }
  int CurrentRequest() const { return currentRequest_.load(); }

 private:
  // Held by the caller while it uses it.
  std::shared_ptr<CVTTSThread> Thread() const { return speech_ ? speech_->Get() : nullptr; }
  void Speak(const std::u16string& text, int paragraphPauseMs);

  const CSpeechThreadSlot* speech_;
  RemoteSpeechContext context_;
  std::atomic<plat::HWND> owner_{nullptr};
  CTextQueue queue_;
  // Shared by the connections' threads and the speaking thread.
  std::atomic<int> storedVolume_{100};
  std::atomic<int> storedSpeed_{0};
  std::atomic<int> currentRequest_{-1};
};

// The settings of the "communication" element.
struct RemoteSettings {
  bool enableSocket = false;
  bool enableDDE = false;
  bool socketAcceptRemote = false;
  int socketPort = 0;
  std::u16string ddeServiceName;
};

class CRemoteControlServer {
 public:
  enum Command {
    kIsSpeaking,
    kSayIt,
    kVol,
    kSpd,
    kPause,
    kResume,
    kStop,
    kPitch,
    kDefault,
    kVersion,
    kHelp,
    kQuestion,
    kClose,
    kSetBufSize,
    kCommandCount
  };

  CRemoteControlServer(const CSpeechThreadSlot* speech, XmlConfig* config, RemoteSpeechContext context = {});
  ~CRemoteControlServer();
  CRemoteControlServer(const CRemoteControlServer&) = delete;
  CRemoteControlServer& operator=(const CRemoteControlServer&) = delete;

  // Reads the settings and starts the TCP server and the local service as
  // they say; `owner` owns the error boxes and answers 1111.
  void Start(plat::HWND owner);
  void Stop(plat::HWND window);

  // Runs one request; `started` is the connection's own flag (SayIt sets it,
  // Stop needs and clears it). Any thread; requests run one at a time, so
  // that the steps of one (queue a text, look at the speaking thread, hand
  // the text over) never interleave with those of another.
  RemoteReply ExecuteRequest(const std::u16string& request, int* started);
  // Tells the user (through the prompter) of a failure of a server.
  void ShowError(const std::u16string& message, plat::HWND window);

  bool StartDdeServer();
  void StopDdeServer();

  const RemoteSettings& Settings() const { return settings_; }
  CPluginCommand& Executor() { return *executor_; }
  CSocketServer& Sockets() { return *socket_; }
  // Before Start: how long an idle TCP client or local conversation is kept.
  void SetIdleTimeout(int ms);
  // The local service's socket path while it runs, else empty.
  std::string LocalServicePath() const;
  // The help text (language string 383), loaded once for the process.
  static RemoteReply HelpText();

 private:
  XmlConfig* config_;
  std::mutex requestLock_;
  std::atomic<plat::HWND> owner_{nullptr};
  std::atomic<bool> running_{false};
  RemoteSettings settings_;
  std::unique_ptr<CPluginCommand> executor_;
  std::unique_ptr<CSocketServer> socket_;
  std::unique_ptr<CLocalServiceThread> dde_;
  int idleTimeoutMs_;
};

// Reads a number as "%d" does (leading white space, a sign, digits; the rest
// ignored). False when there are no digits or the value does not fit.
bool ParseRemoteNumber(const std::u16string& text, int* out);
