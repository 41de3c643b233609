// The element tree: nodes and their reference counts, parsing with gumbo, serialising and text.
#include "platform/htmlayout/tree.h"

#include <gumbo.h>

#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace htmlengine {

namespace {

// Every node not yet freed: a handle is checked against it before use, so a stale handle is
// refused rather than followed.
std::unordered_set<const Node*>& live_nodes() {
  static std::unordered_set<const Node*> nodes;
  return nodes;
}
size_t g_uses = 0;

void free_if_unowned(Node* n) {
  if (n->in_tree || n->uses > 0) return;
  // Its children were owned through it (an element built and never inserted).
  for (Node* c : n->nodes) {
    c->parent = nullptr;
    c->in_tree = false;
    free_if_unowned(c);
  }
  live_nodes().erase(n);
  ValueClear(&n->value);
  delete n;
}

bool is_void(const std::string& tag) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::any_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return tag == v; });
}

std::string tag_name(const GumboElement& el) {
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  size_t end = name.find_first_of(" \t\r\n/>");
  return lower(name.substr(0, end));
}

// A tree being built from the parser's output, and whether it is past what a document may hold.
struct Building {
  size_t elements = 0;
  std::string refused;
};

Node* make_node(const GumboNode* g, Building& b) {
  if (g->type == GUMBO_NODE_TEXT || g->type == GUMBO_NODE_WHITESPACE || g->type == GUMBO_NODE_CDATA) {
    Node* t = new_node();
    t->is_text = true;
    t->text = from_utf8(g->v.text.text);
    spend(scan_steps(t->text.size()));
    return t;
  }
  if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE) return nullptr;
  const GumboElement& el = g->v.element;
  if (++b.elements > kHTMLayoutMaxElements && b.refused.empty())
    b.refused = "more than " + std::to_string(kHTMLayoutMaxElements) + " elements";
  if (el.attributes.length > kHTMLayoutMaxAttributes && b.refused.empty())
    b.refused = "more than " + std::to_string(kHTMLayoutMaxAttributes) + " attributes on one element";
  Node* n = new_node();
  n->tag = tag_name(el);
  spend(1 + el.attributes.length);
  for (unsigned i = 0; i < el.attributes.length && i < kHTMLayoutMaxAttributes; ++i) {
    auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    n->attrs.emplace_back(lower(a->name), from_utf8(a->value));
    const auto& [name, value] = n->attrs.back();
    if (!b.refused.empty()) continue;
    if (name == "class" && class_count(value) > kHTMLayoutMaxElementClasses)
      b.refused = "more than " + std::to_string(kHTMLayoutMaxElementClasses) + " classes on one element";
    if (name == "style" && parse_declarations(a->value).size() > kHTMLayoutMaxRuleDeclarations)
      b.refused =
          "a style attribute of more than " + std::to_string(kHTMLayoutMaxRuleDeclarations) + " declarations";
  }
  return n;
}

// What lies inside `el`, in document order, as children of `n` without children of their own.
void append_flat(Node* n, const GumboElement& el, Building& b) {
  std::vector<std::pair<const GumboVector*, unsigned>> stack{{&el.children, 0}};
  while (!stack.empty() && b.refused.empty()) {
    auto& [kids, at] = stack.back();
    if (at == kids->length) {
      stack.pop_back();
      continue;
    }
    auto* g = static_cast<const GumboNode*>(kids->data[at++]);
    if (Node* c = make_node(g, b)) append_node(n, c, n->nodes.size());
    if (g->type == GUMBO_NODE_ELEMENT || g->type == GUMBO_NODE_TEMPLATE)
      stack.push_back({&g->v.element.children, 0});
  }
}

Node* convert(const GumboNode* g, int depth, Building& b);

// The children of a parsed element at `depth` (the root is 1). A table body the parser added on
// its own (the source has rows directly in the table) is left out and its rows go to the table, so
// a table's first child is its first row as the page wrote it.
void append_children(Node* n, const GumboElement& el, int depth, Building& b) {
  // The children at the deepest level allowed hold no elements: what lies below goes beside them.
  if (depth + 1 >= kHTMLayoutMaxDepth) {
    append_flat(n, el, b);
    return;
  }
  for (unsigned i = 0; i < el.children.length && b.refused.empty(); ++i) {
    auto* g = static_cast<const GumboNode*>(el.children.data[i]);
    if (g->type == GUMBO_NODE_ELEMENT && g->v.element.tag == GUMBO_TAG_TBODY &&
        (g->parse_flags & GUMBO_INSERTION_BY_PARSER)) {
      append_children(n, g->v.element, depth, b);
      continue;
    }
    if (Node* c = convert(g, depth + 1, b)) append_node(n, c, n->nodes.size());
  }
}

Node* convert(const GumboNode* g, int depth, Building& b) {
  Node* n = make_node(g, b);
  if (n && !n->is_text) append_children(n, g->v.element, depth, b);
  return n;
}

// A look at the page before the parser builds it: the parser's work grows with the square of the
// nesting and of one element's attributes, so a page past what a document may hold is refused
// before. The scan reads tags as the parser's tokenizer does and follows the elements the parser
// would keep open (end tags, the elements that end their like, void elements), erring towards more.
std::string scan_html(std::string_view h) {
  static const std::unordered_set<std::string> kVoid = {
      "area", "base",  "br",     "col",   "embed", "hr",       "img",     "input", "keygen", "link",
      "meta", "param", "source", "track", "wbr",   "basefont", "bgsound", "frame", "image"};
  static const std::unordered_set<std::string> kRaw = {"script", "style",  "textarea", "title",
                                                       "xmp",    "iframe", "noembed",  "noframes"};
  static const std::unordered_set<std::string> kEndsParagraph = {
      "address",  "article",    "aside",  "blockquote", "center", "details", "dialog", "dir",    "div", "dl",
      "fieldset", "figcaption", "figure", "footer",     "form",   "h1",      "h2",     "h3",     "h4",  "h5",
      "h6",       "header",     "hgroup", "hr",         "main",   "menu",    "nav",    "ol",     "p",   "pre",
      "section",  "summary",    "table",  "ul",         "li",     "dd",      "dt",     "listing"};
  static const std::unordered_set<std::string> kCells = {"td", "th"};
  static const std::unordered_set<std::string> kRows = {"td", "th", "tr"};
  static const std::unordered_set<std::string> kSections = {"td",    "th",    "tr",      "thead",
                                                            "tbody", "tfoot", "caption", "colgroup"};
  static const std::unordered_set<std::string> kRuby = {"rb", "rp", "rt", "rtc"};
  static const std::unordered_set<std::string> kTerms = {"dt", "dd"};
  static const std::unordered_set<std::string> kOptions = {"option", "optgroup"};
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const std::string too_long =
      "a name or attribute longer than " + std::to_string(kHTMLayoutMaxAttributeBytes) + " bytes";
  std::vector<std::string> open;
  size_t elements = 0, foreign = 0, all_attributes = 0, style_rules = 0;
  size_t i = 0;
  while (i < h.size()) {
    i = h.find('<', i);
    if (i == std::string_view::npos) break;
    if (h.compare(i, 4, "<!--") == 0) {
      const size_t e = h.find("-->", i + 4);
      i = e == std::string_view::npos ? h.size() : e + 3;
      continue;
    }
    if (i + 1 < h.size() && (h[i + 1] == '!' || h[i + 1] == '?')) {
      const size_t e = h.find('>', i);
      i = e == std::string_view::npos ? h.size() : e + 1;
      continue;
    }
    const bool closing = i + 1 < h.size() && h[i + 1] == '/';
    size_t p = i + (closing ? 2 : 1);
    if (p >= h.size() || !alpha(h[p])) {
      ++i;  // a "<" of the text
      continue;
    }
    const size_t name_at = p;
    while (p < h.size() && !space(h[p]) && h[p] != '/' && h[p] != '>') ++p;
    const std::string_view tag = h.substr(name_at, p - name_at);
    if (tag.size() > kHTMLayoutMaxAttributeBytes) return too_long;
    const std::string name = lower(std::string(tag));
    size_t attributes = 0;
    for (;;) {
      while (p < h.size() && (space(h[p]) || h[p] == '/')) ++p;
      if (p >= h.size() || h[p] == '>') break;
      const size_t attribute_at = p++;  // a name's first character may be "="
      while (p < h.size() && !space(h[p]) && h[p] != '/' && h[p] != '>' && h[p] != '=') ++p;
      if (p - attribute_at > kHTMLayoutMaxAttributeBytes) return too_long;
      ++attributes;
      while (p < h.size() && space(h[p])) ++p;
      if (p < h.size() && h[p] == '=') {
        ++p;
        while (p < h.size() && space(h[p])) ++p;
        size_t length = 0;
        if (p < h.size() && (h[p] == '"' || h[p] == '\'')) {
          const size_t e = h.find(h[p], p + 1);
          length = (e == std::string_view::npos ? h.size() : e) - p - 1;
          p = e == std::string_view::npos ? h.size() : e + 1;
        } else {
          const size_t value_at = p;
          while (p < h.size() && !space(h[p]) && h[p] != '>') ++p;
          length = p - value_at;
        }
        if (length > kHTMLayoutMaxAttributeBytes) return too_long;
      }
    }
    const bool self_closing = p < h.size() && p > name_at && h[p - 1] == '/';
    i = p < h.size() ? p + 1 : h.size();
    if (closing) {
      for (size_t k = open.size(); k-- > 0;) {
        if (open[k] != name) continue;
        for (size_t j = k; j < open.size(); ++j) foreign -= open[j] == "svg" || open[j] == "math";
        open.resize(k);
        break;
      }
      continue;
    }
    if (++elements > kHTMLayoutMaxElements)
      return "more than " + std::to_string(kHTMLayoutMaxElements) + " elements";
    if (attributes > kHTMLayoutMaxAttributes)
      return "more than " + std::to_string(kHTMLayoutMaxAttributes) + " attributes on one element";
    if ((all_attributes += attributes) > kHTMLayoutMaxDocumentAttributes)
      return "more than " + std::to_string(kHTMLayoutMaxDocumentAttributes) + " attributes";
    // The open elements that this one ends, as the parser ends them.
    const std::unordered_set<std::string>* ends = nullptr;
    if (name == "li") {
      static const std::unordered_set<std::string> kItems = {"li"};
      ends = &kItems;
    } else if (kTerms.count(name)) {
      ends = &kTerms;
    } else if (name == "option") {
      static const std::unordered_set<std::string> kOption = {"option"};
      ends = &kOption;
    } else if (name == "optgroup") {
      ends = &kOptions;
    } else if (name == "tr") {
      ends = &kRows;
    } else if (kCells.count(name)) {
      ends = &kCells;
    } else if (kSections.count(name)) {
      ends = &kSections;
    } else if (kRuby.count(name)) {
      ends = &kRuby;
    }
    if (ends)
      while (!open.empty() && ends->count(open.back())) open.pop_back();
    if (kEndsParagraph.count(name))
      while (!open.empty() && open.back() == "p") open.pop_back();
    const bool pushed = !kVoid.count(name) && name != "html" && name != "head" && name != "body" &&
                        !(self_closing && (foreign > 0 || name == "svg" || name == "math"));
    if (pushed) {
      open.push_back(name);
      foreign += name == "svg" || name == "math";
      // html and body hold everything
      if (int(open.size()) + 2 > kHTMLayoutMaxDepth)
        return "elements nested deeper than " + std::to_string(kHTMLayoutMaxDepth);
    }
    // In HTML (not inside svg or math, where they are elements as any other) their text holds no
    // tags: on to their end tag, which the tokenizer takes only where a blank, '/' or '>' follows
    // the name ("</stylex" is text).
    if (kRaw.count(name) && foreign == 0) {
      const size_t text_at = i;
      for (size_t e = i;; e += 2) {
        e = h.find("</", e);
        if (e == std::string_view::npos) {
          i = h.size();
          break;
        }
        const size_t after = e + 2 + name.size();
        if (after < h.size() && lower(std::string(h.substr(e + 2, name.size()))) == name &&
            (space(h[after]) || h[after] == '/' || h[after] == '>')) {
          i = e;
          break;
        }
      }
      if (name == "style") {
        const std::string why = scan_style_sheet(h.substr(text_at, i - text_at), style_rules);
        if (!why.empty()) return why;
      }
    }
    if (name == "plaintext") break;  // the rest is text
  }
  return {};
}

}  // namespace

void escape_html(std::string& out, const std::u16string& text, bool attribute) {
  out += HTMLayoutEscapeHtml(text, attribute);
}

namespace {

void serialize_into(std::string& out, const Node* n) {
  if (n->is_text) {
    const Node* p = n->parent;
    if (p && (p->tag == "style" || p->tag == "script"))
      out += to_utf8(n->text);
    else
      escape_html(out, n->text, false);
    return;
  }
  out += '<' + n->tag;
  for (const auto& [name, value] : n->attrs) {
    out += ' ' + name + "=\"";
    escape_html(out, value, true);
    out += '"';
  }
  out += '>';
  if (is_void(n->tag)) return;
  for (const Node* c : n->nodes) serialize_into(out, c);
  out += "</" + n->tag + '>';
}

void text_into(std::u16string& out, const Node* n) {
  if (n->is_text) {
    out += n->text;
    return;
  }
  if (n->tag == "style" || n->tag == "script") return;
  if (n->tag == "br") out += u'\n';
  for (const Node* c : n->nodes) text_into(out, c);
}

}  // namespace

bool alive(const Node* n) { return n && live_nodes().count(n) != 0; }

Node* new_node() {
  Node* n = new Node;
  live_nodes().insert(n);
  return n;
}

void use(Node* n) {
  ++n->uses;
  ++g_uses;
}

void unuse(Node* n) {
  if (n->uses == 0) return;
  --n->uses;
  --g_uses;
  free_if_unowned(n);
}

void hold(Node*& slot, Node* n) {
  if (slot == n) return;
  if (n) use(n);
  Node* old = slot;
  slot = n;
  if (old) unuse(old);
}

size_t uses_held() { return g_uses; }
size_t nodes_alive() { return live_nodes().size(); }

void release_subtree(Node* n) {
  // Text leaving changes no selector's choice but its parent's emptiness.
  if (n->is_text) text_changed(n->view, n->parent);
  if (n->parent) {
    auto& siblings = n->parent->nodes;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
  }
  std::vector<Node*> all{n};
  for (size_t i = 0; i < all.size(); ++i)
    for (Node* c : all[i]->nodes) all.push_back(c);
  for (Node* x : all) {
    if (!n->is_text) reshaped(x->view);
    x->parent = nullptr;
    x->nodes.clear();
    if (x->view && !x->is_text) {
      --x->view->elements;
      x->view->attributes -= x->attrs.size();
    }
    x->view = nullptr;
    x->in_tree = false;
  }
  for (Node* x : all) free_if_unowned(x);
}

std::vector<Node*> element_children(const Node* n) {
  std::vector<Node*> out;
  for (Node* c : n->nodes)
    if (!c->is_text) out.push_back(c);
  return out;
}

Node* element_parent(const Node* n) { return n->parent; }

size_t place_of(const Node* n) {
  const std::vector<Node*>& nodes = n->parent->nodes;
  if (n->place < nodes.size() && nodes[n->place] == n) return n->place;
  spend(scan_steps(nodes.size()));
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->place = i;
  return n->place < nodes.size() && nodes[n->place] == n ? n->place : std::string::npos;
}

const Node* previous_element(const Node* n) {
  if (!n->parent) return nullptr;
  const std::vector<Node*>& nodes = n->parent->nodes;
  const size_t at = place_of(n);
  for (size_t i = at == std::string::npos ? 0 : at; i-- > 0 && spend(1);)
    if (!nodes[i]->is_text) return nodes[i];
  return nullptr;
}

void append_node(Node* parent, Node* child, size_t at) {
  if (child->is_text)
    text_changed(parent->view, parent);
  else
    reshaped(parent->view);
  at = std::min(at, parent->nodes.size());
  parent->nodes.insert(parent->nodes.begin() + at, child);
  child->parent = parent;
  child->in_tree = true;
  set_view(child, parent->view);
}

void set_view(Node* root, View* view) {
  // A subtree's nodes are in one view (a document's, or none): when its root is there already, so
  // is the rest, and a tree built from the bottom up is not walked again at each level.
  if (root->view == view) return;
  // Text moved changes no selector's choice (append_node and release_subtree tell its parent).
  if (!root->is_text) {
    reshaped(view);
    reshaped(root->view);
  }
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (!n->is_text) {
      if (n->view) {
        --n->view->elements;
        n->view->attributes -= n->attrs.size();
      }
      if (view) {
        ++view->elements;
        view->attributes += n->attrs.size();
      }
    }
    n->view = view;
    stack.insert(stack.end(), n->nodes.begin(), n->nodes.end());
  }
}

Extent extent(const Node* root) {
  Extent e;
  std::vector<const Node*> stack{root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    spend(1);
    if (n->is_text) continue;
    ++e.elements;
    e.attributes += n->attrs.size();
    stack.insert(stack.end(), n->nodes.begin(), n->nodes.end());
  }
  return e;
}

std::string fits(const Node* parent, const std::vector<Node*>& added, const std::vector<Node*>& leaving,
                 size_t at) {
  int depth = 0;  // of the parent: the root is 1
  for (const Node* p = parent; p; p = p->parent) ++depth;
  int height = 0;
  Extent adding;
  for (const Node* root : added) {
    const Extent e = extent(root);
    adding.elements += e.elements;
    adding.attributes += e.attributes;
    std::vector<std::pair<const Node*, int>> stack{{root, 1}};
    while (!stack.empty()) {
      const auto [n, level] = stack.back();
      stack.pop_back();
      spend(1);
      if (n->is_text) continue;
      height = std::max(height, level);
      for (const Node* c : n->nodes) stack.push_back({c, level + 1});
    }
  }
  if (depth + height > kHTMLayoutMaxDepth)
    return "elements nested deeper than " + std::to_string(kHTMLayoutMaxDepth);
  View* view = parent->view;
  if (!view) return {};
  // What the document holds once the content leaving it has gone.
  Extent holds{view->elements, view->attributes};
  for (const Node* root : leaving) {
    if (root->view != view) continue;
    const Extent e = extent(root);
    holds.elements -= std::min(e.elements, holds.elements);
    holds.attributes -= std::min(e.attributes, holds.attributes);
  }
  if (holds.elements + adding.elements > kHTMLayoutMaxElements)
    return "more than " + std::to_string(kHTMLayoutMaxElements) + " elements";
  if (holds.attributes + adding.attributes > kHTMLayoutMaxDocumentAttributes)
    return "more than " + std::to_string(kHTMLayoutMaxDocumentAttributes) + " attributes";
  // The document as it would be, matched with its style rules.
  if (!view->root) return {};
  const std::unordered_set<const Node*> gone(leaving.begin(), leaving.end());
  MatchingShape shape;
  add_matching_shape(shape, view->root, 1, gone);
  // The elements whose siblings before them change: those after the place the content goes, and
  // those after each subtree that leaves, in their parents, with all they hold.
  auto after = [&](const Node* in, size_t from) {
    std::vector<const Node*> stack;
    for (size_t i = from; i < in->nodes.size(); ++i)
      if (!gone.count(in->nodes[i])) stack.push_back(in->nodes[i]);
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      spend(1);
      if (n->is_text) continue;
      shape.resiblinged.insert(n);
      stack.insert(stack.end(), n->nodes.begin(), n->nodes.end());
    }
  };
  after(parent, at);
  for (const Node* root : leaving)
    if (root->parent && root->view == view) {
      const auto& nodes = root->parent->nodes;
      after(root->parent, size_t(std::find(nodes.begin(), nodes.end(), root) - nodes.begin()));
    }
  std::vector<Node*> children = parent->nodes;
  // The inline elements the added content lies in.
  int inlines = 0;
  for (const Node* up = parent; up; up = up->parent) inlines += lays_out_inline(up);
  shape.first_added = shape.elements.size();
  shape.added_under = parent;
  for (Node* root : added) {
    add_matching_shape(shape, root, depth + 1, {}, inlines);
    shape.added_roots.push_back(root);
    children.push_back(root);
  }
  shape.siblings = std::max(shape.siblings, layout_children(children, gone));
  // Counted over what the last check counted, when nothing changed since.
  if (view->tally_generation == view->generation) shape.prior = &view->tally;
  SelectorTally tally;
  shape.tally = &tally;
  std::string refused = matching_fits(view->rules, shape);
  view->checked.reset();
  if (refused.empty() && !tally.selected.empty()) view->checked = std::move(tally);
  return refused;
}

void checked_in(View* view) {
  if (!view || !view->checked) return;
  view->tally = std::move(*view->checked);
  view->tally_generation = view->generation;
  view->checked.reset();
}

const std::u16string* attribute(const Node* n, const std::string& name) {
  for (const auto& [k, v] : n->attrs)
    if (k == name) return &v;
  return nullptr;
}

void set_attribute(Node* n, const std::string& name, const std::u16string* value) {
  View* view = n->view;
  n->classes_known = false;
  if (view && view->styled_attributes.count(name)) {
    // A selector may select otherwise now.
    restyle_around(view, {n});
    ++view->generation;
  } else if (view && name == "style") {
    restyle_around(view, {n});
  } else if (view) {
    // No selector reads it: only what was worked out of the element's own attributes goes (the
    // content an "attr()" generates).
    forget_styles(view, n);
  }
  auto it = std::find_if(n->attrs.begin(), n->attrs.end(), [&](const auto& a) { return a.first == name; });
  const size_t before = n->attrs.size();
  if (!value) {
    if (it != n->attrs.end()) n->attrs.erase(it);
  } else if (it != n->attrs.end()) {
    it->second = *value;
  } else {
    n->attrs.emplace_back(name, *value);
  }
  if (n->view && !n->is_text) n->view->attributes = n->view->attributes + n->attrs.size() - before;
}

void forget_styles(const View* view, const Node* n) {
  if (const auto c = view->computed.find(n); c != view->computed.end()) {
    view->kept_matches -= std::min(view->kept_matches, c->second.matched.size());
    view->computed.erase(c);
  }
}

void restyle_around(const View* view, const std::vector<const Node*>& changed) {
  if (!view || view->computed.empty()) return;
  std::unordered_set<const Node*> done;
  std::vector<const Node*> stack;
  for (const Node* e : changed) {
    stack.push_back(e);
    if (!e->parent) continue;
    const std::vector<Node*>& siblings = e->parent->nodes;
    auto after = std::find(siblings.begin(), siblings.end(), e);
    spend(scan_steps(siblings.size()));
    if (after != siblings.end()) stack.insert(stack.end(), after + 1, siblings.end());
  }
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    spend(1);
    if (n->is_text || !done.insert(n).second) continue;
    forget_styles(view, n);
    stack.insert(stack.end(), n->nodes.begin(), n->nodes.end());
  }
}

std::string lower(std::string s) { return plat::AsciiLower(s); }

namespace {

bool tag_at(const std::string& html, size_t at, const char* tag) {
  size_t n = std::strlen(tag);
  if (html.size() < at + n || lower(html.substr(at, n)) != tag) return false;
  if (at + n == html.size()) return true;
  char c = html[at + n];
  return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c));
}

// The HTML parser drops a caption outside a table, where pages use it as the title of an item
// (a check-mark list's entries), and whatever a select holds besides options and text; such
// captions and every select are renamed while parsing (tree.h) and get their names back after.
std::string keep_loose_elements(const std::string& html) {
  std::string out;
  int tables = 0;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      bool closing = i + 1 < html.size() && html[i + 1] == '/';
      size_t name = i + (closing ? 2 : 1);
      if (tag_at(html, name, "table")) tables += closing ? -1 : 1;
      const char* tag = tables <= 0 && tag_at(html, name, "caption") ? "caption"
                        : tag_at(html, name, "select")               ? "select"
                                                                     : nullptr;
      if (tag) {
        out += closing ? "</" : "<";
        out += std::strcmp(tag, "caption") == 0 ? kLooseCaption : kLooseSelect;
        i = name + std::strlen(tag) - 1;
        continue;
      }
    }
    out += html[i];
  }
  return out;
}

void restore_names(Node* root) {
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->tag == kLooseCaption) n->tag = "caption";
    if (n->tag == kLooseSelect) n->tag = "select";
    stack.insert(stack.end(), n->nodes.begin(), n->nodes.end());
  }
}

}  // namespace

namespace {

std::string too_many_bytes(size_t size) {
  return size > kHTMLayoutMaxPageBytes ? "more than " + std::to_string(kHTMLayoutMaxPageBytes) + " bytes"
                                       : std::string();
}

// The HTML parser reads a numeric character reference's digits into an int, times 10 or 16 for
// each, with no bound (gumbo's consume_numeric_ref): a run of digits past int is undefined there.
// Any code point past U+10FFFF is U+FFFD to it, so such a run is written as the first number past
// U+10FFFF, which it reads the same way. (In a style or script element, whose text it does not
// read for references, the digits change too; they stand for no character there either.)
std::string bounded_character_references(const std::string& html) {
  constexpr uint64_t kPastUnicode = 0x110000;
  std::string out;
  size_t from = 0;
  for (size_t at = html.find("&#"); at != std::string::npos; at = html.find("&#", at + 2)) {
    size_t i = at + 2;
    const bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
    if (hex) ++i;
    const size_t digits = i;
    uint64_t value = 0;
    for (; i < html.size(); ++i) {
      const auto c = static_cast<unsigned char>(html[i]);
      if (!(hex ? std::isxdigit(c) : std::isdigit(c))) break;
      const uint64_t digit = std::isdigit(c) ? c - '0' : (plat::AsciiLower(static_cast<char>(c)) - 'a' + 10);
      value = std::min(value * (hex ? 16 : 10) + digit, kPastUnicode);
    }
    if (value < kPastUnicode) continue;
    out.append(html, from, digits - from);
    out += hex ? "110000" : "1114112";
    from = i;
    at = i - 2;
  }
  if (from == 0) return html;
  out.append(html, from, std::string::npos);
  return out;
}

// A page parsed into a tree once its size is known to be within the bound.
Node* parse_sized(const std::string& html, std::string* refused) {
  // Scanned as the parser gets it: captions outside tables and selects renamed, numeric character
  // references within what the parser reads.
  const std::string kept = bounded_character_references(keep_loose_elements(html));
  std::string why = scan_html(kept);
  Node* root = nullptr;
  if (why.empty()) {
    // The parser compares some names with the C library's strcasecmp (an input's type, a doctype's
    // identifiers), which follows the locale: it reads the page in the C locale, as under any other.
    GumboOutput* out = nullptr;
    {
      plat::ScopedThreadLocale c_locale("C");
      out = gumbo_parse_with_options(&kGumboDefaultOptions, kept.data(), kept.size());
    }
    Building building;
    root = convert(out->root, 1, building);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    why = building.refused;
  }
  if (!why.empty() && root) {
    release_subtree(root);
    root = nullptr;
  }
  if (refused) *refused = why;
  if (root) restore_names(root);
  return root;
}

}  // namespace

Node* parse_document(const std::string& html, std::string* refused) {
  const std::string why = too_many_bytes(html.size());
  if (why.empty()) return parse_sized(html, refused);
  if (refused) *refused = why;
  return nullptr;
}

// Debian's gumbo has no fragment parser: the fragment is parsed inside a wrapping document that
// puts it in the right context (rows inside a table body, items inside a list) and taken out again.
std::vector<Node*> parse_fragment(const std::string& html, const std::string& context, std::string* refused) {
  if (std::string why = too_many_bytes(html.size()); !why.empty()) {
    if (refused) *refused = why;
    return {};
  }
  std::string open, close, path;
  if (context == "table" || context == "tbody" || context == "thead" || context == "tfoot") {
    open = "<table><tbody>";
    close = "</tbody></table>";
  } else if (context == "tr") {
    open = "<table><tbody><tr>";
    close = "</tr></tbody></table>";
  } else {
    // A select's options parse as they are inside a block too, and so does the other markup a
    // page puts into a list of options (rows with buttons), which a select context would drop.
    open = "<div>";
    close = "</div>";
  }
  Node* doc = parse_sized("<!DOCTYPE html><html><head></head><body>" + open + html + close + "</body></html>",
                          refused);
  if (!doc) return {};
  // The innermost wrapping element: follow the wrapping tags down from <body>.
  Node* at = nullptr;
  for (Node* c : element_children(doc))
    if (c->tag == "body") at = c;
  std::vector<std::string> chain;
  for (size_t i = 0; i < open.size();) {
    size_t end = open.find('>', i);
    chain.push_back(open.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  for (const std::string& tag : chain) {
    Node* next = nullptr;
    if (at)
      for (Node* c : element_children(at))
        if (c->tag == tag && !next) next = c;
    at = next;
  }
  std::vector<Node*> out;
  if (at) {
    out = at->nodes;
    at->nodes.clear();
    for (Node* c : out) c->parent = nullptr;
  }
  release_subtree(doc);
  for (Node* c : out) c->in_tree = false;
  return out;
}

std::string serialize(const Node* n, bool outer) {
  std::string out;
  if (outer) {
    serialize_into(out, n);
  } else {
    for (const Node* c : n->nodes) serialize_into(out, c);
  }
  return out;
}

std::u16string inner_text(const Node* n) {
  std::u16string out;
  text_into(out, n);
  return out;
}

std::string style_text(const Node* n) {
  std::string out;
  if (n->tag == "style") {
    for (const Node* c : n->nodes)
      if (c->is_text) out += to_utf8(c->text) + "\n";
    return out;
  }
  for (const Node* c : n->nodes)
    if (!c->is_text) out += style_text(c);
  return out;
}

std::u16string from_utf8(const std::string& s) { return plat::Utf8ToU16(s); }

std::string to_utf8(const std::u16string& s) { return plat::U16ToUtf8(s); }

}  // namespace htmlengine

std::string HTMLayoutEscapeHtml(std::u16string_view text, bool attribute) {
  std::string out;
  for (char c : plat::U16ToUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\'':
        out += attribute ? "&#39;" : "'";
        break;
      default:
        out += c;
    }
  }
  return out;
}
