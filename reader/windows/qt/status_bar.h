// The main window's status bar: from the left, the follow-reading toggle,
// the reading position slider, the percentage, the state icon, the busy
// animation, the popup toggle and the update notice, over the bar's pattern.
// It shows the main window model's status (message 1044 and the switches)
// and reports the user's moves through the model.
#pragma once

#include <QTimer>
#include <QWidget>

#include "reader/controls/image_slider.h"
#include "reader/controls/loading_panel.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/transp_text.h"
#include "reader/windows/qt/skin_bars.h"
#include "reader/windows/reader_faces.h"

inline constexpr int kStatusBarHeight = 26;

class CTarnMainStatusBar : public CSkinStatusBar {
 public:
  CTarnMainStatusBar(CMainWindowModel* model, QWidget* parent);
  // Shows the model's status.
  void Apply();
  CToolButton* ReadTrackToggle() const { return readTrack_; }
  CToolButton* PopupToggle() const { return popup_; }
  CPngClodSliderCtrl* PositionSlider() const { return slider_; }
  CTranspStaticText* PercentLabel() const { return percent_; }
  CTranspStaticText* StateIcon() const { return state_; }
  CAnimationCtrl* BusyAnimation() const { return busy_; }
  // The panes' rectangles, left to right.
  std::vector<QRect> Panes() const;

 protected:
  // Before the bar paints: each child that shows takes its background.
  void DrawChildBackgrounds(QPainter& p) override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void LayoutPanes();

  CMainWindowModel* model_;
  CPngResource stateIcons_, popupPng_, noticePng_, trackPng_, sliderPng_;
  CToolButton* readTrack_;
  CPngClodSliderCtrl* slider_;
  CTranspStaticText* percent_;
  CTranspStaticText* state_;
  CAnimationCtrl* busy_;
  CToolButton* popup_;
  CToolButton* notice_;
  QFont percentFont_;
  QTimer blink_;
};
