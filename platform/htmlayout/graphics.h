// The engine's drawing interface: off-screen images, graphics opened on them (lines, rounded
// rectangles, circles, gradient fills and text), and the few operations behaviours perform on the
// painter of a draw event directly (pens, ellipses, shortened paths and file-type icons). The host's
// painting layer installs one; headless views have none, and painting behaviours then draw nothing.
#pragma once

#include <cstdint>

#include "platform/htmlayout/htmlayout.h"

typedef struct hl_image* HIMG;     // an off-screen image
typedef struct hl_graphics* HGFX;  // graphics open on an image

// A colour: red, green, blue and alpha bytes from the lowest. Alpha counts transparency: 0 is
// opaque and 255 invisible.
typedef uint32_t HL_COLOR;
constexpr HL_COLOR HL_RGBA(unsigned r, unsigned g, unsigned b, unsigned a = 0) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}

struct HL_COLOR_STOP {
  HL_COLOR color;
  float offset;  // 0.0 .. 1.0 along the gradient
};

enum HL_LINE_CAP : unsigned { LINE_CAP_BUTT = 0, LINE_CAP_SQUARE = 1, LINE_CAP_ROUND = 2 };
enum HL_TEXT_ALIGN : unsigned { TEXT_ALIGN_START = 0, TEXT_ALIGN_END = 1, TEXT_ALIGN_CENTER = 2 };

class HTMLayoutGraphics {
 public:
  virtual ~HTMLayoutGraphics() = default;

  virtual HIMG imageCreate(unsigned width, unsigned height) = 0;  // transparent at first
  virtual void imageRelease(HIMG image) = 0;
  virtual void imageClear(HIMG image, HL_COLOR color) = 0;
  // Paints the whole image on a draw event's painter with its top-left corner at (x, y).
  virtual void imagePaint(void* painter, HIMG image, int x, int y, bool blend) = 0;

  virtual HGFX gOpen(HIMG image) = 0;
  virtual void gClose(HGFX gfx) = 0;
  virtual void gStateSave(HGFX gfx) = 0;
  virtual void gStateRestore(HGFX gfx) = 0;
  virtual void gLineColor(HGFX gfx, HL_COLOR color) = 0;
  virtual void gFillColor(HGFX gfx, HL_COLOR color) = 0;
  virtual void gLineWidth(HGFX gfx, double width) = 0;  // 0: no outline
  virtual void gLineCap(HGFX gfx, unsigned cap) = 0;
  virtual void gLine(HGFX gfx, double x1, double y1, double x2, double y2) = 0;
  // Corner radii from the top-left one clockwise.
  virtual void gRectangle(HGFX gfx, double x1, double y1, double x2, double y2, double r_tl, double r_tr,
                          double r_br, double r_bl) = 0;
  virtual void gCircle(HGFX gfx, double x, double y, double radius) = 0;
  // Later fills use a linear gradient from (x1, y1) to (x2, y2) through the stops.
  virtual void gFillGradientLinear(HGFX gfx, double x1, double y1, double x2, double y2,
                                   const HL_COLOR_STOP* stops, unsigned count) = 0;
  virtual void gFont(HGFX gfx, const char* name, double size) = 0;
  virtual void gTextAlignment(HGFX gfx, unsigned horizontal, unsigned vertical) = 0;
  // Text filled with the fill colour and outlined with the line colour when the line width is set.
  virtual void gText(HGFX gfx, double x, double y, const char16_t* text, unsigned length) = 0;

  // On a draw event's painter.
  virtual void dcLine(void* painter, int x1, int y1, int x2, int y2, int width, HL_COLOR color) = 0;
  virtual void dcEllipse(void* painter, const HL_RECT& box, HL_COLOR color) = 0;  // its outline
  // One line of text, vertically centred, shortened in the middle with an ellipsis to fit.
  virtual void dcPathText(void* painter, const HL_RECT& box, const char16_t* text, unsigned length,
                          HL_COLOR color) = 0;
  // The desktop's small icon for files of that name's type, centred; false when there is none.
  virtual bool dcFileIcon(void* painter, const HL_RECT& box, const char16_t* file_name) = 0;
};

// The interface in use (not owned), or null.
void HTMLayoutSetGraphics(HTMLayoutGraphics* graphics);
HTMLayoutGraphics* HTMLayoutGetGraphics();
