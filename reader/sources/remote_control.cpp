#include "reader/sources/remote_control.h"

#include <charconv>
#include <mutex>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/prompter.h"
#include "reader/core/xml_config.h"
#include "reader/sources/local_service.h"
#include "reader/sources/socket_server.h"
#include "reader/sources/sources_common.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/thread/speech_thread.h"

namespace {

constexpr char16_t kCommunication[] = u"communication";
constexpr int kDefaultQueueLimit = 100;
// Texts spoken at once and texts chained from the queue get no extra pause
// between their paragraphs: remote texts are short.
constexpr int kRemoteParagraphPauseMs = 0;
// The engines accept the pitch without effect; "Default" resets it to this.
constexpr int kParamPitch = 4;
constexpr int kDefaultPitch = 100;

// The command names in table order; compared after lower-casing A-Z.
constexpr const char16_t* kCommandNames[CRemoteControlServer::kCommandCount] = {
    u"IsSpeaking", u"SayIt",   u"Vol",     u"Spd",  u"Pause", u"Resume", u"Stop",
    u"Pitch",      u"Default", u"Version", u"Help", u"?",     u"Close",  u"SetBufSize"};

struct ReplyText {
  const char16_t* wide;
  const char* narrow;
  operator RemoteReply() const { return {wide, narrow}; }
};
constexpr ReplyText kOK{u"OK", "OK"};
constexpr ReplyText kERR{u"ERR", "ERR"};
constexpr ReplyText kRANGE{u"RANGE", "RANGE"};
constexpr ReplyText kUNK{u"UNK", "UNK"};
constexpr ReplyText kYES{u"YES", "YES"};
constexpr ReplyText kNO{u"NO", "NO"};
constexpr ReplyText kVERSION{kRemoteVersion, "1.5.1"};

// The help text when the language pack has none (tools and tests).
constexpr char16_t kBuiltInHelp[] =
    u"Commands: IsSpeaking, SayIt|text, Vol|0-100, Spd|-10-10, Pitch|n, Stop, Default, Version, Help, ?, "
    u"SetBufSize|n, Close";

std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s) c = plat::AsciiLower(c);
  return s;
}

bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool IsTrimmed(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }

}  // namespace

bool IsBlankRemoteText(const std::u16string& text) {
  for (char16_t c : text)
    if (!IsTrimmed(c)) return false;
  return true;
}

bool ParseRemoteNumber(const std::u16string& text, int* out) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  std::string digits;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') digits += '-';
    ++i;
  }
  const size_t first = digits.size();
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') digits += char(text[i++]);
  if (digits.size() == first) return false;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  *out = value;
  return true;
}

// ---- CTextQueue ---------------------------------------------------------------

void CTextQueue::Add(const std::u16string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  size_t begin = 0, end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  if (begin == end) return;
  const char16_t last = text[end - 1];
  const bool closed = last == u'.' || last == u',' || last == u';' || last == u'?' || last == u'!';
  // Compared as unsigned numbers: a negative limit never empties the queue
  // by itself; the hard bounds do, whatever the limit.
  std::u16string stored = closed ? text : text + u".";
  if (uint32_t(texts_.size()) + 1 > uint32_t(limit_) || limit_ == 0 ||
      texts_.size() + 1 > size_t(kMaxRemoteQueueTexts) || units_ + stored.size() > kMaxRemoteQueueUnits) {
    texts_.clear();
    units_ = 0;
  }
  units_ += stored.size();
  texts_.push_back(std::move(stored));
}

std::u16string CTextQueue::PopFront() {
  std::lock_guard<std::mutex> hold(lock_);
  if (texts_.empty()) return {};
  std::u16string t = std::move(texts_.front());
  texts_.pop_front();
  units_ -= t.size();
  return t;
}

void CTextQueue::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  texts_.clear();
  units_ = 0;
}

int CTextQueue::GetCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return int(texts_.size());
}

int CTextQueue::SetLimit(int limit) {
  std::lock_guard<std::mutex> hold(lock_);
  limit_ = limit;
  return 1;
}

int CTextQueue::GetLimit() {
  std::lock_guard<std::mutex> hold(lock_);
  return limit_;
}

// ---- CPluginCommand -----------------------------------------------------------

CPluginCommand::CPluginCommand(const CSpeechThreadSlot* speech, RemoteSpeechContext context)
    : speech_(speech), context_(context) {
  SetPriority(1);
  // A stop reaches the speaking thread at once but the engine's "finished"
  // comes after it; immediate mode speaks right after its stop, so the new
  // text must be allowed to replace the executor's own request meanwhile.
  interruptible.store(true);
}

CPluginCommand::~CPluginCommand() {
  // Out of the speaking thread's queues before anything of this object goes:
  // the thread may be about to tell it of a request it still holds.
  Unregister();
}

void CPluginCommand::Speak(const std::u16string& text, int paragraphPauseMs) {
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (!thread || text.empty()) return;
  currentRequest_.store(
      thread->Speak(text, this, context_.dictionary, context_.abbreviations, paragraphPauseMs, -1, nullptr));
}

int CPluginCommand::SayIt(const std::u16string& text) {
  if (!speech_ || text.empty()) return 0;
  const plat::HWND owner = owner_.load();
  plat::LRESULT reading = 0;
  if (owner && plat::SendMessageTimeout(owner, kMsgIsReadingOwnText, 0, 0, 0, kAskOwnerTimeoutMs, &reading) &&
      reading != 0) {
    // The user's own reading wins: the remote text is dropped.
    queue_.Clear();
    return 0;
  }
  queue_.Add(text);
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (!thread) return 0;
  if (queue_.GetLimit() != 0) {
    // It waits for its turn while anything is spoken or handed over: the
    // engine reports its start only later, and texts must not jump the
    // queue meanwhile.
    if (thread->HasSpeech()) return 0;
  } else {
    thread->Stop(this);
  }
  SetVolume(storedVolume_.load());
  SetSpeed(storedSpeed_.load());
  Speak(queue_.PopFront(), kRemoteParagraphPauseMs);
  queue_.Clear();
  return 1;
}

bool CPluginCommand::IsSpeaking() {
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (queue_.GetLimit() != 0 && queue_.GetCount() > 0) {
    // Texts that arrived while another client (a plug-in, the reader) was
    // speaking wait for a "finished" that only our own requests bring: once
    // the thread is free they start here, or a client waiting for "NO" would
    // wait for ever and the texts would never be heard.
    if (thread && !thread->HasSpeech()) {
      SetVolume(storedVolume_.load());
      SetSpeed(storedSpeed_.load());
      Speak(queue_.PopFront(), kRemoteParagraphPauseMs);
    }
    return true;
  }
  return thread && thread->HasSpeech();
}

int CPluginCommand::SetVolume(int value) {
  const std::shared_ptr<CVTTSThread> thread = Thread();
  return thread ? thread->SetParam(kParamVolume, value, this) : -1;
}

int CPluginCommand::SetSpeed(int value) {
  const std::shared_ptr<CVTTSThread> thread = Thread();
  return thread ? thread->SetParam(kParamSpeed, value, this) : -1;
}

int CPluginCommand::SetPitch(int value) {
  const std::shared_ptr<CVTTSThread> thread = Thread();
  return thread ? thread->SetParam(kParamPitch, value, this) : -1;
}

int CPluginCommand::StopAll() {
  queue_.Clear();
  if (const std::shared_ptr<CVTTSThread> thread = Thread()) thread->Stop(this);
  return 1;
}

int CPluginCommand::ResetDefaults() {
  if (const std::shared_ptr<CVTTSThread> thread = Thread()) {
    thread->SetParam(kParamVolume, 100, this);
    thread->SetParam(kParamSpeed, 0, this);
    thread->SetParam(kParamPitch, kDefaultPitch, this);
  }
  storedSpeed_.store(0);
  storedVolume_.store(100);
  return 1;
}

void CPluginCommand::OnSpeechNotify(unsigned message, int, int, int requestId) {
  // Runs on the speaking thread: when the text it spoke for us has finished,
  // the next queued text follows under the same request id, so the chain
  // keeps matching.
  if (message != kNotifyFinished || requestId != currentRequest_.load() || queue_.GetCount() == 0) return;
  const std::shared_ptr<CVTTSThread> thread = Thread();
  if (!thread) return;
  auto record = std::make_unique<SpeakRequest>();
  record->text = queue_.PopFront();
  record->dictionary = context_.dictionary;
  record->abbreviations = context_.abbreviations;
  record->paragraphPauseMs = kRemoteParagraphPauseMs;
  record->client = this;
  record->requestId = requestId;
  record->volume = storedVolume_.load();
  record->speed = storedSpeed_.load();
  // A post fails only when the speaking thread has gone; trying again would
  // never end.
  if (!thread->PostQueuedSpeak(std::move(record)))
    plat::LogWarning(kRemoteLog, "the speaking thread is gone; the queued texts are dropped");
}

// ---- CRemoteControlServer ---------------------------------------------------

CRemoteControlServer::CRemoteControlServer(const CSpeechThreadSlot* speech, XmlConfig* config,
                                           RemoteSpeechContext context)
    : config_(config),
      executor_(std::make_unique<CPluginCommand>(speech, context)),
      socket_(std::make_unique<CSocketServer>(this)),
      idleTimeoutMs_(kRemoteIdleTimeoutMs) {}

void CRemoteControlServer::SetIdleTimeout(int ms) {
  idleTimeoutMs_ = ms;
  socket_->SetIdleTimeout(ms);
}

CRemoteControlServer::~CRemoteControlServer() {
  Stop(nullptr);
  socket_.reset();
  // The speaking thread may still hold requests of the executor: stop them,
  // so it never notifies a client that is gone.
  executor_->silentOnStop.store(true);
  executor_->StopAll();
}

void CRemoteControlServer::Start(plat::HWND owner) {
  running_.store(true);
  owner_.store(owner);
  executor_->SetOwner(owner);
  settings_ = RemoteSettings();
  const XmlConfigElement communication =
      config_ ? config_->GetRoot().GetElement(kCommunication, false) : XmlConfigElement();
  int value = 0;
  communication.GetInt(u"enableSocket", &value);
  settings_.enableSocket = value != 0;
  value = 0;
  communication.GetInt(u"enableDDE", &value);
  settings_.enableDDE = value != 0;
  value = 0;
  communication.GetInt(u"socketAcceptRemote", &value);
  settings_.socketAcceptRemote = value != 0;
  int limit = 0;
  if (communication.GetInt(u"maxBufferSize", &limit))
    executor_->SetQueueLimit(limit);
  else
    communication.SetInt(u"maxBufferSize", kDefaultQueueLimit);
  communication.GetInt(u"socketPort", &settings_.socketPort);
  communication.GetString(u"DDEServiceName", &settings_.ddeServiceName);
  if (settings_.enableSocket) socket_->Start(settings_.socketPort, settings_.socketAcceptRemote);
  if (settings_.enableDDE) StartDdeServer();
}

void CRemoteControlServer::Stop(plat::HWND window) {
  owner_.store(window);
  executor_->SetOwner(window);
  if (settings_.enableDDE) StopDdeServer();
  if (settings_.enableSocket) socket_->Stop();
  running_.store(false);
}

RemoteReply CRemoteControlServer::HelpText() {
  static std::once_flag once;
  static std::u16string wide;
  static std::string narrow;
  std::call_once(once, [] {
    wide = SourcesString(kStrRemoteHelp, kBuiltInHelp);
    narrow = plat::U16ToUtf8(wide);
  });
  return {wide.c_str(), narrow.c_str()};
}

RemoteReply CRemoteControlServer::ExecuteRequest(const std::u16string& request, int* started) {
  const size_t bar = request.find(u'|');
  const std::u16string name = LowerAscii(request.substr(0, bar));
  const std::u16string argument = bar == std::u16string::npos ? std::u16string() : request.substr(bar + 1);
  int command = kCommandCount;
  for (int i = 0; i < kCommandCount; ++i)
    if (name == LowerAscii(kCommandNames[i])) {
      command = i;
      break;
    }
  // The version, the help and "Close" change nothing; every other request
  // runs alone.
  std::unique_lock<std::mutex> hold(requestLock_, std::defer_lock);
  if (command != kVersion && command != kHelp && command != kQuestion && command != kClose) hold.lock();
  int number = 0;
  switch (command) {
    case kVol:
    case kSpd:
    case kPitch:
    case kSetBufSize:
      if (!ParseRemoteNumber(argument, &number)) return kRANGE;
      break;
    default:
      break;
  }
  switch (command) {
    case kIsSpeaking:
      return executor_->IsSpeaking() ? kYES : kNO;
    case kSayIt: {
      // Blanks alone are no text: nothing would be spoken.
      if (IsBlankRemoteText(argument)) return kRANGE;
      const int result = executor_->SayIt(argument);
      if (result == 1 && started) *started = 1;
      return result == 1 ? kOK : result == -1 ? kRANGE : kERR;
    }
    case kVol:
      if (executor_->SetVolume(number) != 0) return kERR;
      executor_->StoreVolume(number);
      return kOK;
    case kSpd:
      if (executor_->SetSpeed(number) != 0) return kERR;
      executor_->StoreSpeed(number);
      return kOK;
    case kPitch:
      return executor_->SetPitch(number) == 0 ? kOK : kERR;
    case kPause:
    case kResume:
      return kERR;
    case kStop:
      if (!started || !*started) return kERR;
      executor_->StopAll();
      *started = 0;
      return kOK;
    case kDefault:
      return executor_->ResetDefaults() == 1 ? kOK : kERR;
    case kVersion:
      return kVERSION;
    case kHelp:
    case kQuestion:
      return HelpText();
    case kClose:
      return {};
    case kSetBufSize:
      return executor_->SetQueueLimit(number) == 1 ? kOK : kERR;
    default:
      return kUNK;
  }
}

void CRemoteControlServer::ShowError(const std::u16string& message, plat::HWND) {
  plat::LogError(kRemoteLog, "%s", plat::U16ToUtf8(message).c_str());
  CPrompt prompt = CPrompt::Text(message, plat::MB_OK | plat::MB_ICONERROR);
  prompt.captionId = kStrRemoteErrorCaption;
  Prompter().Show(prompt);
}

bool CRemoteControlServer::StartDdeServer() {
  if (dde_) return true;
  dde_ = std::make_unique<CLocalServiceThread>(this, settings_.ddeServiceName);
  dde_->SetIdleTimeout(idleTimeoutMs_);
  if (dde_->Start()) return true;
  // The service's thread has ended; its failure is told here, on the thread
  // that starts the server (the UI thread).
  const std::u16string failure = dde_->StartFailure();
  if (!failure.empty()) ShowError(failure, owner_.load());
  return false;
}

void CRemoteControlServer::StopDdeServer() { dde_.reset(); }

std::string CRemoteControlServer::LocalServicePath() const { return dde_ ? dde_->Path() : std::string(); }
