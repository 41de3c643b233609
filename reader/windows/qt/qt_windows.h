// The reader's windows with a display: the main window and the compact
// window over the main dialog's models, the splash and the About box, the
// popups on the screen, the start page in its tab, the clipboard monitor
// and the selection reader, the Find dialog, and the global hot keys. It
// keeps the logic of the headless face and adds the windows to it.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "reader/windows/qt/splash_windows.h"
#include "reader/windows/reader_windows.h"

class CClipboardDialog;
class CMainWndDlg;
class CKHAppletDlg;
class CQtUpdateUi;
class CSelReaderDlg;
class CUpdateUi;
class CPopupWindows;
class CX11HotKeys;
class CWindowProbe;

class CQtReaderWindows : public CHeadlessReaderWindows {
 public:
  CQtReaderWindows();
  ~CQtReaderWindows() override;

  bool Create(const ReaderWindowsContext& context) override;
  void ShowSplash(const std::u16string& text, int timeoutMs) override;
  void EnableSplashButtons() override;
  void CloseSplash() override;
  int RunAbout(const std::u16string& versionText) override;
  void FirstShow(bool showClipboardMonitor) override;
  void ShowClipboardMonitor() override;
  void ShowSelectionReader() override;
  void ShowFindDialog() override;
  void NotifyStartPage(int code) override;
  void RefreshVoices() override;
  int ShowPopup(const std::u16string& markup, bool fromReader = false) override;
  void PluginMenuChanged(const CMenuItemList* menu) override;
  void ShortcutsChanged() override;
  IHotKeyRegistrar* HotKeyRegistrar() override;
  bool CloseAfterOwnLoops(std::function<void()> closeAgain) override;
  void Destroy() override;

  CMainWndDlg* MainWindow() const { return main_.get(); }
  CKHAppletDlg* CompactWindow() const { return applet_.get(); }
  CSplashDlg* Splash() const { return splash_; }
  CClipboardDialog* ClipboardWindow() const { return clipboardWindow_.get(); }
  CSelReaderDlg* SelectionWindow() const { return selectionWindow_.get(); }
  // The update check's dialog and notice (made with the windows).
  CUpdateUi* UpdateUi() const;

 private:
  // Whether a menu or a modal window is open, or a loop deeper than the
  // one the reader's windows run in is under way on this thread.
  bool InsideOwnLoop() const;
  void WatchOwnLoops();

  std::unique_ptr<CMainWndDlg> main_;
  std::unique_ptr<CKHAppletDlg> applet_;
  QPointer<CSplashDlg> splash_;
  std::unique_ptr<CPopupWindows> popupWindows_;
  std::unique_ptr<CX11HotKeys> hotKeys_;
  std::unique_ptr<CClipboardDialog> clipboardWindow_;
  std::unique_ptr<CSelReaderDlg> selectionWindow_;
  std::unique_ptr<CQtUpdateUi> updateUi_;
  // Answers the tests that drive the windows (LECTAVO_PROBE only).
  std::unique_ptr<CWindowProbe> probe_;
  // The loop level of Qt's loop the windows run in, seen once it runs.
  int windowsLoopLevel_ = 1;
  // A close waiting for the loops of menus and modal windows to return.
  QTimer loopWatch_;
  QElapsedTimer loopWatchClock_;
  std::function<void()> closeAgain_;
  bool loopsIgnored_ = false;
};

// Saves a picture of `window` (its own painting, as the screen would show
// it) into the folder LECTAVO_SHOT_DIR names, as `name`.png; nothing without
// the variable. The reader's own test runs look at these.
void SaveWindowShot(QWidget* window, const char* name);
