// The base of the reader's two faces: a frameless top-level window that
// follows its face model (shown, minimised, maximised or hidden; where it
// is; enabled; the busy cursor), is present in the notification area (a
// QSystemTrayIcon that animates while the reader speaks) and on the taskbar
// as the model's presence says (watching for a tray that comes or goes: with
// none, the taskbar button stands in for the icon), runs the reader's keyboard shortcuts, and
// hands dropped files, its tray menu's commands and its system commands
// (minimise, restore, close) to the main dialog.
#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "reader/core/menu_items.h"
#include "reader/windows/reader_windows.h"

class CNewMenu;
class QMimeData;

// The virtual key of a Qt key (0 when the reader has none for it).
unsigned VirtualKeyOfQtKey(int key);

// Gets a menu of the reader ready to open: its items grayed and checked as
// the main dialog answers, and the user's shortcut keys written after the
// texts of their items (but for the edit commands' and the submenus at
// `skipPositions`, whose texts stay as they are).
void PrepareReaderMenu(CNewMenu* menu, const ReaderWindowsContext& context,
                       std::vector<int> skipPositions = {});
// The context of the reader's face (main or compact window) a widget is
// in; null for a widget outside them.
const ReaderWindowsContext* ReaderContextOf(const QWidget* widget);
// The accelerator flags of Qt modifiers.
uint8_t AccelFlagsOfQt(Qt::KeyboardModifiers modifiers);

class CIconTrayDialog : public QWidget, public IFaceObserver {
 public:
  CIconTrayDialog(CReaderFaceModel* face, const ReaderWindowsContext& context, QWidget* parent = nullptr);
  ~CIconTrayDialog() override;

  void OnFaceChanged(CReaderFaceModel& face, unsigned what) override;
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  const ReaderWindowsContext& Context() const { return context_; }
  // Posts a system command (SC_MINIMIZE, SC_CLOSE, SC_RESTORE) to the main
  // dialog. Commands of the windows are posted, never sent: the dialog runs
  // them once the window's own event handling has returned, so one that ends
  // the reader or rebuilds a window never destroys it under its own feet.
  void PostSysCommand(unsigned command);
  // The tray menu (menu 546, sub-menu 1) at a screen point, with the
  // plug-ins' submenus and the recent documents; the chosen command goes to
  // the main dialog.
  void ShowTrayMenu(QPoint global);
  // The plug-ins' menu model the tray menu copies (null: no plug-ins).
  virtual void SetPluginMenu(const IMenuItems* menu) { pluginMenu_ = menu; }
  // Runs the reader's shortcut for a key, if it has one.
  bool RunShortcut(QKeyEvent* e);
  // Hands the local files of dropped data to the main dialog to be opened;
  // false when the data holds none.
  bool OpenDroppedFiles(const QMimeData* data);

 protected:
  // What the derived face shows of its model.
  virtual void ApplyFace(unsigned what) = 0;
  void ApplyShow();
  void ApplyPresence();
  void ApplyTrayIcon();
  // Looks whether the desktop's tray came or went.
  void WatchTray();

  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  CReaderFaceModel* face_;
  ReaderWindowsContext context_;
  plat::HWND dialog_;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer animation_;
  QTimer trayWatch_;
  bool applying_ = false;
  bool taskbar_ = true;
  const IMenuItems* pluginMenu_ = nullptr;
};
