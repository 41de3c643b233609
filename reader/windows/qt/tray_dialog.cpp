#include "reader/windows/qt/tray_dialog.h"
#include "reader/core/reader_ids.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QWindow>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/controls/menu_qt.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/menu_labels.h"
#include "reader/windows/qt/window_util.h"

namespace {

using plat::SC_CLOSE;
using plat::SC_MINIMIZE;
using plat::SC_RESTORE;
using plat::WM_COMMAND;
// A command id sent with notification code 1 comes from an accelerator.
constexpr unsigned kFromAccelerator = 1;
// How often the window looks whether the desktop's tray came or went.
constexpr int kTrayWatchMs = 1000;

}  // namespace

unsigned VirtualKeyOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return unsigned('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return unsigned('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70u + unsigned(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_Asterisk:
      return 0x6A;
    case Qt::Key_Plus:
      return 0xBB;
    case Qt::Key_Comma:
      return 0xBC;
    case Qt::Key_Minus:
      return 0xBD;
    case Qt::Key_Period:
      return 0xBE;
  }
  return 0;
}

uint8_t AccelFlagsOfQt(Qt::KeyboardModifiers m) {
  uint8_t flags = ctl::FVIRTKEY;
  if (m & Qt::ShiftModifier) flags |= ctl::FSHIFT;
  if (m & Qt::ControlModifier) flags |= ctl::FCONTROL;
  if (m & Qt::AltModifier) flags |= ctl::FALT;
  return flags;
}

CIconTrayDialog::CIconTrayDialog(CReaderFaceModel* face, const ReaderWindowsContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      face_(face),
      context_(context),
      dialog_(context.dialog) {
  setAcceptDrops(true);
  tray_ = new QSystemTrayIcon(this);
  tray_->setToolTip(QString::fromStdU16String(kReaderProductName));
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
      // The face comes back; a modal dialog of the reader stays in front.
      PostSysCommand(SC_RESTORE);
    } else if (reason == QSystemTrayIcon::Context) {
      ShowTrayMenu(QCursor::pos());
    }
  });
  connect(&animation_, &QTimer::timeout, this, [this] { face_->OnAnimationTick(); });
  // A tray host may start after the reader (or end before it): the window
  // follows it, so the icon appears once there is a tray to hold it.
  face_->SetTrayAvailable(QSystemTrayIcon::isSystemTrayAvailable());
  connect(&trayWatch_, &QTimer::timeout, this, [this] { WatchTray(); });
  trayWatch_.start(kTrayWatchMs);
  face_->SetObserver(this);
  // Every key of the window's children passes the reader's shortcuts first.
  qApp->installEventFilter(this);
}

CIconTrayDialog::~CIconTrayDialog() {
  qApp->removeEventFilter(this);
  face_->SetObserver(nullptr);
  tray_->hide();
}

void CIconTrayDialog::OnFaceChanged(CReaderFaceModel&, unsigned what) {
  applying_ = true;
  if (what & kFacePlacement) {
    // Within the free part of the screen the window opens on: a place
    // remembered from a larger screen, or sizes meant for one pixel a
    // point, would put the caption out of reach.
    const FaceRect& r = face_->Rect();
    const QRect wanted(r.left, r.top, r.width > 0 ? r.width : width(), r.height > 0 ? r.height : height());
    const QRect fit = FitIntoArea(wanted, ScreenAreaFor(wanted), minimumSize());
    if (r.width > 0 && r.height > 0 && !face_->IsMaximized()) {
      setGeometry(fit);
      face_->NoteRect(FaceRect{fit.x(), fit.y(), fit.width(), fit.height()});
    } else {
      move(fit.topLeft());
    }
  }
  if (what & kFacePresence) ApplyPresence();
  if (what & kFaceShow) ApplyShow();
  if (what & kFaceEnabled) setEnabled(face_->IsEnabled());
  if (what & kFaceCursor) {
    if (face_->BusyCursor())
      setCursor(Qt::WaitCursor);
    else
      unsetCursor();
  }
  if (what & kFaceTrayIcon) ApplyTrayIcon();
  if (what & kFaceRaise) {
    // A face that a plug-in's modal dialog disables comes up without taking
    // the focus; a minimised one stays minimised.
    raise();
    if (face_->IsEnabled() && !face_->IsMinimized()) activateWindow();
  }
  ApplyFace(what);
  applying_ = false;
}

void CIconTrayDialog::ApplyShow() {
  switch (face_->ShowState()) {
    case FaceShow::Hidden:
      hide();
      break;
    case FaceShow::Normal:
      showNormal();
      break;
    case FaceShow::Minimized:
      showMinimized();
      break;
    case FaceShow::Maximized:
      showMaximized();
      break;
  }
}

void CIconTrayDialog::WatchTray() {
  const bool available = QSystemTrayIcon::isSystemTrayAvailable();
  if (available == face_->IsTrayAvailable()) return;
  plat::LogInfo("windows", "the desktop's tray %s", available ? "is there" : "went away");
  // A tray that came (again) is given the icon anew.
  if (available) tray_->hide();
  face_->SetTrayAvailable(available);
}

void CIconTrayDialog::ApplyPresence() {
  // A taskbar button, or none: a window without one is a tool window of the desktop.
  const bool taskbar = face_->HasTaskbarButton();
  if (taskbar != taskbar_) {
    taskbar_ = taskbar;
    const bool visible = isVisible();
    const FaceShow target = face_->ShowState();
    const bool shown = target == FaceShow::Normal || target == FaceShow::Maximized;
    // A window Qt still takes for minimised while the face is shown leaves
    // that state now, while it is mapped: Qt leaves it by mapping the window.
    if (visible && shown && (windowState() & Qt::WindowMinimized))
      setWindowState(windowState() & ~Qt::WindowMinimized);
    const Qt::WindowFlags type = taskbar ? Qt::Window : Qt::Tool;
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type | Qt::FramelessWindowHint);
    if (visible) {
      // The window system's side of the window keeps the state the reader
      // last set (the "start iconic" hint of a window the reader minimised)
      // even after the window manager changed it on its own (a minimised
      // window restored from the taskbar), and the next show would bring
      // that back. Passing through another shown state while hidden makes
      // Qt write the hint anew before the show maps the window. Never
      // through the minimised state: Qt leaves that one by mapping the
      // window before it resets the hint, and a busy window manager reads
      // the stale hint and shows the window minimised.
      if (shown) setWindowState(target == FaceShow::Maximized ? Qt::WindowNoState : Qt::WindowMaximized);
      ApplyShow();
    }
  }
  ApplyTrayIcon();
}

void CIconTrayDialog::ApplyTrayIcon() {
  const bool wanted = face_->HasTrayIcon();
  if (face_->IsAnimating() && !animation_.isActive())
    animation_.start(kTrayAnimationMs);
  else if (!face_->IsAnimating())
    animation_.stop();
  if (!wanted) {
    tray_->hide();
    return;
  }
  CPngResource icon;
  if (LoadIconResource(face_->TrayIconId(), &icon)) tray_->setIcon(QIcon(QPixmap::fromImage(icon.image())));
  tray_->setToolTip(QString::fromStdU16String(kReaderProductName));
  if (face_->IsTrayAvailable())
    tray_->show();
  else
    tray_->hide();
}

void CIconTrayDialog::PostSysCommand(unsigned command) {
  if (dialog_) plat::PostMessage(dialog_, kMsgFaceCommand, command, 0);
}

void PrepareReaderMenu(CNewMenu* menu, const ReaderWindowsContext& context, std::vector<int> skipPositions) {
  if (!menu) return;
  if (context.hotKeys) {
    MenuShortcutLabels labels;
    labels.SetAccelTable(context.hotKeys->GetAccelTable());
    labels.Attach(menu, std::move(skipPositions), kMenuKeepLabels);
    labels.Refresh();
  }
  if (context.commandState) CMainMenuModel::ApplyCommandStates(menu, context.commandState);
}

const ReaderWindowsContext* ReaderContextOf(const QWidget* widget) {
  const auto* face = widget ? dynamic_cast<const CIconTrayDialog*>(widget->window()) : nullptr;
  return face ? &face->Context() : nullptr;
}

void CIconTrayDialog::ShowTrayMenu(QPoint global) {
  if (!isEnabled()) return;  // a modal dialog of the reader is open
  CTrayMenuModel tray;
  if (!tray.Load()) return;
  CMenuItemList noRecent;
  tray.Rebuild(context_.main ? static_cast<const IMenuItems&>(context_.main->RecentMenu()) : noRecent,
               pluginMenu_);
  PrepareReaderMenu(tray.Menu(), context_, {kTraySubMenuPlugins, kTraySubMenuRecent});
  // The menu runs a loop of its own, in which this window may go (the reader
  // ended meanwhile); its handle is kept aside.
  const plat::HWND dialog = dialog_;
  const unsigned id = ctl::TrackPopupMenu(tray.Menu(), ctl::TPM_RETURNCMD, global.x(), global.y(), this);
  if (id && dialog) plat::PostMessage(dialog, WM_COMMAND, id, 0);
}

bool CIconTrayDialog::RunShortcut(QKeyEvent* e) {
  if (!dialog_) return false;
  const unsigned key = VirtualKeyOfQtKey(e->key());
  if (!key) return false;
  const uint8_t flags = AccelFlagsOfQt(e->modifiers());
  // The reader's own shortcuts first; a key none of them has may belong to
  // a plug-in's action.
  const uint16_t command = context_.hotKeys ? context_.hotKeys->CommandOfKey(flags, uint16_t(key)) : 0;
  if (command) {
    plat::PostMessage(dialog_, WM_COMMAND, plat::WPARAM(command | (kFromAccelerator << 16)), 0);
    return true;
  }
  return context_.translatePluginKey && context_.translatePluginKey(flags, uint16_t(key));
}

bool CIconTrayDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this && isActiveWindow()) {
      auto* k = static_cast<QKeyEvent*>(e);
      // A key that is a shortcut of the reader runs it, wherever the focus is.
      if (e->type() == QEvent::KeyPress && RunShortcut(k)) return true;
      if (e->type() == QEvent::ShortcutOverride && context_.hotKeys) {
        const unsigned key = VirtualKeyOfQtKey(k->key());
        if (key && context_.hotKeys->CommandOfKey(AccelFlagsOfQt(k->modifiers()), uint16_t(key))) {
          e->accept();
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}

void CIconTrayDialog::keyPressEvent(QKeyEvent* e) {
  if (!RunShortcut(e)) QWidget::keyPressEvent(e);
}

void CIconTrayDialog::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || applying_) return;
  if (isMinimized())
    face_->NotePlacement(FaceShow::Minimized);
  else if (isMaximized())
    face_->NotePlacement(FaceShow::Maximized);
  else
    face_->NotePlacement(FaceShow::Normal);
}

void CIconTrayDialog::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (!applying_ && !isMaximized()) face_->NoteRect(FaceRect{x(), y(), width(), height()});
}

void CIconTrayDialog::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!applying_ && !isMaximized()) face_->NoteRect(FaceRect{x(), y(), width(), height()});
}

void CIconTrayDialog::closeEvent(QCloseEvent* e) {
  // Closing is the main dialog's to decide (tray, taskbar or the end).
  e->ignore();
  PostSysCommand(SC_CLOSE);
}

void CIconTrayDialog::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CIconTrayDialog::dropEvent(QDropEvent* e) {
  OpenDroppedFiles(e->mimeData());
  e->acceptProposedAction();
}

bool CIconTrayDialog::OpenDroppedFiles(const QMimeData* data) {
  std::vector<std::u16string> files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdU16String());
  if (files.empty()) return false;
  if (context_.dropFiles) context_.dropFiles(files);
  return true;
}
