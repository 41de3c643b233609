// The element wrapper's references, navigation, selection and the state-name table.
#include <string>
#include <vector>

#include "center/ui/behaviors/tests/page.h"

namespace {

using behaviors_testing::PageTest;
using htmlayout::dom::element;

// Reads the engine's own reference count of an element. n starts at 0, so the result is defined
// even if the call writes nothing.
unsigned uses(HELEMENT he) {
  unsigned n = 0;
  HTMLayoutGetUseCount(he, &n);
  return n;
}

// A leading "!" is dropped, so "!checked" gives the same bit as "checked" and the caller has to
// notice the negation itself. Case matters, and a name that is unlisted or empty, or a bare "!",
// gives 0.
TEST(StateNames, TheTableAndItsNegation) {
  struct Case {
    const char* name;
    unsigned bit;
  } cases[] = {{"active", 0x4},
               {"focus", 0x8},
               {"current", 0x20},
               {"checked", 0x40},
               {"disabled", 0x80},
               {"readonly", 0x100},
               {"expanded", 0x200},
               {"collapsed", 0x400},
               {"anchor", 0x4000},
               {"tabfocus", 0x20000},
               {"busy", 0x80000},
               {"!checked", 0x40},
               {"Checked", 0},
               {"hover", 0},
               {"", 0},
               {"!", 0}};
  for (const Case& c : cases) EXPECT_EQ(htmlayout::dom::state_from_name(c.name), c.bit) << c.name;
}

// Each test starts on a fresh copy of this page: three list items, the middle one with a nested
// element, and a paragraph whose title contains double quotes.
class Wrapper : public PageTest {
 protected:
  void SetUp() override {
    load(
        "<html><body><ul id=l><li id=a>A</li><li id=b>B<b id=bb>x</b></li><li id=c>C</li></ul>"
        "<p id=q title='say \"hi\"'>q</p></body></html>");
  }
};

TEST_F(Wrapper, EveryUseIsPairedWithAnUnuse) {
  HELEMENT raw = find("#b");
  // The page holds references of its own, so every count up to the end of the block is checked
  // relative to this one.
  unsigned base = uses(raw);
  {
    element e = raw;
    EXPECT_EQ(uses(raw), base + 1);
    e = raw;  // the handle it already holds: still one reference
    EXPECT_EQ(uses(raw), base + 1);
    e = e;
    EXPECT_EQ(uses(raw), base + 1);
    element copy = e;
    EXPECT_EQ(uses(raw), base + 2);
    // Giving copy another element must release #b first, which leaves e as the only wrapper here
    // that holds it.
    copy = find("#a");
    EXPECT_EQ(uses(raw), base + 1);
    // The vector holds one wrapper for each li, so #b is now counted for e and for its entry in
    // all: base + 2.
    std::vector<element> all = root_.find_all("li");
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(uses(raw), base + 2);
  }
  // e, copy and all have left their scope, so each reference they took must have been returned.
  EXPECT_EQ(uses(raw), base);
  // A wrapper of a deleted element keeps it readable until released; then it is gone.
  size_t alive = HTMLayoutElementsAlive();
  {
    element b = find("#b");
    // Children are numbered from 0, so child(1) is #b, the element that the wrapper b still holds.
    element(find("#l")).child(1).destroy();
    EXPECT_EQ(b.get_element_type(), "li");
    EXPECT_FALSE(b.parent().is_valid());
    // Held by this wrapper alone now: assigning it its own handle must not let it go.
    b = static_cast<HELEMENT>(b);
    ASSERT_TRUE(b.is_valid());
    // The count is exactly 1, not relative to base, because the tree gave up its reference when
    // the element was destroyed.
    EXPECT_EQ(uses(b), 1u);
    EXPECT_FALSE(find("#bb").is_valid());
  }
  // alive was taken before the deletion. The number drops only once b, the last holder, has gone
  // out of scope.
  EXPECT_LT(HTMLayoutElementsAlive(), alive);
}

// Where there is no such neighbour or container, the navigation calls answer with an invalid
// wrapper, which is_valid() tells apart.
TEST_F(Wrapper, NavigationAndContainment) {
  element l = find("#l"), a = find("#a"), b = find("#b"), c = find("#c"), bb = find("#bb");
  EXPECT_EQ(b.next_sibling(), c);
  EXPECT_EQ(b.prev_sibling(), a);
  EXPECT_FALSE(c.next_sibling().is_valid());
  EXPECT_FALSE(a.prev_sibling().is_valid());
  EXPECT_EQ(c.first_sibling(), a);
  EXPECT_EQ(a.last_sibling(), c);
  EXPECT_EQ(b.index(), 1u);
  EXPECT_EQ(bb.root(), root_);
  // The answer is the direct child of the first argument on the way down to the second: from l to
  // bb that is b, not bb itself.
  EXPECT_EQ(element::child_containing(l, bb), b);
  EXPECT_FALSE(element::child_containing(a, bb).is_valid());
  EXPECT_TRUE(bb.is_inside(l));
  // An element counts as inside itself, so a caller that needs a strict descendant must compare
  // the two as well.
  EXPECT_TRUE(l.is_inside(l));
  EXPECT_FALSE(l.is_inside(bb));
  EXPECT_TRUE(bb.test("li > b"));
  EXPECT_EQ(bb.find_nearest_parent("ul"), l);
  EXPECT_FALSE(element().parent().is_valid());  // none answers none
}

TEST_F(Wrapper, SelectorsFromDocumentValuesAreQuotedAndCut) {
  element q = find("#q");
  std::u16string title = q.get_attribute("title");
  // A value with quotes goes in quoted and still selects its element.
  element found = root_.find_first("[title=%s]", htmlayout::utils::css_string(title).c_str());
  EXPECT_EQ(found, q);
  // A formatted selector longer than the buffer is cut: it no longer names the id at its end.
  std::string padding(3000, ' ');
  // Leading spaces don't change what a selector matches, so only length counts here: 3002
  // characters lose the "#q" at the end, while the 2002 below still fit.
  EXPECT_FALSE(root_.find_first("%s#q", padding.c_str()).is_valid());
  std::string fits(2000, ' ');
  EXPECT_EQ(root_.find_first("%s#q", fits.c_str()), q);
}

TEST_F(Wrapper, EscapedTextFromOutsideShowsAsItIsAndAddsNoElements) {
  element q = find("#q");
  struct Case {
    std::u16string text;
  } cases[] = {{u"<b>bold</b>"}, {u"a & b"}, {u"\"quoted\" 'single'"}, {u"</p><p id=x>"}, {u"Łódź 日本"}};
  for (const Case& c : cases) {
    // The same text goes into a quoted attribute and into the content, so both quotes and angle
    // brackets have to survive the escaping.
    q.set_html("<span class=v title=\"" + htmlayout::utils::escape_html(c.text) + "\">" +
               htmlayout::utils::escape_html(c.text) + "</span>");
    // Exactly one child, the span, shows that text such as "</p><p id=x>" was not parsed as
    // markup.
    EXPECT_EQ(q.children_count(), 1u);
    EXPECT_EQ(q.text(), c.text);
    EXPECT_EQ(std::u16string(q.child(0).get_attribute("title")), c.text);
  }
}

TEST_F(Wrapper, ControlValuesAndTheirText) {
  load(R"(<html><body><input id=c type=checkbox checked><input id=t value="Zażółć"><textarea id=a>long
text</textarea><select id=s><option value=1>one</option><option value=2 selected>two</option></select>
<input id=b type=button value=x><p id=p>p</p></body></html>)");
  using htmlayout::dom::value;
  // A check box gives a bool and a select gives the value of its chosen option ("2", not "two"). A
  // button and a plain paragraph have no value: undefined, with empty text.
  struct Case {
    const char* css;
    unsigned type;
    std::u16string text;
  } cases[] = {{"#c", T_BOOL, u"true"}, {"#t", T_STRING, u"Zażółć"}, {"#a", T_STRING, u"long\ntext"},
               {"#s", T_STRING, u"2"},  {"#b", T_UNDEFINED, u""},    {"#p", T_UNDEFINED, u""}};
  for (const Case& c : cases) {
    value v = find(c.css).get_value();
    EXPECT_EQ(v.type(), c.type) << c.css;
    EXPECT_EQ(v.to_string(), c.text) << c.css;
  }
  // A value copied from one control into another, as an action does it.
  find("#t").set_value(find("#s").get_value());
  EXPECT_EQ(find("#t").get_value().to_string(), u"2");
  // A select is set by option value too: "1" picks the option labelled "one".
  find("#s").set_value(value::from_string(u"1"));
  EXPECT_EQ(find("#s").get_value().to_string(), u"1");
  find("#c").set_value(value::from_bool(false));
  EXPECT_FALSE(find("#c").get_state(STATE_CHECKED));
  find("#a").set_value(value::from_int(42));
  EXPECT_EQ(find("#a").text(), u"42");
}

TEST_F(Wrapper, ARadioButtonTurnedOnTurnsItsGroupOffAndAHiddenInputIsNoControl) {
  load(R"(<html><body><input type=radio id=r0 name=r checked><input type=radio id=r1 name=r>
<input type=radio id=o name=other checked><input type=hidden id=h name=h value=v></body></html>)");
  // r0 and r1 share the name r, so turning r1 on must clear r0. The group is bounded by the name,
  // which is why o stays on.
  find("#r1").set_value(htmlayout::dom::value::from_bool(true));
  EXPECT_FALSE(find("#r0").get_state(STATE_CHECKED));
  EXPECT_TRUE(find("#r1").get_state(STATE_CHECKED));
  EXPECT_TRUE(find("#o").get_state(STATE_CHECKED));  // another name
  EXPECT_EQ(find("#h").control_type(), unsigned{CTL_UNKNOWN});
  EXPECT_EQ(find("#r0").control_type(), unsigned{CTL_RADIO});
}

TEST(Values, ArraysMapsAndCopiesOwnTheirParts) {
  using htmlayout::dom::value;
  value list;
  // Writing at the index just past the end appends, so the empty value grows to one element here
  // and to two on the next line.
  ValueNthElementValueSet(list.get(), 0, value::from_int(1).get());
  ValueNthElementValueSet(list.get(), 1, value::from_string(u"b").get());
  // Index 5 would leave a gap after two elements. The write is refused and the array stays as it
  // was, as the count of 2 below confirms.
  EXPECT_EQ(ValueNthElementValueSet(list.get(), 5, value::from_int(9).get()), HV_BAD_PARAMETER);
  value copy = list;  // a deep copy: clearing one leaves the other whole
  ValueClear(list.get());
  int count = 0;
  ValueElementsCount(copy.get(), &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(copy.to_string(), u"1,b");
  value map;
  ValueSetValueToKey(map.get(), value::from_string(u"k").get(), value::from_int(7).get());
  // A second write under the same key replaces the first, so the lookup gives 8 and not 7.
  ValueSetValueToKey(map.get(), value::from_string(u"k").get(), value::from_int(8).get());
  value got;
  ValueGetValueOfKey(map.get(), value::from_string(u"k").get(), got.get());
  int n = 0;
  EXPECT_EQ(ValueIntData(got.get(), &n), HV_OK);
  EXPECT_EQ(n, 8);
  const char16_t* chars = nullptr;
  // The typed getters don't convert: asking an integer for its characters fails, whereas
  // to_string() above does turn values into text.
  EXPECT_EQ(ValueStringData(got.get(), &chars, nullptr), HV_INCOMPATIBLE_TYPE);
}

TEST_F(Wrapper, AttributesStylesAndContent) {
  element q = find("#q");
  q.set_attribute("width", u"42px");
  // The number at the start of "42px" is used and the unit ignored. The second argument is
  // returned when the attribute is absent, as with height.
  EXPECT_EQ(q.get_attribute_int("width", 7), 42);
  EXPECT_EQ(q.get_attribute_int("height", 7), 7);
  q.set_style_attribute("-gap", u"12");
  EXPECT_EQ(q.attribute_or_style_int("-gap", 5), 12);
  // The lookup asks for "-gap", but the attribute that overrides it is written without the dash.
  q.set_attribute("gap", u"3");  // the attribute wins over the style
  EXPECT_EQ(q.attribute_or_style_int("-gap", 5), 3);
  q.set_attribute("gap", u"none");
  // An attribute that is present but not a number gives the default 5. It does not fall back to
  // the 12 in the style.
  EXPECT_EQ(q.attribute_or_style_int("-gap", 5), 5);
  q.set_style_attribute("-tint", u"rgb(1,2,3)");
  EXPECT_EQ(q.attribute_or_style_color("-tint", {9, 9, 9, 9}), (htmlayout::utils::color{1, 2, 3, 0}));
  EXPECT_EQ(q.attribute_or_style_color("-other", {9, 9, 9, 9}), (htmlayout::utils::color{9, 9, 9, 9}));

  q.set_html("<i>Łódź</i>");
  // With false, only the content comes back, without the p element's own tags.
  EXPECT_EQ(q.get_html(false), "<i>Łódź</i>");
  q.set_html("<b>!</b>", SIH_APPEND_AFTER_LAST);
  EXPECT_EQ(q.text(), u"Łódź!");
  q.set_html("");
  EXPECT_EQ(q.text(), u"");
  element made = element::create("li", u"D");
  find("#l").insert(made);
  EXPECT_EQ(find("#l").child(3), made);
  // made is already in the list, so inserting it again moves it: the count below is 4, not 5.
  find("#l").insert(made, 0);
  EXPECT_EQ(find("#l").child(0), made);
  EXPECT_EQ(find("#l").children_count(), 4u);
}

}  // namespace
