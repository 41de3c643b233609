// A label that paints its text (and optionally one image cell) straight
// onto the parent's background, so it sits on gradients and skins without a
// box of its own; and the pattern brush made from the frame's stripe
// picture, shared by the main window with its bars.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QWidget>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/png_resource.h"

class CTranspStaticText : public QWidget {
 public:
  explicit CTranspStaticText(QWidget* parent = nullptr);

  // After the window exists: the image cell takes the image's size when it
  // has none, the text turns opaque blue and centred.
  void PrepareGraphics();
  void SetText(const QString& text) { text_ = text; }
  QString Text() const { return text_; }
  void SetTextColor(ctl::COLORREF colour);
  // 0 near, 1 centre, 2 far; other values are ignored.
  void SetAlignment(int alignment);
  int Alignment() const { return align_; }
  void SizeToCell(bool on);
  QColor TextColour() const { return brush_; }

  // The image cell; the owner assigns the image, and for high-density
  // screens the same picture at twice the pixels (device pixel ratio 2, or
  // null).
  const QImage* m_pImage = nullptr;
  const QImage* m_pSharpImage = nullptr;
  int m_cellX = 0, m_cellY = 0, m_cellWidth = -1, m_cellHeight = -1;
  // The font in use: the own one unless the owner points elsewhere.
  const QFont* m_pFont = nullptr;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  ctl::CParentBkgnd parent_;
  QString text_;
  QFont own_;
  QColor brush_{0, 0, 0, 0};  // invisible until a colour is set
  int align_ = 0;
  bool antialiasGridFit_ = false;
};

// The stripe picture (PNG 496) as a brush, blended over black.
class CStripeBrush {
 public:
  CStripeBrush();
  // Rebuilds only for a new, non-empty rectangle.
  void SetRect(const ctl::Rect& r);
  const QBrush& Brush() const { return brush_; }
  int BuildCount() const { return builds_; }

 private:
  ctl::Rect rect_;
  CPngResource png_;
  QBrush brush_;
  int builds_ = 0;
};
