// Horizontal sliders whose channel and thumb are cut from an image strip,
// with a value tooltip, click-to-position and an optional centre detent: a
// dead zone in the middle of the channel that reads as the middle of the
// logical range. CClodSliderCtrl takes a colour-keyed strip, CPngClodSliderCtrl
// a PNG. Without a picture (or with invalid sources) the slider draws in the
// application's style. Position changes reach the parent as WM_HSCROLL.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/drawing.h"
#include "reader/controls/grad_dialog.h"

namespace ctl {

// The detent rules: bounds from the channel width, and the logical value of
// a control position and back.
struct SliderDetent {
  int controlMin = 0, controlMax = 100;
  int logicalMin = 0, logicalMax = 100;
  int low = 0, high = 0;

  // c = round(a * 0.06); low = round(range * ((a - c) / 2) / a), high alike.
  void Update(int channelWidth);
  int ValueOf(int position) const;
  int PositionOf(int value) const;
};

// "%d", or value / divisor as "%.1f".
QString SliderTooltipText(int value, int divisor);

}  // namespace ctl

class CClodSliderCtrl : public QWidget {
 public:
  explicit CClodSliderCtrl(QWidget* parent = nullptr);

  // Sets the logical range; without the detent the slider's own range too.
  void SetRange(int minimum, int maximum, bool redraw = true);
  void GetRange(int& minimum, int& maximum) const;
  void SetChannelSource(int x, int leftCap, int middle, int rightCap, int y, int height);
  void SetThumbSource(int x, int y, int width, int height);
  void UpdateDetent();
  int GetValue() const;
  void SetValue(int value);
  // A tooltip over the whole slider; null removes it.
  void SetTooltipText(const char16_t* text);
  // The slider's own value tooltip (while dragging).
  QString OnToolTipNeedText() const;

  // The trackbar's own position and range.
  int GetPos() const { return pos_; }
  void SetPos(int pos, bool redraw = true);
  int ControlMin() const { return detent_.controlMin; }
  int ControlMax() const { return detent_.controlMax; }
  ctl::Rect ChannelRect() const;
  ctl::Rect ThumbRect() const;
  const ctl::SliderDetent& Detent() const { return detent_; }
  bool SourcesValid() const;
  bool UsesPicture() const { return !IsImageEmpty() && SourcesValid(); }
  bool HasParentBackground() const { return parent_.IsSet(); }

  virtual bool IsImageEmpty() const { return !m_pImage || m_pImage->isNull(); }
  virtual bool DrawImagePart(QPainter& p, const ctl::Rect& dest, const ctl::Rect& source) const;

  // Owners set these directly.
  const QImage* m_pImage = nullptr;  // colour-keyed strip, not owned
  int m_nFilledY = -1;
  int m_nMargin = 0;
  bool m_bDetent = false;
  int m_nDivisor = 1;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void Notify(ctl::UINT code);
  int PosFromX(int x) const;
  void DrawChannel(QPainter& p, const ctl::Rect& thumb);
  int ThumbWidth() const;

  ctl::CParentBkgnd parent_;
  ctl::SliderDetent detent_;
  int pos_ = 0;
  int chX_ = -1, chLeft_ = -1, chMiddle_ = -1, chRight_ = -1, chY_ = -1, chHeight_ = -1;
  int thX_ = -1, thY_ = -1, thW_ = -1, thH_ = -1;
  bool dragging_ = false;
  bool thumbDrag_ = false;
  bool relay_ = true;
  mutable ctl::KeyedCopy keyed_;
};

class CPngClodSliderCtrl : public CClodSliderCtrl {
 public:
  using CClodSliderCtrl::CClodSliderCtrl;
  bool IsImageEmpty() const override { return !m_pPng || m_pPng->isNull(); }
  bool DrawImagePart(QPainter& p, const ctl::Rect& dest, const ctl::Rect& source) const override;

  const QImage* m_pPng = nullptr;       // not owned
  const QImage* m_pSharpPng = nullptr;  // its "@2x" drawing for high-density screens; not owned
};
