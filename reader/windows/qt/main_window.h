// The reader's main window: its own dark caption with the product's icons,
// title and three caption buttons, the skinned menu bar, the rebar with its
// four bands, the reading tabs and the status bar, all over the frame's
// stripe texture. It shows the main window model (reader/windows) and
// hands the user's commands to the main dialog; minimising and closing go
// through the main dialog, which decides between tray, taskbar and exit.
#pragma once

#include <QFont>
#include <memory>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/new_menu.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/transp_text.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/qt/bars.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/menu_labels.h"
#include "reader/windows/qt/status_bar.h"
#include "reader/windows/qt/tabs_view.h"
#include "reader/windows/qt/tray_dialog.h"
#include "reader/windows/qt/window_util.h"

// Caption buttons of the main window and their places in PNG 512.
inline constexpr int kMainCaptionMinimize = 100;
inline constexpr int kMainCaptionMaximize = 101;
inline constexpr int kMainCaptionClose = 102;
inline constexpr int kMainMinWidth = 630;
inline constexpr int kMainMinHeight = 250;

class CMainWndDlg : public CIconTrayDialog {
 public:
  CMainWndDlg(CMainWindowModel* model, const ReaderWindowsContext& context);
  ~CMainWndDlg() override;

  CMainWindowModel* Model() const { return model_; }
  CRichEditTabCtrl* TabCtrl() const { return tabs_->Tabs(); }
  CContextMenuReBar* ReBar() const { return rebar_; }
  CTarnMainStatusBar* StatusBar() const { return status_; }
  CButtonsBarDlg* ButtonsBar() const { return buttons_; }
  CVoiceBarDlg* VoiceBar() const { return voice_; }
  CTarnMainSliders* VolumeBar() const { return volume_; }
  CSpeedBarDlg* SpeedBar() const { return speed_; }
  CNewMenu& Menu() { return mainMenu_.Menu(); }
  CMainMenuModel& MenuModel() { return mainMenu_; }
  ctl::CNewMenuBar* MenuBar() const { return menuBar_; }
  // The caption text: "Lectavo", two blanks, the title ("Lectavo" alone without one).
  QString CaptionText() const;
  // The menu's shortcut texts again (the shortcuts changed).
  void RefreshAccelerators();
  // The menu bar's colours again.
  void RefreshMenuBar();
  // The plug-ins' menu model to show as the plug-in menu (null: no plug-ins
  // loaded); the menus are built again.
  void SetPluginMenu(const IMenuItems* menu) override;
  // The recent documents' and the plug-ins' menus again (done on its own
  // after the models' changes).
  void RebuildMenus();
  // Client areas of the frame (window coordinates).
  QRect CaptionRect() const;
  QRect ClientArea() const;

 protected:
  void ApplyFace(unsigned what) override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void LayoutChildren();
  void LayoutCaptionButtons();
  void OnCaptionButton(int id);
  // The menu bar built again from the menu, its menus watched as they open.
  void RebuildMenuBar();
  void WatchMenuStates();
  void PaintCaption(QPainter& p);
  // A frame edge under the point, for resizing (0 none).
  Qt::Edges EdgesAt(QPoint p) const;

  CMainWindowModel* model_;
  CMainMenuModel mainMenu_;
  ctl::CNewMenuBar* menuBar_ = nullptr;
  MenuShortcutLabels labels_;
  CContextMenuReBar* rebar_ = nullptr;
  CButtonsBarDlg* buttons_ = nullptr;
  CTarnMainSliders* volume_ = nullptr;
  CSpeedBarDlg* speed_ = nullptr;
  CVoiceBarDlg* voice_ = nullptr;
  CSmoothTabCtrl* tabs_ = nullptr;
  CTarnMainStatusBar* status_ = nullptr;
  CStripeBrush stripes_;
  CPngResource captionStrip_, icon503_, icon505_;
  ctl::CCaptionButton close_{kMainCaptionClose}, maximize_{kMainCaptionMaximize},
      minimize_{kMainCaptionMinimize};
  QFont captionFont_;
  bool menusPending_ = false;
  // The caption moves the window once it is dragged.
  CWindowDrag drag_;
};
