// What the parts of the engine's flat calls share: handles checked at the door, elements held
// across a call, event dispatch, behaviour attachment, the built-in controls' turns and the focus.
// Private to platform/htmlayout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/htmlayout/tree.h"

namespace htmlengine {

inline View* as_view(HLVIEW v) { return reinterpret_cast<View*>(v); }
inline HLVIEW as_hlview(View* v) { return reinterpret_cast<HLVIEW>(v); }

// Keeps the elements it is given alive until it goes away.
class Holder {
 public:
  ~Holder() {
    for (Node* n : held_) unuse(n);
  }
  void add(Node* n) {
    if (n) {
      use(n);
      held_.push_back(n);
    }
  }

 private:
  std::vector<Node*> held_;
};

// Every element of the subtree (`n` first, then its descendants in document order), no text nodes.
void all_elements(Node* n, std::vector<Node*>& out);

// The built-in controls.
enum class Builtin { none, button, checkbox, radio, link };
Builtin builtin_of(const Node* n);

int call_handler(const Handler& h, Node* n, unsigned group, void* record);

// Behaviours: detached from every element of a subtree (and the native controls made for it
// destroyed), and attached where the style names one.
void detach_behaviors(Node* n);
void attach_behaviors(View* view, Node* subtree);

// The elements from the root down to `n`.
std::vector<Node*> path_to(Node* n);
// A point of the document relative to the border box of `n`.
HL_POINT relative_to(View* view, Node* n, HL_POINT doc);

// The focus: the element that takes the keys (null for none).
void set_focus(View* view, Node* n);
// A built-in control's click: a check box or radio button changes, a button or link says so.
void click(Node* n);
// A behaviour event sent now to `he` and up its ancestors; whether a handler consumed it.
bool send_event(Node* he, unsigned code, Node* source, uintptr_t reason);
// The built-in controls' turn at a mouse or key event in the bubbling phase.
bool builtin_mouse(View* view, Node* n, const MOUSE_PARAMS& m);
bool builtin_key(Node* n, const KEY_PARAMS& k);

// One event through the tree: the window handlers and then the elements from the root down to the
// target see it with SINKING (a handler that consumes it there ends it); then the target and its
// ancestors up to the root, and the window handlers last, see it bubbling, with HANDLED once one of
// them consumed it. `cmd` points into the record; `builtin` gives the built-in controls their turn.
template <typename Builtin_fn>
bool dispatch(View* view, Node* target, unsigned group, unsigned* cmd, void* record, Builtin_fn builtin,
              MOUSE_PARAMS* mouse = nullptr) {
  if (!target) return false;
  Holder hold;
  std::vector<Node*> path = path_to(target);
  for (Node* n : path) hold.add(n);
  auto run = [&](Node* n, const std::vector<Handler>& handlers) {
    bool any = false;
    for (const Handler& h : handlers) {
      if (!(h.mask & group)) continue;
      if (mouse) mouse->pos = relative_to(view, n ? n : path.front(), mouse->pos_document);
      if (call_handler(h, n ? n : path.front(), group, record)) {
        any = true;
        if (*cmd & SINKING) return true;
        *cmd |= HANDLED;
      }
    }
    return any;
  };
  unsigned base = *cmd;
  *cmd = base | SINKING;
  std::vector<Handler> window = view ? view->window_handlers : std::vector<Handler>{};
  if (run(nullptr, window)) {
    *cmd = base;
    return true;
  }
  for (Node* n : path) {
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
    if (!handled && builtin(n)) {
      handled = true;
      *cmd |= HANDLED;
    }
  }
  if (run(nullptr, window)) handled = true;
  *cmd = base;
  return handled;
}

// The built-in turn of events no built-in control takes.
bool no_builtin(Node*);
// Whether an element is shown: in a document, displayed with its ancestors and not hidden.
bool shown(const Node* n);

// The element a handle names: null for a handle no longer alive or a text node.
Node* element(HELEMENT he);

// The door of a flat call taking a handle: `n` is its element, or the call answers
// HLDOM_INVALID_HANDLE; the call is an event of the element's view (Spending).
#define CHECK_ELEMENT(he)              \
  Node* n = element(he);               \
  if (!n) return HLDOM_INVALID_HANDLE; \
  const Spending element_event_(n->view)

// Bytes of HTML as a string (of at most one byte more than a page may hold), and a null-terminated
// UTF-16 text as a string (empty for null).
std::string html_of(const uint8_t* html, size_t size);
std::u16string from_wide(const char16_t* s);

}  // namespace htmlengine
