#include "platform/htmlayout/render.h"

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "platform/htmlayout/tree.h"
#include "platform/log.h"
#include "platform/text.h"

using namespace htmlengine;

namespace {

// The default look of the elements the pages use, before the page's own style sheets (a select
// is an hl-select in the copy litehtml reads, see kRenamed).
const char kMasterCss[] = R"(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, nav, article, aside, popup,
widget { display: block }
hl-caption { display: block }
br { display: block } /* litehtml starts a new line at a br only when the br is a block */
head, style, script, title, meta, link, param { display: none }
li { display: list-item }
body { margin: 8px }
h1 { font-size: 2em; font-weight: bold; margin: 0.67em 0 }
h2 { font-size: 1.5em; font-weight: bold; margin: 0.75em 0 }
h3 { font-size: 1.17em; font-weight: bold; margin: 0.83em 0 }
h4, h5, h6 { font-weight: bold; margin: 1em 0 }
p { margin: 1em 0 }
ul, ol, menu { padding-left: 40px; margin: 1em 0 }
ul, menu { list-style-type: disc }
ol { list-style-type: decimal }
b, strong, th { font-weight: bold }
i, em, cite, var { font-style: italic }
u, ins { text-decoration: underline }
s, strike, del { text-decoration: line-through }
pre, tt, code, kbd, samp { font-family: monospace }
pre { white-space: pre }
center { text-align: center }
small { font-size: 0.83em }
a[href] { color: #0000cc; text-decoration: underline }
table { display: table; border-spacing: 2px }
thead { display: table-header-group }
tbody { display: table-row-group }
tfoot { display: table-footer-group }
tr { display: table-row }
td, th { display: table-cell; padding: 1px }
img, button, input, hl-select, textarea { display: inline-block }
button { padding: 2px 6px; border: 1px solid #808080; background-color: #e8e8e8 }
widget[type=vscrollbar] { display: inline-block; width: 14px; height: 60px }
hl-flat-table, hl-flat-caption, hl-flat-thead, hl-flat-tbody, hl-flat-tfoot, hl-flat-tr, hl-flat-td,
hl-flat-th { display: block }
hl-flat-colgroup, hl-flat-col { display: none }
)";

// The state pseudo-classes a copied style sheet may use, as the attributes that stand for them.
const char* const kStates[] = {"link",       "hover",      "active",    "focus",     "visited",
                               "current",    "checked",    "disabled",  "readonly",  "expanded",
                               "collapsed",  "incomplete", "animating", "focusable", "anchor",
                               "owns-popup", "popup",      "tabfocus",  "busy"};
const char* const kStatePrefix = kHTMLayoutStateAttributePrefix;
const char* const kIdAttribute = kHTMLayoutCopyIdAttribute;

// Each simple selector litehtml reads in `selector` (read_selector_list), those in the argument of
// ":not" too, with the compound it stands in.
template <typename Visit>
void for_each_simple_selector(const std::string& selector, Visit visit) {
  for (const CssSelectorRead& read : read_selector_list(selector))
    for (const CssCompound& compound : read.compounds)
      for (const CssSimpleSelector& part : compound.parts) {
        visit(compound, part);
        for (const CssSimpleSelector& inside : part.inside) visit(compound, inside);
      }
}

// `text` with each of `spans` (views into it that do not overlap) written as given.
std::string with_replaced(const std::string& text,
                          std::vector<std::pair<std::string_view, std::string>> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const auto& a, const auto& b) { return a.first.data() < b.first.data(); });
  std::string out;
  size_t at = 0;
  for (const auto& [span, with] : spans) {
    const size_t from = size_t(span.data() - text.data());
    out.append(text, at, from - at);
    out += with;
    at = from + span.size();
  }
  out.append(text, at);
  return out;
}

// A selector with every state pseudo-class litehtml reads (in the argument of ":not" too) turned
// into an attribute test (":root" litehtml reads itself).
std::string rewrite_selector(const std::string& selector) {
  std::vector<std::pair<std::string_view, std::string>> states;
  for_each_simple_selector(selector, [&](const CssCompound&, const CssSimpleSelector& part) {
    const std::string name = lower(std::string(part.name));
    if (part.kind == CssSimpleSelector::kPseudoClass && state_of_pseudo(name) != 0)
      states.push_back({part.text, std::string("[") + kStatePrefix + name + "]"});
  });
  return states.empty() ? selector : with_replaced(selector, std::move(states));
}

// The elements the copy for litehtml writes under another name, so its HTML parser keeps them
// and what they hold (tree.h).
struct Renamed {
  const char* tag;
  const char* as;
};
const Renamed kRenamed[] = {{"caption", kLooseCaption}, {"select", kLooseSelect}};

// The name `n` has in the copy: a caption inside a table keeps its own.
std::string layout_tag(const Node* n, bool in_table) {
  if (n->tag == "caption" && in_table) return n->tag;
  for (const Renamed& r : kRenamed)
    if (n->tag == r.tag) return r.as;
  return n->tag;
}

// The selector again with every type selector litehtml reads of a renamed element (in any case, in
// the argument of ":not" too) naming it by its name in the copy too.
std::string with_layout_names(const std::string& selector) {
  std::vector<std::pair<std::string_view, std::string>> renamed;
  auto rename = [&](std::string_view tag) {
    for (const Renamed& r : kRenamed)
      if (lower(std::string(tag)) == r.tag) renamed.push_back({tag, r.as});
  };
  for (const CssSelectorRead& read : read_selector_list(selector))
    for (const CssCompound& compound : read.compounds) {
      rename(compound.tag);
      for (const CssSimpleSelector& part : compound.parts) rename(part.inside_tag);
    }
  return renamed.empty() ? selector : selector + ", " + with_replaced(selector, std::move(renamed));
}

// A font-family list, or the "font" shorthand ending in one, cut after its first
// kHTMLayoutMaxFontFamilies names (litehtml splits it at commas outside quotes); its mark stays.
std::string first_font_families(const std::string& given) {
  const auto [value, important] = split_important(given);
  const std::vector<std::string_view> names = css_split(value, ",", "\"'");
  if (names.size() <= kHTMLayoutMaxFontFamilies) return given;
  const std::string_view last = names[kHTMLayoutMaxFontFamilies - 1];
  return written_value(value.substr(0, size_t(last.data() + last.size() - value.data())), important);
}

// A declaration's value as litehtml is given it: generated content stream-safe, font lists cut.
std::string layout_value(const std::string& name, const std::string& value) {
  if (name == "content") return stream_safe_content(value);
  if (name == "font-family" || name == "font") return first_font_families(value);
  return value;
}

// A style attribute as litehtml is given it: written again from its declarations when it may hold
// a font list longer than litehtml may read.
std::u16string layout_style(const std::u16string& style) {
  if (size_t(std::count(style.begin(), style.end(), u',')) < kHTMLayoutMaxFontFamilies) return style;
  std::string out;
  for (const auto& [name, value] : parse_declarations(to_utf8(style)))
    out += name + ':' + layout_value(name, value) + ';';
  return from_utf8(out);
}

// The boxes litehtml generates before and after an element's content, as its selectors name them:
// ":before" or "::before", in any case, in the compound on the right (litehtml passes over those in
// the compounds to its left).
enum : unsigned { kGeneratedBefore = 1, kGeneratedAfter = 2 };
unsigned generated_boxes_named(const std::string& selector) {
  unsigned boxes = 0;
  for (const CssSelectorRead& read : read_selector_list(selector))
    if (read.read)
      for (const CssSimpleSelector& part : read.compounds.back().parts) {
        const std::string name = lower(std::string(part.name));
        if (part.kind == CssSimpleSelector::kPseudoElement)
          boxes |= name == "before" ? kGeneratedBefore : name == "after" ? kGeneratedAfter : 0u;
      }
  return boxes;
}

// The attributes an element is written with in the copy when the font size of a box generated
// before or after its content is bounded, and the rules that give those boxes the bound.
const char kBeforeFontBound[] = "hl-before-font";
const char kAfterFontBound[] = "hl-after-font";
std::string generated_font_bound_rules() {
  std::string css;
  for (const auto& [attribute, box] : {std::pair{kBeforeFontBound, "::before"}, {kAfterFontBound, "::after"}})
    for (const int size : {kHTMLayoutMaxFontPixels, -kHTMLayoutMaxFontPixels})
      css += '[' + std::string(attribute) + "=\"" + std::to_string(size) + "\"]" + box +
             " { font-size: " + std::to_string(size) + "px !important; }\n";
  return css;
}

// The view's rules (those of its media) as one style sheet for litehtml. When the font size of a
// generated box is bounded, the bound is given by a rule of the copy's own, which the page's rules
// for generated boxes must not outweigh: their font sizes lose "!important" (a list that also
// selects elements is written as two rules, so that the elements keep theirs).
std::string rules_css(const View* view, bool generated_fonts_bounded) {
  std::string css;
  auto write = [&](const std::string& selector, const StyleRule& rule, bool font_unimportant) {
    css += layout_selector(selector) + " {";
    for (const auto& [name, given] : rule.declarations) {
      const bool font = name == "font-size" || name == "font";
      const auto [value, important] = split_important(layout_value(name, given));
      css += ' ' + written_declaration(name, value, important && !(font && font_unimportant));
    }
    css += " }\n";
  };
  for (const StyleRule& rule : view->rules) {
    spend(scan_steps(rule.selector.size()) + rule.declarations.size());
    if (!generated_fonts_bounded || !generated_boxes_named(rule.selector)) {
      write(rule.selector, rule, false);
      continue;
    }
    std::string elements, generated;
    for (const std::string& selector : selector_list(rule.selector)) {
      std::string& into = generated_boxes_named(selector) ? generated : elements;
      into += (into.empty() ? "" : ",") + selector;
    }
    if (!elements.empty()) write(elements, rule, false);
    if (!generated.empty()) write(generated, rule, true);
  }
  if (generated_fonts_bounded) css += generated_font_bound_rules();
  return css;
}

// Font sizes as litehtml computes them (html_tag::init_font): each element's from its parent's, in
// int, so that relative sizes nested multiply. Each value a size is read from is clamped on its own
// (lengths.cpp); what nesting them multiplies is bounded here.
struct FontDeclaration {
  bool important = false;
  unsigned origin = 0;  // the master style sheet 0, the page's rules 1, the element's style 2
  unsigned specificity = 0;
  unsigned order = 0;  // of the rule, or of the declaration in the element's style
  std::string value;   // the font size as litehtml reads it
  bool operator<(const FontDeclaration& o) const {
    return std::tie(important, origin, specificity, order) <
           std::tie(o.important, o.origin, o.specificity, o.order);
  }
};

// The font size a declaration of "font-size" or "font" gives litehtml: the value as the copy
// writes it, without "!important"; of "font", the first word that starts with a digit and is no
// weight, up to a '/', before the family (style::parse_short_font), else "medium".
std::string declared_font_size(const std::string& name, const std::string& raw, bool* important) {
  auto [given, marked] = split_important(layout_value(name, raw));
  *important = marked;
  std::string value = clamped_lengths(name, given);
  value.erase(0, std::min(value.size(), value.find_first_not_of(" \t\r\n")));
  value.erase(value.find_last_not_of(" \t\r\n") + 1);
  if (name == "font-size") return value;
  static const char* const kKeywords[] = {"normal", "italic", "oblique", "bold",      "bolder", "lighter",
                                          "100",    "200",    "300",     "400",       "500",    "600",
                                          "700",    "800",    "900",     "small-caps"};
  // Its words as litehtml splits them: at blanks outside double quotes.
  std::string size = "medium";
  for (const std::string_view word : css_split(value, " ", "\"")) {
    if (std::any_of(std::begin(kKeywords), std::end(kKeywords), [&](const char* k) { return word == k; }))
      continue;
    if (!std::isdigit(static_cast<unsigned char>(word[0]))) break;  // the family
    size = std::string(word.substr(0, word.find('/')));
  }
  return size;
}

// The size litehtml gives an element whose font size is `value` (css_length::fromString, then
// init_font and document::cvt_units): of a percentage calc_percent, of em round_f in float, of rem
// the root's, of a name the table of the default size, and ex, like any unit it does not convert,
// as pixels. `parent` and `root` are within kHTMLayoutMaxFontPixels, so nothing here overflows.
int64_t litehtml_font_size(const std::string& value, int64_t parent, int64_t root, int default_size) {
  if (value.empty() || value.rfind("calc", 0) == 0) return parent;
  static const char* const kNames[] = {"xx-small", "x-small", "small",   "medium",
                                       "large",    "x-large", "xx-large"};
  static const int kTable[8][7] = {{9, 9, 9, 9, 11, 14, 18},    {9, 9, 9, 10, 12, 15, 20},
                                   {9, 9, 9, 11, 13, 17, 22},   {9, 9, 10, 12, 14, 18, 24},
                                   {9, 9, 10, 13, 16, 20, 26},  {9, 9, 11, 14, 17, 21, 28},
                                   {9, 10, 12, 15, 17, 23, 30}, {9, 10, 13, 16, 18, 24, 32}};
  static const int kFifths[7][2] = {{3, 5}, {3, 4}, {8, 9}, {1, 1}, {6, 5}, {3, 2}, {2, 1}};
  for (size_t k = 0; k < std::size(kNames); ++k) {
    if (value != kNames[k]) continue;
    if (default_size >= 9 && default_size <= 16) return kTable[default_size - 9][k];
    return k == 3 ? parent : int64_t{default_size} * kFifths[k][0] / kFifths[k][1];
  }
  const CssLength length = read_css_length(value);
  if (!length.number) return parent;  // "smaller", "larger", "inherit" resolved before, or nothing known
  const float v = static_cast<float>(length.value);
  const std::string unit(length.unit);
  if (unit.empty()) return parent;
  if (unit == "%") return static_cast<int64_t>(static_cast<double>(parent) * v / 100.0);
  if (unit == "em") {
    const float f = v * static_cast<float>(parent);
    const int64_t whole = static_cast<int64_t>(f);
    return f - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
  }
  if (unit == "rem") return static_cast<int64_t>(static_cast<double>(root) * v);
  // The absolute units are within the bound already (lengths.cpp); the window's counted at its
  // largest, a unit litehtml does not know keeps the parent's size, and one it knows but does not
  // convert (ex, pc, dpi, dpcm) is pixels to it.
  static const std::pair<const char*, double> kPixels[] = {{"px", 1},
                                                           {"ex", 1},
                                                           {"dpi", 1},
                                                           {"dpcm", 1},
                                                           {"pt", 96 / 72.0},
                                                           {"pc", 1},
                                                           {"in", 96},
                                                           {"cm", 96 / 2.54},
                                                           {"mm", 96 / 25.4},
                                                           {"vw", kHTMLayoutMaxViewportPixels / 100.0},
                                                           {"vh", kHTMLayoutMaxViewportPixels / 100.0},
                                                           {"vmin", kHTMLayoutMaxViewportPixels / 100.0},
                                                           {"vmax", kHTMLayoutMaxViewportPixels / 100.0}};
  for (const auto& [name, pixels] : kPixels)
    if (unit == name) return static_cast<int64_t>(v * pixels);
  return parent;
}

// Whether a font size is "inherit" to litehtml (which compares it whatever its case): the parent's
// declared value again, from the parent's size.
bool inherits(const std::string& value) {
  static const std::string kInherit = "inherit";
  if (value.size() != kInherit.size()) return false;
  for (size_t i = 0; i < value.size(); ++i)
    if ((value[i] >= 'A' && value[i] <= 'Z' ? char(value[i] - 'A' + 'a') : value[i]) != kInherit[i])
      return false;
  return true;
}

// Whether a font size may be larger than its parent's: "inherit" may, as the parent's may.
bool grows(const std::string& value) {
  if (inherits(value)) return true;
  const CssLength length = read_css_length(value);
  const std::string_view unit = length.unit;
  const double v = std::fabs(length.value);
  return length.number && (((unit == "em" || unit == "rem") && v > 1) || (unit == "%" && v > 100));
}

// The font sizes written at the bound (signed) in place of what litehtml would compute.
struct FontBounds {
  std::unordered_map<const Node*, int> elements;
  // Of the boxes generated before and after an element's content (0 where not bounded).
  std::unordered_map<const Node*, std::pair<int, int>> generated;
};

// The elements whose font size, as litehtml computes it down the tree, may pass
// kHTMLayoutMaxFontPixels either way, and the boxes generated before or after an element's content
// whose size, from the element's, may. Empty, without a walk, when no declaration of the page
// (nor the master style sheet's inside itself) may grow a size: the page's rules setting a font are
// filtered once, and each element is matched only against those. Our own matcher gives the size
// each element is written with; litehtml may select otherwise (".A" for class="a",
// ":nth-child(1)"), so the walk also keeps the largest size litehtml may compute: the largest any
// declaration it may apply (litehtml_may_select) gives from the largest its parent may have. An
// element whose largest may pass the bound is written with the size our matcher gives it, held
// within the bound, so that what nesting multiplies starts again from there. A generated box is
// bounded when a rule litehtml may select it with sets a size that may pass the bound.
FontBounds font_size_bounds(const View* view, int default_size) {
  FontBounds bounds;
  auto& bounded = bounds.elements;
  if (!view || !view->root) return bounds;
  static const std::vector<StyleRule> master = parse_style_sheet(kMasterCss, 0, "screen");
  struct FontRule {
    const StyleRule* rule;
    unsigned origin;
    // What litehtml may select with a rule of the page (the master's our matcher reads as it does).
    const LitehtmlSelector* selects;
    bool generated = false;  // whether it names a box generated before or after the content
  };
  std::vector<FontRule> rules;
  bool growing = false;
  // The most a size may be from its parent's and the root's, whatever declaration gives it: each
  // value's size from a parent of 0 and of the bound (what it adds, and what it multiplies by).
  int64_t most_added = default_size, most_times = 1;
  auto note = [&](const std::string& value) {
    const int64_t none = std::abs(litehtml_font_size(value, 0, kHTMLayoutMaxFontPixels, default_size));
    const int64_t full =
        std::abs(litehtml_font_size(value, kHTMLayoutMaxFontPixels, kHTMLayoutMaxFontPixels, default_size));
    most_added = std::max(most_added, none + 1);  // and the rounding of em
    most_times = std::max(most_times, (full - none + kHTMLayoutMaxFontPixels - 1) / kHTMLayoutMaxFontPixels);
  };
  auto sets_font = [&](const StyleRule& rule, bool page) {
    bool sets = false;
    for (const auto& [name, value] : rule.declarations) {
      if (name != "font-size" && name != "font") continue;
      bool important = false;
      const std::string size = declared_font_size(name, value, &important);
      growing = growing || (page && grows(size));
      note(size);
      sets = true;
    }
    return sets;
  };
  for (const StyleRule& rule : master)
    if (sets_font(rule, false)) rules.push_back({&rule, 0, nullptr});
  for (const StyleRule& rule : view->rules) {
    spend(scan_steps(rule.selector.size()) + rule.declarations.size());
    if (sets_font(rule, true))
      rules.push_back({&rule, 1, &litehtml_selector_of(rule), generated_boxes_named(rule.selector) != 0});
  }
  const bool any_generated =
      std::any_of(rules.begin(), rules.end(), [](const FontRule& r) { return r.generated; });
  // The element's own declarations: its style attribute, then those set through the engine.
  auto own = [](const Node* n) {
    std::vector<std::pair<std::string, std::string>> declarations;
    if (const std::u16string* style = attribute(n, "style"))
      for (auto& d : parse_declarations(to_utf8(stepped(*style))))
        if (d.first == "font-size" || d.first == "font") declarations.push_back(std::move(d));
    for (const auto& [name, value] : n->style_set)
      if (name == "font-size" || name == "font") declarations.push_back({name, to_utf8(value)});
    return declarations;
  };
  // The master sheet grows a size only in a heading inside a heading.
  std::function<bool(const Node*, bool)> any_growing = [&](const Node* n, bool in_heading) {
    if (n->is_text) return false;
    spend(1);
    for (const auto& [name, value] : own(n)) {
      bool important = false;
      if (grows(declared_font_size(name, value, &important))) return true;
    }
    const bool heading = n->tag == "h1" || n->tag == "h2" || n->tag == "h3";
    if (heading && in_heading) return true;
    return std::any_of(n->nodes.begin(), n->nodes.end(),
                       [&](const Node* child) { return any_growing(child, in_heading || heading); });
  };
  if (!growing && !any_growing(view->root, false)) return bounds;
  // What litehtml may select, found once for the walk.
  LitehtmlMatching selecting(false);
  // The declaration that wins on each element, its value as litehtml reads it ("inherit" its
  // parent's), and the size litehtml computes from it; and the largest size litehtml may compute.
  int64_t root_size = default_size, root_most = default_size;
  std::function<void(const Node*, const std::string&, int64_t, int64_t)> walk =
      [&](const Node* n, const std::string& parent_value, int64_t parent_size, int64_t parent_most) {
        if (n->is_text) return;
        // Past the event's budget an element keeps its parent's size, written at it (litehtml then
        // computes that and no other), and the boxes it generates, when a rule sets their font, are
        // written at the bound: nothing is matched.
        auto plainly = [&] {
          const int kept = static_cast<int>(parent_size);
          bounded[n] = kept;
          if (any_generated) bounds.generated[n] = {kHTMLayoutMaxFontPixels, kHTMLayoutMaxFontPixels};
          for (const Node* child : n->nodes) walk(child, std::to_string(kept) + "px", kept, std::abs(kept));
        };
        if (!spend(1)) return plainly();
        // What wins on it, the sizes litehtml may give it, and the rules that may set the font of its
        // generated boxes are worked out once until a style it depends on changes (restyle): what
        // litehtml computes of them from its parent's sizes is worked out at each walk.
        View::Computed& known = view->computed[n];
        if (!known.font) {
          FontDeclaration best;
          bool any = false;
          auto consider = [&](FontDeclaration d) {
            if (!any || !(d < best)) best = std::move(d);
            any = true;
          };
          std::vector<std::string> may, own_sizes;
          bool certain = false;
          for (const FontRule& r : rules) {
            unsigned spec = 0;
            const bool ours =
                r.rule->parsed && match_specificity(*r.rule->parsed, n, view->root, &spec, true);
            const bool theirs =
                r.selects ? (litehtml_may_select(*r.selects, n, selecting) & kSelectsElement) != 0 : ours;
            if (!ours && !theirs) continue;
            for (const auto& [name, value] : r.rule->declarations) {
              if (name != "font-size" && name != "font") continue;
              FontDeclaration d{false, r.origin, spec, r.rule->order, {}};
              d.value = declared_font_size(name, value, &d.important);
              if (theirs) may.push_back(d.value);
              certain = certain || !r.selects;
              if (ours) consider(std::move(d));
            }
          }
          unsigned position = 0;
          for (const auto& [name, value] : own(n)) {
            FontDeclaration d{false, 2, 0, position++, {}};
            d.value = declared_font_size(name, value, &d.important);
            own_sizes.push_back(d.value);
            certain = true;
            consider(std::move(d));
          }
          std::vector<std::pair<uint32_t, unsigned>> generating;
          for (uint32_t g = 0; g < rules.size(); ++g) {
            if (!rules[g].generated) continue;
            const unsigned boxes =
                litehtml_may_select(*rules[g].selects, n, selecting) & (kSelectsBefore | kSelectsAfter);
            if (boxes) generating.push_back({g, boxes});
          }
          if (spent_out()) return plainly();
          known.font = any ? best.value : std::string();
          known.font_may = std::move(may);
          known.font_own = std::move(own_sizes);
          known.font_certain = certain;
          known.generating = std::move(generating);
        }
        // What a value may give: "inherit" any value of an element around from the parent's largest.
        auto most_of = [&](const std::string& value) {
          return inherits(value) ? most_added + most_times * parent_most
                                 : std::abs(litehtml_font_size(value, parent_most, root_most, default_size));
        };
        // With no declaration that surely applies, litehtml may apply none: the parent's size.
        int64_t most = 0;
        for (const std::string& may : known.font_may) most = std::max(most, most_of(may));
        for (const std::string& given : known.font_own) {
          note(given);
          most = std::max(most, most_of(given));
        }
        if (!known.font_certain) most = std::max(most, parent_most);
        std::string value = *known.font;
        if (inherits(value)) value = parent_value;
        int64_t size = litehtml_font_size(value, parent_size, root_size, default_size);
        most = std::max(most, std::abs(size));
        if (most > kHTMLayoutMaxFontPixels) {
          size = std::clamp<int64_t>(size, -kHTMLayoutMaxFontPixels, kHTMLayoutMaxFontPixels);
          bounded[n] = static_cast<int>(size);
          value = std::to_string(size) + "px";
          most = std::abs(size);
        }
        if (n == view->root) {
          root_size = size;
          root_most = most;
        }
        // Its generated boxes take their size from its own, as its children do.
        for (const auto& [selected, boxes] : known.generating) {
          const FontRule& r = rules[selected];
          for (const auto& [name, declared] : r.rule->declarations) {
            if (name != "font-size" && name != "font") continue;
            bool important = false;
            std::string box_value = declared_font_size(name, declared, &important);
            const int64_t box_most =
                inherits(box_value) ? most_added + most_times * most
                                    : std::abs(litehtml_font_size(box_value, most, root_most, default_size));
            if (inherits(box_value)) box_value = value;
            const int64_t box = litehtml_font_size(box_value, size, root_size, default_size);
            if (std::max(box_most, std::abs(box)) <= kHTMLayoutMaxFontPixels) continue;
            const int bound = box >= 0 ? kHTMLayoutMaxFontPixels : -kHTMLayoutMaxFontPixels;
            auto& [before, after] = bounds.generated[n];
            if ((boxes & kSelectsBefore) && !before) before = bound;
            if ((boxes & kSelectsAfter) && !after) after = bound;
          }
        }
        for (const Node* child : n->nodes) walk(child, value, size, most);
      };
  walk(view->root, std::string(), default_size, default_size);
  return bounds;
}

// Where litehtml's work grows faster than the page, read from its source (html_tag.cpp,
// document.cpp, element.cpp, el_li.cpp of the version installed), and what bounds each here.
// Counted on the copy written below: "layout work" is kHTMLayoutMaxTableWork, spent as the copy is
// written (past it, a table is written as blocks and a shrinking box as a block in the flow);
// the others are counted when a page or fragment is taken (selectors.cpp, past them it is refused).
//   Laid out again:
//   - html_tag::render_table: each cell twice to measure its column (widths 1 and all), once more
//     at its width; nested tables multiply: layout work, three times per table around
//     (kHTMLayoutMaxTableNesting, kHTMLayoutMaxTableCells for its grid). A table laid out as
//     blocks is no cell to stop at: each word placed inside walks up through all its boxes
//     (get_line_left_right, find_next_line_top), so a table's work counts what it holds through
//     every element inside, tables too.
//   - html_tag::render_box, second pass: floats, inline blocks (html_tag::place_element) and boxes
//     positioned absolute or fixed, of auto width, are laid out again at the width they took, and
//     all they hold with them; nested ones multiply: layout work, twice per such box around.
//   - html_tag::render_positioned: a positioned box of a percentage size or of both offsets of an
//     axis is laid out once more, after the whole document: layout work, a third time per box.
//   - html_tag::fix_line_width: after each float, the last box of its block is placed again (its
//     line with the inline blocks on it laid out again, or the block before and the line before
//     it ended again, line_box::finish): layout work, added to the float's.
//   - document::fix_table_children: a table, row group or row moves its children that are not of
//     the kind it holds one by one into anonymous boxes, one level of them after the other: layout
//     work, the square of its children over kWrapMovesPerWork.
//   - document::fix_table_parent: a part of a table outside what holds it is looked for among its
//     parent's children, which move for the anonymous parts made around it: layout work, its
//     parent's children times kWrapPassesOfParent over kWrapMovesPerWork.
//   Walks up the parents:
//   - html_tag::get_line_left, get_line_right, get_line_left_right, add_float, find_next_line_top,
//     get_floats_height, get_cleared_top: for each word, box and line, up to the block holding the
//     floats, and there over its floats: kHTMLayoutMaxNestedBoxes for the walk, kHTMLayoutMaxFloats
//     (as the cube of their share of the style budget) for the floats.
//   - html_tag::update_floats (each block whose top margin collapses) and element::is_ancestor
//     (from each float of the holder): layout work, each float's depth times the elements after
//     it over kAncestorStepsPerWork, added to the float's.
//   - html_tag::add_positioned, render_positioned's offsets: each positioned box up to the one it
//     is placed in: kHTMLayoutMaxNestedBoxes.
//   - element::get_inline_shift_left and right, html_tag::get_inline_boxes (painting inline
//     backgrounds), litehtml's positions summed over the parents: each word and box through every
//     inline element around it: kHTMLayoutMaxNestedBoxes, each inline element around counted
//     kHTMLayoutInlineWalks times more (and Geometry below, one walk a layout).
//   Walks over siblings:
//   - html_tag::is_first_child_inline and is_last_child_inline (from get_inline_shift_left and
//     right): the children without content at each end of each inline element, for each word and
//     box inside it: kHTMLayoutMaxSiblingWalks.
//   - el_li::render: each list item numbered by walking the children before it:
//     kHTMLayoutMaxSiblingWalks.
//   - html_tag::draw_stacking_context, draw_children, get_element_by_point: a stacking context
//     painted and hit once for each z-index of its positioned boxes, through all it holds:
//     kHTMLayoutMaxStackingPasses.
//   - html_tag::select with "+", "~", ":nth-*", ":only-*", ":not" (find_adjacent_sibling,
//     find_sibling, is_nth_child ...): kHTMLayoutMaxSelectorWork.
//   - html_tag::render_box, render_inline: each child placed once per layout of its parent (the
//     layout work above), blanks after a blank skipped; draw_children_table: the grid's cells once
//     per painting pass (kHTMLayoutMaxTableCells).
// What an element may be laid out as among the kinds of CSS tables, as bits: every display that a
// source of its style names (the default for its tag, each rule that may select it, its inline
// style, properties set through the engine), since which of them wins is litehtml's to say.
enum : unsigned {
  kAsTable = 1,    // table, inline-table
  kAsGroup = 2,    // table-row-group, table-header-group, table-footer-group
  kAsRow = 4,      // table-row
  kAsCell = 8,     // table-cell
  kAsPart = 16,    // table-caption, table-column, table-column-group
  kAsOther = 32,   // any other display
  kInherits = 64,  // "inherit": what its parent is
  // Floats, inline blocks and boxes positioned absolute or fixed: as wide as their content, which
  // litehtml measures by laying it out once more (an element may be one besides any of the above).
  kShrinks = 128,
  kFloats = 256,      // of those, a float: litehtml places its line again after it
  kPositioned = 512,  // of those, positioned absolute or fixed: laid out once more where it is placed
  kInline = 1024,     // inline: what it holds continues its parent's lines
};
constexpr unsigned kTableKinds = kAsTable | kAsGroup | kAsRow | kAsCell | kAsPart;

// The children litehtml moves, one place each, in the time it lays out one element or word (the
// unit of kHTMLayoutMaxTableWork): it wraps the children of a table kind that are not of the kind
// it holds by moving each of those after it one place, so a display:table element round 32,000
// words took it 10.6 s.
constexpr size_t kWrapMovesPerWork = 256;
// The passes over its parent's children for each part of a table that stands outside what holds
// it: litehtml looks for the part among them, then takes it and its like out and puts an anonymous
// part in their place, once for each missing level (2,000 cells between words took it 1 s).
constexpr size_t kWrapPassesOfParent = 48;
// The steps up the parents litehtml takes in the time it lays out one element or word: each block
// whose top margin collapses moves the floats of its holder that it holds, walking up from each
// float to find out (1,500 blocks after 600 floats 100 deep took it 2 s).
constexpr size_t kAncestorStepsPerWork = 16;

// A display, float or position as litehtml reads it (css_keyword): a display it does not know is an
// inline, a position it does not know is fixed.
unsigned kind_of_display(const std::string& value) {
  const std::string_view v = css_keyword(value, kCssDisplays, "inline");
  if (v == "table" || v == "inline-table") return kAsTable;
  if (v == "table-row-group" || v == "table-header-group" || v == "table-footer-group") return kAsGroup;
  if (v == "table-row") return kAsRow;
  if (v == "table-cell") return kAsCell;
  if (v == "table-caption" || v == "table-column" || v == "table-column-group") return kAsPart;
  if (v == "inherit") return kInherits;
  if (v == "inline-block") return kAsOther | kShrinks | kInline;
  if (v == "inline" || v == "inline-text") return kAsOther | kInline;
  return kAsOther;
}

// "inherit" may be what its parent is.
unsigned kind_of_float(const std::string& value) {
  return css_keyword(value, "none;left;right", "none") == "none" ? 0u : unsigned(kShrinks | kFloats);
}

unsigned kind_of_position(const std::string& value) {
  const std::string_view v = css_keyword(value, "static;relative;absolute;fixed", "fixed");
  return v == "static" || v == "relative" ? 0u : unsigned(kShrinks | kPositioned);
}

// The display the master style sheet gives an element by its name.
unsigned default_display(const Node* n) {
  if (n->tag == "table") return kAsTable;
  if (n->tag == "thead" || n->tag == "tbody" || n->tag == "tfoot") return kAsGroup;
  if (n->tag == "tr") return kAsRow;
  if (n->tag == "td" || n->tag == "th") return kAsCell;
  // The master style sheet's inline blocks and blocks; every other element is inline.
  if (default_inline_block(n->tag)) return kAsOther | kShrinks | kInline;
  if (default_block(n->tag)) return kAsOther;
  return kAsOther | kInline;
}

// A rule that may make elements tables, or generates content (laid out as text is: counted on the
// elements it may select in any state, pseudo-elements and all).
struct DisplayRule {
  const StyleRule* rule;
  unsigned kinds;
  std::shared_ptr<Selector> generates;
  // The characters it generates on an element: those of its strings, and an element's longest
  // attribute value this many times.
  size_t strings = 0, attributes = 0;
  // What litehtml may select with it.
  const LitehtmlSelector* selects = nullptr;
};
// What an element may be laid out as, and how much litehtml lays out for it and what it holds: an
// element or word each (litehtml makes an element of each word, each blank and each CJK ideograph
// of a text: layout_words).
struct Display {
  unsigned may;
  size_t size;
  // The same through every element of the subtree, table kinds too: each element and word counted
  // once, and once more for each element between it and this one. A table laid out as blocks is
  // no part of a table, and litehtml walks up through its boxes (to the nearest cell around, or
  // the body) for each word it places inside.
  size_t deep;
};
using Displays = std::unordered_map<const Node*, Display>;

// How much litehtml lays out for a subtree: its size and deep as Display has them, and its
// elements and words, each once; and the characters of the content the style generates in it.
struct Extent {
  size_t size = 0, deep = 0, items = 0, generated_chars = 0;
};

// What an element may be laid out as by its own style and the rules (`resolved` taking
// "inherit" from its parent), and the words and characters of the content the rules generate on it.
template <typename Resolved>
std::tuple<unsigned, size_t, size_t> display_of(const View* view, const std::vector<DisplayRule>& rules,
                                                LitehtmlMatching& selecting, const Node* n,
                                                Resolved&& resolved) {
  unsigned may = default_display(n);
  if (const std::u16string* inline_style = attribute(n, "style"))
    for (const auto& [k, v] : parse_declarations(to_utf8(stepped(*inline_style)))) {
      if (k == "display") may |= resolved(kind_of_display(v));
      if (k == "float") may |= kind_of_float(v);
      if (k == "position") may |= kind_of_position(v);
    }
  if (auto set = n->style_set.find("display"); set != n->style_set.end())
    may |= resolved(kind_of_display(to_utf8(set->second)));
  if (auto set = n->style_set.find("float"); set != n->style_set.end())
    may |= kind_of_float(to_utf8(set->second));
  if (auto set = n->style_set.find("position"); set != n->style_set.end())
    may |= kind_of_position(to_utf8(set->second));
  size_t attribute_words = 0, generated = 0, attribute_chars = 0, generated_chars = 0;
  for (const auto& [name, value] : n->attrs) {
    attribute_words = std::max(attribute_words, layout_words(stepped(value)));
    attribute_chars = std::max(attribute_chars, to_utf8(value).size());
  }
  // Past the event's budget each rule is taken as selecting the element (spent_out).
  auto selects = [&](const Selector& s) { return matches(s, n, view->root, true) || spent_out(); };
  for (const DisplayRule& r : rules) {
    const unsigned kinds = resolved(r.kinds);
    // Whatever litehtml may select with it, as it reads it (our own matcher reads some selectors
    // otherwise: ".A" for class="a", ":nth-child(1)").
    if ((kinds & ~may) != 0 && (litehtml_may_select(*r.selects, n, selecting) & kSelectsElement))
      may |= kinds;
    if (r.generates && selects(*r.generates)) {
      generated += generated_words(*r.rule, attribute_words);
      generated_chars += r.strings + r.attributes * attribute_chars;
    }
  }
  return {may, generated, generated_chars};
}

// What each element of the subtree may be laid out as, with its parent's `parent`; the size of the
// subtree, each element and word counted `depth` times, and once more for each element between it
// and `n` (`depth` counts the elements from the nearest that may be a part of a table down to `n`:
// litehtml lays out each box through those around it, up to such a part).
Extent may_display(const View* view, const std::vector<DisplayRule>& rules, LitehtmlMatching& selecting,
                   const Node* n, unsigned parent, Displays& out, size_t depth) {
  if (n->is_text) {
    spend(scan_steps(n->text.size()));
    const size_t words = layout_words(n->text);
    return Extent{words * depth, words, words};
  }
  spend(1 + n->attrs.size());
  // "display: inherit" takes the parent's display, not its float or position.
  auto resolved = [&](unsigned kinds) {
    return (kinds & ~kInherits) | (kinds & kInherits ? parent & ~(kFloats | kPositioned) : 0);
  };
  // Worked out once until a style the element depends on changes (restyle).
  View::Computed& known = view->computed[n];
  unsigned may = known.may;
  size_t generated = known.generated, generated_chars = known.generated_chars;
  if (!known.laid_known)
    std::tie(may, generated, generated_chars) = display_of(view, rules, selecting, n, resolved);
  if (!known.laid_known && !spent_out()) {
    known.laid_known = true;
    std::tie(known.may, known.generated, known.generated_chars) = std::tie(may, generated, generated_chars);
  }
  Extent extent{depth + generated * depth, 1 + generated, 1 + generated, generated_chars};
  const size_t inner = may & kTableKinds ? 1 : depth + 1;
  for (const Node* c : n->nodes) {
    const Extent child = may_display(view, rules, selecting, c, may, out, inner);
    extent.size += child.size;
    extent.deep += child.deep + child.items;
    extent.items += child.items;
    extent.generated_chars += child.generated_chars;
  }
  out[n] = Display{may, extent.size, extent.deep};
  return extent;
}

// Whether an element that may be laid out as `may`, inside one laid out as `parent`, makes a table
// of its own: a table does, and so does a part of one outside what holds it (a cell outside a row
// gets a row and a table around it).
bool starts_table(unsigned may, unsigned parent) {
  auto surely_in = [&](unsigned holders) { return (parent & (kTableKinds | kAsOther) & ~holders) == 0; };
  return (may & kAsTable) || ((may & (kAsGroup | kAsPart)) && !surely_in(kAsTable)) ||
         ((may & kAsRow) && !surely_in(kAsTable | kAsGroup)) ||
         ((may & kAsCell) && !surely_in(kAsTable | kAsGroup | kAsRow));
}

// What the copy for litehtml has written so far, and what it may still write.
struct Copying {
  std::vector<const Node*>& numbered;
  const std::string& css;
  const Displays& displays;
  // How much litehtml lays out so far: each element and word once, and again for each time a
  // table around it lays it out.
  size_t table_work;
  // What litehtml places again when a float comes, in the same measure: the last box of the
  // float's block. That is its open line (its words and inline elements, and all that each inline
  // block of them holds, laid out again with it), or, when the block's last child is a block, that
  // child laid out again and the line before it, which placing the child ends again.
  size_t line_work = 0;
  size_t block_work = 0;
  bool css_placed = false;
  size_t text_left = kHTMLayoutMaxLaidOutText;
  // The elements and generated boxes written with a font size of the bound in place of what they
  // would compute.
  FontBounds font_bounds = {};
  // The states (bits by their place in kStates) some rule of the copy selects by: only those are
  // written, so that a change of any other leaves the copy as it was.
  unsigned states_used = 0;
  // Whether some rule of the copy may read an attribute named "value" (by a selector or attr()).
  bool values_read = true;
};

// Where in the tables the copy is: inside a table element at all, how many tables laid out as
// tables hold it, whether the nearest table is laid out as plain blocks, and what its parent is
// laid out as.
struct TablePlace {
  bool in_table = false;
  int tables = 0;
  bool flat = false;
  unsigned parent = kAsOther;
  int shrinks = 0;   // floats and inline blocks laid out as such around it
  size_t level = 0;  // elements around it
};

bool is_cell(const Node* n) { return !n->is_text && (n->tag == "td" || n->tag == "th"); }

// A cell's span as a browser reads it (the leading digits; 1 when there are none), clamped to
// [1, most].
unsigned span_of(const Node* cell, const char* name, unsigned most) {
  const std::u16string* value = attribute(cell, name);
  if (!value) return 1;
  size_t i = 0;
  while (i < value->size() && (*value)[i] <= u' ') ++i;
  uint64_t n = 0;
  bool digits = false;
  for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i) {
    n = std::min<uint64_t>(n * 10 + ((*value)[i] - u'0'), most);
    digits = true;
  }
  return digits ? static_cast<unsigned>(std::clamp<uint64_t>(n, 1, most)) : 1;
}

// The number a list starts at as litehtml reads it (the leading sign and digits), clamped to
// kHTMLayoutMaxListStart either way.
long list_start(const std::u16string& value) {
  size_t i = 0;
  while (i < value.size() && value[i] <= u' ') ++i;
  const bool negative = i < value.size() && value[i] == u'-';
  i += i < value.size() && (value[i] == u'-' || value[i] == u'+');
  long n = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
    n = std::min<long>(n * 10 + (value[i] - u'0'), long{kHTMLayoutMaxListStart});
  return negative ? -n : n;
}

// At most the rows times columns of the grid litehtml makes for a table at `table`: a row for each
// child (and each child of a row group), as wide as the widest of them by its cells' spans (the
// children that are neither rows nor groups share rows), and a column more for each cell that spans
// rows, since those push the cells of the rows below aside.
size_t table_cells(const Node* table, const Displays& displays) {
  size_t rows = 0, widest = 0, spanning = 0;
  auto may = [&](const Node* n) {
    auto found = displays.find(n);
    return found == displays.end() ? kAsOther : found->second.may;
  };
  auto row = [&](const Node* r, unsigned counted) {
    size_t width = 0;
    for (const Node* c : r->nodes) {
      if (blank_text(c) || !(may(c) & counted)) continue;
      width += is_cell(c) ? span_of(c, "colspan", kHTMLayoutMaxColspan) : 1;
      spanning += is_cell(c) && span_of(c, "rowspan", kHTMLayoutMaxRowspan) > 1;
    }
    widest = std::max(widest, width);
  };
  row(table, kAsCell | kAsPart | kAsOther);
  for (const Node* c : table->nodes) {
    if (blank_text(c)) continue;
    ++rows;
    if (c->is_text) continue;
    if (may(c) & (kAsRow | kAsOther)) row(c, ~0u);
    if (may(c) & kAsGroup)
      for (const Node* r : c->nodes)
        if (!blank_text(r)) {
          ++rows;
          if (!r->is_text) row(r, ~0u);
        }
  }
  return rows * (widest + spanning);
}

bool is_table_part(const std::string& tag) {
  static const char* const kParts[] = {"table", "caption", "colgroup", "col", "thead",
                                       "tbody", "tfoot",   "tr",       "td",  "th"};
  return std::any_of(std::begin(kParts), std::end(kParts), [&](const char* p) { return tag == p; });
}

// Our tree as HTML for litehtml: each element numbered, its states as attributes. Tables nested
// deeper than kHTMLayoutMaxTableNesting or with a grid of more than kHTMLayoutMaxTableCells are
// written as plain blocks, with every table kind inside them (litehtml lays out each nesting level
// of tables over again, and a table in time with its grid), spans are clamped (and taken only from
// cells: litehtml reads them from any element it lays out as a cell), and text past the budget is
// left out.
void copy_into(std::string& out, const Node* n, Copying& c, TablePlace place) {
  // Charged as it is written, never cut: the document is written whole.
  spend(n->is_text ? scan_steps(n->text.size()) : 1 + n->attrs.size());
  if (n->is_text) {
    if (n->parent && (n->parent->tag == "style" || n->parent->tag == "script")) return;
    if (c.text_left == 0) return;
    size_t take = std::min(n->text.size(), c.text_left);
    // Not between the halves of a surrogate pair.
    if (take < n->text.size() && take > 0 && n->text[take - 1] >= 0xD800 && n->text[take - 1] < 0xDC00)
      --take;
    c.text_left = take < n->text.size() ? 0 : c.text_left - take;
    const std::u16string_view taken = std::u16string_view(n->text).substr(0, take);
    c.line_work += layout_words(taken);
    escape_html(out, stream_safe(taken), false);
    return;
  }
  std::string tag = layout_tag(n, place.in_table);
  const auto [may, size, deep] = c.displays.at(n);
  // The work of laying out what this element holds again for each table and shrinking box around
  // it (three times for a table, twice for a float, inline block or positioned box).
  auto around = [&](size_t work) {
    for (int i = 0; i < place.tables && work <= kHTMLayoutMaxTableWork; ++i) work *= 3;
    for (int i = 0; i < place.shrinks && work <= kHTMLayoutMaxTableWork; ++i) work *= 2;
    return work;
  };
  // A table, row group or row moves the children that are not of the kind it holds, one by one,
  // into the anonymous boxes it makes for them (a row group, a row, a cell: up to three levels).
  size_t wraps = 0;
  if (may & (kAsTable | kAsGroup | kAsRow)) {
    const size_t held = layout_items(n->nodes);
    wraps = around(3 * (held * held / 2) / kWrapMovesPerWork);
  }
  // Inside a table laid out as blocks only a table starts one again: the parts of the one laid out
  // as blocks are blocks too.
  if (starts_table(may, place.parent) && (!place.flat || (may & kAsTable))) {
    // Laid out as a table, everything it holds is laid out once for each table around it and
    // three times for it: twice to measure its columns, once more to place them. Each word and
    // box placed walks up to its cell, and past every table inside that is laid out as blocks:
    // which those are is known only below, so they are counted as if all were.
    size_t laid_out = std::max(size, deep) * 2;
    for (int i = 0; i < place.tables; ++i) laid_out *= 3;
    for (int i = 0; i < place.shrinks && laid_out <= kHTMLayoutMaxTableWork; ++i) laid_out *= 2;
    laid_out += wraps;
    // A part of a table outside what holds it is wrapped in the missing parts: litehtml looks for
    // it among its parent's children and moves them for each part it makes.
    if (!(may & kAsTable) && n->parent) {
      laid_out += around(layout_items(n->parent->nodes) * kWrapPassesOfParent / kWrapMovesPerWork);
    }
    place.flat = place.tables >= kHTMLayoutMaxTableNesting ||
                 table_cells(n, c.displays) > kHTMLayoutMaxTableCells ||
                 c.table_work + laid_out > kHTMLayoutMaxTableWork;
    if (!place.flat) {
      ++place.tables;
      c.table_work += laid_out;
    }
  } else if (!place.flat && wraps) {
    // A part inside its table that wraps too many children is laid out as a block.
    place.flat = c.table_work + wraps > kHTMLayoutMaxTableWork;
    if (!place.flat) c.table_work += wraps;
  }
  // A float, inline block or positioned box is laid out twice, and all it holds with it; a box
  // positioned absolute or fixed once more where it is placed; and a float places again the line
  // before it in its block. Past the work litehtml may do, it is laid out as a block in the flow.
  bool unshrunk = false;
  size_t shrink_work = 0;
  if (may & kShrinks) {
    size_t replaced = may & kFloats ? (c.line_work ? c.line_work : c.block_work) : 0;
    // Each block after a float whose top margin collapses moves the floats of its holder, walking
    // up from each to find whether it is inside.
    if (may & kFloats)
      replaced += place.level * (c.displays.size() - std::min(c.displays.size(), c.numbered.size())) /
                  kAncestorStepsPerWork;
    shrink_work = around(size * (may & kPositioned ? 3 : 2) + replaced);
    unshrunk = c.table_work + shrink_work > kHTMLayoutMaxTableWork;
    if (!unshrunk) {
      ++place.shrinks;
      c.table_work += shrink_work;
    }
  }
  // What it holds continues its parent's lines when it is inline; otherwise it starts lines of its
  // own (a shrinking box laid out as a block too).
  const bool own_lines = !(may & kInline) || (may & kShrinks);
  const size_t line_before = c.line_work, block_before = c.block_work;
  if (own_lines) c.line_work = c.block_work = 0;
  ++place.level;
  if (n->tag == "table") place.in_table = true;
  // Inside a table laid out as blocks, so is every table kind, whatever makes it one.
  const bool as_block = place.flat && (may & kTableKinds);
  place.parent = (as_block ? kAsOther : may) & ~(kShrinks | kFloats | kPositioned);
  if (place.flat && is_table_part(n->tag)) tag = kFlatPrefix + n->tag;
  out += '<' + tag + ' ' + kIdAttribute + "=\"" + std::to_string(c.numbered.size()) + '"';
  c.numbered.push_back(n);
  for (size_t k = 0; k < std::size(kStates); ++k) {
    unsigned bit = state_of_pseudo(kStates[k]);
    if (bit && (n->state & bit) == bit && (c.states_used & (1u << k)))
      out += std::string(" ") + kStatePrefix + kStates[k];
  }
  // An element with a handler that paints it draws its content itself: the document keeps its
  // background and borders but writes its text in no colour, so the two do not overlap.
  bool paints_itself = std::any_of(n->handlers.begin(), n->handlers.end(),
                                   [](const Handler& h) { return h.mask & HANDLE_DRAW; });
  // So does a text field (its text and caret, draw_fields below); it keeps its blank lines.
  const bool field = field_of(n) != Field::none;
  paints_itself = paints_itself || field;
  // The content of a scrolled element moves up and left by its scroll position, in painting and in
  // hit tests alike.
  const Node* holder = n->parent;
  bool scrolled = holder && (holder->scroll.x != 0 || holder->scroll.y != 0);
  const auto font_bound = c.font_bounds.elements.find(n);
  const bool bounded_font = font_bound != c.font_bounds.elements.end();
  if (const auto g = c.font_bounds.generated.find(n); g != c.font_bounds.generated.end()) {
    if (g->second.first)
      out += std::string(" ") + kBeforeFontBound + "=\"" + std::to_string(g->second.first) + '"';
    if (g->second.second)
      out += std::string(" ") + kAfterFontBound + "=\"" + std::to_string(g->second.second) + '"';
  }
  const bool restyled =
      !n->style_set.empty() || paints_itself || scrolled || as_block || unshrunk || bounded_font;
  const bool cell = is_cell(n);
  for (const auto& [name, value] : n->attrs) {
    // A style of the copy's own is written once, below, with the inline style.
    if (restyled && name == "style") continue;
    // The engine draws a text field's value itself (draw_fields), litehtml never does: unless a
    // rule reads it, the copy leaves it out, so that a key typed into an input leaves the document
    // litehtml laid out as it was, however large the page.
    if (name == "value" && field && n->tag == "input" && !c.values_read) continue;
    if (name == "colspan" || name == "rowspan") {
      const bool columns = name == "colspan";
      const unsigned span =
          cell ? span_of(n, name.c_str(), columns ? kHTMLayoutMaxColspan : kHTMLayoutMaxRowspan) : 1;
      out += ' ' + name + "=\"" + std::to_string(span) + '"';
      continue;
    }
    if (name == "start") {
      out += " start=\"" + std::to_string(list_start(value)) + '"';
      continue;
    }
    out += ' ' + name + "=\"";
    escape_html(out, clamped_attribute(name, stream_safe(name == "style" ? layout_style(value) : value)),
                true);
    out += '"';
  }
  if (restyled) {
    // Properties set through the engine go after the inline style, so they win.
    // Each part read and written on its own, so that a quote one leaves open takes in none after it.
    std::string page;
    if (const std::u16string* inline_style = attribute(n, "style"))
      page = clamped_declarations(to_utf8(stream_safe(layout_style(*inline_style))));
    for (const auto& [k, v] : n->style_set) page += clamped_declarations(k + ':' + to_utf8(stream_safe(v)));
    std::u16string style;
    if (paints_itself) style += u"color:transparent;";
    if (field) style += u"white-space:pre;";
    if (scrolled)
      style += from_utf8("position:relative;left:" + std::to_string(-holder->scroll.x) +
                         "px;top:" + std::to_string(-holder->scroll.y) + "px;");
    // After whatever the page says, and above its style sheets' important declarations.
    if (as_block) style += u"display:block !important;";
    if (bounded_font)
      style += from_utf8("font-size:" + std::to_string(font_bound->second) + "px !important;");
    if (unshrunk) {
      style += (may & kTableKinds) && !as_block ? u"float:none !important;"
                                                : u"float:none !important;display:block !important;";
      if (may & kPositioned) style += u"position:static !important;";
    }
    out += " style=\"";
    escape_html(out, from_utf8(page + clamped_declarations(to_utf8(style))), true);
    out += '"';
  }
  out += '>';
  // The style sheets go in once, into a style element of the copy's own (in HTML, where its text is
  // text until "</style"): first in the head, or first in the root where there is no head.
  const bool head = n->tag == "head" && n->parent && !n->parent->parent;
  if (!c.css_placed && !c.css.empty() &&
      (head || (!n->parent && std::none_of(n->nodes.begin(), n->nodes.end(),
                                           [](const Node* k) { return !k->is_text && k->tag == "head"; })))) {
    out += "<style>" + c.css + "</style>";
    c.css_placed = true;
  }
  for (const Node* child : n->nodes) copy_into(out, child, c, place);
  if (!own_lines) {
    c.line_work += 1;  // an inline element, placed with its line
  } else if ((may & kShrinks) && !unshrunk) {
    // A float or positioned box leaves the line it stands in as it was; an inline block is
    // placed on it, and laid out again whenever the line is.
    c.line_work = line_before + (may & (kFloats | kPositioned) ? 0 : shrink_work);
    c.block_work = block_before;
  } else {
    // A block ends the line of its parent: it is the last box now.
    c.line_work = 0;
    c.block_work = around(size) + line_before;
  }
  static const char* const kVoid[] = {"br",   "hr",  "img",  "input", "meta",
                                      "link", "col", "area", "base",  "wbr"};
  if (std::none_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return tag == v; }))
    out += "</" + tag + '>';
}

View* view_ptr(HLVIEW v) { return reinterpret_cast<View*>(v); }

}  // namespace

namespace htmlengine {

std::string font_size_declared(const std::string& name, const std::string& value) {
  bool important = false;
  return declared_font_size(name, value, &important);
}

int64_t font_size_computed(const std::string& value, int64_t parent, int64_t root, int default_size) {
  return litehtml_font_size(value, parent, root, default_size);
}

std::string layout_selector(const std::string& selector) {
  return clamped_selector(with_layout_names(rewrite_selector(selector)));
}

}  // namespace htmlengine

litehtml::uint_ptr HTMLayoutFixedContainer::create_font(const litehtml::tchar_t*, int size, int,
                                                        litehtml::font_style, unsigned int,
                                                        litehtml::font_metrics* fm) {
  font_sizes.push_back(size);
  size = std::clamp(size, 0, kHTMLayoutMaxFontPixels);
  if (fm) {
    fm->ascent = size * 4 / 5;
    fm->descent = size - fm->ascent;
    fm->height = size;
    fm->x_height = size / 2;
    fm->draw_spaces = false;
  }
  return static_cast<litehtml::uint_ptr>(size);
}

int HTMLayoutFixedContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
  int chars = 0;
  for (const char* p = text; *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++chars;
  return static_cast<int>(
      std::min<int64_t>(int64_t{chars} * static_cast<int>(font) / 2, kHTMLayoutCoordinate));
}

size_t HTMLayoutFixedContainer::index_at(std::u16string_view text, litehtml::uint_ptr font, int x) {
  auto width_to = [&](size_t i) {
    return i == 0 ? 0 : text_width(to_utf8(std::u16string(text.substr(0, i))).c_str(), font);
  };
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (width_to(middle) < x)
      low = middle + 1;
    else
      high = middle;
  }
  if (low > 0 && std::abs(x - width_to(low - 1)) <= std::abs(x - width_to(low))) return low - 1;
  return low;
}

// Text for people: its letters change case by Unicode's own mapping, whatever locale the user runs
// (a Turkish one would keep an "I" as it is, and a byte at a time leaves every letter past ASCII),
// so that a Polish "ż" becomes "Ż". The C.UTF-8 locale holds that mapping and no language's rules.
void HTMLayoutFixedContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  const bool upper = tt == litehtml::text_transform_uppercase;
  if (!upper && tt != litehtml::text_transform_lowercase) return;
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  if (!unicode) {
    // A C library without that locale: ASCII letters at least.
    text = upper ? plat::AsciiUpper(text) : plat::AsciiLower(text);
    return;
  }
  std::u16string wide = plat::Utf8ToU16(text);
  for (char16_t& c : wide) {
    // Surrogates (letters past the first plane) are left as they are.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const wint_t mapped = upper ? towupper_l(c, unicode) : towlower_l(c, unicode);
    if (mapped <= 0xFFFF && (mapped < 0xD800 || mapped > 0xDFFF)) c = char16_t(mapped);
  }
  text = plat::U16ToUtf8(wide);
}

void HTMLayoutFixedContainer::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, width_, height_);
}

void HTMLayoutFixedContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = media.device_width = width_;
  media.height = media.device_height = height_;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

HTMLayoutRenderer::HTMLayoutRenderer(HTMLayoutFixedContainer& container) : container_(container) {
  context_.load_master_stylesheet(kMasterCss);
}

HTMLayoutRenderer::~HTMLayoutRenderer() = default;

void HTMLayoutRenderer::invalidate(HLVIEW) { dirty_ = true; }

bool HTMLayoutRenderer::rebuild(HLVIEW v, bool may_hold) {
  View* view = view_ptr(v);
  dirty_ = false;
  if (!view || !view->root) {
    laid_out_width_ = -1;
    measured_ = false;
    boxes_.clear();
    elements_.clear();
    geometry_.clear();
    document_.reset();
    copy_.clear();
    copied_.clear();
    return false;
  }
  // A paint that comes before the page may rebuild shows the document there is, and the rebuild
  // waits, without even writing the copy. That document's elements must all be in the
  // view still, as the paint follows its boxes to them; one added since has no box until then.
  if (may_hold && document_ && allowance(clock_()) < 0 &&
      std::all_of(copied_.begin(), copied_.end(),
                  [&](const Node* n) { return alive(n) && n->view == view; })) {
    dirty_ = true;
    held_ = true;
    return false;
  }
  std::string html;
  std::vector<const Node*> numbered;
  FontBounds font_bounds = font_size_bounds(view, container_.get_default_font_size());
  const std::string css = rules_css(view, !font_bounds.generated.empty());
  std::vector<DisplayRule> display_rules;
  for (const StyleRule& rule : view->rules) {
    spend(scan_steps(rule.selector.size()) + rule.declarations.size());
    unsigned kinds = 0;
    bool generates = false;
    for (const auto& [name, value] : rule.declarations) {
      if (name == "display") kinds |= kind_of_display(value);
      if (name == "float") kinds |= kind_of_float(value);
      if (name == "position") kinds |= kind_of_position(value);
      generates = generates || name == "content";
    }
    // A selector our matcher cannot read may select any element.
    static const std::shared_ptr<Selector> kAny = parse_selector("*");
    std::shared_ptr<Selector> generating = generates ? widened_list(rule) : nullptr;
    if (generates && !generating) generating = kAny;
    if (!kinds && !generating) continue;
    const size_t strings = generates ? generated_chars(rule, 0) : 0;
    display_rules.push_back({&rule, kinds, generating, strings,
                             generates ? generated_chars(rule, 1) - strings : 0,
                             kinds ? &litehtml_selector_of(rule) : nullptr});
  }
  Displays displays;
  LitehtmlMatching selecting(false);
  const auto laid = may_display(view, display_rules, selecting, view->root, kAsOther, displays, 1);
  Copying copying{numbered, css, displays, laid.size};
  copying.font_bounds = std::move(font_bounds);
  for (size_t k = 0; k < std::size(kStates); ++k)
    if (css.find(std::string(kStatePrefix) + kStates[k]) != std::string::npos) copying.states_used |= 1u << k;
  copying.values_read = lower(css).find("value") != std::string::npos;
  // The content the style generates comes out of the same characters as the text.
  copying.text_left -= std::min(copying.text_left, laid.generated_chars);
  copy_into(html, view->root, copying, TablePlace{});
  table_work_ = copying.table_work;
  laid_out_width_ = -1;
  measured_ = false;
  // The same copy of the same elements makes the same document: a change no rule of the page
  // depends on (the pointer entering an element that no ":hover" selects, most often) keeps it,
  // and it is only laid out again, for what the copy does not hold (a picture that came since).
  if (document_ && html == copy_ && numbered == copied_) return false;
  boxes_.clear();
  elements_.clear();
  geometry_.clear();
  document_.reset();
  container_.begin_layout();
  std::string refused;
  {
    // litehtml's HTML parser compares some names with the C library's strcasecmp, which follows the
    // locale: it reads the copy in the C locale, as the tree's parser reads the page. So does the
    // check of the copy, which reads it as litehtml will.
    plat::ScopedThreadLocale c_locale("C");
    // The copy as litehtml will read it, before it does: one that is not what was written within
    // the bounds is refused (no document; the log says why, once for each reason in a row).
    refused = copy_problem(html, numbered.size(), css);
    if (refused.empty())
      document_ = litehtml::document::createFromString(html.c_str(), &container_, &context_);
  }
  if (refused.empty()) {
    refused_.clear();
  } else if (refused != refused_) {
    plat::LogWarning("htmlayout", "the page is refused for layout, its copy for litehtml holds %s",
                     refused.c_str());
    refused_ = refused;
  }
  ++rebuilds_;
  copy_ = std::move(html);
  copied_ = numbered;
  if (!document_) return true;
  // Pair litehtml's elements with ours through the numbers.
  std::vector<litehtml::element*> stack{document_->root().get()};
  while (!stack.empty()) {
    litehtml::element* el = stack.back();
    stack.pop_back();
    spend(1);
    if (!el) continue;
    if (const char* id = el->get_attr(kIdAttribute)) {
      size_t index = static_cast<size_t>(std::strtoul(id, nullptr, 10));
      if (index < numbered.size()) {
        HELEMENT he = const_cast<Node*>(numbered[index]);
        boxes_[he] = el;
        elements_[el] = he;
      }
    }
    for (size_t i = 0; i < el->get_children_count(); ++i)
      stack.push_back(el->get_child(static_cast<int>(i)).get());
  }
  return true;
}

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

}  // namespace

int HTMLayoutRenderer::layout(HLVIEW view) { return lay_out(view, false); }

int HTMLayoutRenderer::paint_layout(HLVIEW view) { return lay_out(view, paced_); }

int HTMLayoutRenderer::lay_out(HLVIEW view, bool may_hold) {
  const Spending event(view_ptr(view));
  const bool changed = dirty_;
  const double started = changed ? thread_cpu_ms() : 0;
  held_ = false;
  const bool rebuilt = dirty_ && rebuild(view, may_hold);
  if (document_ && laid_out_width_ != container_.width()) {
    // A document just built is laid out in the same layout.
    if (!rebuilt) container_.begin_layout();
    document_->render(container_.width());
    laid_out_width_ = container_.width();
    measured_ = false;
  }
  if (changed) {
    const double spent = thread_cpu_ms() - started;
    rebuild_ms_ += spent;
    if (paced_) {
      const uint64_t now = clock_();
      allowance_ms_ = allowance(now) - spent;
      allowance_at_ = now;
    }
  }
  return document_ ? document_->height() : 0;
}

double HTMLayoutRenderer::allowance(uint64_t now) const {
  if (!allowance_at_) return burst_ms_;
  if (now <= *allowance_at_) return allowance_ms_;
  return std::min(burst_ms_, allowance_ms_ + double(now - *allowance_at_) * kHTMLayoutRebuildShare);
}

int64_t HTMLayoutRenderer::held_back_ms() const {
  if (!held_) return -1;
  const double owed = -allowance(clock_());
  return owed <= 0 ? 0 : static_cast<int64_t>(std::ceil(owed / kHTMLayoutRebuildShare)) + 1;
}

namespace {

int coordinate(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -kHTMLayoutCoordinate, kHTMLayoutCoordinate));
}

// A field's text as it is measured and drawn: stream-safe, as every text litehtml is given.
std::string shown_text(std::u16string_view text) { return to_utf8(stream_safe(text)); }

}  // namespace

const HTMLayoutRenderer::Geometry* HTMLayoutRenderer::geometry(litehtml::element* e) {
  if (!document_ || !e) return nullptr;
  if (!measured_) {
    measured_ = true;
    geometry_.clear();
    // Parents before children, in one walk; then the unions from the children up.
    std::vector<litehtml::element*> order;
    std::vector<std::pair<litehtml::element*, const Geometry*>> stack{{document_->root().get(), nullptr}};
    while (!stack.empty()) {
      auto [el, parent] = stack.back();
      stack.pop_back();
      spend(1);
      if (!el) continue;
      const litehtml::position& pos = el->get_position();
      Geometry& g = geometry_[el];
      g = Geometry{(parent ? parent->x : 0) + pos.x,
                   (parent ? parent->y : 0) + pos.y,
                   pos.width,
                   pos.height,
                   el->is_visible() && (!parent || parent->shown),
                   false,
                   HL_RECT{0, 0, 0, 0}};
      order.push_back(el);
      for (size_t i = 0; i < el->get_children_count(); ++i)
        stack.push_back({el->get_child(static_cast<int>(i)).get(), &g});
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      litehtml::element* el = *it;
      Geometry& g = geometry_[el];
      for (size_t i = 0; i < el->get_children_count(); ++i) {
        litehtml::element* c = el->get_child(static_cast<int>(i)).get();
        auto found = geometry_.find(c);
        if (found == geometry_.end()) continue;
        HL_RECT cr = box_of(c, BORDER_BOX);
        if (cr.right <= cr.left || cr.bottom <= cr.top) continue;
        g.held = g.holds ? HL_RECT{std::min(g.held.left, cr.left), std::min(g.held.top, cr.top),
                                   std::max(g.held.right, cr.right), std::max(g.held.bottom, cr.bottom)}
                         : cr;
        g.holds = true;
      }
    }
  }
  auto found = geometry_.find(e);
  return found == geometry_.end() ? nullptr : &found->second;
}

HL_RECT HTMLayoutRenderer::box_of(litehtml::element* e, unsigned kind) {
  const Geometry* g = geometry(e);
  if (!g) return HL_RECT{0, 0, 0, 0};
  int64_t l = 0, t = 0, r = 0, b = 0;
  if (kind >= PADDING_BOX) {
    l += e->padding_left(), t += e->padding_top(), r += e->padding_right(), b += e->padding_bottom();
  }
  if (kind >= BORDER_BOX) {
    l += e->border_left(), t += e->border_top(), r += e->border_right(), b += e->border_bottom();
  }
  if (kind == MARGIN_BOX) {
    l += e->margin_left(), t += e->margin_top(), r += e->margin_right(), b += e->margin_bottom();
  }
  HL_RECT out{coordinate(g->x - l), coordinate(g->y - t), coordinate(g->x + g->width + r),
              coordinate(g->y + g->height + b)};
  // A box whose sides litehtml's own sums turned round is empty.
  out.right = std::max(out.right, out.left);
  out.bottom = std::max(out.bottom, out.top);
  // Inline elements and table rows have no box of their own in litehtml: theirs is the union of
  // what they hold.
  if ((out.right <= out.left || out.bottom <= out.top) && g->holds) out = g->held;
  return out;
}

bool HTMLayoutRenderer::location(HLVIEW view, HELEMENT he, unsigned areas, HL_RECT* rect) {
  layout(view);
  return locate(he, areas, rect);
}

bool HTMLayoutRenderer::locate(HELEMENT he, unsigned areas, HL_RECT* rect) {
  auto it = boxes_.find(he);
  if (it == boxes_.end()) return false;
  litehtml::element* el = it->second;
  if (!el->is_visible() || !geometry(el)) return false;
  unsigned kind = areas & 0xF0;
  if (kind > MARGIN_BOX) kind = CONTENT_BOX;  // image and scrollable areas: the content box
  HL_RECT r = box_of(el, kind);
  int dx = 0, dy = 0;
  switch (areas & 0x0F) {
    case SELF_RELATIVE: {
      HL_RECT own = box_of(el, BORDER_BOX);
      dx = own.left, dy = own.top;
      break;
    }
    case CONTAINER_RELATIVE:
      if (litehtml::element* parent = el->parent().get()) {
        HL_RECT p = box_of(parent, CONTENT_BOX);
        dx = p.left, dy = p.top;
      }
      break;
    case VIEW_RELATIVE:
      dy = scroll_top_;
      break;
    default:
      break;
  }
  *rect = HL_RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
  return true;
}

bool HTMLayoutRenderer::content_size(HLVIEW view, HELEMENT he, HL_SIZE* size) {
  layout(view);
  return measure_content(he, size);
}

bool HTMLayoutRenderer::measure_content(HELEMENT he, HL_SIZE* size) {
  HL_RECT pad;
  if (!locate(he, ROOT_RELATIVE | PADDING_BOX, &pad)) return false;
  HL_RECT all = pad;
  // Every box inside, however far it reaches past the element's own, where it lies unscrolled.
  HL_POINT scroll = he->scroll;
  std::function<void(litehtml::element*)> extend = [&](litehtml::element* e) {
    for (size_t i = 0; i < e->get_children_count() && spend(1); ++i) {
      litehtml::element* c = e->get_child(static_cast<int>(i)).get();
      auto found = elements_.find(c);
      HL_RECT r;
      if (found != elements_.end() && locate(found->second, ROOT_RELATIVE | MARGIN_BOX, &r) &&
          r.right > r.left && r.bottom > r.top) {
        r = HL_RECT{r.left + scroll.x, r.top + scroll.y, r.right + scroll.x, r.bottom + scroll.y};
        all = HL_RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                      std::max(all.bottom, r.bottom)};
      }
      extend(c);
    }
  };
  extend(boxes_.at(he));
  *size = HL_SIZE{all.right - pad.left, all.bottom - pad.top};
  return true;
}

HELEMENT HTMLayoutRenderer::hit_test(HLVIEW view, HL_POINT pt) {
  layout(view);
  if (!document_) return nullptr;
  litehtml::element::ptr el = document_->root()->get_element_by_point(pt.x, pt.y, pt.x, pt.y);
  for (litehtml::element* e = el.get(); e; e = e->parent().get()) {
    auto it = elements_.find(e);
    if (it != elements_.end()) return it->second;
  }
  return nullptr;
}

void HTMLayoutRenderer::scroll_to_view(HLVIEW view, HELEMENT he, unsigned flags) {
  HL_RECT r;
  if (!location(view, he, ROOT_RELATIVE | BORDER_BOX, &r)) return;
  int h = container_.height();
  if ((flags & SCROLL_TO_TOP) || r.top < scroll_top_)
    scroll_top_ = r.top;
  else if (r.bottom > scroll_top_ + h)
    scroll_top_ = r.bottom - h;
  scroll_top_ = std::max(0, scroll_top_);
}

struct HTMLayoutRenderer::FieldLines {
  HL_RECT box;  // the content box, in document coordinates
  litehtml::uint_ptr font;
  int line_height;
  std::vector<std::u16string> lines;  // as shown (a password's characters as bullets)
  size_t caret_line, caret_column;
  int dx, dy;  // how far the text is moved left and up to keep the caret in the box
};

bool HTMLayoutRenderer::field_lines(HELEMENT he, FieldLines& out) {
  const Field field = field_of(he);
  auto found = boxes_.find(he);
  if (field == Field::none || found == boxes_.end() || !locate(he, ROOT_RELATIVE | CONTENT_BOX, &out.box))
    return false;
  litehtml::font_metrics fm;
  out.font = found->second->get_font(&fm);
  out.line_height = std::max(fm.height, 1);
  std::u16string text = field_text(he);
  // A field's text past the characters any text may have laid out is left out, as it is of text.
  if (text.size() > kHTMLayoutMaxLaidOutText) text.resize(kHTMLayoutMaxLaidOutText);
  if (field == Field::secret) text.assign(text.size(), u'\u2022');
  if (field != Field::lines) std::replace(text.begin(), text.end(), u'\n', u' ');
  const size_t caret = std::min(he->caret, text.size());
  out.lines.clear();
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find(u'\n', start);
    const size_t end = nl == std::u16string::npos ? text.size() : nl;
    if (caret >= start && caret <= end) {
      out.caret_line = out.lines.size();
      out.caret_column = caret - start;
    }
    out.lines.push_back(text.substr(start, end - start));
    if (nl == std::u16string::npos) break;
    start = nl + 1;
  }
  const std::u16string& line = out.lines[out.caret_line];
  const int caret_x = field_width(std::u16string_view(line).substr(0, out.caret_column), out.font);
  const int width = out.box.right - out.box.left, height = out.box.bottom - out.box.top;
  out.dx = std::max(0, caret_x - width + 1);
  out.dy = std::max(0, static_cast<int>(out.caret_line + 1) * out.line_height - height);
  return true;
}

int HTMLayoutRenderer::caret_at(HLVIEW view, HELEMENT he, HL_POINT pt) {
  layout(view);
  FieldLines f;
  if (!field_lines(he, f)) return -1;
  const int row = (pt.y - f.box.top + f.dy) / f.line_height;
  const size_t line = static_cast<size_t>(std::clamp(row, 0, static_cast<int>(f.lines.size()) - 1));
  size_t index = 0;
  for (size_t i = 0; i < line; ++i) index += f.lines[i].size() + 1;
  // The character boundary nearest the point, from the text as it is drawn (stream-safe): the
  // container finds it from one shaping of the line, not one for each of its characters.
  const std::u16string& text = f.lines[line];
  const int x = pt.x - f.box.left + f.dx;
  const std::u16string shown = stream_safe(text);
  measured_characters_ += shown.size();
  size_t best = container_.index_at(shown, f.font, x);
  if (shown.size() != text.size()) {
    // Marks past the bound were left out of what is drawn, each in a run of marks that a character
    // other than a mark ends: the index in the text is that of the same character, found by
    // walking both (a mark left out never equals the character shown after it).
    size_t at = 0;
    for (size_t kept = 0; kept < best && at < text.size(); ++at)
      if (text[at] == shown[kept]) ++kept;
    best = at;
  }
  return static_cast<int>(index + std::min(best, text.size()));
}

int HTMLayoutRenderer::field_width(std::u16string_view text, litehtml::uint_ptr font) {
  measured_characters_ += text.size();
  return container_.text_width(shown_text(text).c_str(), font);
}

void HTMLayoutRenderer::draw_fields(HLVIEW v, litehtml::uint_ptr gfx, const HL_RECT& clip) {
  const View* view = view_ptr(v);
  for (const auto& [el, he] : elements_) {
    // Past the event's budget no more fields are drawn.
    if (!spend(1)) break;
    if (!he->view) continue;
    // Nor is anything inside an element that is not shown.
    const Geometry* g = geometry(const_cast<litehtml::element*>(el));
    if (!g || !g->shown) continue;
    // The colour the page gives the field (the document drew its text in no colour).
    // It takes a copy of he: clang before 16 cannot capture a structured binding.
    auto colour = [&, he = he]() {
      const std::string c = inherited_style(view, he, "color");
      return c.empty() ? litehtml::web_color(0, 0, 0)
                       : litehtml::web_color::from_string(c.c_str(), &container_);
    };
    // Check boxes and radio buttons show their mark when checked, unless the page draws one (a
    // picture in their background).
    if (he->tag == "input" && (he->state & STATE_CHECKED)) {
      const std::u16string* type = attribute(he, "type");
      const std::string t = type ? lower(to_utf8(*type)) : "";
      const bool pictured = computed_style(view, he, "background").find("url(") != std::string::npos ||
                            computed_style(view, he, "background-image").find("url(") != std::string::npos;
      HL_RECT r;
      if ((t == "checkbox" || t == "radio") && !pictured && locate(he, ROOT_RELATIVE | CONTENT_BOX, &r) &&
          r.right > r.left && r.bottom > r.top) {
        container_.draw_mark(
            gfx, litehtml::position(r.left, r.top - scroll_top_, r.right - r.left, r.bottom - r.top),
            colour(), t == "radio");
      }
      continue;
    }
    FieldLines f;
    if (!field_lines(he, f)) continue;
    const int top = f.box.top - scroll_top_;
    if (f.box.right <= clip.left || f.box.left >= clip.right || top >= clip.bottom ||
        f.box.bottom - scroll_top_ <= clip.top)
      continue;
    const litehtml::position inside(f.box.left, top, f.box.right - f.box.left, f.box.bottom - f.box.top);
    const litehtml::web_color ink = colour();
    container_.set_clip(inside, litehtml::border_radiuses(), true, true);
    for (size_t i = 0; i < f.lines.size(); ++i) {
      if (f.lines[i].empty()) continue;
      const std::string text = shown_text(f.lines[i]);
      const int y = top + static_cast<int>(i) * f.line_height - f.dy;
      container_.draw_text(
          gfx, text.c_str(), f.font, ink,
          litehtml::position(f.box.left - f.dx, y, field_width(f.lines[i], f.font), f.line_height));
    }
    if ((he->state & STATE_FOCUS) && !(he->state & STATE_READONLY)) {
      const std::u16string& line = f.lines[f.caret_line];
      const int x =
          f.box.left - f.dx + field_width(std::u16string_view(line).substr(0, f.caret_column), f.font);
      const int y = top + static_cast<int>(f.caret_line) * f.line_height - f.dy;
      container_.draw_caret(gfx, litehtml::position(std::min(x, f.box.right - 1), y, 1, f.line_height), ink);
    }
    container_.del_clip();
  }
}

// Scroll bar widgets where the page puts them, and a bar at the right edge of the padding box of
// every element whose content runs past its bottom and whose `overflow` lets it scroll (auto or
// scroll), so a person sees there is more.
void HTMLayoutRenderer::draw_scroll_bars(HLVIEW v, litehtml::uint_ptr gfx) {
  const View* view = view_ptr(v);
  constexpr int kWidth = 12;
  for (const auto& [el, he] : elements_) {
    // Past the event's budget no more bars are looked for.
    if (!spend(1)) break;
    if (!he->view) continue;
    const Geometry* placed = geometry(const_cast<litehtml::element*>(el));
    if (!placed || !placed->shown) continue;
    HL_RECT box;
    int value = 0, min = 0, max = 0, page = 0;
    if (is_scroll_bar(he)) {
      if (!locate(he, ROOT_RELATIVE | BORDER_BOX, &box) || box.bottom <= box.top) continue;
      value = he->bar.value, min = he->bar.min, max = he->bar.max, page = he->bar.page;
    } else {
      std::string overflow = computed_style(view, he, "overflow-y");
      if (overflow.empty()) overflow = computed_style(view, he, "overflow");
      if (overflow != "auto" && overflow != "scroll") continue;
      HL_RECT pad;
      HL_SIZE content;
      if (!locate(he, ROOT_RELATIVE | PADDING_BOX, &pad) || !measure_content(he, &content)) continue;
      const int height = pad.bottom - pad.top;
      if (content.cy <= height && overflow == "auto") continue;
      box = HL_RECT{std::max(pad.left, pad.right - kWidth), pad.top, pad.right, pad.bottom};
      value = he->scroll.y, max = std::max(content.cy, height), page = height;
    }
    const BarGeometry g = bar_geometry(box, value, min, max, page);
    container_.draw_scroll_bar(
        gfx, HTMLayoutFixedContainer::Bar{litehtml::position(box.left, box.top - scroll_top_,
                                                             box.right - box.left, box.bottom - box.top),
                                          g.track_top - scroll_top_, g.track_bottom - scroll_top_,
                                          g.thumb_top - scroll_top_, g.thumb_bottom - scroll_top_});
  }
}

void HTMLayoutRenderer::draw(HLVIEW view, litehtml::uint_ptr gfx, const HL_RECT& clip) {
  const Spending event(view_ptr(view));
  paint_layout(view);
  if (!document_) return;
  container_.begin_paint();
  litehtml::position c(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  document_->draw(gfx, 0, -scroll_top_, &c);
  draw_fields(view, gfx, clip);
  draw_scroll_bars(view, gfx);
  // Elements that paint themselves get the content layer over what the document drew for them,
  // and those drawn over the foreground layer, in document order, with their content box in the
  // painter's coordinates. The list is made first: a handler that changes the document makes the
  // next layout rebuild these boxes.
  std::vector<std::pair<HELEMENT, HL_RECT>> offers;
  std::function<void(litehtml::element*)> collect = [&](litehtml::element* e) {
    spend(1);
    if (!e->is_visible()) return;  // nor is anything inside it
    auto found = elements_.find(e);
    HL_RECT r;
    if (found != elements_.end() && locate(found->second, ROOT_RELATIVE | CONTENT_BOX, &r)) {
      r.top -= scroll_top_;
      r.bottom -= scroll_top_;
      bool seen = r.right > clip.left && r.left < clip.right && r.bottom > clip.top && r.top < clip.bottom;
      if (seen) offers.emplace_back(found->second, r);
    }
    for (size_t i = 0; i < e->get_children_count(); ++i) collect(e->get_child(static_cast<int>(i)).get());
  };
  collect(document_->root().get());
  for (auto& [he, r] : offers) {
    DRAW_PARAMS p{DRAW_CONTENT, reinterpret_cast<void*>(gfx), r};
    HTMLayoutDrawElement(he, &p);
  }
  // Then what handlers draw over their elements (a sizer's grip), above everything of the element.
  for (auto& [he, r] : offers) {
    // A handler of the content layer may have deleted elements of the list.
    if (!alive(he)) continue;
    const bool over = std::any_of(he->handlers.begin(), he->handlers.end(),
                                  [](const Handler& h) { return h.mask & HANDLE_DRAW_FOREGROUND; });
    if (!over) continue;
    DRAW_PARAMS p{DRAW_FOREGROUND, reinterpret_cast<void*>(gfx), r};
    HTMLayoutDrawElement(he, &p);
  }
}
