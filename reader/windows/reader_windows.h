// What the main dialog asks of the reader's windows: the main window and
// the compact window over its models, the splash and the About box, the
// clipboard monitor, the selection reader, the Find dialog, the start page,
// popups and news read aloud, and the registration of global hot keys. With
// a display the Qt windows do it (reader/windows/qt); without one, the
// headless face keeps the same logic and answers what a window would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/windows/clipboard_monitor.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/news_reader.h"
#include "reader/windows/popup_stack.h"
#include "reader/windows/reader_faces.h"
#include "reader/windows/selection_reader.h"

class CDictionarySet;
class CLanguageVoices;
class CMenuItemList;
class CPluginManager;
class CSpeechThreadSlot;
class CVTTSThread;
class XmlConfig;

// The main dialog's parts the windows work with.
struct ReaderWindowsContext {
  plat::HWND dialog = nullptr;
  CMainWindowModel* main = nullptr;
  CAppletModel* applet = nullptr;
  const CSpeechThreadSlot* speech = nullptr;
  CDictionarySet* dictionary = nullptr;
  const std::vector<std::u16string>* abbreviations = nullptr;
  CLanguageVoices* voices = nullptr;
  XmlConfig* config = nullptr;
  XmlConfig* memory = nullptr;
  HotKeyManager* hotKeys = nullptr;
  std::string programDir;
  // The main dialog's services.
  std::function<int(const std::u16string&, int)> addTextToPanel;
  std::function<bool()> stopIfSpeaking;
  std::function<void()> stopReading;  // stops the dialog's own reading and resets its state
  std::function<bool()> readingOwnText;
  std::function<void(const std::vector<std::u16string>&)> dropFiles;
  std::function<bool()> popupsDisabled;
  // The plug-ins, once they are loaded (null before).
  std::function<CPluginManager*()> plugins;
  // Whether a menu command can run now, with its check mark in `checked`
  // (the menus gray and check their items by it as they open).
  std::function<bool(unsigned id, bool* checked)> commandState;
  // Runs the plug-in action bound to a key (accelerator flags and key); false
  // when no plug-in has that key.
  std::function<bool(uint8_t flags, uint16_t key)> translatePluginKey;
  // The current language index of the speech (the voice bar).
  std::function<int()> currentLanguage;
};

class IReaderWindows {
 public:
  virtual ~IReaderWindows() = default;

  // The windows come up (the main dialog's start, before the bars' layout).
  virtual bool Create(const ReaderWindowsContext& context) = 0;
  // The splash at start-up, shown for `timeoutMs`, and its buttons.
  virtual void ShowSplash(const std::u16string& text, int timeoutMs) = 0;
  virtual void EnableSplashButtons() = 0;
  virtual void CloseSplash() = 0;
  // The About box (the splash with the version text): its result, 20 when
  // the credits were asked for (they are shown then).
  virtual int RunAbout(const std::u16string& versionText) = 0;
  // The first show: the clipboard monitor and the selection reader come up.
  virtual void FirstShow(bool showClipboardMonitor) = 0;
  virtual void ShowClipboardMonitor() = 0;
  virtual void ShowSelectionReader() = 0;
  virtual void ShowFindDialog() = 0;
  // Message 1116 to a visible start page: 0 refresh, 1 reload.
  virtual void NotifyStartPage(int code) = 0;
  // The voice bar lists the voices again.
  virtual void RefreshVoices() = 0;

  // Popups (1055): 1 when shown or waiting. `fromReader` when the markup is
  // the reader's own (its speak-to-file jobs): its links may open a local
  // folder or file; any other markup opens web addresses only.
  virtual int ShowPopup(const std::u16string& markup, bool fromReader = false) = 0;
  virtual CPopupStack& Popups() = 0;
  virtual CClipboardMonitorModel& ClipboardMonitor() = 0;
  virtual CSelectionReaderModel& SelectionReader() = 0;
  // News read aloud: set up, then one run per tick of the main dialog's timer.
  virtual void StartNewsReader() = 0;
  virtual void RunNewsCheck() = 0;

  // The plug-in menu model was (re)built: the main window shows it as its
  // plug-in submenu. Null when no plug-in is loaded.
  virtual void PluginMenuChanged(const CMenuItemList* /*menu*/) {}
  // The user's shortcuts changed (the options' hot-keys page): the menus
  // show the new keys after their items.
  virtual void ShortcutsChanged() {}

  // Registers global hot keys (null: the desktop has none). Available
  // before Create: the shortcuts are set up first.
  virtual IHotKeyRegistrar* HotKeyRegistrar() = 0;

  // The reader is asked to end (a signal, another program) while a menu or
  // a modal window runs a loop of its own further up this thread: tearing
  // the windows down under that loop would pull them from under its feet.
  // The windows close what is open and run `closeAgain` once the loops have
  // returned, and the answer is true. False when no such loop runs: the
  // reader may end at once.
  virtual bool CloseAfterOwnLoops(std::function<void()> /*closeAgain*/) { return false; }

  // The windows go (shutdown).
  virtual void Destroy() = 0;
};

// The reader without a display: the logic of the clipboard monitor, the
// selection reader and the popup stack stays; nothing is shown, popups are
// refused, and the About box answers by LECTAVO_ANSWERS (template 502).
class CHeadlessReaderWindows : public IReaderWindows {
 public:
  CHeadlessReaderWindows();
  ~CHeadlessReaderWindows() override;

  bool Create(const ReaderWindowsContext& context) override;
  void ShowSplash(const std::u16string&, int) override {}
  void EnableSplashButtons() override {}
  void CloseSplash() override {}
  int RunAbout(const std::u16string& versionText) override;
  void FirstShow(bool) override {}
  void ShowClipboardMonitor() override {}
  void ShowSelectionReader() override {}
  void ShowFindDialog() override {}
  void NotifyStartPage(int) override {}
  void RefreshVoices() override {}
  int ShowPopup(const std::u16string& markup, bool fromReader = false) override;
  CPopupStack& Popups() override { return popups_; }
  CClipboardMonitorModel& ClipboardMonitor() override { return clipboard_; }
  CSelectionReaderModel& SelectionReader() override { return selection_; }
  void StartNewsReader() override;
  void RunNewsCheck() override;
  IHotKeyRegistrar* HotKeyRegistrar() override { return nullptr; }
  void Destroy() override;

 protected:
  ReaderWindowsContext context_;
  CPopupStack popups_;
  CClipboardMonitorModel clipboard_;
  CSelectionReaderModel selection_;
  std::unique_ptr<CNewsReader> news_;
};

// The templates of the About box and the splash.
inline constexpr int kTemplateSplash = 502;
