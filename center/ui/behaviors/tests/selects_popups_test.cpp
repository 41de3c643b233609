// Option lists edited in place, lists that trade options, tri-state check marks, popups and
// dropdowns, and the list of a rich-text element's current objects, on pages of the engine.
#include <map>
#include <string>
#include <vector>

#include "center/ui/behaviors/selects_popups.h"
#include "center/ui/behaviors/tests/page.h"

namespace {

using behaviors_testing::PageTest;
using htmlayout::dom::element;

const char kPage[] = R"(<html><head><style>
  #ed { behavior: editable-select } #buddy, #lonely { behavior: select-buddy }
  #cm { behavior: select-checkmark } .popup { behavior: popup } #dd { behavior: dropdown }
  #rt { behavior: richtext-current-objects } #rt2 { behavior: richtext-current-objects }
</style></head><body>
<div id=ed><select id=list><option id=o1>one</option><option id=o2>abc</option></select>
  <button id=edit action=edit-list>Modify</button></div>
<button id=outside>elsewhere</button>
<div id=buddy>
  <div id=src role=source><option id=s0>0</option><option id=s1>1</option><option id=s2>2</option>
    <option id=s3>3</option><option id=s4>4</option><option id=s5>5</option><option id=s6>6</option></div>
  <div id=dst role=destination><option id=d0>d</option></div>
  <button id=act>act</button>
</div>
<div id=lonely><div role=source><option id=l0>x</option></div><button id=lact>act</button></div>
<div id=cm>
  <options id=g1>
    <option id=x1 check=on>a</option><option id=x2 check=on>b</option><option id=x3 check=off>c</option>
    <options id=g2><option id=y1 check=yes>d</option></options>
  </options>
  <option id=z check=mixed>z</option>
</div>
<div id=dd>open <div id=menu class=popup><button id=item>Item</button><a id=link href=x>link</a>
  <span id=inmenu>text</span></div></div>
<div id=rt objects-list="#objects">rich text</div><ul id=objects><li>old</li></ul>
<div id=rt2 objects-list="#nothing">no list</div>
</body></html>)";

int g_beeps = 0;

class Selects : public PageTest {
 protected:
  void SetUp() override {
    g_beeps = 0;
    htmlayout::set_alert_sound([] { ++g_beeps; });
    load(kPage);
    // The HTML parser keeps no "caption" outside a table, so the groups' captions are made here.
    for (const char* group : {"#g1", "#g2"}) {
      element caption = element::create("caption", u"Group");
      find(group).insert(caption, 0);
      caption.set_attribute("id", group[2] == '1' ? u"c1" : u"c2");
    }
  }
  void TearDown() override {
    htmlayout::set_alert_sound(nullptr);
    PageTest::TearDown();
  }
  // The ids (or the texts, for elements without one) of an element's children.
  std::string kids(const char* css) {
    std::string out;
    element e = find(css);
    for (unsigned i = 0; i < e.children_count(); ++i) {
      element c = e.child(i);
      const char16_t* id = c.get_attribute("id");
      out += (out.empty() ? "" : ",") +
             htmlayout::utils::utf16_to_utf8(id ? std::u16string(id) : u"[" + c.text() + u"]");
    }
    return out;
  }
  std::string attr(const char* css, const char* name) {
    const char16_t* v = find(css).get_attribute(name);
    return v ? htmlayout::utils::utf16_to_utf8(v) : "(none)";
  }
  // A button's action, sent as its click; whether a handler consumed it.
  bool act(const char* button, const char* action) {
    std::u16string a = htmlayout::utils::utf8_to_utf16(action);
    find(button).set_attribute("action", a.c_str());
    return find(button).send_event(BUTTON_CLICK, 0, find(button));
  }
  std::string checks() {
    std::string out;
    for (const char* id : {"#g1", "#x1", "#x2", "#x3", "#g2", "#y1", "#z"}) out += attr(id, "check") + " ";
    return out;
  }
  // A mouse record handed to the check-mark behaviour as the engine hands it.
  int checkmark_mouse(const char* target, unsigned cmd, unsigned buttons, int on_icon) {
    element cm = find("#cm");
    MOUSE_PARAMS p{};
    p.cmd = cmd;
    p.target = find(target);
    p.button_state = buttons;
    p.is_on_icon = on_icon;
    return htmlayout::element_proc(htmlayout::behavior::find("select-checkmark", cm), cm, HANDLE_MOUSE, &p);
  }
};

TEST_F(Selects, KeysWalkTheOptionsAndAddOneBlankAtTheEnd) {
  EXPECT_EQ(key("#o1", 40), 1);  // Down: to the next option
  EXPECT_TRUE(state("#o2") & STATE_FOCUS);
  EXPECT_EQ(key(nullptr, 38), 1);  // Up: back
  EXPECT_TRUE(state("#o1") & STATE_FOCUS);
  EXPECT_EQ(key(nullptr, 38), 0);  // nothing above the first

  // Down on the last option, whose text is abc: a blank option below it, focused.
  EXPECT_EQ(key("#o2", 40), 1);
  EXPECT_EQ(kids("#list"), "o1,o2,[ ]");
  element blank = find("#list").child(2);
  EXPECT_TRUE(blank.get_state(STATE_FOCUS));
  // Enter on the blank one only sounds the alert.
  EXPECT_EQ(key(nullptr, 13), 0);
  EXPECT_EQ(g_beeps, 1);
  EXPECT_EQ(kids("#list"), "o1,o2,[ ]");

  // Leaving the list while the blank option has the focus removes it.
  find("#outside").set_state(STATE_FOCUS);
  EXPECT_EQ(kids("#list"), "o1,o2");
  // A filled option keeps its place when the focus leaves it.
  find("#o2").set_state(STATE_FOCUS);
  find("#outside").set_state(STATE_FOCUS);
  EXPECT_EQ(kids("#list"), "o1,o2");
}

TEST_F(Selects, TheEditButtonSwitchesModesAndAddsOptionsBeforeTheAddRow) {
  click("#edit");
  EXPECT_EQ(attr("#ed", "editable"), "");
  EXPECT_EQ(attr("#edit", "action"), "save-list");
  EXPECT_EQ(find("#edit").text(), u"Save");
  element row = find("#list").child(2);
  EXPECT_EQ(row.get_element_type(), "text");
  element add = row.find_first("button[action='add-new']");
  ASSERT_TRUE(add.is_valid());
  EXPECT_EQ(add.text(), u"Add new item here...");

  HTMLayoutTraverseMouseEvent(add, MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutTraverseMouseEvent(add, MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(kids("#list"), "o1,o2,[ ],[Add new item here...]");
  EXPECT_TRUE(find("#list").child(2).get_state(STATE_FOCUS));
  find("#list").child(2).set_text(u"new");

  click("#edit");
  EXPECT_EQ(attr("#ed", "editable"), "(none)");
  EXPECT_EQ(attr("#edit", "action"), "edit-list");
  EXPECT_EQ(find("#edit").text(), u"Modify");
  EXPECT_EQ(kids("#list"), "o1,o2,[new]");

  EXPECT_FALSE(act("#edit", "other"));
}

// The captions the behaviour writes come in the language of the page's phrases; a lookup that does
// not know a phrase (answering nothing or the name itself) leaves the English text.
TEST_F(Selects, TheEditButtonsCaptionsComeFromThePagesPhrases) {
  struct Case {
    const char* language;
    std::map<std::u16string, std::u16string> phrases;
    const char16_t *save, *add, *modify;
  };
  const Case cases[] = {
      {"pl",
       {{htmlayout::kPhraseListSave, u"Zapisz"},
        {htmlayout::kPhraseListAddNew, u"Dodaj tu <nową> pozycję..."},
        {htmlayout::kPhraseListModify, u"Zmień"}},
       u"Zapisz",
       u"Dodaj tu <nową> pozycję...",
       u"Zmień"},
      {"unknown phrases",
       {{htmlayout::kPhraseListSave, htmlayout::kPhraseListSave}},
       u"Save",
       u"Add new item here...",
       u"Modify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    htmlayout::set_phrase_source([&](const std::u16string& name) {
      auto found = c.phrases.find(name);
      return found == c.phrases.end() ? std::u16string() : found->second;
    });
    click("#edit");
    EXPECT_EQ(find("#edit").text(), c.save);
    element add = find("#list").find_first("button[action='add-new']");
    ASSERT_TRUE(add.is_valid());
    EXPECT_EQ(add.text(), c.add) << "the text is shown as it is, not read as markup";
    click("#edit");
    EXPECT_EQ(find("#edit").text(), c.modify);
    EXPECT_EQ(kids("#list"), "o1,o2");
  }
  htmlayout::set_phrase_source(nullptr);
}

TEST_F(Selects, BuddyListsMoveOptionsAndPutThemBackWhereTheyWere) {
  // Nothing checked: nothing moves, yet the click is taken.
  EXPECT_TRUE(act("#act", "move-selected"));
  EXPECT_EQ(kids("#dst"), "d0");

  find("#s2").set_state(STATE_CHECKED);
  find("#s5").set_state(STATE_CHECKED);
  EXPECT_TRUE(act("#act", "move-selected"));
  EXPECT_EQ(kids("#dst"), "s2,s5,d0");
  EXPECT_EQ(kids("#src"), "s0,s1,s3,s4,s6");
  EXPECT_EQ(attr("#s2", "-srcindex"), "2");
  EXPECT_EQ(attr("#s5", "-srcindex"), "5");

  EXPECT_TRUE(act("#act", "revoke-selected"));
  EXPECT_EQ(kids("#src"), "s0,s1,s2,s3,s4,s5,s6");
  EXPECT_EQ(kids("#dst"), "d0");

  // Everything over and back; the option that was never moved goes to the source's end.
  EXPECT_TRUE(act("#act", "move-all"));
  EXPECT_EQ(kids("#dst"), "s0,s1,s2,s3,s4,s5,s6,d0");
  EXPECT_TRUE(act("#act", "revoke-all"));
  EXPECT_EQ(kids("#src"), "s0,s1,s2,s3,s4,s5,s6,d0");
  EXPECT_EQ(kids("#dst"), "");

  EXPECT_TRUE(act("#act", "select-all"));
  EXPECT_EQ(find("#src").find_all("option:checked").size(), 8u);
  EXPECT_TRUE(act("#act", "clear-all"));
  EXPECT_EQ(find("#src").find_all("option:checked").size(), 0u);
  EXPECT_FALSE(act("#act", "unknown"));

  // Without a destination only the source's own actions are taken.
  EXPECT_TRUE(act("#lact", "select-all"));
  EXPECT_FALSE(act("#lact", "move-all"));
  EXPECT_FALSE(act("#lact", "revoke-selected"));
  EXPECT_EQ(kids("#lonely > [role='source']"), "l0");
}

TEST_F(Selects, CheckMarksSumUpInTheirGroupsAndToggle) {
  // Read on attach: an unknown value is off; a group of on, on, off and off is mixed.
  EXPECT_EQ(checks(), "mixed on on off off off mixed ");

  // Only a main-button press on a caption's icon toggles.
  EXPECT_EQ(checkmark_mouse("#c1", MOUSE_DOWN, MAIN_MOUSE_BUTTON, 0), 0);
  EXPECT_EQ(checkmark_mouse("#c1", MOUSE_DOWN, PROP_MOUSE_BUTTON, 1), 0);
  EXPECT_EQ(checkmark_mouse("#x1", MOUSE_DOWN, MAIN_MOUSE_BUTTON, 1), 0);
  EXPECT_EQ(checkmark_mouse("#c1", MOUSE_UP, MAIN_MOUSE_BUTTON, 1), 0);
  EXPECT_EQ(checks(), "mixed on on off off off mixed ");

  // Mixed counts as set: the whole group goes off.
  EXPECT_EQ(checkmark_mouse("#c1", MOUSE_DOWN | HANDLED, MAIN_MOUSE_BUTTON, 1), 1);
  EXPECT_EQ(checks(), "off off off off off off mixed ");
  // And on again.
  EXPECT_EQ(checkmark_mouse("#c1", MOUSE_DOWN, MAIN_MOUSE_BUTTON, 1), 1);
  EXPECT_EQ(checks(), "on on on on on on mixed ");

  // Space toggles the current item; its groups follow, two levels up.
  find("#y1").set_state(STATE_CURRENT);
  EXPECT_EQ(key("#y1", 32), 1);
  EXPECT_EQ(checks(), "mixed on on on off off mixed ");
  EXPECT_EQ(key("#y1", 32), 1);
  EXPECT_EQ(checks(), "on on on on on on mixed ");
  // The lone mixed option becomes on; nothing above it changes.
  find("#y1").set_state(0, STATE_CURRENT);
  find("#z").set_state(STATE_CURRENT);
  EXPECT_EQ(key("#z", 32), 1);
  EXPECT_EQ(attr("#z", "check"), "on");
  find("#z").set_state(0, STATE_CURRENT);
  EXPECT_EQ(key("#z", 32), 0);  // nothing current
}

TEST_F(Selects, ADropdownOpensItsPopupWhichClosesOnClicksAndLostFocus) {
  click("#dd");
  EXPECT_TRUE(state("#menu") & STATE_SHOWN_POPUP);
  EXPECT_TRUE(state("#dd") & STATE_POPUP);

  // A press inside the open popup neither reopens nor closes it.
  HTMLayoutTraverseMouseEvent(find("#inmenu"), MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_TRUE(state("#menu") & STATE_SHOWN_POPUP);
  // Its release closes it.
  HTMLayoutTraverseMouseEvent(find("#inmenu"), MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_FALSE(state("#menu") & STATE_SHOWN_POPUP);
  EXPECT_FALSE(state("#dd") & STATE_POPUP);

  // A button click inside closes it and still reaches the handlers above.
  click("#dd");
  EXPECT_TRUE(find("#item").send_event(BUTTON_CLICK, 0, find("#item")) == false);
  EXPECT_FALSE(state("#menu") & STATE_SHOWN_POPUP);
  click("#dd");
  find("#link").send_event(HYPERLINK_CLICK, 0, find("#link"));
  EXPECT_FALSE(state("#menu") & STATE_SHOWN_POPUP);

  // The focus moving inside keeps it; leaving closes it.
  click("#dd");
  find("#item").set_state(STATE_FOCUS);
  find("#link").set_state(STATE_FOCUS);
  EXPECT_TRUE(state("#menu") & STATE_SHOWN_POPUP);
  find("#outside").set_state(STATE_FOCUS);
  EXPECT_FALSE(state("#menu") & STATE_SHOWN_POPUP);
}

// Stands in for the rich-text editor's script method, which this engine has no element for.
int fake_rich_text(void*, HELEMENT, unsigned group, void* prms) {
  if (group != HANDLE_METHOD_CALL) return 0;
  auto* p = static_cast<XCALL_PARAMS*>(prms);
  if (p->methodID != XCALL || std::string(p->method_name) != "getCurrentObjects" || p->argc != 0) return 0;
  auto* out = static_cast<VALUE*>(p->result);
  htmlayout::dom::value a = htmlayout::dom::value::from_string(u"table"),
                        b = htmlayout::dom::value::from_int(7);
  ValueNthElementValueSet(out, 0, a.get());
  ValueNthElementValueSet(out, 1, b.get());
  return 1;
}

TEST_F(Selects, TheCurrentObjectsFillTheListNamedByTheElement) {
  HTMLayoutAttachEventHandler(find("#rt"), &fake_rich_text, nullptr, HANDLE_METHOD_CALL);
  EXPECT_FALSE(find("#rt").send_event(UI_STATE_CHANGED, 0, find("#rt")));
  EXPECT_EQ(find("#objects").get_html(false), "<li>table</li><li>7</li>");
  // Again: the list is replaced, not appended to.
  find("#rt").send_event(UI_STATE_CHANGED, 0, find("#rt"));
  EXPECT_EQ(find("#objects").children_count(), 2u);
  // A list selector that matches nothing attaches nothing.
  EXPECT_EQ(htmlayout::behavior::find("richtext-current-objects", find("#rt2")), nullptr);
  HTMLayoutDetachEventHandler(find("#rt"), &fake_rich_text, nullptr);
}

}  // namespace
