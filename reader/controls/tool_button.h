// A button for dark toolbars: an icon cut from a PNG strip, optionally a
// caption under it, over the parent's background, with translucent grey hot
// and pressed looks, an optional check state and a tooltip. Every look is
// rendered once into a stack of state images the size of the button
// (rows: 0 normal, 1 pressed, 2 hot, 3 disabled or checked, 4 checked and
// pressed, 5 checked and hot); painting copies one row.
#pragma once

#include <QAbstractButton>
#include <QImage>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/grad_dialog.h"

class CToolButton : public QAbstractButton {
 public:
  explicit CToolButton(QWidget* parent = nullptr);

  // Sizes the button to its icon and caption and renders the state images;
  // without image and caption it stays a plain push button.
  void SizeToContent();
  void BuildStateImages();
  void SetCheckable(bool checkable, bool repaint, int value = 0);
  // 0 when the button is not checkable (nothing changes).
  int SetCheck(bool checked, bool repaint);
  // -1 when not checkable, else 0 or 1.
  int GetCheck() const;
  void SetTooltip(const char16_t* text);

  // The row painted for the current state.
  int CurrentRow() const;
  int RowCount() const { return m_nCheckedIconX > 0 ? 6 : 3; }
  const QImage& StateImages() const { return states_; }
  bool IsOwnerDrawn() const { return ownerDrawn_; }
  bool IsHot() const { return m_bHot; }

  // Owners set these directly, then call SizeToContent.
  const QImage* m_pImage = nullptr;  // the icon strip, not owned
  // The same strip at twice the pixels for high-density screens (device
  // pixel ratio 2, cells at the same logical places), or null; not owned.
  const QImage* m_pSharpImage = nullptr;
  int m_nIconX = 0, m_nIconWidth = 0, m_nIconHeight = 0;
  int m_nCheckedIconX = 0;  // 0 or less: no checked icon
  int m_nValue = 0;
  bool m_bShowCaption = true;
  bool m_bShowFocus = true;
  bool m_bAutoToggleOff = false;
  ctl::COLORREF m_clrText = 0xFFFFFF, m_clrHighlightText = 0xFFFFFF;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void DrawFrame(QPainter& p, const ctl::Rect& r);

  ctl::CParentBkgnd parent_;
  QImage states_;
  bool m_bHot = false;
  bool m_bCheckable = false;
  bool m_bChecked = false;
  bool ownerDrawn_ = true;
};
