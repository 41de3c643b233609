/*
 * Reads, restores and sends the named fields of a form element. collect turns them into a map of
 * values, once at attach for a later reset and again on each submit; read_field and write_field
 * must agree on how a group of check boxes or radio buttons becomes one number. A click leads
 * on_event to reset or submit, and Enter merely posts a click on the default button. submit keeps
 * the resolved address in url_, which on_data_arrived uses as the base of the answer page.
 */
#include "center/ui/behaviors/forms.h"

#include <vector>

#include "platform/text.h"

namespace htmlayout {

namespace {

// At most this many check boxes of a group are told apart by the bits of one integer.
constexpr unsigned kGroupBits = 31;

// Only `text` is lowered, so `word` must be given in lower case. A missing attribute (null) equals
// nothing.
bool equals_nocase(const char16_t* text, std::u16string_view word) {
  if (!text) return false;
  std::u16string_view t = text;
  if (t.size() != word.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (plat::AsciiLower(t[i]) != word[i]) return false;
  }
  return true;
}

std::u16string attribute(const dom::element& e, const char* name) {
  const char16_t* v = e.get_attribute(name);
  return v ? v : u"";
}

// The check boxes or radio buttons of a field's name beside it (inside its parent).
std::vector<dom::element> group_of(const dom::element& field, const char* type) {
  // The order find_all returns is the numbering of the group: a member's position is its bit or
  // index in both read_field and write_field.
  const std::string name = utils::css_string(attribute(field, "name"));
  return field.parent().find_all("[type='%s'][name=%s]", type, name.c_str());
}

bool int_of(const dom::value& v, int* out) { return ValueIntData(v.get(), out) == HV_OK; }

}  // namespace

dom::value form_instance::read_field(const dom::element& field) {
  switch (field.control_type()) {
    case CTL_UNKNOWN: {
      const char16_t* type = field.get_attribute("type");
      if (type && std::u16string_view(type) == u"hidden")
        return dom::value::from_string(attribute(field, "value"));
      return {};
    }
    case CTL_BUTTON:
      return dom::value::from_string(attribute(field, "value"));
    case CTL_CHECKBOX: {
      auto group = group_of(field, "checkbox");
      // A lone box is a plain yes or no; only a larger group becomes a bit set.
      if (group.size() == 1) return dom::value::from_bool(group[0].get_state(STATE_CHECKED));
      // Box i sets bit i: the first and third of a group checked give 1 | 4 = 5. Stopping at
      // kGroupBits keeps the highest shift at 30, clear of the sign bit.
      int bits = 0;
      for (unsigned i = 0; i < group.size() && i < kGroupBits; ++i)
        if (group[i].get_state(STATE_CHECKED)) bits |= 1 << i;
      return dom::value::from_int(bits);
    }
    case CTL_RADIO: {
      auto group = group_of(field, "radio");
      // The value is the position of the checked button, not its `value` attribute; with none
      // checked it is undefined.
      for (unsigned i = 0; i < group.size(); ++i)
        if (group[i].get_state(STATE_CHECKED)) return dom::value::from_int(static_cast<int>(i));
      return {};
    }
    case CTL_HTMLAREA:
      return dom::value::from_string(utils::utf8_to_utf16(field.get_html(false)));
    default:
      return field.get_value();
  }
}

void form_instance::write_field(const dom::element& field, const dom::value& v) {
  int number = 0;
  const bool is_int = int_of(v, &number);
  switch (field.control_type()) {
    case CTL_NO:
    case CTL_UNKNOWN:
    case CTL_BUTTON:
      return;
    case CTL_CHECKBOX: {
      auto group = group_of(field, "checkbox");
      for (unsigned i = 0; i < group.size(); ++i) {
        // The reverse of read_field: 5 checks the first and third boxes. The test against
        // kGroupBits comes before the shift, which must stay below the width of an int.
        bool on = group.size() == 1 ? is_int && number != 0 : is_int && i < kGroupBits && (number >> i) & 1;
        // Each box is set or cleared explicitly, so boxes the user checked since are unchecked
        // too.
        group[i].set_state(on ? unsigned{STATE_CHECKED} : 0u, on ? 0u : unsigned{STATE_CHECKED});
      }
      return;
    }
    case CTL_RADIO: {
      auto group = group_of(field, "radio");
      // A group that had none checked gets none checked back.
      if (v.type() == T_UNDEFINED) {
        for (auto& radio : group) radio.set_state(0, STATE_CHECKED);
        return;
      }
      // A value that is negative or no integer picks the first button; an index past the end of
      // the group changes nothing.
      const unsigned index = is_int && number >= 0 ? static_cast<unsigned>(number) : 0;
      if (index < group.size()) group[index].set_value(dom::value::from_bool(true));
      return;
    }
    case CTL_HTMLAREA:
      field.set_html(utils::utf16_to_utf8(v.to_string()));
      return;
    default:
      field.set_value(v);
  }
}

bool form_instance::collect(const dom::element& form, values& out) {
  for (dom::element& field : form.find_all("[name]")) {
    std::u16string name = attribute(field, "name");
    // The first element of a name wins, so a group is read once, through its first member. An
    // element that is no control is passed over without claiming its name.
    if (out.count(name) || field.control_type() == CTL_NO) continue;
    out.emplace(std::move(name), read_field(field));
  }
  return !out.empty();
}

void form_instance::reset(const dom::element& form) const {
  for (const auto& [name, v] : initial_) {
    dom::element field = form.find_first("[name=%s]", utils::css_string(name).c_str());
    if (!field.is_valid()) continue;
    // The engine's own controls have their behaviour built in; other elements need one in their
    // style to hold a value.
    if (field.control_type() > CTL_UNKNOWN || !field.get_style_attribute("behavior").empty())
      write_field(field, v);
  }
}

bool form_instance::submit(const dom::element& form) {
  const char16_t* action = form.get_attribute("action");
  if (!action) return false;
  char16_t url[kUrlCapacity] = {};
  std::u16string_view a = action;
  // One unit is kept for the terminator, so a longer action is cut to 2047 units. The address is
  // then combined in place with the form's own.
  a = a.substr(0, kUrlCapacity - 1);
  std::copy(a.begin(), a.end(), url);
  HTMLayoutCombineURL(form, url, kUrlCapacity - 1);
  url[kUrlCapacity - 1] = 0;
  url_ = url;
  const unsigned method = equals_nocase(form.get_attribute("method"), u"post") ? POST_ASYNC : GET_ASYNC;

  values now;
  if (!collect(form, now)) return false;
  std::vector<std::u16string> texts;
  texts.reserve(now.size());
  // All texts are built before any pointer to them is taken: params points into `texts` and `now`,
  // so neither may change or go away before the request is made. Both loops walk the map in the
  // same order, which pairs texts[i] with its name.
  for (const auto& entry : now) texts.push_back(entry.second.to_string());
  std::vector<REQUEST_PARAM> params;
  size_t i = 0;
  for (const auto& entry : now) params.push_back({entry.first.c_str(), texts[i++].c_str()});

  dom::element target;
  if (const char16_t* name = form.get_attribute("target")) {
    const std::string quoted = utils::css_string(name);
    // The HTML parser keeps "frame" elements only inside a frame set; pages place "iframe" elements.
    target = form.root().find_first("frame[name=%s],frame[id=%s],iframe[name=%s],iframe[id=%s]",
                                    quoted.c_str(), quoted.c_str(), quoted.c_str(), quoted.c_str());
  }
  // Without a named target that exists, the nearest enclosing frame takes the answer, and failing
  // that the form itself.
  for (dom::element e = form.parent(); !target.is_valid() && e.is_valid(); e = e.parent())
    if (e.control_type() == CTL_FRAME) target = e;
  if (!target.is_valid()) target = form;
  HTMLayoutHttpRequest(target, url_.c_str(), 0, method, params.data(), static_cast<unsigned>(params.size()));
  return true;
}

int form_instance::on_event(HELEMENT he, HELEMENT source, unsigned code, uintptr_t) {
  if (code != BUTTON_CLICK) return 0;
  dom::element button = source;
  const char16_t* type = button.get_attribute("type");
  if (equals_nocase(type, u"reset")) {
    reset(he);
    return 1;
  }
  // With no action or no fields submit returns false, and the click counts as not handled.
  if (equals_nocase(type, u"submit")) return submit(he);
  return 0;
}

int form_instance::on_key(HELEMENT he, HELEMENT, unsigned cmd, unsigned code, unsigned) {
  if (cmd != KEY_DOWN || code != kEnter) return 0;
  dom::element self = he;
  dom::element button = self.find_first("[default],[role=\"default-button\"]");
  if (!button.is_valid()) return 0;
  // The click is posted with the button as its source, so it comes back through on_event like one
  // made with the mouse.
  self.post_event(BUTTON_CLICK, 1, button);
  return 1;
}

int form_instance::on_data_arrived(HELEMENT he, HELEMENT, const uint8_t* data, unsigned size, unsigned type) {
  // Only data of type 0 is loaded as a page; other data is reported as handled and dropped.
  if (type != 0) return 1;
  HLVIEW view = nullptr;
  if (HTMLayoutGetElementView(he, &view) != HLDOM_OK || !view) return 1;
  // Loading the answer detaches this handler and frees it: nothing of it is used afterwards.
  const std::u16string base = url_;
  HTMLayoutLoadHtmlEx(view, data, size, base.empty() ? nullptr : base.c_str());
  HELEMENT root = nullptr;
  if (HTMLayoutGetRootElement(view, &root) == HLDOM_OK && root) dom::element(root).set_state(STATE_FOCUS);
  return 1;
}

}  // namespace htmlayout
