// Behaviours that paint their element themselves through the engine's drawing interface: canvases
// that draw into a cached off-screen image (an animated bar chart, an analogue clock with a
// caption), a clock drawn straight on the painter, a file path shortened in the middle and the
// desktop's icon for a file name's type.
#pragma once

#include <ctime>

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"
#include "platform/htmlayout/graphics.h"

namespace htmlayout {

// The local time the clocks show; tests put a fixed one in place (null restores the system's).
using local_time_fn = std::tm (*)();
void set_local_time_source(local_time_fn fn);
std::tm local_time();

// Paints an element from an off-screen image drawn again only when marked dirty or resized.
class canvas : public event_handler {
 public:
  explicit canvas(unsigned subscription) : event_handler(subscription) {}
  ~canvas() override;
  int on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) override;
  void detached(HELEMENT) override { delete this; }
  // Draws the whole picture, `width` by `height`, on graphics open on the image.
  virtual void draw(HELEMENT he, HGFX gfx, unsigned width, unsigned height) = 0;

 protected:
  HIMG image_ = nullptr;
  unsigned width_ = 0, height_ = 0;
  unsigned layer_ = DRAW_CONTENT;
  bool answer_ = false;  // the engine still paints its own content of the layer
  bool dirty_ = false;
};

template <typename T>
class canvas_factory : public behavior {
 public:
  explicit canvas_factory(const char* name) : behavior(T::kSubscription, name) {}
  event_handler* instance(HELEMENT) override { return new T(); }
};

// "chart": bars from an array of {value, color} held as the value of the element its `data`
// selects, growing to their heights in a number of timer steps.
class chart : public canvas {
 public:
  static constexpr unsigned kSubscription =
      HANDLE_TIMER | HANDLE_DRAW | HANDLE_BEHAVIOR_EVENT | HANDLE_METHOD_CALL;
  static constexpr int kDefaultSteps = 32;
  static constexpr unsigned kStepMs = 10;
  chart() : canvas(kSubscription) {}
  void attached(HELEMENT he) override;
  void detached(HELEMENT he) override;
  int on_timer(HELEMENT he) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int on_script_call(HELEMENT he, const char* name, unsigned argc, void* argv, void* result) override;
  void draw(HELEMENT he, HGFX gfx, unsigned width, unsigned height) override;
  virtual void draw_message(HGFX gfx, unsigned width, unsigned height, const char16_t* text, unsigned length);

  int step() const { return step_; }
  int steps() const { return steps_; }

 private:
  int step_ = 0;
  int steps_ = kDefaultSteps;
  dom::value data_;
};

// "graphin-clock": an analogue clock drawn on a canvas, with the element's `caption` above the
// centre; hand colours and widths from "-hand-hours", "-hand-minutes", "-hand-seconds" and their
// "-width" forms.
class graphin_clock : public canvas {
 public:
  static constexpr unsigned kSubscription = HANDLE_MOUSE | HANDLE_TIMER | HANDLE_DRAW | HANDLE_BEHAVIOR_EVENT;
  graphin_clock() : canvas(kSubscription) {}
  void attached(HELEMENT he) override;
  void detached(HELEMENT he) override;
  int on_timer(HELEMENT he) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override;
  void draw(HELEMENT he, HGFX gfx, unsigned width, unsigned height) override;
};

// "clock": the same clock drawn straight on the painter in its text colour, shared by every element.
class clock : public behavior {
 public:
  static constexpr unsigned kTickMs = 1000;
  clock() : behavior(HANDLE_MOUSE | HANDLE_TIMER | HANDLE_DRAW | HANDLE_BEHAVIOR_EVENT, "clock") {}
  void attached(HELEMENT he) override;
  void detached(HELEMENT he) override;
  int on_timer(HELEMENT he) override;
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int handle_mouse(HELEMENT he, MOUSE_PARAMS& p) override;
  int on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) override;
};

// "path": the element's text on one line in its colour, shortened in the middle to fit. The
// document paints the element's own text too: a page moves it out of sight (a negative
// text-indent) where the element holds a path.
class path : public behavior {
 public:
  path() : behavior(HANDLE_DRAW, "path") {}
  int on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) override;
};

// "shell-icon": the desktop's small icon for the type of the file named by `filename` (which
// need not exist), centred.
class shellicon : public behavior {
 public:
  shellicon() : behavior(HANDLE_DRAW, "shell-icon") {}
  int on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) override;
};

}  // namespace htmlayout
