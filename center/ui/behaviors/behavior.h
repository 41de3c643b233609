// The base of every HTML behaviour of the control center, the registry of named behaviours and the
// element procedure through which the engine reaches a handler.
#pragma once

#include <functional>
#include <string>

#include "platform/htmlayout/htmlayout.h"

namespace htmlayout {

// The texts behaviours write into their pages (captions of the buttons they switch), looked up by
// phrase name in the language the pages are shown in. The host installs the lookup of its resource
// libraries; without one, or for a phrase the lookup does not know (it answers nothing or the name
// itself), the English text given with the name is used.
using phrase_source = std::function<std::u16string(const std::u16string& phrase)>;
void set_phrase_source(phrase_source source);
std::u16string phrase(const char16_t* name, const char16_t* english);

// The key codes the behaviours react to (KEY_PARAMS::key_code).
constexpr unsigned kTab = 9, kEnter = 13, kAltKey = 18, kSpace = 32, kPageUp = 33, kPageDown = 34, kEnd = 35,
                   kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kA = 65;

// A press or a double click of a mouse button (MOUSE_PARAMS::cmd).
inline bool is_click(unsigned cmd) { return cmd == MOUSE_DOWN || cmd == MOUSE_DCLICK; }

// A handler of an element's (or a whole view's) events. The engine delivers the groups named in
// `subscribed_to`; each handle_ operation unpacks the engine's record and calls the on_ operation.
// Every handle_ and on_ operation answers non-zero when it consumed the event (on_size excepted).
class event_handler {
 public:
  explicit event_handler(unsigned subscription) : subscribed_to(subscription) {}
  virtual ~event_handler() = default;

  virtual void detached(HELEMENT) {}
  virtual void attached(HELEMENT) {}
  // The handler to attach to this element: shared behaviours answer themselves, factories a new one.
  virtual event_handler* instance(HELEMENT) { return this; }

  virtual int handle_mouse(HELEMENT he, MOUSE_PARAMS& p) {
    return on_mouse(he, p.target, p.cmd, p.pos.x, p.pos.y, p.button_state, p.alt_state);
  }
  virtual int handle_key(HELEMENT he, KEY_PARAMS& p) {
    return on_key(he, p.target, p.cmd, p.key_code, p.alt_state);
  }
  virtual int handle_focus(HELEMENT he, FOCUS_PARAMS& p) { return on_focus(he, p.target, p.cmd); }
  virtual int handle_timer(HELEMENT he, TIMER_PARAMS& p) {
    return p.timerId ? on_timer(he, p.timerId) : on_timer(he);
  }
  virtual void handle_size(HELEMENT he) { on_size(he); }
  virtual int handle_scroll(HELEMENT he, SCROLL_PARAMS& p) {
    return on_scroll(he, p.target, p.cmd, p.pos, p.vertical);
  }
  virtual int handle_draw(HELEMENT he, DRAW_PARAMS& p) { return on_draw(he, p.cmd, p.gfx, p.area); }
  virtual int handle_method_call(HELEMENT he, METHOD_PARAMS& p) { return on_method_call(he, p.methodID, &p); }
  virtual int handle_scripting_call(HELEMENT he, XCALL_PARAMS& p) {
    return on_script_call(he, p.method_name, p.argc, p.argv, p.result);
  }
  virtual int handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) {
    return on_event(he, p.heTarget, p.cmd, p.reason);
  }
  virtual int handle_data_arrived(HELEMENT he, DATA_ARRIVED_PARAMS& p) {
    return on_data_arrived(he, p.initiator, p.data, p.dataSize, p.dataType);
  }

  virtual int on_mouse(HELEMENT, HELEMENT, unsigned, int, int, unsigned, unsigned) { return 0; }
  virtual int on_key(HELEMENT, HELEMENT, unsigned, unsigned, unsigned) { return 0; }
  virtual int on_focus(HELEMENT, HELEMENT, unsigned) { return 0; }
  virtual int on_timer(HELEMENT, uintptr_t) { return 0; }
  virtual int on_timer(HELEMENT) { return 0; }
  virtual int on_draw(HELEMENT, unsigned, void*, const HL_RECT&) { return 0; }
  virtual void on_size(HELEMENT) {}
  virtual int on_method_call(HELEMENT, unsigned, METHOD_PARAMS*) { return 0; }
  virtual int on_script_call(HELEMENT, const char*, unsigned, void*, void*) { return 0; }
  virtual int on_event(HELEMENT, HELEMENT, unsigned, uintptr_t) { return 0; }
  virtual int on_data_arrived(HELEMENT, HELEMENT, const uint8_t*, unsigned, unsigned) { return 0; }
  virtual int on_scroll(HELEMENT, HELEMENT, unsigned, int, int) { return 0; }

  unsigned subscribed_to;
};

// The element procedure: the engine calls it with the handler as its tag; it routes the group to
// the handler's operation. Initialisation answers 1 and size 0 whatever the handler does; a null
// handler or an unknown group answers 0.
int element_proc(void* tag, HELEMENT he, unsigned evtg, void* prms);

// A named behaviour, statically allocated and linked into the process-wide list when constructed.
class behavior : public event_handler {
 public:
  behavior(unsigned subscription, const char* css_name);
  // The handler for an element whose style names `name` (exact, case-sensitive), or null.
  static event_handler* find(const char* name, HELEMENT he);
  static behavior* first();  // the head of the list (the last registered)

  behavior* next;
  const char* name;
};

// Answers an engine's attach request from the registry: fills the record with the element
// procedure, the handler and the handler's own subscription. False (record untouched) when no
// behaviour has the name.
bool attach_behavior(NMHL_ATTACH_BEHAVIOR* request);

}  // namespace htmlayout
