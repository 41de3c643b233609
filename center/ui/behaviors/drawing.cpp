/*
 * Paints elements by hand, either into a cached off-screen image or straight on the engine's
 * painter. In the cached case ticks and data changes mark the picture dirty; the next paint
 * reaches canvas::on_draw, which redraws the image through the virtual draw if needed and then
 * copies it out. The direct painters work everything out from the element on each paint. Both
 * clocks take their hand angles from the same helpers and one replaceable time source. Timers are
 * set to 0 on detach, before a canvas deletes itself.
 */
#include "center/ui/behaviors/drawing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace htmlayout {

namespace {

local_time_fn g_time_source = nullptr;

constexpr double kPi = 3.14159265358979323846;

// The end of a hand `degrees` clockwise from twelve o'clock, `length` from the centre, as whole
// pixels from the centre.
void hand_offset(double degrees, int length, int& dx, int& dy) {
  // Subtracting 90 turns the clock angle into the screen's, where y grows downwards: 0 degrees
  // becomes -90 and gives (0, -length), 90 becomes 0 and gives (length, 0).
  double a = (degrees - 90) * 2 * kPi / 360;
  dx = static_cast<int>(std::trunc(std::cos(a) * length));
  dy = static_cast<int>(std::trunc(std::sin(a) * length));
}

struct Hands {
  double hour, minute, second;  // degrees
};

Hands hands_now() {
  // The hour hand creeps with the minutes while the others jump: 15:30:10 gives 3 * 30 + 15 = 105,
  // 180 and 60 degrees.
  std::tm t = local_time();
  return {(t.tm_hour % 12) * 30 + t.tm_min * 0.5, t.tm_min * 6.0, t.tm_sec * 6.0};
}

// Alpha counts transparency: 0 is opaque and 255 invisible, which the clearing colour in
// canvas::on_draw and the skipped hands in graphin_clock::draw rely on.
HL_COLOR to_hl(const utils::color& c) { return HL_RGBA(c.red, c.green, c.blue, c.alpha); }

// Arms or stops an element's timer by its visibility.
void timer_by_visibility(const dom::element& el, unsigned ms) { el.set_timer(el.visible() ? ms : 0); }

}  // namespace

void set_local_time_source(local_time_fn fn) { g_time_source = fn; }

std::tm local_time() {
  if (g_time_source) return g_time_source();
  std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}

// ---- canvas

canvas::~canvas() {
  if (image_)
    if (HTMLayoutGraphics* g = HTMLayoutGetGraphics()) g->imageRelease(image_);
}

int canvas::on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  if (layer != layer_ || !g) return 0;
  int w = area.right - area.left, h = area.bottom - area.top;
  // An empty area has no image to build; a dirty mark stays set for the next paint that has a
  // size.
  if (w <= 0 || h <= 0) return answer_;
  unsigned width = static_cast<unsigned>(w), height = static_cast<unsigned>(h);
  // A new size needs a new image, drawn in full even if nothing else changed. The old one is
  // released first, as image_ is the only handle to it.
  if (!image_ || width != width_ || height != height_) {
    if (image_) g->imageRelease(image_);
    image_ = g->imageCreate(width, height);
    width_ = width;
    height_ = height;
    dirty_ = true;
  } else if (dirty_) {
    // The image is reused, so the last picture is wiped to full transparency; otherwise old bars
    // or hands would show through.
    g->imageClear(image_, HL_RGBA(0, 0, 0, 255));
  }
  if (dirty_) {
    HGFX graphics = g->gOpen(image_);
    draw(he, graphics, width, height);
    g->gClose(graphics);
    dirty_ = false;
  }
  g->imagePaint(gfx, image_, area.left, area.top, true);
  return answer_;
}

// ---- chart

void chart::attached(HELEMENT he) {
  // Also the restart for on_script_call, so the data is read again on each "animate" call. A
  // hidden chart gets no timer here; on_event arms it when the element is shown.
  dom::element el = he;
  if (el.visible()) el.set_timer(kStepMs);
  if (const char16_t* selector = el.get_attribute("data")) {
    dom::element source = el.root().find_first("%s", utils::utf16_to_utf8(selector).c_str());
    if (source.is_valid()) data_ = source.get_value();
  }
  dirty_ = true;
}

void chart::detached(HELEMENT he) {
  dom::element(he).set_timer(0);
  data_ = dom::value();
  // Must come last: the base deletes this object.
  canvas::detached(he);
}

int chart::on_timer(HELEMENT he) {
  dom::element el = he;
  if (!el.visible()) return 0;
  // With 32 steps the repaints end at step 31. The next tick makes 32, so step_ is put back to 31,
  // the last valid step, and 0 is returned to end the timer.
  if (++step_ < steps_) {
    dirty_ = true;
    el.update();
    return 1;
  }
  step_ = steps_ - 1;
  return 0;
}

int chart::on_event(HELEMENT he, HELEMENT, unsigned code, uintptr_t reason) {
  if (code != VISIBILITY_CHANGED) return 0;
  dom::element el = he;
  // A nonzero reason means the element is now visible, and growth starts over. When hidden, the
  // chart jumps to its last step, so it is complete without a timer.
  if (reason) {
    step_ = 0;
    el.set_timer(kStepMs);
  } else {
    step_ = steps_ - 1;
    el.set_timer(0);
  }
  dirty_ = true;
  return 0;
}

int chart::on_script_call(HELEMENT he, const char* name, unsigned argc, void* argv, void*) {
  if (!name || std::string(name) != "animate") return 0;
  // Without exactly one argument the step count stays as an earlier call left it.
  if (argc == 1 && argv) {
    int n = 0;
    const VALUE* arg = static_cast<const VALUE*>(argv);
    // A count below one would leave no step to grow in: the default stands for it.
    steps_ = (arg->t == T_INT && ValueIntData(arg, &n) == HV_OK && n >= 1) ? n : kDefaultSteps;
  }
  step_ = 0;
  attached(he);
  return 1;
}

void chart::draw(HELEMENT, HGFX gfx, unsigned width, unsigned height) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  if (data_.type() != T_ARRAY) {
    draw_message(gfx, width, height, u"Data not found", 14);
    return;
  }
  double w = width, h = height;
  g->gLineCap(gfx, LINE_CAP_BUTT);
  g->gLineColor(gfx, HL_RGBA(0, 0, 0));
  g->gLine(gfx, 0.5, h - 0.5, w - 0.5, h - 0.5);
  int n = 0;
  ValueElementsCount(data_.get(), &n);
  // Every item is read before anything is drawn, so a bad one shows the message alone.
  struct Bar {
    double value;
    HL_COLOR color;
  };
  std::vector<Bar> bars;
  dom::value color_key = dom::value::from_string(u"color"), value_key = dom::value::from_string(u"value");
  for (int i = 0; i < n; ++i) {
    dom::value item, color, value;
    ValueNthElementValue(data_.get(), i, item.get());
    ValueGetValueOfKey(item.get(), color_key.get(), color.get());
    ValueGetValueOfKey(item.get(), value_key.get(), value.get());
    if (color.type() == T_UNDEFINED || value.type() == T_UNDEFINED) {
      draw_message(gfx, width, height, u"Bad data structure", 18);
      return;
    }
    double v = 1.0;
    if (value.type() == T_FLOAT) ValueFloatData(value.get(), &v);
    int c = 0;
    if (color.type() == T_INT) ValueIntData(color.get(), &c);
    bars.push_back({v, static_cast<HL_COLOR>(c)});
  }
  g->gLineCap(gfx, LINE_CAP_BUTT);
  g->gLineColor(gfx, HL_RGBA(0, 0, 0));
  g->gLine(gfx, 0.5, h - 0.5, w - 0.5, h - 0.5);
  // A single step shows the bars at their height at once.
  double grown = steps_ > 1 ? double(step_) / (steps_ - 1) : 1.0;
  for (size_t i = 0; i < bars.size(); ++i) {
    // Each bar gets two units: one filled, half a unit free on either side. Four bars on 400
    // pixels make u = 50, so the first spans 25 to 75 and the second 125 to 175.
    double u = w / (2 * bars.size());
    double left = 2 * i * u + u / 2, right = left + u, bottom = h - 0.5;
    // A value is a fraction of the full height. At step 5 of 11, grown is 5 / 10; a value of 0.8
    // in an image 102 high is then 0.5 * 0.8 * 100 = 40 pixels tall.
    double top = bottom - grown * bars[i].value * (h - 2);
    g->gLineColor(gfx, HL_RGBA(0, 0, 0));
    g->gLineWidth(gfx, 3);
    // Both ends share one y, so the gradient runs across the bar: its own colour at the edges,
    // opaque white a third of the way in.
    HL_COLOR_STOP stops[] = {
        {bars[i].color, 0.0f}, {HL_RGBA(255, 255, 255, 0), 0.33f}, {bars[i].color, 1.0f}};
    g->gFillGradientLinear(gfx, left, top, right, top, stops, 3);
    g->gRectangle(gfx, left, top, right, bottom, 6, 6, 0, 0);
  }
}

// Stands in for the bars when the data can't be used. `length` counts code units and has to match
// `text`, so a changed text needs a changed number at the call.
void chart::draw_message(HGFX gfx, unsigned width, unsigned height, const char16_t* text, unsigned length) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  g->gTextAlignment(gfx, TEXT_ALIGN_CENTER, TEXT_ALIGN_CENTER);
  g->gFont(gfx, "Arial", 17);
  g->gLineWidth(gfx, 0);
  g->gFillColor(gfx, HL_RGBA(255, 0, 0));
  g->gText(gfx, width / 2, height / 2, text, length);
}

// ---- clocks

void graphin_clock::attached(HELEMENT he) {
  timer_by_visibility(he, clock::kTickMs);
  dirty_ = true;
}

void graphin_clock::detached(HELEMENT he) {
  dom::element(he).set_timer(0);
  canvas::detached(he);
}

int graphin_clock::on_timer(HELEMENT he) {
  dom::element el = he;
  // A hidden clock lets its timer end; on_event arms it again when the element is shown.
  if (!el.visible()) return 0;
  // Without the mark on_draw would copy the old image and the hands would stand still.
  dirty_ = true;
  el.update();
  return 1;
}

int graphin_clock::on_event(HELEMENT he, HELEMENT, unsigned code, uintptr_t reason) {
  if (code == VISIBILITY_CHANGED) dom::element(he).set_timer(reason ? clock::kTickMs : 0);
  return 0;
}

int graphin_clock::handle_mouse(HELEMENT, MOUSE_PARAMS& p) {
  if (p.cmd == MOUSE_MOVE) p.cursor_type = 2;
  return 0;
}

void graphin_clock::draw(HELEMENT he, HGFX gfx, unsigned width, unsigned height) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  dom::element el = he;
  double w = width, h = height;
  if (const char16_t* caption = el.get_attribute("caption")) {
    // Saving the state keeps the caption's alignment, font, line width and gradient from leaking
    // into the hands.
    g->gStateSave(gfx);
    g->gTextAlignment(gfx, TEXT_ALIGN_CENTER, TEXT_ALIGN_CENTER);
    g->gFont(gfx, "Times New Roman", 18);
    g->gLineWidth(gfx, 0);
    HL_COLOR_STOP stops[] = {{HL_RGBA(223, 0, 0), 0.0f}, {HL_RGBA(0, 0, 127), 1.0f}};
    g->gFillGradientLinear(gfx, w / 3, 0, 2 * w / 3, 0, stops, 2);
    g->gText(gfx, w / 2, h / 3, caption, static_cast<unsigned>(std::u16string_view(caption).size()));
    g->gStateRestore(gfx);
  }
  Hands now = hands_now();
  // The cast comes before the subtraction, which would wrap around in unsigned arithmetic. An
  // image of 200 by 300 gives 100 - 16 = 84, and hands of 60, 72 and 84.
  int r = static_cast<int>(std::min(width, height) / 2) - 16;
  struct Hand {
    double degrees;
    int length;
    const char* color;
    const char* width;
    long default_width;
  };
  const Hand hands[] = {{now.hour, r - 24, "-hand-hours", "-hand-hours-width", 5},
                        {now.minute, r - 12, "-hand-minutes", "-hand-minutes-width", 3},
                        {now.second, r, "-hand-seconds", "-hand-seconds-width", 1}};
  // A whole-number half plus 0.5 puts the centre in the middle of a pixel: 200 and 201 both give
  // 100.5.
  double cx = width / 2 + 0.5, cy = height / 2 + 0.5;
  g->gLineCap(gfx, LINE_CAP_ROUND);
  for (const Hand& hand : hands) {
    utils::color c = el.attribute_or_style_color(hand.color, utils::color{0, 0, 0, 0});
    if (c.alpha == 255) continue;  // invisible
    int dx = 0, dy = 0;
    hand_offset(hand.degrees, hand.length, dx, dy);
    g->gLineColor(gfx, to_hl(c));
    g->gLineWidth(gfx, static_cast<double>(el.attribute_or_style_int(hand.width, hand.default_width)));
    g->gLine(gfx, cx, cy, cx + dx, cy + dy);
    // The loop goes by reference, so the address tells the seconds hand apart; with a copy it
    // would never match.
    if (&hand == &hands[2]) {
      g->gFillColor(gfx, to_hl(c));
      g->gCircle(gfx, cx + dx, cy + dy, 4);
    }
  }
}

void clock::attached(HELEMENT he) { timer_by_visibility(he, kTickMs); }
void clock::detached(HELEMENT he) { dom::element(he).set_timer(0); }

int clock::on_timer(HELEMENT he) {
  // No picture is cached, so a repaint is enough: on_draw reads the time anew.
  dom::element(he).update();
  return 1;
}

int clock::on_event(HELEMENT he, HELEMENT, unsigned code, uintptr_t reason) {
  if (code == VISIBILITY_CHANGED) dom::element(he).set_timer(reason ? kTickMs : 0);
  return 0;
}

int clock::handle_mouse(HELEMENT, MOUSE_PARAMS& p) {
  if (p.cmd == MOUSE_MOVE) p.cursor_type = 2;
  return 0;
}

int clock::on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  if (layer != DRAW_CONTENT || !g) return 0;
  dom::element el = he;
  // The hands take the element's text colour.
  HL_COLOR text = to_hl(utils::parse_color(el.get_style_attribute("color"), utils::color{0, 0, 0, 0}));
  int w = area.right - area.left, h = area.bottom - area.top;
  // Coordinates are the painter's, hence area.left and area.top in the centre. On 200 by 200, r is
  // 100 and the hands are 60, 72 and 84 long, as in graphin_clock.
  int cx = area.left + w / 2, cy = area.top + h / 2, r = std::min(w, h) / 2;
  Hands now = hands_now();
  int dx = 0, dy = 0;
  hand_offset(now.hour, r - 40, dx, dy);
  g->dcLine(gfx, cx, cy, cx + dx, cy + dy, 5, text);
  hand_offset(now.minute, r - 28, dx, dy);
  g->dcLine(gfx, cx, cy, cx + dx, cy + dy, 3, text);
  hand_offset(now.second, r - 16, dx, dy);
  g->dcLine(gfx, cx, cy, cx + dx, cy + dy, 1, HL_RGBA(127, 0, 0));
  // dx and dy still hold the tip of the seconds hand, so the disc must follow that hand_offset
  // call.
  g->dcEllipse(gfx, HL_RECT{cx + dx - 4, cy + dy - 4, cx + dx + 4, cy + dy + 4}, HL_RGBA(127, 0, 0));
  return 1;
}

// ---- path and shell icon

int path::on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  if (layer != DRAW_CONTENT || !g) return 0;
  dom::element el = he;
  std::u16string text = el.text();
  HL_COLOR color = to_hl(utils::parse_color(el.get_style_attribute("color"), utils::color{0, 0, 0, 0}));
  g->dcPathText(gfx, area, text.c_str(), static_cast<unsigned>(text.size()), color);
  return 1;
}

int shellicon::on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  if (layer != DRAW_CONTENT || !g) return 0;
  const char16_t* name = dom::element(he).get_attribute("filename");
  if (!name) return 0;
  // Without a filename or a drawn icon the answer is 0, as for a layer not painted here.
  return g->dcFileIcon(gfx, area, name) ? 1 : 0;
}

}  // namespace htmlayout
