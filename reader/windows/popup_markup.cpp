/*
 * Turns the XML fragment that describes a popup into a PopupMarkup record and runs the popup's
 * content from it: its title and lifetime, its clicks, reading its text aloud and the event sent
 * when it goes away. LoadMarkup has to come first, since it stores the record and the host that
 * the later calls work through. What a click does is decided by a function without side effects;
 * the content model then carries the decision out. speaking_ and requestId_ link a started reading
 * to its finish notice and to the destructor.
 */
#include "reader/windows/popup_markup.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/thread/speech_thread.h"

namespace {

constexpr char kPopupsLog[] = "popups";

int IntAttr(const XmlConfigElement& e, const char16_t* name, int fallback) {
  int value = 0;
  return e.GetInt(name, &value) ? value : fallback;
}

// A click or close id below 10 counts as absent.
int EventId(const XmlConfigElement& e, const char16_t* name) {
  const int id = IntAttr(e, name, -1);
  return id < kPopupFirstEventId ? -1 : id;
}

void ReadClick(const XmlConfigElement& e, PopupElementClick* out) {
  if (!e.IsValid()) return;
  e.GetString(u"text", &out->text);
  out->clickId = EventId(e, u"OnClickId");
  e.GetString(u"OnClickUrl", &out->url);
  out->closeOnClick = IntAttr(e, u"CloseOnClick", 0) == 1;
}

}  // namespace

bool IsOpenablePopupUrl(std::u16string_view url) {
  auto startsWith = [&](std::u16string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (plat::AsciiLower(url[i]) != scheme[i]) return false;
    return true;
  };
  return startsWith(u"http://") || startsWith(u"https://");
}

bool IsOpenableLocalTarget(std::u16string_view target) {
  if (target.empty() || IsOpenablePopupUrl(target)) return false;
  return plat::IsOpenableTarget(plat::U16ToUtf8(std::u16string(target)));
}

int PopupLifetimeSeconds(int lines) {
  lines = std::clamp(lines, 0, kPopupContentLines);
  // Rounded down: 0 lines give 5 seconds, and 3 lines give 7.4 and so 7, if the limit allows that
  // many.
  return int(std::floor(0.8 * lines + 5));
}

bool ParsePopupMarkup(const std::u16string& markup, PopupMarkup* out) {
  XmlConfig doc;
  // The markup is a run of sibling elements, and an XML document needs a single root, so one is
  // put around it.
  const std::u16string wrapped =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\" ?> \n<popupData>\n" + markup + u"\n</popupData>\n";
  if (!doc.ParseWide(wrapped)) return false;
  const XmlConfigElement root = doc.GetRoot(u"popupData");
  if (!root.IsValid()) return false;
  PopupMarkup m;
  m.owner = IntAttr(root.GetElement(u"PLUGIN", false), u"id", kPopupNoOwner);
  m.iconResource = IntAttr(root.GetElement(u"ICON", false), u"resourceId", -1);
  const XmlConfigElement caption = root.GetElement(u"CAPTION", false);
  m.hasCaption = caption.GetString(u"text", &m.caption);
  ReadClick(root.GetElement(u"TITLE", false), &m.title);
  ReadClick(root.GetElement(u"CONTENT", false), &m.content);
  m.closeId = EventId(root.GetElement(u"EVENT", false), u"OnCloseId");
  const XmlConfigElement read = root.GetElement(u"READ_TEXT", false);
  read.GetString(u"text", &m.readText);
  m.replayButton = IntAttr(read, u"replayButton", 0) == 1;
  m.pinned = IntAttr(root.GetElement(u"PIN", false), u"pushed", 0) == 1;
  root.GetElement(u"TAG", false).GetString(u"name", &m.tag);
  // A popup needs a title or content text; text to read aloud is not enough by itself. Since out
  // is assigned last, a failed parse leaves the caller's record as it was.
  if (m.title.text.empty() && m.content.text.empty()) return false;
  *out = std::move(m);
  return true;
}

PopupClickAction DecidePopupClick(const PopupMarkup& markup, bool title) {
  const PopupElementClick& click = title ? markup.title : markup.content;
  PopupClickAction action;
  if (markup.owner == kPopupOwnerHost) {
    // Only the reader's own popups open addresses: web addresses, and local
    // ones only when the markup came from the reader itself.
    if (!click.url.empty()) {
      const bool opens =
          IsOpenablePopupUrl(click.url) || (markup.fromReader && IsOpenableLocalTarget(click.url));
      action.kind = opens ? PopupClickAction::kOpenUrl : PopupClickAction::kRefusedUrl;
      action.url = click.url;
    }
  } else if (click.clickId != -1 && markup.owner > 0) {
    action.kind = PopupClickAction::kPostToPlugin;
    action.plugin = markup.owner;
    action.event = click.clickId;
  } else {
    return action;  // nothing to do: the popup stays
  }
  // Reached also for a refused address and for a reader popup without one, so these still close
  // when CloseOnClick asks for it. A plug-in popup without a click id has returned above and stays
  // open.
  action.close = click.closeOnClick;
  return action;
}

// ---- The content ----------------------------------------------------------------

CPopupContentModel::CPopupContentModel() {
  SetPriority(kPopupSpeechPriority);
  interruptible.store(true);
}

// The speech thread was given this object along with the text, so a reading still under way is
// stopped first. The close event goes out here, however the popup came to its end, provided a
// plug-in owns it and named an id.
CPopupContentModel::~CPopupContentModel() {
  if (speaking_.load() && host_) {
    if (const std::shared_ptr<CVTTSThread> speech = host_->SpeechThread()) {
      silentOnStop.store(true);
      speech->Stop(this);
    }
  }
  if (host_ && markup_.owner > 0 && markup_.closeId != -1)
    host_->PostToPlugin(markup_.owner, markup_.closeId);
}

bool CPopupContentModel::LoadMarkup(IPopupHost* host, const std::u16string& markup, bool fromReader) {
  if (host) host_ = host;
  if (!ParsePopupMarkup(markup, &markup_)) return false;
  // Set after parsing, because a successful parse replaces the whole record, this flag included.
  markup_.fromReader = fromReader;
  return true;
}

void CPopupContentModel::OnShown(int contentLines) {
  if (!frame_) return;
  if (markup_.hasCaption && !markup_.caption.empty()) frame_->SetTitle(markup_.caption);
  frame_->SetLifetime(PopupLifetimeSeconds(contentLines));
}

// forced passes over the muting and nothing else: without a speech thread, a text or synth
// settings the result is false either way.
bool CPopupContentModel::ReadAloud(bool forced) {
  if (!forced && frame_ && frame_->IsReadingMuted()) return false;
  const std::shared_ptr<CVTTSThread> speech = host_ ? host_->SpeechThread() : nullptr;
  if (!speech || markup_.readText.empty()) return false;
  XmlConfig* config = host_->Config();
  const XmlConfigElement synth = config ? config->GetRoot().GetElement(u"synth", false) : XmlConfigElement();
  if (!synth.IsValid()) return false;
  const int volume = IntAttr(synth, u"volume", 100);
  const int speed = IntAttr(synth, u"speed", 0);
  speech->SetParam(kParamSpeed, speed, this);
  speech->SetParam(kParamVolume, volume, this);
  speech->Stop(this);
  const int id = speech->Speak(markup_.readText, this, host_->Dictionary(), host_->Abbreviations(),
                               kPopupParagraphPauseMs, requestId_, nullptr);
  // A negative id means there is no new request to follow, so requestId_ and speaking_ keep their
  // values.
  if (id >= 0) {
    requestId_ = id;
    speaking_.store(true);
  }
  return true;
}

PopupClickAction CPopupContentModel::OnClick(Element element) {
  const PopupClickAction action = DecidePopupClick(markup_, element == kTitle);
  if (host_ && action.kind == PopupClickAction::kPostToPlugin)
    host_->PostToPlugin(action.plugin, action.event);
  if (host_ && action.kind == PopupClickAction::kOpenUrl) host_->OpenUrl(action.url);
  if (action.kind == PopupClickAction::kRefusedUrl)
    plat::LogWarning(kPopupsLog, "not opened, not a web address%s: %s",
                     markup_.fromReader ? " nor an existing file or folder" : "",
                     plat::U16ToUtf8(action.url).c_str());
  if (action.close && frame_) frame_->RequestClose();
  return action;
}

void CPopupContentModel::OnReplay() {
  // Replay reads also when popup reading is muted, and then the popup stays.
  if (ReadAloud(true) && frame_) frame_->StopCountdown();
}

void CPopupContentModel::OnOptions() {
  if (frame_) frame_->ShowOptionsMenu();
}

void CPopupContentModel::OnSpeechNotify(unsigned message, int, int, int requestId) {
  // A replay replaces the request id, so a late finish of the earlier reading does not clear
  // speaking_ for the new one.
  if (message == kNotifyFinished && requestId == requestId_) speaking_.store(false);
}
