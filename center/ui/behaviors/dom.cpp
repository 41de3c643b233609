/*
 * Wraps the engine's C calls for the behaviours. Element operations call the engine only while a
 * handle is held and return locals preset to null, zero or empty, so an invalid element gives a
 * neutral answer. Raw handles the engine hands out become elements on return, each taking its own
 * reference through set(). Selections first format their selector and then let the engine walk the
 * matches through select_proc, which passes each one to a callback object.
 */
#include "center/ui/behaviors/dom.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace htmlayout::dom {

namespace {

int select_proc(HELEMENT he, void* param) { return static_cast<callback*>(param)->on_element(he) ? 1 : 0; }

// The terminating zero takes one place of the buffer, so at most kSelectorCapacity - 1 characters
// reach the engine.
std::string vformat(const char* format, va_list args) {
  std::vector<char> buffer(utils::kSelectorCapacity);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return buffer.data();
}

}  // namespace

// Both "checked" and "!checked" give STATE_CHECKED, so a caller that needs the negation must look
// at the "!" itself. Only one "!" is removed, and the comparison is case-sensitive.
unsigned state_from_name(std::string_view name) {
  if (!name.empty() && name[0] == '!') name.remove_prefix(1);
  static const std::pair<std::string_view, unsigned> kNames[] = {
      {"active", STATE_ACTIVE},     {"focus", STATE_FOCUS},         {"current", STATE_CURRENT},
      {"checked", STATE_CHECKED},   {"disabled", STATE_DISABLED},   {"readonly", STATE_READONLY},
      {"expanded", STATE_EXPANDED}, {"collapsed", STATE_COLLAPSED}, {"anchor", STATE_ANCHOR},
      {"tabfocus", STATE_TABFOCUS}, {"busy", STATE_BUSY},
  };
  for (const auto& [n, bit] : kNames)
    if (n == name) return bit;
  return 0;
}

void element::set(HELEMENT h) {
  if (h == he_) return;  // already held: keep the one reference
  if (he_) HTMLayout_UnuseElement(he_);
  // Cleared before the new handle is taken, so that a refused reference leaves the wrapper invalid
  // and not holding a handle it has already released.
  he_ = nullptr;
  if (h && HTMLayout_UseElement(h) == HLDOM_OK) he_ = h;
}

element element::parent() const {
  HELEMENT p = nullptr;
  if (he_) HTMLayoutGetParentElement(he_, &p);
  return p;
}

// Climbs until an element has no parent; an element without one is its own root.
element element::root() const {
  element r = *this;
  for (element p = parent(); p.is_valid(); p = p.parent()) r = p;
  return r;
}

unsigned element::children_count() const {
  unsigned n = 0;
  if (he_) HTMLayoutGetChildrenCount(he_, &n);
  return n;
}

element element::child(unsigned i) const {
  HELEMENT c = nullptr;
  if (he_) HTMLayoutGetNthChild(he_, i, &c);
  return c;
}

unsigned element::index() const {
  unsigned i = 0;
  if (he_) HTMLayoutGetElementIndex(he_, &i);
  return i;
}

element element::next_sibling() const {
  element p = parent();
  if (!p.is_valid()) return {};
  unsigned i = index() + 1;
  // With three children, index 1 gives i = 2 and answers child 2, while index 2 gives i = 3 and
  // answers none.
  return i < p.children_count() ? p.child(i) : element();
}

element element::prev_sibling() const {
  element p = parent();
  if (!p.is_valid()) return {};
  unsigned i = index();
  // The index is unsigned, so without the test the first child would ask for a huge index, not -1.
  return i > 0 ? p.child(i - 1) : element();
}

element element::first_sibling() const {
  element p = parent();
  return p.is_valid() ? p.child(0) : element();
}

element element::last_sibling() const {
  element p = parent();
  // An invalid parent counts 0 children, so this one test covers a missing parent too.
  unsigned n = p.children_count();
  return n ? p.child(n - 1) : element();
}

// `child` trails one step behind `e` on the way up. For list > item > span, container list and
// descendant span, it is item when e reaches list. When both arguments are the same element, the
// answer is none.
element element::child_containing(const element& container, const element& descendant) {
  element child;
  for (element e = descendant; e.is_valid(); e = e.parent()) {
    if (e == container) return child;
    child = e;
  }
  return {};
}

bool element::is_inside(const element& other) const {
  for (element e = *this; e.is_valid(); e = e.parent())
    if (e == other) return true;
  return false;
}

const char16_t* element::get_attribute(const char* name) const {
  const char16_t* v = nullptr;
  if (he_) HTMLayoutGetAttributeByName(he_, name, &v);
  return v;
}

// The fallback stands in for a missing attribute only; for a present one the result of
// parse_integer is returned whatever the text. attribute_or_style_int also falls back when nothing
// could be parsed.
int element::get_attribute_int(const char* name, int fallback) const {
  const char16_t* v = get_attribute(name);
  if (!v) return fallback;
  return static_cast<int>(utils::parse_integer(v, nullptr, 10));
}

void element::set_attribute(const char* name, const char16_t* value) const {
  if (he_) HTMLayoutSetAttributeByName(he_, name, value);
}

std::u16string element::get_style_attribute(const char* name) const {
  const char16_t* v = nullptr;
  if (he_) HTMLayoutGetStyleAttribute(he_, name, &v);
  return v ? v : u"";
}

void element::set_style_attribute(const char* name, const char16_t* value) const {
  if (he_) HTMLayoutSetStyleAttribute(he_, name, value);
}

namespace {
// The attribute (name without the "-") or the style property of a "-" name, as text.
bool attribute_or_style(const element& e, const char* name, std::u16string& out) {
  // For "-width" the attribute "width" is asked first, then the style property "-width" with its
  // dash. An attribute that is present but empty still wins over the style, while an empty style
  // value counts as missing.
  if (name[0] == '-') {
    if (const char16_t* a = e.get_attribute(name + 1)) {
      out = a;
      return true;
    }
    out = e.get_style_attribute(name);
    return !out.empty();
  }
  if (const char16_t* a = e.get_attribute(name)) {
    out = a;
    return true;
  }
  return false;
}
}  // namespace

long element::attribute_or_style_int(const char* name, long fallback) const {
  std::u16string text;
  if (!attribute_or_style(*this, name, text)) return fallback;
  const char16_t* end = nullptr;
  long v = utils::parse_integer(text.c_str(), &end, 10);
  // An end pointer still at the start means that no number was read, which keeps a real "0" apart
  // from text without a number.
  return end == text.c_str() ? fallback : v;
}

utils::color element::attribute_or_style_color(const char* name, utils::color fallback) const {
  std::u16string text;
  if (!attribute_or_style(*this, name, text)) return fallback;
  return utils::parse_color(utils::trim(text), fallback);
}

unsigned element::get_state() const {
  unsigned s = 0;
  if (he_) HTMLayoutGetElementState(he_, &s);
  return s;
}

void element::set_state(unsigned set, unsigned clear, bool update) const {
  if (he_) HTMLayoutSetElementState(he_, set, clear, update ? 1 : 0);
}

bool element::visible() const {
  int v = 0;
  if (he_) HTMLayoutIsElementVisible(he_, &v);
  return v != 0;
}

bool element::enabled() const {
  int v = 0;
  if (he_) HTMLayoutIsElementEnabled(he_, &v);
  return v != 0;
}

std::string element::get_element_type() const {
  const char* t = nullptr;
  if (he_) HTMLayoutGetElementType(he_, &t);
  return t ? t : "";
}

HL_RECT element::get_location(unsigned kind) const {
  HL_RECT r{0, 0, 0, 0};
  if (he_) HTMLayoutGetElementLocation(he_, &r, kind);
  return r;
}

std::u16string element::text() const {
  char16_t* t = nullptr;
  unsigned n = 0;
  if (he_) HTMLayoutGetElementInnerText16(he_, &t, &n);
  // Built from the length the engine reports, not by looking for a terminating zero.
  return t ? std::u16string(t, n) : std::u16string();
}

void element::set_text(std::u16string_view text) const {
  if (he_) HTMLayoutSetElementInnerText16(he_, text.data(), static_cast<unsigned>(text.size()));
}

std::string element::get_html(bool outer) const {
  const uint8_t* html = nullptr;
  if (he_) HTMLayoutGetElementHtml(he_, &html, outer ? 1 : 0);
  return html ? reinterpret_cast<const char*>(html) : "";
}

void element::set_html(std::string_view utf8, unsigned where) const {
  if (!he_) return;
  // This branch does not look at `where`: appending an empty string clears the existing content
  // too, so a caller that may have nothing to append must check first.
  if (utf8.empty()) {
    set_text(u"");
    return;
  }
  HTMLayoutSetElementHtml(he_, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), where);
}

// The new element belongs to no document until insert() puts it under a parent. If the engine
// creates none, the handle stays null and the answer is an invalid element.
element element::create(const char* tag, const char16_t* text) {
  HELEMENT h = nullptr;
  HTMLayoutCreateElement(tag, text, &h);
  return h;
}

void element::insert(const element& child, unsigned index) const {
  if (he_ && child.he_) HTMLayoutInsertElement(child.he_, he_, index);
}

// The wrapper's reference is given back only after the delete call, which still needs the handle.
// Other wrappers of the same element keep their own references.
void element::destroy() {
  if (he_) HTMLayoutDeleteElement(he_);
  set(nullptr);
}

unsigned element::control_type() const {
  unsigned t = CTL_NO;
  if (he_) HTMLayoutControlGetType(he_, &t);
  return t;
}

// The length is passed along, so the view need not end in a zero.
value value::from_string(std::u16string_view text) {
  value v;
  ValueStringDataSet(&v.v_, text.data(), static_cast<unsigned>(text.size()), 0);
  return v;
}

value value::from_int(int number) {
  value v;
  ValueIntDataSet(&v.v_, number, T_INT, 0);
  return v;
}

value value::from_bool(bool flag) {
  value v;
  ValueIntDataSet(&v.v_, flag ? 1 : 0, T_BOOL, 0);
  return v;
}

std::u16string value::to_string() const {
  // ValueToString converts its argument in place, so working on `this` would change the caller's
  // value.
  value text = *this;
  ValueToString(&text.v_, 0);
  const char16_t* chars = nullptr;
  unsigned length = 0;
  // A value that is still no string after the conversion gives empty text. The characters are
  // copied out before the local value that holds them is cleared.
  if (ValueStringData(&text.v_, &chars, &length) != HV_OK) return {};
  return std::u16string(chars, length);
}

value element::get_value() const {
  value v;
  if (he_) HTMLayoutControlGetValue(he_, v.get());
  return v;
}

void element::set_value(const value& v) const {
  if (he_) HTMLayoutControlSetValue(he_, v.get());
}

// The formatted selector is a string of its own, so the argument list is finished before the
// engine starts calling back.
void element::select_all(callback* cb, const char* format, ...) const {
  if (!he_ || !cb) return;
  va_list args;
  va_start(args, format);
  std::string css = vformat(format, args);
  va_end(args);
  HTMLayoutSelectElements(he_, css.c_str(), &select_proc, cb);
}

element element::find_first(const char* format, ...) const {
  if (!he_) return {};
  va_list args;
  va_start(args, format);
  std::string css = vformat(format, args);
  va_end(args);
  find_first_callback cb;
  HTMLayoutSelectElements(he_, css.c_str(), &select_proc, &cb);
  // The callback keeps a bare handle; the reference is taken here, as it becomes an element.
  // Without a match it is null and the result invalid.
  return cb.found;
}

// Each match takes its reference during the walk, so the handles in the result stay usable after
// the selection has ended.
std::vector<element> element::find_all(const char* format, ...) const {
  std::vector<element> out;
  if (!he_) return out;
  va_list args;
  va_start(args, format);
  std::string css = vformat(format, args);
  va_end(args);
  selected_cb cb(out);
  HTMLayoutSelectElements(he_, css.c_str(), &select_proc, &cb);
  return out;
}

bool element::test(const char* selector) const {
  HELEMENT found = nullptr;
  // Depth 1 limits the search to the element itself; find_nearest_parent passes 0 to go on through
  // the ancestors.
  if (he_) HTMLayoutSelectParent(he_, selector, 1, &found);
  return found != nullptr;
}

element element::find_nearest_parent(const char* selector) const {
  HELEMENT found = nullptr;
  if (he_) HTMLayoutSelectParent(he_, selector, 0, &found);
  return found;
}

// Without a source the element names itself as the source. Nothing is returned because a posted
// event is handled later; send_event waits and reports whether it was handled.
void element::post_event(unsigned code, uintptr_t reason, HELEMENT source) const {
  if (he_) HTMLayoutPostEvent(he_, code, source ? source : he_, reason);
}

bool element::send_event(unsigned code, uintptr_t reason, HELEMENT source) const {
  int handled = 0;
  if (he_) HTMLayoutSendEvent(he_, code, source ? source : he_, reason, &handled);
  return handled != 0;
}

bool element::call_behavior_method(METHOD_PARAMS* params) const {
  return he_ && HTMLayoutCallBehaviorMethod(he_, params) == HLDOM_OK;
}

void element::set_timer(unsigned ms) const {
  if (he_) HTMLayoutSetTimer(he_, ms);
}

void element::set_capture() const {
  if (he_) HTMLayoutSetCapture(he_);
}

// Capture is set for an element but released for a whole view, so the element's view has to be
// found first.
void element::release_capture() const {
  HLVIEW v = nullptr;
  if (he_ && HTMLayoutGetElementView(he_, &v) == HLDOM_OK) HTMLayoutReleaseCapture(v);
}

void element::scroll_to_view(unsigned flags) const {
  if (he_) HTMLayoutScrollToView(he_, flags);
}

void element::update() const {
  if (he_) HTMLayoutUpdateElement(he_, 0);
}

}  // namespace htmlayout::dom
