// Windows that own a skinned menu. CNewFrame<T> adds to a window class T the
// default menu (the menu bar, shown by a CNewMenuBar), the system menu as a
// CNewMenu, and the menu upkeep a window does for its menus: the menu
// characters, the popups opening, the menu loop, colour changes, and the
// hand-made hot tracking of the menu bar. Six classes come from it:
// CNewDialog (the reader's main dialog and its other dialogs with a menu),
// CNewFrameWnd (a main window), CNewMDIFrameWnd (a main window holding child
// windows), CNewMDIChildWnd (such a child window), CNewMiniFrameWnd (a small
// tool window) and CNewMiniDockFrameWnd (the floating frame of a docked
// bar).
//
// Messages reach a frame as the toolkit's messages (ctl::MessageEvent) or
// as the Qt events they stand for (colour changes, the pointer over the
// menu bar). Items are measured and painted by the menu style
// (menu_qt.h), so no measuring message is forwarded here.
//
// Menu-bar hot tracking by hand is only needed on systems older than
// Windows 2000 (and in remote sessions, MenuSystem()): the frame then lights
// the menu-bar item under the pointer and watches the pointer with a
// 100 ms hover timer until it leaves the bar. Elsewhere Qt's menu bar tracks
// the mouse itself, and no hover timer is ever started.
#pragma once

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "reader/controls/ctl_message.h"
#include "reader/controls/dialog_base.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/new_menu.h"

namespace ctl {
// A menu-character answer that closes the menu (in the high word).
constexpr LRESULT kMenuCharClose = 0x10000;
// Commands from this id on are the system's: a menu item of one is not
// greyed for want of a handler.
constexpr UINT kFirstSystemCommand = 0xF000;
// The options of the dialogs' menu handling: bit 0 gives every dialog made
// a CNewMenuTempHandler, bit 1 lets that handler take the system menu.
// Neither is used in this program.
constexpr UINT kNewMenuOptions = 0;
constexpr UINT kOptionTempHandler = 0x1;
constexpr UINT kOptionTempSystemMenu = 0x2;
// The texts of the window menu in the language packs.
constexpr int kStrSystemRestore = 1380, kStrSystemMove = 1381, kStrSystemSize = 1382,
              kStrSystemMinimize = 1383, kStrSystemMaximize = 1384, kStrSystemClose = 1385;
// A standard window menu: Restore, Move, Size, Minimize, Maximize, Close,
// its texts from the loaded language pack.
HMENU CreateSystemMenu();
}  // namespace ctl

// What the six frame classes share: their menus, their menu-loop state, and
// the handling of the menu messages.
class CNewFrameCore {
 public:
  // The hover timer's first id, the last one tried, and its period.
  static constexpr ctl::UINT_PTR kFirstHoverTimerId = 31;
  static constexpr ctl::UINT_PTR kLastHoverTimerId = 99;
  static constexpr int kHoverTimerMs = 100;

  CNewFrameCore();
  virtual ~CNewFrameCore();
  CNewFrameCore(const CNewFrameCore&) = delete;
  CNewFrameCore& operator=(const CNewFrameCore&) = delete;

  // The window's menu: the default menu takes the handle (LoadMenuFromHandle)
  // and the menu bar shows it. Null removes the bar.
  bool AttachMenu(QWidget* window, ctl::HMENU menu);
  ctl::HMENU GetMenu() const { return m_DefaultNewMenu.m_hMenu; }
  CNewMenu* GetSystemMenu() { return &m_SystemNewMenu; }
  ctl::CNewMenuBar* MenuBar() const { return bar_; }
  // Rebuilds the bar from the menu (after items were added or removed).
  void DrawMenuBar();
  // The system colours changed: the shared menu icon lists make their
  // derived looks again (at most once every 2000 ms; true when they did),
  // and the menu's background follows the new colours at once.
  bool OnSysColorChange(uint64_t nowMs);
  // The menu bar's height (0 without a bar).
  int MenuBarHeight() const;

  // ---- The menu messages ----
  // A menu character: the skinned menu's own search for a CNewMenu (the
  // window's menu when `menu` is null), else the window's default answer.
  ctl::LRESULT OnMenuChar(char16_t character, ctl::UINT flags, CMenu* menu);
  // A popup of the window is about to open.
  void OnInitMenuPopup(CMenu* popup);
  // The window enters a menu loop (a menu opens): the hand-lit menu-bar item
  // is painted plain again and forgotten, the hover timer stops.
  void OnEnterMenuLoop();
  void OnExitMenuLoop();
  // A timer of the window: the hover timer asks the hit test again for the
  // pointer's place.
  void OnTimer(ctl::UINT_PTR id);
  // The hit test for the screen point `global` whose answer without the
  // frame is `baseHit` (HTMENU over the menu bar): hot tracking by hand on
  // the systems that need it (see the banner). Returns the answer.
  int OnNcHitTest(QPoint global, int baseHit);
  // Paints the menu-bar item at `position` in `itemState` (ODS_ flags)
  // through the owner-draw path and records it as the hot menu-bar item;
  // false for position -1, an item the bar does not show or one that is not
  // owner-drawn.
  bool DrawMenuBarItem(int position, ctl::UINT itemState);
  // A window command of the system menu (close, minimise, maximise, restore);
  // false for others.
  bool RunSystemCommand(ctl::UINT command);
  // The messages above as the toolkit delivers them; false for others.
  bool OnFrameMessage(ctl::MessageEvent& m);
  // The hover timer stops (the window goes).
  void KillHoverTimer();

  CNewMenu m_DefaultNewMenu;
  CNewMenu m_SystemNewMenu;
  int m_bInMenuLoop = 0;
  ctl::UINT_PTR m_TimerID = 0;
  int m_menubarItemIndex = -1;
  // The millisecond clock of the colour-change upkeep: steady time unless a
  // test gives its own.
  std::function<uint64_t()> clock;

 protected:
  // The window the frame is (set by the frame classes).
  void SetFrameWindow(QWidget* window);
  // Shows the default menu, as loaded, on a bar of `window`.
  void ShowDefaultMenu(QWidget* window);
  // What the window answers for a menu character of a menu that is not
  // skinned: 0, the default (the menu beeps and stays).
  virtual ctl::LRESULT DefaultMenuChar(char16_t /*character*/, ctl::UINT /*flags*/, CMenu* /*menu*/) {
    return 0;
  }
  // The menu-bar position under a screen point, or -1.
  int MenuItemFromPoint(QPoint global) const;

  QWidget* window_ = nullptr;
  ctl::CNewMenuBar* bar_ = nullptr;

 private:
  std::unique_ptr<QTimer> hover_;
};

// Adds the frame's menu handling to the window class `Base`.
template <class Base>
class CNewFrame : public Base, public CNewFrameCore {
 public:
  template <class... Args>
  explicit CNewFrame(Args&&... args) : Base(std::forward<Args>(args)...) {
    SetFrameWindow(this);
  }
  ~CNewFrame() override { KillHoverTimer(); }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == ctl::MessageEvent::EventType() && OnFrameMessage(*static_cast<ctl::MessageEvent*>(e)))
      return true;
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) && clock)
      OnSysColorChange(clock());
    return Base::event(e);
  }
};

// One menu item's update as its popup opens: the window's handler for the
// item's command sets its state through Enable and SetCheck, and may change
// the popup's items.
class CCmdUI {
 public:
  void Enable(bool on = true);
  void SetCheck(bool checked = true);

  ctl::UINT m_nID = 0;
  int m_nIndex = 0;     // the item's position in m_pMenu
  int m_nIndexMax = 0;  // the popup's item count
  CMenu* m_pMenu = nullptr;
  // For a sub-menu item (updated under its first item's command): the
  // sub-menu. The item's own state is never changed this way.
  CMenu* m_pSubMenu = nullptr;
  // The menu that holds the popup, when it is plain to see (the menu bar of
  // the top-level window, or the popup itself when TrackPopupMenu shows
  // it); null otherwise.
  CMenu* m_pParentMenu = nullptr;
  bool m_bEnableChanged = false;
};

class CNewDialog : public CNewFrame<CDialogBase> {
 public:
  CNewDialog(int templateId, QWidget* parent);
  ~CNewDialog() override;

  // The menu the dialog shows (from its template); set before the first
  // show.
  void SetMenu(ctl::HMENU menu) { pendingMenu_ = menu; }

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  // A popup of the dialog opens: modes of the controls end (a mouse grab, a
  // dropped-down list), the popup's items are updated one by one unless it
  // is the system menu, then the frame's popup upkeep runs.
  void OnInitMenuPopup(CMenu* popup);
  // The dialog's handler of the command ui->m_nID: sets the item's state
  // and answers true; false (the default) when the dialog has none. An
  // item without a handler is greyed (system commands and sub-menus
  // excepted); one with a handler that leaves its state alone is enabled.
  virtual bool OnUpdateCommandUI(CCmdUI* /*ui*/) { return false; }

 private:
  void UpdateCommands(CMenu* popup);

  ctl::HMENU pendingMenu_ = nullptr;
};

// Gives a dialog window that was not made as a CNewDialog the skinned
// menus' message handling: it stands in front of the window's own message
// handling (as an event filter), found through the window's property
// "CNewMenuTempHandler", until WM_DESTROY or the window's end.
class CNewMenuTempHandler : public QObject {
 public:
  explicit CNewMenuTempHandler(QWidget* window);
  // The window's own handling alone again; the property goes.
  ~CNewMenuTempHandler() override;

  // The handler of a window, or null.
  static CNewMenuTempHandler* Of(const QWidget* window);
  // A window was made: a dialog gets a handler when `options` has
  // kOptionTempHandler (never with this program's kNewMenuOptions).
  // Returns the handler, or null.
  static CNewMenuTempHandler* OnWindowCreated(QWidget* window, ctl::UINT options = ctl::kNewMenuOptions);

  CNewMenu m_SystemNewMenu;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's own answer to `m`.
  ctl::LRESULT Previous(ctl::MessageEvent& m);

  QPointer<QWidget> window_;
};

// The frames made with Create. A frame is made with new: one that cannot be
// made (its menu cannot be loaded) deletes itself (PostNcDestroy).
template <class Base>
class CNewCreatedFrame : public CNewFrame<Base> {
 public:
  using CNewFrame<Base>::CNewFrame;

  // Makes the window: with `menuName` the default menu is loaded by that
  // name (a failure deletes the frame and answers false), the title is
  // stored, the window takes `rect` (left, top, right, bottom; an empty one
  // keeps the window's size) under `parent`, shows the menu on its bar, and
  // shows when `style` has WS_VISIBLE; last, the menu's background follows
  // the menu theme. The class name and the extended style are the system's
  // and not used here.
  virtual bool Create(const char16_t* className, const char16_t* title, ctl::DWORD style,
                      const ctl::Rect& rect, QWidget* parent = nullptr, const char16_t* menuName = nullptr,
                      ctl::DWORD exStyle = 0);

 protected:
  virtual void PostNcDestroy() { delete this; }
};

class CNewFrameWnd : public CNewCreatedFrame<QMainWindow> {
 public:
  explicit CNewFrameWnd(QWidget* parent = nullptr);
};

// A main window of child windows (its central area); Alt and "-" opens the
// active child's system menu.
class CNewMDIFrameWnd : public CNewCreatedFrame<QMainWindow> {
 public:
  explicit CNewMDIFrameWnd(QWidget* parent = nullptr);
  QMdiArea* MdiArea() const { return area_; }

 protected:
  ctl::LRESULT DefaultMenuChar(char16_t character, ctl::UINT flags, CMenu* menu) override;

 private:
  QMdiArea* area_;
};

// A child window of a CNewMDIFrameWnd; its system menu (the button at its
// caption's left) is the skinned system menu, whose commands act on it.
class CNewMDIChildWnd : public CNewFrame<QMdiSubWindow> {
 public:
  explicit CNewMDIChildWnd(QWidget* parent = nullptr);
};

// A small tool window with a thin caption.
class CNewMiniFrameWnd : public CNewFrame<QWidget> {
 public:
  explicit CNewMiniFrameWnd(QWidget* parent = nullptr);
};

// The floating frame of a bar docked in a main window.
class CNewMiniDockFrameWnd : public CNewFrame<QDockWidget> {
 public:
  explicit CNewMiniDockFrameWnd(QWidget* parent = nullptr);
};

// Makes a frame by its class name ("CNewFrameWnd" ...), as windows are made
// from a name of their class; null for a name of no frame class.
CNewFrameCore* CreateNewFrameObject(std::string_view className);
