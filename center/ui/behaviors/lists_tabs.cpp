/*
 * Opens one item or panel and closes the one before it, reading the present choice back from
 * element states by selector each time. Mouse, arrow keys and ACTIVATE_CHILD events are each
 * reduced to one item or tab, which then goes through a single switching method: the virtual
 * toggle for lists, select_tab for tabs. That method changes the states and posts
 * ELEMENT_COLLAPSED for the old choice before ELEMENT_EXPANDED for the new. The attached methods
 * set the first states without posting these events.
 */
#include "center/ui/behaviors/lists_tabs.h"

#include <string>

#include "platform/text.h"

namespace htmlayout {

namespace {

// The child of `parent` whose attribute `name` equals `value`. Compared directly rather than
// through a selector built from the value, so no value from a page can change what is selected.
dom::element child_with(const dom::element& parent, const char* name, const char16_t* value) {
  // A tab without `panel` passes null here and gets an invalid element, as does a value that no
  // child carries. Only direct children are compared, by exact text, and the first match wins.
  if (!value) return {};
  std::u16string wanted = value;
  for (unsigned i = 0, n = parent.children_count(); i < n; ++i) {
    dom::element c = parent.child(i);
    const char16_t* v = c.get_attribute(name);
    if (v && wanted == v) return c;
  }
  return {};
}

// Expanded and collapsed are kept exclusive, so a style for either state shows what the list
// means.
void expand(const dom::element& e) { e.set_state(STATE_EXPANDED | STATE_CURRENT, STATE_COLLAPSED); }

}  // namespace

// --- expandable list ---

void expandable_list::attached(HELEMENT he) {
  dom::element list = he;
  bool found = false;
  // Runs from the last child to the first, so if several items have `default`, the last of them is
  // the one opened. Without a `default` the items all start collapsed.
  for (unsigned i = list.children_count(); i-- > 0;) {
    dom::element item = list.child(i);
    if (!found && item.get_attribute("default")) {
      found = true;
      item.set_state(STATE_EXPANDED | STATE_CURRENT, STATE_COLLAPSED, false);
    } else {
      item.set_state(STATE_COLLAPSED, STATE_EXPANDED, false);
    }
  }
}

dom::element expandable_list::target_item(const dom::element& list, dom::element target) {
  // Climbs from the element hit towards the list and stops at a caption directly inside an li. A
  // click in an item's body meets no caption on its way and so opens nothing.
  for (dom::element e = target; e.is_valid() && e != list; e = e.parent())
    if (e.test("li > .caption")) return e.parent();
  return {};
}

int expandable_list::on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int, int, unsigned buttons,
                              unsigned) {
  if (!is_click(cmd) || !(buttons & MAIN_MOUSE_BUTTON)) return 0;
  dom::element list = he;
  dom::element item = target_item(list, target);
  if (item.is_valid()) toggle(list, item);
  // The click counts as handled even when it hit no caption.
  return 1;
}

int expandable_list::on_key(HELEMENT he, HELEMENT, unsigned cmd, unsigned code, unsigned) {
  if (cmd != KEY_DOWN || (code != kUp && code != kDown)) return 0;
  dom::element list = he;
  // Up and Down move from the current item to its neighbour and open it at once. With no current
  // item, Up starts at the last child and Down at the first. Past either end there is no sibling,
  // so nothing changes, but the key is still taken.
  dom::element current = list.find_first(":current");
  dom::element item;
  if (code == kUp)
    item = current.is_valid() ? current.prev_sibling() : list.child(list.children_count() - 1);
  else
    item = current.is_valid() ? current.next_sibling() : list.child(0);
  if (item.is_valid()) toggle(list, item);
  return 1;
}

int expandable_list::on_event(HELEMENT he, HELEMENT source, unsigned code, uintptr_t) {
  // Sent by accesskeys::process_key when the chosen element has no click of its own; an access key
  // on a caption thus opens its item.
  if (code != ACTIVATE_CHILD) return 0;
  dom::element list = he;
  dom::element item = target_item(list, source);
  if (!item.is_valid()) return 0;
  toggle(list, item);
  return 1;
}

void expandable_list::toggle(dom::element& list, dom::element& item) {
  dom::element current = list.find_first(":root > :current");
  if (current.is_valid() && current != item) current.set_state(0, STATE_CURRENT);
  dom::element expanded = list.find_first(":root > :expanded");
  // Choosing the open item again changes nothing and posts no event; collapsible_list differs
  // here.
  if (expanded == item) return;
  if (expanded.is_valid()) {
    expanded.set_state(STATE_COLLAPSED, STATE_EXPANDED | STATE_CURRENT);
    expanded.post_event(ELEMENT_COLLAPSED, 0, expanded);
  }
  expand(item);
  item.post_event(ELEMENT_EXPANDED, 0, item);
}

// Closes the open item when it is chosen again, so the list may have nothing expanded. With A
// open, choosing B collapses A and expands B; choosing B once more collapses B.
void collapsible_list::toggle(dom::element& list, dom::element& item) {
  dom::element current = list.find_first(":root > :current");
  if (current.is_valid() && current != item) current.set_state(0, STATE_CURRENT);
  dom::element expanded = list.find_first(":root > :expanded");
  if (expanded == item) {
    // The current state is left on the item, so the arrow keys go on from it while it is closed.
    item.set_state(STATE_COLLAPSED, STATE_EXPANDED);
    item.post_event(ELEMENT_COLLAPSED, 0, item);
  } else {
    if (expanded.is_valid()) {
      expanded.set_state(STATE_COLLAPSED, STATE_EXPANDED);
      expanded.post_event(ELEMENT_COLLAPSED, 0, expanded);
    }
    expand(item);
    item.post_event(ELEMENT_EXPANDED, 0, item);
  }
  // Done last, when the item already has its new state, and for closing as well as opening.
  item.scroll_to_view();
}

// --- collapsible by icon ---

int collapsible_by_icon::on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int, int, unsigned, unsigned) {
  if (!is_click(cmd)) return 0;
  dom::element self = he;
  dom::element icon = self.find_first(".icon");
  // The icon itself must be the target; a click on an element inside it does not count.
  if (icon.is_valid() && icon == target) {
    const char16_t* state = icon.get_attribute("state");
    std::u16string s = state ? state : u"";
    for (char16_t& c : s) c = plat::AsciiLower(c);
    // The comparison ignores ASCII case, so "Close" becomes "open". Anything else, a missing
    // attribute included, becomes "close".
    icon.set_attribute("state", s == u"close" ? u"open" : u"close");
  }
  return 1;
}

// --- tabs ---

void tabs::attached(HELEMENT he) {
  dom::element self = he;
  // Needs a tab that has both `panel` and `selected`, and a panel of that name. Otherwise no
  // states are set, and on_key has no current tab to start from until one is chosen by other
  // means.
  dom::element tab = self.find_first(":root>.strip>[panel][selected]");
  if (!tab.is_valid()) return;
  dom::element panel = child_with(self, "name", tab.get_attribute("panel"));
  if (!panel.is_valid()) return;
  tab.parent().set_state(STATE_CURRENT, 0, false);
  tab.set_state(STATE_CURRENT, 0, false);
  panel.set_state(STATE_EXPANDED, STATE_COLLAPSED, false);
}

bool tabs::select_tab(const dom::element& self, const dom::element& tab) {
  if (!tab.is_valid() || tab.get_state(STATE_CURRENT)) return true;
  dom::element old_panel = self.find_first(":root>[name]:expanded");
  dom::element old_tab = self.find_first(":root>.strip>[panel]:current");
  // Looked up before anything is changed, so a tab that names no existing panel leaves the old tab
  // and panel as they are.
  dom::element panel = child_with(self, "name", tab.get_attribute("panel"));
  if (!panel.is_valid()) return true;
  // The old panel must be hidden before the new one is shown: if two tabs name the same panel,
  // both variables are one element, and the reverse order would leave it collapsed.
  if (old_panel.is_valid()) {
    old_panel.set_attribute("selected", nullptr);
    old_panel.set_state(STATE_COLLAPSED, STATE_EXPANDED);
  }
  if (old_tab.is_valid()) {
    old_tab.set_attribute("selected", nullptr);
    old_tab.set_state(0, STATE_CURRENT);
  }
  panel.set_attribute("selected", u"");
  panel.set_state(STATE_EXPANDED, STATE_COLLAPSED);
  // The `selected` attribute moves along with the state, so attached would find this tab again.
  tab.set_attribute("selected", u"");
  tab.set_state(STATE_CURRENT);
  tab.parent().set_state(STATE_CURRENT);
  // Posted after the states and attributes are in place, so handlers find the switch finished.
  if (old_tab.is_valid()) old_tab.post_event(ELEMENT_COLLAPSED, 0, old_tab);
  tab.post_event(ELEMENT_EXPANDED, 0, tab);
  return true;
}

int tabs::on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int, int, unsigned, unsigned) {
  if (!is_click(cmd)) return 0;
  dom::element self = he;
  for (dom::element e = target; e.is_valid() && e != self; e = e.parent())
    if (e.get_attribute("panel")) return select_tab(self, e);
  return 0;
}

int tabs::on_key(HELEMENT he, HELEMENT, unsigned cmd, unsigned code, unsigned alt) {
  if (cmd != KEY_DOWN) return 0;
  dom::element self = he;
  dom::element current = self.find_first(":root>.strip>[panel]:current");
  if (!current.is_valid()) return 0;
  // True when the current tab or an element above it has the focus. The arrow, Home and End keys
  // need this; Control+Tab does not.
  auto focused = [&] {
    for (dom::element e = current; e.is_valid(); e = e.parent())
      if (e.get_state(STATE_FOCUS)) return true;
    return false;
  };
  dom::element chosen;
  if (code == kTab) {
    if (!(alt & CONTROL_KEY_PRESSED)) return 0;
    chosen = (alt & SHIFT_KEY_PRESSED) ? current.prev_sibling() : current.next_sibling();
  } else if (code == kEnd || code == kHome || code == kLeft || code == kRight) {
    if (!focused()) return 0;
    if (code == kEnd) chosen = current.last_sibling();
    if (code == kHome) chosen = current.first_sibling();
    if (code == kLeft) chosen = current.prev_sibling();
    if (code == kRight) chosen = current.next_sibling();
  } else {
    return 0;
  }
  // There is no wrapping: beyond the last tab the sibling is invalid and the key is left
  // unhandled. A sibling without `panel` is not a tab and is refused in the same way.
  if (!chosen.is_valid() || !chosen.get_attribute("panel")) return 0;
  return select_tab(self, chosen);
}

int tabs::on_event(HELEMENT he, HELEMENT source, unsigned code, uintptr_t) {
  if (code != ACTIVATE_CHILD) return 0;
  dom::element self = he;
  // Takes the nearest element with `panel`, starting at the source itself. The event is answered
  // as handled even if none is found.
  for (dom::element e = source; e.is_valid(); e = e.parent())
    if (e.get_attribute("panel")) {
      select_tab(self, e);
      break;
    }
  return 1;
}

}  // namespace htmlayout
