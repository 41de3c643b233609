// Behaviours that turn keys and clicks into activations without script: access keys, command
// elements, hyperlinks, elements clicked by resting the pointer on them, and buttons whose `action`
// copies a value or a state or shows a message.
#pragma once

#include <string>

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"
#include "platform/win_constants.h"

namespace htmlayout {

// The message a command element or a link sends to the view's host window; wParam says which
// record lParam points to.
constexpr unsigned WM_BEHAVIOR_NOTIFY = plat::WM_USER + 100;
constexpr unsigned kCommandNotify = 1, kLinkNotify = 2;
constexpr unsigned kNotifyTextCapacity = 2048;

// Windows of this system carry no control identifier; the records say 0.
struct COMMAND_NOTIFY {
  void* host;
  int control_id;
  int code;                               // kCommandNotify
  char16_t command[kNotifyTextCapacity];  // the element's `id`
  HELEMENT element;
};

enum LINK_REASONS : int { LINK_ENTERED = 1, LINK_LEFT = 2, LINK_ACTIVATED = 3 };
struct LINK_NOTIFY {
  void* host;
  int control_id;
  int code;  // kLinkNotify
  int reason;
  char16_t url[kNotifyTextCapacity];
  char16_t target[kNotifyTextCapacity];
  HELEMENT element;
};

// "accesskeys": attached high in a document, it sees key events sinking and activates the first
// enabled element whose `accesskey` or `accesskey-alt` names the key ("^S" control+S, "!F5" F5
// alone, "s" alt+S).
class accesskeys : public behavior {
 public:
  accesskeys() : behavior(HANDLE_KEY, "accesskeys") {}
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  // The access-key name of a key with its modifiers, or empty when it has none.
  static std::string key_name(unsigned code, unsigned alt);
  static bool process_key(const dom::element& root, const std::string& name);
};

// "command": an element pressed and released inside itself sends its `id` to the host window.
class command : public behavior {
 public:
  command() : behavior(HANDLE_MOUSE, "command") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
};

// "hyperlink": an element with `href` and `target` that jumps to an anchor of its page, loads a
// named element, or tells the host window about it.
class hyperlink : public behavior {
 public:
  hyperlink() : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_FOCUS | HANDLE_METHOD_CALL, "hyperlink") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  int on_focus(HELEMENT, HELEMENT, unsigned) override { return 1; }
  int on_method_call(HELEMENT he, unsigned method, METHOD_PARAMS* params) override;
  static void notify(const dom::element& link, int reason);
};

// "hover-click": clicks the element once the pointer has rested on it for `delay` milliseconds.
class hover_click : public behavior {
 public:
  // Without `delay`: the usual double-click time and a little more.
  static constexpr unsigned kDefaultDelayMs = 400 + 10;
  hover_click() : behavior(HANDLE_MOUSE | HANDLE_TIMER, "hover-click") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  int on_timer(HELEMENT he) override;
};

// "actions": a clicked element's `action` is "alert:text", "copy-value:from,to" or
// "copy-state:state,to,[!]state,from" (selectors for from and to).
class actions : public behavior {
 public:
  actions() : behavior(HANDLE_BEHAVIOR_EVENT, "actions") {}
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
};

}  // namespace htmlayout
