// Mouse-driven layout behaviours: a splitter between two panes, a sizer that resizes its element
// by its resize icon, a gripper that lets the engine drag its parent, a scroller that follows the
// pointer's height, and a zoom that control and the mouse wheel change.
#pragma once

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"

namespace htmlayout {

// "splitter": dragging it resizes its previous and next siblings, side by side when the parent's
// `flow` is "horizontal", stacked otherwise. The smaller pane gets the size in pixels, the other
// the rest ("100%").
class splitter : public behavior {
 public:
  splitter() : behavior(HANDLE_MOUSE, "splitter") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;

 private:
  int grab_ = 0;  // the pointer's coordinate along the split when the drag began
};

// Resizes one element while its resize icon is dragged; `resize` (or the style's `-resize`)
// "horizontal" or "vertical" limits it to one direction. The icon is the padding beside the
// content; over the element as the page drew it, the sizer draws a grip of three diagonal lines in
// its bottom-right corner, in the element's text colour, so a person sees where to take hold.
class sizer : public event_handler {
 public:
  sizer() : event_handler(HANDLE_MOUSE | HANDLE_DRAW_FOREGROUND) {}
  void attached(HELEMENT) override { dragging_ = false; }
  void detached(HELEMENT) override { delete this; }
  int handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override;
  int on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) override;

 private:
  bool dragging_ = false;
  int dx_ = 0;  // the content box's right edge minus the pointer's x at the grab
  int dy_ = 0;  // its bottom edge minus the pointer's y
};

// "sizer": one sizer per element.
class sizer_factory : public behavior {
 public:
  sizer_factory() : behavior(HANDLE_MOUSE | HANDLE_DRAW_FOREGROUND, "sizer") {}
  event_handler* instance(HELEMENT) override { return new sizer(); }
};

// "gripper": a press hands the gripper's parent to the engine to drag.
class gripper : public behavior {
 public:
  gripper() : behavior(HANDLE_MOUSE, "gripper") {}
  int handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override;
};

// "scroller": with no button held, the element's content scrolls so that the pointer's height over
// the view stands for the same share of the content.
class scroller : public behavior {
 public:
  scroller() : behavior(HANDLE_MOUSE, "scroller") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
};

// "font-size": control and the wheel step the element's `zoom` (1 to 7, 4 when unset).
class font_size : public behavior {
 public:
  font_size() : behavior(HANDLE_MOUSE, "font-size") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
};

}  // namespace htmlayout
