// An element's attributes and style, its states and popups, and its content: text, HTML, elements
// created, inserted, deleted and sorted.
#include <algorithm>
#include <unordered_set>

#include "platform/htmlayout/engine_internal.h"
#include "platform/log.h"

using namespace htmlengine;

namespace {

// Stops the timers of the elements of subtrees that leave the view's document: one pass over the
// timers, however many elements leave.
void drop_timers(View* view, const std::vector<Node*>& subtrees) {
  if (!view || view->timers.empty()) return;
  std::vector<Node*> gone;
  for (Node* root : subtrees) all_elements(root, gone);
  const std::unordered_set<const Node*> leaving(gone.begin(), gone.end());
  spend(view->timers.size());
  std::vector<Timer> kept;
  for (const Timer& t : view->timers) {
    if (leaving.count(t.element))
      unuse(t.element);
    else
      kept.push_back(t);
  }
  view->timers = std::move(kept);
}

void remove_content(Node* n) {
  const auto kids = n->nodes;
  // A behaviour told it is detached may take others out itself.
  Holder hold;
  for (Node* c : kids) hold.add(c);
  for (Node* c : kids) detach_behaviors(c);
  drop_timers(view_of(n), kids);
  for (Node* c : kids) release_subtree(c);
}

size_t node_position_of_element_index(const Node* parent, unsigned index) {
  unsigned seen = 0;
  for (size_t i = 0; i < parent->nodes.size(); ++i) {
    if (parent->nodes[i]->is_text) continue;
    if (seen++ == index) return i;
  }
  return parent->nodes.size();
}

}  // namespace

// --- attributes ---

HLDOM_RESULT HTMLayoutGetAttributeByName(HELEMENT he, const char* name, const char16_t** value) {
  *value = nullptr;
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  const std::u16string* v = attribute(n, lower(name));
  *value = v ? v->c_str() : nullptr;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetAttributeByName(HELEMENT he, const char* name, const char16_t* value) {
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  std::u16string v = from_wide(value);
  // It forgets the styles the attribute may change.
  set_attribute(n, lower(name), value ? &v : nullptr);
  relayout(n->view);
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

HLDOM_RESULT HTMLayoutSetStyleAttribute(HELEMENT he, const char* name, const char16_t* value) {
  CHECK_ELEMENT(he);
  if (!name) return HLDOM_INVALID_PARAMETER;
  if (value)
    n->style_set[lower(name)] = value;
  else
    n->style_set.erase(lower(name));
  // Its own declarations go, with what the element's style gives all inside it.
  restyle_around(n->view, {n});
  relayout(n->view);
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
  if ((set & STATE_FOCUS) && view) {
    set_focus(view, n);
  } else if ((clear & STATE_FOCUS) && view && view->focus == n) {
    set_focus(view, nullptr);
  }
  set &= ~STATE_FOCUS;
  clear &= ~STATE_FOCUS;
  const unsigned was = n->state;
  n->state = (n->state & ~clear) | set;
  states_changed(view, was ^ n->state, {n});
  relayout(view);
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
  for (Node* p = n; p; p = p->parent)
    if (p->state & STATE_DISABLED) return HLDOM_OK;
  *enabled = 1;
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutShowPopup(HELEMENT popup, HELEMENT anchor, unsigned) {
  CHECK_ELEMENT(popup);
  Node* a = element(anchor);
  n->state |= STATE_SHOWN_POPUP;
  if (a) a->state |= STATE_POPUP;
  states_changed(n->view, STATE_SHOWN_POPUP | STATE_POPUP,
                 a ? std::vector<const Node*>{n, a} : std::vector<const Node*>{n});
  relayout(n->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutHidePopup(HELEMENT popup) {
  CHECK_ELEMENT(popup);
  n->state &= ~STATE_SHOWN_POPUP;
  std::vector<const Node*> changed{n};
  // The owner is the element whose popup this is: an ancestor holding the owner bit.
  for (Node* p = n->parent; p; p = p->parent)
    if (p->state & STATE_POPUP) {
      p->state &= ~STATE_POPUP;
      changed.push_back(p);
      break;
    }
  states_changed(n->view, STATE_SHOWN_POPUP | STATE_POPUP, changed);
  relayout(n->view);
  return HLDOM_OK;
}

// --- content ---

HLDOM_RESULT HTMLayoutGetElementInnerText16(HELEMENT he, char16_t** text, unsigned* length) {
  *text = nullptr;
  *length = 0;
  CHECK_ELEMENT(he);
  n->text_out = inner_text(n);
  *text = n->text_out.data();
  *length = static_cast<unsigned>(n->text_out.size());
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutSetElementInnerText16(HELEMENT he, const char16_t* text, unsigned length) {
  CHECK_ELEMENT(he);
  Holder hold;
  hold.add(n);
  remove_content(n);
  if (text && length) {
    Node* t = new_node();
    t->is_text = true;
    t->text.assign(text, length);
    append_node(n, t, 0);
  }
  // Taking the content out and putting the text in forgot the styles that depend on them.
  relayout(n->view);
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
  std::vector<Node*> parsed = parse_fragment(html_of(html, size), n->tag, &refused);
  // What is replaced does not count against what the document may hold.
  const size_t at = where == SIH_APPEND_AFTER_LAST ? n->nodes.size() : 0;
  if (refused.empty())
    refused = fits(n, parsed, where == SIH_REPLACE_CONTENT ? n->nodes : std::vector<Node*>{}, at);
  if (!refused.empty()) {
    for (Node* c : parsed) release_subtree(c);
    plat::LogWarning("htmlayout", "content is refused: %s", refused.c_str());
    return HLDOM_INVALID_PARAMETER;
  }
  if (where == SIH_REPLACE_CONTENT) remove_content(n);
  size_t place = where == SIH_INSERT_AT_START ? 0 : n->nodes.size();
  for (Node* c : parsed) append_node(n, c, place++);
  // What the check counted holds unless behaviours told of the content replaced changed the
  // document meanwhile (it is counted whole again then).
  if (where != SIH_REPLACE_CONTENT) checked_in(n->view);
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
  const Spending event(parent->view);
  for (Node* p = parent; p; p = p->parent)
    if (p == n) return HLDOM_INVALID_PARAMETER;  // into its own subtree
  // An element moved within its document is counted there already. Its place is found before it
  // leaves its parent: what stands after it then stands after it at its new place too.
  const std::string refused = fits(parent, {n}, {n}, node_position_of_element_index(parent, index));
  if (!refused.empty()) {
    plat::LogWarning("htmlayout", "an element is not inserted: %s", refused.c_str());
    return HLDOM_INVALID_PARAMETER;
  }
  Holder hold;
  hold.add(n);
  if (n->parent) {
    auto& sib = n->parent->nodes;
    sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
    n->parent = nullptr;
  }
  append_node(parent, n, node_position_of_element_index(parent, index));
  checked_in(parent->view);
  if (parent->view) attach_behaviors(parent->view, n);
  invalidate(parent->view);
  return HLDOM_OK;
}

HLDOM_RESULT HTMLayoutDeleteElement(HELEMENT he) {
  CHECK_ELEMENT(he);
  View* view = n->view;
  if (view && view->root == n) return HLDOM_INVALID_PARAMETER;
  Holder hold;
  hold.add(n);
  Node* parent = n->parent;
  if (parent) {
    // Only this child goes: its siblings stay.
    detach_behaviors(n);
    drop_timers(view, {n});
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
  end = std::min<unsigned>(end, static_cast<unsigned>(kids.size()));
  if (first >= end) return HLDOM_OK;
  std::stable_sort(kids.begin() + first, kids.begin() + end,
                   [&](Node* a, Node* b) { return cmp(a, b, param) < 0; });
  size_t k = 0;
  for (Node*& slot : n->nodes)
    if (!slot->is_text) slot = kids[k++];
  reshaped(n->view);
  invalidate(n->view);
  return HLDOM_OK;
}
