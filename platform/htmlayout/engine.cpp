// The engine's flat calls over the element tree: views and documents, handles, selection,
// attributes and states, content, event dispatch (sinking, then bubbling), posted events, timers and
// the built-in behaviours of buttons, check boxes, radio buttons, links and text fields.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/htmlayout/graphics.h"
#include "platform/htmlayout/tree.h"
#include "platform/log.h"

using namespace htmlengine;

namespace htmlengine {

View* view_of(const Node* n) { return n ? n->view : nullptr; }

// An input without a `type` is read as "text", so it takes text. Types outside the list, such as
// "checkbox" or "hidden", give none. An option is a one-line field when an ancestor carries
// `editable`, whatever that attribute holds. The secret and single-line kinds differ from `lines`
// in edit_key, where Enter, Up and Down work only for `lines`.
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

// Splits the bar from the top into arrow, track and arrow, and puts the thumb in the track. With a
// box 10 wide and 100 high, min 0, max 200, page 50 and value 75, the arrows take 10 each, the
// track runs from 10 to 90, the thumb is 80 * 50 / 200 = 20 long and lies from 40 to 60.
BarGeometry bar_geometry(const HL_RECT& box, int value, int min, int max, int page) {
  // An arrow is as high as the bar is wide, but at most a third of its height, so a short bar
  // still keeps a track between the two arrows.
  const int arrow = std::max(0, std::min(box.right - box.left, (box.bottom - box.top) / 3));
  BarGeometry g{box.top + arrow, box.bottom - arrow, box.top + arrow, box.top + arrow};
  const int track = std::max(0, g.track_bottom - g.track_top), whole = max - min;
  // With nothing to scroll or no page size, the thumb keeps equal top and bottom at the start of
  // the track, so no press can land on it.
  if (whole <= 0 || page <= 0) return g;
  if (page >= whole) {
    g.thumb_bottom = g.track_bottom;
    return g;
  }
  // The thumb is proportional to the page but at least 8 long, so it can still be grabbed in a
  // very long content. The outer minimum keeps it within a track shorter than that.
  const int thumb = std::min(track, std::max(track * page / whole, 8));
  // Above zero here, since a page that covers the whole range has returned already. The division
  // below relies on it.
  const int range = whole - page;
  const int at = std::clamp(value - min, 0, range);
  // The product is taken in 64 bits, because a long track times a large value can pass the range
  // of an int before the division brings it back.
  g.thumb_top = g.track_top + static_cast<int>(static_cast<int64_t>(track - thumb) * at / range);
  g.thumb_bottom = g.thumb_top + thumb;
  return g;
}

// The inverse of bar_geometry, used while the thumb is dragged. In the box of 10 by 100 with range
// 0 to 200 and page 50, a thumb top of 40 has moved 30 of 60 free pixels, so the value is (30 *
// 150 + 30) / 60 = 75.
int bar_value_at(const HL_RECT& box, int thumb_top, int min, int max, int page) {
  // Only the track and the length of the thumb are wanted from this call. Neither depends on the
  // value, so `min` stands in for it.
  const BarGeometry g = bar_geometry(box, min, min, max, page);
  const int free = (g.track_bottom - g.track_top) - (g.thumb_bottom - g.thumb_top), range = max - min - page;
  if (free <= 0 || range <= 0) return min;
  const int64_t moved = std::clamp(thumb_top - g.track_top, 0, free);
  // Adding half of `free` before dividing rounds to the nearest value instead of always downwards.
  return min + static_cast<int>((moved * range + free / 2) / free);
}

// An input keeps its text in the `value` attribute, the other fields in their content. edit_key
// writes back by the same split, so the two must change together.
std::u16string field_text(const Node* n) {
  if (n->tag == "input") {
    const std::u16string* v = attribute(n, "value");
    return v ? *v : std::u16string();
  }
  return inner_text(n);
}

// Marks the visibility of elements as out of date besides telling the layout. The flag is what
// makes tell_visibility compare again at the next HTMLayoutDoPostedEvents, so a change of state,
// style or tree that skips this call sends no VISIBILITY_CHANGED.
void invalidate(View* view) {
  if (!view) return;
  view->visibility_stale = true;
  if (view->layout) view->layout->invalidate(reinterpret_cast<HLVIEW>(view));
}

}  // namespace htmlengine

namespace {

// At most this many posted events run in one HTMLayoutDoPostedEvents, so two handlers that post to
// each other cannot hold the GUI thread for ever.
constexpr unsigned kMaxPostedPerRun = 10000;

// A view handle is the pointer to the View itself, so converting it looks nothing up and a null
// handle becomes a null pointer.
View* as_view(HLVIEW v) { return reinterpret_cast<View*>(v); }
HLVIEW as_hlview(View* v) { return reinterpret_cast<HLVIEW>(v); }

// Fills in the view of the record, which is why callers leave it null. Without a callback the
// answer is 0 and the output fields of the record stay as the caller set them, so callers read
// those fields afterwards to learn whether the host did anything.
uintptr_t notify(View* view, NMHL_HEADER* record) {
  if (!view || !view->callback) return 0;
  record->view = as_hlview(view);
  return view->callback(record, view->callback_param);
}

// Keeps the elements it is given alive until it goes away.
class Holder {
 public:
  ~Holder() {
    for (Node* n : held_) unuse(n);
  }
  // Null is passed over, so callers need not test. An element added twice is used twice, and the
  // destructor gives back one use for each entry.
  void add(Node* n) {
    if (n) {
      use(n);
      held_.push_back(n);
    }
  }

 private:
  std::vector<Node*> held_;
};

// Collects the subtree in document order, `n` itself first and text nodes left out.
// HTMLayoutSelectElements counts on `n` being at index 0. The list holds plain pointers: a caller
// that runs handlers while walking it has to keep the elements alive, as with Holder.
void all_elements(Node* n, std::vector<Node*>& out) {
  if (n->is_text) return;
  out.push_back(n);
  for (Node* c : n->nodes) all_elements(c, out);
}

// The word ends at a blank, a tab or a comma, so " tabs, form" gives "tabs". A text of blanks
// alone gives an empty string, which attach_behaviors takes as no behaviour.
std::string first_word(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_first_of(" \t,", b);
  return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// Built-in controls and their initial states from attributes.
enum class Builtin { none, button, checkbox, radio, link };

// An anchor is a link only with an `href`. Inputs of the other types give none here, and their
// keys and presses are handled through field_of.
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

// Only adds bits, never clears any. It runs before the behaviour of an element is resolved, so a
// later change of `checked` or `disabled` in the attributes does not reach the state through here.
void initial_state(Node* n) {
  if (attribute(n, "disabled")) n->state |= STATE_DISABLED;
  if (attribute(n, "readonly")) n->state |= STATE_READONLY;
  Builtin b = builtin_of(n);
  if ((b == Builtin::checkbox || b == Builtin::radio) && attribute(n, "checked")) n->state |= STATE_CHECKED;
  if (b == Builtin::link) n->state |= STATE_LINK;
}

// A handler without a procedure counts as one that did not take the event.
int call_handler(const Handler& h, Node* n, unsigned group, void* record) {
  return h.proc ? h.proc(h.tag, n, group, record) : 0;
}

// Elements for which the host makes a native control: frames and the "sys-" control types.
bool wants_control(const Node* n) {
  if (n->tag == "iframe") return true;
  const std::u16string* type = attribute(n, "type");
  return type && type->rfind(u"sys-", 0) == 0;
}

// Takes the native control and the handlers off each element of the subtree. Callers run it before
// release_subtree, so that the host and the behaviours still find the element when they hear of
// its end.
void detach_behaviors(Node* n) {
  std::vector<Node*> all;
  all_elements(n, all);
  for (Node* e : all) {
    if (e->control) {
      // The request carries the control in a copy, because the element's own field is cleared
      // before the host is told. A host that asks for the control during this call finds none.
      NMHL_CREATE_CONTROL rq{
          {nullptr, HLN_DESTROY_CONTROL}, e, e->view ? e->view->host : nullptr, e->control};
      e->control = nullptr;
      notify(e->view, &rq.hdr);
    }
    // The handlers are copied and the element's list emptied before any of them is called, so a
    // handler that detaches itself or causes a second detachment is not told twice.
    auto handlers = e->handlers;
    e->handlers.clear();
    INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
    for (const Handler& h : handlers) call_handler(h, e, HANDLE_INITIALIZATION, &p);
  }
}

// Attaches the behaviours the style names to every element of the subtree not yet resolved.
void attach_behaviors(View* view, Node* subtree) {
  // Works in three passes over one list: initial states, then behaviours, then native controls.
  // Elements resolved earlier are passed over, so it may run again on a subtree that was moved or
  // only partly new.
  std::vector<Node*> all;
  all_elements(subtree, all);
  Holder hold;
  for (Node* e : all) hold.add(e);
  // Every element has its initial state before any behaviour hears of its attachment, so a
  // container's behaviour sees its children's states (a form its checked boxes).
  for (Node* e : all)
    if (!e->behavior_resolved && e->view == view) initial_state(e);
  for (Node* e : all) {
    // Tested again for each element, because the callbacks of an earlier one may have resolved it
    // or moved it out of this view.
    if (e->behavior_resolved || e->view != view) continue;
    // Set before the host is called, so that a callback which inserts content and comes back here
    // does not attach the same behaviour a second time. It also stays set when no behaviour is
    // named, so the style is not asked again.
    e->behavior_resolved = true;
    std::string name = first_word(computed_style(view, e, "behavior"));
    if (name.empty() || name == "none") continue;
    e->behavior = name;
    // The name is read from e->behavior and not from the local string, so the pointer the host
    // gets belongs to the element.
    NMHL_ATTACH_BEHAVIOR rq{{nullptr, HLN_ATTACH_BEHAVIOR}, e, e->behavior.c_str(), nullptr, nullptr, 0};
    notify(view, &rq.hdr);
    if (!rq.elementProc) continue;
    Handler h{rq.elementProc, rq.elementTag, rq.elementEvents};
    // The handler is in the list before it hears of its attachment, so events it sends from there
    // already reach it.
    e->handlers.push_back(h);
    INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
    call_handler(h, e, HANDLE_INITIALIZATION, &p);
  }
  // Controls are made after all behaviours are attached. An element that already has one is passed
  // over, so moving it within the document does not make a second.
  for (Node* e : all) {
    if (e->control || e->view != view || !wants_control(e)) continue;
    NMHL_CREATE_CONTROL rq{{nullptr, HLN_CREATE_CONTROL}, e, view->host, nullptr};
    notify(view, &rq.hdr);
    // The value 1 tells that the host made no control.
    if (!rq.outControl || rq.outControl == reinterpret_cast<void*>(1)) continue;
    e->control = rq.outControl;
    NMHL_CREATE_CONTROL made{{nullptr, HLN_CONTROL_CREATED}, e, view->host, e->control};
    notify(view, &made.hdr);
  }
}

// Gives back the uses the view itself holds: those of posted events, of timers and of the four
// slots for capture, hover, focus and press. Each place that fills one of these takes a use, and
// this is its counterpart when the document goes.
void drop_view_refs(View* view) {
  for (PostedEvent& p : view->posted) {
    unuse(p.target);
    if (p.source) unuse(p.source);
  }
  view->posted.clear();
  for (Timer& t : view->timers) unuse(t.element);
  view->timers.clear();
  hold(view->capture, nullptr);
  hold(view->hover, nullptr);
  hold(view->focus, nullptr);
  hold(view->pressed, nullptr);
}

// The order matters: behaviours are detached while the tree still stands, then the view lets go of
// its elements, and the root is cleared before the nodes are released, so the view never points to
// a released tree.
void drop_document(View* view) {
  if (!view->root) return;
  Node* old = view->root;
  detach_behaviors(old);
  drop_view_refs(view);
  view->root = nullptr;
  view->rules.clear();
  release_subtree(old);
}

bool load_document(View* view, const std::string& html, const std::u16string* base) {
  // Parsed first: a page that is refused leaves the document that was shown.
  std::string refused;
  Node* root = parse_document(html, &refused);
  if (!root) {
    plat::LogWarning("htmlayout", "a page is refused: %s", refused.c_str());
    return false;
  }
  drop_document(view);
  root->in_tree = true;
  set_view(root, view);
  view->root = root;
  // Without a base the address of the previous page stays in force. HTMLayoutLoadHtmlEx passes a
  // string even when it was given null, and so clears it.
  if (base) view->base_url = *base;
  // The rules must be in place before behaviours are attached, since attach_behaviors finds the
  // name of a behaviour through the computed style. The media type is applied here, at loading.
  view->rules = parse_style_sheet(style_text(root), 0, to_utf8(view->media));
  attach_behaviors(view, root);
  invalidate(view);
  // Sent after the behaviours are attached and the layout is told, so the host may use the
  // finished document from this notification.
  NMHL_HEADER done{nullptr, HLN_DOCUMENT_COMPLETE};
  notify(view, &done);
  return true;
}

// The elements from the root down to `n`.
std::vector<Node*> path_to(Node* n) {
  // Collected from the element upwards and then turned round. dispatch walks the result forwards
  // to sink and backwards to bubble.
  std::vector<Node*> path;
  for (Node* p = n; p; p = p->parent) path.push_back(p);
  std::reverse(path.begin(), path.end());
  return path;
}

// Moves a document point into the border box of the element. With no layout, or no box for the
// element, the point is returned in document coordinates.
HL_POINT relative_to(View* view, Node* n, HL_POINT doc) {
  HL_RECT r{0, 0, 0, 0};
  if (view->layout && view->layout->location(as_hlview(view), n, ROOT_RELATIVE | BORDER_BOX, &r))
    return HL_POINT{doc.x - r.left, doc.y - r.top};
  return doc;
}

// Without a layout or a box it answers true, so a press and release still make a click. Left and
// top edges are inside, right and bottom edges are not: a box from 10 to 20 holds 10 to 19.
bool point_inside(View* view, Node* n, HL_POINT doc) {
  HL_RECT r{0, 0, 0, 0};
  if (!view->layout || !view->layout->location(as_hlview(view), n, ROOT_RELATIVE | BORDER_BOX, &r))
    return true;
  return doc.x >= r.left && doc.x < r.right && doc.y >= r.top && doc.y < r.bottom;
}

void set_focus(View* view, Node* n);
void click(Node* n);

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
    // Tested against the track as well as the thumb, so a thumb that reaches past a very small
    // track cannot take presses meant for the arrows.
    if (y >= g.thumb_top && y < g.thumb_bottom && y >= g.track_top && y < g.track_bottom) {
      // Keeps how far below the top of the thumb the press was, so the thumb does not jump under
      // the pointer. Any value from 0 up also marks that a drag is under way. Pressed at 45 with
      // the thumb at 40, it is 5, and a move to 55 asks for a thumb top of 50.
      b.grab = y - g.thumb_top;
      // The capture sends later moves and the release to the bar even when the pointer leaves it.
      hold(view->capture, n);
      return true;
    }
    // The tests go from the top down: above the track is the upper arrow, below it the lower
    // arrow, and within the track the press lies before or after the thumb, which was ruled out
    // above.
    const unsigned step = y < g.track_top       ? SCROLL_STEP_MINUS
                          : y >= g.track_bottom ? SCROLL_STEP_PLUS
                          : y < g.thumb_top     ? SCROLL_PAGE_MINUS
                                                : SCROLL_PAGE_PLUS;
    HTMLayoutTraverseScrollEvent(n, step, 0, 1);
    return true;
  }
  if (cmd == MOUSE_MOVE && b.grab >= 0) {
    const int value = bar_value_at(box, y - b.grab, b.min, b.max, b.page);
    // Moves that come to the same value send no event. The bar's own value is not changed here: it
    // changes when the owner answers with SET_SCROLL_BAR_VALUES.
    if (value != b.value) HTMLayoutTraverseScrollEvent(n, SCROLL_POS, value, 1);
    return true;
  }
  if (cmd == MOUSE_UP && b.grab >= 0) {
    b.grab = -1;
    hold(view->capture, nullptr);
    invalidate(view);
    return true;
  }
  return false;
}

// The scroll bar an element scrolls with: itself, or a scroll bar among its children.
Node* own_scroll_bar(Node* n) {
  // Looks at the element and its direct children only, so a bar deeper down belongs to the element
  // nearer to it.
  if (is_scroll_bar(n)) return n;
  for (Node* c : n->nodes)
    if (is_scroll_bar(c)) return c;
  return nullptr;
}

bool builtin_mouse(View* view, Node* n, const MOUSE_PARAMS& m) {
  if (is_scroll_bar(n)) return bar_mouse(view, n, m);
  // A press in a text field gives it the focus and puts the caret where it was pressed.
  if (field_of(n) != Field::none) {
    if ((m.cmd & ~HANDLED) != MOUSE_DOWN || !(m.button_state & MAIN_MOUSE_BUTTON) ||
        (n->state & STATE_DISABLED))
      return false;
    // The focus is set first because set_focus puts the caret after the text. The place of the
    // press then replaces that.
    set_focus(view, n);
    const int at = view->layout ? view->layout->caret_at(as_hlview(view), n, m.pos_document) : -1;
    // A negative answer, or no layout, means no place in the text was found, and the caret goes to
    // the end.
    n->caret = at < 0 ? field_text(n).size() : static_cast<size_t>(at);
    invalidate(view);
    return true;
  }
  Builtin b = builtin_of(n);
  if (b == Builtin::none || (n->state & STATE_DISABLED)) return false;
  unsigned cmd = m.cmd & ~HANDLED;
  if (cmd == MOUSE_DOWN && (m.button_state & MAIN_MOUSE_BUTTON)) {
    // A press only arms the control. The pressed slot remembers which one, and the capture makes
    // sure the release comes back to it, so the click can be decided there.
    n->state |= STATE_ACTIVE;
    hold(view->pressed, n);
    hold(view->capture, n);
    set_focus(view, n);
    invalidate(view);
    return true;
  }
  if (cmd == MOUSE_UP && view->pressed == n) {
    // The state and both slots are cleared before the click is sent, since its handlers may load
    // another page or remove the control.
    n->state &= ~STATE_ACTIVE;
    hold(view->pressed, nullptr);
    hold(view->capture, nullptr);
    invalidate(view);
    // A release outside the control disarms it without a click. The event counts as handled either
    // way.
    if (point_inside(view, n, m.pos_document)) click(n);
    return true;
  }
  return false;
}

// Caret steps over whole characters: a surrogate pair counts as one.
size_t step_back(const std::u16string& s, size_t i) {
  // With a plain letter at 0 and a pair at 1 and 2, a step back from 3 lands on 2, finds the low
  // half with the high half before it, and goes on to 1. A lone half counts as one character.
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

// The search starts one before the caret, so a caret standing on the line end of its own line is
// not taken for the next line. In "ab\ncd" index 2 gives 0 and index 4 gives 3.
size_t line_start(const std::u16string& s, size_t i) {
  size_t nl = i == 0 ? std::u16string::npos : s.rfind(u'\n', i - 1);
  return nl == std::u16string::npos ? 0 : nl + 1;
}

size_t line_end(const std::u16string& s, size_t i) {
  size_t nl = s.find(u'\n', i);
  return nl == std::u16string::npos ? s.size() : nl;
}

bool send_event(Node* he, unsigned code, Node* source, uintptr_t reason);

// A key in a text field: characters are typed at the caret; Backspace and Delete remove the
// character before and after it; the arrows, Home and End move it (within the line in a text
// area, whose Enter starts a new line and whose Up and Down change lines). Other keys go on.
bool edit_key(Node* n, const KEY_PARAMS& k) {
  const Field field = field_of(n);
  const unsigned cmd = k.cmd & ~HANDLED;
  if (n->state & STATE_DISABLED) return false;
  const bool can_write = !(n->state & STATE_READONLY);
  std::u16string text = field_text(n);
  // The text may have been changed from outside since the caret was set, so the caret is brought
  // back within it before it is used as an index.
  size_t caret = std::min(n->caret, text.size());
  const std::u16string before = text;
  if (cmd == KEY_CHAR) {
    // Control characters and key 0x7F are not typed, since Backspace, Enter and Delete come as
    // KEY_DOWN. False lets the key bubble on to the ancestors.
    if (k.key_code < 0x20 || k.key_code == 0x7F || !can_write) return false;
    if (k.key_code > 0xFFFF) {
      // A character past 0xFFFF is stored as two units. For 0x1F600, `v` is 0xF600, which gives
      // the high half 0xD83D and the low half 0xDE00, and the caret moves by two.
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
        // At the start of the text there is nothing to remove, yet the key still counts as handled
        // and goes no further.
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
        text.insert(caret, 1, u'\n');
        ++caret;
        break;
      case 38:    // Up
      case 40: {  // Down
        if (field != Field::lines) return false;
        // The column is counted in units from the start of the line and cut to the length of the
        // line reached. In "abcd\nef" Down from 3 asks for 5 + 3 = 8 and gets 7, the end of "ef".
        // Up from there starts at column 2 and gives 2.
        const size_t start = line_start(text, caret), column = caret - start;
        if (k.key_code == 38) {
          // On the first line Up leaves the caret where it is, as Down does on the last line, but
          // the key is still handled.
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
  // Stored before the text and once more after it, so that handlers of the change event read the
  // new caret whatever replacing the text did to the element.
  n->caret = caret;
  // Only a real change of the text is written and announced. Moving the caret, or Delete at the
  // end, ends in a redraw alone.
  if (text != before) {
    if (n->tag == "input")
      set_attribute(n, "value", &text);
    else
      HTMLayoutSetElementInnerText16(n, text.data(), static_cast<unsigned>(text.size()));
    n->caret = caret;
    send_event(n, EDIT_VALUE_CHANGED, n, 0);
  }
  invalidate(view_of(n));
  return true;
}

bool builtin_key(Node* n, const KEY_PARAMS& k) {
  // Text fields come first, so Home, End and the arrows move the caret there rather than a scroll
  // bar.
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
    // The key counts as handled only if someone took the scroll event. Otherwise it bubbles on,
    // and an outer element with a bar may use it.
    return HTMLayoutTraverseScrollEvent(bar, step, 0, 1) != 0;
  }
  Builtin b = builtin_of(n);
  if (b == Builtin::none || (n->state & STATE_DISABLED) || (k.cmd & ~HANDLED) != KEY_DOWN) return false;
  bool space = k.key_code == 32, enter = k.key_code == 13;
  // A link is followed with Enter, the other controls are worked with the space bar. Both end in
  // the same click as the mouse.
  if ((b == Builtin::link && enter) || (b != Builtin::link && space)) {
    click(n);
    return true;
  }
  return false;
}

// One event through the tree: the window handlers and then the elements from the root down to the
// target see it with SINKING (a handler that consumes it there ends it); then the target and its
// ancestors up to the root, and the window handlers last, see it bubbling, with HANDLED once one of
// them consumed it. `cmd` points into the record; `builtin` gives the built-in controls their turn.
template <typename Builtin_fn>
bool dispatch(View* view, Node* target, unsigned group, unsigned* cmd, void* record, Builtin_fn builtin,
              MOUSE_PARAMS* mouse = nullptr) {
  // The path is taken once, with every element on it kept alive, so handlers may move or delete
  // elements while the event runs. The event still follows the path it started on.
  if (!target) return false;
  Holder hold;
  std::vector<Node*> path = path_to(target);
  for (Node* n : path) hold.add(n);
  // Calls the handlers of one element whose mask has the group. When sinking, the first that
  // consumes the event ends it at once; when bubbling, the remaining handlers still run and see
  // HANDLED. A null node stands for the window, whose handlers are given the root.
  auto run = [&](Node* n, const std::vector<Handler>& handlers) {
    bool any = false;
    for (const Handler& h : handlers) {
      if (!(h.mask & group)) continue;
      // The position is worked out again before each call, because every element on the path has
      // its own origin.
      if (mouse) mouse->pos = relative_to(view, n ? n : path.front(), mouse->pos_document);
      if (call_handler(h, n ? n : path.front(), group, record)) {
        any = true;
        if (*cmd & SINKING) return true;
        *cmd |= HANDLED;
      }
    }
    return any;
  };
  // The command as the caller gave it. Each way out restores it, so the record comes back without
  // the phase bits.
  unsigned base = *cmd;
  *cmd = base | SINKING;
  // Copied once and used for both phases, so a window handler attached while the event runs first
  // sees the next event. The element handlers below are copied for the same reason: a call may
  // change the list being walked.
  std::vector<Handler> window = view ? view->window_handlers : std::vector<Handler>{};
  if (run(nullptr, window)) {
    *cmd = base;
    return true;
  }
  for (Node* n : path) {
    // An element deleted by a handler further up ends the sinking. The bubbling below still starts
    // from the target.
    if (!alive(n)) break;
    if (run(n, std::vector<Handler>(n->handlers))) {
      *cmd = base;
      return true;
    }
  }
  *cmd = base;
  bool handled = false;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Node* n = *it;
    if (run(n, std::vector<Handler>(n->handlers))) handled = true;
    // The built-in behaviour gets its turn after the element's own handlers, and only while
    // nothing from the target up to here consumed the event. A handler on a button can so stop its
    // click, while one on an ancestor comes too late for that.
    if (!handled && builtin(n)) {
      handled = true;
      *cmd |= HANDLED;
    }
  }
  if (run(nullptr, window)) handled = true;
  *cmd = base;
  return handled;
}

bool no_builtin(Node*) { return false; }

// An element is hidden when it or any ancestor has display "none", or when its own computed
// visibility is "hidden". One outside a view is never shown.
bool shown(const Node* n) {
  if (!n->view) return false;
  for (const Node* p = n; p; p = p->parent) {
    if (computed_style(p->view, p, "display") == "none") return false;
    if (p == n && computed_style(p->view, p, "visibility") == "hidden") return false;
  }
  return true;
}

// Elements whose behaviours hear behaviour events learn when they are shown or hidden (a tab
// panel opened, a popup closed): VISIBILITY_CHANGED, reason 1 when the element became visible.
// Their first comparison only notes what they are; they learned it when they were attached.
void tell_visibility(View* view) {
  if (!view->visibility_stale || !view->root) return;
  // Cleared before the handlers run, so a change they make sets it again and is compared in the
  // next run.
  view->visibility_stale = false;
  std::vector<Node*> all;
  all_elements(view->root, all);
  Holder hold;
  // The changes are collected first and sent afterwards, because the handlers may alter the tree
  // that is being walked.
  std::vector<std::pair<Node*, bool>> changed;
  for (Node* n : all) {
    if (std::none_of(n->handlers.begin(), n->handlers.end(),
                     [](const Handler& h) { return h.mask & HANDLE_BEHAVIOR_EVENT; }))
      continue;
    const bool now = shown(n);
    // A negative value means the element was never compared. Only a known earlier state that
    // differs from the present one is reported.
    if (n->shown >= 0 && (n->shown != 0) != now) {
      hold.add(n);
      changed.emplace_back(n, now);
    }
    n->shown = now ? 1 : 0;
  }
  for (auto [n, now] : changed)
    if (alive(n) && n->view == view) send_event(n, VISIBILITY_CHANGED, n, now ? 1 : 0);
}

// Starts a behaviour event at `he` and runs it at once through both phases. Built-in controls do
// not take part. A null element gives false.
bool send_event(Node* he, unsigned code, Node* source, uintptr_t reason) {
  View* view = view_of(he);
  BEHAVIOR_EVENT_PARAMS p{code, he, source, reason};
  return dispatch(view, he, HANDLE_BEHAVIOR_EVENT, &p.cmd, &p, no_builtin);
}

void click(Node* n) {
  View* view = view_of(n);
  Holder hold;
  hold.add(n);
  switch (builtin_of(n)) {
    case Builtin::checkbox:
      // The state changes before the event is sent, so a handler that reads the check box finds
      // its new value.
      n->state ^= STATE_CHECKED;
      invalidate(view);
      send_event(n, BUTTON_STATE_CHANGED, n, 0);
      break;
    case Builtin::radio: {
      const std::u16string* name = attribute(n, "name");
      // A radio button with a name clears all others of that name in the whole document, whichever
      // form they stand in. One without a name clears none.
      if (name && view && view->root) {
        std::vector<Node*> all;
        all_elements(view->root, all);
        for (Node* o : all)
          if (o != n && builtin_of(o) == Builtin::radio && attribute(o, "name") &&
              *attribute(o, "name") == *name)
            o->state &= ~STATE_CHECKED;
      }
      // Clicking a button that is already chosen sends no event.
      bool was = n->state & STATE_CHECKED;
      n->state |= STATE_CHECKED;
      invalidate(view);
      if (!was) send_event(n, BUTTON_STATE_CHANGED, n, 0);
      break;
    }
    case Builtin::button:
      send_event(n, BUTTON_CLICK, n, 0);
      break;
    case Builtin::link:
      n->state |= STATE_VISITED;
      send_event(n, HYPERLINK_CLICK, n, 0);
      break;
    case Builtin::none:
      break;
  }
}

void set_focus(View* view, Node* n) {
  // Setting the focus where it already is sends no events and leaves the caret alone.
  if (!view || view->focus == n) return;
  Node* old = view->focus;
  if (old) {
    // The view's own use of the old element ends when the slot is refilled, so one is taken here
    // to keep it until it has heard of the loss.
    use(old);
    old->state &= ~STATE_FOCUS;
  }
  // The slot and both state bits are changed before either event is sent, so handlers of
  // FOCUS_LOST already see where the focus went.
  hold(view->focus, n);
  if (n) n->state |= STATE_FOCUS;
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
  invalidate(view);
}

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
  // The document position is fixed for the whole event, while `pos` is filled in by dispatch for
  // each handler. The built-in behaviour is given this same record and so reads the command with
  // its current bits.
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
  // The bit is cleared on the old element and all its ancestors and then set along the new path.
  // Ancestors common to both lose it and get it back before any handler runs.
  for (Node* p = old; p; p = p->parent) p->state &= ~STATE_HOVER;
  hold(view->hover, target);
  for (Node* p = target; p; p = p->parent) p->state |= STATE_HOVER;
  if (old) {
    // The old element hears of the leave only if it is still in this view. Its use was taken above
    // because the hover slot no longer keeps it.
    if (alive(old) && old->view == view) mouse_event(view, old, MOUSE_LEAVE, pt, 0, alt);
    unuse(old);
  }
  if (target) mouse_event(view, target, MOUSE_ENTER, pt, 0, alt);
  invalidate(view);
}

// The gate for handles from outside: anything not alive, and text nodes, become null. Calls with a
// failed handle return before touching it.
Node* element(HELEMENT he) { return alive(he) && !he->is_text ? he : nullptr; }

// Declares `n` in the calling function and returns HLDOM_INVALID_HANDLE when the handle is not a
// live element. It expands to two statements, so it cannot be the body of an `if` without braces.
// Calls with output parameters mostly clear them before this line, so a failure leaves null or 0
// there.
#define CHECK_ELEMENT(he) \
  Node* n = element(he);  \
  if (!n) return HLDOM_INVALID_HANDLE

std::string html_of(const uint8_t* html, size_t size) {
  return html ? std::string(reinterpret_cast<const char*>(html), size) : std::string();
}

// Detaches, disarms and releases each child in turn. The list is copied because releasing a child
// may change it. Callers hold `n`, since the handlers that hear of the detachment may do anything
// to it.
void remove_content(Node* n) {
  View* view = view_of(n);
  auto kids = n->nodes;
  for (Node* c : kids) {
    detach_behaviors(c);
    if (view) {
      std::vector<Node*> gone;
      all_elements(c, gone);
      // A timer keeps a use of its element, so the timers of the whole subtree are taken out here
      // and their uses given back.
      auto& timers = view->timers;
      for (auto it = timers.begin(); it != timers.end();) {
        if (std::find(gone.begin(), gone.end(), it->element) != gone.end()) {
          unuse(it->element);
          it = timers.erase(it);
        } else {
          ++it;
        }
      }
    }
    release_subtree(c);
  }
}

// Turns an index among elements into a position among all nodes. With text, A, text, B, index 1
// gives 3. An index past the last element gives the end, so inserting there appends.
size_t node_position_of_element_index(const Node* parent, unsigned index) {
  unsigned seen = 0;
  for (size_t i = 0; i < parent->nodes.size(); ++i) {
    if (parent->nodes[i]->is_text) continue;
    if (seen++ == index) return i;
  }
  return parent->nodes.size();
}

std::u16string from_wide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

namespace {

// A wheel step nobody used scrolls the nearest element around the pointer whose content overflows
// and may scroll (`overflow` auto or scroll), three lines a step, a positive step towards the top.
int wheel_scroll(View* view, Node* target, int step) {
  constexpr int kStepPixels = 48;
  for (Node* p = element(target); p; p = p->parent) {
    std::string overflow = computed_style(view, p, "overflow-y");
    // `overflow-y` decides when the style gives it, and the plain `overflow` only when it does
    // not.
    if (overflow.empty()) overflow = computed_style(view, p, "overflow");
    if (overflow != "auto" && overflow != "scroll") continue;
    HL_POINT at{};
    HL_RECT viewed{};
    HL_SIZE content{};
    HTMLayoutGetScrollInfo(p, &at, &viewed, &content);
    // An element whose content fits is passed over, and the search goes on outwards.
    if (content.cy <= viewed.bottom - viewed.top) continue;
    // From 100, one positive step asks for 52. HTMLayoutSetScrollPos limits the result, so the
    // comparison below tells whether anything moved. An element already at its end gives 0, and no
    // outer one is tried.
    HTMLayoutSetScrollPos(p, HL_POINT{at.x, at.y - step * kStepPixels}, 0);
    return p->scroll.y != at.y ? 1 : 0;
  }
  return 0;
}

}  // namespace

// --- views ---

HLVIEW HTMLayoutCreateView() { return as_hlview(new View); }

void HTMLayoutDestroyView(HLVIEW v) {
  View* view = as_view(v);
  if (!view) return;
  drop_document(view);
  // drop_document returns early when there is no root, so what the view may still hold is given
  // back here as well.
  drop_view_refs(view);
  delete view;
}

// This call and the setters after it use the view directly, so they need one that is not null.
void HTMLayoutSetCallback(HLVIEW v, HTMLayoutNotifyCallback cb, void* param) {
  as_view(v)->callback = cb;
  as_view(v)->callback_param = param;
}

void HTMLayoutSetWakeCallback(HLVIEW v, HTMLayoutWakeCallback cb, void* param) {
  as_view(v)->wake = cb;
  as_view(v)->wake_param = param;
}

void HTMLayoutSetViewHost(HLVIEW v, void* host) { as_view(v)->host = host; }

void HTMLayoutSetLayout(HLVIEW v, HTMLayoutLayout* layout) {
  as_view(v)->layout = layout;
  // Told after the new layout is stored, so it is the new one that starts over. A null layout is
  // allowed: calls that need one then give their defaults.
  invalidate(as_view(v));
}

// Window handlers get no BEHAVIOR_ATTACH, unlike those of an element. They see each event first
// when it sinks and last when it bubbles.
HLDOM_RESULT HTMLayoutWindowAttachEventHandler(HLVIEW v, ElementEventProc proc, void* tag, unsigned mask) {
  if (!v) return HLDOM_INVALID_VIEW;
  as_view(v)->window_handlers.push_back(Handler{proc, tag, mask});
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutWindowDetachEventHandler(HLVIEW v, ElementEventProc proc, void* tag) {
  if (!v) return HLDOM_INVALID_VIEW;
  auto& hs = as_view(v)->window_handlers;
  // Takes out every entry with this procedure and tag, while HTMLayoutDetachEventHandler takes out
  // only the first.
  hs.erase(
      std::remove_if(hs.begin(), hs.end(), [&](const Handler& h) { return h.proc == proc && h.tag == tag; }),
      hs.end());
  return HLDOM_OK;
}

// Only stores the type. The rules are chosen by it when a document is loaded, so the present
// document keeps the rules it has.
int HTMLayoutSetMediaType(HLVIEW v, const char16_t* media) {
  if (!v || !media) return 0;
  as_view(v)->media = media;
  return 1;
}

const char16_t* HTMLayoutGetMediaType(HLVIEW v) { return v ? as_view(v)->media.c_str() : nullptr; }

int HTMLayoutLoadHtml(HLVIEW v, const uint8_t* html, size_t size) {
  if (!v) return 0;
  return load_document(as_view(v), html_of(html, size), nullptr);
}

int HTMLayoutLoadHtmlEx(HLVIEW v, const uint8_t* html, size_t size, const char16_t* base) {
  if (!v) return 0;
  std::u16string b = from_wide(base);
  return load_document(as_view(v), html_of(html, size), &b);
}

int HTMLayoutLoadFile(HLVIEW v, const char16_t* url) {
  View* view = as_view(v);
  if (!view || !url) return 0;
  // Copied first, so the address stays the same for the whole call even if the callback changes
  // the caller's buffer.
  std::u16string address = url;
  // From here until the host has answered, HTMLayoutDataReady with this address is taken as the
  // page itself. The data may so come in three ways: in the record, through that call during the
  // callback, or from disk for a "file:" address.
  view->awaited_uri = address;
  view->awaited_data.clear();
  view->awaited_ready = false;
  NMHL_LOAD_DATA rq{{nullptr, HLN_LOAD_DATA}, address.c_str(), nullptr, 0, 0, nullptr};
  uintptr_t answer = notify(view, &rq.hdr);
  std::string data;
  bool have = false;
  if (answer == LOAD_DISCARD) {
    view->awaited_uri.clear();
    return 0;
  }
  if (rq.outData) {
    data.assign(reinterpret_cast<const char*>(rq.outData), rq.outDataSize);
    have = true;
  } else if (view->awaited_ready) {
    data = view->awaited_data;
    have = true;
  } else if (address.rfind(u"file:", 0) == 0) {
    have = HTMLayoutReadFile(address, &data);
  }
  // The wait ends before the page is loaded. Data that arrives later for this address is passed to
  // the host as HLN_DATA_LOADED instead.
  view->awaited_uri.clear();
  view->awaited_data.clear();
  if (!have) return 0;
  return load_document(view, data, &address);
}

int HTMLayoutDataReady(HLVIEW v, const char16_t* uri, const uint8_t* data, size_t size) {
  View* view = as_view(v);
  if (!view || !uri) return 0;
  std::u16string u = uri;
  // The answer to the page being loaded: compared without a "res:" the host may have dropped.
  std::u16string awaited = view->awaited_uri;
  // With "res:page.htm" awaited, an answer for "page.htm" is accepted. An answer that has the
  // prefix is compared whole.
  if (awaited.rfind(u"res:", 0) == 0 && u.rfind(u"res:", 0) != 0) awaited = awaited.substr(4);
  if (!awaited.empty() && awaited == u) {
    view->awaited_data = html_of(data, size);
    view->awaited_ready = true;
    return 1;
  }
  NMHL_DATA_LOADED done{{nullptr, HLN_DATA_LOADED}, uri, data, static_cast<unsigned>(size), 0};
  notify(view, &done.hdr);
  return 1;
}

// Works in place: the buffer holds the relative address on entry and the full one on return.
// `capacity` counts units and includes the closing zero.
HLDOM_RESULT HTMLayoutCombineURL(HELEMENT he, char16_t* buffer, unsigned capacity) {
  CHECK_ELEMENT(he);
  if (!buffer || capacity == 0) return HLDOM_INVALID_PARAMETER;
  View* view = view_of(n);
  std::u16string rel = buffer;
  size_t colon = rel.find(u':'), slash = rel.find(u'/');
  // A colon before the first slash marks a scheme, so "res:a.png" is left alone while "dir/a:b"
  // counts as relative. Addresses that begin with '#' also stay as they are.
  bool absolute = colon != std::u16string::npos && (slash == std::u16string::npos || colon < slash);
  if (absolute || !view || view->base_url.empty() || rel.rfind(u"#", 0) == 0) return HLDOM_OK;
  std::u16string base = view->base_url;
  std::u16string out;
  if (!rel.empty() && rel[0] == u'/') {
    size_t scheme = base.find(u"://");
    size_t host_end = scheme == std::u16string::npos ? std::u16string::npos : base.find(u'/', scheme + 3);
    out = (host_end == std::u16string::npos ? base : base.substr(0, host_end)) + rel;
  } else {
    // Keeps the base up to its last slash or colon. "res:dir/page.htm" with "a.png" gives
    // "res:dir/a.png", and "res:page.htm" gives "res:a.png", for which the colon is needed.
    size_t cut = base.find_last_of(u"/:");
    out = (cut == std::u16string::npos ? std::u16string() : base.substr(0, cut + 1)) + rel;
  }
  // A result too long for the buffer is cut to leave room for the closing zero, and the call still
  // succeeds.
  size_t len = std::min<size_t>(out.size(), capacity - 1);
  std::copy(out.begin(), out.begin() + len, buffer);
  buffer[len] = 0;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutElementDataReady(HELEMENT he, const uint8_t* data, size_t size, unsigned type,
                                       HELEMENT initiator) {
  CHECK_ELEMENT(he);
  Holder hold;
  hold.add(n);
  DATA_ARRIVED_PARAMS p{initiator, data, static_cast<unsigned>(size), type};
  // The handlers are asked in order and the first that takes the data ends it. The list is copied
  // because a handler may change it.
  for (const Handler& h : std::vector<Handler>(n->handlers))
    if ((h.mask & HANDLE_DATA_ARRIVED) && call_handler(h, n, HANDLE_DATA_ARRIVED, &p)) return HLDOM_OK;
  // HTML no handler took becomes the element's content (a link's target shows the page).
  if (type == 0 && alive(n)) return HTMLayoutSetElementHtml(he, data, size, SIH_REPLACE_CONTENT);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutHttpRequest(HELEMENT he, const char16_t* url, unsigned type, unsigned request_type,
                                  const REQUEST_PARAM* params, unsigned count) {
  CHECK_ELEMENT(he);
  if (!url || (count && !params) || request_type > POST_ASYNC) return HLDOM_INVALID_PARAMETER;
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  Holder hold;
  hold.add(n);
  // Hands the request to the host and returns without looking at its answer. The parameters are
  // only passed through, so they must last for the length of the callback.
  NMHL_HTTP_REQUEST rq{{nullptr, HLN_HTTP_REQUEST}, url, request_type, params, count, type, he};
  notify(n->view, &rq.hdr);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutRequestElementData(HELEMENT he, const char16_t* url, unsigned type,
                                         HELEMENT initiator) {
  CHECK_ELEMENT(he);
  if (!url) return HLDOM_INVALID_PARAMETER;
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  Holder hold;
  hold.add(n);
  std::u16string address = url;
  NMHL_LOAD_DATA rq{{nullptr, HLN_LOAD_DATA}, address.c_str(), nullptr, 0, type, he};
  // A host that has no data yet is not an error: the call succeeds and nothing is delivered now.
  // Data given at once goes the same way as data delivered through HTMLayoutElementDataReady.
  if (notify(n->view, &rq.hdr) == LOAD_DISCARD || !rq.outData) return HLDOM_OK;
  return HTMLayoutElementDataReady(he, rq.outData, rq.outDataSize, type, initiator);
}

// --- input ---

int HTMLayoutMouseInput(HLVIEW v, unsigned cmd, HL_POINT pt, unsigned buttons, unsigned alt) {
  View* view = as_view(v);
  if (!view || !view->root) return 0;
  Node* hit = view->layout ? element(view->layout->hit_test(v, pt)) : nullptr;
  // The hover follows what lies under the pointer, even while another element has the capture.
  // Entering and leaving end here, since set_hover sends those events itself.
  if (cmd == MOUSE_MOVE || cmd == MOUSE_ENTER) set_hover(view, hit, pt, alt);
  if (cmd == MOUSE_LEAVE) {
    set_hover(view, nullptr, pt, alt);
    return 0;
  }
  if (cmd == MOUSE_ENTER) return 0;
  // The capture comes before the element that was hit, and the root takes what hits nothing, so
  // window handlers see every press.
  Node* target = view->capture ? view->capture : hit;
  if (!target) target = view->root;
  if (mouse_event(view, target, cmd, pt, buttons, alt)) return 1;
  // For the wheel, `buttons` carries the number of steps. The built-in scrolling runs only if no
  // handler took the event.
  return cmd == MOUSE_WHEEL ? wheel_scroll(view, target, static_cast<int>(buttons)) : 0;
}

// Sends the event straight to the element: no hit test, no change of hover, and the capture is not
// asked.
int HTMLayoutTraverseMouseEvent(HELEMENT target, unsigned cmd, HL_POINT pt, unsigned buttons, unsigned alt) {
  Node* n = element(target);
  if (!n || !n->view) return 0;
  return mouse_event(n->view, n, cmd, pt, buttons, alt);
}

int HTMLayoutKeyInput(HLVIEW v, unsigned cmd, unsigned key_code, unsigned alt) {
  View* view = as_view(v);
  if (!view || !view->root) return 0;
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

// Runs the posted events in the order they came, after reporting changes of visibility. Events
// that handlers post meanwhile join the end and run in the same call, up to the limit.
unsigned HTMLayoutDoPostedEvents(HLVIEW v) {
  View* view = as_view(v);
  if (!view) return 0;
  tell_visibility(view);
  unsigned ran = 0;
  while (!view->posted.empty() && ran < kMaxPostedPerRun) {
    PostedEvent e = view->posted.front();
    // Taken out before it is sent, so a handler that comes back into this call does not run it a
    // second time. The uses taken when it was posted are given back after the send.
    view->posted.pop_front();
    // An event whose element has since left this view is dropped, but it still counts towards the
    // limit.
    if (e.target->view == view) send_event(e.target, e.code, e.source, e.reason);
    unuse(e.target);
    if (e.source) unuse(e.source);
    ++ran;
  }
  // HTMLayoutPostEvent wakes the host only when the queue was empty. What the limit left over
  // would wait for ever without this call.
  if (!view->posted.empty() && view->wake) view->wake(v, view->wake_param);
  return ran;
}

// A steady clock in milliseconds, which changes of the system time do not move. Due times are set
// from it, so `now` in HTMLayoutDoTimers and HTMLayoutNextTimer must come from the same clock.
uint64_t HTMLayoutNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

unsigned HTMLayoutDoTimers(HLVIEW v, uint64_t now) {
  View* view = as_view(v);
  if (!view) return 0;
  // Collects elements rather than places in the list, because a handler may add or remove timers
  // and so shift them. Each timer is looked up again before its turn.
  std::vector<Node*> due;
  for (const Timer& t : view->timers)
    if (t.due_ms <= now) due.push_back(t.element);
  unsigned fired = 0;
  Holder hold;
  for (Node* n : due) hold.add(n);
  for (Node* n : due) {
    auto it = std::find_if(view->timers.begin(), view->timers.end(),
                           [&](const Timer& t) { return t.element == n; });
    if (it == view->timers.end() || it->due_ms > now) continue;  // stopped or re-armed meanwhile
    unsigned interval = it->interval_ms;
    TIMER_PARAMS p{0};
    bool again = false;
    for (const Handler& h : std::vector<Handler>(n->handlers))
      if ((h.mask & HANDLE_TIMER) && call_handler(h, n, HANDLE_TIMER, &p)) again = true;
    ++fired;
    // Looked up again after the handlers. If the timer is gone, has another interval or is due
    // later, a handler stopped or set it anew, and that choice stands.
    it = std::find_if(view->timers.begin(), view->timers.end(),
                      [&](const Timer& t) { return t.element == n; });
    if (it == view->timers.end() || it->interval_ms != interval || it->due_ms > now) continue;
    if (again) {
      // Counted from now and not from the missed time, so a late run does not fire several times
      // to catch up. With an interval of 100, due at 1000 and run at 1250, the next is 1350. A
      // timer no handler took ends.
      it->due_ms = now + interval;
    } else {
      unuse(it->element);
      view->timers.erase(it);
    }
  }
  return fired;
}

// Gives -1 when there are no timers and 0 when one is already due, otherwise the milliseconds
// until the first.
int64_t HTMLayoutNextTimer(HLVIEW v, uint64_t now) {
  View* view = as_view(v);
  if (!view || view->timers.empty()) return -1;
  uint64_t next = UINT64_MAX;
  for (const Timer& t : view->timers) next = std::min(next, t.due_ms);
  return next <= now ? 0 : static_cast<int64_t>(next - now);
}

// --- handles ---

HLDOM_RESULT HTMLayout_UseElement(HELEMENT he) {
  CHECK_ELEMENT(he);
  use(n);
  return HLDOM_OK;
}

// Fails rather than counting below zero when no use is held.
HLDOM_RESULT HTMLayout_UnuseElement(HELEMENT he) {
  CHECK_ELEMENT(he);
  if (n->uses == 0) return HLDOM_OPERATION_FAILED;
  unuse(n);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetUseCount(HELEMENT he, unsigned* count) {
  CHECK_ELEMENT(he);
  *count = n->uses;
  return HLDOM_OK;
}

size_t HTMLayoutUsesHeld() { return uses_held(); }
size_t HTMLayoutElementsAlive() { return nodes_alive(); }

// --- navigation ---

HLDOM_RESULT HTMLayoutGetRootElement(HLVIEW v, HELEMENT* root) {
  *root = nullptr;
  if (!v) return HLDOM_INVALID_VIEW;
  *root = as_view(v)->root;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetParentElement(HELEMENT he, HELEMENT* parent) {
  *parent = nullptr;
  CHECK_ELEMENT(he);
  *parent = n->parent;
  return HLDOM_OK;
}

// Counts elements only. The index in HTMLayoutGetNthChild and HTMLayoutGetElementIndex is counted
// the same way, so text between elements does not shift it.
HLDOM_RESULT HTMLayoutGetChildrenCount(HELEMENT he, unsigned* count) {
  *count = 0;
  CHECK_ELEMENT(he);
  *count = static_cast<unsigned>(element_children(n).size());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetNthChild(HELEMENT he, unsigned i, HELEMENT* child) {
  *child = nullptr;
  CHECK_ELEMENT(he);
  auto kids = element_children(n);
  if (i >= kids.size()) return HLDOM_INVALID_PARAMETER;
  *child = kids[i];
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementIndex(HELEMENT he, unsigned* index) {
  *index = 0;
  CHECK_ELEMENT(he);
  if (!n->parent) return HLDOM_OK;
  auto kids = element_children(n->parent);
  *index = static_cast<unsigned>(std::find(kids.begin(), kids.end(), n) - kids.begin());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementHwnd(HELEMENT he, void** host, int) {
  *host = nullptr;
  CHECK_ELEMENT(he);
  if (!n->view) return HLDOM_PASSIVE_HANDLE;
  *host = n->view->host;
  return HLDOM_OK;
}

// An element outside a document gives a null view and still succeeds, whereas
// HTMLayoutGetElementHwnd reports a passive handle.
HLDOM_RESULT HTMLayoutGetElementView(HELEMENT he, HLVIEW* v) {
  *v = nullptr;
  CHECK_ELEMENT(he);
  *v = as_hlview(n->view);
  return HLDOM_OK;
}

// --- selection ---

HLDOM_RESULT HTMLayoutSelectElements(HELEMENT he, const char* css, HTMLayoutElementCallback cb, void* param) {
  CHECK_ELEMENT(he);
  if (!css || !cb) return HLDOM_INVALID_PARAMETER;
  auto sel = parse_selector(css);
  if (!sel) return HLDOM_INVALID_PARAMETER;
  std::vector<Node*> all;
  all_elements(n, all);
  std::vector<Node*> found;
  // Starts at 1 to leave out the element itself: only what lies below it is searched, with the
  // element as the scope of the selector.
  for (size_t i = 1; i < all.size(); ++i)
    if (matches(*sel, all[i], n)) found.push_back(all[i]);
  Holder hold;
  for (Node* f : found) hold.add(f);
  for (Node* f : found) {
    // Matches are found before the first callback runs. One that an earlier callback took out of
    // the tree is passed over, and a callback that returns non-zero ends the walk.
    if (f->in_tree && cb(f, param)) break;
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSelectElementsW(HELEMENT he, const char16_t* css, HTMLayoutElementCallback cb,
                                      void* param) {
  if (!css) return HLDOM_INVALID_PARAMETER;
  return HTMLayoutSelectElements(he, to_utf8(css).c_str(), cb, param);
}

HLDOM_RESULT HTMLayoutSelectParent(HELEMENT he, const char* css, unsigned depth, HELEMENT* found) {
  *found = nullptr;
  CHECK_ELEMENT(he);
  auto sel = css ? parse_selector(css) : nullptr;
  if (!sel) return HLDOM_INVALID_PARAMETER;
  Node* scope = n->view ? n->view->root : nullptr;
  unsigned level = 0;
  for (Node* p = n; p; p = p->parent) {
    // The element itself counts as the first level: depth 1 tests only it, depth 2 its parent too,
    // and 0 sets no limit. Finding nothing is a success with a null result.
    if (depth != 0 && level++ >= depth) break;
    if (matches(*sel, p, scope)) {
      *found = p;
      break;
    }
  }
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutVisitElements(HELEMENT he, const char* tag, const char* name, const char16_t* value,
                                    HTMLayoutElementCallback cb, void* param, unsigned) {
  CHECK_ELEMENT(he);
  std::vector<Node*> all;
  all_elements(n, all);
  std::vector<Node*> found;
  for (Node* e : all) {
    // An empty or null tag fits every element, and so does an empty or null name. The value is
    // compared only when a name is given. Unlike selection, the starting element can be among the
    // results.
    if (tag && *tag && e->tag != lower(tag)) continue;
    if (name && *name) {
      const std::u16string* a = attribute(e, lower(name));
      if (!a || (value && *a != value)) continue;
    }
    found.push_back(e);
  }
  Holder hold;
  for (Node* f : found) hold.add(f);
  for (Node* f : found)
    if (cb(f, param)) break;
  return HLDOM_OK;
}

// --- attributes ---

HLDOM_RESULT HTMLayoutGetAttributeByName(HELEMENT he, const char* name, const char16_t** value) {
  *value = nullptr;
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  const std::u16string* v = attribute(n, lower(name));
  *value = v ? v->c_str() : nullptr;
  return HLDOM_OK;
}

// A null value is passed on as null, apart from an empty string, which sets an empty attribute.
HLDOM_RESULT HTMLayoutSetAttributeByName(HELEMENT he, const char* name, const char16_t* value) {
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  std::u16string v = from_wide(value);
  set_attribute(n, lower(name), value ? &v : nullptr);
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetAttributeCount(HELEMENT he, unsigned* count) {
  *count = 0;
  CHECK_ELEMENT(he);
  *count = static_cast<unsigned>(n->attrs.size());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetNthAttribute(HELEMENT he, unsigned i, const char** name, const char16_t** value) {
  *name = nullptr;
  *value = nullptr;
  CHECK_ELEMENT(he);
  if (i >= n->attrs.size()) return HLDOM_INVALID_PARAMETER;
  *name = n->attrs[i].first.c_str();
  *value = n->attrs[i].second.c_str();
  return HLDOM_OK;
}

// The text is kept in the element, and the pointer holds until the next call for a style of the
// same element. A property without a value gives null and success.
HLDOM_RESULT HTMLayoutGetStyleAttribute(HELEMENT he, const char* name, const char16_t** value) {
  *value = nullptr;
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  std::string v = computed_style(n->view, n, lower(name));
  if (v.empty()) return HLDOM_OK;
  n->style_out = from_utf8(v);
  *value = n->style_out.c_str();
  return HLDOM_OK;
}

// Sets the property on this element alone, and null takes the setting away again, so the rules of
// the page decide once more.
HLDOM_RESULT HTMLayoutSetStyleAttribute(HELEMENT he, const char* name, const char16_t* value) {
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  if (value)
    n->style_set[lower(name)] = value;
  else
    n->style_set.erase(lower(name));
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementType(HELEMENT he, const char** tag) {
  *tag = nullptr;
  CHECK_ELEMENT(he);
  *tag = n->tag.c_str();
  return HLDOM_OK;
}

// --- states ---

HLDOM_RESULT HTMLayoutGetElementState(HELEMENT he, unsigned* state) {
  *state = 0;
  CHECK_ELEMENT(he);
  *state = n->state;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetElementState(HELEMENT he, unsigned set, unsigned clear, int) {
  CHECK_ELEMENT(he);
  Holder hold;
  hold.add(n);
  View* view = n->view;
  // The focus goes through set_focus, because only one element of a view may have it and both
  // sides must hear of the change. The bit is then taken out of both masks so that the plain
  // assignment below cannot disturb it.
  if ((set & STATE_FOCUS) && view) {
    set_focus(view, n);
  } else if ((clear & STATE_FOCUS) && view && view->focus == n) {
    set_focus(view, nullptr);
  }
  set &= ~STATE_FOCUS;
  clear &= ~STATE_FOCUS;
  // Clearing comes before setting, so a bit given in both masks ends up set.
  n->state = (n->state & ~clear) | set;
  invalidate(view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutIsElementVisible(HELEMENT he, int* visible) {
  *visible = 0;
  CHECK_ELEMENT(he);
  *visible = shown(n) ? 1 : 0;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutIsElementEnabled(HELEMENT he, int* enabled) {
  *enabled = 0;
  CHECK_ELEMENT(he);
  // An element is enabled only if none of its ancestors is disabled either.
  for (Node* p = n; p; p = p->parent)
    if (p->state & STATE_DISABLED) return HLDOM_OK;
  *enabled = 1;
  return HLDOM_OK;
}

// --- content ---

HLDOM_RESULT HTMLayoutGetElementInnerText16(HELEMENT he, char16_t** text, unsigned* length) {
  *text = nullptr;
  *length = 0;
  CHECK_ELEMENT(he);
  // The text lives in the element, and the pointer is good until the next such call on it. The
  // length counts 16-bit units.
  n->text_out = inner_text(n);
  *text = n->text_out.data();
  *length = static_cast<unsigned>(n->text_out.size());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetElementInnerText16(HELEMENT he, const char16_t* text, unsigned length) {
  CHECK_ELEMENT(he);
  // The handlers of removed children may drop the last use of this element, so it is held until
  // the new text is in.
  Holder hold;
  hold.add(n);
  remove_content(n);
  if (text && length) {
    Node* t = new_node();
    t->is_text = true;
    t->text.assign(text, length);
    append_node(n, t, 0);
  }
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementHtml(HELEMENT he, const uint8_t** html, int outer) {
  *html = nullptr;
  CHECK_ELEMENT(he);
  n->html_out = serialize(n, outer != 0);
  *html = reinterpret_cast<const uint8_t*>(n->html_out.c_str());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetElementHtml(HELEMENT he, const uint8_t* html, size_t size, unsigned where) {
  CHECK_ELEMENT(he);
  Holder hold;
  hold.add(n);
  std::string refused;
  // Parsed and measured before anything is removed, so content that is refused leaves the element
  // as it was. The tag of the element is given to the parser as the context of the fragment.
  std::vector<Node*> parsed = parse_fragment(html_of(html, size), n->tag, &refused);
  // What is replaced does not count against what the document may hold.
  size_t replaced = 0;
  if (where == SIH_REPLACE_CONTENT && n->view)
    for (Node* c : n->nodes) replaced += count_elements(c);
  if (refused.empty()) refused = fits(n, parsed, replaced);
  if (!refused.empty()) {
    // The new nodes belong to no parent yet, so nobody else would release them.
    for (Node* c : parsed) release_subtree(c);
    plat::LogWarning("htmlayout", "content is refused: %s", refused.c_str());
    return HLDOM_INVALID_PARAMETER;
  }
  if (where == SIH_REPLACE_CONTENT) remove_content(n);
  // After a replacement the list is empty, so the size is 0 and the new nodes start there. Raising
  // `at` with each node keeps them in the order they were written.
  size_t at = where == SIH_INSERT_AT_START ? 0 : n->nodes.size();
  for (Node* c : parsed) append_node(n, c, at++);
  // Done once all nodes are in place, so a behaviour sees its later siblings. Outside a view
  // nothing is attached until the element is inserted into one.
  if (n->view)
    for (Node* c : parsed) attach_behaviors(n->view, c);
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutCreateElement(const char* tag, const char16_t* text, HELEMENT* created) {
  *created = nullptr;
  if (!tag || !*tag) return HLDOM_INVALID_PARAMETER;
  Node* n = new_node();
  n->tag = lower(tag);
  if (text && *text) {
    Node* t = new_node();
    t->is_text = true;
    t->text = text;
    // Linked by hand, since the element is not in a document yet and has no view to take over.
    n->nodes.push_back(t);
    t->parent = n;
    t->in_tree = true;
  }
  *created = n;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutInsertElement(HELEMENT he, HELEMENT parent_he, unsigned index) {
  CHECK_ELEMENT(he);
  Node* parent = element(parent_he);
  if (!parent) return HLDOM_INVALID_HANDLE;
  // Walks from the new parent to the root. Meeting the element on the way means it would become
  // its own ancestor.
  for (Node* p = parent; p; p = p->parent)
    if (p == n) return HLDOM_INVALID_PARAMETER;  // into its own subtree
  // An element moved within its document is counted there already.
  const std::string refused = fits(parent, {n}, n->view && n->view == parent->view ? count_elements(n) : 0);
  if (!refused.empty()) {
    plat::LogWarning("htmlayout", "an element is not inserted: %s", refused.c_str());
    return HLDOM_INVALID_PARAMETER;
  }
  Holder hold;
  hold.add(n);
  // Taken out of its old place first, so the index counts the children without it. Moving A to
  // index 1 among A, B, C finds C at that index and gives B, A, C.
  if (n->parent) {
    auto& sib = n->parent->nodes;
    sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
    n->parent = nullptr;
  }
  append_node(parent, n, node_position_of_element_index(parent, index));
  if (parent->view) attach_behaviors(parent->view, n);
  invalidate(parent->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutDeleteElement(HELEMENT he) {
  CHECK_ELEMENT(he);
  View* view = n->view;
  // The root can be replaced only by loading another document.
  if (view && view->root == n) return HLDOM_INVALID_PARAMETER;
  Holder hold;
  hold.add(n);
  Node* parent = n->parent;
  if (parent) {
    // Only this child goes: its siblings stay.
    auto kids = parent->nodes;
    detach_behaviors(n);
    if (view) {
      std::vector<Node*> gone;
      all_elements(n, gone);
      for (auto it = view->timers.begin(); it != view->timers.end();) {
        if (std::find(gone.begin(), gone.end(), it->element) != gone.end()) {
          unuse(it->element);
          it = view->timers.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  release_subtree(n);
  invalidate(view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSortElements(HELEMENT he, unsigned first, unsigned end, HTMLayoutComparator cmp,
                                   void* param) {
  CHECK_ELEMENT(he);
  if (!cmp) return HLDOM_INVALID_PARAMETER;
  auto kids = element_children(n);
  // The range runs from `first` up to but not including `end`, counted in elements. An `end` past
  // the last child is cut, and an empty range is a success.
  end = std::min<unsigned>(end, static_cast<unsigned>(kids.size()));
  if (first >= end) return HLDOM_OK;
  // The comparison must be a consistent order in which a negative result puts the first before the
  // second. Elements that compare equal keep their order.
  std::stable_sort(kids.begin() + first, kids.begin() + end,
                   [&](Node* a, Node* b) { return cmp(a, b, param) < 0; });
  size_t k = 0;
  // Only the places that held elements are filled anew, so text stays where it was: B, text, A
  // becomes A, text, B.
  for (Node*& slot : n->nodes)
    if (!slot->is_text) slot = kids[k++];
  invalidate(n->view);
  return HLDOM_OK;
}

// --- layout ---

HLDOM_RESULT HTMLayoutGetElementLocation(HELEMENT he, HL_RECT* rect, unsigned areas) {
  *rect = HL_RECT{0, 0, 0, 0};
  CHECK_ELEMENT(he);
  View* view = n->view;
  if (view && view->layout) view->layout->location(as_hlview(view), n, areas, rect);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutUpdateElement(HELEMENT he, int) {
  CHECK_ELEMENT(he);
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutUpdateElementEx(HELEMENT he, unsigned) { return HTMLayoutUpdateElement(he, 1); }

HLDOM_RESULT HTMLayoutUpdateWindow(HLVIEW v) {
  if (!v) return HLDOM_INVALID_VIEW;
  invalidate(as_view(v));
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutScrollToView(HELEMENT he, unsigned flags) {
  CHECK_ELEMENT(he);
  if (n->view && n->view->layout) n->view->layout->scroll_to_view(as_hlview(n->view), n, flags);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutFindElement(HLVIEW v, HL_POINT pt, HELEMENT* found) {
  *found = nullptr;
  View* view = as_view(v);
  if (!view) return HLDOM_INVALID_VIEW;
  if (view->layout) *found = element(view->layout->hit_test(v, pt));
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetScrollInfo(HELEMENT he, HL_POINT* scroll_pos, HL_RECT* view_rect,
                                    HL_SIZE* content_size) {
  CHECK_ELEMENT(he);
  if (!scroll_pos || !view_rect || !content_size) return HLDOM_INVALID_PARAMETER;
  *scroll_pos = n->scroll;
  *view_rect = HL_RECT{0, 0, 0, 0};
  *content_size = HL_SIZE{0, 0};
  View* view = n->view;
  if (!view || !view->layout) return HLDOM_OK;
  HLVIEW hv = as_hlview(view);
  if (!view->layout->location(hv, n, SELF_RELATIVE | PADDING_BOX, view_rect)) return HLDOM_OK;
  // If the layout knows no content size, the visible size is given instead, so the content counts
  // as fitting and nothing scrolls.
  if (!view->layout->content_size(hv, n, content_size))
    *content_size = HL_SIZE{view_rect->right - view_rect->left, view_rect->bottom - view_rect->top};
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetScrollPos(HELEMENT he, HL_POINT pos, int) {
  CHECK_ELEMENT(he);
  HL_POINT now{};
  HL_RECT viewed{};
  HL_SIZE content{};
  HTMLayoutGetScrollInfo(he, &now, &viewed, &content);
  // The furthest position is the content less the visible part, and never below zero, which
  // std::clamp needs. With 500 of content and 200 visible it is 300, so 400 becomes 300 and -20
  // becomes 0. Without a layout every position becomes 0.
  int max_x = std::max(0, content.cx - (viewed.right - viewed.left));
  int max_y = std::max(0, content.cy - (viewed.bottom - viewed.top));
  n->scroll = HL_POINT{std::clamp(pos.x, 0, max_x), std::clamp(pos.y, 0, max_y)};
  invalidate(n->view);
  return HLDOM_OK;
}

// --- events ---

HLDOM_RESULT HTMLayoutAttachEventHandler(HELEMENT he, ElementEventProc proc, void* tag, unsigned mask) {
  CHECK_ELEMENT(he);
  if (!proc) return HLDOM_INVALID_PARAMETER;
  Handler h{proc, tag, mask};
  n->handlers.push_back(h);
  // A handler that paints the element takes its content's painting from the document.
  if (mask & (HANDLE_DRAW | HANDLE_DRAW_FOREGROUND)) invalidate(n->view);
  // Sent whatever the mask says, and after the handler is in the list, so it can already receive
  // events it causes here. Attaching the same pair twice gives two entries.
  INITIALIZATION_PARAMS p{BEHAVIOR_ATTACH};
  call_handler(h, n, HANDLE_INITIALIZATION, &p);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutDetachEventHandler(HELEMENT he, ElementEventProc proc, void* tag) {
  CHECK_ELEMENT(he);
  auto it = std::find_if(n->handlers.begin(), n->handlers.end(),
                         [&](const Handler& h) { return h.proc == proc && h.tag == tag; });
  if (it == n->handlers.end()) return HLDOM_INVALID_PARAMETER;
  // Copied, because erasing the entry ends its life in the list and the handler is called once
  // more to hear of its detachment.
  Handler h = *it;
  n->handlers.erase(it);
  if (h.mask & (HANDLE_DRAW | HANDLE_DRAW_FOREGROUND)) invalidate(n->view);
  INITIALIZATION_PARAMS p{BEHAVIOR_DETACH};
  call_handler(h, n, HANDLE_INITIALIZATION, &p);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutPostEvent(HELEMENT he, unsigned code, HELEMENT source, uintptr_t reason) {
  CHECK_ELEMENT(he);
  View* view = n->view;
  if (!view) return HLDOM_PASSIVE_HANDLE;
  Node* src = element(source);
  // The queue takes a use of target and source, so both last until the event runs or the document
  // is dropped. A source that is not a live element is posted as null.
  use(n);
  if (src) use(src);
  // Read before the event is added, so the host is woken once for a filled queue and not for each
  // event.
  bool was_empty = view->posted.empty();
  view->posted.push_back(PostedEvent{n, src, code, reason});
  if (was_empty && view->wake) view->wake(as_hlview(view), view->wake_param);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSendEvent(HELEMENT he, unsigned code, HELEMENT source, uintptr_t reason, int* handled) {
  if (handled) *handled = 0;
  CHECK_ELEMENT(he);
  bool h = send_event(n, code, element(source), reason);
  if (handled) *handled = h ? 1 : 0;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutCallBehaviorMethod(HELEMENT he, METHOD_PARAMS* params) {
  CHECK_ELEMENT(he);
  if (!params) return HLDOM_INVALID_PARAMETER;
  Holder hold;
  hold.add(n);
  for (const Handler& h : std::vector<Handler>(n->handlers))
    if ((h.mask & HANDLE_METHOD_CALL) && call_handler(h, n, HANDLE_METHOD_CALL, params)) return HLDOM_OK;
  // Handlers come first, and the built-in answer only if none took the method. An `end` of a drag
  // is not touched here, so the bar's values may change while the thumb is held.
  if (params->methodID == SET_SCROLL_BAR_VALUES && is_scroll_bar(n)) {
    const auto* v = static_cast<const SCROLLBAR_VALUE_PARAMS*>(params);
    n->bar.value = v->value;
    n->bar.min = v->min_value;
    n->bar.max = v->max_value;
    n->bar.page = v->page_value;
    n->bar.step = v->step_value;
    invalidate(n->view);
    return HLDOM_OK;
  }
  // A disabled control refuses the click and the call fails, as it does for a method nobody knows.
  if (params->methodID == DO_CLICK && builtin_of(n) != Builtin::none && !(n->state & STATE_DISABLED)) {
    click(n);
    return HLDOM_OK;
  }
  return HLDOM_OPERATION_FAILED;
}

namespace {
// One for the whole process, shared by all views. This code only hands the pointer on and never
// deletes it.
HTMLayoutGraphics* g_graphics = nullptr;
}  // namespace

void HTMLayoutSetGraphics(HTMLayoutGraphics* graphics) { g_graphics = graphics; }
HTMLayoutGraphics* HTMLayoutGetGraphics() { return g_graphics; }

int HTMLayoutDrawElement(HELEMENT he, DRAW_PARAMS* params) {
  Node* n = element(he);
  if (!n || !params) return 0;
  Holder hold;
  hold.add(n);
  // The foreground goes also to the handlers that draw only over the element.
  const unsigned takers = params->cmd == DRAW_FOREGROUND ? HANDLE_DRAW | HANDLE_DRAW_FOREGROUND : HANDLE_DRAW;
  // Handlers that paint only the foreground are called with the group HANDLE_DRAW too, so they
  // tell the phase by the command in the record. The first that returns non-zero ends the call.
  for (const Handler& h : std::vector<Handler>(n->handlers))
    if ((h.mask & takers) && call_handler(h, n, HANDLE_DRAW, params)) return 1;
  return 0;
}

HLDOM_RESULT HTMLayoutSetTimer(HELEMENT he, unsigned ms) {
  CHECK_ELEMENT(he);
  View* view = n->view;
  if (!view) return HLDOM_PASSIVE_HANDLE;
  auto it =
      std::find_if(view->timers.begin(), view->timers.end(), [&](const Timer& t) { return t.element == n; });
  // An element has at most one timer. Setting it again replaces the old one and starts the wait
  // anew, and 0 milliseconds only stops it.
  if (it != view->timers.end()) {
    unuse(it->element);
    view->timers.erase(it);
  }
  if (ms > 0) {
    use(n);
    view->timers.push_back(Timer{n, ms, HTMLayoutNow() + ms});
  }
  return HLDOM_OK;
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

// Only sets the two state bits, one on the popup and one on its anchor. Where the popup appears
// follows from the style and the layout, and tell_visibility reports the change later.
HLDOM_RESULT HTMLayoutShowPopup(HELEMENT popup, HELEMENT anchor, unsigned) {
  CHECK_ELEMENT(popup);
  Node* a = element(anchor);
  n->state |= STATE_SHOWN_POPUP;
  if (a) a->state |= STATE_POPUP;
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutHidePopup(HELEMENT popup) {
  CHECK_ELEMENT(popup);
  n->state &= ~STATE_SHOWN_POPUP;
  // The owner is the element whose popup this is: an ancestor holding the owner bit.
  for (Node* p = n->parent; p; p = p->parent)
    if (p->state & STATE_POPUP) {
      p->state &= ~STATE_POPUP;
      break;
    }
  invalidate(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutGetElementControl(HELEMENT he, void** control) {
  *control = nullptr;
  CHECK_ELEMENT(he);
  *control = n->control;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutControlGetType(HELEMENT he, unsigned* type) {
  *type = CTL_NO;
  CHECK_ELEMENT(he);
  // Built-in controls are told apart first, so what is left among inputs is either hidden or an
  // edit field. An element that fits nothing keeps CTL_NO, and the call succeeds.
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
