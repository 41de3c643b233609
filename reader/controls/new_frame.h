// Windows that own a skinned menu. CNewFrame<T> adds to a window class the
// default menu (the menu bar, shown by a CNewMenuBar), the system menu as a
// CNewMenu, and the menu upkeep of colour changes; CNewDialog is the dialog
// the reader's main dialog derives from.
//
// Menu-bar hot tracking by hand is only needed on systems older than the one
// this toolkit reports (and in remote sessions); Qt's menu bar tracks the
// mouse itself, so no hover timer is ever started here.
#pragma once

#include <QEvent>
#include <QResizeEvent>
#include <cstdint>
#include <functional>

#include "reader/controls/dialog_base.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/new_menu.h"

namespace ctl {
// A standard window menu: Restore, Move, Size, Minimize, Maximize, Close.
HMENU CreateSystemMenu();
}  // namespace ctl

// Shared by the frame classes.
class CNewFrameCore {
 public:
  CNewFrameCore();
  virtual ~CNewFrameCore();

  // The window's menu: the default menu takes the handle (LoadMenuFromHandle)
  // and the menu bar shows it. Null removes the bar.
  bool AttachMenu(QWidget* window, ctl::HMENU menu);
  ctl::HMENU GetMenu() const { return m_DefaultNewMenu.m_hMenu; }
  CNewMenu* GetSystemMenu() { return &m_SystemNewMenu; }
  ctl::CNewMenuBar* MenuBar() const { return bar_; }
  // Rebuilds the bar from the menu (after items were added or removed).
  void DrawMenuBar();
  // The hover timer of manual hot tracking (never armed here).
  void OnTimer(ctl::UINT_PTR id);
  // The system colours changed: the shared menu icon lists make their
  // derived looks again (at most once every 2000 ms; true when they did),
  // and the menu's background follows the new colours at once.
  bool OnSysColorChange(uint64_t nowMs);
  // The menu bar's height (0 without a bar).
  int MenuBarHeight() const;

  CNewMenu m_DefaultNewMenu;
  CNewMenu m_SystemNewMenu;
  int m_bInMenuLoop = 0;
  ctl::UINT_PTR m_TimerID = 0;
  int m_menubarItemIndex = -1;
  // The millisecond clock of the colour-change upkeep: steady time unless a
  // test gives its own.
  std::function<uint64_t()> clock;

 protected:
  ctl::CNewMenuBar* bar_ = nullptr;
};

class CNewDialog : public CDialogBase, public CNewFrameCore {
 public:
  CNewDialog(int templateId, QWidget* parent);
  ~CNewDialog() override;

  // The menu the dialog shows (from its template); set before the first
  // show.
  void SetMenu(ctl::HMENU menu) { pendingMenu_ = menu; }

 protected:
  bool OnInitDialog() override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ctl::HMENU pendingMenu_ = nullptr;
};
