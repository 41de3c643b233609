// The built-in controls: buttons, check boxes, radio buttons and links (their clicks, from the mouse
// and the keys), text fields and the keys that edit them, and the scroll bar widget.
#include <algorithm>

#include "platform/htmlayout/engine_internal.h"

using namespace htmlengine;

namespace htmlengine {

Field field_of(const Node* n) {
  if (!n || n->is_text) return Field::none;
  if (n->tag == "textarea") return Field::lines;
  if (n->tag == "option") {
    for (const Node* p = n->parent; p; p = p->parent)
      if (attribute(p, "editable")) return Field::line;
    return Field::none;
  }
  if (n->tag != "input") return Field::none;
  const std::u16string* type = attribute(n, "type");
  const std::string t = type ? lower(to_utf8(*type)) : "text";
  if (t == "password") return Field::secret;
  for (const char* text : {"text", "search", "email", "url", "tel", "number"})
    if (t == text) return Field::line;
  return Field::none;
}

bool is_scroll_bar(const Node* n) {
  if (!n || n->tag != "widget") return false;
  const std::u16string* type = attribute(n, "type");
  return type && lower(to_utf8(*type)) == "vscrollbar";
}

BarGeometry bar_geometry(const HL_RECT& box, int value, int min, int max, int page) {
  const int arrow = std::max(0, std::min(box.right - box.left, (box.bottom - box.top) / 3));
  BarGeometry g{box.top + arrow, box.bottom - arrow, box.top + arrow, box.top + arrow};
  const int track = std::max(0, g.track_bottom - g.track_top), whole = max - min;
  if (whole <= 0 || page <= 0) return g;
  if (page >= whole) {
    g.thumb_bottom = g.track_bottom;
    return g;
  }
  const int thumb = std::min(track, std::max(track * page / whole, 8));
  const int range = whole - page;
  const int at = std::clamp(value - min, 0, range);
  g.thumb_top = g.track_top + static_cast<int>(static_cast<int64_t>(track - thumb) * at / range);
  g.thumb_bottom = g.thumb_top + thumb;
  return g;
}

int bar_value_at(const HL_RECT& box, int thumb_top, int min, int max, int page) {
  const BarGeometry g = bar_geometry(box, min, min, max, page);
  const int free = (g.track_bottom - g.track_top) - (g.thumb_bottom - g.thumb_top), range = max - min - page;
  if (free <= 0 || range <= 0) return min;
  const int64_t moved = std::clamp(thumb_top - g.track_top, 0, free);
  return min + static_cast<int>((moved * range + free / 2) / free);
}

std::u16string field_text(const Node* n) {
  if (n->tag == "input") {
    const std::u16string* v = attribute(n, "value");
    return v ? *v : std::u16string();
  }
  return inner_text(n);
}

Builtin builtin_of(const Node* n) {
  if (n->tag == "button") return Builtin::button;
  if (n->tag == "a" && attribute(n, "href")) return Builtin::link;
  if (n->tag == "input") {
    const std::u16string* type = attribute(n, "type");
    std::string t = type ? lower(to_utf8(*type)) : "text";
    if (t == "button" || t == "submit" || t == "reset") return Builtin::button;
    if (t == "checkbox") return Builtin::checkbox;
    if (t == "radio") return Builtin::radio;
  }
  return Builtin::none;
}

namespace {

bool point_inside(View* view, Node* n, HL_POINT doc) {
  HL_RECT r{0, 0, 0, 0};
  if (!view->layout || !view->layout->location(as_hlview(view), n, ROOT_RELATIVE | BORDER_BOX, &r))
    return true;
  return doc.x >= r.left && doc.x < r.right && doc.y >= r.top && doc.y < r.bottom;
}

// The built-in behaviour of a control for a mouse or key event in the bubbling phase.
// The scroll bar widget: its arrows step, the track beside the thumb pages, and the thumb drags;
// each asks for the move with a scroll event from the bar, which its owner (the element it
// scrolls, an ancestor) answers by setting the bar's values again.
bool bar_mouse(View* view, Node* n, const MOUSE_PARAMS& m) {
  HL_RECT box{};
  if (!view->layout || !view->layout->location(as_hlview(view), n, ROOT_RELATIVE | BORDER_BOX, &box))
    return false;
  auto& b = n->bar;
  const BarGeometry g = bar_geometry(box, b.value, b.min, b.max, b.page);
  const int y = m.pos_document.y;
  const unsigned cmd = m.cmd & ~HANDLED;
  if ((cmd == MOUSE_DOWN || cmd == MOUSE_DCLICK) && (m.button_state & MAIN_MOUSE_BUTTON)) {
    if (y >= g.thumb_top && y < g.thumb_bottom && y >= g.track_top && y < g.track_bottom) {
      b.grab = y - g.thumb_top;
      hold(view->capture, n);
      return true;
    }
    const unsigned step = y < g.track_top       ? SCROLL_STEP_MINUS
                          : y >= g.track_bottom ? SCROLL_STEP_PLUS
                          : y < g.thumb_top     ? SCROLL_PAGE_MINUS
                                                : SCROLL_PAGE_PLUS;
    HTMLayoutTraverseScrollEvent(n, step, 0, 1);
    return true;
  }
  if (cmd == MOUSE_MOVE && b.grab >= 0) {
    const int value = bar_value_at(box, y - b.grab, b.min, b.max, b.page);
    if (value != b.value) HTMLayoutTraverseScrollEvent(n, SCROLL_POS, value, 1);
    return true;
  }
  if (cmd == MOUSE_UP && b.grab >= 0) {
    b.grab = -1;
    hold(view->capture, nullptr);
    relayout(view);
    return true;
  }
  return false;
}

// The scroll bar an element scrolls with: itself, or a scroll bar among its children.
Node* own_scroll_bar(Node* n) {
  if (is_scroll_bar(n)) return n;
  for (Node* c : n->nodes)
    if (is_scroll_bar(c)) return c;
  return nullptr;
}

}  // namespace

bool builtin_mouse(View* view, Node* n, const MOUSE_PARAMS& m) {
  if (is_scroll_bar(n)) return bar_mouse(view, n, m);
  // A press in a text field gives it the focus and puts the caret where it was pressed.
  if (field_of(n) != Field::none) {
    if ((m.cmd & ~HANDLED) != MOUSE_DOWN || !(m.button_state & MAIN_MOUSE_BUTTON) ||
        (n->state & STATE_DISABLED))
      return false;
    set_focus(view, n);
    const int at = view->layout ? view->layout->caret_at(as_hlview(view), n, m.pos_document) : -1;
    n->caret = at < 0 ? field_text(n).size() : static_cast<size_t>(at);
    relayout(view);
    return true;
  }
  Builtin b = builtin_of(n);
  if (b == Builtin::none || (n->state & STATE_DISABLED)) return false;
  unsigned cmd = m.cmd & ~HANDLED;
  if (cmd == MOUSE_DOWN && (m.button_state & MAIN_MOUSE_BUTTON)) {
    n->state |= STATE_ACTIVE;
    states_changed(view, STATE_ACTIVE, {n});
    hold(view->pressed, n);
    hold(view->capture, n);
    set_focus(view, n);
    relayout(view);
    return true;
  }
  if (cmd == MOUSE_UP && view->pressed == n) {
    n->state &= ~STATE_ACTIVE;
    states_changed(view, STATE_ACTIVE, {n});
    hold(view->pressed, nullptr);
    hold(view->capture, nullptr);
    relayout(view);
    if (point_inside(view, n, m.pos_document)) click(n);
    return true;
  }
  return false;
}

namespace {

// Caret steps over whole characters: a surrogate pair counts as one.
size_t step_back(const std::u16string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  if (i > 0 && s[i] >= 0xDC00 && s[i] <= 0xDFFF && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF) --i;
  return i;
}

size_t step_on(const std::u16string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  if (i < s.size() && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF && s[i] >= 0xDC00 && s[i] <= 0xDFFF) ++i;
  return i;
}

size_t line_start(const std::u16string& s, size_t i) {
  size_t nl = i == 0 ? std::u16string::npos : s.rfind(u'\n', i - 1);
  return nl == std::u16string::npos ? 0 : nl + 1;
}

size_t line_end(const std::u16string& s, size_t i) {
  size_t nl = s.find(u'\n', i);
  return nl == std::u16string::npos ? s.size() : nl;
}

// A key in a text field: characters are typed at the caret; Backspace and Delete remove the
// character before and after it; the arrows, Home and End move it (within the line in a text
// area, whose Enter starts a new line and whose Up and Down change lines). Other keys go on.
bool edit_key(Node* n, const KEY_PARAMS& k) {
  const Field field = field_of(n);
  const unsigned cmd = k.cmd & ~HANDLED;
  if (n->state & STATE_DISABLED) return false;
  const bool can_write = !(n->state & STATE_READONLY);
  std::u16string text = field_text(n);
  size_t caret = std::min(n->caret, text.size());
  const std::u16string before = text;
  // A field holds no more text than any text laid out may have: a character past it is not typed.
  const bool full = text.size() + (k.key_code > 0xFFFF ? 2 : 1) > kHTMLayoutMaxLaidOutText;
  if (cmd == KEY_CHAR) {
    if (k.key_code < 0x20 || k.key_code == 0x7F || !can_write) return false;
    if (full) return true;
    if (k.key_code > 0xFFFF) {
      const unsigned v = k.key_code - 0x10000;
      const char16_t pair[] = {static_cast<char16_t>(0xD800 + (v >> 10)),
                               static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
      text.insert(caret, pair, 2);
      caret += 2;
    } else {
      text.insert(caret, 1, static_cast<char16_t>(k.key_code));
      ++caret;
    }
  } else if (cmd == KEY_DOWN) {
    switch (k.key_code) {
      case 8:  // Backspace
        if (!can_write) return false;
        if (caret > 0) {
          const size_t from = step_back(text, caret);
          text.erase(from, caret - from);
          caret = from;
        }
        break;
      case 46:  // Delete
        if (!can_write) return false;
        text.erase(caret, step_on(text, caret) - caret);
        break;
      case 37:  // Left
        caret = step_back(text, caret);
        break;
      case 39:  // Right
        caret = step_on(text, caret);
        break;
      case 36:  // Home
        caret = field == Field::lines ? line_start(text, caret) : 0;
        break;
      case 35:  // End
        caret = field == Field::lines ? line_end(text, caret) : text.size();
        break;
      case 13:  // Enter
        if (field != Field::lines || !can_write) return false;
        if (full) break;
        text.insert(caret, 1, u'\n');
        ++caret;
        break;
      case 38:    // Up
      case 40: {  // Down
        if (field != Field::lines) return false;
        const size_t start = line_start(text, caret), column = caret - start;
        if (k.key_code == 38) {
          if (start == 0) break;
          const size_t above = line_start(text, start - 1);
          caret = std::min(above + column, start - 1);
        } else {
          const size_t end = line_end(text, caret);
          if (end == text.size()) break;
          caret = std::min(end + 1 + column, line_end(text, end + 1));
        }
        break;
      }
      default:
        return false;
    }
  } else {
    return false;
  }
  n->caret = caret;
  if (text != before) {
    if (n->tag == "input")
      set_attribute(n, "value", &text);
    else
      HTMLayoutSetElementInnerText16(n, text.data(), static_cast<unsigned>(text.size()));
    n->caret = caret;
    send_event(n, EDIT_VALUE_CHANGED, n, 0);
  }
  // A changed text restyled the field as it was written; the caret is no style.
  relayout(view_of(n));
  return true;
}

}  // namespace

bool builtin_key(Node* n, const KEY_PARAMS& k) {
  if (field_of(n) != Field::none) return edit_key(n, k);
  // The paging keys of an element with a scroll bar move it as the bar does.
  if (Node* bar = own_scroll_bar(n); bar && (k.cmd & ~HANDLED) == KEY_DOWN) {
    unsigned step = 0;
    switch (k.key_code) {
      case 33:
        step = SCROLL_PAGE_MINUS;
        break;
      case 34:
        step = SCROLL_PAGE_PLUS;
        break;
      case 35:
        step = SCROLL_END;
        break;
      case 36:
        step = SCROLL_HOME;
        break;
      case 38:
        step = SCROLL_STEP_MINUS;
        break;
      case 40:
        step = SCROLL_STEP_PLUS;
        break;
      default:
        return false;
    }
    return HTMLayoutTraverseScrollEvent(bar, step, 0, 1) != 0;
  }
  Builtin b = builtin_of(n);
  if (b == Builtin::none || (n->state & STATE_DISABLED) || (k.cmd & ~HANDLED) != KEY_DOWN) return false;
  bool space = k.key_code == 32, enter = k.key_code == 13;
  if ((b == Builtin::link && enter) || (b != Builtin::link && space)) {
    click(n);
    return true;
  }
  return false;
}

void click(Node* n) {
  View* view = view_of(n);
  Holder hold;
  hold.add(n);
  switch (builtin_of(n)) {
    case Builtin::checkbox:
      n->state ^= STATE_CHECKED;
      states_changed(view, STATE_CHECKED, {n});
      relayout(view);
      send_event(n, BUTTON_STATE_CHANGED, n, 0);
      break;
    case Builtin::radio: {
      const std::u16string* name = attribute(n, "name");
      std::vector<const Node*> changed{n};
      if (name && view && view->root) {
        std::vector<Node*> all;
        all_elements(view->root, all);
        for (Node* o : all) {
          if (o == n || !(o->state & STATE_CHECKED) || builtin_of(o) != Builtin::radio) continue;
          const std::u16string* other = attribute(o, "name");
          if (other && *other == *name) {
            o->state &= ~STATE_CHECKED;
            changed.push_back(o);
          }
        }
      }
      bool was = n->state & STATE_CHECKED;
      n->state |= STATE_CHECKED;
      states_changed(view, STATE_CHECKED, changed);
      relayout(view);
      if (!was) send_event(n, BUTTON_STATE_CHANGED, n, 0);
      break;
    }
    case Builtin::button:
      send_event(n, BUTTON_CLICK, n, 0);
      break;
    case Builtin::link:
      n->state |= STATE_VISITED;
      states_changed(view, STATE_VISITED, {n});
      send_event(n, HYPERLINK_CLICK, n, 0);
      break;
    case Builtin::none:
      break;
  }
}

}  // namespace htmlengine

// --- controls ---

HLDOM_RESULT HTMLayoutGetElementControl(HELEMENT he, void** control) {
  *control = nullptr;
  CHECK_ELEMENT(he);
  *control = n->control;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutControlGetType(HELEMENT he, unsigned* type) {
  *type = CTL_NO;
  CHECK_ELEMENT(he);
  switch (builtin_of(n)) {
    case Builtin::button:
      *type = CTL_BUTTON;
      return HLDOM_OK;
    case Builtin::checkbox:
      *type = CTL_CHECKBOX;
      return HLDOM_OK;
    case Builtin::radio:
      *type = CTL_RADIO;
      return HLDOM_OK;
    case Builtin::link:
      *type = CTL_HYPERLINK;
      return HLDOM_OK;
    case Builtin::none:
      break;
  }
  const std::u16string* input_type = n->tag == "input" ? attribute(n, "type") : nullptr;
  if (input_type && lower(to_utf8(*input_type)) == "hidden")
    *type = CTL_UNKNOWN;  // holds a value but is no control
  else if (n->tag == "input")
    *type = CTL_EDIT;
  else if (n->tag == "textarea")
    *type = CTL_TEXTAREA;
  else if (n->tag == "select")
    *type = CTL_SELECT_SINGLE;
  else if (n->tag == "iframe" || n->tag == "frame")
    *type = CTL_FRAME;
  else if (n->tag == "richtext")
    *type = CTL_HTMLAREA;
  return HLDOM_OK;
}
