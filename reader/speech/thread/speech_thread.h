// The speaking thread: all speech of the reader passes through one thread
// that owns a hidden window. Callers on any thread use the thread object's
// entries, which send messages to the window, so every engine call and every
// change of the speaking state happens on the speaking thread, one message at
// a time. A request is cut into sentences and fed to the engine a few at a
// time under timer 1001, so that a stop or a new request takes effect at once.
//
// Names: CVTTSThread is the speaking thread, CVTTSWnd its hidden window, CSpCl
// a speech client (speech_client.h).
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/sync.h"
#include "platform/thread.h"
#include "reader/core/reader_ids.h"
#include "reader/speech/thread/speech_client.h"
#include "reader/speech/voices/voice_info.h"

class CLanguageManager;
class XmlConfig;

// The timer that feeds the engine the next text.
constexpr unsigned kFeedTimer = 1001;

// Tuning of the speaking window, in milliseconds.
// How long a new request waits for the request it stopped to report
// "finished" before it starts anyway (the engine never reported the purge).
constexpr unsigned kStopFinishWaitMs = 500;
// The feed timer's period while fewer than kSlowFeedItems items wait, and
// while more do; at kFullFeedItems nothing more is handed over.
constexpr int kFeedPeriodMs = 500;
constexpr int kSlowFeedPeriodMs = 1500;
constexpr int kSlowFeedItems = 3;
constexpr int kFullFeedItems = 15;
// A thread that takes longer than this to end when its owner goes is logged
// (it is still waited for).
constexpr unsigned kSlowQuitMs = 1000;

struct SpeakRequest {
  std::u16string text;
  CDictionarySet* dictionary = nullptr;  // null: keep the one in use
  const std::vector<std::u16string>* abbreviations = nullptr;
  int paragraphPauseMs = 0;
  CSpCl* client = nullptr;
  int requestId = 0;
  int volume = 0;  // 1078 only
  int speed = 0;   // 1078 only
};

struct ClientQueueEntry {
  CSpCl* client = nullptr;  // nulled by a stop of a silentOnStop client
  int requestId = 0;
  // A stop has ended the request; it only waits for its "finished".
  bool stopped = false;
};

// Record of message 1087.
struct VoiceInfoQuery {
  int index = 0;
  int* engineType = nullptr;
  char16_t* description = nullptr;
  int descriptionSize = 0;
  char16_t* name = nullptr;
  int nameSize = 0;
  char16_t* vendor = nullptr;
  int vendorSize = 0;
  int* dialogMask = nullptr;
};

// The interruption rule: 1 when `newcomer` may interrupt `current` (speaking
// request `requestId`, -1 = its last one), -1 when not. On refusal with
// `playSound` the break sound of `config` plays for a newcomer that wants it.
int CanInterrupt(CSpCl* current, int requestId, CSpCl* newcomer, bool playSound, XmlConfig* config);
// Plays "sounds/breakNotify" of the configuration when both are switched on.
// Returns true when a sound was started.
bool PlayBreakSound(XmlConfig* config);

class CVTTSWnd {
 public:
  // Creates the hidden window on the calling thread (the speaking thread).
  // `stopFinishWaitMs`: how long a new request waits for the request it
  // stopped (kStopFinishWaitMs unless a test needs it otherwise).
  CVTTSWnd(VoiceRegistry& registry, XmlConfig* config, unsigned stopFinishWaitMs = kStopFinishWaitMs);
  ~CVTTSWnd();
  CVTTSWnd(const CVTTSWnd&) = delete;
  CVTTSWnd& operator=(const CVTTSWnd&) = delete;

  plat::HWND hwnd() const { return hwnd_; }
  CSpeechControl& Controller() { return controller_; }
  bool SessionActive() const { return sessionActive_.load(); }
  // The period timer 1001 was last armed with, 0 when it is not armed.
  int FeedTimerPeriod() const { return timerPeriod_.load(); }

 private:
  plat::LRESULT Proc(plat::HWND hwnd, unsigned message, plat::WPARAM wParam, plat::LPARAM lParam);
  void OnSpeak(const SpeakRequest& request);
  void StartRequest(const SpeakRequest& request);
  void OnStop(CSpCl* requester);
  void OnTimer();
  void OnStarted();
  void OnFinished();
  void OnFailed(int failure);
  void OnWord(WordPositionRecord* record);
  void OnRemoveClient(CSpCl* client);
  void FeedWhileReady();
  void ArmFeedTimer(int ms);
  void KillFeedTimer();
  CSpCl* HeadClient() const { return clientQueue_.empty() ? nullptr : clientQueue_.front().client; }
  // The request the interruption rule protects: the one being spoken, or one
  // handed over whose audio has not begun yet and that no stop has ended.
  // Null when there is none.
  const ClientQueueEntry* CurrentRequest() const;
  // Ends the wait for stopped requests whose engine never reported them:
  // each client still in the queue hears "finished".
  void FinishUnreported();
  // Tells each client of the entries "finished", as the end of a stopped
  // request does.
  void TellFinished(std::deque<ClientQueueEntry> entries);

  XmlConfig* config_;
  const unsigned stopFinishWaitMs_;
  std::deque<ClientQueueEntry> clientQueue_;
  std::unique_ptr<ReadingJob> job_;
  bool speaking_ = false;
  std::atomic<bool> sessionActive_{false};
  std::atomic<int> timerPeriod_{0};
  // Requests that arrive while a request waits for the previous one to
  // finish are held and started in order afterwards, so none is lost.
  // The caller's abbreviation list is copied: the caller has returned by
  // the time a held request starts.
  struct HeldRequest {
    SpeakRequest request;
    std::vector<std::u16string> abbreviations;
  };
  bool waitingForStop_ = false;
  // At most one: a newer held request ends the one before it.
  std::deque<HeldRequest> deferred_;
  // The client of the request being started, while it waits for the request
  // it stopped; and the entries being told "finished". A client's removal
  // clears it in both.
  CSpCl* startingClient_ = nullptr;
  std::deque<ClientQueueEntry> telling_;
  // Set when a "finished" empties the client queue; a new request waits on
  // it for the request it stopped.
  plat::Event queueEmptied_{plat::Event::Kind::AutoReset};
  // The request whose client was last told that it cannot be heard.
  ClientQueueEntry toldFailure_;
  CSpeechControl controller_;
  plat::HWND hwnd_ = nullptr;
};

class CVTTSThread : public CVoiceSource {
 public:
  explicit CVTTSThread(VoiceRegistry& registry = VoiceRegistry::Process());
  ~CVTTSThread() override;
  CVTTSThread(const CVTTSThread&) = delete;
  CVTTSThread& operator=(const CVTTSThread&) = delete;

  // Before the thread runs.
  int SetStartParameters(CDictionarySet* dictionary, int voice, int volume, int speed);
  void SetLanguageManager(CLanguageManager* manager) { languageManager_ = manager; }
  // The configuration document the break sound is read from (may be null).
  void SetConfig(XmlConfig* config) { config_ = config; }
  // How long a new request waits for the request it stopped to report
  // "finished" before it starts anyway: kStopFinishWaitMs unless set before
  // the thread runs (a test that must not see the wait run out meanwhile).
  void SetStopFinishWait(unsigned ms) { stopFinishWaitMs_ = ms; }

  // Creates the thread suspended, runs it and waits without limit until its
  // start has finished. False when it could not be started or its start
  // voice could not be selected (the thread has then ended).
  bool Start();
  bool InitFailed() const { return initFailed_.load(); }
  // Asks the thread to end and waits up to timeoutMs; true when it ended.
  // A thread still running is not given up: the destructor waits for it.
  bool Quit(unsigned timeoutMs);

  // Takes a client out of the thread's queues (see CSpCl::Unregister): it
  // hears nothing more, its requests in progress are spoken without it and
  // its chained requests (1078) still waiting are dropped.
  void RemoveClient(CSpCl* client);

  // `onFirstUse`: the voice is loaded when it is first needed (VoiceDirectory).
  int SelectVoice(int index, bool onFirstUse = false);
  int Stop(CSpCl* client);
  int GetParamMask();
  int GetDialogMask();
  int GetParam(int type, int which);
  int GetVoiceCount();
  int ShowEngineDialog(void* parent, int kind);
  int GetVoiceRecord(int index, VoiceInfo* out);
  int GetVoiceInfo(VoiceInfoQuery* query);
  bool IsClientSpeaking(CSpCl* client, int requestId);
  bool IsSpeaking();
  // True while a request is spoken, handed over with its audio still to
  // come, held until the one it stopped has finished, or chained (1078) and
  // not yet taken: the thread is busy even before the engine reports a start.
  bool HasSpeech();
  bool GetCurrentClient(CSpCl** client, int* requestId);
  bool IsSessionStopped();
  int SetParam(int type, int value, CSpCl* client);
  int SetMasterVolume(int percent, CSpCl* client);
  int Speak(const std::u16string& text, CSpCl* client, CDictionarySet* dictionary,
            const std::vector<std::u16string>* abbreviations, int paragraphPauseMs, int requestId,
            int* status);
  int NextRequestId(int requested);
  // Handles a posted 1078 record and frees it in every case.
  void OnQueuedSpeak(SpeakRequest* request);
  // Posts a 1078 record to the thread (a client chaining a request from its
  // "finished" notification); the record is freed when it cannot be delivered.
  bool PostQueuedSpeak(std::unique_ptr<SpeakRequest> request);

  int VoiceIndex() const { return voiceIndex_.load(); }
  int MasterVolume() const { return masterVolume_.load(); }
  // The hidden window while the thread runs; for tests that drive its timer.
  plat::HWND Window() const { return hwnd_.load(); }
  CVTTSWnd* WindowObject() const { return window_.load(); }

  int CountVoices() override { return GetVoiceCount(); }
  bool ReadVoiceRecord(int index, VoiceInfo* out) override { return GetVoiceRecord(index, out) == 0; }

 private:
  int Run();
  // The request a newcomer has to be allowed to interrupt (see
  // CVTTSWnd::CurrentRequest); false when there is none.
  bool CurrentRequest(CSpCl** client, int* requestId);
  bool InitInstance();
  void ExitInstance();
  plat::LRESULT Send(unsigned message, plat::WPARAM wParam, plat::LPARAM lParam);

  VoiceRegistry& registry_;
  // Lets the clients that spoke through this thread leave it; cleared first
  // when the thread object goes.
  std::shared_ptr<CSpeakerLink> link_;
  // Chained requests (1078) posted and not yet handled, per client, and the
  // clients removed while theirs wait: those records are dropped.
  std::mutex queuedLock_;
  std::unordered_map<CSpCl*, int> queuedCount_;
  std::unordered_set<CSpCl*> removed_;
  std::unique_ptr<plat::Thread> thread_;
  std::atomic<CVTTSWnd*> window_{nullptr};  // made and destroyed on the speaking thread
  std::atomic<plat::HWND> hwnd_{nullptr};
  CLanguageManager* languageManager_ = nullptr;
  XmlConfig* config_ = nullptr;
  CDictionarySet* startDictionary_ = nullptr;
  unsigned stopFinishWaitMs_ = kStopFinishWaitMs;
  int startVolume_ = 100;
  int startVoice_ = 1;
  int startSpeed_ = 0;
  std::atomic<bool> initFailed_{false};
  plat::Event initEvent_{plat::Event::Kind::AutoReset};
  std::atomic<int> voiceIndex_{-1};
  std::atomic<int> masterVolume_{100};
  std::atomic<int> requestCounter_{100};
  int hookId_ = 0;
};

// The speaking thread as the reader's parts reach it from any thread (the
// plug-ins' threads, the remote control's connections, the windows). Its
// owner, the main dialog, puts the thread here while it runs and takes it out
// before it stops it; a caller takes the thread for the length of one call
// (Get), so a thread its owner stops and lets go meanwhile lives until every
// such call has ended. Empty before the thread starts and after it ended.
class CSpeechThreadSlot {
 public:
  CSpeechThreadSlot() = default;
  explicit CSpeechThreadSlot(std::shared_ptr<CVTTSThread> thread) : thread_(std::move(thread)) {}
  CSpeechThreadSlot(const CSpeechThreadSlot&) = delete;
  CSpeechThreadSlot& operator=(const CSpeechThreadSlot&) = delete;

  // The thread, or null; the caller holds it while it uses it.
  std::shared_ptr<CVTTSThread> Get() const {
    std::lock_guard<std::mutex> hold(lock_);
    return thread_;
  }
  void Set(std::shared_ptr<CVTTSThread> thread) {
    std::lock_guard<std::mutex> hold(lock_);
    thread_.swap(thread);
  }
  // Empties the slot, handing the thread it held to the caller.
  std::shared_ptr<CVTTSThread> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::move(thread_);
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<CVTTSThread> thread_;
};
