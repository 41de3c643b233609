// The engine's drawing interface over Qt: images are QImages, graphics a QPainter on one, a draw
// event's painter the QPainter the document is painted with. File-type icons come from the
// desktop's icon theme by the name's MIME type.
#pragma once

#include "platform/htmlayout/graphics.h"

class HTMLayoutQtGraphics : public HTMLayoutGraphics {
 public:
  HIMG imageCreate(unsigned width, unsigned height) override;
  void imageRelease(HIMG image) override;
  void imageClear(HIMG image, HL_COLOR color) override;
  void imagePaint(void* painter, HIMG image, int x, int y, bool blend) override;

  HGFX gOpen(HIMG image) override;
  void gClose(HGFX gfx) override;
  void gStateSave(HGFX gfx) override;
  void gStateRestore(HGFX gfx) override;
  void gLineColor(HGFX gfx, HL_COLOR color) override;
  void gFillColor(HGFX gfx, HL_COLOR color) override;
  void gLineWidth(HGFX gfx, double width) override;
  void gLineCap(HGFX gfx, unsigned cap) override;
  void gLine(HGFX gfx, double x1, double y1, double x2, double y2) override;
  void gRectangle(HGFX gfx, double x1, double y1, double x2, double y2, double r_tl, double r_tr, double r_br,
                  double r_bl) override;
  void gCircle(HGFX gfx, double x, double y, double radius) override;
  void gFillGradientLinear(HGFX gfx, double x1, double y1, double x2, double y2, const HL_COLOR_STOP* stops,
                           unsigned count) override;
  void gFont(HGFX gfx, const char* name, double size) override;
  void gTextAlignment(HGFX gfx, unsigned horizontal, unsigned vertical) override;
  void gText(HGFX gfx, double x, double y, const char16_t* text, unsigned length) override;

  void dcLine(void* painter, int x1, int y1, int x2, int y2, int width, HL_COLOR color) override;
  void dcEllipse(void* painter, const HL_RECT& box, HL_COLOR color) override;
  void dcPathText(void* painter, const HL_RECT& box, const char16_t* text, unsigned length,
                  HL_COLOR color) override;
  bool dcFileIcon(void* painter, const HL_RECT& box, const char16_t* file_name) override;
};
