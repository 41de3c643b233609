// The clipboard monitor as logic: while monitoring is on it takes every text
// copied in any program, keeps the texts in a history (newest shown first,
// "maxQueueLength" of them), and applies the user's default action to each
// new one through the main dialog's temporary panel: 1 read it, 2 add it,
// 3 both. Each history row offers three actions: insert into the current
// tab, add to the temporary panel and read, stop and read. The settings live
// in the configuration's "clipboardMonitor" element (never created here).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reader/core/xml_config.h"
#include "reader/speech/thread/speech_client.h"

class CSpeechThreadSlot;
class CVTTSThread;
class CDictionarySet;

// Controls and commands of the monitor's window.
inline constexpr int kClipCheckMonitor = 1178;
inline constexpr int kClipActionNothing = 1140;
inline constexpr int kClipActionRead = 1015;
inline constexpr int kClipActionAdd = 1014;
inline constexpr int kClipExpand = 1013;
inline constexpr int kClipCollapse = 1139;
// Row action columns.
inline constexpr int kClipColumnInsert = 1;
inline constexpr int kClipColumnAddAndRead = 2;
inline constexpr int kClipColumnRead = 3;
// Flags of AddTextToPanel.
inline constexpr int kPanelAppend = 1;
inline constexpr int kPanelReadFromStart = 4;
inline constexpr int kPanelStopAndRead = 8;
// A row's tool tip is at most this long.
inline constexpr size_t kClipTooltipLength = 1000;
// A preview stops at the first blank after this many characters.
inline constexpr size_t kClipPreviewLength = 30;
// ... and at this many characters where no blank comes.
inline constexpr size_t kClipPreviewLongest = 100;

// The text shown for a history entry: blank runs as one blank, leading
// blanks dropped, cut at the first blank after 30 characters with "..."
// (words are never cut, but at 100 characters without a blank the preview
// ends with "..." all the same).
std::u16string ClipboardPreview(std::u16string_view text);
// The tool tip of a row: the text without tabs, at most 1000 characters.
std::u16string ClipboardTooltip(std::u16string_view text);
// The AddTextToPanel flags of a default action (0 for none).
int DefaultActionFlags(int action);

// Where the monitor's window opens: the saved place when both values are
// there, not negative and inside the virtual screen (`virtualWidth` x
// `virtualHeight`); otherwise centred on the primary screen, with `replaced`
// set (the new place is stored then).
struct ClipboardWindowPlace {
  int x = 0, y = 0;
  bool replaced = false;
};
ClipboardWindowPlace PlaceClipboardWindow(const int* savedX, const int* savedY, int virtualWidth,
                                          int virtualHeight, int primaryWidth, int primaryHeight, int width,
                                          int height);
// The top of the expanded window: moved up so that its bottom stays on a
// screen `screenHeight` high (never above 0).
int ExpandedWindowTop(int top, int fullHeight, int screenHeight);

// What the monitor needs of the reader.
struct ClipboardMonitorHost {
  // Joins (true) or leaves (false) the system's clipboard notifications.
  std::function<void(bool)> listen;
  // The main dialog's AddTextToPanel; unset until the main dialog owns the monitor.
  std::function<int(const std::u16string&, int)> addTextToPanel;
  // Puts a text into the current reading tab at its selection (after the
  // main dialog stopped its speech and the highlight was cleared); false
  // without a current tab.
  std::function<bool(const std::u16string&)> insertIntoCurrentTab;
  // The clipboard's text now.
  std::function<std::u16string()> clipboardText;
};

class CClipboardMonitorModel : public CSpCl {
 public:
  CClipboardMonitorModel();
  CClipboardMonitorModel(const CClipboardMonitorModel&) = delete;
  CClipboardMonitorModel& operator=(const CClipboardMonitorModel&) = delete;

  // The configuration (its "clipboardMonitor" and "synth" elements).
  void SetConfig(XmlConfig* config);
  void SetHost(ClipboardMonitorHost host) { host_ = std::move(host); }
  ClipboardMonitorHost& Host() { return host_; }
  void SetSpeech(const CSpeechThreadSlot* speech, CDictionarySet* dictionary,
                 const std::vector<std::u16string>* abbreviations);

  // Settings with their defaults.
  int SettingOn() const { return Setting(u"on", 1); }
  int DefaultAction() const { return Setting(u"defaultAction", 0); }
  int MaxQueueLength() const { return Setting(u"maxQueueLength", 20); }
  // The window shows its history (expanded) or only the controls above it.
  // Without a "clipboardMonitor" element the window starts expanded and
  // still folds and unfolds, remembering nothing.
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool expanded);
  // The window was shown (true) or closed; its position when it goes.
  void OnWindowShown(bool shown) { StoreSetting(u"visible", shown ? 1 : 0); }
  void StorePosition(int x, int y);
  // The window's place from the saved position (see PlaceClipboardWindow),
  // storing a replaced one.
  ClipboardWindowPlace WindowPlace(int virtualWidth, int virtualHeight, int primaryWidth, int primaryHeight,
                                   int width, int height);
  void StoreSetting(const char16_t* name, int value);
  bool HasElement() const { return element_.IsValid(); }

  // Turns monitoring on or off; forced even when already in that state;
  // saved as "on" when asked.
  void EnableMonitor(bool on, bool save, bool force);
  bool IsMonitoring() const { return monitoring_; }

  // A text was copied (the system's clipboard changed).
  void OnClipboardChanged(const std::u16string& text);
  void AddToHistory(const std::u16string& text);
  // Message 1108: the rows again and the default action on the newest entry.
  void Refresh();
  const std::vector<std::u16string>& History() const { return history_; }
  // The rows as shown: newest first.
  std::vector<std::u16string> RowTexts() const;
  // The history index of a row.
  int EntryOfRow(int row) const { return int(history_.size()) - 1 - row; }

  // The action buttons: 1140 nothing, 1015 read (3 with add), 1014 add (3 with read).
  void OnActionButton(int id);
  // Which action buttons show checked.
  bool IsActionChecked(int id) const;
  // A row's action (column 1 .. 3).
  void OnRowAction(int row, int column);
  // Reads the newest entry (or the clipboard's text) aloud (command 32946).
  bool SpeakLatest();

  // Called for every change (the window redraws).
  std::function<void()> onChanged;

  void OnSpeechNotify(unsigned, int, int, int) override {}

 private:
  int Setting(const char16_t* name, int fallback) const;
  void Changed() {
    if (onChanged) onChanged();
  }

  XmlConfig* config_ = nullptr;
  XmlConfigElement element_;
  ClipboardMonitorHost host_;
  const CSpeechThreadSlot* speech_ = nullptr;
  CDictionarySet* dictionary_ = nullptr;
  const std::vector<std::u16string>* abbreviations_ = nullptr;
  bool monitoring_ = true;
  bool expanded_ = true;
  std::vector<std::u16string> history_;
  int requestId_ = -1;
};
