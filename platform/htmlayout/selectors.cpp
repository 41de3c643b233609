// CSS selectors over the engine's own tree, and the style rules read from the document's sheets.
// Selectors: type and "*", #id, .class, [a], [a=v] (also ==, ~=, ^=, $=, *=, |=), pseudo-classes
// for the element states and :root, :first-child, :last-child, :empty, :not(simple); combinators
// descendant, ">", "+", "~"; lists with ",".
#include "platform/htmlayout/tree.h"

#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>

namespace htmlengine {

namespace {

// A cell's span as it counts in the table's spacing: a number from 1 (what litehtml takes for
// anything else) to the most the copy clamps it to.
double span_count(const std::u16string& value, bool columns) {
  const double v = plat::ParseDoubleC(to_utf8(value));
  return v >= 1 ? std::min(v, double(columns ? kHTMLayoutMaxColspan : kHTMLayoutMaxRowspan)) : 1;
}

struct AttrTest {
  std::string name;
  std::string op;  // "" = present
  std::u16string value;
};

struct Compound {
  std::string tag;  // empty = any
  std::vector<std::string> ids, classes, pseudos;
  std::vector<AttrTest> attrs;
  std::vector<Compound> negated;
  char combinator = 0;  // how it relates to the compound on its left: ' ', '>', '+', '~'
  unsigned specificity() const {
    unsigned s = static_cast<unsigned>(ids.size()) * 65536u +
                 static_cast<unsigned>(classes.size() + attrs.size() + pseudos.size()) * 256u +
                 (tag.empty() ? 0 : 1);
    for (const Compound& n : negated) s += n.specificity();
    return s;
  }
};

struct Complex {
  std::vector<Compound> parts;  // left to right
};

struct Parser {
  const std::string& s;
  size_t i = 0;
  bool failed = false;

  bool at_end() const { return i >= s.size(); }
  char peek() const { return at_end() ? 0 : s[i]; }
  void skip_ws() {
    while (!at_end() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  }
  std::string ident() {
    size_t b = i;
    while (!at_end() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_' ||
                         static_cast<unsigned char>(s[i]) >= 0x80))
      ++i;
    if (b == i) failed = true;
    return s.substr(b, i - b);
  }
  std::string value() {
    char q = peek();
    if (q == '"' || q == '\'') {
      // A quoted value; a backslash takes the next character as it is.
      std::string v;
      for (++i; i < s.size() && s[i] != q; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        v += s[i];
      }
      if (i >= s.size()) {
        failed = true;
        return {};
      }
      ++i;
      return v;
    }
    size_t b = i;
    while (!at_end() && s[i] != ']' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(b, i - b);
  }

  bool compound(Compound& c) {
    bool any = false;
    if (peek() == '*') {
      ++i;
      any = true;
    } else if (std::isalpha(static_cast<unsigned char>(peek()))) {
      c.tag = lower(ident());
      any = true;
    }
    while (!failed && !at_end()) {
      char ch = peek();
      if (ch == '#') {
        ++i;
        c.ids.push_back(ident());
      } else if (ch == '.') {
        ++i;
        c.classes.push_back(ident());
      } else if (ch == '[') {
        ++i;
        skip_ws();
        AttrTest a;
        a.name = lower(ident());
        skip_ws();
        if (peek() != ']') {
          size_t b = i;
          while (!at_end() && std::strchr("=~^$*|", s[i])) ++i;
          a.op = s.substr(b, i - b);
          if (a.op == "==") a.op = "=";
          if (a.op.empty()) failed = true;
          skip_ws();
          a.value = from_utf8(value());
          skip_ws();
        }
        if (peek() != ']') failed = true;
        ++i;
        c.attrs.push_back(a);
      } else if (ch == ':') {
        ++i;
        if (peek() == ':') ++i;
        std::string name = lower(ident());
        if (name == "not" && peek() == '(') {
          ++i;
          skip_ws();
          Compound n;
          compound(n);
          skip_ws();
          if (peek() != ')') failed = true;
          ++i;
          c.negated.push_back(n);
        } else {
          c.pseudos.push_back(name);
        }
      } else {
        break;
      }
      any = true;
    }
    if (!any) failed = true;
    return !failed;
  }

  bool complex(Complex& out) {
    skip_ws();
    Compound c;
    if (!compound(c)) return false;
    out.parts.push_back(c);
    for (;;) {
      size_t before = i;
      skip_ws();
      if (at_end() || peek() == ',') return true;
      char comb = ' ';
      if (std::strchr(">+~", peek())) {
        comb = peek();
        ++i;
        skip_ws();
      } else if (before == i) {
        failed = true;
        return false;
      }
      Compound next;
      if (!compound(next)) return false;
      next.combinator = comb;
      out.parts.push_back(next);
    }
  }
};

bool has_class(const Node* n, const std::string& cls) {
  const std::u16string* v = attribute(n, "class");
  if (!v) return false;
  std::string all = to_utf8(*v);
  size_t i = 0;
  while (i < all.size()) {
    while (i < all.size() && std::isspace(static_cast<unsigned char>(all[i]))) ++i;
    size_t b = i;
    while (i < all.size() && !std::isspace(static_cast<unsigned char>(all[i]))) ++i;
    if (i > b && all.compare(b, i - b, cls) == 0 && i - b == cls.size()) return true;
  }
  return false;
}

bool attr_matches(const Node* n, const AttrTest& a) {
  const std::u16string* v = attribute(n, a.name);
  if (!v) return false;
  const std::u16string& x = a.value;
  if (a.op.empty()) return true;
  if (a.op == "=") return *v == x;
  if (a.op == "^=") return !x.empty() && v->compare(0, x.size(), x) == 0;
  if (a.op == "$=")
    return !x.empty() && v->size() >= x.size() && v->compare(v->size() - x.size(), x.size(), x) == 0;
  if (a.op == "*=") return !x.empty() && v->find(x) != std::u16string::npos;
  if (a.op == "|=") return *v == x || v->compare(0, x.size() + 1, x + u"-") == 0;
  if (a.op == "~=") {
    size_t i = 0;
    while (i <= v->size()) {
      size_t e = v->find(u' ', i);
      if (e == std::u16string::npos) e = v->size();
      if (v->compare(i, e - i, x) == 0 && e - i == x.size()) return true;
      i = e + 1;
    }
  }
  return false;
}

bool pseudo_matches(const Node* n, const std::string& p, const Node* scope) {
  if (p == "root") return n == scope;
  if (p == "first-child" || p == "last-child") {
    if (!n->parent) return false;
    auto kids = element_children(n->parent);
    return !kids.empty() && (p == "first-child" ? kids.front() : kids.back()) == n;
  }
  if (p == "empty") return n->nodes.empty();
  if (p == "enabled") return !(n->state & STATE_DISABLED);
  unsigned bit = state_of_pseudo(p);
  return bit != 0 && (n->state & bit) == bit;
}

bool compound_matches(const Compound& c, const Node* n, const Node* scope) {
  if (n->is_text) return false;
  if (!c.tag.empty() && c.tag != n->tag) return false;
  for (const std::string& id : c.ids) {
    const std::u16string* v = attribute(n, "id");
    if (!v || to_utf8(*v) != id) return false;
  }
  for (const std::string& cls : c.classes)
    if (!has_class(n, cls)) return false;
  for (const AttrTest& a : c.attrs)
    if (!attr_matches(n, a)) return false;
  for (const std::string& p : c.pseudos)
    if (!pseudo_matches(n, p, scope)) return false;
  for (const Compound& neg : c.negated)
    if (compound_matches(neg, n, scope)) return false;
  return true;
}

// The (part, element) pairs of one match found not to match: the walks of descendant and "~"
// combinators reach the same element for the same part along many paths, and each is tried once.
using Failed = std::set<std::pair<size_t, const Node*>>;

// Whether parts[0..k] match with parts[k] on `n`.
bool complex_matches(const Complex& cx, size_t k, const Node* n, const Node* scope, Failed& failed) {
  if (failed.count({k, n})) return false;
  if (!compound_matches(cx.parts[k], n, scope)) return false;
  if (k == 0) return true;
  bool found = false;
  switch (cx.parts[k].combinator) {
    case '>':
      found = n->parent && complex_matches(cx, k - 1, n->parent, scope, failed);
      break;
    case '+': {
      const Node* p = previous_element(n);
      found = p && complex_matches(cx, k - 1, p, scope, failed);
      break;
    }
    case '~':
      for (const Node* p = previous_element(n); p && !found; p = previous_element(p))
        found = complex_matches(cx, k - 1, p, scope, failed);
      break;
    default:
      for (const Node* p = n->parent; p && !found; p = p->parent)
        found = complex_matches(cx, k - 1, p, scope, failed);
      break;
  }
  if (!found) failed.insert({k, n});
  return found;
}

bool complex_matches(const Complex& cx, const Node* n, const Node* scope) {
  Failed failed;
  return complex_matches(cx, cx.parts.size() - 1, n, scope, failed);
}

}  // namespace

class Selector {
 public:
  std::vector<Complex> alternatives;
};

std::shared_ptr<Selector> parse_selector(const std::string& text) {
  auto sel = std::make_shared<Selector>();
  Parser p{text};
  for (;;) {
    Complex cx;
    if (!p.complex(cx)) return nullptr;
    sel->alternatives.push_back(cx);
    p.skip_ws();
    if (p.at_end()) break;
    if (p.peek() != ',') return nullptr;
    ++p.i;
  }
  return sel;
}

bool matches(const Selector& s, const Node* n, const Node* scope) {
  for (const Complex& cx : s.alternatives)
    if (complex_matches(cx, n, scope)) return true;
  return false;
}

bool match_specificity(const Selector& s, const Node* n, const Node* scope, unsigned* specificity) {
  bool any = false;
  for (const Complex& cx : s.alternatives) {
    if (!complex_matches(cx, n, scope)) continue;
    unsigned sp = 0;
    for (const Compound& c : cx.parts) sp += c.specificity();
    if (!any || sp > *specificity) *specificity = sp;
    any = true;
  }
  return any;
}

unsigned state_of_pseudo(const std::string& name) {
  static const std::pair<const char*, unsigned> kStates[] = {
      {"link", STATE_LINK},           {"hover", STATE_HOVER},         {"active", STATE_ACTIVE},
      {"focus", STATE_FOCUS},         {"visited", STATE_VISITED},     {"current", STATE_CURRENT},
      {"checked", STATE_CHECKED},     {"disabled", STATE_DISABLED},   {"readonly", STATE_READONLY},
      {"expanded", STATE_EXPANDED},   {"collapsed", STATE_COLLAPSED}, {"incomplete", STATE_INCOMPLETE},
      {"animating", STATE_ANIMATING}, {"focusable", STATE_FOCUSABLE}, {"anchor", STATE_ANCHOR},
      {"owns-popup", STATE_POPUP},    {"popup", STATE_SHOWN_POPUP},   {"tabfocus", STATE_TABFOCUS},
      {"busy", STATE_BUSY},
  };
  for (const auto& [n, bit] : kStates)
    if (name == n) return bit;
  return 0;
}

// --- style sheets ---

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The index of the "}" that closes the block opened at `open`.
size_t block_end(const std::string& css, size_t open) {
  int depth = 0;
  for (size_t i = open; i < css.size(); ++i) {
    if (css[i] == '{') ++depth;
    if (css[i] == '}' && --depth == 0) return i;
  }
  return css.size();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_declarations(const std::string& block) {
  std::vector<std::pair<std::string, std::string>> out;
  for (CssDeclaration& d : read_declarations(block)) {
    // A declaration holding a brace is dropped: written into the copy litehtml reads, its braces
    // would end the rule there and open rules of their own, which the bounds never counted.
    if (d.name.find_first_of("{}") != std::string::npos || d.value.find_first_of("{}") != std::string::npos)
      continue;
    out.emplace_back(std::move(d.name), written_value(d.value, d.important));
  }
  return out;
}

bool media_applies(const std::string& query, const std::string& media) {
  // "@media a, b and (...)": each item's first word names a media type ("only" aside, "not" before
  // it turning it round); an empty list is all media. The features in brackets are not read.
  if (trim(query).empty()) return true;
  size_t i = 0;
  while (i < query.size()) {
    size_t e = query.find(',', i);
    if (e == std::string::npos) e = query.size();
    std::string item = lower(trim(query.substr(i, e - i)));
    const bool negated = item.rfind("not ", 0) == 0;
    if (negated) item = trim(item.substr(4));
    if (item.rfind("only ", 0) == 0) item = trim(item.substr(5));
    std::string type = item.substr(0, item.find_first_of(" \t("));
    const bool applies = type == "all" || type == media || (type.empty() && !item.empty() && item[0] == '(');
    if (applies != negated) return true;
    i = e + 1;
  }
  return false;
}

std::string scan_style_sheet(std::string_view text, size_t& selectors) {
  const std::string css = strip_comments(text);
  // Whether each open block holds rules (the sheet itself and "@media" blocks) or declarations.
  std::vector<bool> holds_rules{true};
  size_t head = 0;  // where the text before the next "{" began
  for (size_t i = 0; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '{') {
      bool rules = false;
      if (holds_rules.back()) {
        const std::string_view h = std::string_view(css).substr(head, i - head);
        const size_t at = h.find_first_not_of(" \t\r\n");
        if (at != std::string_view::npos && h[at] == '@') {
          rules = lower(std::string(h.substr(at, 6))) == "@media";
        } else if (at != std::string_view::npos) {
          selectors += 1 + static_cast<size_t>(std::count(h.begin(), h.end(), ','));
          if (selectors > kHTMLayoutMaxStyleRules)
            return "more than " + std::to_string(kHTMLayoutMaxStyleRules) + " style rules";
        }
      }
      holds_rules.push_back(rules);
      if (holds_rules.size() - 1 > size_t(kHTMLayoutMaxStyleNesting))
        return "style blocks nested deeper than " + std::to_string(kHTMLayoutMaxStyleNesting);
      head = i + 1;
    } else if (c == '}') {
      if (holds_rules.size() > 1) holds_rules.pop_back();
      head = i + 1;
    }
  }
  return {};
}

// The selectors of a rule's list within the bounds of one selector (all of them, or those left
// once the others are dropped with a line in the log; empty when none is).
std::string selectors_within_bounds(const std::string& head);

std::vector<StyleRule> parse_style_sheet(const std::string& text, unsigned first_order,
                                         const std::string& media) {
  const std::string css = strip_comments(text);
  std::vector<StyleRule> rules;
  unsigned order = first_order;
  size_t i = 0;
  while (i < css.size()) {
    size_t open = css.find('{', i);
    if (open == std::string::npos) break;
    std::string head = trim(css.substr(i, open - i));
    size_t close = block_end(css, open);
    std::string body = css.substr(open + 1, close > open ? close - open - 1 : 0);
    if (!head.empty() && head[0] == '@') {
      // The rules of a media block count for the media they name.
      if (lower(head).rfind("@media", 0) == 0 && media_applies(head.substr(6), media)) {
        auto inner = parse_style_sheet(body, order, media);
        order += static_cast<unsigned>(inner.size());
        rules.insert(rules.end(), inner.begin(), inner.end());
      }
    } else if (!head.empty()) {
      head = selectors_within_bounds(head);
      if (!head.empty())
        rules.push_back(StyleRule{head, parse_selector(head), parse_declarations(body), order++});
    }
    i = close + 1;
  }
  return rules;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::vector<std::string> selector_list(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string_view piece : css_split(text, ",", "\"")) out.emplace_back(piece);
  return out;
}

namespace {

// One compound of a selector, and what testing it on an element takes.
struct CompoundCost {
  char combinator = 0;        // to its left: ' ', '>', '+', '~'; 0 for the leftmost
  size_t conditions = 0;      // classes, ids, attribute tests
  size_t pseudo_classes = 0;  // with those in their arguments
  size_t placed = 0;          // of them, those of a child's place, which walk the siblings
  size_t argument_bytes = 0;  // of their arguments, read again at each test
  size_t value_tests = 0;     // attribute tests that read the attribute's value
  size_t classes = 0;         // of the conditions, classes (each compared with the element's)
};

// One selector as litehtml reads it (read_selector_list): its compounds, their conditions and
// pseudo-classes.
struct SelectorCost {
  std::string tag;  // the type its rightmost compound selects; empty for any element
  size_t bytes = 0, pseudo_classes = 0;
  std::vector<CompoundCost> compounds;  // left to right
};

// What testing the simple selectors `parts` of a compound takes, those in the argument of ":not"
// (which litehtml reads as a compound of its own at each test) too.
void add_parts_cost(const std::vector<CssSimpleSelector>& parts, CompoundCost& compound, SelectorCost& out) {
  for (const CssSimpleSelector& part : parts) {
    if (part.kind == CssSimpleSelector::kPseudoClass || part.kind == CssSimpleSelector::kPseudoElement) {
      const std::string name = lower(std::string(part.name));
      const size_t open = name.find('(');
      const std::string bare = trim(name.substr(0, open));
      auto ends = [&](const std::string& tail) {
        return bare.size() >= tail.size() && bare.compare(bare.size() - tail.size(), tail.size(), tail) == 0;
      };
      ++compound.pseudo_classes;
      ++out.pseudo_classes;
      compound.placed += bare.rfind("nth-", 0) == 0 || ends("-child") || ends("-of-type");
      if (open != std::string::npos) compound.argument_bytes += name.size() - open;
      add_parts_cost(part.inside, compound, out);
      continue;
    }
    ++compound.conditions;
    if (part.kind == CssSimpleSelector::kClass) compound.classes += css_split(part.name, " ").size();
    compound.value_tests += part.kind == CssSimpleSelector::kAttribute && !part.operation.empty();
  }
}

SelectorCost selector_cost(const std::string& text) {
  SelectorCost out;
  out.bytes = text.size();
  const std::vector<CssSelectorRead> read = read_selector_list(text);
  if (read.empty() || !read.front().read) return out;
  for (const CssCompound& c : read.front().compounds) {
    CompoundCost compound;
    compound.combinator = c.combinator;
    add_parts_cost(c.parts, compound, out);
    out.compounds.push_back(compound);
  }
  const std::string tag = lower(std::string(read.front().compounds.back().tag));
  out.tag = tag == "*" ? "" : tag;
  return out;
}

// Why a selector as litehtml reads it is past a bound of one selector; empty when it is not.
std::string past_selector_bounds(const SelectorCost& s) {
  if (s.bytes > kHTMLayoutMaxSelectorBytes)
    return "longer than " + std::to_string(kHTMLayoutMaxSelectorBytes) + " bytes";
  if (s.compounds.size() > kHTMLayoutMaxSelectorCompounds)
    return "of more than " + std::to_string(kHTMLayoutMaxSelectorCompounds) + " compounds";
  if (s.pseudo_classes > kHTMLayoutMaxSelectorPseudoClasses)
    return "of more than " + std::to_string(kHTMLayoutMaxSelectorPseudoClasses) + " pseudo-classes";
  for (const CompoundCost& c : s.compounds)
    if (c.conditions > kHTMLayoutMaxCompoundConditions)
      return "with more than " + std::to_string(kHTMLayoutMaxCompoundConditions) +
             " conditions in a compound";
  return {};
}

}  // namespace

std::string selectors_within_bounds(const std::string& head) {
  std::string kept;
  bool dropped = false;
  for (const std::string& selector : selector_list(head)) {
    // A "</" in the copy's style sheet could end it ("</style"), and a brace would end or start a
    // block there: no selector has either.
    std::string why = selector.find("</") != std::string::npos            ? "holding \"</\""
                      : selector.find_first_of("{}") != std::string::npos ? "holding a brace"
                                                                          : "";
    for (const std::string& given : selector_list(layout_selector(selector)))
      if (why.empty()) why = past_selector_bounds(selector_cost(given));
    if (!why.empty()) {
      plat::LogWarning("htmlayout", "a style selector is dropped, %s: %.300s", why.c_str(), selector.c_str());
      dropped = true;
      continue;
    }
    kept += (kept.empty() ? "" : ",") + selector;
  }
  return dropped ? kept : head;
}

size_t layout_words(std::u16string_view text) {
  size_t words = 0;
  bool in_word = false;
  for (const char16_t c : text) {
    const bool own =
        c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || (c >= 0x4E00 && c <= 0x9FCC);
    words += own || !in_word;
    in_word = !own;
  }
  return words;
}

size_t class_count(std::u16string_view value) {
  // As litehtml splits a class attribute (html_tag::set_attr): at spaces outside double quotes.
  return css_split(to_utf8(std::u16string(value)), " ", "\"").size();
}

bool blank_text(const Node* n) {
  return n->is_text && std::all_of(n->text.begin(), n->text.end(), [](char16_t c) { return c <= u' '; });
}

size_t layout_items(const std::vector<Node*>& nodes) {
  size_t items = 0;
  for (const Node* c : nodes) items += c->is_text ? layout_words(c->text) : 1;
  return items;
}

size_t layout_children(const std::vector<Node*>& nodes, const std::unordered_set<const Node*>& leaving) {
  size_t children = 0;
  bool elements = false;
  for (const Node* c : nodes) {
    if (leaving.count(c)) continue;
    children += c->is_text ? layout_words(c->text) : 1;
    elements = elements || !c->is_text;
  }
  // Only an element's walk goes past its siblings: text alone is never walked.
  return elements ? children : 0;
}

namespace {

// Whether a declaration makes its element float.
bool floats(const std::pair<std::string, std::string>& declaration) {
  return declaration.first == "float" && lower(declaration.second).rfind("none", 0) != 0;
}

// Whether litehtml finds nothing in an element: no child of it is other than blanks.
bool without_content(const Node* n) {
  return !n->is_text && std::all_of(n->nodes.begin(), n->nodes.end(), blank_text);
}

// The words and elements of the subtree of `n` (less those of `leaving`), adding to `walks` the
// steps litehtml walks over siblings for them: each word and element inside an element asks it
// whether it stands first and last in it, and litehtml walks the children without content at its
// start and at its end to answer; a list item is numbered by walking the children before it.
double walk_siblings(const Node* n, const std::unordered_set<const Node*>& leaving, double& walks) {
  if (n->is_text) return double(layout_words(n->text));
  double inside = 0, before = 0;
  std::vector<const Node*> children;
  for (const Node* c : n->nodes)
    if (!leaving.count(c)) children.push_back(c);
  for (const Node* c : children) {
    // Numbering compares the tag of each child before: half a step of the walks below.
    if (!c->is_text && c->tag == "li") walks += before / 2;
    inside += walk_siblings(c, leaving, walks);
    before += c->is_text ? double(layout_words(c->text)) : 1;
  }
  auto run = [](auto first, auto last) {
    double steps = 0;
    for (; first != last && (blank_text(*first) || without_content(*first)); ++first)
      steps += (*first)->is_text ? double(layout_words((*first)->text)) : 1;
    return steps;
  };
  walks += (run(children.begin(), children.end()) + run(children.rbegin(), children.rend())) * inside;
  return inside + 1;
}

}  // namespace

bool default_block(const std::string& tag) {
  static const char* const kBlocks[] = {
      "html",     "address", "blockquote", "body",  "dd",      "div",   "dl",    "dt",     "fieldset",
      "form",     "frame",   "frameset",   "h1",    "h2",      "h3",    "h4",    "h5",     "h6",
      "noframes", "ol",      "p",          "ul",    "center",  "dir",   "hr",    "menu",   "pre",
      "header",   "footer",  "section",    "nav",   "article", "aside", "popup", "widget", "caption",
      "br",       "li",      "head",       "style", "script",  "title", "meta",  "link",   "param"};
  return std::any_of(std::begin(kBlocks), std::end(kBlocks), [&](const char* t) { return tag == t; });
}

bool default_inline_block(const std::string& tag) {
  static const char* const kInlineBlocks[] = {"img", "button", "input", "select", "textarea", "widget"};
  return std::any_of(std::begin(kInlineBlocks), std::end(kInlineBlocks),
                     [&](const char* t) { return tag == t; });
}

bool lays_out_inline(const Node* n) {
  if (n->is_text) return false;
  if (const std::u16string* style = attribute(n, "style"))
    for (const auto& [name, value] : parse_declarations(to_utf8(*style)))
      if (name == "display" && display_may_be_inline(value)) return true;
  static const char* const kTableParts[] = {"table", "thead", "tbody", "tfoot", "tr", "td", "th"};
  return !default_block(n->tag) && !default_inline_block(n->tag) &&
         std::none_of(std::begin(kTableParts), std::end(kTableParts),
                      [&](const char* t) { return n->tag == t; });
}

void add_matching_shape(MatchingShape& shape, const Node* root, int depth,
                        const std::unordered_set<const Node*>& leaving, int inlines) {
  if (!leaving.count(root)) shape.boxes += walk_siblings(root, leaving, shape.sibling_walks);
  // What one box inside `inlines` inline elements `level` deep counts, and counts with every
  // element around it inline.
  auto nested = [](int level, int inlines) { return double(level) + kHTMLayoutInlineWalks * inlines; };
  auto all_inline = [](int level) { return double(level) * (1 + kHTMLayoutInlineWalks); };
  // What negative margins and percentages widen a box by adds up down the nesting, not over
  // siblings: along each path from the root, the most of those is kept. A subtree added below
  // others starts from the most of theirs.
  struct At {
    const Node* n;
    int level, inlines;
    double widening, widening_pixels;  // of the elements around it
  };
  const bool below = depth > 1;
  std::vector<At> stack{
      {root, depth, inlines, below ? shape.lengths.widening : 0, below ? shape.lengths.widening_pixels : 0}};
  while (!stack.empty()) {
    const auto [n, level, around, widening, widening_pixels] = stack.back();
    stack.pop_back();
    if (leaving.count(n)) continue;
    if (n->is_text) {
      // Laid out at its depth, unless it is a style sheet's or a script's.
      const bool shown = !n->parent || (n->parent->tag != "style" && n->parent->tag != "script");
      if (shown) {
        const double words = double(layout_words(n->text));
        shape.characters += double(n->text.size());
        shape.nested_boxes += words * nested(level, around);
        shape.nested_boxes_all_inline += words * all_inline(level);
      }
      continue;
    }
    if (level == 1) shape.root = n;
    shape.elements.push_back({n, level});
    shape.nested_boxes += 2.0 * nested(level, around);
    shape.nested_boxes_all_inline += 2.0 * all_inline(level);
    for (std::vector<size_t>* at : {&shape.by_tag[n->tag], &shape.all}) {
      if (at->size() <= size_t(level)) at->resize(size_t(level) + 1);
      ++(*at)[size_t(level)];
    }
    DeclaredLengths own;  // what its style attribute, set style and attributes give
    if (const std::u16string* style = attribute(n, "style")) {
      const auto declarations = parse_declarations(to_utf8(*style));
      shape.declarations += declarations.size();
      shape.floats += std::any_of(declarations.begin(), declarations.end(), floats);
      for (const auto& [name, value] : declarations) {
        if (name == "z-index") shape.z_indexes.insert(value);
        add_declared_lengths(own, name, value);
      }
    }
    for (const auto& [name, value] : n->style_set) add_declared_lengths(own, name, to_utf8(value));
    add_attribute_lengths(own, n);
    const double path_widening = widening + own.widening, path_pixels = widening_pixels + own.widening_pixels;
    own.widening = own.widening_pixels = 0;
    shape.lengths.add(own, 1);
    shape.lengths.widening = std::max(shape.lengths.widening, path_widening);
    shape.lengths.widening_pixels = std::max(shape.lengths.widening_pixels, path_pixels);
    if (n->tag == "td" || n->tag == "th")
      for (const char* span : {"colspan", "rowspan"})
        if (const std::u16string* value = attribute(n, span))
          shape.spans += span_count(*value, std::string_view(span) == "colspan");
    for (const auto& [name, value] : n->attrs) {
      shape.attribute_words = std::max(shape.attribute_words, layout_words(value));
      shape.attribute_bytes = std::max(shape.attribute_bytes, to_utf8(value).size());
      if (name == "class") shape.classes = std::max(shape.classes, class_count(value));
    }
    const int inside = around + (lays_out_inline(n) ? 1 : 0);
    for (const Node* c : n->nodes) stack.push_back({c, level + 1, inside, path_widening, path_pixels});
    shape.siblings = std::max(shape.siblings, layout_children(n->nodes, leaving));
  }
}

StyleCost style_cost(const std::vector<StyleRule>& rules, const MatchingShape& shape) {
  StyleCost cost;
  const double siblings = double(std::max<size_t>(shape.siblings, 1));
  // litehtml looks for a part of a value through the whole value, about a kilobyte in a step's time.
  const double value_steps = double(shape.attribute_bytes) / 1024;
  // It compares a class with each class of the element, about four in a step's time.
  const double class_steps = double(shape.classes) / 4;
  for (const StyleRule& rule : rules) {
    // The bytes litehtml reads of the rule's declarations, as the copy writes them, and the words
    // of the content it generates.
    double read = 0;
    for (const auto& [name, value] : rule.declarations) read += double(name.size() + value.size()) + 4 + 64;
    const double generated = double(generated_words(rule, shape.attribute_words));
    const double characters = double(generated_chars(rule, shape.attribute_bytes));
    const bool floating = std::any_of(rule.declarations.begin(), rule.declarations.end(), floats);
    // litehtml keeps the rule's declarations, as the copy writes them, with each of its selectors.
    double held = 0;
    for (const auto& [name, value] : rule.declarations) held += double(name.size() + value.size()) + 3;
    DeclaredLengths lengths;
    for (const auto& [name, value] : rule.declarations) add_declared_lengths(lengths, name, value);
    for (const std::string& given : selector_list(layout_selector(rule.selector))) {
      cost.held_bytes += held;
      const SelectorCost s = selector_cost(given);
      if (s.compounds.empty()) continue;
      const std::vector<size_t>* at = &shape.all;
      if (!s.tag.empty()) {
        // The copy names these elements so; the tree by their own names.
        const std::string tag = s.tag == kLooseSelect ? "select" : s.tag == kLooseCaption ? "caption" : s.tag;
        auto it = shape.by_tag.find(tag);
        if (it == shape.by_tag.end()) continue;
        at = &it->second;
      }
      for (size_t d = 1; d < at->size(); ++d) {
        if ((*at)[d] == 0) continue;
        // From the rightmost compound leftwards: how many times each is tested for one element.
        double times = 1, steps = 0;
        for (size_t k = s.compounds.size(); k-- > 0;) {
          const CompoundCost& c = s.compounds[k];
          steps += times * (1 + double(c.conditions + c.pseudo_classes + c.argument_bytes) +
                            double(c.placed) * siblings + double(c.value_tests) * value_steps +
                            double(c.classes) * class_steps);
          if (c.combinator == ' ') times *= double(d);
          if (c.combinator == '~') times *= siblings;
          if (c.combinator == '+') steps += times * siblings;
        }
        cost.selector_steps += double((*at)[d]) * steps;
        cost.declaration_bytes += double((*at)[d]) * read;
        cost.generated_words += double((*at)[d]) * generated;
        cost.generated_chars += double((*at)[d]) * characters;
        cost.nested_boxes += double((*at)[d]) * generated * double(d);
        cost.floats += floating ? double((*at)[d]) : 0;
        cost.lengths.add(lengths, double((*at)[d]));
      }
    }
  }
  return cost;
}

namespace {

// A selector made wider for our matcher to count what litehtml's may select with it, in any state:
// its compounds as litehtml reads them (read_selector_list), their pseudo-classes and
// pseudo-elements (with their arguments, ":not" too) left out, and their classes, ids and attribute
// tests only asking for the attribute (litehtml compares values otherwise than we do: classes and
// ids whatever their case, "~=" as a part of the value). A type or an attribute's name our matcher
// cannot read leaves a selector it does not read, which selects any element.
std::string widened(const std::string& selector) {
  std::string out;
  for (const CssSelectorRead& read : read_selector_list(selector)) {
    if (!read.read) continue;
    out += out.empty() ? "" : ", ";
    for (const CssCompound& c : read.compounds) {
      if (c.combinator) out += c.combinator == ' ' ? std::string(" ") : std::string(" ") + c.combinator + " ";
      std::string compound = c.tag == "*" ? "" : lower(std::string(c.tag));
      for (const CssSimpleSelector& part : c.parts) {
        if (part.kind == CssSimpleSelector::kClass) compound += "[class]";
        if (part.kind == CssSimpleSelector::kId) compound += "[id]";
        if (part.kind == CssSimpleSelector::kAttribute) compound += "[" + lower(std::string(part.name)) + "]";
      }
      out += compound.empty() ? "*" : compound;
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<Selector> selector_in_any_state(const std::string& selector) {
  // The copy's own names are not ours (kLooseSelect ...): such a selector is not matched here.
  return selector.find("hl-") == std::string::npos ? parse_selector(widened(selector)) : nullptr;
}

namespace {

// The declarations litehtml reads and the content it generates counted again over the elements
// each selector of a list may select, made wider where our matcher reads it (a selector it cannot
// read is counted over every element its rightmost type may select, as before).
void count_by_matches(const std::vector<StyleRule>& rules, const MatchingShape& shape, StyleCost& cost) {
  cost.declaration_bytes = cost.generated_words = cost.generated_chars = cost.nested_boxes = cost.floats = 0;
  cost.lengths = DeclaredLengths{};
  for (const StyleRule& rule : rules) {
    double read = 0;
    for (const auto& [name, value] : rule.declarations) read += double(name.size() + value.size()) + 4 + 64;
    DeclaredLengths lengths;
    for (const auto& [name, value] : rule.declarations) add_declared_lengths(lengths, name, value);
    const double generated = double(generated_words(rule, shape.attribute_words));
    const double characters = double(generated_chars(rule, shape.attribute_bytes));
    const bool floating = std::any_of(rule.declarations.begin(), rule.declarations.end(), floats);
    for (const std::string& selector : selector_list(rule.selector)) {
      const auto parsed = selector_in_any_state(selector);
      const double copies = double(selector_list(layout_selector(selector)).size());
      double selected = 0, nested = 0;
      if (parsed) {
        for (const auto& [n, level] : shape.elements)
          if (matches(*parsed, n, shape.root)) {
            ++selected;
            nested += generated * level;
          }
      } else {
        StyleCost crude = style_cost({StyleRule{selector, nullptr, rule.declarations, 0}}, shape);
        cost.declaration_bytes += crude.declaration_bytes;
        cost.generated_words += crude.generated_words;
        cost.generated_chars += crude.generated_chars;
        cost.nested_boxes += crude.nested_boxes;
        cost.floats += crude.floats;
        cost.lengths.add(crude.lengths, 1);
      }
      cost.floats += floating ? selected * copies : 0;
      cost.declaration_bytes += selected * copies * read;
      cost.generated_words += selected * copies * generated;
      cost.generated_chars += selected * copies * characters;
      cost.nested_boxes += nested * copies;
      cost.lengths.add(lengths, selected * copies);
    }
  }
}

}  // namespace

std::string matching_fits(const std::vector<StyleRule>& rules, const MatchingShape& shape) {
  size_t declarations = shape.declarations;
  for (const StyleRule& rule : rules) {
    if (rule.declarations.size() > kHTMLayoutMaxRuleDeclarations)
      return "a style rule of more than " + std::to_string(kHTMLayoutMaxRuleDeclarations) + " declarations";
    declarations += rule.declarations.size();
  }
  if (declarations > kHTMLayoutMaxPageDeclarations)
    return "more than " + std::to_string(kHTMLayoutMaxPageDeclarations) + " style declarations";
  StyleCost cost = style_cost(rules, shape);
  // litehtml paints each stacking context once for each z-index its positioned boxes have, going
  // through all it holds each time.
  std::set<std::string> z_indexes = shape.z_indexes;
  for (const StyleRule& rule : rules)
    for (const auto& [name, value] : rule.declarations)
      if (name == "z-index") z_indexes.insert(value);
  const double stacking = double(z_indexes.size()) * shape.boxes;
  // A rule may lay any element out inline: then each is counted as one.
  const bool makes_inline = std::any_of(rules.begin(), rules.end(), [](const StyleRule& rule) {
    return std::any_of(rule.declarations.begin(), rule.declarations.end(),
                       [](const auto& d) { return d.first == "display" && display_may_be_inline(d.second); });
  });
  const double nested_boxes = makes_inline ? shape.nested_boxes_all_inline : shape.nested_boxes;
  // What layout may sum of the lengths, with those of the rules over the elements they may select.
  auto extent = [&] {
    DeclaredLengths lengths = shape.lengths;
    lengths.add(cost.lengths, 1);
    // Text past the characters laid out is left out: each word laid out has one at least.
    const double elements = double(shape.elements.size());
    const double boxes =
        std::min(shape.boxes, elements + double(kHTMLayoutMaxLaidOutText)) + cost.generated_words;
    const double characters =
        std::min(shape.characters, double(kHTMLayoutMaxLaidOutText)) + cost.generated_chars;
    return laid_out_extent(lengths, elements, boxes, characters, shape.spans);
  };
  if (cost.held_bytes > double(kHTMLayoutMaxHeldStyleBytes))
    return "style rules whose declarations litehtml would hold more than " +
           std::to_string(kHTMLayoutMaxHeldStyleBytes) + " bytes of, once for each selector";
  if (cost.selector_steps > kHTMLayoutMaxSelectorWork)
    return "style rules whose selectors would take more than " +
           std::to_string(static_cast<long long>(kHTMLayoutMaxSelectorWork)) + " steps to match";
  // Over the elements their rightmost types select, the rules may seem to read and generate more
  // than they do: then they are counted over the elements they select (our matcher's work is
  // within the bound on steps just checked).
  // The processor time litehtml would take, each figure at the rate of its bound.
  auto seconds = [&] {
    return cost.selector_steps / kHTMLayoutMaxSelectorWork * kHTMLayoutSecondsAtSelectorWork +
           cost.declaration_bytes / kHTMLayoutMaxStyleWork * kHTMLayoutSecondsAtStyleWork +
           cost.generated_words / double(kHTMLayoutMaxGeneratedWords) * kHTMLayoutSecondsAtGeneratedWords +
           (nested_boxes + cost.nested_boxes) / kHTMLayoutMaxNestedBoxes * kHTMLayoutSecondsAtNestedBoxes +
           std::pow((double(shape.floats) + cost.floats) / double(kHTMLayoutMaxFloats), 3) *
               kHTMLayoutSecondsAtFloats +
           shape.sibling_walks / kHTMLayoutMaxSiblingWalks * kHTMLayoutSecondsAtSiblingWalks +
           stacking / kHTMLayoutMaxStackingPasses * kHTMLayoutSecondsAtStackingPasses;
  };
  if (shape.sibling_walks > kHTMLayoutMaxSiblingWalks)
    return "elements whose siblings litehtml would walk more than " +
           std::to_string(static_cast<long long>(kHTMLayoutMaxSiblingWalks)) + " steps over";
  if (stacking > kHTMLayoutMaxStackingPasses)
    return "z-indexes that would have litehtml paint more than " +
           std::to_string(static_cast<long long>(kHTMLayoutMaxStackingPasses)) + " boxes";
  if (cost.declaration_bytes > kHTMLayoutMaxStyleWork || cost.generated_words > kHTMLayoutMaxGeneratedWords ||
      cost.generated_chars > double(kHTMLayoutMaxLaidOutText) ||
      nested_boxes + cost.nested_boxes > kHTMLayoutMaxNestedBoxes ||
      double(shape.floats) + cost.floats > double(kHTMLayoutMaxFloats) ||
      seconds() > kHTMLayoutMaxStyleSeconds || extent() > kHTMLayoutMaxExtent)
    count_by_matches(rules, shape, cost);
  if (cost.declaration_bytes > kHTMLayoutMaxStyleWork)
    return "style rules whose declarations would be read more than " +
           std::to_string(static_cast<long long>(kHTMLayoutMaxStyleWork)) + " bytes' worth over the elements";
  if (cost.generated_words > kHTMLayoutMaxGeneratedWords)
    return "style rules that would generate more than " + std::to_string(kHTMLayoutMaxGeneratedWords) +
           " words of content";
  if (cost.generated_chars > double(kHTMLayoutMaxLaidOutText))
    return "style rules that would generate more than " + std::to_string(kHTMLayoutMaxLaidOutText) +
           " characters of content";
  if (nested_boxes + cost.nested_boxes > kHTMLayoutMaxNestedBoxes)
    return "boxes nested deeper than " + std::to_string(static_cast<long long>(kHTMLayoutMaxNestedBoxes)) +
           " levels in all";
  if (double(shape.floats) + cost.floats > double(kHTMLayoutMaxFloats))
    return "more than " + std::to_string(kHTMLayoutMaxFloats) + " elements that may float";
  if (extent() > kHTMLayoutMaxExtent)
    return "lengths that layout would add up past " +
           std::to_string(static_cast<long long>(kHTMLayoutMaxExtent)) + " pixels";
  if (seconds() > kHTMLayoutMaxStyleSeconds)
    return "style rules and words that would take more than " +
           plat::FormatDoubleC(kHTMLayoutMaxStyleSeconds, "%g") + " s to lay out in all";
  return {};
}

size_t generated_words(const StyleRule& rule, size_t attribute_words) {
  size_t words = 0;
  for (const auto& [name, value] : rule.declarations) {
    if (name != "content") continue;
    size_t attributes = 0;
    stream_safe_content(value, nullptr, &attributes);
    words += layout_words(from_utf8(value)) + attributes * attribute_words;
  }
  return words;
}

size_t generated_chars(const StyleRule& rule, size_t attribute_chars) {
  size_t chars = 0;
  for (const auto& [name, value] : rule.declarations) {
    if (name != "content") continue;
    size_t in_strings = 0, attributes = 0;
    stream_safe_content(value, &in_strings, &attributes);
    chars += in_strings + attributes * attribute_chars;
  }
  return chars;
}

namespace {

std::string compute_style(const View* view, const Node* n, const std::string& property) {
  auto set = n->style_set.find(property);
  if (set != n->style_set.end()) return to_utf8(set->second);
  if (const std::u16string* inline_style = attribute(n, "style")) {
    std::string found;
    for (const auto& [k, v] : parse_declarations(to_utf8(*inline_style)))
      if (k == property) found = v;
    if (!found.empty()) return found;
  }
  if (!view) return {};
  std::string best;
  unsigned best_spec = 0, best_order = 0;
  bool any = false;
  for (const StyleRule& rule : view->rules) {
    const std::string* value = nullptr;
    for (const auto& [k, v] : rule.declarations)
      if (k == property) value = &v;
    if (!value) continue;
    unsigned spec = 0;
    ++view->style_matches;
    if (!rule.parsed || !match_specificity(*rule.parsed, n, view->root, &spec)) continue;
    if (!any || spec > best_spec || (spec == best_spec && rule.order >= best_order)) {
      best = *value;
      best_spec = spec;
      best_order = rule.order;
      any = true;
    }
  }
  return best;
}

}  // namespace

std::string computed_style(const View* view, const Node* n, const std::string& property) {
  if (!view) return compute_style(view, n, property);
  // Once for each element and property until the document changes.
  auto& known = view->computed[n];
  if (auto was = known.find(property); was != known.end()) return was->second;
  return known.emplace(property, compute_style(view, n, property)).first->second;
}

std::string inherited_style(const View* view, const Node* n, const std::string& property) {
  // Kept beside the element's own styles under a name no property has.
  const std::string key = "inherited " + property;
  std::vector<const Node*> below;
  std::string value;
  for (const Node* p = n; p; p = p->parent) {
    if (view) {
      const auto& known = view->computed[p];
      if (auto was = known.find(key); was != known.end()) {
        value = was->second;
        break;
      }
    }
    below.push_back(p);
    std::string own = computed_style(view, p, property);
    if (!own.empty() && own != "inherit") {
      value = std::move(own);
      break;
    }
  }
  if (view)
    for (const Node* p : below) view->computed[p][key] = value;
  return value;
}

unsigned states_tested(const std::vector<StyleRule>& rules) {
  unsigned states = 0;
  for (const StyleRule& rule : rules) {
    const std::string& s = rule.selector;
    for (size_t at = s.find(':'); at != std::string::npos; at = s.find(':', at + 1)) {
      size_t end = at + 1;
      while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '-')) ++end;
      const std::string name = lower(s.substr(at + 1, end - at - 1));
      states |= name == "enabled" ? STATE_DISABLED : state_of_pseudo(name);
    }
  }
  return states;
}

bool displayed(const View* view, const Node* n) {
  const std::string key = "displayed";
  std::vector<const Node*> below;
  bool shown = true;
  for (const Node* p = n; p; p = p->parent) {
    if (view) {
      const auto& known = view->computed[p];
      if (auto was = known.find(key); was != known.end()) {
        shown = was->second.empty();
        break;
      }
    }
    below.push_back(p);
    if (computed_style(view, p, "display") == "none") {
      shown = false;
      break;
    }
  }
  if (view)
    for (const Node* p : below) view->computed[p][key] = shown ? "" : "none";
  return shown;
}

}  // namespace htmlengine
