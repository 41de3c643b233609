// The compact window: a small, dark, captionless bar that replaces the
// main window when the user switches to it, with the player's buttons, the
// reading position with its percentage, the volume, the document's name, a
// speaking indicator, and buttons to stay on top, minimise, go back to the
// main window and close. It shows the compact window model (reader/windows).
#pragma once

#include <QFont>

#include "reader/controls/image_buttons.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/transp_text.h"
#include "reader/windows/qt/tray_dialog.h"
#include "reader/windows/qt/window_util.h"

// The compact window's background: the shine stretched over the top, the
// stripe texture tiled over everything, a white and a black frame line.
class CAppletBrush2 {
 public:
  CAppletBrush2();
  // Builds the pattern again only for a new, non-empty size.
  void SetRect(const QRect& r);
  const QBrush& Brush() const { return brush_; }

 private:
  CPngResource texture_, shine_;
  QRect rect_;
  QBrush brush_;
};

class CKHAppletDlg : public CIconTrayDialog {
 public:
  CKHAppletDlg(CAppletModel* model, const ReaderWindowsContext& context);

  CAppletModel* Model() const { return model_; }
  CToolButton* PlayButton() const { return play_; }
  CPngClodSliderCtrl* PositionSlider() const { return position_; }
  CPngClodSliderCtrl* VolumeSlider() const { return volume_; }
  CTranspStaticText* PositionLabel() const { return positionLabel_; }
  CTranspStaticText* NameLabel() const { return name_; }
  CTranspStaticText* VolumeIcon() const { return volumeIconLabel_; }
  CPngButton* PinButton() const { return pin_; }
  // The button that opens the tray menu.
  CToolButton* MenuButton() const { return menu_; }

 protected:
  void ApplyFace(unsigned what) override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Layout();
  void OnCommand(unsigned id);
  void HandDown();

  CAppletModel* model_;
  CAppletBrush2 brush_;
  CPngResource tools_, small_, sliders_, volumeIcon_, indicator_;
  QFont font_;
  std::vector<CToolButton*> tools;
  CToolButton* menu_ = nullptr;
  CToolButton* play_ = nullptr;
  CPngButton* pin_ = nullptr;
  CPngButton* minimize_ = nullptr;
  CPngButton* main_ = nullptr;
  CPngButton* close_ = nullptr;
  CPngClodSliderCtrl* volume_ = nullptr;
  CPngClodSliderCtrl* position_ = nullptr;
  CTranspStaticText* positionLabel_ = nullptr;
  CTranspStaticText* name_ = nullptr;
  CTranspStaticText* volumeIconLabel_ = nullptr;
  CTranspStaticText* speaking_ = nullptr;
  // The background moves the window once it is dragged.
  CWindowDrag drag_;
};
