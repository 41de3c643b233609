#include "reader/home/home_reading.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/reader_log.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_words.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/speech/voices/language_manager.h"

using namespace home;

namespace {

bool HasLetterOrDigit(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return speech::IsAlnumChar(c); });
}

// A character nothing is read of: the Unicode white space (the user's locale
// is not asked, as its tables leave the no-break spaces out) and the
// invisible marks of no width (a byte-order mark left inside a text among
// them).
bool IsBlankChar(char16_t c) {
  switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || (c >= 0x2000 && c <= 0x200D);
  }
}

// A text of nothing but blanks is no text to read, as an empty one is.
bool IsBlank(const std::u16string& text) { return std::all_of(text.begin(), text.end(), IsBlankChar); }

}  // namespace

CHomeReading::CHomeReading(const HomeDependencies& deps, IHomeWindow& home, CHomeFaces& faces,
                           CHomeWords& words)
    : deps_(deps), home_(home), faces_(faces), words_(words) {
  SetPriority(kDialogPriority);
}

CHomeReading::~CHomeReading() {
  StopEvents();
  QuitAndWait();
}

XmlConfigElement CHomeReading::Synth() const { return deps_.config->GetRoot().GetElement(u"synth", true); }

CReadingPanelModel* CHomeReading::PanelOf(int tab) { return faces_.Tabs().GetTabPanel(tab); }

// ---- The speaking thread ------------------------------------------------------

bool CHomeReading::StartThread(int voice, int volume) {
  auto thread = std::make_shared<CVTTSThread>(*deps_.voices);
  thread->SetLanguageManager(deps_.languages);
  thread->SetConfig(deps_.config);
  // The start speed is 0: the configured speed goes with every request.
  thread->SetStartParameters(&words_.Set(), voice, volume, 0);
  const bool ok = thread->Start();
  owner_ = std::move(thread);
  thread_ = owner_.get();
  slot_.Set(owner_);
  return ok;
}

void CHomeReading::SelectCurrentVoice() {
  if (!deps_.languages || !thread_) return;
  languageVoices_.Build(thread_, *deps_.languages, deps_.config);
  int configured = -1, language = -1, preferred = -1;
  CVoiceDescription description;
  const XmlConfigElement synth = Synth();
  if (!LoadCurrentVoice(deps_.config, languageVoices_, &configured)) {
    // A configuration that names no voice yet (the first start) reads with
    // the interface language's voice.
    if (synth.GetElement(u"synthName", false).IsValid() ||
        !languageVoices_.GetDefaultVoice(DefaultUiLanguage(deps_.languages->Environment()), &preferred))
      return;
  } else if (!languageVoices_.GetVoice(configured, &description, &language) ||
             !languageVoices_.GetDefaultVoice(language, &preferred)) {
    return;
  }
  int no = 0;
  synth.GetInt(u"no", &no);
  // The language's default voice is the one to read with.
  if (preferred != no) {
    synth.SetInt(u"no", preferred);
    thread_->SelectVoice(preferred);
  }
}

void CHomeReading::Start() {
  notify_.store(home_.Window());
  speakSettings_ = deps_.memory->GetRoot().GetElement(u"speakSettings", true);
  // Sentences are cut knowing the abbreviations.
  segments_.SetAbbreviations(&words_.Abbreviations());
  const XmlConfigElement synth = Synth();
  int voice = 0, volume = 0;
  synth.GetInt(u"no", &voice);
  synth.GetInt(u"volume", &volume);
  if (!StartThread(voice, volume)) {
    plat::LogWarning("main dialog", "voice %d could not be selected; starting with voice 0", voice);
    slot_.Take();
    owner_.reset();
    thread_ = nullptr;
    synth.SetInt(u"no", 0);
    if (!StartThread(0, volume)) plat::LogError("main dialog", "voice 0 could not be selected either");
  }
  plat::LogDebug(kTraceChannel, "speaking thread started with voice %d", thread_->VoiceIndex());
  SelectCurrentVoice();
}

void CHomeReading::StopOwnSpeech() {
  if (thread_) thread_->Stop(this);
}

void CHomeReading::SaveVoices() {
  // The current voice and each language's default voice.
  if (languageVoices_.GetVoiceCount() > 0) {
    SaveCurrentVoice(deps_.config, languageVoices_);
    languageVoices_.SaveDefaults(deps_.config);
  }
}

void CHomeReading::Quit() {
  if (!thread_) return;
  notify_.store(nullptr);
  // Out of the others' reach first: a call under way keeps the object alive
  // until it returns, and no new one starts.
  slot_.Take();
  if (owner_->Quit(kSpeechThreadQuitMs)) {
    owner_.reset();
  } else {
    // Still running: it is forgotten here and waited for at the dialog's
    // end, so that it is never destroyed under its own feet.
    plat::LogWarning("main dialog", "the speaking thread did not end within %u ms", kSpeechThreadQuitMs);
    abandoned_ = std::move(owner_);
  }
  thread_ = nullptr;
}

void CHomeReading::StopEvents() { notify_.store(nullptr); }

void CHomeReading::QuitAndWait() {
  slot_.Take();
  if (owner_) owner_->Quit(plat::INFINITE);
  owner_.reset();
  if (abandoned_) abandoned_->Quit(plat::INFINITE);
  abandoned_.reset();
  thread_ = nullptr;
}

int CHomeReading::CurrentLanguage() {
  int language = -1;
  CVoiceDescription description;
  languageVoices_.GetVoice(IntOr(Synth(), u"no", 0), &description, &language);
  return language;
}

void CHomeReading::OnSpeechNotify(unsigned message, int offset, int length, int requestId) {
  // Called on the speaking thread: the event is handed to the dialog's own
  // thread, where the panels live.
  const plat::HWND hwnd = notify_.load();
  if (!hwnd) return;
  if (message == kNotifyWord) {
    auto* record = new WordRecord{offset, length};
    plat::PostMessage(hwnd, kNotifyWord, plat::WPARAM(requestId), reinterpret_cast<plat::LPARAM>(record),
                      plat::DeleteLParam<WordRecord>());
  } else if (message == kNotifyStarted) {
    plat::PostMessage(hwnd, message, plat::WPARAM(requestId), 0);
  } else if (message == kNotifyFinished) {
    // How it ended (the offset) goes with it.
    plat::PostMessage(hwnd, message, plat::WPARAM(requestId), plat::LPARAM(offset));
  } else if (message == kNotifyFailed) {
    plat::PostMessage(hwnd, message, plat::WPARAM(offset), plat::LPARAM(requestId));
  }
}

void CHomeReading::OnQueuedSpeak(SpeakRequest* request) {
  if (thread_)
    thread_->OnQueuedSpeak(request);
  else
    delete request;
}

// ---- Reading commands ---------------------------------------------------------

bool CHomeReading::IsSpeakingOwnRequest() { return thread_ && thread_->IsClientSpeaking(this, -1); }

void CHomeReading::HandSpeedAndVolume() {
  if (!thread_) return;
  int speed = 0;
  Synth().GetInt(u"speed", &speed);
  thread_->SetParam(kParamSpeed, speed, this);
  thread_->SetMasterVolume(Volume(), this);
}

bool CHomeReading::SpeakTab(int mode, int tab) {
  CReadingTabsModel& tabs = faces_.Tabs();
  if (tab == -1) tab = tabs.GetCurSel();
  CReadingPanelModel* panel = PanelOf(tab);
  if (!panel) return false;
  int start = 0, end = 0;
  panel->GetSelection(&start, &end);
  const bool selection = start != end;
  if (!selection) {
    end = -1;
    if (mode == 1) start = 0;
  }
  std::u16string text = panel->GetText(start, end);
  if (text.empty()) return true;
  // Reading from a caret after the last word starts again at the beginning.
  // The text then starts at 0, and so do the offsets of its words.
  if (!selection && !HasLetterOrDigit(text)) {
    start = 0;
    text = panel->GetText(0, end);
  }
  // Read aloud, blanks alone are nothing to read; spoken to a file they go
  // to the road, which says that they hold no word to speak.
  if (mode == 1 ? text.empty() : IsBlank(text)) return true;
  readBase_ = start;
  speakSettings_.SetString(u"fileName", tabs.GetTabTitle(tab));
  speakSettings_.SetInt(u"curTab", tab);
  HandSpeedAndVolume();
  if (mode == 1) {
    const std::u16string path = tabs.GetTabFilePath(tab);
    deps_.speakToFile->AddFileTask(path.empty() ? tabs.GetTabTitle(tab) : path, text, tabs.GetTabTitle(tab),
                                   true);
  } else if (thread_) {
    int pause = 1, silentMode = 0;
    const XmlConfigElement synth = deps_.config->GetRoot().GetElement(u"synth", false);
    synth.GetInt(u"silentMode", &silentMode);
    if (silentMode == 1) pause = IntOr(synth, u"silentShortTime", kDefaultSilentShortMs);
    if (silentMode == 2) pause = IntOr(synth, u"silentLongTime", kDefaultSilentLongMs);
    noContinue_ = selection ? 1 : 0;
    thread_->SetMasterVolume(Volume(), this);
    lastRequestId_ =
        thread_->Speak(text, this, &words_.Set(), &words_.Abbreviations(), pause, lastRequestId_, nullptr);
    plat::LogDebug("words", "tab %d: %zu characters from %d handed over as request %d", tab, text.size(),
                   start, lastRequestId_);
    faces_.SetBusyCursor(true);
    plat::SetTimer(home_.Window(), kTimerBusyCursor, kBusyCursorMs);
  }
  return true;
}

int CHomeReading::SpeakCurrentTab() {
  CReadingTabsModel& tabs = faces_.Tabs();
  CReadingPanelModel* panel = tabs.GetActivePanel();
  const int sel = tabs.GetCurSel();
  if (!panel || tabs.IsTabHidden(sel)) return -1;
  if (panel->HasEmbeddedPage()) {
    // The start page reads its tip of the day.
    const std::u16string tip = panel->EmbeddedTip();
    speakSettings_.SetInt(u"curTab", sel);
    if (thread_) {
      HandSpeedAndVolume();
      lastRequestId_ =
          thread_->Speak(tip, this, &words_.Set(), &words_.Abbreviations(), 1, lastRequestId_, nullptr);
    }
    return -1;
  }
  if (tabs.TakeSelectionChange()) {
    segmentedText_ = panel->Text();
    // Cut even when nothing is read, so that the moves by sentence or word
    // count in this text, not in the one before.
    segments_.Segment(segmentedText_);
    if (IsBlank(segmentedText_)) {
      // Said in the log, as a reading started is: whoever waits for one
      // (scripts/run's main job) learns that none comes. A text of blanks
      // alone has nothing to read either.
      plat::LogInfo(reader_log::kReadingComponent, "tab %d: %s", sel, reader_log::kNoTextToRead);
      return 0;
    }
  }
  SpeakTab(0, -1);
  return 0;
}

void CHomeReading::ReadFromCaret() {
  StopSpeaking();
  SpeakCurrentTab();
}

const CTextSegments& CHomeReading::Segments(const std::u16string& text) {
  if (faces_.Tabs().TakeSelectionChange() || segments_.Text() == nullptr) {
    segmentedText_ = text;
    segments_.Segment(segmentedText_);
  }
  return segments_;
}

int CHomeReading::MoveBy(Unit unit, int delta) {
  CReadingTabsModel& tabs = faces_.Tabs();
  CReadingPanelModel* panel = tabs.GetActivePanel();
  if (!panel || tabs.IsTabHidden(tabs.GetCurSel()) || panel->HasEmbeddedPage()) return -1;
  if (unit == Unit::kSentence && thread_ && thread_->IsSpeaking()) {
    thread_->Stop(this);
    // Stopping serves what other threads send meanwhile: the panel may be gone.
    panel = tabs.GetActivePanel();
    if (!panel) return -1;
  }
  int start = 0;
  panel->GetSelection(&start, nullptr);
  const CTextSegments& s = Segments(panel->Text());
  int i, position;
  if (unit == Unit::kSentence) {
    i = std::clamp(s.FindSentence(start) + delta, 0, s.GetSentenceCount());
    position = s.GetSentenceStart(i);
  } else {
    i = std::clamp(s.FindParagraph(start) + delta, 0, s.GetParagraphCount());
    position = s.GetParagraphStart(i);
  }
  panel->HighlightWordAt(position, panel->ReadTrack());
  panel->SetCaret(position);
  if (tabs.TakeSelectionChange()) {
    segmentedText_ = panel->Text();
    segments_.Segment(segmentedText_);
  }
  SpeakTab(0, -1);
  return 0;
}

int CHomeReading::MoveBySentences(int delta) { return MoveBy(Unit::kSentence, delta); }

int CHomeReading::MoveByParagraphs(int delta) {
  // Paragraph moves stop the speech first, also when there is nothing to move in.
  StopSpeaking();
  return MoveBy(Unit::kParagraph, delta);
}

void CHomeReading::ToggleReadTracking() {
  if (!faces_.Tabs().GetActivePanel()) return;
  const bool pressed = !faces_.Main().IsReadTrackPressed();
  faces_.Main().SetReadTrackPressed(pressed);
  // The status bar reports its new state.
  OnReadTrack(pressed);
}

void CHomeReading::SaveSelectionAsSpeech() {
  deps_.speakToFile->ShowMonitor();
  CReadingTabsModel& tabs = faces_.Tabs();
  CReadingPanelModel* panel = tabs.GetActivePanel();
  if (!panel) return;
  const int tab = tabs.GetCurSel();
  int start = 0, end = 0;
  panel->GetSelection(&start, &end);
  const std::u16string text = start != end ? panel->GetText(start, end) : panel->Text();
  const std::u16string path = tabs.GetTabFilePath(tab);
  deps_.speakToFile->AddFileTask(path.empty() ? tabs.GetTabTitle(tab) : path, text, tabs.GetTabTitle(tab),
                                 false);
}

void CHomeReading::Stop() {
  if (thread_) thread_->Stop(this);
}

bool CHomeReading::StopIfSpeaking() {
  if (!IsSpeakingOwnRequest()) return false;
  thread_->Stop(this);
  return true;
}

void CHomeReading::StopSpeaking() {
  if (thread_ && thread_->IsSpeaking()) thread_->Stop(this);
}

void CHomeReading::PlayStop() {
  if (IsSpeakingOwnRequest())
    thread_->Stop(this);
  else
    SpeakCurrentTab();
}

int CHomeReading::Volume() {
  int volume = 0;
  Synth().GetInt(u"volume", &volume);
  return volume;
}

void CHomeReading::StepVolume(int delta) {
  const int volume = std::clamp(Volume() + delta, 0, 100);
  Synth().SetInt(u"volume", volume);
  if (thread_) thread_->SetMasterVolume(volume, this);
  faces_.ShowVolumeAndSpeed(true);
}

void CHomeReading::StepSpeed(int delta) {
  const XmlConfigElement synth = Synth();
  int speed = 0;
  synth.GetInt(u"speed", &speed);
  speed = std::clamp(speed + delta, -10, 10);
  synth.SetInt(u"speed", speed);
  if (thread_) thread_->SetParam(kParamSpeed, speed, this);
  faces_.ShowVolumeAndSpeed(true);
}

void CHomeReading::SetVolume(int volume) {
  Synth().SetInt(u"volume", volume);
  CSpCl* client = nullptr;
  int id = 0;
  // Handed over at once only while nobody else speaks: another client's
  // reading keeps its volume until this dialog speaks again.
  if (thread_ && (!thread_->GetCurrentClient(&client, &id) || !client || client == this)) {
    thread_->SetMasterVolume(volume, this);
    faces_.ShowVolumeAndSpeed(false);
  }
}

void CHomeReading::SetSpeed(int speed) {
  Synth().SetInt(u"speed", speed);
  CSpCl* client = nullptr;
  int id = 0;
  if (thread_ && (!thread_->GetCurrentClient(&client, &id) || !client || client == this)) {
    thread_->SetParam(kParamSpeed, speed, this);
    faces_.ShowVolumeAndSpeed(false);
  }
}

void CHomeReading::UpdateSpeakTabButton() {
  CReadingTabsModel& tabs = faces_.Tabs();
  CReadingPanelModel* panel = tabs.GetActivePanel();
  bool enabled = true;
  if (panel && panel->GetReadPosition() != -1) {
    int speakTab = -1;
    const bool reading = speakSettings_.GetInt(u"speakTab", &speakTab) && speakTab != -1 &&
                         tabs.GetTabPanel(speakTab) == panel && panel->ReadTrack();
    // The view already follows the reading: going to the mark would fight it.
    if (reading && IsSpeakingOwnRequest()) enabled = false;
  }
  faces_.Main().EnableButton(kCmdGoToReadingPosition, enabled);
}

void CHomeReading::ClearBusyCursor() { faces_.SetBusyCursor(false); }
