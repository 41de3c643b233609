/*
 * Turns mouse records into sizes, scroll positions and zoom steps, written back to the elements as
 * styles and attributes. The splitter and the sizer capture the pointer on a press and release it
 * on the button's release, so a drag goes on outside the element. The splitter is one shared
 * object whose grab point belongs to the drag in progress, while each sizer element has its own
 * object for its drag state. The sizer also paints its grip in the foreground layer.
 */
#include "center/ui/behaviors/sizing.h"

#include <algorithm>
#include <string>

#include "platform/htmlayout/graphics.h"

namespace htmlayout {

namespace {

// 120 with "px" gives "120px"; without a suffix it gives the bare number.
std::u16string decimal(int n, const char* suffix = "") {
  return utils::utf8_to_utf16(std::to_string(n) + suffix);
}

int extent(const HL_RECT& r, bool horizontal) { return horizontal ? r.right - r.left : r.bottom - r.top; }

}  // namespace

int splitter::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int x, int y, unsigned buttons, unsigned) {
  // Equality rather than a bit test: with a second button held the record is ignored.
  if (buttons != MAIN_MOUSE_BUTTON) return 0;
  dom::element el = he;
  if (cmd == MOUSE_UP) {
    el.release_capture();
    return 1;
  }
  if (cmd != MOUSE_DOWN && cmd != MOUSE_MOVE) return 0;
  // Without a pane on both sides there is nothing to trade space between, so no capture is taken.
  dom::element prev = el.prev_sibling(), next = el.next_sibling();
  if (!prev.is_valid() || !next.is_valid()) return 0;
  dom::element parent = el.parent();
  bool horizontal = parent.get_style_attribute("flow") == u"horizontal";
  int whole = extent(parent.get_location(ROOT_RELATIVE | CONTENT_BOX), horizontal);
  int prev_size = extent(prev.get_location(ROOT_RELATIVE | CONTENT_BOX), horizontal);
  // The smaller pane is the one sized in pixels.
  bool prev_measured = prev_size < whole / 2;
  // With 600 in all and 200 before the splitter, 200 < 300 makes the previous pane the measured
  // one.
  dom::element measured = prev_measured ? prev : next, other = prev_measured ? next : prev;
  int size = prev_measured ? prev_size : extent(next.get_location(ROOT_RELATIVE | CONTENT_BOX), horizontal);
  int at = horizontal ? x : y;
  if (cmd == MOUSE_DOWN) {
    grab_ = at;
    el.set_capture();
    return 1;
  }
  if (at == grab_) return 1;
  // Moving 30 forward grows a previous pane of 200 to 230, but shrinks a measured next pane of 150
  // to 120.
  int wanted = size + (prev_measured ? at - grab_ : grab_ - at);
  // Past the edge the pane keeps its last size; the move is still claimed.
  if (wanted < 0) return 1;
  const char* property = horizontal ? "width" : "height";
  measured.set_style_attribute(property, decimal(wanted, "px").c_str());
  other.set_style_attribute(property, u"100%");
  // Laid out again now: the splitter moves under the pointer, so the grab stays where it was.
  parent.update();
  return 1;
}

int sizer::handle_mouse(HELEMENT he, MOUSE_PARAMS& p) {
  dom::element el = he;
  if (!dragging_) {
    // Sinking records arrive on the way down to the target, so the sizer sees the press before the
    // element's children do.
    if (p.cmd != (MOUSE_DOWN | SINKING) || !(p.button_state & MAIN_MOUSE_BUTTON) || !p.is_on_icon) return 0;
    HL_RECT r = el.get_location(SELF_RELATIVE | CONTENT_BOX);
    // Keeps the edge from jumping to the pointer: with the edge at 200 and the press at 205 the
    // offset is -5, and a move to 255 gives a width of 250.
    dx_ = r.right - p.pos.x;
    dy_ = r.bottom - p.pos.y;
    el.set_capture();
    dragging_ = true;
    return 1;
  }
  if (p.cmd == (MOUSE_MOVE | SINKING)) {
    const char16_t* attr = el.get_attribute("resize");
    // The attribute wins over the style. A value other than the two directions, or none, resizes
    // both ways.
    std::u16string direction = attr ? std::u16string(attr) : el.get_style_attribute("-resize");
    if (direction != u"vertical")
      el.set_style_attribute("width", decimal(std::max(0, p.pos.x + dx_)).c_str());
    if (direction != u"horizontal")
      el.set_style_attribute("height", decimal(std::max(0, p.pos.y + dy_)).c_str());
    return 1;
  }
  if (p.cmd == (MOUSE_UP | SINKING)) {
    el.release_capture();
    dragging_ = false;
    return 1;
  }
  return 0;
}

int sizer::on_draw(HELEMENT he, unsigned layer, void* gfx, const HL_RECT& area) {
  HTMLayoutGraphics* g = HTMLayoutGetGraphics();
  if (layer != DRAW_FOREGROUND || !g) return 0;
  dom::element el = he;
  // The padding box in the painter's coordinates: `area` is the content box there.
  const HL_RECT content = el.get_location(ROOT_RELATIVE | CONTENT_BOX);
  const HL_RECT pad = el.get_location(ROOT_RELATIVE | PADDING_BOX);
  // Both boxes share root coordinates, so their difference carries over to the painter's: content
  // left 100, padding right 310 and area left 20 give 310 + 20 - 100 - 3 = 227.
  const int right = pad.right + area.left - content.left - 3,
            bottom = pad.bottom + area.top - content.top - 3;
  // At most 9, less in a small box. Below 3 the shortest line would have no length, as 2 * 1 / 3
  // is 0.
  const int size = std::min({9, pad.right - pad.left - 4, pad.bottom - pad.top - 4});
  if (size < 3) return 0;
  // The colour of the element's text: its own or the nearest it inherits.
  utils::color ink{0x40, 0x48, 0x58, 0};
  for (dom::element e = el; e.is_valid(); e = e.parent()) {
    const std::u16string c = e.get_style_attribute("color");
    if (c.empty() || c == u"inherit") continue;
    ink = utils::parse_color(c, ink);
    break;
  }
  const HL_COLOR colour = HL_RGBA(ink.red, ink.green, ink.blue, ink.alpha);
  for (int step = 1; step <= 3; ++step) {
    const int reach = size * step / 3;
    g->dcLine(gfx, right - reach, bottom, right, bottom - reach, 1, colour);
  }
  return 0;
}

int gripper::handle_mouse(HELEMENT he, MOUSE_PARAMS& p) {
  if (p.cmd != MOUSE_DOWN || !(p.button_state & MAIN_MOUSE_BUTTON)) return 0;
  // The tree holds the parent; the record borrows it while the engine drags.
  p.dragging = dom::element(he).parent();
  p.dragging_mode = 1;
  return 1;
}

int scroller::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int x, int y, unsigned buttons, unsigned) {
  if (cmd != (MOUSE_MOVE | SINKING) || buttons != 0) return 0;
  HL_POINT pos{};
  HL_RECT view{};
  HL_SIZE content{};
  if (HTMLayoutGetScrollInfo(he, &pos, &view, &content) != HLDOM_OK) return 0;
  int view_height = view.bottom - view.top;
  bool inside = x >= view.left && x <= view.right && y >= view.top && y <= view.bottom;
  // Content that fits has nowhere to scroll, and a view without height would divide by zero below.
  if (!inside || content.cy <= view_height || view_height <= 0) return 0;
  // In a view 200 high over content of 1000, y = 50 gives 50 * 800 / 200 = 200, and y = 200 gives
  // 800, the very end.
  int wanted = y * (content.cy - view_height) / view_height;
  if (wanted != pos.y) HTMLayoutSetScrollPos(he, HL_POINT{pos.x, wanted}, 0);
  return 0;
}

int font_size::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int, int, unsigned buttons, unsigned alt) {
  if (cmd != (MOUSE_WHEEL | SINKING) || alt != CONTROL_KEY_PRESSED) return 0;
  dom::element el = he;
  int zoom = 4;
  if (const char16_t* text = el.get_attribute("zoom")) {
    const char16_t* end = nullptr;
    long v = utils::parse_integer(text, &end);
    if (end != text) zoom = static_cast<int>(v);
  }
  // For the wheel `buttons` holds the signed step; the cast turns 0xFFFFFFFF back into -1. From 7,
  // a step up stays 7 and writes nothing.
  int wanted = std::clamp(zoom + static_cast<int>(buttons), 1, 7);
  if (wanted != zoom) el.set_attribute("zoom", decimal(wanted).c_str());
  return 1;
}

}  // namespace htmlayout
