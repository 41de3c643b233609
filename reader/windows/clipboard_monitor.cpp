/*
 * Collects copied texts in a history and passes them on to the main dialog or to speech. A
 * clipboard change is added to the history, then Refresh tells the window and applies the default
 * action through the host's callbacks; row actions use the same callbacks, while SpeakLatest talks
 * to the speech thread itself. Most settings are read from the configuration element at each use,
 * but the monitoring and expanded states are copied when the configuration is set and then live in
 * the object. The free functions work out texts, flags and places from their arguments alone.
 */
#include "reader/windows/clipboard_monitor.h"

#include <algorithm>
#include <cwctype>

#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/thread/speech_thread.h"

namespace {

// The monitor's speech is reader speech of its own kind (priority 1 of the
// remote control and 0 of the main dialog win over it).
constexpr int kMonitorPriority = 4;

bool IsBlank(char16_t c) { return std::iswspace(wint_t(c)) != 0; }

}  // namespace

std::u16string ClipboardPreview(std::u16string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  for (; i < text.size(); ++i) {
    if (IsBlank(text[i])) {
      // The length is tested here only at a blank, so a word that starts at character 28 and ends
      // at 35 is still shown whole.
      if (out.size() >= kClipPreviewLength) break;
      if (!out.empty() && out.back() != u' ') out += u' ';
      continue;
    }
    // A word is cut only where no blank comes for too long: a text of one
    // "word" of megabytes is not laid out whole.
    if (out.size() >= kClipPreviewLongest) break;
    out += text[i];
  }
  // Something remains after a blank run that ends the text is not "more".
  size_t rest = i;
  while (rest < text.size() && IsBlank(text[rest])) ++rest;
  // The dots take the place of a trailing blank, so the result is at most 103 characters long.
  if (rest < text.size()) {
    if (!out.empty() && out.back() == u' ') out.pop_back();
    out += u"...";
  } else if (!out.empty() && out.back() == u' ') {
    out.pop_back();
  }
  return out;
}

std::u16string ClipboardTooltip(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    // Skipped before the length test, so tabs do not count towards the limit; line breaks are
    // kept.
    if (c == u'\t') continue;
    if (out.size() >= kClipTooltipLength) break;
    out += c;
  }
  return out;
}

int DefaultActionFlags(int action) {
  switch (action) {
    case 1:
      return kPanelStopAndRead;
    case 2:
      return kPanelAppend;
    case 3:
      // Gives 8 | 1 = 9. An action outside 1 to 3 gives 0, which Refresh takes as nothing to do.
      return kPanelStopAndRead | kPanelAppend;
  }
  return 0;
}

ClipboardWindowPlace PlaceClipboardWindow(const int* savedX, const int* savedY, int virtualWidth,
                                          int virtualHeight, int primaryWidth, int primaryHeight, int width,
                                          int height) {
  ClipboardWindowPlace place;
  // The upper bounds are exclusive: on a virtual screen 1920 wide, x = 1919 is accepted and 1920
  // is not.
  if (savedX && savedY && *savedX >= 0 && *savedY >= 0 && *savedX < virtualWidth && *savedY < virtualHeight) {
    place.x = *savedX;
    place.y = *savedY;
    return place;
  }
  // A window 400 wide on a screen of 1920 goes to x = 760; one wider than the screen starts at 0.
  place.x = std::max(0, (primaryWidth - width) / 2);
  place.y = std::max(0, (primaryHeight - height) / 2);
  place.replaced = true;
  return place;
}

int ExpandedWindowTop(int top, int fullHeight, int screenHeight) {
  if (top + fullHeight <= screenHeight) return top;
  // With top 900, height 300 and a screen of 1080, the bottom would be at 1200, so the top moves
  // to 780. A window taller than the screen starts at 0.
  return std::max(0, screenHeight - fullHeight);
}

CClipboardMonitorModel::CClipboardMonitorModel() { SetPriority(kMonitorPriority); }

void CClipboardMonitorModel::SetExpanded(bool expanded) {
  expanded_ = expanded;
  StoreSetting(u"size", expanded ? 1 : 0);
  Changed();
}

void CClipboardMonitorModel::StorePosition(int x, int y) {
  StoreSetting(u"posX", x);
  StoreSetting(u"posY", y);
}

ClipboardWindowPlace CClipboardMonitorModel::WindowPlace(int virtualWidth, int virtualHeight,
                                                         int primaryWidth, int primaryHeight, int width,
                                                         int height) {
  int x = 0, y = 0;
  // A missing value is passed on as a null pointer, so one coordinate alone is not used and the
  // window is centred.
  const bool hasX = element_.IsValid() && element_.GetInt(u"posX", &x);
  const bool hasY = element_.IsValid() && element_.GetInt(u"posY", &y);
  const ClipboardWindowPlace place =
      PlaceClipboardWindow(hasX ? &x : nullptr, hasY ? &y : nullptr, virtualWidth, virtualHeight,
                           primaryWidth, primaryHeight, width, height);
  if (place.replaced) StorePosition(place.x, place.y);
  return place;
}

void CClipboardMonitorModel::SetConfig(XmlConfig* config) {
  config_ = config;
  element_ = config ? config->GetRoot().GetElement(u"clipboardMonitor", false) : XmlConfigElement();
  // Only records the state and does not call listen. When this leaves monitoring_ true,
  // EnableMonitor joins the notifications only if forced.
  monitoring_ = SettingOn() == 1;
  expanded_ = element_.IsValid() ? Setting(u"size", 0) == 1 : true;
}

void CClipboardMonitorModel::SetSpeech(const CSpeechThreadSlot* speech, CDictionarySet* dictionary,
                                       const std::vector<std::u16string>* abbreviations) {
  // None of the three is owned; they have to stay alive for as long as SpeakLatest may be called.
  speech_ = speech;
  dictionary_ = dictionary;
  abbreviations_ = abbreviations;
}

int CClipboardMonitorModel::Setting(const char16_t* name, int fallback) const {
  int value = 0;
  // The fallback serves both a missing element and a value that cannot be read.
  return element_.IsValid() && element_.GetInt(name, &value) ? value : fallback;
}

void CClipboardMonitorModel::StoreSetting(const char16_t* name, int value) {
  if (element_.IsValid()) element_.SetInt(name, value);
}

void CClipboardMonitorModel::EnableMonitor(bool on, bool save, bool force) {
  if (on && (force || !monitoring_)) {
    if (host_.listen) host_.listen(true);
    monitoring_ = true;
    if (save) StoreSetting(u"on", 1);
  } else if (!on && (force || monitoring_)) {
    // Cleared before leaving the notifications, so a change reported during that call is ignored
    // by OnClipboardChanged.
    monitoring_ = false;
    if (host_.listen) host_.listen(false);
    if (save) StoreSetting(u"on", 0);
  }
  Changed();
}

void CClipboardMonitorModel::OnClipboardChanged(const std::u16string& text) {
  if (!monitoring_ || text.empty()) return;
  AddToHistory(text);
  Refresh();
}

void CClipboardMonitorModel::AddToHistory(const std::u16string& text) {
  // A negative limit is raised to 0 first, since as a size_t it would be huge and nothing would
  // ever be dropped. The oldest entries go until there is room, which may be several after the
  // setting was lowered. With a limit of 0 the history still holds the new text alone.
  const size_t limit = size_t(std::max(MaxQueueLength(), 0));
  while (!history_.empty() && history_.size() >= limit) history_.erase(history_.begin());
  history_.push_back(text);
}

std::vector<std::u16string> CClipboardMonitorModel::RowTexts() const {
  std::vector<std::u16string> rows;
  // Must run in the same order as EntryOfRow: with five entries, row 0 is entry 4.
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) rows.push_back(ClipboardPreview(*it));
  return rows;
}

void CClipboardMonitorModel::Refresh() {
  Changed();
  if (history_.empty() || !host_.addTextToPanel) return;
  // Applied to the newest entry at each call, so a second Refresh without a new text repeats the
  // action.
  const int flags = DefaultActionFlags(DefaultAction());
  if (flags) host_.addTextToPanel(history_.back(), flags);
}

void CClipboardMonitorModel::OnActionButton(int id) {
  // Read and add join only when the other one alone was set: from 2, read gives 3. From 3, either
  // button leaves just its own action, so read gives 1 and add gives 2. Pressing the one already
  // set alone changes nothing; only the nothing button clears it.
  const int current = DefaultAction();
  int action = current;
  if (id == kClipActionNothing)
    action = 0;
  else if (id == kClipActionRead)
    action = current == 2 ? 3 : 1;
  else if (id == kClipActionAdd)
    action = current == 1 ? 3 : 2;
  else
    return;
  StoreSetting(u"defaultAction", action);
  Changed();
}

bool CClipboardMonitorModel::IsActionChecked(int id) const {
  const int action = DefaultAction();
  switch (id) {
    case kClipActionNothing:
      return action == 0;
    case kClipActionRead:
      return action == 1 || action == 3;
    case kClipActionAdd:
      return action == 2 || action == 3;
  }
  return false;
}

void CClipboardMonitorModel::OnRowAction(int row, int column) {
  if (!host_.addTextToPanel) return;  // the main dialog does not own the monitor yet
  const int entry = EntryOfRow(row);
  // A row beyond the history, or a negative one, is ignored.
  if (entry < 0 || entry >= int(history_.size())) return;
  // A reference into history_, so the callbacks must not change the history while they use the
  // text.
  const std::u16string& text = history_[size_t(entry)];
  switch (column) {
    case kClipColumnInsert:
      if (host_.insertIntoCurrentTab && !text.empty()) host_.insertIntoCurrentTab(text);
      break;
    case kClipColumnAddAndRead:
      if (!text.empty()) host_.addTextToPanel(text, kPanelReadFromStart);
      break;
    case kClipColumnRead:
      if (!text.empty()) host_.addTextToPanel(text, kPanelStopAndRead);
      break;
  }
}

bool CClipboardMonitorModel::SpeakLatest() {
  // Holding the shared pointer keeps the speech object alive until the end of the call.
  const std::shared_ptr<CVTTSThread> speech = speech_ ? speech_->Get() : nullptr;
  if (!speech || !config_) return false;
  const XmlConfigElement synth = config_->GetRoot().GetElement(u"synth", false);
  if (!synth.IsValid()) return false;
  int volume = 100, speed = 0;
  // Volume and speed fall back separately, so one missing value does not discard the other.
  if (!synth.GetInt(u"volume", &volume)) volume = 100;
  if (!synth.GetInt(u"speed", &speed)) speed = 0;
  speech->SetParam(kParamSpeed, speed, this);
  speech->SetParam(kParamVolume, volume, this);
  std::u16string text = history_.empty() ? std::u16string() : history_.back();
  // With an empty history, for example before the first copy, the clipboard is asked directly;
  // that text is not added to the history.
  if (text.empty() && host_.clipboardText) text = host_.clipboardText();
  if (text.empty()) return false;
  requestId_ = speech->Speak(text, this, dictionary_, abbreviations_, 0, -1, nullptr);
  return true;
}
