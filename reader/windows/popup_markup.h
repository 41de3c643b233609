// Popups: the reader's notification windows. Plug-ins, the news reader and
// the reader itself describe a popup in popup markup (XML elements without
// a root: PLUGIN, ICON, CAPTION, TITLE, CONTENT, EVENT, READ_TEXT, PIN, TAG) and
// hand it to the main dialog (message 1055). This file holds the markup's
// reading and writing and the popup's content as logic: what it shows, what
// clicking its title, text, replay button and options link does, and how
// it reads its text aloud.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/speech/thread/speech_client.h"

class CVTTSThread;
class CDictionarySet;
class XmlConfig;

// The owner id of the reader's own popups; -1 is no owner.
inline constexpr int kPopupOwnerHost = -2;
inline constexpr int kPopupNoOwner = -1;
// Click and close ids below this count as absent.
inline constexpr int kPopupFirstEventId = 10;
// At most this many lines of title and content are shown.
inline constexpr int kPopupTitleLines = 2;
inline constexpr int kPopupContentLines = 10;
// The popup's speech: priority 2, a paragraph pause of 1000 ms.
inline constexpr int kPopupSpeechPriority = 2;
inline constexpr int kPopupParagraphPauseMs = 1000;

// Whether a popup may open this address: http and https only.
bool IsOpenablePopupUrl(std::u16string_view url);
// What the reader's own popups may open besides: a local folder or file
// that exists (or a file address), as the desktop's opener takes it.
bool IsOpenableLocalTarget(std::u16string_view target);

// How long (seconds) a popup stays whose content has `lines` lines as laid
// out: floor(0.8 * lines + 5), lines counted up to 10.
int PopupLifetimeSeconds(int lines);

struct PopupElementClick {
  std::u16string text;
  int clickId = -1;
  std::u16string url;
  bool closeOnClick = false;
  // Shown as a link: it has a click id or an address.
  bool IsLink() const { return clickId != -1 || !url.empty(); }
};

struct PopupMarkup {
  int owner = kPopupNoOwner;
  int iconResource = -1;
  bool hasCaption = false;
  std::u16string caption;
  PopupElementClick title, content;
  int closeId = -1;
  std::u16string readText;
  bool replayButton = false;
  // PIN pushed="1": the popup stays until the user closes it (an alarm).
  bool pinned = false;
  // TAG name="...": names the popup for its owner, who can close it by that
  // name when its news is over (a check's progress when the check ended).
  std::u16string tag;
  // Set by the route the markup came by, never read from it: the reader's
  // own markup (its speak-to-file jobs), whose links may be local.
  bool fromReader = false;
};

// Reads markup; false when it does not parse or has neither title nor
// content text (`out` then keeps the defaults).
bool ParsePopupMarkup(const std::u16string& markup, PopupMarkup* out);

// What a popup's content needs of the reader: the plug-ins (events, icons),
// the desktop (addresses) and the speaking thread with the main dialog's
// dictionaries and the configuration ("synth" volume and speed).
class IPopupHost {
 public:
  virtual ~IPopupHost() = default;
  virtual bool PostToPlugin(int plugin, int event) = 0;
  // PNG bytes of a plug-in's icon; empty when there is none.
  virtual std::string PluginIcon(int plugin, int resource) = 0;
  virtual void OpenUrl(const std::u16string& url) = 0;
  // The speaking thread, held while the caller uses it; null when none runs.
  virtual std::shared_ptr<CVTTSThread> SpeechThread() = 0;
  virtual CDictionarySet* Dictionary() = 0;
  virtual const std::vector<std::u16string>* Abbreviations() = 0;
  virtual XmlConfig* Config() = 0;
};

// What the content asks of its frame (the sliding window around it).
class IPopupFrameLink {
 public:
  virtual ~IPopupFrameLink() = default;
  virtual void StopCountdown() = 0;           // 1057
  virtual void SetLifetime(int seconds) = 0;  // 1058
  virtual void RequestClose() = 0;            // 1061
  virtual bool IsReadingMuted() = 0;          // 0x1013
  virtual void ShowOptionsMenu() = 0;         // 0x1015
  virtual void SetTitle(const std::u16string& title) = 0;
};

// What a click on a popup's title or text does.
struct PopupClickAction {
  enum Kind { kNone, kPostToPlugin, kOpenUrl, kRefusedUrl } kind = kNone;
  int plugin = -1, event = -1;
  std::u16string url;
  bool close = false;  // the popup closes afterwards
};
// The rules: popups of owner -2 open their web address, and a local folder
// or file only when the markup came from the reader itself (anyone can put
// owner -2 into markup); a plug-in's popup tells its plug-in the click id;
// without either nothing happens and the popup stays.
PopupClickAction DecidePopupClick(const PopupMarkup& markup, bool title);

class CPopupContentModel : public CSpCl {
 public:
  enum Element { kTitle, kContent };

  CPopupContentModel();
  // Stops its speech (forgetting it) and sends the close event.
  ~CPopupContentModel();
  CPopupContentModel(const CPopupContentModel&) = delete;
  CPopupContentModel& operator=(const CPopupContentModel&) = delete;

  // Parses the markup and keeps the host; false when refused. `fromReader`
  // for the reader's own markup.
  bool LoadMarkup(IPopupHost* host, const std::u16string& markup, bool fromReader = false);
  const PopupMarkup& Markup() const { return markup_; }
  void SetFrame(IPopupFrameLink* frame) { frame_ = frame; }
  IPopupHost* Host() const { return host_; }

  // The content was shown: the caption goes to the frame and the lifetime
  // follows the number of content lines as laid out.
  void OnShown(int contentLines);
  // Not forced: nothing while popup reading is muted. False when nothing
  // was asked to be spoken.
  bool ReadAloud(bool forced);
  bool IsSpeaking() const { return speaking_.load(); }
  // Answer to the frame's "may I close" (1060): not while speaking.
  bool MayClose() const { return !IsSpeaking(); }
  // The user clicked the title or the content; what was done.
  PopupClickAction OnClick(Element element);
  void OnReplay();
  void OnOptions();

  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override;

 private:
  PopupMarkup markup_;
  IPopupHost* host_ = nullptr;
  IPopupFrameLink* frame_ = nullptr;
  int requestId_ = -1;
  std::atomic<bool> speaking_{false};
};
