#include "reader/windows/qt/qt_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <cstdlib>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/qt_translations.h"
#include "reader/core/language.h"
#include "reader/windows/qt/autoupdate_dialog.h"
#include "reader/windows/qt/clipboard_dialog.h"
#include "reader/windows/qt/compact_window.h"
#include "reader/windows/qt/main_window.h"
#include "reader/windows/qt/popup_windows.h"
#include "reader/windows/qt/selection_popup.h"
#include "reader/windows/qt/splash_windows.h"
#include "reader/windows/qt/start_page_view.h"
#include "reader/windows/qt/text_view.h"
#include "reader/windows/qt/window_probe.h"
#include "reader/windows/qt/window_util.h"
#include "reader/windows/qt/x11_hot_keys.h"

namespace {

constexpr char kComponent[] = "windows";
// The word at which the reader's pictures are taken, and how long a face
// that was switched to is given to show before its picture.
constexpr int kShotAtWord = 4;
constexpr int kShotSettleMs = 300;
// A close that waits for the loops of menus and modal windows looks again
// this often, and gives up waiting after this long (a window that will not
// close must not keep the reader from ending).
constexpr int kLoopWatchMs = 20;
constexpr int kLoopWatchMostMs = 5000;

std::u16string ClipboardText(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text(mode).toStdU16String() : std::u16string();
}

}  // namespace

void SaveWindowShot(QWidget* window, const char* name) {
  const char* dir = std::getenv("LECTAVO_SHOT_DIR");
  if (!window || !dir || !*dir) return;
  QDir().mkpath(QString::fromUtf8(dir));
  const QString path =
      QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png");
  if (!window->grab().save(path))
    plat::LogWarning(kComponent, "the picture %s could not be saved", path.toUtf8().constData());
  else
    plat::LogInfo(kComponent, "picture of the %s window saved: %s", window->isVisible() ? "shown" : "hidden",
                  path.toUtf8().constData());
}

CQtReaderWindows::CQtReaderWindows() {
  loopWatch_.setInterval(kLoopWatchMs);
  QObject::connect(&loopWatch_, &QTimer::timeout, [this] { WatchOwnLoops(); });
}

CQtReaderWindows::~CQtReaderWindows() { Destroy(); }

bool CQtReaderWindows::Create(const ReaderWindowsContext& context) {
  CHeadlessReaderWindows::Create(context);
  // Qt's own texts (dialog buttons, the file dialog) in the interface's language.
  plat::ui::InstallQtTranslations(plat::U16ToUtf8(GetUiLanguageCode()));
  main_ = std::make_unique<CMainWndDlg>(context_.main, context_);
  applet_ = std::make_unique<CKHAppletDlg>(context_.applet, context_);
  popupWindows_ = std::make_unique<CPopupWindows>(popups_, context_);

  // The start page shows in its tab as a page of links.
  main_->TabCtrl()->SetStartPageFactory(
      [this](CReadingPanelModel* panel) -> QWidget* { return new CStartPageView(panel, context_); });

  // The clipboard monitor hears every change of the desktop's clipboard; the
  // selection reader reads the PRIMARY selection where the desktop keeps one.
  ClipboardMonitorHost& host = clipboard_.Host();
  host.clipboardText = [] { return ClipboardText(QClipboard::Clipboard); };
  host.addTextToPanel = context_.addTextToPanel;
  ListenToClipboard(&clipboard_, &selection_, main_.get());
  SelectionReaderHost selection;
  selection.primarySelection = []() -> std::optional<std::u16string> {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) return std::nullopt;
    return ClipboardText(QClipboard::Selection);
  };
  selection.stopIfSpeaking = context_.stopIfSpeaking;
  selection.addTextToPanel = context_.addTextToPanel;
  selection.inform = [this](int textId) {
    if (plat::HeadlessAnswer(textId)) return;
    CExMsgBox box(u"Lectavo", LoadLanguageString(textId), selectionWindow_.get());
    box.DoModal();
  };
  selection_.SetHost(std::move(selection));

  // The update check's dialog belongs to the window the reader shows; the
  // setup goes into the user's private temporary folder.
  updateUi_ = std::make_unique<CQtUpdateUi>(
      context_.main,
      [this]() -> QWidget* {
        if (main_ && main_->isVisible()) return main_.get();
        if (applet_ && applet_->isVisible()) return applet_.get();
        return nullptr;
      },
      plat::PrivateTempDir());

  // With LECTAVO_SHOT_DIR the reader saves pictures of its faces while it
  // reads (the fourth word shown highlighted), for looking at them: the main
  // window, then the compact window, which it switches to for its picture
  // (a hidden window is not laid out as it shows) and back from afterwards.
  if (const char* dir = std::getenv("LECTAVO_SHOT_DIR"); dir && *dir) {
    g_onWordShown = [this, words = 0](CTextSelRichEdit*) mutable {
      if (++words != kShotAtWord) return;
      QTimer::singleShot(0, main_.get(), [this] {
        SaveWindowShot(main_.get(), "main_window");
        if (!context_.dialog) return;
        plat::SendMessage(context_.dialog, kMsgSwitchFaces, 0, 0);
        QTimer::singleShot(kShotSettleMs, applet_.get(), [this] {
          SaveWindowShot(applet_.get(), "compact");
          plat::SendMessage(context_.dialog, kMsgSwitchFaces, 0, 0);
        });
      });
    };
  }
  // The shortcuts may have asked for the registrar before the windows were made.
  if (!hotKeys_) hotKeys_ = CX11HotKeys::Create();
  probe_ = CWindowProbe::StartIfAsked();
  // The level of the loop the windows run in: the first loop that runs
  // once they are made.
  QTimer::singleShot(0, main_.get(), [this] { windowsLoopLevel_ = QThread::currentThread()->loopLevel(); });
  plat::LogDebug("startup", "windows made (global hot keys: %s)",
                 hotKeys_ ? "X11 key grabs" : "window accelerators");
  return true;
}

void CQtReaderWindows::ShowSplash(const std::u16string& text, int timeoutMs) {
  if (splash_) splash_->close();
  splash_ = new CSplashDlg(nullptr);
  splash_->setAttribute(Qt::WA_DeleteOnClose);
  splash_->Model().SetMode(0);
  splash_->SetText(text);
  splash_->SetTimeout(timeoutMs);
  splash_->show();
  SaveWindowShot(splash_, "splash");
}

void CQtReaderWindows::EnableSplashButtons() {
  if (splash_) splash_->EnableButtons(true);
}

void CQtReaderWindows::CloseSplash() {
  if (splash_) splash_->close();
}

int CQtReaderWindows::RunAbout(const std::u16string& versionText) {
  CSplashDlg about(main_ && main_->isVisible() ? main_.get() : nullptr);
  about.Model().SetMode(1);
  about.SetText(versionText);
  about.SetTimeout(-1);
  about.EnableButtons(true);
  const int result = about.RunAbout();
  if (result == kSplashShowCredits) {
    CGloryDlg credits(main_.get());
    credits.exec();
  }
  return result;
}

void CQtReaderWindows::FirstShow(bool showClipboardMonitor) {
  if (showClipboardMonitor) ShowClipboardMonitor();
}

void CQtReaderWindows::ShowClipboardMonitor() {
  if (!clipboardWindow_) {
    clipboardWindow_ = std::make_unique<CClipboardDialog>(&clipboard_);
    clipboardWindow_->EnsureInitialized();
  }
  clipboardWindow_->show();
  clipboardWindow_->raise();
  SaveWindowShot(clipboardWindow_.get(), "clipboard_monitor");
}

void CQtReaderWindows::ShowSelectionReader() {
  if (!selectionWindow_) {
    selectionWindow_ = std::make_unique<CSelReaderDlg>(&selection_);
    selectionWindow_->EnsureInitialized();
  }
  selectionWindow_->show();
  selectionWindow_->raise();
}

CUpdateUi* CQtReaderWindows::UpdateUi() const { return updateUi_.get(); }

void CQtReaderWindows::ShowFindDialog() {
  if (main_) main_->TabCtrl()->ShowFindDialog();
}

void CQtReaderWindows::NotifyStartPage(int code) {
  if (!main_) return;
  if (auto* page = dynamic_cast<CStartPageView*>(main_->TabCtrl()->StartPageWidget()))
    page->Refresh(code == 1);
}

void CQtReaderWindows::RefreshVoices() {
  if (main_) main_->VoiceBar()->Refresh();
}

int CQtReaderWindows::ShowPopup(const std::u16string& markup, bool fromReader) {
  return popupWindows_ ? popupWindows_->Show(markup, fromReader) : 0;
}

void CQtReaderWindows::ShortcutsChanged() {
  if (main_) main_->RefreshAccelerators();
}

void CQtReaderWindows::PluginMenuChanged(const CMenuItemList* menu) {
  if (main_) main_->SetPluginMenu(menu);
  if (applet_) applet_->SetPluginMenu(menu);
}

IHotKeyRegistrar* CQtReaderWindows::HotKeyRegistrar() {
  // Made when first asked for: the main dialog registers its global keys
  // before it makes the windows, and they are grabbed on the desktop then.
  if (!hotKeys_) hotKeys_ = CX11HotKeys::Create();
  return hotKeys_.get();
}

bool CQtReaderWindows::InsideOwnLoop() const {
  return QThread::currentThread()->loopLevel() > windowsLoopLevel_ || QApplication::activePopupWidget() ||
         QApplication::activeModalWidget();
}

bool CQtReaderWindows::CloseAfterOwnLoops(std::function<void()> closeAgain) {
  if (loopsIgnored_ || !InsideOwnLoop()) return false;
  plat::LogInfo(kComponent, "asked to close with a menu or a modal window open: it closes first");
  closeAgain_ = std::move(closeAgain);
  CloseMenusAndModalWindows();
  if (!loopWatch_.isActive()) {
    loopWatchClock_.start();
    loopWatch_.start();
  }
  return true;
}

void CQtReaderWindows::WatchOwnLoops() {
  // The watch ticks inside the loops as well as outside them.
  if (InsideOwnLoop()) {
    if (loopWatchClock_.elapsed() < kLoopWatchMostMs) {
      CloseMenusAndModalWindows();
      return;
    }
    plat::LogWarning(kComponent, "a menu or a modal window did not close within %d ms: closing regardless",
                     kLoopWatchMostMs);
    loopsIgnored_ = true;
  }
  loopWatch_.stop();
  const std::function<void()> again = std::move(closeAgain_);
  closeAgain_ = nullptr;
  if (again) again();
}

void CQtReaderWindows::Destroy() {
  probe_.reset();
  // Menus close before the windows they belong to go.
  CloseMenusAndModalWindows();
  loopWatch_.stop();
  closeAgain_ = nullptr;
  if (splash_) delete splash_.data();
  popupWindows_.reset();
  // The monitor's window stores its place as it goes.
  clipboardWindow_.reset();
  selectionWindow_.reset();
  CHeadlessReaderWindows::Destroy();
  applet_.reset();
  main_.reset();
  hotKeys_.reset();
  g_onWordShown = nullptr;
}
