// Input: the focus, the hover state, mouse and key events from the host with wheel scrolling for a
// wheel step nobody used, scroll events, and the mouse capture.
#include "platform/htmlayout/engine_internal.h"

using namespace htmlengine;

namespace htmlengine {

void set_focus(View* view, Node* n) {
  if (!view || view->focus == n) return;
  Node* old = view->focus;
  if (old) {
    use(old);
    old->state &= ~STATE_FOCUS;
  }
  hold(view->focus, n);
  if (n) n->state |= STATE_FOCUS;
  std::vector<const Node*> changed;
  for (const Node* e : {old, n})
    if (e) changed.push_back(e);
  states_changed(view, STATE_FOCUS, changed);
  // A text field that takes the focus shows its caret after its text.
  if (n && field_of(n) != Field::none) n->caret = field_text(n).size();
  if (old) {
    FOCUS_PARAMS lost{FOCUS_LOST, old};
    if (alive(old)) dispatch(view, old, HANDLE_FOCUS, &lost.cmd, &lost, no_builtin);
    unuse(old);
  }
  if (n && alive(n)) {
    FOCUS_PARAMS got{FOCUS_GOT, n};
    dispatch(view, n, HANDLE_FOCUS, &got.cmd, &got, no_builtin);
  }
  relayout(view);
}

namespace {

// Whether a point of the document is on an element's icon: pages give an element's icon (a check
// mark, a resize grip) the padding beside its content, so that is the part of the padding box
// outside the content box.
bool on_icon(View* view, Node* n, HL_POINT doc) {
  if (!view->layout) return false;
  HLVIEW v = as_hlview(view);
  HL_RECT pad{}, content{};
  if (!view->layout->location(v, n, ROOT_RELATIVE | PADDING_BOX, &pad) ||
      !view->layout->location(v, n, ROOT_RELATIVE | CONTENT_BOX, &content))
    return false;
  auto inside = [&](const HL_RECT& r) {
    return doc.x >= r.left && doc.x < r.right && doc.y >= r.top && doc.y < r.bottom;
  };
  return inside(pad) && !inside(content);
}

bool mouse_event(View* view, Node* target, unsigned cmd, HL_POINT pt, unsigned buttons, unsigned alt) {
  // A press inside an element that takes the focus (it has a `tabindex`) gives it the focus, so
  // its keys reach it; a control inside it takes the focus itself afterwards.
  if (cmd == MOUSE_DOWN && (buttons & MAIN_MOUSE_BUTTON)) {
    for (Node* p = target; p; p = p->parent)
      if (attribute(p, "tabindex") && !(p->state & STATE_DISABLED)) {
        set_focus(view, p);
        break;
      }
  }
  MOUSE_PARAMS m{};
  m.cmd = cmd;
  m.target = target;
  m.pos_document = pt;
  m.is_on_icon = on_icon(view, target, pt) ? 1 : 0;
  m.button_state = buttons;
  m.alt_state = alt;
  return dispatch(
      view, target, HANDLE_MOUSE, &m.cmd, &m, [&](Node* n) { return builtin_mouse(view, n, m); }, &m);
}

void set_hover(View* view, Node* target, HL_POINT pt, unsigned alt) {
  if (view->hover == target) return;
  Node* old = view->hover;
  if (old) use(old);
  // The elements whose hover changes: those around one of the two and not the other.
  std::vector<const Node*> changed;
  const std::vector<Node*> was = old ? path_to(old) : std::vector<Node*>{};
  const std::vector<Node*> is = target ? path_to(target) : std::vector<Node*>{};
  size_t common = 0;
  while (common < was.size() && common < is.size() && was[common] == is[common]) ++common;
  changed.insert(changed.end(), was.begin() + common, was.end());
  changed.insert(changed.end(), is.begin() + common, is.end());
  for (Node* p = old; p; p = p->parent) p->state &= ~STATE_HOVER;
  hold(view->hover, target);
  for (Node* p = target; p; p = p->parent) p->state |= STATE_HOVER;
  states_changed(view, STATE_HOVER, changed);
  if (old) {
    if (alive(old) && old->view == view) mouse_event(view, old, MOUSE_LEAVE, pt, 0, alt);
    unuse(old);
  }
  if (target) mouse_event(view, target, MOUSE_ENTER, pt, 0, alt);
  relayout(view);
}

// A wheel step nobody used scrolls the nearest element around the pointer whose content overflows
// and may scroll (`overflow` auto or scroll), three lines a step, a positive step towards the top.
int wheel_scroll(View* view, Node* target, int step) {
  constexpr int kStepPixels = 48;
  for (Node* p = element(target); p; p = p->parent) {
    std::string overflow = computed_style(view, p, "overflow-y");
    if (overflow.empty()) overflow = computed_style(view, p, "overflow");
    if (overflow != "auto" && overflow != "scroll") continue;
    HL_POINT at{};
    HL_RECT viewed{};
    HL_SIZE content{};
    HTMLayoutGetScrollInfo(p, &at, &viewed, &content);
    if (content.cy <= viewed.bottom - viewed.top) continue;
    HTMLayoutSetScrollPos(p, HL_POINT{at.x, at.y - step * kStepPixels}, 0);
    return p->scroll.y != at.y ? 1 : 0;
  }
  return 0;
}

}  // namespace

}  // namespace htmlengine

// --- input ---

int HTMLayoutMouseInput(HLVIEW v, unsigned cmd, HL_POINT pt, unsigned buttons, unsigned alt) {
  View* view = as_view(v);
  if (!view || !view->root) return 0;
  const Spending event(view);
  Node* hit = view->layout ? element(view->layout->hit_test(v, pt)) : nullptr;
  if (cmd == MOUSE_MOVE || cmd == MOUSE_ENTER) set_hover(view, hit, pt, alt);
  if (cmd == MOUSE_LEAVE) {
    set_hover(view, nullptr, pt, alt);
    return 0;
  }
  if (cmd == MOUSE_ENTER) return 0;
  Node* target = view->capture ? view->capture : hit;
  if (!target) target = view->root;
  if (mouse_event(view, target, cmd, pt, buttons, alt)) return 1;
  return cmd == MOUSE_WHEEL ? wheel_scroll(view, target, static_cast<int>(buttons)) : 0;
}

int HTMLayoutTraverseMouseEvent(HELEMENT target, unsigned cmd, HL_POINT pt, unsigned buttons, unsigned alt) {
  Node* n = element(target);
  if (!n || !n->view) return 0;
  return mouse_event(n->view, n, cmd, pt, buttons, alt);
}

int HTMLayoutKeyInput(HLVIEW v, unsigned cmd, unsigned key_code, unsigned alt) {
  View* view = as_view(v);
  if (!view || !view->root) return 0;
  const Spending event(view);
  Node* target = view->focus ? view->focus : view->root;
  KEY_PARAMS k{cmd, target, key_code, alt};
  return dispatch(view, target, HANDLE_KEY, &k.cmd, &k, [&](Node* n) { return builtin_key(n, k); });
}

int HTMLayoutTraverseScrollEvent(HELEMENT target, unsigned cmd, int pos, int vertical) {
  Node* n = element(target);
  if (!n || !n->view) return 0;
  SCROLL_PARAMS s{cmd, n, pos, vertical};
  return dispatch(n->view, n, HANDLE_SCROLL, &s.cmd, &s, no_builtin);
}

HLDOM_RESULT HTMLayoutSetCapture(HELEMENT he) {
  CHECK_ELEMENT(he);
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  hold(n->view->capture, n);
  return HLDOM_OK;
}

void HTMLayoutReleaseCapture(HLVIEW v) {
  if (v) hold(as_view(v)->capture, nullptr);
}
