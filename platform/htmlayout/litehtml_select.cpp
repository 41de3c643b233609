// The elements litehtml may select with a rule's selectors, read as litehtml reads the copy's style
// sheet (its own parser: css::parse_stylesheet, css_selector::parse) and matched over the engine's
// tree as litehtml's html_tag::select matches its document: classes, ids and attribute values
// compared as it compares them (classes and "=" whatever their case, "~=" and "*=" as a part of
// the value, "|=", "^=" and "$=" as its start), a class attribute split at its spaces outside
// double quotes. Where the copy writes an element or an attribute otherwise than the tree holds it
// (a select or a flattened table under a name of the copy's own, a style or a length rewritten,
// the engine's own attributes) and for pseudo-classes (what a child's place or a language
// selects), it may select them all. The engine's bounds of what litehtml lays out count what
// this may select, so that a selector our own matcher reads otherwise (".A" for class="a",
// ":nth-child(1)") selects nothing litehtml lays out past them. Each step charges the event's
// meter, and past its budget every selector may select everything.
#include <litehtml.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/htmlayout/render.h"
#include "platform/htmlayout/tree.h"

namespace htmlengine {

class LitehtmlSelector {
 public:
  litehtml::css sheet;
};

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Attributes whose value the copy writes otherwise than the tree holds it (lengths.cpp's
// clamped_attribute, the spans and a list's start, a text field's value left out).
bool rewritten(const std::string& name) {
  static const char* const kRewritten[] = {"style",       "width",   "height", "border", "cellspacing",
                                           "cellpadding", "size",    "hspace", "vspace", "color",
                                           "bgcolor",     "align",   "valign", "face",   "background",
                                           "colspan",     "rowspan", "start",  "value"};
  for (const char* r : kRewritten)
    if (name == r) return true;
  return name.rfind("hl-", 0) == 0;
}

// What is asked of a selector on an element (LitehtmlMatching): whether it may select the element,
// some element around it, or some element before it among its siblings.
enum Asked : uintptr_t { kSelects = 0, kAround = 1, kBefore = 2 };

// An attribute's value as the copy writes it, where the copy writes it as the tree holds it.
std::string copied_value(const std::u16string& value) {
  for (const char16_t c : value)
    if (c >= 0x300) return to_utf8(stream_safe(value));
  return to_utf8(value);
}

// Whether one compound may select `n`. `boxes`, given for the compound on the right, gets the boxes
// its pseudo-elements name (kSelectsBefore, kSelectsAfter), which the rule styles in place of the
// element; in the compounds to its left litehtml passes over them.
bool compound_may_select(const litehtml::css_element_selector& c, const Node* n, const LitehtmlMatching& m,
                         unsigned* boxes) {
  if (!spend(1) || n->is_text) return false;
  if (!c.m_tag.empty() && c.m_tag != "*" && c.m_tag != n->tag && c.m_tag != "hl-" + n->tag &&
      c.m_tag != kFlatPrefix + n->tag)
    return false;
  for (const litehtml::css_attribute_selector& a : c.m_attrs) {
    if (a.condition == litehtml::select_pseudo_class) continue;  // what it selects is not known here
    if (a.condition == litehtml::select_pseudo_element) {
      if (a.val != "before" && a.val != "after") return false;
      if (boxes) *boxes |= a.val == "after" ? kSelectsAfter : kSelectsBefore;
      continue;
    }
    const std::string& name = a.attribute;
    if (name.rfind(kHTMLayoutStateAttributePrefix, 0) == 0) {
      if (m.any_state()) continue;
      const unsigned state =
          state_of_pseudo(name.substr(std::string_view(kHTMLayoutStateAttributePrefix).size()));
      if (!state || (n->state & state) != state) return false;
      continue;
    }
    const std::u16string* given = attribute(n, name);
    if (rewritten(name)) continue;  // the copy may write it, with any value
    if (!given) return false;
    if (a.condition == litehtml::select_exists) continue;
    // A test reads the value through.
    const std::string value = copied_value(stepped(*given));
    switch (a.condition) {
      case litehtml::select_equal:
        if (name == "class") {
          const std::vector<std::string_view> classes = css_split(value, " ", "\"");
          for (const std::string& wanted : a.class_val) {
            bool found = false;
            for (const std::string_view has : classes) found = found || equal_ignoring_case(wanted, has);
            if (!found) return false;
          }
        } else if (!equal_ignoring_case(a.val, value)) {
          return false;
        }
        break;
      case litehtml::select_contain_str:
        if (value.find(a.val) == std::string::npos) return false;
        break;
      case litehtml::select_start_str:
      case litehtml::select_end_str:  // litehtml's own test of the end holds only for a start
        if (value.compare(0, a.val.size(), a.val) != 0) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool may_select(const litehtml::css_selector& s, const Node* n, LitehtmlMatching& m, unsigned* boxes);

const Node* parent_of(const Node* n) { return n->parent; }

// Whether `left` may select some element `next` leads to from `n` (its parent, or the element before
// it), the answer kept for each element walked: a walk stops at the first element whose answer is
// known.
bool some(const litehtml::css_selector& left, const Node* n, LitehtmlMatching& m, Asked asked,
          const Node* (*next)(const Node*)) {
  if (const int known = m.find(&left, asked, n); known >= 0) return known;
  std::vector<const Node*> walked{n};
  bool found = false;
  for (const Node* p = next(n); p && spend(1); p = next(p)) {
    if (may_select(left, p, m, nullptr)) {
      found = true;
      break;
    }
    if (const int known = m.find(&left, asked, p); known >= 0) {
      found = known;
      break;
    }
    walked.push_back(p);
  }
  if (spent_out()) return true;
  for (const Node* w : walked) m.keep(&left, asked, w, found);
  return found;
}

// Whether `s` may select `n`: the answer of a selector to the left of another kept for the walk
// (litehtml's walk up the parents and over the siblings before reaches one element for one selector
// along many paths). Past the event's budget, it may.
bool may_select(const litehtml::css_selector& s, const Node* n, LitehtmlMatching& m, unsigned* boxes) {
  if (!boxes)
    if (const int known = m.find(&s, kSelects, n); known >= 0) return known;
  bool found = compound_may_select(s.m_right, n, m, boxes);
  if (found && s.m_left) {
    const litehtml::css_selector& left = *s.m_left;
    switch (s.m_combinator) {
      case litehtml::combinator_child:
        found = n->parent && may_select(left, n->parent, m, nullptr);
        break;
      case litehtml::combinator_adjacent_sibling: {
        const Node* before = previous_element(n);
        found = before && may_select(left, before, m, nullptr);
        break;
      }
      case litehtml::combinator_general_sibling:
        found = some(left, n, m, kBefore, previous_element);
        break;
      default:
        found = some(left, n, m, kAround, parent_of);
        break;
    }
  }
  if (spent_out()) return true;
  if (!boxes) m.keep(&s, kSelects, n, found);
  return found;
}

}  // namespace

int LitehtmlMatching::find(const void* selector, uintptr_t asked, const hl_element* n) const {
  spend(1);
  const auto found = answers_.find({reinterpret_cast<uintptr_t>(selector) | asked, n});
  return found == answers_.end() ? -1 : found->second;
}

void LitehtmlMatching::keep(const void* selector, uintptr_t asked, const hl_element* n, bool found) {
  // At most kMaxKeptMatches of them; one kept costs what making its entry takes.
  if (answers_.size() < kMaxKeptMatches && spend(4))
    answers_.emplace(std::pair{reinterpret_cast<uintptr_t>(selector) | asked, n}, found);
}

size_t LitehtmlMatching::KeyHash::operator()(const std::pair<uintptr_t, const hl_element*>& k) const {
  return std::hash<uintptr_t>()(k.first) * 31 + std::hash<const void*>()(k.second);
}

std::shared_ptr<const LitehtmlSelector> litehtml_selector(const std::string& selector) {
  auto out = std::make_shared<LitehtmlSelector>();
  spend(scan_steps(selector.size()));
  // As the copy's style sheet writes the rule (rules_css) and litehtml reads it.
  out->sheet.parse_stylesheet((layout_selector(selector) + " {}").c_str(), "", nullptr, nullptr);
  return out;
}

const LitehtmlSelector& litehtml_selector_of(const StyleRule& rule) {
  if (!rule.litehtml) rule.litehtml = litehtml_selector(rule.selector);
  return *rule.litehtml;
}

unsigned litehtml_may_select(const LitehtmlSelector& s, const Node* n, LitehtmlMatching& m) {
  unsigned selects = 0;
  for (const litehtml::css_selector::ptr& one : s.sheet.selectors()) {
    unsigned boxes = 0;
    if (!may_select(*one, n, m, &boxes)) continue;
    // litehtml styles the box after the content where a selector names both.
    selects |= boxes & kSelectsAfter ? kSelectsAfter : boxes ? kSelectsBefore : kSelectsElement;
  }
  // Past the event's budget, all of it.
  return spent_out() ? kSelectsElement | kSelectsBefore | kSelectsAfter : selects;
}

unsigned litehtml_may_select(const LitehtmlSelector& s, const Node* n, bool any_state) {
  LitehtmlMatching m(any_state);
  return litehtml_may_select(s, n, m);
}

}  // namespace htmlengine
