// The engine's one reader of style text (css_text.cpp) beside litehtml's own readings of the same
// text, row by row: the installed litehtml's split_string, style parsing and
// css_length::fromString. The copy the engine writes for litehtml is read by litehtml as the engine
// read it, and each length it writes stands, as litehtml reads it, within the bound.
#include <gtest/gtest.h>
#include <litehtml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/htmlayout/render.h"
#include "platform/htmlayout/tree.h"
#include "platform/text.h"

namespace {

using htmlengine::CssDeclaration;

TEST(CssText, SplitsAsLitehtmlSplits) {
  const struct {
    const char* text;
    const char* delims;
    const char* quotes;
  } rows[] = {
      {"a;b;;c;", ";", "\"'"},
      {"a:'x;y';b:\"1;2\";c", ";", "\"'"},
      {"a:'x;y;b:2", ";", "\"'"},
      {"a:\"x;y;b:2", ";", "\"'"},
      {";;", ";", "\"'"},
      {"1px !important", "!", "\""},
      {"\"a!b\" !important", "!", "\""},
      {"'a!b' !important", "!", "\""},
      {"!important", "!", "\""},
      {"a!!b!", "!", "\""},
      {"rgb(1, 2, 3) 4px  solid", " ", "("},
      {"rgb(1 (2) 3 4px solid", " ", "("},
      {"url(x y) [a b] {c d} e", " ", "([{"},
      {"f1, 'a, b', \"c,d\", e", ",", "\"'"},
      {"", ";", "\"'"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    litehtml::string_vector theirs;
    litehtml::split_string(r.text, theirs, r.delims, "", r.quotes);
    std::vector<std::string> ours;
    for (std::string_view piece : htmlengine::css_split(r.text, r.delims, r.quotes)) ours.emplace_back(piece);
    EXPECT_EQ(ours, std::vector<std::string>(theirs.begin(), theirs.end()));
  }
}

// Each row a block of declarations of names litehtml keeps as given (no shorthands); `probe` the
// names whose values are compared, among them names litehtml must not have taken. Importance is
// compared by what an important value of the same name set before keeps or loses.
TEST(CssText, DeclarationsAndTheirMarksAreReadAsLitehtmlReadsThem) {
  const struct {
    std::string block;
    std::vector<const char*> probe;
  } rows[] = {
      {"width: 10px; Height :20px", {"width", "height"}},
      {"width:10px !important;height: 1px ! important;color:red!IMPORTANT", {"width", "height", "color"}},
      {"width: 5px !important !x; height: 5px !importantx; color: red !important ",
       {"width", "height", "color"}},
      {"width: !important; height: a!; color: 'x!y' !important", {"width", "height", "color"}},
      {"content: \"a!b\" !important; x-a: 'a!b' !important", {"content", "x-a"}},
      {"x-a: ';' 7px; x-b: 8px", {"x-a", "x-b"}},
      {"x-a: \"; x-b: 8px", {"x-a", "x-b"}},
      {"x-a: '; x-b: \" ; x-c: 9px", {"x-a", "x-b", "x-c"}},
      {"x-a; x-b: ; : 8px; x-c:\t9px\n", {"x-a", "x-b", "x-c"}},
      {"--n: 999999; width: var(--n)em", {"--n", "width"}},
      {"x-a: 1px !\"important\"; x-b: 2px !important;", {"x-a", "x-b"}},
      {"x-a:b:c; x-b:d", {"x-a", "x-b", "x-a:b"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.block);
    const std::vector<CssDeclaration> ours = htmlengine::read_declarations(r.block);
    litehtml::style plain;
    plain.add(r.block.c_str(), nullptr, nullptr);
    for (const char* name : r.probe) {
      SCOPED_TRACE(name);
      // The last of ours of that name, as litehtml keeps the last unless an earlier one is important.
      const CssDeclaration* mine = nullptr;
      for (const CssDeclaration& d : ours)
        if (d.name == name && (!mine || !mine->important || d.important)) mine = &d;
      const char* theirs = plain.get_property(name);
      ASSERT_EQ(theirs != nullptr, mine != nullptr);
      if (!mine) continue;
      EXPECT_EQ(std::string(theirs), mine->value);
      litehtml::style marked;
      marked.add((std::string(name) + ": before !important").c_str(), nullptr, nullptr);
      marked.add(r.block.c_str(), nullptr, nullptr);
      EXPECT_EQ(std::string(marked.get_property(name)), mine->important ? mine->value : "before");
      // Written back as the copy writes it, it reads the same again.
      const auto again = htmlengine::read_declarations(
          std::string(name) + ":" + htmlengine::written_value(mine->value, mine->important));
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(again[0].value, mine->value);
      EXPECT_EQ(again[0].important, mine->important);
    }
  }
}

int UnitIndex(std::string_view unit) {
  return litehtml::value_index(std::string(unit), css_units_strings, litehtml::css_units_none);
}

TEST(CssText, LengthsAreSplitIntoNumberAndUnitAsLitehtmlSplitsThem) {
  const char* const rows[] = {"10px",       "1.5em",
                              "-2.25%",     "+.5rem",
                              "1000000-em", "1-2em",
                              "1.2.3px",    "1e3px",
                              "--5em",      "+-5px",
                              ".",          "-",
                              "5",          "5.",
                              "auto",       "calc(1px)",
                              "px",         "12PX",
                              "3in ",       "7 px",
                              "0.0001vmax", "99999999999999999999999em",
                              "1.5e",       "2dpi",
                              "9\tem",      ""};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    litehtml::css_length theirs;
    theirs.fromString(text, "auto", -1);
    const htmlengine::CssLength ours = htmlengine::read_css_length(text);
    ASSERT_EQ(!theirs.is_predefined(), ours.number);
    if (!ours.number) continue;
    EXPECT_EQ(theirs.val(), static_cast<float>(ours.value));
    EXPECT_EQ(int(theirs.units()), UnitIndex(ours.unit));
  }
}

// The pixels a length stands for at most, as litehtml reads it: a font counted at the bound, the
// window at its bound, a percentage of the widest box apart.
double MostPixels(const litehtml::css_length& l, bool line_height) {
  const double v = std::fabs(l.val());
  switch (l.units()) {
    case litehtml::css_units_em:
    case litehtml::css_units_ex:
    case litehtml::css_units_rem:
      return v * kHTMLayoutMaxFontPixels;
    case litehtml::css_units_in:
      return v * 96;
    case litehtml::css_units_cm:
      return v * 96 / 2.54;
    case litehtml::css_units_mm:
      return v * 96 / 25.4;
    case litehtml::css_units_pt:
      return v * 96 / 72;
    case litehtml::css_units_pc:
      return v * 16;
    case litehtml::css_units_vw:
    case litehtml::css_units_vh:
    case litehtml::css_units_vmin:
    case litehtml::css_units_vmax:
      return v * kHTMLayoutMaxViewportPixels / 100;
    case litehtml::css_units_percentage:
      return v * double(kHTMLayoutMaxLength) / kHTMLayoutMaxPercent;
    case litehtml::css_units_none:
      return line_height ? v * kHTMLayoutMaxFontPixels : v;
    default:
      return v;
  }
}

// Whatever follows a number in the run litehtml reads it from, or in its unit, the copy's value
// stands, as litehtml reads it, within the bound; and the engine's count of it is as large.
TEST(HostileCopy, EachLengthTheCopyWritesStandsWithinTheBoundAsLitehtmlReadsIt) {
  const char* const properties[] = {"width", "margin-left", "line-height", "text-indent",
                                    "border-left-width"};
  const char* const values[] = {"1000000-em",
                                "999999+em",
                                "1000000.-em",
                                "1000000.5.5em",
                                "1e3-em",
                                "1e9-em",
                                "1000000--%",
                                "2e6+-vw",
                                "1000000-",
                                "244.2-rem",
                                "4e6.5em",
                                "1000000-e5em",
                                ".5e9px",
                                "+.5e9em",
                                "1.e9px",
                                "1e+9px",
                                "5E9PX",
                                "-1e9%",
                                "1e9",
                                "0001000001px",
                                "1000001.px",
                                "1e-9e9px",
                                "99999999999999999999999px",
                                "1.5.e9em"};
  for (const char* property : properties) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(property) + ": " + value);
      const std::string copied = htmlengine::clamped_lengths(property, value);
      litehtml::css_length read;
      read.fromString(copied);
      if (read.is_predefined()) continue;
      EXPECT_LE(MostPixels(read, std::string(property) == "line-height"), kHTMLayoutMaxLength * 1.0001)
          << "copied as " << copied;
      // The bound of the sums counts at least what litehtml will read.
      htmlengine::DeclaredLengths counted;
      htmlengine::add_declared_lengths(counted, property, value);
      if (read.units() != litehtml::css_units_percentage && std::string(property) != "line-height") {
        EXPECT_GE(counted.pixels * 1.0001, MostPixels(read, false)) << "copied as " << copied;
      }
    }
  }
}

// A reference litehtml would put another property's text in for, and the custom properties it
// would take it from, are left out of the copy wherever litehtml would read them: declarations of
// style attributes and rules, and the attributes litehtml gives its style as values.
TEST(HostileCopy, ReferencesAndCustomPropertiesAreLeftOutOfTheCopy) {
  const struct {
    const char* given;
    const char* copied;
  } blocks[] = {
      {"--n: 999999; width: var(--n)em", "width:Var(--n)em;"},
      {"--a:var(--a);width:var(--a) !important", "width:Var(--a) !important;"},
      {"margin: 0 var(--n)em; padding:-var(--n)", "margin:0 Var(--n)em;padding:-Var(--n);"},
      {"width: xvar(z-index)em; content: 'var(x)'", "width:xVar(z-index)em;content:'Var(x)';"},
      {"width: VAR(--n)em", "width:VAR(--n)em;"},
  };
  for (const auto& b : blocks) EXPECT_EQ(htmlengine::clamped_declarations(b.given), b.copied) << b.given;
  EXPECT_EQ(htmlengine::clamped_attribute("bgcolor", u"var(--c)"), u"Var(--c)");
  EXPECT_EQ(htmlengine::clamped_attribute("align", u"var(text-align)"), u"Var(text-align)");
  EXPECT_EQ(htmlengine::clamped_attribute("width", u"var(z-index)em"), u"Var(z-index)em");
  EXPECT_EQ(htmlengine::clamped_attribute("title", u"var(x)"), u"var(x)");
}

// litehtml's own strtod (t_strtod), which reads the alpha of a colour and the number of a length:
// its value and where it stopped, row by row, and the exponents whose int sum overflows in it
// (undefined behaviour there, so not asked of it).
TEST(CssText, NumbersAreReadAsLitehtmlsStrtodReadsThem) {
  const char* const rows[] = {"0.5",
                              "1",
                              " \n-2.25x",
                              "+.5",
                              ".",
                              "-",
                              "1e3",
                              "1E-3",
                              "1e",
                              "1e+",
                              "5e.5",
                              "2.5.5",
                              "inf9",
                              "nan",
                              "0x1p9",
                              "1.5e-2px",
                              "12345678901234567890123",
                              "0.000000000000000000001234",
                              "9e511",
                              "1e600",
                              "1e-600",
                              "1e0000000000000000005",
                              "",
                              "e5",
                              "-0",
                              "1)",
                              "1,2"};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    char* end = nullptr;
    const double theirs = litehtml::t_strtod(text, &end);
    const htmlengine::LitehtmlNumber ours = htmlengine::read_litehtml_number(text);
    EXPECT_FALSE(ours.overflows);
    EXPECT_EQ(ours.value, theirs);
    EXPECT_EQ(ours.read, size_t(end - text));
  }
  for (const char* text : {"1e-2147483648", "1e2147483648", "1e99999999999", "0.5e-2147483647"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(htmlengine::read_litehtml_number(text).overflows);
  }
  EXPECT_FALSE(htmlengine::read_litehtml_number("1e2147483600").overflows);
}

// Comments are erased from a style sheet as litehtml's parse_stylesheet erases them: what erasing
// one joins may start another, which goes too; one never closed runs to the end.
TEST(CssText, CommentsAreErasedAsLitehtmlErasesThem) {
  const char* const rows[] = {"width:1px/* x */;height:2px",
                              "width:999999//**/*x*/999999px",
                              "x-a: va//**/*x*/r(x-a)",
                              "content:\"//**/*\";x:1",
                              "a/**//**/b",
                              "a/*/b*/c",
                              "a/**/*/b",
                              "//**//**/**/x*/y",
                              "a*/b/*c",
                              "no comment"};
  for (const char* block : rows) {
    SCOPED_TRACE(block);
    litehtml::css sheet;
    sheet.parse_stylesheet((std::string("p{") + block + "}").c_str(), nullptr, nullptr, nullptr);
    const std::string ours = htmlengine::strip_comments(std::string("p{") + block + "}");
    if (sheet.selectors().empty()) {
      EXPECT_EQ(ours.find('}'), std::string::npos) << ours;
      continue;
    }
    EXPECT_EQ("p{" + sheet.selectors()[0]->m_style + "}", ours);
  }
}

// The check of the copy before layout: gumbo's parse of it must give the elements the engine wrote,
// each once, and its style sheet whole in a style element of its own; its style texts must hold
// no comment, no reference and no number litehtml reads past the bounds. Each row a copy and what
// the check says of it.
TEST(HostileCopy, TheCheckRefusesACopyThatLitehtmlWouldReadOtherwise) {
  const std::string sheet = "p { width:10px; }";
  const std::string head = "<html hl-node=\"0\"><head hl-node=\"1\"><style>";
  auto copy = [&](const std::string& css, const std::string& body) {
    return head + css + "</style></head><body hl-node=\"2\">" + body + "</body></html>";
  };
  const struct {
    const char* name;
    std::string html, css;
    size_t numbered;
    const char* problem;  // a part of what the check says, or "" when it takes the copy
  } rows[] = {
      {"as written", copy(sheet, "<p hl-node=\"3\" style=\"width:1000000px;color:rgba(0,0,0,0.5)\">x</p>"),
       sheet, 4, ""},
      {"a table's body the parser makes", copy(sheet, "<table hl-node=\"3\"><tr hl-node=\"4\"></tr></table>"),
       sheet, 5, ""},
      {"an element the parser leaves out", copy(sheet, "<td hl-node=\"3\">x</td>"), sheet, 4, ""},
      {"an element the engine did not write", copy(sheet, "<p hl-node=\"3\"><b>x</b></p>"), sheet, 4,
       "did not write"},
      {"a formatting element made twice", copy(sheet, "<b hl-node=\"3\"><p hl-node=\"4\">x</b>y</p>"), sheet,
       5, "twice"},
      {"a sheet that a \"</style\" ends", copy("p { x: </style !important; }", ""),
       "p { x: </style !important; }", 3, "ends before"},
      {"a sheet inside svg",
       "<html hl-node=\"0\"><body hl-node=\"1\"><svg hl-node=\"2\"><style>" + sheet +
           "</style></svg></body></html>",
       sheet, 3, "did not write"},
      {"text in a style element of the page", copy(sheet, "<style hl-node=\"3\">q{}</style>"), sheet, 4,
       "text in a style element"},
      {"a comment in the sheet", copy("p { width:1/*x*/px; }", ""), "p { width:1/*x*/px; }", 3, "comment"},
      {"a reference in the sheet", copy("p { x-a:var(x-a); }", ""), "p { x-a:var(x-a); }", 3, "reference"},
      {"a length past the bound in the sheet", copy("p { margin:0 1000002px; }", ""),
       "p { margin:0 1000002px; }", 3, "length past"},
      {"a length past the bound in a block that runs to the end",
       copy("p } q { a:1 } r { width:9999999px; }", ""), "p } q { a:1 } r { width:9999999px; }", 3,
       "length past"},
      {"a reference in a style attribute", copy(sheet, "<p hl-node=\"3\" style=\"width:&#118;ar(w)\">x</p>"),
       sheet, 4, "reference"},
      {"an em past the bound", copy(sheet, "<p hl-node=\"3\" style=\"padding:1px 245em\">x</p>"), sheet, 4,
       "length past"},
      {"a line height in the font shorthand",
       copy(sheet, "<p hl-node=\"3\" style=\"font:9'x 5/99999999' serif\">x</p>"), sheet, 4, "length past"},
      {"a line height without a unit", copy(sheet, "<p hl-node=\"3\" style=\"line-height:245\">x</p>"), sheet,
       4, "length past"},
      {"a font's family in double quotes",
       copy(sheet, "<p hl-node=\"3\" style='font:9px \"x 99999999\"'>x</p>"), sheet, 4, ""},
      {"an alpha past 1", copy(sheet, "<p hl-node=\"3\" style=\"border:1px solid rgba(0,0,0,2)\">x</p>"),
       sheet, 4, "alpha"},
      {"an alpha's exponent past an int",
       copy(sheet, "<p hl-node=\"3\" style=\"color:rgb(url(a,b,c,1e-2147483648))\">x</p>"), sheet, 4,
       "alpha"},
      {"an alpha of a colour without brackets",
       copy(sheet, "<p hl-node=\"3\" style=\"border:rgb,1,2,3,9\">x</p>"), sheet, 4, "alpha"},
      {"a colour beside other words",
       copy(sheet, "<p hl-node=\"3\" style=\"border:rgb(1,2,3) 99px solid\">x</p>"), sheet, 4, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string why = htmlengine::copy_problem(r.html, r.numbered, r.css);
    if (*r.problem == 0) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(r.problem), std::string::npos) << why;
    }
  }
}

// The font size the engine bounds nested sizes by (render.cpp) is the one litehtml's
// parse_short_font reads from the "font" shorthand as the copy writes it: keywords of style, weight
// and variant skipped, the last word that starts with a digit before the family, up to a '/'; a
// family in double quotes is one word, single quotes are characters of words.
TEST(CssText, TheFontShorthandsSizeIsReadAsLitehtmlReadsIt) {
  const char* const rows[] = {"12px serif",
                              "bold italic 2em/3 serif",
                              "normal small-caps 900 1.5em Arial",
                              "9'x 5/99999999' serif",
                              "12px 13px \"a 14px\" 15px",
                              "\"9px x\" 12px",
                              "x 12px",
                              "bolder 1e9px/1e9 serif",
                              "12px/",
                              "oblique",
                              "100 200 50%",
                              "9\"a b\"px serif"};
  for (const char* value : rows) {
    SCOPED_TRACE(value);
    litehtml::style theirs;
    theirs.add(htmlengine::clamped_declarations(std::string("font:") + value).c_str(), nullptr, nullptr);
    const char* size = theirs.get_property("font-size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(htmlengine::font_size_declared("font", value), size);
  }
}

// A selector as litehtml keeps it: each compound from the right, with the combinator to its left,
// its type and its conditions (kind, attribute, value).
std::string Described(const litehtml::css_selector& s) {
  std::string out;
  for (const litehtml::css_selector* at = &s; at; at = at->m_left.get()) {
    out += "<" + at->m_right.m_tag;
    for (const litehtml::css_attribute_selector& a : at->m_right.m_attrs)
      out += " {" + std::to_string(int(a.condition)) + ":" + a.attribute + "=" + a.val + "}";
    out += ">";
    if (at->m_left) out += " >+~"[at->m_combinator];
  }
  return out;
}

// The same of the engine's reading (read_selector_list), in litehtml's terms.
std::string Described(const htmlengine::CssSelectorRead& s) {
  using Part = htmlengine::CssSimpleSelector;
  auto lower = [](std::string_view v) {
    std::string out(v);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return out;
  };
  std::string out;
  for (size_t k = s.compounds.size(); k-- > 0;) {
    const htmlengine::CssCompound& c = s.compounds[k];
    out += "<" + lower(c.tag);
    for (const Part& p : c.parts) {
      int condition = litehtml::select_exists;
      std::string attribute, value(p.name);
      switch (p.kind) {
        case Part::kClass:
        case Part::kId:
          condition = litehtml::select_equal;
          attribute = p.kind == Part::kClass ? "class" : "id";
          break;
        case Part::kAttribute:
          attribute = lower(p.name);
          value = std::string(p.value);
          condition = p.operation == "="                           ? litehtml::select_equal
                      : p.operation == "~=" || p.operation == "*=" ? litehtml::select_contain_str
                      : p.operation == "|=" || p.operation == "^=" ? litehtml::select_start_str
                      : p.operation == "$="                        ? litehtml::select_end_str
                                                                   : litehtml::select_exists;
          break;
        case Part::kPseudoClass:
          condition = litehtml::select_pseudo_class;
          attribute = "pseudo";
          value = lower(p.name);
          break;
        case Part::kPseudoElement:
          condition = litehtml::select_pseudo_element;
          attribute = p.text.substr(0, 2) == "::" ? "pseudo-el" : "pseudo";
          value = lower(p.name);
          break;
      }
      out += " {" + std::to_string(condition) + ":" + attribute + "=" + value + "}";
    }
    out += ">";
    if (k > 0) out += c.combinator == '>' ? '>' : c.combinator == '+' ? '+' : c.combinator == '~' ? '~' : ' ';
  }
  return out;
}

// Selectors are read as litehtml reads them in a style sheet, row by row: the list, the compounds
// and their combinators, types, classes, ids, attribute tests, pseudo-classes and pseudo-elements.
TEST(CssText, SelectorsAreReadAsLitehtmlReadsThem) {
  const char* const rows[] = {"p",
                              "DIV.a.B#c[title]",
                              "a, b ,c",
                              "ul > li + li ~ p q",
                              "a > + b",
                              "a\t>\tb",
                              "a\nb .c\n.d",
                              "[x=\"1,2\"], [y='1,2'], z",
                              "p[ Title = \"a b\" ][lang|=en][x~=y][x^=y][x$=y][x*=y][x ~ y][x=]",
                              "p[x=\"] .a .b\"] q",
                              "p[x=a\"].b.c\"]",
                              "p[x",
                              "li:nth-child(2n+1):NOT(.a):Hover",
                              "p:not(\")\" a b c)",
                              "p:not(:nth-child(3) .x)",
                              ":not(a,b c d)",
                              "p::before, p:AFTER, p::first-line, p:before-x",
                              "a:b(c(d)e)f.g",
                              "p(q r)[s t] u",
                              "> a",
                              "a >",
                              ",,",
                              "*, *.x, * > *",
                              "p\"a b\"q"};
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    litehtml::css sheet;
    sheet.parse_stylesheet((std::string(text) + " {}").c_str(), nullptr, nullptr, nullptr);
    std::vector<std::string> theirs, ours;
    for (const auto& s : sheet.selectors()) theirs.push_back(Described(*s));
    for (const auto& s : htmlengine::read_selector_list(text))
      if (s.read) ours.push_back(Described(s));
    EXPECT_EQ(ours, theirs);
  }
}

// The ids of the elements of a tree that `keep` says yes to.
template <typename Keep>
std::vector<std::string> IdsWhere(const hl_element* n, Keep keep) {
  std::vector<std::string> out;
  if (n->is_text) return out;
  for (const auto& [name, value] : n->attrs)
    if (name == "id" && keep(n)) out.push_back(plat::U16ToUtf8(value));
  for (const hl_element* c : n->nodes)
    for (std::string& id : IdsWhere(c, keep)) out.push_back(std::move(id));
  return out;
}

// What litehtml selects in a document, and what the engine says it may select there
// (litehtml_may_select, by which the layout's bounds are counted): all litehtml selects, with
// classes, ids and attribute values compared as litehtml compares them, and no more but for
// pseudo-classes, which may select any element. Our own matcher, with the selector made wider
// (selector_in_any_state), selects all litehtml selects too.
TEST(LitehtmlSelection, TheEngineMaySelectAllLitehtmlSelects) {
  const std::string html =
      "<html><body><div id=d1 class='Outer a' title='ab cd' lang=en-GB><p id=p1 class=a>x</p>"
      "<p id=p2 class='B a' title=x-y>y</p><div id=d2 class=a><span id=s1 class='b\"c d\"'>z</span></div>"
      "</div><p id=p3 class='A\tb'>w</p><ul id=u1><li id=l1>1</li><li id=l2>2</li><li id=l3 "
      "class=LAST>3</li></ul></body></html>";
  HTMLayoutFixedContainer container;
  litehtml::context context;
  const litehtml::document::ptr document =
      litehtml::document::createFromString(html.c_str(), &container, &context);
  HLVIEW view = HTMLayoutCreateView();
  ASSERT_TRUE(HTMLayoutLoadHtml(view, reinterpret_cast<const uint8_t*>(html.data()), html.size()));
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(view, &root);
  const struct {
    const char* selector;
    bool exact;  // without pseudo-classes: no more than litehtml selects either
  } rows[] = {{".A", true},
              {"#D1", true},
              {"[class=A]", true},
              {"P", true},
              {"*", true},
              {"body *", true},
              {"ul > li.last", true},
              {"[TITLE]", true},
              {"[title~=b]", true},
              {"[title|=x]", true},
              {"[title$=ab]", true},
              {"[title^=]", true},
              {"[title*=-]", true},
              {"[lang=EN-gb]", true},
              {"p + p", true},
              {"p ~ p", true},
              {"div > p", true},
              {"div p", true},
              {"span.d\"", true},
              {"p.a.b", true},
              {"p::before", true},
              {"p:after", true},
              {"p::first-line", true},
              {"li:nth-child(2)", false},
              {"li:first-child", false},
              {"p:not(.a)", false},
              {"ul :only-child", false},
              {"p:hover", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.selector);
    std::vector<std::string> theirs;
    for (const litehtml::element::ptr& e : document->root()->select_all(r.selector))
      if (const char* id = e->get_attr("id")) theirs.emplace_back(id);
    const auto selector = htmlengine::litehtml_selector(r.selector);
    const std::vector<std::string> ours = IdsWhere(
        root, [&](const hl_element* n) { return htmlengine::litehtml_may_select(*selector, n, false) != 0; });
    std::sort(theirs.begin(), theirs.end());
    std::vector<std::string> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    if (r.exact) {
      EXPECT_EQ(sorted, theirs);
    } else {
      EXPECT_TRUE(std::includes(sorted.begin(), sorted.end(), theirs.begin(), theirs.end()));
    }
    // Our own matcher, with the selector made wider (a selector it cannot read selects any element).
    const auto wider = htmlengine::selector_in_any_state(r.selector);
    std::vector<std::string> widened =
        IdsWhere(root, [&](const hl_element* n) { return !wider || htmlengine::matches(*wider, n, root); });
    std::sort(widened.begin(), widened.end());
    EXPECT_TRUE(std::includes(widened.begin(), widened.end(), theirs.begin(), theirs.end()));
  }
  // A state the element has is one litehtml selects in the copy, where it is an attribute.
  HELEMENT p2 = nullptr;
  HTMLayoutSelectElements(
      root, "#p2",
      [](HELEMENT he, void* found) {
        *static_cast<HELEMENT*>(found) = he;
        return 1;
      },
      &p2);
  ASSERT_NE(p2, nullptr);
  p2->state |= STATE_HOVER;
  EXPECT_EQ(htmlengine::litehtml_may_select(*htmlengine::litehtml_selector("p:hover"), p2, false),
            unsigned(htmlengine::kSelectsElement));
  EXPECT_EQ(htmlengine::litehtml_may_select(*htmlengine::litehtml_selector("p:focus::after"), p2, false), 0u);
  EXPECT_EQ(htmlengine::litehtml_may_select(*htmlengine::litehtml_selector("p:focus::after"), p2, true),
            unsigned(htmlengine::kSelectsAfter));
  HTMLayoutDestroyView(view);
}

// A display, float or position as litehtml takes it (html_tag::parse_styles), row by row: its
// keyword exactly as written, "inherit" in any case the parent's, any other value its default for
// what it does not know (an inline, fixed, none).
TEST(CssText, KeywordsAreReadAsLitehtmlReadsThem) {
  const char* const values[] = {"table",
                                "TABLE",
                                "table !important",
                                "table ! important",
                                "table !x",
                                "table!",
                                " table-cell ",
                                "inherit",
                                "INHERIT",
                                "x",
                                "inline-block",
                                "left",
                                "Right",
                                "absolute",
                                "Fixed",
                                "static",
                                "relative",
                                "sticky",
                                "none",
                                "'table'"};
  const struct {
    const char* property;
    const char* keywords;
    const char* otherwise;
    const char* parents;
  } properties[] = {{"display", htmlengine::kCssDisplays, "inline", "list-item"},
                    {"float", "none;left;right", "none", "right"},
                    {"position", "static;relative;absolute;fixed", "fixed", "absolute"}};
  for (const auto& p : properties) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(p.property) + ": " + value);
      const std::string html = std::string("<html><body><div style='") + p.property + ":" + p.parents +
                               "'><p id=e style=\"" + p.property + ":" + value +
                               "\">x</p></div></body></html>";
      HTMLayoutFixedContainer container;
      litehtml::context context;
      const auto document = litehtml::document::createFromString(html.c_str(), &container, &context);
      const litehtml::element::ptr e = document->root()->select_one("#e");
      ASSERT_NE(e, nullptr);
      std::string_view ours = htmlengine::css_keyword(value, p.keywords, p.otherwise);
      if (ours == "inherit") ours = p.parents;
      const int index = litehtml::value_index(std::string(ours), p.keywords);
      const int theirs = std::string(p.property) == "display" ? int(e->get_display())
                         : std::string(p.property) == "float" ? int(e->get_float())
                                                              : int(e->get_element_position());
      EXPECT_EQ(index, theirs) << ours;
    }
  }
}

// litehtml's own reading of a ":nth-..." argument (html_tag::parse_nth_child_params).
struct NthOfLitehtml : litehtml::html_tag {
  using litehtml::html_tag::parse_nth_child_params;
};

// The step and offset of ":nth-..." arguments as litehtml reads them, row by row; and every
// argument the copy writes (clamped_selector) reads, as litehtml reads it, within the bound.
TEST(CssText, NthArgumentsAreReadAsLitehtmlReadsThem) {
  const char* const rows[] = {"odd", "even",   "2n+1",  " 2n + 1 ", "-2n-1",  "n",   "+n", "-n", "3",
                              "+5",  "9 9 9n", "1n2n3", "\"4n\"+1", "1e3n+2", "\t5", "n-", "",   "2 n+ 1"};
  for (const char* argument : rows) {
    SCOPED_TRACE(argument);
    int step = 0, offset = 0;
    NthOfLitehtml::parse_nth_child_params(argument, step, offset);
    const htmlengine::NthArguments ours = htmlengine::read_nth_arguments(argument);
    EXPECT_EQ(ours.step, step);
    EXPECT_EQ(ours.offset, offset);
  }
  const char* const selectors[] = {"li:nth-child(99999999999n+99999999999)",
                                   "li:NTH-LAST-CHILD(9 9 9 9 9 9 9 9 9 9N-9 9 9 9 9 9 9 9 9 9)",
                                   "p:not(:nth-of-type(-99999999999)) :nth-last-of-type(2n+1)",
                                   "q:nth-child( -2147483649n )", "q:nth-child(1(2)3n+99999999999)"};
  for (const char* selector : selectors) {
    SCOPED_TRACE(selector);
    const std::string written = htmlengine::clamped_selector(selector);
    for (const auto& read : htmlengine::read_selector_list(written))
      for (const auto& compound : read.compounds)
        for (const auto& part : compound.parts)
          for (const htmlengine::CssSimpleSelector* p :
               {&part, part.inside.empty() ? &part : &part.inside[0]}) {
            std::string name(p->name);
            for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            const size_t open = name.find('(');
            if (p->kind != htmlengine::CssSimpleSelector::kPseudoClass || name.rfind("nth-", 0) != 0 ||
                open == std::string::npos)
              continue;
            const size_t close = litehtml::find_close_bracket(name, open);
            ASSERT_NE(close, std::string::npos) << written;
            const htmlengine::NthArguments theirs =
                htmlengine::read_nth_arguments(name.substr(open + 1, close - open - 1));
            EXPECT_LE(std::max(std::llabs(theirs.step), std::llabs(theirs.offset)), kHTMLayoutMaxLength)
                << written;
          }
  }
}

// The longest run of combining marks in a text.
size_t LongestMarkRun(const std::string& text) {
  size_t longest = 0, run = 0;
  const std::u16string u16 = plat::Utf8ToU16(text);
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[++i] - 0xDC00);
    run = htmlengine::combining_mark(c) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Generated content as litehtml reads it (el_before_after_base: its strings, the arguments of its
// functions whatever quotes they hold, its escapes as strtol reads them), made stream-safe as the
// copy writes it: no text litehtml generates from it holds more marks in a row than the bound, and
// the characters counted, with an attribute's for each function that puts it in, are at least
// those it generates.
TEST(CssText, GeneratedContentIsMadeStreamSafeAsLitehtmlReadsIt) {
  std::string marks, escaped;
  for (int i = 0; i < 100; ++i) {
    marks += "\xcc\x81";  // U+0301
    escaped += "\\301";
  }
  const std::string rows[] = {"\"a" + marks + "\"",
                              "\"a" + escaped + " b\"",
                              "attr(x\") \"a" + marks + "\"",
                              "url(\")\") \"a" + marks,
                              "counter(\"x) \"a" + marks + "\" \"",
                              "\"a\\0x301\\0x301\\0x301" + escaped + "\"",
                              "\"a\\100000301" + escaped + "\"",
                              "\"" + marks + "\" \"" + marks + "\"",
                              "attr(t) ATTR (t) \"x\"attr(t) xattr(t)"};
  for (const std::string& value : rows) {
    SCOPED_TRACE(value.substr(0, 40));
    size_t characters = 0, attributes = 0;
    const std::string written = htmlengine::stream_safe_content(value, &characters, &attributes);
    HTMLayoutFixedContainer container;
    litehtml::context context;
    const auto document =
        litehtml::document::createFromString(("<html><head><style>p::before { content: " + written +
                                              " }</style></head><body><p t=abc></p></body></html>")
                                                 .c_str(),
                                             &container, &context);
    document->render(700);
    container.begin_paint();
    document->draw(0, 0, 0, nullptr);
    size_t generated = 0;
    for (const auto& drawn : container.drawn) {
      EXPECT_LE(LongestMarkRun(drawn.text), size_t(kHTMLayoutMaxMarksInARow)) << drawn.text.size();
      generated += plat::Utf8ToU16(drawn.text).size();
    }
    EXPECT_GT(generated, 0u);
    EXPECT_GE(characters + attributes * 3, generated);
  }
}

// The compounds litehtml reads in a style sheet's selector list, those of the arguments of ":not"
// (which it reads when it selects) among them: (whether on the right, the compound).
std::vector<std::pair<bool, litehtml::css_element_selector>> CompoundsOf(const std::string& list) {
  litehtml::css sheet;
  sheet.parse_stylesheet((list + " {}").c_str(), nullptr, nullptr, nullptr);
  std::vector<std::pair<bool, litehtml::css_element_selector>> out;
  for (const auto& s : sheet.selectors())
    for (const litehtml::css_selector* at = s.get(); at; at = at->m_left.get()) {
      out.push_back({at == s.get(), at->m_right});
      for (const litehtml::css_attribute_selector& a : at->m_right.m_attrs) {
        const size_t open = a.val.find('(');
        if (a.condition != litehtml::select_pseudo_class || a.val.substr(0, open) != "not") continue;
        litehtml::css_element_selector inside;
        inside.parse(a.val.substr(open + 1, litehtml::find_close_bracket(a.val, open) - open - 1));
        out.push_back({false, inside});
      }
    }
  return out;
}

// The copy's selectors (layout_selector) as litehtml reads them: each state pseudo-class litehtml
// reads (in the argument of ":not" too) is the attribute that stands for it, and our own matcher
// watches that state; each type of a renamed element is named by its name in the copy too.
TEST(LayoutCopy, SelectorsAreWrittenAsLitehtmlReadsThem) {
  const char* const rows[] = {"a:hover",
                              "A:HOVER.x",
                              "p:not(:focus) > q:Checked",
                              "a:hover-x, a:hover(x), a:hoverx",
                              "[title=':hover'] b, [title=\":hover\"] c",
                              "select, SELECT.x > caption",
                              "p:not(select) hl-x",
                              "x-select, selectx, .select, #select, [select]",
                              ":root > body",
                              "p::before",
                              "p:AFTER q",
                              "p::after q::before",
                              "p:before-x, p:not(:before)"};
  auto states = [](const std::vector<std::pair<bool, litehtml::css_element_selector>>& compounds,
                   bool as_pseudo) {
    std::multiset<std::string> out;
    for (const auto& [right, c] : compounds)
      for (const litehtml::css_attribute_selector& a : c.m_attrs) {
        if (as_pseudo && a.condition == litehtml::select_pseudo_class && htmlengine::state_of_pseudo(a.val))
          out.insert(a.val);
        if (!as_pseudo && a.attribute.rfind(kHTMLayoutStateAttributePrefix, 0) == 0)
          out.insert(a.attribute.substr(std::strlen(kHTMLayoutStateAttributePrefix)));
      }
    return out;
  };
  auto tags = [](const std::vector<std::pair<bool, litehtml::css_element_selector>>& compounds) {
    std::multiset<std::string> out;
    for (const auto& [right, c] : compounds) out.insert(c.m_tag);
    return out;
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    const std::string written = htmlengine::layout_selector(row);
    const auto given = CompoundsOf(row), copied = CompoundsOf(written);
    // The copy writes the list once as it was and once more with the renamed types, when it has any.
    const std::multiset<std::string> given_tags = tags(given), copied_tags = tags(copied);
    const bool renames = given_tags.count("select") + given_tags.count("caption") > 0;
    const std::multiset<std::string> states_given = states(given, true);
    std::multiset<std::string> states_copied = states(copied, false);
    EXPECT_TRUE(states(copied, true).empty()) << written;
    if (renames) {
      EXPECT_EQ(copied_tags.count("hl-select"), given_tags.count("select")) << written;
      EXPECT_EQ(copied_tags.count("hl-caption"), given_tags.count("caption")) << written;
      std::multiset<std::string> twice;
      for (const std::string& state : states_given) twice.insert({state, state});
      EXPECT_EQ(states_copied, twice) << written;
    } else {
      EXPECT_EQ(copied.size(), given.size()) << written;
      EXPECT_EQ(states_copied, states_given) << written;
    }
    const unsigned watched =
        htmlengine::states_tested({htmlengine::StyleRule{row, nullptr, {}, 0, {}, {}, {}}});
    for (const std::string& state : states_given)
      EXPECT_TRUE(watched & htmlengine::state_of_pseudo(state)) << state;
  }
}

// The classes of an element as our matcher reads them (HTML's: split at every blank, compared as
// written) and as litehtml does (split at spaces outside double quotes, compared whatever their
// case), row by row: where they differ, what litehtml selects is still what the layout's bounds
// count (litehtml_may_select).
TEST(LitehtmlSelection, ClassesAreReadByOurMatcherAndByLitehtmlAsEachReadsThem) {
  const struct {
    const char* classes;
    const char* selector;
    bool ours, theirs;
  } rows[] = {{"a b", ".a", true, true},       {"a  b", ".b", true, true},  {" a ", ".a", true, true},
              {"", ".a", false, false},        {"ab", ".a", false, false},  {"A", ".a", false, true},
              {"a", ".A", false, true},        {"a\tb", ".a", true, false}, {"a\nb", ".b", true, false},
              {"\"a b\" c", ".c", true, true}, {"a b", ".a.b", true, true}, {"a B", ".A.b", false, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.classes) + " " + r.selector);
    std::string attribute;
    for (const char c : std::string(r.classes))
      attribute += c == '"' ? std::string("&quot;") : std::string(1, c);
    const std::string html = "<html><body><p id=e class=\"" + attribute + "\">x</p></body></html>";
    HTMLayoutFixedContainer container;
    litehtml::context context;
    const auto document = litehtml::document::createFromString(html.c_str(), &container, &context);
    const bool theirs = !document->root()->select_all(r.selector).empty();
    EXPECT_EQ(theirs, r.theirs);
    HLVIEW view = HTMLayoutCreateView();
    ASSERT_TRUE(HTMLayoutLoadHtml(view, reinterpret_cast<const uint8_t*>(html.data()), html.size()));
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(view, &root);
    HELEMENT p = nullptr;
    HTMLayoutSelectElements(
        root, "p",
        [](HELEMENT he, void* found) {
          *static_cast<HELEMENT*>(found) = he;
          return 1;
        },
        &p);
    ASSERT_NE(p, nullptr);
    const auto parsed = htmlengine::parse_selector(r.selector);
    EXPECT_EQ(parsed && htmlengine::matches(*parsed, p, root), r.ours);
    EXPECT_EQ(htmlengine::litehtml_may_select(*htmlengine::litehtml_selector(r.selector), p, false) != 0,
              theirs);
    HTMLayoutDestroyView(view);
  }
}

// Which media the rules of a "@media" block count for (media_applies), beside litehtml's reading of
// the same list (media_query_list, for the screen of the fixed container), row by row. The copy
// holds no "@media" (the engine takes the rules of the view's media, and litehtml lays them out):
// where litehtml reads a list otherwise than CSS (a word it does not know, "and" among them, as all
// media; the features against the window it was laid out in), the engine reads it as CSS does and
// takes the features as met.
TEST(LayoutCopy, MediaListsAreReadAsLitehtmlReadsThemOrAsCssDoes) {
  const struct {
    const char* query;
    bool screen;
    bool as_litehtml;
  } rows[] = {{"screen", true, true},
              {"SCREEN", true, true},
              {"print", false, true},
              {"all", true, true},
              {"only screen", true, true},
              {"print, screen", true, true},
              {"print,screen", true, true},
              {"  screen  ", true, true},
              {"not print", true, true},
              {"not screen", false, true},
              {"screen and (color)", true, true},
              {"(min-width: 100px)", true, true},
              {"", true, true},
              {"handheld, tv", false, true},
              {"print and (color)", false, false},
              {"x", false, false},
              {"screen and (min-width: 99999px)", true, false}};
  HTMLayoutFixedContainer container;
  litehtml::media_features features;
  container.get_media_features(features);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.query);
    EXPECT_EQ(htmlengine::media_applies(r.query, "screen"), r.screen);
    const auto list = litehtml::media_query_list::create_from_string(r.query, nullptr);
    if (list) list->apply_media_features(features);
    EXPECT_EQ(!list || list->is_used(), r.as_litehtml ? r.screen : !r.screen);
  }
}

// A value whose quote runs on (litehtml splits a block at ';' outside quotes, a quote to the next of
// the same) is closed where it ends (quotes_closed), row by row as litehtml reads the block: a
// declaration written after it stays one of its own.
TEST(CssText, AQuoteAValueLeavesOpenIsClosedWhereLitehtmlReadsItOpen) {
  const char* const values[] = {"'a",   "\"a",    "'a\"",   "\"a'b", "'a' \"b", "a'b'c'",
                                "\\'a", "';' 'x", "\"'\"'", "''\"",  "plain",   "'a;b'"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    litehtml::style style;
    style.add((htmlengine::quotes_closed(std::string("x-a:") + value) + ";x-z:9").c_str(), nullptr, nullptr);
    const char* after = style.get_property("x-z");
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, "9");
  }
}

// The font size litehtml computes for an element from its declared size as the copy writes it
// (html_tag::init_font), row by row beside what the engine bounds nested sizes by (font_size_computed): the
// same for em, percentages, rem, names and units litehtml does not know; for the units it converts through
// the container within a pixel or two; for the window's units at least as large.
TEST(CssText, FontSizesAreComputedAsLitehtmlComputesThem) {
  const char* const values[] = {"2em",    "1.5em",     "0.83em", "-2em",     "150%",    "33.3%",   "12px",
                                "1in",    "2cm",       "10mm",   "12pt",     "12.5pt",  "2pc",     "3ex",
                                "2rem",   "0.5rem",    "large",  "xx-small", "medium",  "x-large", "smaller",
                                "larger", "calc(2em)", "12PX",   "2EM",      "1.2.3em", "0",       "5",
                                "50vw",   "10vmax",    "1e3px",  "abc"};
  for (const int parent : {7, 13, 100}) {
    for (const char* value : values) {
      SCOPED_TRACE(std::to_string(parent) + " " + value);
      const std::string html =
          "<html style='font-size: 10px'><body style='font-size: " + std::to_string(parent) +
          "px'><p id=e style='" + htmlengine::clamped_declarations(std::string("font-size:") + value) +
          "'>x</p></body></html>";
      HTMLayoutFixedContainer container;
      litehtml::context context;
      const auto document = litehtml::document::createFromString(html.c_str(), &container, &context);
      const litehtml::element::ptr e = document->root()->select_one("#e");
      ASSERT_NE(e, nullptr);
      const int theirs = e->get_font_size();
      const int64_t ours = htmlengine::font_size_computed(htmlengine::font_size_declared("font-size", value),
                                                          parent, 10, container.get_default_font_size());
      const std::string unit(htmlengine::read_css_length(value).unit);
      if (unit.rfind("v", 0) == 0) {
        EXPECT_GE(ours, theirs);
      } else if (unit == "in" || unit == "cm" || unit == "mm" || unit == "pt") {
        EXPECT_NEAR(double(ours), double(theirs), 2.0);
      } else {
        EXPECT_EQ(ours, theirs);
      }
    }
  }
}

}  // namespace
