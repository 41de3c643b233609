// Drawing helpers shared by the skinned controls: solid and gradient fills,
// 3-D edges, focus rectangles, text laid out by DrawText's format flags, the
// small glyphs of menus and captions, and PNG cells drawn at high quality.
// All of them paint with a QPainter, usually on an off-screen QImage that the
// control copies to the screen once.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

class QAbstractButton;

#include "reader/controls/ctl_defs.h"

namespace ctl {

void FillSolid(QPainter& p, const Rect& r, COLORREF colour);
// A linear gradient across the rectangle, `from` at the left (top) edge and
// `to` at the right (bottom). With 256 screen colours or fewer it paints the
// end colour and then bands two pixels wide, as a palette screen needs.
void DrawGradient(QPainter& p, const Rect& r, COLORREF from, COLORREF to, bool horizontal);
// A 1-pixel frame: top and left in `topLeft`, bottom and right in
// `bottomRight` (CDC::Draw3dRect).
void Draw3dRect(QPainter& p, const Rect& r, COLORREF topLeft, COLORREF bottomRight);
void FrameRect(QPainter& p, const Rect& r, COLORREF colour);
// The two-pixel raised or sunken edge of classic buttons.
void DrawEdge(QPainter& p, const Rect& r, bool sunken);
// A thin raised or sunken edge (one pixel of light and one of shadow).
void DrawThinEdge(QPainter& p, const Rect& r, bool sunken);
// The dotted focus rectangle.
void DrawFocusRect(QPainter& p, const Rect& r);
// A horizontal or vertical line of one pixel, end exclusive.
void HLine(QPainter& p, int x1, int x2, int y, COLORREF colour);
void VLine(QPainter& p, int x, int y1, int y2, COLORREF colour);

// ---- Text -------------------------------------------------------------------

// Lays out and draws `text` in `rect` by DrawText's format flags (DT_*):
// alignment, single line with vertical centring, word breaks, end ellipsis,
// "&" prefixes (underlined, hidden or not processed) and DT_CALCRECT, which
// only measures and sets rect's right and bottom. Returns the text height.
int DrawTextW(QPainter* p, const QFont& font, const QString& text, Rect& rect, UINT format,
              COLORREF colour = 0);
// DrawText with DT_CALCRECT and no painter.
Rect MeasureText(const QFont& font, const QString& text, const Rect& bounds, UINT format);
// Text without its "&" prefixes ("&&" stays one "&").
QString StripPrefixes(const QString& text);

// ---- Glyphs -----------------------------------------------------------------

// The small pictures that menus and captions draw from a symbol font on the
// original system, drawn here as shapes so no such font is needed.
enum class Glyph { kCheck, kBullet, kMinimize, kMaximize, kRestore, kClose, kArrowRight };
// Centres the glyph in `r` (shrunk by 2 pixels), sized to its height.
void DrawGlyph(QPainter& p, const Rect& r, Glyph glyph, COLORREF colour, bool bold = false);

// ---- Images -----------------------------------------------------------------

// Draws `source` of the image unscaled at `dest` with high-quality
// interpolation and source-over compositing. False when the image is null.
// `source` is in logical pixels: a picture with a device pixel ratio above
// 1 gives the same cell drawn sharper.
bool DrawImageCell(QPainter& p, const QImage& image, Point dest, const Rect& source);
// Draws `source` (in logical pixels, as DrawImageCell) stretched to `dest`.
bool DrawImageStretched(QPainter& p, const QImage& image, const Rect& dest, const Rect& source);
// The picture to draw on a surface of `ratio` device pixels per logical
// pixel: `sharp` (the same cells at twice the pixels) when the ratio is above
// 1 and there is one, else `plain`. Either may be null.
const QImage* PictureForDensity(qreal ratio, const QImage* plain, const QImage* sharp);
// Every pixel becomes (grey * weight + channel of colour * (255 - weight)) / 256,
// grey = (R + G + B) / 3, keeping alpha. Returns the new colour of pixel (0, 0).
COLORREF ColorizeImage(QImage& image, int weight, COLORREF colour);
// A copy in which pixels of the key colour are transparent.
QImage KeyedImage(const QImage& image, COLORREF key = kColourKey);

// The keyed copy of a borrowed colour-keyed strip, made again only when the
// owner points at another picture.
class KeyedCopy {
 public:
  const QImage& Of(const QImage* source);

 private:
  const QImage* source_ = nullptr;
  QImage keyed_;
};

// A button without its own pictures drawn as the application's ordinary
// push button, with its text.
void DrawPlainPushButton(QPainter& p, const QAbstractButton& button);

}  // namespace ctl
