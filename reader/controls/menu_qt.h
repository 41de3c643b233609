// Showing skinned menus with Qt. A CNewMenuPopup (QMenu) or CNewMenuBar
// (QMenuBar) is built from a CNewMenu each time it opens, one QAction per
// item, so Qt keeps keyboard navigation, mnemonics, cascading and
// accessibility; CMenuStyle paints and measures the items through the
// current menu theme from the item's record. A command chosen in a menu bar
// is posted to the owner window as WM_COMMAND (wParam = command id): it runs
// after the menu has closed and its signal has returned, so it may rebuild or
// destroy the menu and its window.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <functional>

#include "reader/controls/new_menu.h"

namespace ctl {

// WM_INITMENUPOPUP is sent to a popup's owner as the popup opens (wParam:
// its CMenu*): the owner may update the items before they are shown. An owner
// that does not handle it gets the skinned menu's own upkeep
// (CNewMenu::OnInitMenuPopupHook).

class CMenuStyle : public QProxyStyle {
 public:
  CMenuStyle();
  // The style every skinned menu widget uses.
  static CMenuStyle* Instance();

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

// The record behind a Qt action of a skinned menu, or null when the action
// does not belong to one or its menu has changed meanwhile.
CNewMenuItemData* RecordOfAction(const QAction* action, CNewMenu** menu = nullptr);

class CNewMenuPopup : public QMenu {
 public:
  // Shows `menu` (not owned); commands go to `owner`.
  CNewMenuPopup(CNewMenu* menu, QWidget* owner, QWidget* parent = nullptr);
  ~CNewMenuPopup() override;

  CNewMenu* Model() const { return menu_; }
  // Rebuilds the actions from the menu (done each time the popup opens).
  void Rebuild();
  // Called with every command chosen in this popup or its sub-menus (after
  // WM_COMMAND went to the owner).
  std::function<void(UINT)> onCommand;

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend UINT TrackPopupMenu(CNewMenu*, UINT, int, int, QWidget*);
  void OnAboutToShow();
  void OnAboutToHide();
  // A command chosen here or in a sub-menu: the outermost popup tells the
  // owner.
  void Dispatch(UINT id);
  void ApplyThemeGeometry();

  CNewMenu* menu_;
  QPointer<QWidget> owner_;
  CNewMenuPopup* parentPopup_ = nullptr;
  bool sendCommands_ = true;
  bool tracked_ = false;  // shown by TrackPopupMenu, which waits for the command
  bool open_ = false;
};

class CNewMenuBar : public QMenuBar {
 public:
  CNewMenuBar(CNewMenu* menu, QWidget* owner, QWidget* parent = nullptr);
  CNewMenu* Model() const { return menu_; }
  // Rebuilds the bar from the menu (DrawMenuBar).
  void Rebuild();
  std::function<void(UINT)> onCommand;
  // Told when one of the bar's menus opens (true) and closes (false): the
  // window's menu loop.
  std::function<void(bool)> onMenuLoop;
  // The item a window lights by hand (hot tracking where the system does not
  // do it), drawn with these ODS_ states besides its own; null for none.
  void SetTrackedItem(const CNewMenuItemData* item, UINT state);
  const CNewMenuItemData* TrackedItem() const { return tracked_; }
  UINT TrackedState() const { return trackedState_; }

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

 private:
  CNewMenu* menu_;
  QPointer<QWidget> owner_;
  const CNewMenuItemData* tracked_ = nullptr;
  UINT trackedState_ = 0;
};

// Shows `menu` at the screen point and waits until it closes. With
// TPM_RETURNCMD the chosen command is returned (0: none) and nothing is sent;
// otherwise the owner receives WM_COMMAND before the call returns, and the
// result is nonzero when a command was chosen.
UINT TrackPopupMenu(CNewMenu* menu, UINT flags, int x, int y, QWidget* owner);
// The menu TrackPopupMenu shows at the moment (null when none).
HMENU TrackingMenu();

// The text a Qt action shows for a record: the label part, with its "&".
QString ActionText(const CNewMenu* menu, const CNewMenuItemData* data);

}  // namespace ctl
