// Expandable and collapsible lists, icons and tabs on pages that attach them through the style.
#include <string>
#include <vector>

#include "center/ui/behaviors/tests/page.h"

namespace {

using behaviors_testing::PageTest;

const char kLists[] = R"(<html><head><style>
  ul.acc { behavior: expandable-list } ul.col { behavior: collapsible-list }
  li:collapsed > .body { display: none }
  #folder { behavior: collapsible-by-icon }
</style></head><body>
<ul id=acc class=acc>
  <li id=a1 default><span id=cap1 class=caption>One</span><div id=body1 class=body>1</div></li>
  <li id=a2><span id=cap2 class=caption>Two</span><div id=body2 class=body><b id=in2>2</b></div></li>
  <li id=a3 default><span id=cap3 class=caption>Three</span><div class=body>3</div></li>
</ul>
<ul id=col class=col>
  <li id=c1><span id=ccap1 class=caption>One</span></li>
  <li id=c2><span id=ccap2 class=caption>Two</span></li>
</ul>
<div id=folder><img id=icon class=icon state=Close><img id=other class=icon></div>
</body></html>)";

class Lists : public PageTest {
 protected:
  void SetUp() override { load(kLists); }
  // The ids of the list's items that carry the state.
  std::string with(const char* list, unsigned bit) {
    std::string out;
    for (auto& item : find(list).find_all(":root > li"))
      if (item.get_state(bit)) out += std::string(out.empty() ? "" : ",") + char(item.get_attribute("id")[1]);
    return out;
  }
  // The expanded/collapsed events that reached the list, in order, as "+id" and "-id".
  std::vector<std::string> heard;
  static int listen(void* tag, HELEMENT, unsigned group, void* prms) {
    if (group != HANDLE_BEHAVIOR_EVENT) return 0;
    auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    if (p->cmd != ELEMENT_EXPANDED && p->cmd != ELEMENT_COLLAPSED) return 0;
    htmlayout::dom::element src = p->he;
    std::string id(1, char(src.get_attribute("id")[1]));
    static_cast<Lists*>(tag)->heard.push_back((p->cmd == ELEMENT_EXPANDED ? "+" : "-") + id);
    return 0;
  }
  void listen_on(const char* css) {
    HTMLayoutAttachEventHandler(find(css), &Lists::listen, this, HANDLE_BEHAVIOR_EVENT);
  }
};

TEST_F(Lists, TheLastDefaultItemStartsExpandedAndTheOthersCollapsed) {
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "3");
  EXPECT_EQ(with("#acc", STATE_CURRENT), "3");
  EXPECT_EQ(with("#acc", STATE_COLLAPSED), "1,2");
  EXPECT_FALSE(find("#body1").visible());  // the style of the state applies
}

TEST_F(Lists, ACaptionClickExpandsItsItemAndCollapsesTheOther) {
  listen_on("#acc");
  click("#cap2");
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "2");
  EXPECT_EQ(with("#acc", STATE_CURRENT), "2");
  EXPECT_EQ(with("#acc", STATE_COLLAPSED), "1,3");
  EXPECT_TRUE(find("#in2").visible());
  EXPECT_TRUE(heard.empty());  // the events are posted
  run_posted();
  EXPECT_EQ(heard, (std::vector<std::string>{"-3", "+2"}));

  // The expanded item's caption again: nothing changes in an expandable list.
  heard.clear();
  click("#cap2");
  run_posted();
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "2");
  EXPECT_TRUE(heard.empty());

  // Inside the item but outside its caption: no toggle.
  click("#in2");
  click("#body1");
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "2");
  // Another button than the main one: no toggle either.
  click("#cap1", MOUSE_DOWN, PROP_MOUSE_BUTTON);
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "2");
  // A double click counts as a click.
  HTMLayoutTraverseMouseEvent(find("#cap1"), MOUSE_DCLICK, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "1");
}

TEST_F(Lists, ACollapsibleListCollapsesTheChosenItemWhichStaysCurrent) {
  listen_on("#col");
  EXPECT_EQ(with("#col", STATE_EXPANDED), "");
  click("#ccap1");
  EXPECT_EQ(with("#col", STATE_EXPANDED), "1");
  click("#ccap1");
  EXPECT_EQ(with("#col", STATE_EXPANDED), "");
  EXPECT_EQ(with("#col", STATE_CURRENT), "1");
  EXPECT_EQ(with("#col", STATE_COLLAPSED), "1,2");
  click("#ccap2");
  EXPECT_EQ(with("#col", STATE_EXPANDED), "2");
  EXPECT_EQ(with("#col", STATE_CURRENT), "2");
  run_posted();
  EXPECT_EQ(heard, (std::vector<std::string>{"+1", "-1", "+2"}));
}

TEST_F(Lists, ArrowKeysMoveTheExpandedItem) {
  // Down with no current item takes the first.
  EXPECT_TRUE(key("#col", 40));
  EXPECT_EQ(with("#col", STATE_EXPANDED), "1");
  EXPECT_TRUE(key(nullptr, 40));
  EXPECT_EQ(with("#col", STATE_EXPANDED), "2");
  EXPECT_TRUE(key(nullptr, 40));  // past the last: handled, nothing changes
  EXPECT_EQ(with("#col", STATE_EXPANDED), "2");
  EXPECT_TRUE(key(nullptr, 38));
  EXPECT_EQ(with("#col", STATE_EXPANDED), "1");
  EXPECT_FALSE(key(nullptr, 37));  // other keys are not the list's
  // Up with no current item takes the last.
  find("#a3").set_state(0, STATE_CURRENT);
  EXPECT_TRUE(key("#acc", 38));
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "3");
}

TEST_F(Lists, ActivateChildTogglesTheItemOfItsSource) {
  EXPECT_TRUE(find("#acc").send_event(ACTIVATE_CHILD, 0, find("#cap1")));
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "1");
  EXPECT_FALSE(find("#acc").send_event(ACTIVATE_CHILD, 0, find("#body2")));
  EXPECT_EQ(with("#acc", STATE_EXPANDED), "1");
}

TEST_F(Lists, TheIconFlipsItsStateAndOnlyTheFirstIconCounts) {
  struct Step {
    const char* css;
    unsigned cmd;
    const char* icon_state;
  } steps[] = {
      {"#icon", MOUSE_DOWN, "open"},     // "Close" in any case opens
      {"#icon", MOUSE_DCLICK, "close"},  //
      {"#other", MOUSE_DOWN, "close"},   // a second ".icon" is no icon
      {"#folder", MOUSE_DOWN, "close"},  // the element itself neither
  };
  for (const Step& s : steps) {
    HTMLayoutTraverseMouseEvent(find(s.css), s.cmd, {1, 1}, PROP_MOUSE_BUTTON, 0);
    std::u16string st = find("#icon").get_attribute("state");
    EXPECT_EQ(std::string(st.begin(), st.end()), s.icon_state) << s.css;
  }
}

const char kTabs[] = R"(<html><head><style>
  .tabs { behavior: tabs } .tabs > [name] { display: none } .tabs > [name]:expanded { display: block }
</style></head><body>
<div id=tabs class=tabs>
  <ul id=strip class=strip>
    <li id=t1 panel=p1>One</li><li id=t2 panel=p2 selected><i id=t2i>Two</i></li><li id=t3 panel=p3>Three</li>
    <li id=tx panel=nowhere>Lost</li><li id=plain>No tab</li>
  </ul>
  <div id=p1 name=p1>first</div>
  <div id=p2 name=p2 selected>second <input id=field></div>
  <div id=p3 name=p3>third</div>
</div>
</body></html>)";

class Tabs : public PageTest {
 protected:
  void SetUp() override { load(kTabs); }
  // The tab with state current and the panels shown, as "t2/p2".
  std::string shown() {
    std::string out;
    for (auto& t : find("#strip").find_all(":root > :current")) out += narrow(t.get_attribute("id"));
    out += "/";
    for (auto& p : find("#tabs").find_all(":root > [name]"))
      if (p.visible()) out += narrow(p.get_attribute("id"));
    return out;
  }
  static std::string narrow(const char16_t* s) {
    return s ? std::string(s, s + std::char_traits<char16_t>::length(s)) : "";
  }
};

TEST_F(Tabs, TheSelectedTabShowsItsPanelAtAttach) {
  EXPECT_EQ(shown(), "t2/p2");
  EXPECT_TRUE(find("#strip").get_state(STATE_CURRENT));
}

TEST_F(Tabs, AClickOnATabOrInsideItSwitchesPanels) {
  click("#t1");
  EXPECT_EQ(shown(), "t1/p1");
  EXPECT_TRUE(find("#t1").get_attribute("selected"));
  EXPECT_FALSE(find("#t2").get_attribute("selected"));
  EXPECT_FALSE(find("#p2").get_attribute("selected"));
  EXPECT_TRUE(find("#p2").get_state(STATE_COLLAPSED));
  click("#t2i");
  EXPECT_EQ(shown(), "t2/p2");
  // A tab whose panel does not exist changes nothing (and the click is still taken).
  click("#tx");
  EXPECT_EQ(shown(), "t2/p2");
  click("#plain");
  EXPECT_EQ(shown(), "t2/p2");
}

TEST_F(Tabs, ActivateChildFromAnAccessKeySwitchesToThatTab) {
  EXPECT_TRUE(find("#strip").send_event(ACTIVATE_CHILD, 0, find("#t3")));
  EXPECT_EQ(shown(), "t3/p3");
  // Posted rather than sent, as a host does: the same once the queue runs.
  find("#strip").post_event(ACTIVATE_CHILD, 0, find("#t1"));
  EXPECT_EQ(shown(), "t3/p3");
  run_posted();
  EXPECT_EQ(shown(), "t1/p1");
  // No tab above the source: still handled.
  EXPECT_TRUE(find("#tabs").send_event(ACTIVATE_CHILD, 0, find("#p1")));
  EXPECT_EQ(shown(), "t1/p1");
}

TEST_F(Tabs, KeysMoveAlongTheStripOnlyWithFocusInsideIt) {
  // Focus in a panel: arrows are not the strip's (the text field there moves its caret), control+Tab is.
  EXPECT_TRUE(key("#field", 39));
  EXPECT_EQ(shown(), "t2/p2");
  EXPECT_TRUE(key("#field", 9, CONTROL_KEY_PRESSED));
  EXPECT_EQ(shown(), "t3/p3");
  EXPECT_TRUE(key("#field", 9, CONTROL_KEY_PRESSED | SHIFT_KEY_PRESSED));
  EXPECT_EQ(shown(), "t2/p2");
  EXPECT_FALSE(key("#field", 9));  // Tab without control
  // Focus on the strip: the arrows and Home work; End reaches an element without `panel`.
  struct Step {
    unsigned code;
    bool handled;
    const char* after;
  } steps[] = {
      {39, true, "t3/p3"},  {37, true, "t2/p2"},  {36, true, "t1/p1"},
      {37, false, "t1/p1"}, {35, false, "t1/p1"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(key("#strip", s.code) != 0, s.handled) << s.code;
    EXPECT_EQ(shown(), s.after) << s.code;
  }
}

}  // namespace
