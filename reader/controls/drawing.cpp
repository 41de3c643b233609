/*
 * Paints the toolkit's basic shapes, text, glyphs and pictures with a QPainter, on rectangles
 * whose right and bottom edges are exclusive. Bevels are composed of one-pixel fills. Measuring
 * and drawing text go through one routine, so measured boxes and drawn lines agree; measuring
 * leaves before the painter is needed. Routines that set a pen, font or render hint save the
 * painter first and restore it. The picture functions either draw a cell given in logical pixels
 * or rewrite pixels to tint or key an image, and the keyed copy is the one thing remembered
 * between calls.
 */
#include "reader/controls/drawing.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <cmath>
#include <vector>

#include "reader/controls/sys_colors.h"

namespace ctl {

void FillSolid(QPainter& p, const Rect& r, COLORREF colour) {
  if (r.IsEmpty()) return;
  p.fillRect(r.ToQRect(), ToQColor(colour));
}

void DrawGradient(QPainter& p, const Rect& r, COLORREF from, COLORREF to, bool horizontal) {
  if (r.IsEmpty()) return;
  if (ManyColours()) {
    // The end colours fall on the first and the last pixel, as the
    // system's gradient fill paints them.
    QLinearGradient g(horizontal ? QPointF(r.left + 0.5, 0) : QPointF(0, r.top + 0.5),
                      horizontal ? QPointF(r.right - 0.5, 0) : QPointF(0, r.bottom - 0.5));
    g.setColorAt(0, ToQColor(from));
    g.setColorAt(1, ToQColor(to));
    p.fillRect(r.ToQRect(), g);
    return;
  }
  // Palette screens: the end colour, then bands two pixels wide.
  FillSolid(p, r, to);
  // The division below is by extent - 2, so an area of one or two pixels leaves here with just the
  // end colour.
  const int extent = horizontal ? r.Width() : r.Height();
  if (extent <= 2) return;
  // The last step decides the end: with an extent of 10, k runs 0, 2, 4, 6, 8 over a divisor of 8,
  // so a channel going from 0 to 80 takes 0, 20, 40, 60, 80. With an odd extent of 9 the last band
  // starts at 6 and covers pixels 6 and 7; pixel 8 keeps the end colour filled in beforehand.
  for (int k = 0; k <= extent - 2; k += 2) {
    auto ch = [&](int a, int b) { return a + (b - a) * k / (extent - 2); };
    const COLORREF c = RGB(ch(GetRValue(from), GetRValue(to)), ch(GetGValue(from), GetGValue(to)),
                           ch(GetBValue(from), GetBValue(to)));
    const Rect band = horizontal ? Rect(r.left + k, r.top, std::min(r.left + k + 2, r.right), r.bottom)
                                 : Rect(r.left, r.top + k, r.right, std::min(r.top + k + 2, r.bottom));
    FillSolid(p, band, c);
  }
}

void HLine(QPainter& p, int x1, int x2, int y, COLORREF colour) {
  // x2 is exclusive, so a line from 3 to 7 paints pixels 3 to 6, and equal ends paint nothing.
  if (x2 > x1) p.fillRect(QRect(x1, y, x2 - x1, 1), ToQColor(colour));
}

void VLine(QPainter& p, int x, int y1, int y2, COLORREF colour) {
  if (y2 > y1) p.fillRect(QRect(x, y1, 1, y2 - y1), ToQColor(colour));
}

void Draw3dRect(QPainter& p, const Rect& r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.IsEmpty()) return;
  // The top and left lines stop one pixel short, which leaves the top right and bottom left
  // corners to the bottomRight colour. In a box of one pixel only that colour shows.
  HLine(p, r.left, r.right - 1, r.top, topLeft);
  VLine(p, r.left, r.top, r.bottom - 1, topLeft);
  HLine(p, r.left, r.right, r.bottom - 1, bottomRight);
  VLine(p, r.right - 1, r.top, r.bottom - 1, bottomRight);
}

void FrameRect(QPainter& p, const Rect& r, COLORREF colour) { Draw3dRect(p, r, colour, colour); }

void DrawEdge(QPainter& p, const Rect& r, bool sunken) {
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
                 dark = GetSysColor(COLOR_3DDKSHADOW), face = GetSysColor(COLOR_3DLIGHT);
  // Two nested one-pixel rings make the edge, so it takes two pixels on each side. The inner ring
  // vanishes by itself when deflating leaves an empty rectangle.
  if (sunken) {
    Draw3dRect(p, r, shadow, light);
    Draw3dRect(p, r.Deflate(1, 1), dark, face);
  } else {
    Draw3dRect(p, r, face, dark);
    Draw3dRect(p, r.Deflate(1, 1), light, shadow);
  }
}

void DrawThinEdge(QPainter& p, const Rect& r, bool sunken) {
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
  Draw3dRect(p, r, sunken ? shadow : light, sunken ? light : shadow);
}

void DrawFocusRect(QPainter& p, const Rect& r) {
  if (r.IsEmpty()) return;
  p.save();
  QPen pen(QColor(0, 0, 0));
  pen.setStyle(Qt::DotLine);
  pen.setWidth(1);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Qt's one-pixel outline covers one pixel more than the rectangle's width and height. From left
  // 0 to right 10 the width passed is 9, and the dots fall on pixels 0 to 9, inside the exclusive
  // edge.
  p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  p.restore();
}

// ---- Text -------------------------------------------------------------------

QString StripPrefixes(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    // A doubled ampersand stands for one real character and a single one is dropped: "&Open"
    // becomes "Open", "A && B" becomes "A & B", and a lone ampersand at the end disappears.
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

namespace {

struct LaidLine {
  QString text;
  int width = 0;
};

int MnemonicFlags(UINT format) {
  // DT_NOPREFIX wins over DT_HIDEPREFIX; with no mnemonic flag Qt draws ampersands as ordinary
  // characters.
  if (format & DT_NOPREFIX) return 0;
  if (format & DT_HIDEPREFIX) return Qt::TextHideMnemonic;
  return Qt::TextShowMnemonic;
}

// Breaks `text` (prefixes already removed) into lines no wider than `width`;
// a word longer than a line is broken where it reaches the edge.
std::vector<LaidLine> BreakLines(const QFont& font, const QString& text, int width) {
  std::vector<LaidLine> lines;
  const QFontMetrics fm(font);
  const QStringList paragraphs =
      QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
  for (const QString& para : paragraphs) {
    // An empty paragraph still yields a line of width 0, so blank lines take up height; an
    // entirely empty text therefore counts as one line.
    if (para.isEmpty()) {
      lines.push_back({});
      continue;
    }
    QTextLayout layout(para, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // A zero or negative width is raised to one pixel so the layout still gets a usable limit.
      // The loop ends when createLine finds no text left.
      line.setLineWidth(std::max(1, width));
      QString piece = para.mid(line.textStart(), line.textLength());
      while (piece.endsWith(u' ')) piece.chop(1);
      // Rounded up, so a width measured here holds the line when drawn.
      lines.push_back({piece, static_cast<int>(std::ceil(line.naturalTextWidth()))});
    }
    layout.endLayout();
  }
  return lines;
}

}  // namespace

int DrawTextW(QPainter* p, const QFont& font, const QString& text, Rect& rect, UINT format, COLORREF colour) {
  const QFontMetrics fm(font);
  const int lineHeight = fm.height();
  const int hAlign =
      (format & DT_RIGHT) ? Qt::AlignRight : ((format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
  // Without DT_WORDBREAK nothing is wrapped, and DT_SINGLELINE wins when both are given.
  const bool single = (format & DT_SINGLELINE) || !(format & DT_WORDBREAK);

  if (single) {
    // Line breaks still split the text unless DT_SINGLELINE is given.
    QString shown = text;
    // Newlines turn into blanks before carriage returns go, so "a\r\nb" becomes "a b" with a
    // single blank.
    if (format & DT_SINGLELINE) shown.replace(u'\n', u' ').remove(u'\r');
    const int mnemonic = MnemonicFlags(format);
    // Widths are taken without the prefix marks because these are not drawn: "&Open" is as wide as
    // "Open". The shown text keeps its marks so that Qt can underline the mnemonic.
    QString measured = (format & DT_NOPREFIX) ? shown : StripPrefixes(shown);
    if ((format & DT_END_ELLIPSIS) && fm.horizontalAdvance(measured) > rect.Width()) {
      shown = fm.elidedText(shown, Qt::ElideRight, std::max(0, rect.Width()), mnemonic);
      measured = (format & DT_NOPREFIX) ? shown : StripPrefixes(shown);
    }
    const QStringList parts = (format & DT_SINGLELINE) ? QStringList{shown} : shown.split(u'\n');
    int width = 0;
    for (const QString& part : parts)
      width = std::max(width, fm.horizontalAdvance((format & DT_NOPREFIX) ? part : StripPrefixes(part)));
    const int height = lineHeight * static_cast<int>(parts.size());
    // Measuring moves only the right and bottom edges; left and top stay as the origin. It returns
    // before the painter is used, so p may be null here.
    if (format & DT_CALCRECT) {
      rect.right = rect.left + width;
      rect.bottom = rect.top + height;
      return height;
    }
    if (!p) return height;
    int top = rect.top;
    // Vertical placement applies to DT_SINGLELINE alone; other text starts at the top. With
    // DT_VCENTER a line of 16 in a box of 30 starts 7 pixels down, and a line taller than its box
    // starts above it.
    if (format & DT_SINGLELINE) {
      if (format & DT_VCENTER)
        top = rect.top + (rect.Height() - lineHeight) / 2;
      else if (format & DT_BOTTOM)
        top = rect.bottom - lineHeight;
    }
    p->save();
    p->setFont(font);
    p->setPen(ToQColor(colour));
    for (const QString& part : parts) {
      // The rectangle serves for alignment and does not clip, so text wider than the box runs past
      // its edge unless an ellipsis shortened it.
      p->drawText(QRect(rect.left, top, std::max(rect.Width(), 0), lineHeight),
                  hAlign | Qt::AlignTop | Qt::TextDontClip | mnemonic, part);
      top += lineHeight;
    }
    p->restore();
    return height;
  }

  // Wrapped text loses its prefix marks before layout, so no mnemonic is underlined in it.
  const QString plain = (format & DT_NOPREFIX) ? text : StripPrefixes(text);
  std::vector<LaidLine> lines = BreakLines(font, plain, rect.Width());
  // An edit-control style box shows only whole lines; with an end ellipsis
  // the last one shown ends in "..." when text was left out.
  if ((format & DT_EDITCONTROL) && !(format & DT_CALCRECT) && lineHeight > 0) {
    // At least one line is shown even in a box lower than a line. A height of 50 with lines of 16
    // holds 3; the remaining 2 pixels stay empty.
    const size_t fit = static_cast<size_t>(std::max(1, rect.Height() / lineHeight));
    if (lines.size() > fit) {
      QString rest;
      // The last fitting line is joined again with all that follows it, so the shortened text can
      // fill the line up to the edge instead of stopping at the earlier wrap.
      for (size_t i = fit - 1; i < lines.size(); ++i)
        rest += (i == fit - 1 ? QString() : QString(u' ')) + lines[i].text;
      lines.resize(fit);
      if (format & DT_END_ELLIPSIS) {
        // The ellipses are appended before shortening, so the line marks the omission even where
        // the joined words alone would have fitted.
        lines.back().text =
            fm.elidedText(rest + QStringLiteral("\u2026\u2026"), Qt::ElideRight, rect.Width());
        if (!lines.back().text.endsWith(QChar(0x2026))) lines.back().text += QChar(0x2026);
        lines.back().width = fm.horizontalAdvance(lines.back().text);
      }
    }
  } else if ((format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT)) {
    for (LaidLine& l : lines)
      if (l.width > rect.Width()) {
        l.text = fm.elidedText(l.text, Qt::ElideRight, rect.Width());
        l.width = fm.horizontalAdvance(l.text);
      }
  }
  int width = 0;
  for (const LaidLine& l : lines) width = std::max(width, l.width);
  // Counted after lines were dropped, so the returned height is that of the lines drawn and not of
  // the whole text.
  const int height = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return height;
  }
  if (!p) return height;
  p->save();
  p->setFont(font);
  p->setPen(ToQColor(colour));
  int top = rect.top;
  for (const LaidLine& l : lines) {
    p->drawText(QRect(rect.left, top, std::max(rect.Width(), 0), lineHeight),
                hAlign | Qt::AlignTop | Qt::TextDontClip, l.text);
    top += lineHeight;
  }
  p->restore();
  return height;
}

Rect MeasureText(const QFont& font, const QString& text, const Rect& bounds, UINT format) {
  // The width of the bounds is the wrapping limit, and the caller's rectangle stays unchanged
  // because a copy is adjusted. Unwrapped text without an ellipsis may come back wider than the
  // bounds.
  Rect r = bounds;
  DrawTextW(nullptr, font, text, r, format | DT_CALCRECT);
  return r;
}

// ---- Glyphs -----------------------------------------------------------------

void DrawGlyph(QPainter& p, const Rect& area, Glyph glyph, COLORREF colour, bool bold) {
  // Two pixels are kept free on each side, so an area four pixels wide or high, or smaller, draws
  // nothing.
  const Rect r = area.Deflate(2, 2);
  if (r.IsEmpty()) return;
  // Shapes are laid out in a centred square, with positions as fractions of its side. An area of
  // 20 by 16 leaves 16 by 12, hence a side of 12 starting 2 pixels inside the remaining width, and
  // at(0.5, 0.5) is its centre.
  const double side = std::min(r.Width(), r.Height());
  const double x0 = r.left + (r.Width() - side) / 2.0, y0 = r.top + (r.Height() - side) / 2.0;
  auto at = [&](double fx, double fy) { return QPointF(x0 + fx * side, y0 + fy * side); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor c = ToQColor(colour);
  // The stroke grows with the glyph but never falls below one pixel: a side of 12 gives 1.5, or 2
  // when bold.
  QPen pen(c, std::max(1.0, side / (bold ? 6.0 : 8.0)), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case Glyph::kCheck: {
      QPainterPath path;
      path.moveTo(at(0.2, 0.5));
      path.lineTo(at(0.42, 0.72));
      path.lineTo(at(0.82, 0.28));
      // The tick gets a heavier stroke than the other outlines, 2.4 instead of 2 for a bold side
      // of 12. The painter holds its own copy of the pen, so the changed one must be set again.
      pen.setWidthF(std::max(1.6, side / (bold ? 5.0 : 6.5)));
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.drawPath(path);
      break;
    }
    case Glyph::kBullet:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QRectF(at(0.32, 0.32), at(0.68, 0.68)));
      break;
    case Glyph::kMinimize:
      // Smoothing is off so that the bar's edges do not blur over neighbouring pixels.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.fillRect(QRectF(at(0.2, 0.7), at(0.75, 0.82)), c);
      break;
    case Glyph::kMaximize:
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawRect(QRectF(at(0.2, 0.2), at(0.8, 0.8)));
      p.fillRect(QRectF(at(0.2, 0.2), at(0.8, 0.32)), c);
      break;
    case Glyph::kRestore:
      p.setRenderHint(QPainter::Antialiasing, false);
      {
        // The window behind shows only its top and right edges.
        QPainterPath back;
        // The open path starts at the height of the front window's top edge (0.4) and ends on its
        // right edge (0.65), so the rear frame seems to disappear behind it.
        back.moveTo(at(0.35, 0.4));
        back.lineTo(at(0.35, 0.15));
        back.lineTo(at(0.85, 0.15));
        back.lineTo(at(0.85, 0.6));
        back.lineTo(at(0.65, 0.6));
        p.drawPath(back);
        p.drawRect(QRectF(at(0.15, 0.4), at(0.65, 0.85)));
        p.fillRect(QRectF(at(0.15, 0.4), at(0.65, 0.5)), c);
      }
      break;
    case Glyph::kClose:
      p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
      p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
      break;
    case Glyph::kArrowRight: {
      // The cascade arrow keeps its size whatever the item's height.
      const double h = std::min(7.0, static_cast<double>(area.Height()) - 2), w = h / 2 + 0.5;
      // Centred on the full area, not on the deflated square. A height of 20 gives an arrow 7 high
      // and 4 wide; a height of 8 gives 6 by 3.5.
      const double cx = area.left + area.Width() / 2.0, cy = area.top + area.Height() / 2.0;
      QPainterPath path;
      path.moveTo(cx - w / 2, cy - h / 2);
      path.lineTo(cx + w / 2, cy);
      path.lineTo(cx - w / 2, cy + h / 2);
      path.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPath(path);
      break;
    }
  }
  p.restore();
}

// ---- Images -----------------------------------------------------------------

bool DrawImageCell(QPainter& p, const QImage& image, Point dest, const Rect& source) {
  if (image.isNull() || source.IsEmpty()) return false;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The cell is given in logical pixels; a picture of more device pixels
  // (a high-density drawing) holds it at that many times the size.
  const qreal ratio = image.devicePixelRatio();
  // At a ratio of 2, a logical cell at x 16 with width 16 is read from device pixels 32 up to 64.
  // Unscaled numbers would pick the wrong part of the strip.
  const QRect r = source.ToQRect();
  p.drawImage(QPointF(dest.x, dest.y), image,
              QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
  p.restore();
  return true;
}

bool DrawImageStretched(QPainter& p, const QImage& image, const Rect& dest, const Rect& source) {
  // The destination is checked as well because it sets the drawn size here, whereas DrawImageCell
  // takes just a position.
  if (image.isNull() || source.IsEmpty() || dest.IsEmpty()) return false;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // As DrawImageCell: the source is in logical pixels.
  const qreal ratio = image.devicePixelRatio();
  const QRect r = source.ToQRect();
  p.drawImage(dest.ToQRect(), image,
              QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
  p.restore();
  return true;
}

const QImage* PictureForDensity(qreal ratio, const QImage* plain, const QImage* sharp) {
  // The sharp picture needs a ratio above 1 and actual content; otherwise the plain pointer is
  // returned as it came, even when null.
  return ratio > 1 && sharp && !sharp->isNull() ? sharp : plain;
}

COLORREF ColorizeImage(QImage& image, int weight, COLORREF colour) {
  // A null image has no corner pixel to report. The 0 returned is also the value of black, so the
  // result alone does not tell the two apart.
  if (image.isNull()) return 0;
  // The loop reads each scan line as 32-bit QRgb values, so the format must be fixed first. The
  // caller's image keeps this format afterwards.
  image = image.convertToFormat(QImage::Format_ARGB32);
  const int cr = GetRValue(colour), cg = GetGValue(colour), cb = GetBValue(colour);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      const int grey = (qRed(px) + qGreen(px) + qBlue(px)) / 3;
      // Weight is the share of the pixel's own grey, and 255 - weight that of the colour. Grey
      // 128, weight 128 and a channel of 255 give (16384 + 32385) / 256 = 190. For weights from 0
      // to 255 the sum stays below 256 * 255; the upper cap matters for larger weights.
      auto ch = [&](int c) { return std::min(255, (grey * weight + c * (255 - weight)) / 256); };
      line[x] = qRgba(ch(cr), ch(cg), ch(cb), qAlpha(px));
    }
  }
  // Read after the loop, so this is the tinted colour of the top left pixel, without its alpha.
  return FromQColor(QColor::fromRgb(image.pixel(0, 0)));
}

QImage KeyedImage(const QImage& image, COLORREF key) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // COLORREF keeps red in the low byte and QRgb keeps it higher up, so the key is rebuilt channel
  // by channel. The comparison masks out alpha, and a match becomes 0, which is fully transparent.
  const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (k & 0xFFFFFF)) line[x] = 0;
  }
  return out;
}

const QImage& KeyedCopy::Of(const QImage* source) {
  // The copy is remembered by the source's address, not its content, so a picture altered in place
  // is not keyed again. The returned reference shows the new picture once another source is
  // passed.
  if (source != source_) {
    keyed_ = source ? KeyedImage(*source) : QImage();
    source_ = source;
  }
  return keyed_;
}

void DrawPlainPushButton(QPainter& p, const QAbstractButton& button) {
  QStyleOptionButton opt;
  opt.initFrom(&button);
  opt.text = button.text();
  // initFrom takes over general widget state such as enabled and focus but not whether a button is
  // pressed, so that is added here.
  if (button.isDown()) opt.state |= QStyle::State_Sunken;
  button.style()->drawControl(QStyle::CE_PushButton, &opt, &p, &button);
}

}  // namespace ctl
