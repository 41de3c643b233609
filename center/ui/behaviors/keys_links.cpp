/*
 * Turns key, mouse, timer and button events into clicks, state changes, scrolling or a message to
 * the window that hosts the view. No behaviour here keeps data of its own between events: a press
 * marks the element with the current state, a release looks for that mark, and hovering relies on
 * the element's timer. Commands and links build a record on the stack and pass its address to the
 * host through one shared helper. Access keys are turned into a name, the name into an element
 * found by selector, and that element is clicked through its own behaviour.
 */
#include "center/ui/behaviors/keys_links.h"

#include <algorithm>
#include <vector>

#include "platform/message_box.h"
#include "platform/messages.h"

namespace htmlayout {

namespace {

void* host_of(const dom::element& e) {
  // Stays null when the element is invalid, and send_to_host then drops the message.
  void* host = nullptr;
  if (e.is_valid()) HTMLayoutGetElementHwnd(e, &host, 1);
  return host;
}

void send_to_host(void* host, unsigned kind, void* record) {
  // The record lives on the caller's stack. SendMessage returns only once the window has handled
  // the message, so the pointer holds during the call and no longer; a posted message would arrive
  // after the record is gone.
  if (host)
    plat::SendMessage(static_cast<plat::HWND>(host), WM_BEHAVIOR_NOTIFY, kind,
                      reinterpret_cast<plat::LPARAM>(record));
}

// Copies a text into a fixed, zero-filled array, cut to leave the terminating zero.
void copy_text(char16_t (&out)[kNotifyTextCapacity], std::u16string_view text) {
  // With the array zeroed first, the text needs no terminator of its own: at most 2047 of the 2048
  // units are written, so the last one stays zero.
  std::fill(std::begin(out), std::end(out), u'\0');
  std::copy_n(text.begin(), std::min<size_t>(text.size(), kNotifyTextCapacity - 1), out);
}

std::string to_utf8(std::u16string_view text) { return utils::utf16_to_utf8(text); }

}  // namespace

// --- access keys ---

std::string accesskeys::key_name(unsigned code, unsigned alt) {
  // A key with Shift gets no name, nor does the Alt key pressed by itself.
  if ((alt & SHIFT_KEY_PRESSED) || code == kAltKey) return {};
  struct Named {
    unsigned code;
    const char* name;
  };
  static const Named kNames[] = {
      {8, "BACK"},        {12, "CLEAR"},     {13, "RETURN"},   {27, "ESCAPE"},    {32, "SPACE"},
      {33, "PRIOR"},      {34, "NEXT"},      {35, "END"},      {36, "HOME"},      {37, "LEFT"},
      {38, "UP"},         {39, "RIGHT"},     {40, "DOWN"},     {41, "SELECT"},    {42, "PRINT"},
      {43, "EXECUTE"},    {44, "SNAPSHOT"},  {45, "INSERT"},   {46, "DELETE"},    {47, "HELP"},
      {91, "LWIN"},       {92, "RWIN"},      {93, "APPS"},     {106, "MULTIPLY"}, {107, "ADD"},
      {108, "SEPARATOR"}, {109, "SUBTRACT"}, {110, "DECIMAL"}, {111, "DIVIDE"},
  };
  std::string name;
  if (code >= '0' && code <= '9') {
    name = std::string(1, static_cast<char>(code));
  } else if (code >= 'A' && code <= 'Z') {
    name = std::string(1, static_cast<char>(code));
  } else if (code >= 96 && code <= 105) {
    // Code 101 gives "NUMPAD5".
    name = "NUMPAD" + std::to_string(code - 96);
  } else if (code >= 112 && code <= 135) {
    // Code 116 gives "F5", which becomes "!F5" without modifiers and "^F5" with Control.
    name = "F" + std::to_string(code - 111);
  } else {
    for (const Named& n : kNames)
      if (n.code == code) name = n.name;
  }
  if (name.empty()) return {};
  if (alt & CONTROL_KEY_PRESSED) return "^" + name;
  if (alt == 0) return "!" + name;
  return name;
}

// Clicks the first usable element that carries the name. An element whose behaviour does not
// handle DO_CLICK is offered to its parent as ACTIVATE_CHILD, which is how list captions and tabs
// are opened by an access key.
bool accesskeys::process_key(const dom::element& root, const std::string& name) {
  const std::string quoted = utils::css_string(utils::utf8_to_utf16(name));
  dom::element chosen;
  for (dom::element& e : root.find_all("[accesskey=%s],[accesskey-alt=%s]", quoted.c_str(), quoted.c_str()))
    if (e.enabled() && (e.test("menu>li") || e.visible())) {
      // Items directly under a menu qualify even when they are not visible, so their keys work
      // while the menu is closed; other elements must be visible as well as enabled.
      chosen = e;
      break;
    }
  if (!chosen.is_valid()) return false;
  METHOD_PARAMS click{DO_CLICK};
  if (chosen.call_behavior_method(&click)) return true;
  return chosen.parent().send_event(ACTIVATE_CHILD, 0, chosen);
}

int accesskeys::on_key(HELEMENT he, HELEMENT, unsigned cmd, unsigned code, unsigned alt) {
  std::string name;
  // Alt combinations are left to the KEY_CHAR branch, which names the key by its character alone.
  // There Alt must be the sole modifier, and quote characters are refused.
  if (cmd == (KEY_DOWN | SINKING)) {
    if (alt & ALT_KEY_PRESSED) return 0;
    name = key_name(code, alt);
  } else if (cmd == (KEY_CHAR | SINKING) && alt == ALT_KEY_PRESSED) {
    if (code == '"' || code == '\'') return 0;
    name = std::string(1, static_cast<char>(code & 0xFF));
  }
  if (name.empty()) return 0;
  return process_key(dom::element(he), name);
}

// --- command ---

int command::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int x, int y, unsigned, unsigned) {
  dom::element self = he;
  if (cmd == MOUSE_DOWN) {
    // Capture brings the release here even when the pointer has left the element, so the current
    // state is cleared in that case too.
    self.set_capture();
    self.set_state(STATE_CURRENT);
    return 1;
  }
  if (cmd != MOUSE_UP) return 0;
  self.release_capture();
  // Read before the next line clears it; it tells a release that follows a press here from one
  // that began elsewhere.
  const bool was_current = self.get_state(STATE_CURRENT);
  self.set_state(0, STATE_CURRENT);
  HL_RECT box = self.get_location(BORDER_BOX | SELF_RELATIVE);
  // The box is relative to the element, like x and y. Its right and bottom edges lie outside: in a
  // box from 0 to 100, x = 99 counts and x = 100 does not.
  const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  const char16_t* id = self.get_attribute("id");
  if (inside && id && *id && was_current) {
    COMMAND_NOTIFY record{host_of(self), 0, static_cast<int>(kCommandNotify), {}, he};
    copy_text(record.command, id);
    send_to_host(record.host, kCommandNotify, &record);
  }
  return 1;
}

// --- hyperlink ---

void hyperlink::notify(const dom::element& link, int reason) {
  LINK_NOTIFY record{host_of(link), 0, static_cast<int>(kLinkNotify), reason, {}, {}, link};
  dom::element root = link.root();
  const char16_t* href = link.get_attribute("href");
  // For "#top" the search is for an element whose id or name is "top". If there is one, the page
  // scrolls and the host hears nothing; if not, the link goes on like any other. Entering and
  // leaving skip this step, so they reach the host even for anchors.
  if (reason == LINK_ACTIVATED && href && href[0] == u'#') {
    const std::string anchor = utils::css_string(href + 1);
    dom::element found = root.find_first("[id=%s],[name=%s]", anchor.c_str(), anchor.c_str());
    if (found.is_valid()) {
      found.scroll_to_view(SCROLL_TO_TOP);
      return;
    }
  }
  if (href) {
    copy_text(record.url, href);
    // Resolves the address in place against the link's document, so both the frame load and the
    // host get the combined form.
    HTMLayoutCombineURL(link, record.url, kNotifyTextCapacity);
  }
  const char16_t* target = link.get_attribute("target");
  // A target beginning with an underscore, such as "_blank", is not looked up as an element id but
  // passed to the host, as is a name that matches no element.
  if (reason == LINK_ACTIVATED && target && *target && target[0] != u'_') {
    dom::element frame = root.find_first("[id=%s]", utils::css_string(target).c_str());
    if (frame.is_valid()) {
      HTMLayoutRequestElementData(frame, record.url, 0, nullptr);
      return;
    }
  }
  if (target) copy_text(record.target, target);
  send_to_host(record.host, kLinkNotify, &record);
}

int hyperlink::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int, int, unsigned buttons, unsigned) {
  dom::element self = he;
  switch (cmd) {
    case MOUSE_ENTER:
      notify(self, LINK_ENTERED);
      return 0;
    case MOUSE_LEAVE:
      notify(self, LINK_LEFT);
      return 0;
    case MOUSE_DOWN:
      if (buttons != MAIN_MOUSE_BUTTON) return 0;
      self.set_state(STATE_CURRENT);
      return 1;
    case MOUSE_UP:
      // A release without an earlier press on this link is not a click.
      if (!self.get_state(STATE_CURRENT)) return 0;
      self.set_state(0, STATE_CURRENT);
      self.post_event(HYPERLINK_CLICK, 0, self);
      notify(self, LINK_ACTIVATED);
      return 1;
    default:
      return 0;
  }
}

int hyperlink::on_key(HELEMENT he, HELEMENT, unsigned cmd, unsigned code, unsigned) {
  if (cmd != KEY_UP || (code != kSpace && code != kEnter)) return 0;
  dom::element self = he;
  // Reason 1 marks a click from the keyboard; the mouse posts 0.
  self.post_event(HYPERLINK_CLICK, 1, self);
  notify(self, LINK_ACTIVATED);
  return 1;
}

int hyperlink::on_method_call(HELEMENT he, unsigned method, METHOD_PARAMS*) {
  if (method != DO_CLICK) return 0;
  dom::element(he).set_state(STATE_FOCUS);
  return 1;
}

// --- hover click ---

int hover_click::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int, int, unsigned, unsigned) {
  dom::element self = he;
  if (cmd == MOUSE_LEAVE) {
    self.set_timer(0);
    dom::element popup = self.find_first(":popup");
    if (popup.is_valid()) HTMLayoutHidePopup(popup);
  } else if (cmd == MOUSE_MOVE && !self.get_state(STATE_POPUP)) {
    // Each move sets the full delay again, so the click waits until the pointer rests. A missing,
    // zero or negative `delay` gives 410 ms. No timer is set while the popup is open, which keeps
    // the click from being repeated over it.
    long delay = self.get_attribute_int("delay", -1);
    self.set_timer(delay > 0 ? static_cast<unsigned>(delay) : kDefaultDelayMs);
  }
  return 0;
}

int hover_click::on_timer(HELEMENT he) {
  METHOD_PARAMS click{DO_CLICK};
  dom::element(he).call_behavior_method(&click);
  return 0;
}

// --- actions ---

int actions::on_event(HELEMENT, HELEMENT target, unsigned code, uintptr_t) {
  if (code != BUTTON_CLICK) return 0;
  dom::element source = target;
  const char16_t* action = source.get_attribute("action");
  if (!action) return 0;
  const std::u16string text = action;
  dom::element root = source.root();
  // Splits the action at the delimiters into owned strings, with the verb as part 0. Colon and
  // comma both separate parts in the copy actions, so their selectors can contain neither.
  auto tokens = [&](std::u16string_view delimiters, bool trimmed) {
    std::vector<std::u16string> out;
    utils::tokenizer t(text, delimiters);
    for (std::u16string_view token; t.next(token);) out.emplace_back(trimmed ? utils::trim(token) : token);
    return out;
  };
  if (utils::wildcard_match(u"alert:*", text) == 0) {
    auto parts = tokens(u":", false);
    plat::MessageBoxRequest box;
    box.owner = host_of(source);
    box.text = parts.size() > 1 ? parts[1] : std::u16string();
    box.caption = u"alert!";
    box.type = plat::MB_OK;
    plat::MessageBox(box);
    return 1;
  }
  if (utils::wildcard_match(u"copy-value:*", text) == 0) {
    auto parts = tokens(u":,", true);
    // "copy-value:#a,#b" yields three parts: the verb, "#a" and "#b". An action with too few parts
    // is answered as handled and changes nothing, while a selector that finds no element answers
    // 0.
    if (parts.size() < 3) return 1;
    // The selector is an argument to "%s" rather than the format itself, so a percent sign in it
    // is plain text.
    dom::element from = root.find_first("%s", to_utf8(parts[1]).c_str());
    dom::element to = root.find_first("%s", to_utf8(parts[2]).c_str());
    if (!from.is_valid() || !to.is_valid()) return 0;
    to.set_value(from.get_value());
    to.set_state(STATE_FOCUS);
    return 1;
  }
  if (utils::wildcard_match(u"copy-state:*", text) == 0) {
    auto parts = tokens(u":,", true);
    // "copy-state:disabled,#to,checked,#from" yields five parts: the state to change is 1, the
    // elements to change 2, the state to test 3 and the element tested 4.
    if (parts.size() < 5) return 1;
    dom::element from = root.find_first("%s", to_utf8(parts[4]).c_str());
    if (!from.is_valid()) return 1;
    const std::string from_state = to_utf8(parts[3]);
    bool condition = false;
    if (!from_state.empty()) {
      condition = from.get_state(dom::state_from_name(from_state));
      if (from_state[0] == '!') condition = !condition;
    }
    // The bit is set on each matching element when the condition holds and cleared when it does
    // not, so the targets follow the source in both directions.
    const unsigned bit = dom::state_from_name(to_utf8(parts[1]));
    for (dom::element& e : root.find_all("%s", to_utf8(parts[2]).c_str()))
      e.set_state(condition ? bit : 0, condition ? 0 : bit);
    return 1;
  }
  return 0;
}

}  // namespace htmlayout
