#include "reader/speech/thread/speech_thread.h"

#include "platform/log.h"
#include "platform/text.h"
#include "platform/waveout.h"
#include "reader/core/xml_config.h"
#include "reader/speech/voices/language_manager.h"

using plat::LPARAM;
using plat::LRESULT;
using plat::WPARAM;

namespace {
constexpr const char* kSpeakingThreadLog = "speaking thread";
}  // namespace

int CanInterrupt(CSpCl* current, int requestId, CSpCl* newcomer, bool playSound, XmlConfig* config) {
  if (!current) return 1;
  if (!newcomer) return -1;
  if (requestId == -1) requestId = current->lastRequestId.load();
  bool allowed;
  if (current->PriorityEqual(*newcomer))
    allowed = requestId == newcomer->lastRequestId.load() || current->interruptible.load();
  else
    allowed = !current->PriorityLess(*newcomer);
  if (allowed) return 1;
  if (playSound && newcomer->notifyBySound.load()) PlayBreakSound(config);
  return -1;
}

bool PlayBreakSound(XmlConfig* config) {
  if (!config) return false;
  XmlConfigElement sounds = config->GetRoot().GetElement(u"sounds", false);
  int on = 0;
  if (!sounds.IsValid() || !sounds.GetInt(u"on", &on) || on != 1) return false;
  XmlConfigElement notify = sounds.GetElement(u"breakNotify", false);
  std::u16string file;
  on = 0;
  if (!notify.IsValid() || !notify.GetString(u"file", &file) || file.empty() || !notify.GetInt(u"on", &on) ||
      on != 1)
    return false;
  // Asynchronous and without a default sound; a sound that cannot be played
  // is logged and otherwise ignored.
  try {
    plat::PlaySoundAsync(std::filesystem::path(plat::U16ToUtf8(file)));
  } catch (const std::exception& e) {
    plat::LogWarning(kSpeakingThreadLog, "break sound: %s", e.what());
    return false;
  }
  return true;
}

// ---- The window ----------------------------------------------------------------

CVTTSWnd::CVTTSWnd(VoiceRegistry& registry, XmlConfig* config, unsigned stopFinishWaitMs)
    : config_(config), stopFinishWaitMs_(stopFinishWaitMs), controller_(registry) {
  hwnd_ = plat::CreateMsgWindow(
      [this](plat::HWND h, plat::UINT m, WPARAM w, LPARAM l) { return Proc(h, m, w, l); });
  controller_.SetWindow(hwnd_);
}

CVTTSWnd::~CVTTSWnd() {
  plat::DestroyWindow(hwnd_);
  job_.reset();
}

LRESULT CVTTSWnd::Proc(plat::HWND hwnd, unsigned message, WPARAM wParam, LPARAM lParam) {
  VoiceDirectory& engines = controller_.Engines();
  switch (message) {
    case kMsgSpeechStarted:
      OnStarted();
      return 0;
    case kMsgSpeechFinished:
      OnFinished();
      return 0;
    case kMsgSpeechFailed:
      OnFailed(int(wParam));
      return 0;
    case kMsgRemoveClient:
      OnRemoveClient(reinterpret_cast<CSpCl*>(wParam));
      return 0;
    case kMsgSpeechWord:
      OnWord(reinterpret_cast<WordPositionRecord*>(wParam));
      return 0;
    case kMsgSpeak:
      OnSpeak(*reinterpret_cast<const SpeakRequest*>(wParam));
      return 0;
    case kMsgStop:
      OnStop(reinterpret_cast<CSpCl*>(wParam));
      return 0;
    case kMsgSelectVoice:
      return lParam ? engines.SelectVoiceOnFirstUse(int(wParam)) : engines.SelectVoice(int(wParam));
    case kMsgSetParam:
      return engines.SetParam(int(wParam), int(lParam));
    case kMsgGetParam:
      return engines.GetParam(int(wParam), int(lParam));
    case kMsgParamMask:
      return engines.GetParamMask();
    case kMsgDialogMask:
      return engines.GetDialogMask();
    case kMsgVoiceCount:
      return engines.GetVoiceCount();
    case kMsgShowDialog:
      return engines.ShowDialog(reinterpret_cast<void*>(wParam), int(lParam));
    case kMsgVoiceInfo: {
      auto* q = reinterpret_cast<VoiceInfoQuery*>(wParam);
      if (!q) return -1;
      return engines.GetVoiceInfo(q->index, q->engineType, q->description, q->descriptionSize, q->name,
                                  q->nameSize, q->vendor, q->vendorSize, q->dialogMask);
    }
    case kMsgVoiceRecord:
      return engines.GetVoiceRecord(int(wParam), reinterpret_cast<VoiceInfo*>(lParam));
    case kMsgCurrentClient: {
      if (!speaking_ || clientQueue_.empty()) return 0;
      if (auto** client = reinterpret_cast<CSpCl**>(wParam)) *client = clientQueue_.front().client;
      if (auto* id = reinterpret_cast<int*>(lParam)) *id = clientQueue_.front().requestId;
      return 1;
    }
    case kMsgCurrentRequest: {
      const ClientQueueEntry* current = CurrentRequest();
      if (!current) return 0;
      if (auto** client = reinterpret_cast<CSpCl**>(wParam)) *client = current->client;
      if (auto* id = reinterpret_cast<int*>(lParam)) *id = current->requestId;
      return 1;
    }
    case kMsgIsSpeaking:
      return speaking_ ? 1 : 0;
    case kMsgHasSpeech: {
      // A request handed over counts while its sentences are still to be
      // fed or heard; one whose text gave the engine nothing (or whose end
      // the engine never reported) is no speech to wait for.
      const bool toCome = job_ || controller_.QueuedItems() > 0;
      return speaking_ || waitingForStop_ || !deferred_.empty() || (CurrentRequest() && toCome) ? 1 : 0;
    }
    case kMsgIsClientSpeaking: {
      if (!speaking_ || clientQueue_.empty()) return 0;
      const ClientQueueEntry& head = clientQueue_.front();
      const int id = int(lParam);
      return head.client == reinterpret_cast<CSpCl*>(wParam) && (id == -1 || id == head.requestId) ? 1 : 0;
    }
    case plat::WM_TIMER:
      if (wParam == kFeedTimer) OnTimer();
      return plat::DefWindowProc(hwnd, message, wParam, lParam);
    default:
      return plat::DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void CVTTSWnd::OnSpeak(const SpeakRequest& request) {
  if (waitingForStop_) {
    // A request sent while an earlier one waits for the stopped request to
    // finish: starting it here would be undone by the earlier one, which
    // empties the client queue, and its client would never hear "finished".
    // Only the newest held request is ever heard (each one started would be
    // stopped at once by the next), so the older ones end here as a stop
    // ends them, with "finished": the list never holds more than one, and a
    // burst of requests costs no stop-wait per request.
    HeldRequest held{request, {}};
    if (request.abbreviations) {
      held.abbreviations = *request.abbreviations;
      held.request.abbreviations = &held.abbreviations;
    }
    std::deque<ClientQueueEntry> superseded;
    for (const HeldRequest& old : deferred_)
      superseded.push_back({old.request.client, old.request.requestId});
    deferred_.clear();
    deferred_.push_back(std::move(held));
    TellFinished(std::move(superseded));
    return;
  }
  StartRequest(request);
  while (!deferred_.empty()) {
    HeldRequest next = std::move(deferred_.front());
    deferred_.pop_front();
    if (next.request.abbreviations) next.request.abbreviations = &next.abbreviations;
    StartRequest(next.request);
  }
}

void CVTTSWnd::StartRequest(const SpeakRequest& request) {
  // The caller weighed its request against the one current when it asked;
  // another may have been handed over since (from another thread, before
  // this request arrived here). The priority rules are weighed again against
  // that one (a stopped one protects nothing): a request that may not take
  // its place is not spoken, and its client hears "finished" as for a
  // request a stop has ended.
  if (const ClientQueueEntry* current = CurrentRequest();
      current && current->client && !current->stopped && request.client &&
      CanInterrupt(current->client, request.requestId, request.client, false, config_) != 1) {
    plat::LogDebug(kSpeakingThreadLog, "request %d gives way to request %d handed over before it",
                   request.requestId, current->requestId);
    TellFinished({{request.client, request.requestId}});
    return;
  }
  // The client may leave while this waits for the stopped request: its
  // removal clears this copy, so a client that is gone never enters the queue.
  startingClient_ = request.client;
  if (!clientQueue_.empty()) {
    // The requests before it are ended here as a stop ends them.
    for (ClientQueueEntry& entry : clientQueue_) entry.stopped = true;
    controller_.StopAll();
    if (!clientQueue_.empty()) {
      // Let the stopped request's "finished" (1069) through, handling the
      // thread's messages meanwhile; a quit request ends the wait and stays
      // pending for the thread's loop.
      waitingForStop_ = true;
      queueEmptied_.Reset();
      plat::WaitWithPump(queueEmptied_, stopFinishWaitMs_);
      waitingForStop_ = false;
    }
    if (!clientQueue_.empty()) {
      plat::LogDebug("speech", "the stopped request did not finish within %u ms", stopFinishWaitMs_);
      FinishUnreported();
    }
  }
  clientQueue_.push_back({startingClient_, request.requestId});
  startingClient_ = nullptr;
  controller_.ReleaseJob(job_);
  job_ = controller_.CreateJob(request.text, request.dictionary, request.abbreviations,
                               request.paragraphPauseMs);
  FeedWhileReady();
}

const ClientQueueEntry* CVTTSWnd::CurrentRequest() const {
  if (clientQueue_.empty()) return nullptr;
  if (speaking_) return &clientQueue_.front();
  // Handed over, its audio still to come: a request of a lower priority
  // must not take its place, however soon after it arrives.
  const ClientQueueEntry& newest = clientQueue_.back();
  return newest.stopped ? nullptr : &newest;
}

void CVTTSWnd::FinishUnreported() {
  // An engine that drops what it had not begun yet reports nothing of it;
  // its clients are told here, so that none waits for ever. What they hear
  // is what a stop promises: "finished" (nothing for a silentOnStop client,
  // whose entry the stop has cleared).
  std::deque<ClientQueueEntry> unreported;
  unreported.swap(clientQueue_);
  speaking_ = false;
  toldFailure_ = {};
  TellFinished(std::move(unreported));
}

void CVTTSWnd::TellFinished(std::deque<ClientQueueEntry> entries) {
  // Kept where a client's removal finds them: one entry's notification may
  // handle messages, and a client that left meanwhile hears nothing more.
  for (ClientQueueEntry& entry : entries) telling_.push_back(entry);
  while (!telling_.empty()) {
    const ClientQueueEntry entry = telling_.front();
    telling_.pop_front();
    if (entry.client) entry.client->OnSpeechNotify(kNotifyFinished, kEndedByStop, -1, entry.requestId);
  }
}

void CVTTSWnd::FeedWhileReady() {
  int result;
  do {
    result = controller_.FeedNextSentence(job_.get());
  } while (result == 1);
  if (result == 0)
    ArmFeedTimer(controller_.QueuedItems() >= kSlowFeedItems ? kSlowFeedPeriodMs : kFeedPeriodMs);
  else
    controller_.ReleaseJob(job_);
}

void CVTTSWnd::OnTimer() {
  // With the queue full nothing is fed and the timer keeps its period.
  if (controller_.QueuedItems() >= kFullFeedItems) return;
  KillFeedTimer();
  FeedWhileReady();
}

void CVTTSWnd::ArmFeedTimer(int ms) {
  plat::SetTimer(hwnd_, kFeedTimer, unsigned(ms));
  timerPeriod_.store(ms);
}

void CVTTSWnd::KillFeedTimer() {
  plat::KillTimer(hwnd_, kFeedTimer);
  timerPeriod_.store(0);
}

void CVTTSWnd::OnStop(CSpCl* requester) {
  if (!requester || requester->mute.load()) return;
  if (const ClientQueueEntry* current = CurrentRequest()) {
    if (!current->client) return;
    if (CanInterrupt(current->client, -1, requester, false, config_) != 1) return;
  }
  // Everything queued is stopped below; a silentOnStop client will hear no
  // "finished" of it.
  for (ClientQueueEntry& entry : clientQueue_) {
    if (entry.client && entry.client->silentOnStop.load()) entry.client = nullptr;
    entry.stopped = true;
  }
  sessionActive_.store(false);
  KillFeedTimer();
  controller_.StopAll();
}

void CVTTSWnd::OnStarted() {
  speaking_ = true;
  sessionActive_.store(true);
  if (clientQueue_.empty()) return;
  const ClientQueueEntry head = clientQueue_.front();
  // The first word follows from the engine, at its real offset and with its
  // length: every engine reports the words of each text it is given, the
  // first included, so "started" is not followed by a word of its own.
  if (head.client) head.client->OnSpeechNotify(kNotifyStarted, 0, -1, head.requestId);
}

void CVTTSWnd::OnFinished() {
  speaking_ = false;
  if (clientQueue_.empty()) return;
  const ClientQueueEntry head = clientQueue_.front();
  clientQueue_.pop_front();
  if (clientQueue_.empty()) queueEmptied_.Set();
  // A later request may carry the same number: its failure is told again.
  if (head.client == toldFailure_.client && head.requestId == toldFailure_.requestId) toldFailure_ = {};
  if (head.client)
    head.client->OnSpeechNotify(kNotifyFinished, head.stopped ? kEndedByStop : kEndedWhole, -1,
                                head.requestId);
}

void CVTTSWnd::OnFailed(int failure) {
  const ClientQueueEntry head = clientQueue_.empty() ? ClientQueueEntry{} : clientQueue_.front();
  if (!head.client) {
    plat::LogDebug("speech", "speech that cannot be heard, and no client to tell (failure %d)", failure);
    return;
  }
  // Engines report a failing output for each sentence they are given; the
  // client hears of it once a request.
  if (head.client == toldFailure_.client && head.requestId == toldFailure_.requestId) return;
  toldFailure_ = head;
  head.client->OnSpeechNotify(kNotifyFailed, failure, -1, head.requestId);
}

void CVTTSWnd::OnRemoveClient(CSpCl* client) {
  if (!client) return;
  if (toldFailure_.client == client) toldFailure_ = {};
  for (ClientQueueEntry& entry : clientQueue_)
    if (entry.client == client) entry.client = nullptr;
  for (HeldRequest& held : deferred_)
    if (held.request.client == client) held.request.client = nullptr;
  for (ClientQueueEntry& entry : telling_)
    if (entry.client == client) entry.client = nullptr;
  if (startingClient_ == client) startingClient_ = nullptr;
}

void CVTTSWnd::OnWord(WordPositionRecord* record) {
  std::unique_ptr<WordPositionRecord> owned(record);
  if (!owned || clientQueue_.empty()) return;
  const ClientQueueEntry head = clientQueue_.front();
  if (head.client) head.client->OnSpeechNotify(kNotifyWord, owned->offset, owned->length, head.requestId);
}

// ---- The thread ----------------------------------------------------------------

CVTTSThread::CVTTSThread(VoiceRegistry& registry)
    : registry_(registry), link_(std::make_shared<CSpeakerLink>([this](CSpCl* c) { RemoveClient(c); })) {}

CVTTSThread::~CVTTSThread() {
  // Clients that go from now on have nobody to leave; one leaving right now
  // is waited for.
  link_->Clear();
  if (!thread_) return;
  // The thread runs on this object's members: it is waited for, however
  // long it takes, never left running on a destroyed object.
  if (!Quit(kSlowQuitMs)) {
    plat::LogWarning(kSpeakingThreadLog, "still ending after %u ms; waiting for it", kSlowQuitMs);
    thread_->Join(plat::INFINITE);
  }
}

int CVTTSThread::SetStartParameters(CDictionarySet* dictionary, int voice, int volume, int speed) {
  startDictionary_ = dictionary;
  startVoice_ = voice;
  startVolume_ = volume;
  startSpeed_ = speed;
  return 0;
}

bool CVTTSThread::Start() {
  std::string error;
  thread_ = plat::Thread::CreateSuspended(
      "speaking", [this] { return Run(); }, &error);
  if (!thread_) {
    plat::LogError(kSpeakingThreadLog, "%s", error.c_str());
    initFailed_.store(true);
    return false;
  }
  thread_->Resume();
  initEvent_.Wait();
  return !initFailed_.load();
}

bool CVTTSThread::Quit(unsigned timeoutMs) {
  if (!thread_) return true;
  plat::PostThreadMessage(thread_->id(), plat::WM_QUIT, 0, 0);
  if (!thread_->Join(timeoutMs)) return false;
  thread_.reset();
  return true;
}

void CVTTSThread::RemoveClient(CSpCl* client) {
  if (!client) return;
  {
    // Marked first: a chained request may be taken right after the removal.
    std::lock_guard<std::mutex> hold(queuedLock_);
    if (queuedCount_.count(client)) removed_.insert(client);
  }
  // Synchronous: the window handles it between notifications, so on return
  // none is in progress (unless this is called from inside one).
  Send(kMsgRemoveClient, reinterpret_cast<WPARAM>(client), 0);
}

bool CVTTSThread::InitInstance() {
  CVTTSWnd* window = new CVTTSWnd(registry_, config_, stopFinishWaitMs_);
  window_.store(window);
  if (!window->hwnd()) return false;
  hwnd_.store(window->hwnd());
  window->Controller().SetDictionary(startDictionary_);
  if (SelectVoice(startVoice_) == -1) return false;
  SetParam(kParamVolume, startVolume_, nullptr);
  SetParam(kParamSpeed, startSpeed_, nullptr);
  return true;
}

int CVTTSThread::Run() {
  hookId_ = plat::AddPreTranslateHook([this](plat::MSG& msg) {
    if (msg.hwnd || msg.message != kMsgQueuedSpeak) return false;
    OnQueuedSpeak(reinterpret_cast<SpeakRequest*>(msg.wParam));
    return true;
  });
  const bool ok = InitInstance();
  if (!ok) initFailed_.store(true);
  initEvent_.Set();
  if (ok) plat::RunMessageLoop();
  ExitInstance();
  plat::RemovePreTranslateHook(hookId_);
  return 0;
}

void CVTTSThread::ExitInstance() {
  // Messages still queued for the thread itself: free the records of queued
  // speak requests, and any other record through its deleter.
  plat::MSG msg;
  while (plat::PeekMessage(&msg, plat::kThreadMessagesOnly, 0, 0, plat::PM_REMOVE)) {
    if (msg.message == plat::WM_QUIT) break;
    if (msg.message == kMsgQueuedSpeak)
      delete reinterpret_cast<SpeakRequest*>(msg.wParam);
    else if (msg.onDrop)
      msg.onDrop(msg.wParam, msg.lParam);
  }
  hwnd_.store(nullptr);
  delete window_.exchange(nullptr);
}

LRESULT CVTTSThread::Send(unsigned message, WPARAM wParam, LPARAM lParam) {
  const plat::HWND hwnd = hwnd_.load();
  return hwnd ? plat::SendMessage(hwnd, message, wParam, lParam) : 0;
}

int CVTTSThread::SelectVoice(int index, bool onFirstUse) {
  const int result = int(Send(kMsgSelectVoice, WPARAM(index), onFirstUse ? 1 : 0));
  voiceIndex_.store(result == 0 ? index : -1);
  if (languageManager_) languageManager_->OnVoiceSelected(this, voiceIndex_.load(), true);
  return result;
}

int CVTTSThread::Stop(CSpCl* client) {
  Send(kMsgStop, reinterpret_cast<WPARAM>(client), 0);
  return 0;
}

int CVTTSThread::GetParamMask() { return int(Send(kMsgParamMask, 0, 0)); }
int CVTTSThread::GetDialogMask() { return int(Send(kMsgDialogMask, 0, 0)); }
int CVTTSThread::GetParam(int type, int which) {
  return int(Send(kMsgGetParam, WPARAM(type), LPARAM(which)));
}
int CVTTSThread::GetVoiceCount() { return int(Send(kMsgVoiceCount, 0, 0)); }

int CVTTSThread::ShowEngineDialog(void* parent, int kind) {
  const plat::HWND hwnd = hwnd_.load();
  if (!hwnd) return 0;
  plat::PostMessage(hwnd, kMsgShowDialog, reinterpret_cast<WPARAM>(parent), LPARAM(kind));
  return 0;
}

int CVTTSThread::GetVoiceRecord(int index, VoiceInfo* out) {
  return hwnd_.load() ? int(Send(kMsgVoiceRecord, WPARAM(index), reinterpret_cast<LPARAM>(out))) : -1;
}

int CVTTSThread::GetVoiceInfo(VoiceInfoQuery* query) {
  return hwnd_.load() ? int(Send(kMsgVoiceInfo, reinterpret_cast<WPARAM>(query), 0)) : -1;
}

bool CVTTSThread::IsClientSpeaking(CSpCl* client, int requestId) {
  return Send(kMsgIsClientSpeaking, reinterpret_cast<WPARAM>(client), LPARAM(requestId)) != 0;
}

bool CVTTSThread::IsSpeaking() { return Send(kMsgCurrentClient, 0, 0) != 0; }

bool CVTTSThread::HasSpeech() {
  {
    // A chained request posted and not yet taken is speech on its way too.
    std::lock_guard<std::mutex> hold(queuedLock_);
    if (!queuedCount_.empty()) return true;
  }
  return Send(kMsgHasSpeech, 0, 0) != 0;
}

bool CVTTSThread::GetCurrentClient(CSpCl** client, int* requestId) {
  return Send(kMsgCurrentClient, reinterpret_cast<WPARAM>(client), reinterpret_cast<LPARAM>(requestId)) != 0;
}

bool CVTTSThread::CurrentRequest(CSpCl** client, int* requestId) {
  return Send(kMsgCurrentRequest, reinterpret_cast<WPARAM>(client), reinterpret_cast<LPARAM>(requestId)) != 0;
}

bool CVTTSThread::IsSessionStopped() {
  CVTTSWnd* window = window_.load();
  return window && hwnd_.load() && !window->SessionActive();
}

int CVTTSThread::SetParam(int type, int value, CSpCl* client) {
  if (!hwnd_.load()) return 0;
  CSpCl* current = nullptr;
  if (CurrentRequest(&current, nullptr)) {
    if (!current) return -1;
    if (CanInterrupt(current, -1, client, false, config_) != 1) return -1;
  }
  return int(Send(kMsgSetParam, WPARAM(type), LPARAM(value)));
}

int CVTTSThread::SetMasterVolume(int percent, CSpCl* client) {
  masterVolume_.store(percent);
  CSpCl* current = nullptr;
  CSpCl* target = GetCurrentClient(&current, nullptr) && current ? current : client;
  const int scale = target ? target->volumeScale.load() : 100;
  SetParam(kParamVolume, scale * percent / 100, client);
  return 0;
}

int CVTTSThread::NextRequestId(int requested) {
  if (requested >= 0) return requested;
  return requestCounter_.fetch_add(1);
}

int CVTTSThread::Speak(const std::u16string& text, CSpCl* client, CDictionarySet* dictionary,
                       const std::vector<std::u16string>* abbreviations, int paragraphPauseMs, int requestId,
                       int* status) {
  if (status) *status = -1;
  if (!hwnd_.load()) return 0;
  const int id = NextRequestId(requestId);
  if (!client || client->mute.load()) return id;
  // A request handed over just before, whose audio has not begun yet, is
  // protected as one being spoken: otherwise any newcomer would stop it.
  CSpCl* current = nullptr;
  if (CurrentRequest(&current, nullptr)) {
    if (CanInterrupt(current, id, client, true, config_) != 1) return id;
    Send(kMsgStop, reinterpret_cast<WPARAM>(current), 0);
  }
  SpeakRequest request;
  request.text = text;
  request.dictionary = dictionary;
  request.abbreviations = abbreviations;
  request.paragraphPauseMs = paragraphPauseMs;
  request.client = client;
  request.requestId = id;
  client->Remember(link_);
  // Noted before the request goes: on the speaking thread itself (a chained
  // request) the hand-over may wait for a stopped request, and the client
  // may leave meanwhile; nothing of it is touched once it has been sent.
  client->lastRequestId.store(id);
  Send(kMsgSpeak, reinterpret_cast<WPARAM>(&request), 0);
  if (status) *status = 0;
  return id;
}

void CVTTSThread::OnQueuedSpeak(SpeakRequest* request) {
  std::unique_ptr<SpeakRequest> owned(request);
  if (!owned || !owned->client) return;
  {
    std::lock_guard<std::mutex> hold(queuedLock_);
    const bool removed = removed_.count(owned->client) > 0;
    if (auto it = queuedCount_.find(owned->client); it != queuedCount_.end() && --it->second == 0) {
      queuedCount_.erase(it);
      removed_.erase(owned->client);
    }
    if (removed) return;  // its client is gone
  }
  SetParam(kParamVolume, owned->volume, owned->client);
  SetParam(kParamSpeed, owned->speed, owned->client);
  Speak(owned->text, owned->client, owned->dictionary, owned->abbreviations, owned->paragraphPauseMs,
        owned->requestId, nullptr);
}

bool CVTTSThread::PostQueuedSpeak(std::unique_ptr<SpeakRequest> request) {
  if (!thread_ || !request) return false;
  CSpCl* client = request->client;
  if (client) {
    client->Remember(link_);
    std::lock_guard<std::mutex> hold(queuedLock_);
    ++queuedCount_[client];
    removed_.erase(client);  // a live client at this address
  }
  if (plat::PostThreadMessage(thread_->id(), kMsgQueuedSpeak, reinterpret_cast<WPARAM>(request.release()), 0,
                              plat::DeleteWParam<SpeakRequest>()))
    return true;
  if (client) {
    std::lock_guard<std::mutex> hold(queuedLock_);
    if (auto it = queuedCount_.find(client); it != queuedCount_.end() && --it->second == 0)
      queuedCount_.erase(it);
  }
  return false;
}
