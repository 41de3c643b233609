/*
 * Turns key, mouse, focus and button events on option lists and popups into edits of the element
 * tree. The behaviours have no members: what they must remember sits in attributes (`check`,
 * `-srcindex`, `action`, `editable`), so one object can serve many elements. The exception is
 * current_objects_updater, made per element because it holds the list it fills. Handlers return 1
 * to claim an event and 0 to let it pass. Check marks depend on order: attached() writes a `check`
 * value on options and groups before toggle_checkmark() compares them.
 */
#include "center/ui/behaviors/selects_popups.h"

#include <string>

namespace htmlayout {

namespace {

alert_sound_fn g_alert_sound = nullptr;

// A single space counts as blank because new options are created with that text; two spaces do
// not.
bool is_blank(const std::u16string& text) { return text.empty() || text == u" "; }

// Tests validity first, so callers can pass the result of a sibling or parent lookup that found
// nothing.
bool has_tag(const dom::element& e, const char* tag) { return e.is_valid() && e.get_element_type() == tag; }

// What a `check` value counts: 1 for "on", 2 for "mixed", 0 for anything else.
int check_value(const dom::element& e) {
  const char16_t* v = e.get_attribute("check");
  if (!v) return 0;
  std::u16string_view s(v);
  if (s == u"on") return 1;
  if (s == u"mixed") return 2;
  return 0;
}

// The reverse of check_value(). Together they tidy unknown text: "yes" counts 0 and is written
// back as "off".
const char16_t* check_name(int value) { return value == 1 ? u"on" : value == 2 ? u"mixed" : u"off"; }

// Rewrites the `check` of every option and group under `e`, depth first; the value of `e`.
int normalise_checks(const dom::element& e) {
  if (has_tag(e, "option")) {
    int v = check_value(e);
    e.set_attribute("check", check_name(v));
    return v;
  }
  // The two flags start true and a counted child can only clear them; `any` keeps an empty group
  // from passing as all on.
  bool any = false, all_on = true, all_off = true;
  for (unsigned i = 0, n = e.children_count(); i < n; ++i) {
    dom::element c = e.child(i);
    if (!has_tag(c, "option") && !has_tag(c, "options")) {
      normalise_checks(c);  // groups may sit deeper than a direct child
      continue;
    }
    int v = normalise_checks(c);
    any = true;
    all_on = all_on && v == 1;
    all_off = all_off && v == 0;
  }
  // Children 1 and 0 clear both flags and give 2 (mixed). One mixed child does the same on its
  // own. A group with nothing to count is 0.
  int v = (!any || all_off) ? 0 : all_on ? 1 : 2;
  if (has_tag(e, "options")) e.set_attribute("check", check_name(v));
  return v;
}

// Sets `check` on every option and group inside a group.
class child_toggler : public dom::callback {
 public:
  // Borrows the string, which must outlive the toggler; toggle_checkmark() passes literals.
  explicit child_toggler(const char16_t* value) : value_(value) {}
  bool on_element(HELEMENT he) override {
    dom::element(he).set_attribute("check", value_);
    // False lets the enumeration go on to the next match.
    return false;
  }

 private:
  const char16_t* value_;
};

}  // namespace

void set_alert_sound(alert_sound_fn fn) { g_alert_sound = fn; }
void play_alert_sound() {
  if (g_alert_sound) g_alert_sound();
}

// ---- editable select

int editable_select::on_key(HELEMENT, HELEMENT target, unsigned cmd, unsigned code, unsigned) {
  dom::element t = target;
  // Only the press counts, so the release of the same key does not move the focus a second time.
  if (cmd != KEY_DOWN || !has_tag(t, "option")) return 0;
  if (code == 13 || code == 40) {
    dom::element next = t.next_sibling();
    // In edit mode the list ends with the "add-new" row, so the last option can still have a
    // sibling. The tag, not mere validity, tells whether there is an option to move to.
    if (has_tag(next, "option")) {
      next.set_state(STATE_FOCUS);
      return 1;
    }
    // A blank last option refuses to add another, so repeated Enter does not pile up empty ones.
    if (is_blank(t.text())) {
      play_alert_sound();
      return 0;
    }
    dom::element parent = t.parent();
    dom::element added = dom::element::create("option", u" ");
    // Directly after the current option, hence before the "add-new" row: with the option at 2 and
    // the row at 3, the new one takes 3 and the row moves to 4.
    parent.insert(added, t.index() + 1);
    parent.update();
    added.set_state(STATE_FOCUS);
    return 1;
  }
  if (code == 38) {
    dom::element prev = t.prev_sibling();
    if (!has_tag(prev, "option")) return 0;
    prev.set_state(STATE_FOCUS);
    return 1;
  }
  return 0;
}

int editable_select::on_focus(HELEMENT, HELEMENT target, unsigned cmd) {
  if (cmd != (FOCUS_LOST | SINKING)) return 0;
  // The record's target is the option that loses the focus: the one the list had focused. The
  // engine has already moved the focus state on, so it is taken from the record.
  dom::element t = target;
  if (!has_tag(t, "option") || !is_blank(t.text())) return 0;
  // Taken before the destroy, while the option still hangs in the tree.
  dom::element parent = t.parent();
  t.destroy();
  parent.update();
  return 1;
}

int editable_select::on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t) {
  if (code != BUTTON_CLICK) return 0;
  dom::element el = he;
  dom::element list = el.find_first("select,[type='select']");
  if (!list.is_valid()) return 0;
  dom::element button = target;
  const char16_t* a = button.get_attribute("action");
  // A button without `action` gives an empty view, which matches no branch below.
  std::u16string_view action = a ? a : u"";
  if (action == u"edit-list") {
    el.set_attribute("editable", u"");
    button.set_text(phrase(kPhraseListSave, u"Save"));
    button.set_attribute("action", u"save-list");
    // The phrase is text going into markup, so it is escaped. The row is appended as the last
    // child, and both "add-new" and "save-list" count on finding it there.
    const std::string row = "<text><button action='add-new'>" +
                            utils::escape_html(phrase(kPhraseListAddNew, u"Add new item here...")) +
                            "</button></text>";
    list.set_html(row.c_str(), SIH_APPEND_AFTER_LAST);
    el.update();
    return 1;
  }
  if (action == u"save-list") {
    el.set_attribute("editable", nullptr);
    button.set_text(phrase(kPhraseListModify, u"Modify"));
    button.set_attribute("action", u"edit-list");
    // Removes the row that "edit-list" appended. The test for zero keeps n - 1 from wrapping
    // round.
    if (unsigned n = list.children_count()) list.child(n - 1).destroy();
    el.update();
    return 1;
  }
  if (action == u"add-new") {
    dom::element added = dom::element::create("option", u" ");
    unsigned n = list.children_count();
    // The count includes the row: three options and the row make 4, so the new option goes in at
    // 3, just above it.
    list.insert(added, n ? n - 1 : 0);
    list.update();
    added.set_state(STATE_FOCUS);
    return 1;
  }
  return 0;
}

// ---- select buddy

int select_buddy::on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t) {
  if (code != BUTTON_CLICK) return 0;
  dom::element el = he;
  dom::element source = el.find_first("[role='source']");
  dom::element destination = el.find_first("[role='destination']");
  const char16_t* a = dom::element(target).get_attribute("action");
  std::u16string_view action = a ? a : u"";
  if (action == u"select-all") {
    if (!source.is_valid()) return 0;
    // False puts off the redraw of each option; the list is updated once after the loop.
    for (auto& o : source.find_all("option")) o.set_state(STATE_CHECKED, 0, false);
    source.update();
    return 1;
  }
  if (action == u"clear-all") {
    if (!source.is_valid()) return 0;
    for (auto& o : source.find_all("option:checked,[role='option']:checked"))
      o.set_state(0, STATE_CHECKED, false);
    source.update();
    return 1;
  }
  bool move_all = action == u"move-all", move_selected = action == u"move-selected";
  bool revoke_all = action == u"revoke-all", revoke_selected = action == u"revoke-selected";
  if (!move_all && !move_selected && !revoke_all && !revoke_selected) return 0;
  if (!source.is_valid() || !destination.is_valid()) return 0;
  if (move_all || move_selected) {
    // From the last to the first, each to the top: they keep their order above what was there.
    auto items = source.find_all(move_all ? "option" : "option:checked");
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      // Going backwards also keeps the indexes true: of A, B, C, D with B and D checked, D notes 3
      // and then B notes 1. Forwards, D would note 2 because B had already left.
      it->set_attribute("-srcindex",
                        std::u16string(utils::utf8_to_utf16(std::to_string(it->index()))).c_str());
      destination.insert(*it, 0);
    }
  } else {
    // Forwards this time: with A and C left in the source, B returns to 1 and D to 3, which
    // restores A, B, C, D.
    for (auto& o : destination.find_all(revoke_all ? "option" : "option:checked")) {
      // An option that never came from the source has no former place: it goes to the end.
      const char16_t* end = nullptr;
      const char16_t* text = o.get_attribute("-srcindex");
      long at = text ? utils::parse_integer(text, &end) : -1;
      // The whole text must be a number from 0 up; "3x", an empty text or "-1" count as unknown.
      bool known = text && end != text && *end == 0 && at >= 0;
      source.insert(o, known ? static_cast<unsigned>(at) : 0x7fffffff);
    }
  }
  source.update();
  destination.update();
  return 1;
}

// ---- select checkmark

void select_checkmark::attached(HELEMENT he) {
  dom::element el = he;
  for (unsigned i = 0, n = el.children_count(); i < n; ++i) normalise_checks(el.child(i));
  el.update();
}

int select_checkmark::handle_mouse(HELEMENT he, MOUSE_PARAMS& p) {
  // A press that another handler has already claimed still toggles the mark.
  if (p.cmd != MOUSE_DOWN && p.cmd != (MOUSE_DOWN | HANDLED)) return 0;
  if (!(p.button_state & MAIN_MOUSE_BUTTON) || !p.is_on_icon) return 0;
  dom::element target = p.target;
  if (!has_tag(target, "caption")) return 0;
  toggle_checkmark(he, target.parent());
  return 1;
}

int select_checkmark::handle_key(HELEMENT he, KEY_PARAMS& p) {
  if (p.cmd != KEY_DOWN || p.key_code != 32) return 0;
  dom::element el = he;
  dom::element current = el.find_first(":current");
  if (!current.is_valid()) return 0;
  toggle_checkmark(el, current);
  return 1;
}

void select_checkmark::toggle_checkmark(const dom::element& el, const dom::element& item) {
  if (has_tag(item, "options")) {
    // A mixed group counts as checked here, so it first turns off, and the next toggle turns
    // everything under it on.
    const char16_t* value = check_value(item) ? u"off" : u"on";
    child_toggler toggler(value);
    item.select_all(&toggler, "option,options");
    item.set_attribute("check", value);
  } else if (has_tag(item, "option")) {
    // Unlike a group, an option that is "mixed" turns on.
    item.set_attribute("check", check_value(item) == 1 ? u"off" : u"on");
  } else {
    return;
  }
  // Goes from the nearest group outwards, so each outer group reads inner values that are already
  // recomputed.
  for (dom::element g = item.parent(); g.is_valid() && !(g == el); g = g.parent()) {
    if (!has_tag(g, "options")) continue;
    const char16_t* v = u"off";
    // A mixed inner group settles it. Otherwise one "on" and one "off" give mixed, only "on" gives
    // on, and no "on" gives off. An option without `check` matches neither selector, which is why
    // attached() writes the attribute first.
    if (g.find_first("options[check='mixed']").is_valid())
      v = u"mixed";
    else if (g.find_first("option[check='on'],options[check='on']").is_valid())
      v = g.find_first("option[check='off'],options[check='off']").is_valid() ? u"mixed" : u"on";
    g.set_attribute("check", v);
  }
  el.update();
}

// ---- popup and dropdown

int popup::on_mouse(HELEMENT he, HELEMENT, unsigned cmd, int, int, unsigned, unsigned) {
  if (cmd == MOUSE_UP || cmd == (MOUSE_UP | HANDLED)) {
    HTMLayoutHidePopup(he);
    return 1;
  }
  return cmd == MOUSE_DOWN ? 1 : 0;
}

int popup::on_event(HELEMENT he, HELEMENT, unsigned code, uintptr_t) {
  // The flag is masked off so that a click already handled inside still closes the popup. The
  // answer stays 0, leaving the click to others.
  unsigned c = code & ~HANDLED;
  if (c == BUTTON_CLICK || c == HYPERLINK_CLICK) HTMLayoutHidePopup(he);
  return 0;
}

int popup::on_focus(HELEMENT he, HELEMENT, unsigned cmd) {
  if (cmd != FOCUS_LOST && cmd != (FOCUS_LOST | SINKING)) return 0;
  // The record names the element that loses the focus; what counts is where the focus went.
  dom::element el = he;
  dom::element now = el.root().find_first(":focus");
  if (!now.is_valid() || !now.is_inside(el)) HTMLayoutHidePopup(he);
  return 1;
}

int dropdown::on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int, int, unsigned, unsigned) {
  if (cmd != MOUSE_DOWN) return 0;
  dom::element el = he;
  dom::element pop = el.find_first(".popup,popup");
  // The popup lies inside the element, so presses in it arrive here too; they are claimed without
  // showing it again.
  if (pop.is_valid() && dom::element(target).is_inside(pop)) return 1;
  if (pop.is_valid() && !el.get_state(STATE_POPUP)) HTMLayoutShowPopup(pop, he, 2);
  return 1;
}

// ---- rich-text current objects

int current_objects_updater::on_event(HELEMENT he, HELEMENT, unsigned code, uintptr_t) {
  if (code != UI_STATE_CHANGED || !list_.is_valid()) return 0;
  dom::value objects;
  XCALL_PARAMS call{};
  call.methodID = XCALL;
  call.method_name = "getCurrentObjects";
  call.argc = 0;
  call.argv = nullptr;
  call.result = objects.get();
  dom::element(he).call_behavior_method(&call);
  list_.set_text(u"");
  int count = 0;
  // A result that is not an array leaves the count at 0, so the list just ends up empty.
  if (objects.type() == T_ARRAY) ValueElementsCount(objects.get(), &count);
  for (int i = 0; i < count; ++i) {
    dom::value item;
    ValueNthElementValue(objects.get(), i, item.get());
    list_.insert(dom::element::create("li", item.to_string().c_str()));
  }
  return 0;
}

void current_objects_updater::detached(HELEMENT) {
  list_ = nullptr;
  // The updater was made with new for this one element and ends with it; no member may be touched
  // after this line.
  delete this;
}

event_handler* richtext_current_objects::instance(HELEMENT he) {
  dom::element el = he;
  const char16_t* selector = el.get_attribute("objects-list");
  if (!selector) return nullptr;
  // The selector goes in as an argument, so a percent sign in it is not read as a format. The list
  // is looked up once, so it must exist when the behaviour attaches.
  dom::element list = el.root().find_first("%s", utils::utf16_to_utf8(selector).c_str());
  if (!list.is_valid()) return nullptr;
  return new current_objects_updater(list);
}

}  // namespace htmlayout
