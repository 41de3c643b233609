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
#include <numeric>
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
  std::string tag;                           // empty = any
  std::vector<std::u16string> ids, classes;  // as the attributes hold them, compared in place
  std::vector<std::string> pseudos;
  std::vector<AttrTest> attrs;
  std::vector<Compound> negated;
  char combinator = 0;  // how it relates to the compound on its left: ' ', '>', '+', '~'
  Names needs;          // the names an element needs to match it (its type, ids, classes, attributes)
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
        c.ids.push_back(from_utf8(ident()));
      } else if (ch == '.') {
        ++i;
        c.classes.push_back(from_utf8(ident()));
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

  // What an element needs to match `c` (its negations aside).
  static void note_needs(Compound& c) {
    if (!c.tag.empty()) c.needs.add(Names::kType, std::string_view(c.tag));
    for (const std::u16string& id : c.ids) c.needs.add(Names::kId, std::u16string_view(id));
    for (const std::u16string& cls : c.classes) c.needs.add(Names::kClass, std::u16string_view(cls));
    for (const AttrTest& a : c.attrs) c.needs.add(Names::kAttribute, std::string_view(a.name));
  }

  bool complex(Complex& out) {
    skip_ws();
    Compound c;
    if (!compound(c)) return false;
    note_needs(c);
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
      note_needs(next);
      next.combinator = comb;
      out.parts.push_back(next);
    }
  }
};

// The steps of looking an attribute up among the element's (its names compared one by one).
uint64_t lookup_steps(const Node* n) { return 1 + n->attrs.size() / 8; }

// The element's attribute `name`, charged as the look-up it is.
const std::u16string* attribute_of(const Node* n, const std::string& name) {
  spend(lookup_steps(n));
  return attribute(n, name);
}

bool class_blank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The classes of the element's class attribute `v`: split once for every test until it changes.
const std::vector<std::pair<uint32_t, uint32_t>>& classes_of(const Node* n, const std::u16string& v) {
  if (!n->classes_known) {
    spend(scan_steps(v.size()));
    n->classes.clear();
    for (size_t i = 0; i < v.size();) {
      while (i < v.size() && class_blank(v[i])) ++i;
      const size_t b = i;
      while (i < v.size() && !class_blank(v[i])) ++i;
      if (i > b) n->classes.emplace_back(uint32_t(b), uint32_t(i - b));
    }
    n->classes_known = true;
  }
  return n->classes;
}

bool has_class(const Node* n, const std::u16string& cls) {
  const std::u16string* v = attribute_of(n, "class");
  if (!v) return false;
  classes_of(n, *v);
  spend(scan_steps(n->classes.size()));
  for (const auto& [at, length] : n->classes)
    if (length == cls.size() && v->compare(at, length, cls) == 0) return true;
  return false;
}

bool attr_matches(const Node* n, const AttrTest& a) {
  const std::u16string* v = attribute_of(n, a.name);
  if (!v) return false;
  const std::u16string& x = a.value;
  if (a.op.empty()) return true;
  // A test that looks through the value costs what it reads.
  spend(scan_steps(a.op == "*=" || a.op == "~=" ? v->size() : x.size()));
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

// The names the element has: its type, its attributes' names, its id and its classes.
Names own_names(const Node* n) {
  Names names;
  spend(1 + n->attrs.size());
  names.add(Names::kType, std::string_view(n->tag));
  for (const auto& [name, value] : n->attrs) {
    names.add(Names::kAttribute, std::string_view(name));
    if (name == "id") names.add(Names::kId, std::u16string_view(value));
    if (name == "class") {
      spend(scan_steps(classes_of(n, value).size()));
      for (const auto& [at, length] : n->classes)
        names.add(Names::kClass, std::u16string_view(value).substr(at, length));
    }
  }
  return names;
}

// Whether an element stands first (or last) among its parent's elements: the nodes beside it are
// walked only while they are text.
bool first_or_last(const Node* n, bool first) {
  if (!n->parent) return false;
  const std::vector<Node*>& nodes = n->parent->nodes;
  const size_t at = place_of(n);
  if (at == std::string::npos) return false;
  if (first) {
    for (size_t i = at; i-- > 0;)
      if (!spend(1) || !nodes[i]->is_text) return false;
  } else {
    for (size_t i = at + 1; i < nodes.size(); ++i)
      if (!spend(1) || !nodes[i]->is_text) return false;
  }
  return true;
}

bool pseudo_matches(const Node* n, const std::string& p, const Node* scope) {
  if (p == "root") return n == scope;
  if (p == "first-child" || p == "last-child") return first_or_last(n, p == "first-child");
  if (p == "empty") return n->nodes.empty();
  if (p == "enabled") return !(n->state & STATE_DISABLED);
  unsigned bit = state_of_pseudo(p);
  return bit != 0 && (n->state & bit) == bit;
}

bool compound_matches(const Compound& c, const Node* n, const Node* scope) {
  if (!spend(1) || n->is_text) return false;
  if (!c.tag.empty() && c.tag != n->tag) return false;
  for (const std::u16string& id : c.ids) {
    const std::u16string* v = attribute_of(n, "id");
    if (!v || *v != id) return false;
  }
  for (const std::u16string& cls : c.classes)
    if (!has_class(n, cls)) return false;
  for (const AttrTest& a : c.attrs)
    if (!attr_matches(n, a)) return false;
  for (const std::string& p : c.pseudos)
    if (!pseudo_matches(n, p, scope)) return false;
  for (const Compound& neg : c.negated)
    if (compound_matches(neg, n, scope)) return false;
  return !spent_out();
}

// What matching finds on an element for a part of a selector: whether the parts up to it match on
// some element around it, or on some element before it among its siblings. A selector's
// combinators walk the ancestors and the siblings before an element, and the walks of elements
// inside one another and beside one another cover the same ground: each answer found once (and
// kept for the elements whose walks may pass there), the walks over every element of a page are as
// long as the page.
enum Asked : uintptr_t { kAround = 1, kBefore = 2 };
// The steps an answer kept costs (an entry made in a table of them).
constexpr uint64_t kKeepSteps = 4;

class Memo {
 public:
  // With a view, the answers on its elements are kept with their computed styles (until a style
  // they depend on changes), and the others for the memo's life, by part first: a walk asks of one
  // part over many elements.
  explicit Memo(const View* view = nullptr) : view_(view) {}
  // -1 when not known; a look-up is a step.
  int find(const Compound& part, Asked asked, const Node* n) {
    spend(1);
    const uintptr_t key = reinterpret_cast<uintptr_t>(&part) | asked;
    if (kept_in_view(n)) {
      const auto c = view_->computed.find(n);
      if (c == view_->computed.end()) return -1;
      const auto found = c->second.matched.find(key);
      return found == c->second.matched.end() ? -1 : found->second;
    }
    const auto& answers = of(key);
    const auto found = answers.find(n);
    return found == answers.end() ? -1 : found->second;
  }
  void keep(const Compound& part, Asked asked, const Node* n, bool matched) {
    // An answer cut short is none; one kept costs what making its entry takes.
    if (!spend(kKeepSteps)) return;
    const uintptr_t key = reinterpret_cast<uintptr_t>(&part) | asked;
    // At most kMaxKeptMatches of them, in a view's elements or here.
    if (kept_in_view(n)) {
      if (view_->kept_matches < kMaxKeptMatches && view_->computed[n].matched.emplace(key, matched).second)
        ++view_->kept_matches;
    } else if (kept_ < kMaxKeptMatches) {
      kept_ += of(key).emplace(n, matched).second;
    }
  }
  // The names of the elements around `n` (Names): those of its parent and the elements around it.
  Names around(const Node* n) {
    if (n != around_of_) {
      around_names_ = n->parent ? inside(n->parent) : Names{};
      around_of_ = spent_out() ? nullptr : n;
    }
    return around_names_;
  }
  // The names of `n` and the elements around it, worked out down from the nearest known.
  Names inside(const Node* n) {
    std::vector<const Node*> up;
    Names names;
    for (const Node* p = n; p && spend(1); p = p->parent) {
      if (const Names* known = inside_known(p)) {
        names = *known;
        break;
      }
      up.push_back(p);
    }
    for (size_t i = up.size(); i-- > 0;) {
      names.add(own_names(up[i]));
      if (spent_out()) return all_names();  // nothing known: no walk is spared
      keep_inside(up[i], names);
    }
    return names;
  }

 private:
  const Names* inside_known(const Node* n) {
    if (kept_in_view(n)) {
      const auto c = view_->computed.find(n);
      return c != view_->computed.end() && c->second.inside ? &*c->second.inside : nullptr;
    }
    const auto found = inside_.find(n);
    return found == inside_.end() ? nullptr : &found->second;
  }
  void keep_inside(const Node* n, const Names& names) {
    if (kept_in_view(n))
      view_->computed[n].inside = names;
    else
      inside_[n] = names;
  }
  bool kept_in_view(const Node* n) const { return view_ && n->view == view_; }
  std::unordered_map<const Node*, bool>& of(uintptr_t key) {
    if (!last_ || last_key_ != key) {
      last_key_ = key;
      last_ = &local_[key];
    }
    return *last_;
  }
  const View* view_;
  std::unordered_map<uintptr_t, std::unordered_map<const Node*, bool>> local_;
  std::unordered_map<const Node*, bool>* last_ = nullptr;  // the answers of the part asked last
  std::unordered_map<const Node*, Names> inside_;
  const Node* around_of_ = nullptr;  // the element asked last, and the names around it
  Names around_names_;
  static Names all_names() {
    Names all;
    for (uint64_t& b : all.bits) b = ~uint64_t{0};
    return all;
  }
  uintptr_t last_key_ = 0;
  size_t kept_ = 0;
};

bool on(const Complex& cx, size_t k, const Node* n, const Node* scope, Memo& memo);

// Whether parts[0..k] match with parts[k] on some element `next` leads to from `n` (its parent,
// or the element before it), each answer kept for every element walked.
bool some(const Complex& cx, size_t k, const Node* n, const Node* scope, Memo& memo, Asked asked,
          const Node* (*next)(const Node*)) {
  const Compound& part = cx.parts[k];
  // The element the walk begins at is passed by others' walks (and its answer kept) only when it
  // holds elements (around) or stands before others (before).
  const bool passed = asked == kBefore || std::any_of(n->nodes.begin(), n->nodes.end(),
                                                      [](const Node* c) { return !c->is_text; });
  if (passed)
    if (const int known = memo.find(part, asked, n); known >= 0) return known;
  std::vector<const Node*> walked{n};
  bool found = false;
  for (const Node* p = next(n); p && spend(1); p = next(p)) {
    if (on(cx, k, p, scope, memo)) {
      found = true;
      break;
    }
    if (const int known = memo.find(part, asked, p); known >= 0) {
      found = known;
      break;
    }
    walked.push_back(p);
  }
  if (spent_out()) return false;
  for (size_t i = passed ? 0 : 1; i < walked.size(); ++i) memo.keep(part, asked, walked[i], found);
  return found;
}

const Node* parent_of(const Node* n) { return n->parent; }

// Whether parts[0..k] match with parts[k] on `n`. Each step of a walk to an ancestor or a sibling
// is charged; past the event's budget nothing matches.
bool on(const Complex& cx, size_t k, const Node* n, const Node* scope, Memo& memo) {
  const Compound& part = cx.parts[k];
  if (n->is_text) return false;
  bool found = compound_matches(part, n, scope);
  if (found && k > 0) {
    switch (part.combinator) {
      case '>':
        found = n->parent && on(cx, k - 1, n->parent, scope, memo);
        break;
      case '+': {
        const Node* before = previous_element(n);
        found = before && on(cx, k - 1, before, scope, memo);
        break;
      }
      case '~':
        found = some(cx, k - 1, n, scope, memo, kBefore, previous_element);
        break;
      default:
        // No walk where the elements around have not the names the compound to the left needs.
        found = memo.around(n).may_hold(cx.parts[k - 1].needs) &&
                some(cx, k - 1, n, scope, memo, kAround, parent_of);
        break;
    }
  }
  return found && !spent_out();
}

// The memo of a match: the view's when the selector is kept and `scope` is its root.
Memo memo_for(const Node* n, const Node* scope, bool kept) {
  return Memo(kept && n->view && scope == n->view->root ? n->view : nullptr);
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

namespace {

bool matches(const Selector& s, const Node* n, const Node* scope, Memo& memo) {
  for (const Complex& cx : s.alternatives) {
    if (on(cx, cx.parts.size() - 1, n, scope, memo)) return true;
    if (spent_out()) return false;
  }
  return false;
}

}  // namespace

bool matches(const Selector& s, const Node* n, const Node* scope, bool kept) {
  Memo memo = memo_for(n, scope, kept);
  return matches(s, n, scope, memo);
}

std::vector<Node*> matching(const Selector& s, const std::vector<Node*>& among, const Node* scope) {
  Memo memo;
  std::vector<Node*> found;
  for (size_t i = 0; i < among.size() && !spent_out(); ++i)
    if (matches(s, among[i], scope, memo)) found.push_back(among[i]);
  return found;
}

namespace {

bool match_specificity(const Selector& s, const Node* n, const Node* scope, unsigned* specificity,
                       Memo& memo) {
  bool any = false;
  for (const Complex& cx : s.alternatives) {
    if (spent_out()) return false;
    if (!on(cx, cx.parts.size() - 1, n, scope, memo)) continue;
    unsigned sp = 0;
    for (const Compound& c : cx.parts) sp += c.specificity();
    if (!any || sp > *specificity) *specificity = sp;
    any = true;
  }
  return any;
}

}  // namespace

bool match_specificity(const Selector& s, const Node* n, const Node* scope, unsigned* specificity,
                       bool kept) {
  Memo memo = memo_for(n, scope, kept);
  return match_specificity(s, n, scope, specificity, memo);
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
  spend(scan_steps(text.size()));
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
        rules.push_back(StyleRule{head, parse_selector(head), parse_declarations(body), order++, {}, {}, {}});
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
  // Of the pseudo-classes, those litehtml works out at a test (all but ":before", ":after" and
  // "::" pseudo-elements, which it only notes): it reads each one's name and argument again there.
  size_t tested_pseudo = 0;
  // Bytes litehtml compares a character at a time at each test: of the names of its classes (with
  // each class of the element), and of its ids and the values of its "=" tests (with the value).
  size_t class_bytes = 0;
  size_t compared_bytes = 0;
  // The attributes its "*=" and "~=" tests look through for a part of their value, by name.
  std::vector<std::string> searched;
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
      compound.tested_pseudo +=
          part.kind == CssSimpleSelector::kPseudoClass && bare != "before" && bare != "after";
      if (open != std::string::npos) compound.argument_bytes += name.size() - open;
      add_parts_cost(part.inside, compound, out);
      continue;
    }
    ++compound.conditions;
    if (part.kind == CssSimpleSelector::kClass) {
      compound.classes += css_split(part.name, " ").size();
      compound.class_bytes += part.name.size();
    }
    if (part.kind == CssSimpleSelector::kId) compound.compared_bytes += part.name.size();
    if (part.kind != CssSimpleSelector::kAttribute) continue;
    compound.value_tests += !part.operation.empty();
    if (part.operation == "=") compound.compared_bytes += part.value.size();
    if (part.operation == "*=" || part.operation == "~=")
      compound.searched.push_back(lower(trim(std::string(part.name))));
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
  spend(1);
  if (n->is_text) return double(layout_words(stepped(n->text)));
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
    spend(n->is_text ? scan_steps(n->text.size()) : 1 + n->attrs.size());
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
      const auto declarations = parse_declarations(to_utf8(stepped(*style)));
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
      shape.attribute_words = std::max(shape.attribute_words, layout_words(stepped(value)));
      const size_t bytes = to_utf8(value).size();
      shape.attribute_bytes = std::max(shape.attribute_bytes, bytes);
      size_t& longest = shape.value_bytes[name];
      longest = std::max(longest, bytes);
      if (name == "class") shape.classes = std::max(shape.classes, class_count(value));
    }
    const int inside = around + (lays_out_inline(n) ? 1 : 0);
    for (const Node* c : n->nodes) stack.push_back({c, level + 1, inside, path_widening, path_pixels});
    shape.siblings = std::max(shape.siblings, layout_children(n->nodes, leaving));
  }
}

namespace {

// What litehtml's matching (html_tag::select) spends beyond a step on what a compound holds, in
// steps of its own time: each measured on the plain build, by the least of three runs of
// html_tag::apply_stylesheet over 350 to 3,500 paragraphs under 10 to 500 rules, alternated with
// runs of a step's pages (a type tested on each ancestor of the paragraphs, 15 to 18 ns a step).
// It compares class names, ids and the values of "=" tests with the element's a character at a time
// (t_strcasecmp) to where they differ, and a class's name with each class of the element: 1.06 ns a
// byte for names of 1 to 240 bytes that differ from the element's in their last (a step each 15).
constexpr double kComparedBytesPerStep = 12;
// It looks for the value of a "*=" or "~=" test through the whole of the element's (strstr): 2.7
// to 2.8 ns a byte of a value of one letter again and again, 8 or 60 KB, for parts of 3 to 200
// bytes (a step each 6 bytes; through random text 0.03 ns a byte).
constexpr double kSearchedBytesPerStep = 5;
// A pseudo-class it works out at a test: it copies the pseudo-class's name and argument out of the
// selector and looks the name up among all it knows, and ":not" parses its argument again, ":lang"
// asks the document: about 400 ns for each ":not(.k1)" of eight on a paragraph, 290 ns for a
// paragraph's ":lang(x1)" with both passes, against a step's 15 ns (21 and 11 steps besides the
// step of each pseudo-class and those of the bytes of its argument).
constexpr double kPseudoClassSteps = 20;

}  // namespace

StyleCost style_cost(const std::vector<StyleRule>& rules, const MatchingShape& shape) {
  StyleCost cost;
  const double siblings = double(std::max<size_t>(shape.siblings, 1));
  // litehtml looks for a part of a value through the whole value, about a kilobyte in a step's time.
  const double value_steps = double(shape.attribute_bytes) / 1024;
  // It compares a class with each class of the element, about four in a step's time.
  const double class_steps = double(shape.classes) / 4;
  // The longest value of an attribute a test looks through.
  auto searched = [&](const std::string& name) {
    const auto it = shape.value_bytes.find(name);
    return it == shape.value_bytes.end() ? 0.0 : double(it->second);
  };
  // litehtml tests every selector on every element (apply_stylesheet): where the type of its
  // rightmost compound is not the element's, that takes a step (14 ns each, 512 rules over 4,080
  // elements of other types, against 16 to 18 ns a step).
  const double elements = double(std::accumulate(shape.all.begin(), shape.all.end(), size_t{0}));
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
        // The copy names these elements so; the tree by their own names. A table part the copy lays
        // out flat is named by its type after a prefix: a selector of that name is counted over
        // every element of the type.
        std::string tag = s.tag == kLooseSelect ? "select" : s.tag == kLooseCaption ? "caption" : s.tag;
        if (tag.rfind(kFlatPrefix, 0) == 0) tag.erase(0, std::string_view(kFlatPrefix).size());
        auto it = shape.by_tag.find(tag);
        if (it == shape.by_tag.end()) {
          cost.selector_steps += elements;
          continue;
        }
        at = &it->second;
      }
      cost.selector_steps += elements - double(std::accumulate(at->begin(), at->end(), size_t{0}));
      spend(1 + s.compounds.size() * at->size());
      for (size_t d = 1; d < at->size(); ++d) {
        if ((*at)[d] == 0) continue;
        // From the rightmost compound leftwards: how many times each is tested for one element.
        // litehtml matches a selector with pseudo-classes twice (apply_stylesheet): first with
        // each only noted, then, where that matched, working them out: `noted` is the first.
        double times = 1, steps = 0, noted = 0;
        bool pseudo = false;
        for (size_t k = s.compounds.size(); k-- > 0;) {
          const CompoundCost& c = s.compounds[k];
          double compared = double(c.class_bytes) * double(shape.classes) + double(c.compared_bytes);
          double looked_through = 0;
          for (const std::string& name : c.searched) looked_through += searched(name);
          const double test = 1 + double(c.conditions + c.pseudo_classes) +
                              double(c.value_tests) * value_steps + double(c.classes) * class_steps +
                              compared / kComparedBytesPerStep + looked_through / kSearchedBytesPerStep;
          steps += times * (test + double(c.argument_bytes) + double(c.placed) * siblings +
                            double(c.tested_pseudo) * kPseudoClassSteps);
          noted += times * test;
          pseudo = pseudo || c.tested_pseudo > 0;
          if (c.combinator == ' ') times *= double(d);
          if (c.combinator == '~') times *= siblings;
          if (c.combinator == '+') {
            steps += times * siblings;
            noted += times * siblings;
          }
        }
        if (pseudo) steps += noted;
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

const std::shared_ptr<Selector>& widened_list(const StyleRule& rule) {
  if (!rule.wide) rule.wide = selector_in_any_state(stepped(rule.selector));
  return *rule.wide;
}

const std::vector<std::shared_ptr<Selector>>& widened_each(const StyleRule& rule) {
  if (!rule.wide_each) {
    rule.wide_each.emplace();
    for (const std::string& selector : selector_list(stepped(rule.selector)))
      rule.wide_each->push_back(selector_in_any_state(selector));
  }
  return *rule.wide_each;
}

std::shared_ptr<Selector> selector_in_any_state(const std::string& selector) {
  // The copy's own names are not ours (kLooseSelect ...): such a selector is not matched here.
  return selector.find("hl-") == std::string::npos ? parse_selector(widened(selector)) : nullptr;
}

namespace {

// Whether a selector walks siblings (a "+" or "~" combinator in any of its alternatives).
bool walks_siblings(const Selector& s) {
  for (const Complex& cx : s.alternatives)
    for (const Compound& c : cx.parts)
      if (c.combinator == '+' || c.combinator == '~') return true;
  return false;
}

// Whether the rightmost compound of some alternative matches `n`: all a selector may select of
// an element whose ancestors or siblings are not known yet.
bool rightmost_matches(const Selector& s, const Node* n, const Node* scope) {
  for (const Complex& cx : s.alternatives)
    if (compound_matches(cx.parts.back(), n, scope)) return true;
  return false;
}

// The declarations litehtml reads and the content it generates counted again over the elements
// each selector of a list may select, made wider where our matcher reads it (a selector it cannot
// read is counted over every element its rightmost type may select, as before). Each selector's
// count is noted in shape.tally; with shape.prior (the tally of the document before the content
// is added) only what the change may select is counted, over it. Content being added is matched
// where it goes, and what a change may give other siblings before it is counted as its rightmost
// compound alone may select, by a selector that walks siblings.
void count_by_matches(const std::vector<StyleRule>& rules, const MatchingShape& shape, StyleCost& cost) {
  cost.declaration_bytes = cost.generated_words = cost.generated_chars = cost.nested_boxes = cost.floats = 0;
  cost.lengths = DeclaredLengths{};
  SelectorTally counted;
  // The added roots hang under what they go into while they are matched.
  std::vector<const Node*> hung;
  for (const Node* root : shape.added_roots)
    if (!root->parent && shape.added_under) {
      const_cast<Node*>(root)->parent = const_cast<Node*>(shape.added_under);
      hung.push_back(root);
    }
  const bool in_place = hung.size() == shape.added_roots.size();
  const size_t first_added = std::min(shape.first_added, shape.elements.size());
  size_t index = 0;  // of the selector, in the tally
  for (const StyleRule& rule : rules) {
    double read = 0;
    for (const auto& [name, value] : rule.declarations) read += double(name.size() + value.size()) + 4 + 64;
    DeclaredLengths lengths;
    for (const auto& [name, value] : rule.declarations) add_declared_lengths(lengths, name, value);
    const double generated = double(generated_words(rule, shape.attribute_words));
    const double characters = double(generated_chars(rule, shape.attribute_bytes));
    const bool floating = std::any_of(rule.declarations.begin(), rule.declarations.end(), floats);
    const std::vector<std::string> selectors = selector_list(stepped(rule.selector));
    for (size_t each = 0; each < selectors.size(); ++each) {
      const std::string& selector = selectors[each];
      const size_t at = index++;
      const std::shared_ptr<Selector>& parsed = widened_each(rule)[each];
      const double copies = double(selector_list(layout_selector(selector)).size());
      double selected = 0, levels = 0;
      if (parsed) {
        const bool sideways = walks_siblings(*parsed);
        // What matching finds is kept for the selector's walks over all the elements: with the
        // view's elements while the document is the view's, else for this selector alone.
        Memo memo(shape.root && shape.root->view && shape.root == shape.root->view->root ? shape.root->view
                                                                                         : nullptr);
        const bool over_prior = shape.prior && at < shape.prior->selected.size();
        if (over_prior) {
          selected = shape.prior->selected[at];
          levels = shape.prior->levels[at];
        }
        auto count = [&](const Node* n, int level, bool added) {
          if (!spend(1)) return;
          // Added content hung where it goes is matched whole, unless the selector walks siblings
          // (it is not among them yet) or the content could not be hung (an element moved).
          const bool whole = added ? !sideways && in_place : !sideways || !shape.resiblinged.count(n);
          if (whole ? matches(*parsed, n, shape.root, memo) : rightmost_matches(*parsed, n, shape.root)) {
            ++selected;
            levels += level;
          }
        };
        if (!over_prior)
          for (size_t i = 0; i < first_added; ++i)
            count(shape.elements[i].first, shape.elements[i].second, false);
        else if (sideways)
          for (size_t i = 0; i < first_added; ++i)
            if (shape.resiblinged.count(shape.elements[i].first))
              count(shape.elements[i].first, shape.elements[i].second, false);
        for (size_t i = first_added; i < shape.elements.size(); ++i)
          count(shape.elements[i].first, shape.elements[i].second, true);
      } else {
        StyleCost crude = style_cost({StyleRule{selector, nullptr, rule.declarations, 0, {}, {}, {}}}, shape);
        cost.declaration_bytes += crude.declaration_bytes;
        cost.generated_words += crude.generated_words;
        cost.generated_chars += crude.generated_chars;
        cost.nested_boxes += crude.nested_boxes;
        cost.floats += crude.floats;
        cost.lengths.add(crude.lengths, 1);
      }
      counted.selected.push_back(selected);
      counted.levels.push_back(levels);
      cost.floats += floating ? selected * copies : 0;
      cost.declaration_bytes += selected * copies * read;
      cost.generated_words += selected * copies * generated;
      cost.generated_chars += selected * copies * characters;
      cost.nested_boxes += generated * levels * copies;
      cost.lengths.add(lengths, selected * copies);
    }
  }
  for (const Node* root : hung) const_cast<Node*>(root)->parent = nullptr;
  if (shape.tally) *shape.tally = std::move(counted);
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
  // A check cut short counted less than there is.
  if (spent_out()) return checked_past_budget();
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
  return spent_out() ? checked_past_budget() : std::string();
}

std::string checked_past_budget() {
  return "its check went past the budget of the engine's own work (" +
         std::to_string(kHTMLayoutMaxEventSteps) + " steps)";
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

// An element's own declarations as answers: those set through the engine, then those of its style
// attribute (the last of a name winning), read once however many properties are asked.
void own_declarations(const Node* n, std::unordered_map<std::string, std::string>& into) {
  spend(1 + n->style_set.size());
  for (const auto& [k, v] : n->style_set) into.emplace(k, to_utf8(v));
  const std::u16string* inline_style = attribute_of(n, "style");
  if (!inline_style) return;
  spend(scan_steps(inline_style->size()));
  std::unordered_map<std::string, std::string> given;
  for (auto& [k, v] : parse_declarations(to_utf8(*inline_style))) given[k] = std::move(v);
  for (auto& [k, v] : given) into.emplace(k, std::move(v));
}

// The rules of the view that set `property`, with the value each gives (its last declaration of
// it), found once for the rules.
const std::vector<std::pair<const StyleRule*, const std::string*>>& rules_setting(
    const View* view, const std::string& property) {
  if (auto found = view->setting.find(property); found != view->setting.end()) return found->second;
  auto& setting = view->setting[property];
  for (const StyleRule& rule : view->rules) {
    spend(1 + rule.declarations.size() / 8);
    const std::string* value = nullptr;
    for (const auto& [k, v] : rule.declarations)
      if (k == property) value = &v;
    if (value) setting.emplace_back(&rule, value);
  }
  return setting;
}

// The value the view's rules give `property` on `n`: the most specific rule that matches (the
// later among equals).
std::string ruled_style(const View* view, const Node* n, const std::string& property) {
  std::string best;
  unsigned best_spec = 0, best_order = 0;
  bool any = false;
  // One memo for the rules: what it found of the elements around serves each.
  Memo memo = memo_for(n, view->root, true);
  for (const auto& [rule, value] : rules_setting(view, property)) {
    unsigned spec = 0;
    ++view->style_matches;
    if (!spend(1)) break;
    if (!rule->parsed || !match_specificity(*rule->parsed, n, view->root, &spec, memo)) continue;
    if (!any || spec > best_spec || (spec == best_spec && rule->order >= best_order)) {
      best = *value;
      best_spec = spec;
      best_order = rule->order;
      any = true;
    }
  }
  return best;
}

}  // namespace

std::string computed_style(const View* view, const Node* n, const std::string& property) {
  if (!view) {
    std::unordered_map<std::string, std::string> own;
    own_declarations(n, own);
    auto found = own.find(property);
    return found == own.end() ? std::string() : found->second;
  }
  // Once for each element and property until the document changes.
  View::Computed& known = view->computed[n];
  if (!known.own_read) {
    own_declarations(n, known.styles);
    known.own_read = !spent_out();
  }
  if (auto was = known.styles.find(property); was != known.styles.end()) return was->second;
  std::string value = ruled_style(view, n, property);
  // An answer cut short is the plain one, and only this event's.
  if (spent_out()) return {};
  return known.styles.emplace(property, std::move(value)).first->second;
}

std::string inherited_style(const View* view, const Node* n, const std::string& property) {
  std::vector<const Node*> below;
  std::string value;
  for (const Node* p = n; p && spend(1); p = p->parent) {
    if (view) {
      const auto& known = view->computed[p].inherited;
      if (auto was = known.find(property); was != known.end()) {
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
  if (spent_out()) return {};
  if (view)
    for (const Node* p : below) view->computed[p].inherited[property] = value;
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

namespace {

void add_tested(const Compound& c, std::unordered_set<std::string>& names, bool& emptiness) {
  if (!c.ids.empty()) names.insert("id");
  if (!c.classes.empty()) names.insert("class");
  for (const AttrTest& a : c.attrs) names.insert(a.name);
  for (const std::string& p : c.pseudos) emptiness = emptiness || p == "empty";
  for (const Compound& n : c.negated) add_tested(n, names, emptiness);
}

void add_tested(const Selector& s, std::unordered_set<std::string>& names, bool& emptiness) {
  for (const Complex& cx : s.alternatives)
    for (const Compound& c : cx.parts) add_tested(c, names, emptiness);
}

}  // namespace

namespace {

// The states a compound tests (with those of its negations), on its type.
void add_state_types(const Compound& c, const std::string& type,
                     std::unordered_map<unsigned, std::unordered_set<std::string>>& out) {
  for (const std::string& p : c.pseudos)
    if (const unsigned bit = p == "enabled" ? unsigned(STATE_DISABLED) : state_of_pseudo(p))
      out[bit].insert(type);
  for (const Compound& n : c.negated) add_state_types(n, type, out);
}

// The attributes (a class as "class", an id as "id") and the states on each type that litehtml
// tests as it reads the rule's selectors in the copy (read_selector_list; states as the copy writes
// them, attributes the layout's bounds read through litehtml_may_select), which our matcher may
// read otherwise or not at all: what is worked out of litehtml's selection is forgotten at their
// changes too. A type the copy writes under a name of its own stands for any.
void add_litehtml_tested(const StyleRule& rule, std::unordered_set<std::string>* names,
                         std::unordered_map<unsigned, std::unordered_set<std::string>>* states) {
  for (const CssSelectorRead& read : read_selector_list(rule.selector))
    for (const CssCompound& compound : read.compounds) {
      std::string type = lower(std::string(compound.tag));
      if (type == "*" || type.rfind("hl-", 0) == 0) type.clear();
      auto add = [&](const CssSimpleSelector& part) {
        if (names && part.kind == CssSimpleSelector::kClass) names->insert("class");
        if (names && part.kind == CssSimpleSelector::kId) names->insert("id");
        if (names && part.kind == CssSimpleSelector::kAttribute) names->insert(lower(std::string(part.name)));
        if (states && part.kind == CssSimpleSelector::kPseudoClass)
          if (const unsigned bit = state_of_pseudo(lower(std::string(part.name))))
            (*states)[bit].insert(type);
      };
      for (const CssSimpleSelector& part : compound.parts) {
        add(part);
        for (const CssSimpleSelector& inside : part.inside) add(inside);
      }
    }
}

}  // namespace

std::unordered_map<unsigned, std::unordered_set<std::string>> state_types(
    const std::vector<StyleRule>& rules) {
  std::unordered_map<unsigned, std::unordered_set<std::string>> out;
  for (const StyleRule& rule : rules) {
    spend(scan_steps(rule.selector.size()));
    add_litehtml_tested(rule, nullptr, &out);
    if (!rule.parsed) continue;
    spend(1 + rule.parsed->alternatives.size());
    for (const Complex& cx : rule.parsed->alternatives)
      for (const Compound& c : cx.parts) add_state_types(c, c.tag, out);
  }
  return out;
}

void states_changed(const View* view, unsigned states, const std::vector<const Node*>& changed) {
  if (!view || !(states & view->styled_states)) return;
  std::vector<const Node*> styled;
  for (const Node* e : changed) {
    bool tested = false;
    for (const auto& [bit, types] : view->state_types)
      tested = tested || ((bit & states) && (types.count("") || types.count(e->tag)));
    if (tested) styled.push_back(e);
  }
  restyle_around(view, styled);
}

std::unordered_set<std::string> attributes_tested(const std::vector<StyleRule>& rules, bool* emptiness) {
  std::unordered_set<std::string> names;
  *emptiness = false;
  for (const StyleRule& rule : rules) {
    spend(scan_steps(rule.selector.size()));
    if (rule.parsed) add_tested(*rule.parsed, names, *emptiness);
    // And those of the selectors as the check widens them (which may read what ours does not), and
    // as litehtml reads them.
    bool widened_empty = false;
    for (const auto& wide : widened_each(rule))
      if (wide) add_tested(*wide, names, widened_empty);
    add_litehtml_tested(rule, &names, nullptr);
  }
  return names;
}

bool displayed(const View* view, const Node* n) {
  std::vector<const Node*> below;
  bool shown = true;
  for (const Node* p = n; p && spend(1); p = p->parent) {
    if (view) {
      if (const signed char was = view->computed[p].displayed; was >= 0) {
        shown = was;
        break;
      }
    }
    below.push_back(p);
    if (computed_style(view, p, "display") == "none") {
      shown = false;
      break;
    }
  }
  // Cut short, an element is taken as displayed.
  if (spent_out()) return true;
  if (view)
    for (const Node* p : below) view->computed[p].displayed = shown;
  return shown;
}

}  // namespace htmlengine
