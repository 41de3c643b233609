// Push buttons that show one cell of an image strip: the strip is a grid
// whose column is chosen once per button and whose rows are the button's
// states, drawn over a background that blends with the window behind.
// CBmpButton takes a colour-keyed strip (magenta is transparent), CPngButton
// a PNG with alpha. Both notify the parent as a button does (WM_COMMAND with
// BN_CLICKED, and BN_DOUBLECLICKED on an opaque pixel).
#pragma once

#include <QAbstractButton>
#include <QImage>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/drawing.h"
#include "reader/controls/grad_dialog.h"

class CBmpButton : public QAbstractButton {
 public:
  explicit CBmpButton(QWidget* parent = nullptr);

  // 0, or -1 (nothing stored) when the column is narrower than the cell or
  // the row pitch smaller than the cell's height.
  int SetFrameLayout(int columnWidth, int rowPitch, int cellWidth, int cellHeight, int stateMode);
  // 0, or -1 without an image, without a layout, or when the column would
  // pass the strip's right edge.
  int SetColumn(int xOffset);
  void SizeToCell(bool on);
  void SetTooltip(const char16_t* text);
  void SetGradientColors(ctl::COLORREF left, ctl::COLORREF right);

  virtual bool IsImageEmpty() const;
  virtual int GetImageHeight() const;
  virtual int GetImageWidth() const;
  virtual bool DrawImagePart(QPainter& p, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh) const;
  virtual ctl::COLORREF GetImagePixel(int x, int y) const;

  // The strip rows drawn for the current state, bottom first (none: only
  // the background shows).
  std::vector<int> RowsToDraw() const;
  bool IsHover() const { return m_bHover; }
  bool IsOwnerDrawn() const { return !IsImageEmpty() && m_nColumnX >= 0; }

  // Owners set these directly.
  const QImage* m_pImage = nullptr;  // the colour-keyed strip, not owned
  bool m_bSolidFill = false;
  QBrush m_solidBrush;
  bool m_bToggle = false;
  bool m_bChecked = false;
  bool m_bAutoToggleOff = false;
  bool m_bNormalErase = false;
  int m_nColumnX = -1, m_nCellWidth = -1, m_nCellHeight = -1, m_nColumnWidth = -1, m_nRowPitch = -1;
  int m_nStateMode = 3;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

  bool m_bHover = false;
  bool gradient_ = false;
  ctl::COLORREF left_ = 0, right_ = 0;
  ctl::CParentBkgnd parent_;
  QImage snapshot_;
  mutable ctl::KeyedCopy keyed_;
};

class CPngButton : public CBmpButton {
 public:
  using CBmpButton::CBmpButton;
  bool IsImageEmpty() const override;
  int GetImageHeight() const override;
  int GetImageWidth() const override;
  bool DrawImagePart(QPainter& p, int dx, int dy, int w, int h, int sx, int sy, int sw,
                     int sh) const override;

  const QImage* m_pPng = nullptr;  // not owned
  // The same strip at twice the pixels for high-density screens (device
  // pixel ratio 2, cells at the same logical places), or null; not owned.
  const QImage* m_pSharpPng = nullptr;
};
