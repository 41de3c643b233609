// The engine headless: documents, selection, handles and their counters, event order, behaviours
// attached from the style, the built-in controls, posted events and timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/htmlayout.h"

namespace {

// Keeps the low byte of each UTF-16 unit, so the result is right only for ASCII, which is what the
// ids, URLs and style values compared in these tests are. A null pointer gives an empty string, so
// the result of looking up a missing attribute can be passed in directly.
std::string narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

// A view with a loaded page; at the end no handle may stay used and no element alive.
class Page : public ::testing::Test {
 protected:
  // The view has to go first, because its document keeps elements alive; only then can the
  // counters be compared with the ones taken when the fixture was built. A test that leaves out
  // one HTMLayout_UnuseElement fails here, not in its own body.
  void TearDown() override {
    if (view_) HTMLayoutDestroyView(view_);
    EXPECT_EQ(HTMLayoutUsesHeld(), uses_before_);
    EXPECT_EQ(HTMLayoutElementsAlive(), alive_before_);
  }
  // Makes the view on the first call and reuses it on later ones. The ASSERT_TRUE returns from
  // this helper only, so after a failed load the test body still runs on.
  void load(const std::string& html) {
    if (!view_) {
      view_ = HTMLayoutCreateView();
      // Set before any HTML is loaded, because behaviours are asked for while the page loads; set
      // later, on_notify would miss those requests.
      HTMLayoutSetCallback(view_, &Page::on_notify, this);
    }
    ASSERT_TRUE(HTMLayoutLoadHtml(view_, reinterpret_cast<const uint8_t*>(html.data()), html.size()));
  }
  HELEMENT root() {
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view_, &r);
    return r;
  }
  // Gives the first match in or below `in`, or under the document root when `in` is null, and null
  // when nothing matches. The handle is not marked as used, so it is good only while the element
  // lives; a test that deletes the element and goes on with the handle must take a use first.
  HELEMENT first(const char* css, HELEMENT in = nullptr) {
    HELEMENT found = nullptr;
    HTMLayoutSelectElements(
        in ? in : root(), css,
        [](HELEMENT he, void* p) {
          *static_cast<HELEMENT*>(p) = he;
          // Non-zero ends the walk at this match. With 0 the walk would go on and `found` would
          // end up holding the last match.
          return 1;
        },
        &found);
    return found;
  }
  // Collects all matches in the order the engine reports them, so comparing the result checks
  // order and count as well as membership. An element without an id shows up as "?" and is not
  // lost from the count.
  std::vector<std::string> ids(const char* css, HELEMENT in = nullptr) {
    std::vector<std::string> out;
    HTMLayoutSelectElements(
        in ? in : root(), css,
        [](HELEMENT he, void* p) {
          // Preset to null so that an element without the attribute is told apart from one with an
          // id.
          const char16_t* id = nullptr;
          HTMLayoutGetAttributeByName(he, "id", &id);
          static_cast<std::vector<std::string>*>(p)->push_back(id ? narrow(id) : "?");
          return 0;
        },
        &out);
    return out;
  }
  unsigned state(HELEMENT he) {
    unsigned s = 0;
    HTMLayoutGetElementState(he, &s);
    return s;
  }
  // Unlike ids(), gives an empty string, not "?", for an element without an id.
  std::string id_of(HELEMENT he) {
    const char16_t* id = nullptr;
    HTMLayoutGetAttributeByName(he, "id", &id);
    return narrow(id);
  }

  // Notes every notification code and, for behaviour requests, the name asked for. Only "recorder"
  // is answered, by filling in the procedure, its tag and the event groups; for other names the
  // record is left untouched, and the element gets no handler.
  static uintptr_t on_notify(NMHL_HEADER* rec, void* param) {
    auto* self = static_cast<Page*>(param);
    self->codes.push_back(rec->code);
    if (rec->code == HLN_ATTACH_BEHAVIOR) {
      auto* rq = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(rec);
      self->asked.push_back(rq->behaviorName);
      if (std::string(rq->behaviorName) == "recorder") {
        rq->elementProc = &Page::record;
        // The tag comes back as the first argument of record(), which is how that static function
        // finds this fixture again.
        rq->elementTag = self;
        rq->elementEvents = HANDLE_ALL;
      }
    }
    return 0;
  }
  // The "recorder" behaviour: notes every call as "id:group:command" and consumes the commands
  // listed in `consume` for the element ids given there.
  static int record(void* tag, HELEMENT he, unsigned group, void* prms) {
    // What `prms` points to depends on `group`, so each cast below is guarded by its own group. A
    // group without a cast is logged with command 0, as with the "taker:128:0" entry of the
    // element data test.
    auto* self = static_cast<Page*>(tag);
    unsigned cmd = 0;
    if (group == HANDLE_MOUSE) cmd = static_cast<MOUSE_PARAMS*>(prms)->cmd;
    if (group == HANDLE_BEHAVIOR_EVENT) cmd = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms)->cmd;
    if (group == HANDLE_INITIALIZATION) cmd = static_cast<INITIALIZATION_PARAMS*>(prms)->cmd;
    if (group == HANDLE_SCROLL) cmd = static_cast<SCROLL_PARAMS*>(prms)->cmd;
    // These groups are neither logged nor consumed, so focus changes, keys and timers can't
    // disturb the exact call lists the tests compare.
    if (group == HANDLE_FOCUS || group == HANDLE_KEY || group == HANDLE_TIMER) return 0;
    std::string entry = self->id_of(he) + ":" + std::to_string(group) + ":" + std::to_string(cmd);
    self->calls.push_back(entry);
    // The whole entry must match, flags included: "leaf:256:300" consumes the event as it bubbles
    // at the leaf, but not the sinking call, whose command has SINKING added. The entry is logged
    // before this check, so a consumed call is still in the list.
    for (const std::string& c : self->consume)
      if (c == entry) return 1;
    return 0;
  }

  HLVIEW view_ = nullptr;
  // Both counters are read when the fixture is constructed, before load() can make a view, so they
  // are the state TearDown must find again. Comparing with them, not with zero, keeps the check
  // independent of what earlier tests left.
  size_t uses_before_ = HTMLayoutUsesHeld();
  size_t alive_before_ = HTMLayoutElementsAlive();
  std::vector<unsigned> codes;
  std::vector<std::string> asked;
  std::vector<std::string> calls;
  std::vector<std::string> consume;
};

// The items differ on purpose: i3 has no class, so .item and :not(.item) split the list; only i2
// has the valueless `default` and a paragraph right after its span; i3 has the hyphenated `lang`
// and the two-word `panel`.
const char kList[] = R"(<html><body id=b>
  <ul id=list class="menu big" title="a b">
    <li id=i1 class=item><span id=c1 class=caption>One</span></li>
    <li id=i2 class="item" default><span id=c2 class=caption>Two</span><p id=p2>text</p></li>
    <li id=i3 lang="en-US" panel="x y"><b id=c3>Three</b></li>
  </ul>
  <div id=d><input id=chk type=checkbox checked><a id=lnk href="page.html">go</a></div>
</body></html>)";

TEST_F(Page, SelectorsMatchTheFormsThePagesUse) {
  load(kList);
  // The third argument holds the bits to clear, none here. Only i2 becomes current and expanded;
  // "li:collapsed" still matches none of the others, so that state is not simply the absence of
  // expanded.
  HTMLayoutSetElementState(first("#i2"), STATE_CURRENT | STATE_EXPANDED, 0, 1);
  HELEMENT list = first("#list");
  struct Case {
    const char* css;
    // Where the search starts, null meaning the document root. It is also what :root stands for:
    // ":root > li" finds three items when started at the list and none when started at the html
    // element.
    HELEMENT in;
    std::vector<std::string> ids;
  } cases[] = {
      {"li", nullptr, {"i1", "i2", "i3"}},
      {"#i2", nullptr, {"i2"}},
      {".caption", nullptr, {"c1", "c2"}},
      {"ul.menu.big > li.item", nullptr, {"i1", "i2"}},
      {"[default]", nullptr, {"i2"}},
      {"[lang=en-US]", nullptr, {"i3"}},
      {"[lang='en-US'],[id=\"c3\"]", nullptr, {"i3", "c3"}},
      {"[lang==\"en-US\"]", nullptr, {"i3"}},
      {"[panel~=y]", nullptr, {"i3"}},
      {"[lang|=en]", nullptr, {"i3"}},
      {"li > .caption", nullptr, {"c1", "c2"}},
      {"ul span", nullptr, {"c1", "c2"}},
      {"body > span", nullptr, {}},
      {":current", nullptr, {"i2"}},
      {"li:expanded > p", nullptr, {"p2"}},
      {"li:collapsed", nullptr, {}},
      {":root > :current", list, {"i2"}},
      {":root > li", list, {"i1", "i2", "i3"}},
      {":root > li", nullptr, {}},
      {"li:first-child, li:last-child", nullptr, {"i1", "i3"}},
      {"li:not(.item)", nullptr, {"i3"}},
      {"span + p", nullptr, {"p2"}},
      {"input:checked", nullptr, {"chk"}},
      {"a:link", nullptr, {"lnk"}},
      {"LI#I2", nullptr, {}},  // ids are case-sensitive, tags are not
      {"Li#i2", nullptr, {"i2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.css, c.in), c.ids) << c.css;

  // Malformed selectors select nothing and say so.
  for (const char* bad : {"", "li >", "[x", "li,,p", "#"}) {
    // Counts callbacks: the comma expression adds one and returns 0, so the walk would go on and
    // count further matches too. It must stay 0, as an error code alone would not show that
    // nothing was reported.
    int calls = 0;
    EXPECT_EQ(HTMLayoutSelectElements(
                  root(), bad, [](HELEMENT, void* p) { return ++*static_cast<int*>(p), 0; }, &calls),
              HLDOM_INVALID_PARAMETER)
        << bad;
    EXPECT_EQ(calls, 0);
  }
}

TEST_F(Page, SelectParentTestsItselfOrWalksUp) {
  load(kList);
  HELEMENT c2 = first("#c2");
  HELEMENT found = nullptr;
  // The third argument limits how many elements are tested, the start included: 1 tests c2 alone,
  // 2 adds its parent, 0 goes up to the root. The list is the third element on the way (c2, i2,
  // list), so a limit of 2 misses it and 0 finds it.
  HTMLayoutSelectParent(c2, "li > .caption", 1, &found);
  EXPECT_EQ(found, c2);
  HTMLayoutSelectParent(c2, "li", 1, &found);
  // `found` still held c2 from the call before, so this also shows that a failed search writes
  // null and does not leave the old handle.
  EXPECT_EQ(found, nullptr);
  HTMLayoutSelectParent(c2, "ul", 0, &found);
  EXPECT_EQ(id_of(found), "list");
  HTMLayoutSelectParent(c2, "ul", 2, &found);
  EXPECT_EQ(found, nullptr);
  HTMLayoutSelectParent(c2, "html", 0, &found);
  EXPECT_EQ(found, root());
}

TEST_F(Page, HandlesAreCountedAndOutliveTheirElementsDeletion) {
  load(kList);
  // Taken after the load, so the later comparisons count only the uses this test adds. That
  // first() is called in between and the sum is still base + 2 shows that a selection adds no use
  // of its own.
  size_t base = HTMLayoutUsesHeld();
  HELEMENT p2 = first("#p2");
  ASSERT_EQ(HTMLayout_UseElement(p2), HLDOM_OK);
  ASSERT_EQ(HTMLayout_UseElement(p2), HLDOM_OK);
  unsigned count = 0;
  HTMLayoutGetUseCount(p2, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(HTMLayoutUsesHeld(), base + 2);

  // Deleting the item takes it out of the document, but the held handle stays valid (passive).
  HTMLayoutDeleteElement(first("#i2"));
  // p2 lies inside the deleted i2, so it leaves the document along with it.
  EXPECT_EQ(first("#p2"), nullptr);
  const char* tag = nullptr;
  EXPECT_EQ(HTMLayoutGetElementType(p2, &tag), HLDOM_OK);
  EXPECT_STREQ(tag, "p");
  HELEMENT parent = nullptr;
  // The uses are held on p2 alone and not on its parent, so the link upwards is cut when i2 goes.
  HTMLayoutGetParentElement(p2, &parent);
  EXPECT_EQ(parent, nullptr);
  void* host = nullptr;
  // Asking for the window needs a document around the element; a detached but held one answers
  // with the passive code, which is distinct from an invalid handle.
  EXPECT_EQ(HTMLayoutGetElementHwnd(p2, &host, 1), HLDOM_PASSIVE_HANDLE);

  // One release for each use taken. The second one drops the count to zero and, as the element is
  // no longer in a document, ends its life.
  EXPECT_EQ(HTMLayout_UnuseElement(p2), HLDOM_OK);
  EXPECT_EQ(HTMLayout_UnuseElement(p2), HLDOM_OK);
  EXPECT_EQ(HTMLayoutUsesHeld(), base);
  // The element is gone now: its handle is refused, never followed.
  EXPECT_EQ(HTMLayoutGetElementType(p2, &tag), HLDOM_INVALID_HANDLE);
  EXPECT_EQ(HTMLayout_UnuseElement(p2), HLDOM_INVALID_HANDLE);
}

TEST_F(Page, AnUnusedHandleIsNotUnusedAgain) {
  load(kList);
  HELEMENT i1 = first("#i1");
  size_t base = HTMLayoutUsesHeld();
  // i1 is alive but was never used, so the call fails without taking the counter below its base.
  // The code differs from HLDOM_INVALID_HANDLE, which is for handles whose element is gone.
  EXPECT_EQ(HTMLayout_UnuseElement(i1), HLDOM_OPERATION_FAILED);
  EXPECT_EQ(HTMLayoutUsesHeld(), base);
  EXPECT_NE(first("#i1"), nullptr);
}

// Four nested elements carry the class, but the id rule gives #inner another behaviour. The rule
// for div#outer.rec sets only a colour and so leaves the behaviour from .rec in force, since the
// cascade works property by property.
const char kNested[] = R"(<html><head><style>
  .rec { behavior: recorder; }
  #inner { behavior: unknown-one }
  div#outer.rec { color: red }
</style></head><body id=body class=rec>
  <div id=outer class=rec><div id=inner class=rec><span id=leaf class=rec>x</span></div></div>
</body></html>)";

TEST_F(Page, BehavioursAttachFromTheStyleAndHearAttachFirst) {
  load(kNested);
  // #inner's own rule is more specific than .rec: it asks for a behaviour nobody has, and gets none.
  EXPECT_EQ(asked, (std::vector<std::string>{"recorder", "recorder", "unknown-one", "recorder"}));
  // Group 0 with command 1 is the attach call. There is one for each of the three elements whose
  // request was answered, in document order, and none for #inner.
  EXPECT_EQ(calls, (std::vector<std::string>{"body:0:1", "outer:0:1", "leaf:0:1"}));
  // The completion notice comes last, so the behaviours are already attached when the host hears
  // it.
  EXPECT_EQ(codes.back(), HLN_DOCUMENT_COMPLETE);
  // An inline style wins over the sheet.
  calls.clear();
  HTMLayoutSetElementHtml(first("#leaf"),
                          reinterpret_cast<const uint8_t*>("<i id=it style='behavior:recorder'>y</i>"), 39,
                          SIH_APPEND_AFTER_LAST);
  // Only the new element is attached; the elements that were there before hear no second attach.
  EXPECT_EQ(calls, (std::vector<std::string>{"it:0:1"}));
}

TEST_F(Page, EventsSinkFromTheRootThenBubbleWithTheHandledFlag) {
  load(kNested);
  calls.clear();
  int handled = 0;
  // 300 is just a number the tests use for an event of their own. The target hears it twice, first
  // as the end of the way down and then as the start of the way up. #inner lies on the path but
  // has no recorder, so it is missing from the lists.
  HTMLayoutSendEvent(first("#leaf"), 300, nullptr, 0, &handled);
  EXPECT_FALSE(handled);
  const std::string s = std::to_string(300 | SINKING), h = std::to_string(300 | HANDLED);
  EXPECT_EQ(calls, (std::vector<std::string>{"body:256:" + s, "outer:256:" + s, "leaf:256:" + s,
                                             "leaf:256:300", "outer:256:300", "body:256:300"}));

  // Consumed while bubbling at the leaf: the ancestors still see it, marked as handled.
  calls.clear();
  // Only the leaf's unflagged entry is listed, so the consuming happens exactly once, at the first
  // bubbling call. That one still arrives as plain 300, and the flag is added only for outer and
  // body after it.
  consume = {"leaf:256:300"};
  HTMLayoutSendEvent(first("#leaf"), 300, nullptr, 0, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(calls, (std::vector<std::string>{"body:256:" + s, "outer:256:" + s, "leaf:256:" + s,
                                             "leaf:256:300", "outer:256:" + h, "body:256:" + h}));

  // Consumed while sinking at the outer element: nothing below or after it sees it.
  calls.clear();
  // Consuming on the way down stops the whole event, not just the rest of the descent: the leaf is
  // not reached and there is no bubbling pass, so not even body hears the event a second time.
  consume = {"outer:256:" + s};
  HTMLayoutSendEvent(first("#leaf"), 300, nullptr, 0, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(calls, (std::vector<std::string>{"body:256:" + s, "outer:256:" + s}));
}

TEST_F(Page, ScrollCommandsTravelLikeOtherInput) {
  load(kNested);
  calls.clear();
  // Group 8 is scrolling. Outer consumes the bubbling call, so its own entry is unmarked and only
  // body, one step further up, sees the HANDLED flag.
  consume = {"outer:8:" + std::to_string(SCROLL_PAGE_PLUS)};
  EXPECT_TRUE(HTMLayoutTraverseScrollEvent(first("#leaf"), SCROLL_PAGE_PLUS, 0, 1));
  const std::string s = std::to_string(SCROLL_PAGE_PLUS | SINKING), b = std::to_string(SCROLL_PAGE_PLUS),
                    h = std::to_string(SCROLL_PAGE_PLUS | HANDLED);
  EXPECT_EQ(calls, (std::vector<std::string>{"body:8:" + s, "outer:8:" + s, "leaf:8:" + s, "leaf:8:" + b,
                                             "outer:8:" + b, "body:8:" + h}));
  // With no element there is no path to travel, and the call reports the command as unhandled.
  EXPECT_FALSE(HTMLayoutTraverseScrollEvent(nullptr, SCROLL_HOME, 0, 1));
}

TEST_F(Page, PostedEventsRunLaterInOrderAndSurviveTheirTargetsRemoval) {
  load(kNested);
  int woken = 0;
  HTMLayoutSetWakeCallback(
      view_, [](HLVIEW, void* p) { ++*static_cast<int*>(p); }, &woken);
  calls.clear();
  HTMLayoutPostEvent(first("#leaf"), 301, nullptr, 0);
  HTMLayoutPostEvent(first("#outer"), 302, nullptr, 0);
  HTMLayoutPostEvent(first("#inner"), 303, nullptr, 0);
  // Three posts, one wake-up: the host is told when there is something to do, not once per event.
  // The handlers have heard nothing so far, because posting only puts the event in the queue.
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(calls.empty());
  // The inner element (and the leaf inside it) goes before the queue runs: their events are
  // dropped, not delivered to elements no longer in the document.
  HTMLayoutDeleteElement(first("#inner"));
  // Empties the log again so that whatever the removal itself reported does not mix with the calls
  // from the queue.
  calls.clear();
  // The count covers every event taken off the queue, the two dropped ones included: 301 and 303
  // were for removed elements, and only 302 is delivered.
  EXPECT_EQ(HTMLayoutDoPostedEvents(view_), 3u);
  std::vector<std::string> bubbled;
  // Keeps the entries whose command starts with 30, as 301 to 303 do when they bubble with no flag
  // added. What must remain is 302 at outer and then at body.
  for (const std::string& c : calls)
    if (c.find(std::to_string(SINKING)) == std::string::npos && c.rfind(":30") != std::string::npos)
      bubbled.push_back(c);
  EXPECT_EQ(bubbled, (std::vector<std::string>{"outer:256:302", "body:256:302"}));
}

TEST_F(Page, BuiltInControlsClickToggleAndFollow) {
  load(R"(<html><head><style>body { behavior: recorder }</style></head><body id=body>
    <button id=btn>OK</button><input id=chk type=checkbox>
    <input id=r1 type=radio name=g checked><input id=r2 type=radio name=g>
    <a id=lnk href="x.html">x</a><button id=off disabled>no</button></body></html>)");
  // A click is a press and a release on the same element. Only body has a recorder here, so
  // whatever the controls send is seen as it passes through body.
  auto click = [&](const char* css) {
    HELEMENT e = first(css);
    HTMLayoutTraverseMouseEvent(e, MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutTraverseMouseEvent(e, MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  };
  // Takes the behaviour events that body heard, cutting off the nine characters of "body:256:",
  // and empties the log so that the next click starts afresh.
  auto events = [&]() {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("body:256:", 0) == 0) out.push_back(c.substr(9));
    calls.clear();
    return out;
  };
  calls.clear();
  click("#btn");
  // Body hears the click on the way down and again on the way up. The bare "0" is BUTTON_CLICK
  // without a flag.
  EXPECT_EQ(events(), (std::vector<std::string>{std::to_string(BUTTON_CLICK | SINKING), "0"}));
  click("#chk");
  EXPECT_TRUE(state(first("#chk")) & STATE_CHECKED);
  EXPECT_EQ(events(), (std::vector<std::string>{std::to_string(2 | SINKING), "2"}));
  click("#chk");
  EXPECT_FALSE(state(first("#chk")) & STATE_CHECKED);
  // Called only to empty the log; the events of the second toggle are not compared.
  events();
  click("#r2");
  // r1 and r2 share the name g, so checking one must uncheck the other, although r1 itself is not
  // clicked.
  EXPECT_TRUE(state(first("#r2")) & STATE_CHECKED);
  EXPECT_FALSE(state(first("#r1")) & STATE_CHECKED);
  events();
  click("#lnk");
  EXPECT_EQ(events(), (std::vector<std::string>{std::to_string(128 | SINKING), "128"}));
  click("#off");
  EXPECT_TRUE(events().empty());
  // The built-in button consumed its mouse events: the body saw the release bubbling as handled.
  click("#btn");
  bool saw_handled_up = false;
  for (const std::string& c : calls)
    if (c == "body:1:" + std::to_string(MOUSE_UP | HANDLED)) saw_handled_up = true;
  EXPECT_TRUE(saw_handled_up);
  // A click as a method call.
  calls.clear();
  METHOD_PARAMS m{DO_CLICK};
  // The two clicks above left the box unchecked, so the method call must check it. Body has only
  // the recorder, which returns 0 for the call, and so the same method fails there.
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(first("#chk"), &m), HLDOM_OK);
  EXPECT_TRUE(state(first("#chk")) & STATE_CHECKED);
  EXPECT_EQ(HTMLayoutCallBehaviorMethod(first("#body"), &m), HLDOM_OPERATION_FAILED);
}

TEST_F(Page, FragmentsKeepTheirContextAndTextStaysUtf8) {
  load("<html><body><table id=t><tr id=h><th>Head</th></tr></table><p id=p>x</p></body></html>");
  // Rows written directly in a table stay its children (no body is made up between them).
  EXPECT_EQ(first("tbody"), nullptr);
  EXPECT_EQ(ids("table > tr"), (std::vector<std::string>{"h"}));
  HELEMENT t = first("#t");
  std::string rows = "<tr id=r1><td>Zażółć</td></tr><tr id=r2><td>日本語</td></tr>";
  // The size is in bytes of UTF-8, not characters. The rows are parsed as the content of the
  // table, the context in which a bare tr is valid, and so they become its children after the
  // existing one.
  HTMLayoutSetElementHtml(t, reinterpret_cast<const uint8_t*>(rows.data()), rows.size(),
                          SIH_APPEND_AFTER_LAST);
  EXPECT_EQ(ids("tr", first("#t")), (std::vector<std::string>{"h", "r1", "r2"}));
  const uint8_t* html = nullptr;
  // The last argument chooses what is written: 1 includes the element's own tag, 0 gives only its
  // content, as used for #p below. The id comes back in quotes although it was given without them.
  HTMLayoutGetElementHtml(first("#r2"), &html, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(html), "<tr id=\"r2\"><td>日本語</td></tr>");
  char16_t* text = nullptr;
  unsigned len = 0;
  // Text comes back as a pointer and a length in UTF-16 units, so the string is built from both
  // and does not rely on a terminator.
  HTMLayoutGetElementInnerText16(first("#r1"), &text, &len);
  EXPECT_EQ(std::u16string(text, len), u"Zażółć");

  // Text set as text is text: markup characters are escaped when the HTML is read back.
  std::u16string evil = u"<b>&\"";
  HTMLayoutSetElementInnerText16(first("#p"), evil.data(), static_cast<unsigned>(evil.size()));
  HTMLayoutGetElementHtml(first("#p"), &html, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(html), "&lt;b&gt;&amp;\"");
  EXPECT_EQ(first("#p b"), nullptr);
  // Replacing with nothing empties the element.
  HTMLayoutSetElementHtml(first("#t"), reinterpret_cast<const uint8_t*>(""), 0, SIH_REPLACE_CONTENT);
  EXPECT_EQ(first("tr"), nullptr);
}

// A numeric character reference past the last code point is U+FFFD, however many digits it has (in
// an int the parser would run past, 4294967361 is 65, "A"); one within keeps its character, leading
// zeros and all, in text, attributes, fragments and the title.
TEST_F(Page, NumericCharacterReferencesOfAnyLengthAreReadAsTheirCodePoints) {
  // Four references, each of which must give exactly one U+FFFD. The first two are 2^32 + 65, in
  // decimal and in hex, the third has 60 digits, and the last is one past U+10FFFF. That last one
  // has no semicolon, so the tag or quote after it has to end it.
  const std::string huge = "&#4294967361;&#x100000041;&#" + std::string(60, '9') + ";&#X110000";
  load("<html><head><title>" + huge + "</title></head><body><p id=p title='" + huge + "'>" + huge +
       "</p><p id=q>&#0000000000000000065;&#x10FFFF;&#1114111;&#65</p></body></html>");
  auto text = [](HELEMENT he) {
    char16_t* chars = nullptr;
    unsigned len = 0;
    HTMLayoutGetElementInnerText16(he, &chars, &len);
    return std::u16string(chars, len);
  };
  EXPECT_EQ(text(first("#p")), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(text(first("title")), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  const char16_t* title = nullptr;
  HTMLayoutGetAttributeByName(first("#p"), "title", &title);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(std::u16string(title), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  // 1114111 is 0x10FFFF in decimal, the highest valid code point, so both forms must give it; in
  // UTF-16 each takes a surrogate pair. The closing A comes from &#65, which ends at the tag
  // without a semicolon.
  EXPECT_EQ(text(first("#q")), u"A\U0010FFFF\U0010FFFFA");
  const std::string fragment = "<b id=f>" + huge + "</b>";
  HTMLayoutSetElementHtml(first("#q"), reinterpret_cast<const uint8_t*>(fragment.data()), fragment.size(),
                          SIH_REPLACE_CONTENT);
  EXPECT_EQ(text(first("#f")), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST_F(Page, TimersFireOnTheirElementAndStopUnlessAskedToRepeat) {
  // Static because the handler is a captureless lambda passed as a plain function pointer, and it
  // can use these without a capture. They keep their values between runs in one process, so both
  // are set again before use.
  static int fired;
  static int repeat;
  fired = 0;
  repeat = 1;
  load("<html><body><p id=a>a</p></body></html>");
  HELEMENT a = first("#a");
  HTMLayoutAttachEventHandler(
      a,
      [](void*, HELEMENT, unsigned group, void*) {
        if (group != HANDLE_TIMER) return 0;
        ++fired;
        return repeat;
      },
      nullptr, HANDLE_TIMER);
  HTMLayoutSetTimer(a, 100);
  // Read after the timer is armed, so it is due no later than now + 100, which gives the bounds on
  // `next` below. From here on the test passes its own times and needs no waiting.
  uint64_t now = HTMLayoutNow();
  EXPECT_EQ(HTMLayoutDoTimers(view_, now), 0u);
  int64_t next = HTMLayoutNextTimer(view_, now);
  EXPECT_GT(next, 0);
  EXPECT_LE(next, 100);
  // 200 is past due, yet the timer fires once: periods that were missed are not made up. The
  // handler returned 1, so it stays armed and can fire again at now + 400.
  EXPECT_EQ(HTMLayoutDoTimers(view_, now + 200), 1u);
  EXPECT_EQ(fired, 1);
  repeat = 0;
  EXPECT_EQ(HTMLayoutDoTimers(view_, now + 400), 1u);
  // -1 means that no timer is armed. The second firing returned 0, which ended it, and so nothing
  // happens at now + 800 and `fired` stays at 2.
  EXPECT_EQ(HTMLayoutNextTimer(view_, now + 400), -1);
  EXPECT_EQ(HTMLayoutDoTimers(view_, now + 800), 0u);
  EXPECT_EQ(fired, 2);
  // Zero stops an armed timer; deleting the element stops it too.
  HTMLayoutSetTimer(a, 50);
  HTMLayoutSetTimer(a, 0);
  EXPECT_EQ(HTMLayoutNextTimer(view_, now), -1);
  HTMLayoutSetTimer(a, 50);
  HTMLayoutDeleteElement(a);
  EXPECT_EQ(HTMLayoutNextTimer(view_, now), -1);
}

TEST_F(Page, StylePropertiesVisibilityAndUrls) {
  load(R"(<html><head><style>
    .panel { display: none } .panel:expanded { display: block } #s { -pad: 7 }
  </style></head><body><div id=p class=panel><i id=i>x</i></div><b id=s style="color: #abc">s</b></body></html>)");
  // Starts at 1 so that the check can pass only if the call writes 0. The i element is hidden
  // because its ancestor .panel is not displayed, not through any rule of its own.
  int visible = 1;
  HTMLayoutIsElementVisible(first("#i"), &visible);
  EXPECT_FALSE(visible);
  HTMLayoutSetElementState(first("#p"), STATE_EXPANDED, 0, 1);
  HTMLayoutIsElementVisible(first("#i"), &visible);
  EXPECT_TRUE(visible);
  const char16_t* v = nullptr;
  // A property name the engine gives no meaning to can still be read as text. The colour likewise
  // comes back as it was written, "#abc", not in some normal form.
  HTMLayoutGetStyleAttribute(first("#s"), "-pad", &v);
  EXPECT_EQ(narrow(v), "7");
  HTMLayoutGetStyleAttribute(first("#s"), "color", &v);
  EXPECT_EQ(narrow(v), "#abc");
  HTMLayoutSetStyleAttribute(first("#s"), "color", u"red");
  HTMLayoutGetStyleAttribute(first("#s"), "color", &v);
  EXPECT_EQ(narrow(v), "red");

  std::string page = "<html><body><p id=x>x</p></body></html>";
  HTMLayoutLoadHtmlEx(view_, reinterpret_cast<const uint8_t*>(page.data()), page.size(),
                      u"http://h.example/a/b.html");
  struct Case {
    // A relative name replaces the last part of the base path, and one with a leading slash
    // replaces the whole path. One with its own scheme and a bare fragment stay as they are.
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"c.png", "http://h.example/a/c.png"},
      {u"/top.png", "http://h.example/top.png"},
      {u"res:logo.png", "res:logo.png"},
      {u"#frag", "#frag"},
  };
  for (const Case& c : cases) {
    // The buffer is both input and output. The copy below leaves out the terminator, so the zero
    // fill is what ends the string.
    char16_t buf[64] = {};
    std::copy(c.in.begin(), c.in.end(), buf);
    HTMLayoutCombineURL(first("#x"), buf, 64);
    EXPECT_EQ(narrow(buf), c.out);
  }
  char16_t small[10] = u"c.png";
  HTMLayoutCombineURL(first("#x"), small, 10);
  EXPECT_EQ(narrow(small), "http://h.");  // cut to the capacity, terminated
}

TEST_F(Page, LoadFileAsksTheHostForItsData) {
  load("<html><body></body></html>");
  // Static so that the captureless callback below can use it.
  static const std::string page = "<html><body><p id=from-host>x</p></body></html>";
  // Replaces on_notify for this view, so for the rest of the test nothing is logged in the fixture
  // and no behaviour requests are answered.
  HTMLayoutSetCallback(
      view_,
      [](NMHL_HEADER* rec, void*) -> uintptr_t {
        if (rec->code != HLN_LOAD_DATA) return 0;
        auto* rq = reinterpret_cast<NMHL_LOAD_DATA*>(rec);
        if (narrow(rq->uri) == "res:missing") return LOAD_DISCARD;
        // The data is handed over inside the callback, before LOAD_OK is returned, so the new
        // document is in place when HTMLayoutLoadFile returns. Adding 4 skips "res:", so
        // "res:page" is delivered under the name "page".
        HTMLayoutDataReady(rec->view, rq->uri + 4, reinterpret_cast<const uint8_t*>(page.data()),
                           page.size());
        return LOAD_OK;
      },
      nullptr);
  EXPECT_EQ(HTMLayoutLoadFile(view_, u"res:page"), 1);
  EXPECT_NE(first("#from-host"), nullptr);
  EXPECT_EQ(HTMLayoutLoadFile(view_, u"res:missing"), 0);
  EXPECT_NE(first("#from-host"), nullptr);  // the shown document stays
}

TEST_F(Page, DataForAnElementGoesToItsHandlersOrBecomesItsContent) {
  load(R"(<html><head><style>#taker { behavior: recorder }</style></head><body>
    <div id=taker>old</div><div id=frame>old</div></body></html>)");
  const std::string html = "<p id=arrived>new</p>";
  auto bytes = reinterpret_cast<const uint8_t*>(html.data());
  // A handler that consumes the data keeps the content as it was.
  consume = {"taker:128:0"};
  ASSERT_EQ(HTMLayoutElementDataReady(first("#taker"), bytes, html.size(), 0, nullptr), HLDOM_OK);
  EXPECT_EQ(first("#arrived"), nullptr);
  // Without one, HTML replaces the content; other data is dropped.
  HTMLayoutElementDataReady(first("#frame"), bytes, html.size(), 1, nullptr);
  EXPECT_EQ(first("#arrived"), nullptr);
  HTMLayoutElementDataReady(first("#frame"), bytes, html.size(), 0, nullptr);
  EXPECT_EQ(ids("#frame > p"), std::vector<std::string>{"arrived"});
  EXPECT_EQ(HTMLayoutElementDataReady(nullptr, bytes, html.size(), 0, nullptr), HLDOM_INVALID_HANDLE);
}

}  // namespace

namespace {

struct ControlLog {
  std::vector<std::string> entries;
};

// Notes the control notifications as "step:id:control", where the step is the distance of the code
// from HLN_CREATE_CONTROL: 0 asks for a control, 2 says it was made, 6 that it goes. Other
// notifications are passed over, since the cast below is meant for these three.
uintptr_t control_host(NMHL_HEADER* rec, void* param) {
  auto* log = static_cast<ControlLog*>(param);
  if (rec->code != HLN_CREATE_CONTROL && rec->code != HLN_CONTROL_CREATED && rec->code != HLN_DESTROY_CONTROL)
    return 0;
  auto* rq = reinterpret_cast<NMHL_CREATE_CONTROL*>(rec);
  const char16_t* id = nullptr;
  HTMLayoutGetAttributeByName(rq->helement, "id", &id);
  std::string name = narrow(id);
  if (rec->code == HLN_CREATE_CONTROL) {
    // The frame gets a control; the date picker's creation fails (1); the host is the parent.
    EXPECT_EQ(rq->parent, reinterpret_cast<void*>(0x77));
    // The pointers are only marks to compare and do not point to anything. In the log, 0x10 is
    // written as 16.
    rq->outControl = reinterpret_cast<void*>(name == "f" ? 0x10 : 1);
  }
  log->entries.push_back(std::to_string(rec->code - HLN_CREATE_CONTROL) + ":" + name + ":" +
                         std::to_string(reinterpret_cast<uintptr_t>(rq->outControl)));
  return 0;
}

TEST(Controls, TheHostMakesThemForFramesAndSysTypesAndHearsWhenTheyGo) {
  // Declared outside the fixture, so this test makes and destroys its own view. The log must
  // outlive that view, whose callback writes to it.
  ControlLog log;
  HLVIEW view = HTMLayoutCreateView();
  // Set before the page is loaded, because the controls are asked for during the load and the
  // request carries this host as the parent.
  HTMLayoutSetViewHost(view, reinterpret_cast<void*>(0x77));
  HTMLayoutSetCallback(view, &control_host, &log);
  std::string page =
      "<html><body><iframe id=f src=x.html></iframe><div id=d type=sys-datetime></div>"
      "<input id=t type=text></body></html>";
  HTMLayoutLoadHtml(view, reinterpret_cast<const uint8_t*>(page.data()), page.size());
  // The frame is asked for and then confirmed; the failed creation for d has no second entry, and
  // the plain text input asks the host for nothing.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"0:f:16", "2:f:16", "0:d:1"}));
  HELEMENT root = nullptr, frame = nullptr;
  HTMLayoutGetRootElement(view, &root);
  HTMLayoutSelectElements(
      root, "iframe",
      [](HELEMENT he, void* p) {
        *static_cast<HELEMENT*>(p) = he;
        return 1;
      },
      &frame);
  void* control = nullptr;
  HTMLayoutGetElementControl(frame, &control);
  EXPECT_EQ(control, reinterpret_cast<void*>(0x10));
  log.entries.clear();
  HTMLayoutDeleteElement(frame);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"6:f:16"}));
  HTMLayoutDestroyView(view);
  EXPECT_EQ(log.entries.size(), 1u);  // no control was left to destroy
}

}  // namespace

namespace {

TEST_F(Page, AnElementThatIsNoControlKeepsTheValueItIsGiven) {
  load("<html><body><div id=data>x</div></body></html>");
  HELEMENT div = first("#data");
  VALUE got;
  ValueInit(&got);
  // With no value given yet the read still succeeds and gives the undefined type, so a caller has
  // to look at the type and not just the result.
  ASSERT_EQ(HTMLayoutControlGetValue(div, &got), HLDOM_OK);
  EXPECT_EQ(got.t, unsigned(T_UNDEFINED));
  // An array of two numbers, given and read back; the element holds its own copy.
  VALUE array, item;
  ValueInit(&array);
  ValueInit(&item);
  ValueFloatDataSet(&item, 0.5, T_FLOAT, 0);
  ValueNthElementValueSet(&array, 0, &item);
  ValueIntDataSet(&item, 7, T_INT, 0);
  ValueNthElementValueSet(&array, 1, &item);
  ASSERT_EQ(HTMLayoutControlSetValue(div, &array), HLDOM_OK);
  // Cleared before the value is read back, so what comes out can't be the caller's own array.
  ValueClear(&array);
  ASSERT_EQ(HTMLayoutControlGetValue(div, &got), HLDOM_OK);
  int count = 0;
  ValueElementsCount(&got, &count);
  EXPECT_EQ(count, 2);
  ValueNthElementValue(&got, 1, &item);
  int seven = 0;
  EXPECT_EQ(ValueIntData(&item, &seven), unsigned(HV_OK));
  EXPECT_EQ(seven, 7);
  ValueClear(&item);
  ValueClear(&got);
  // The element's copy goes with the view (the sanitizer build sees a leak otherwise).
}

// A behaviour hears when its element is shown or hidden through an ancestor's style, once per
// change, when the view runs its posted events; an element never compared hears nothing.
TEST_F(Page, BehavioursHearWhenTheirElementIsShownOrHidden) {
  load(R"(<html><head><style>
    .rec { behavior: recorder } .panel { display: none } .panel:expanded { display: block }
  </style></head><body><div id=panel class=panel><p id=inside class=rec>x</p></div>
  <p id=always class=rec>y</p></body></html>)");
  HTMLayoutDoPostedEvents(view_);
  // Picks the entries of command 17 and empties the log, dropping the attach calls made during the
  // load. Showing and hiding both arrive as 17, so the entry tells that there was a change but not
  // which way it went.
  auto heard = [&] {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.find(":256:17") != std::string::npos) out.push_back(c);
    calls.clear();
    return out;
  };
  EXPECT_TRUE(heard().empty()) << "the first comparison only notes what they are";
  HTMLayoutSetElementState(first("#panel"), STATE_EXPANDED, 0, 1);
  EXPECT_TRUE(heard().empty()) << "not before the posted events run";
  HTMLayoutDoPostedEvents(view_);
  // Only the paragraph in the panel is listed; the other one has the same behaviour, but its
  // visibility did not change.
  EXPECT_EQ(heard(), (std::vector<std::string>{"inside:256:17"}));
  HTMLayoutDoPostedEvents(view_);
  EXPECT_TRUE(heard().empty()) << "once per change";
  HTMLayoutSetElementState(first("#panel"), 0, STATE_EXPANDED, 1);
  HTMLayoutDoPostedEvents(view_);
  EXPECT_EQ(heard(), (std::vector<std::string>{"inside:256:17"}));
}

// Text fields edited from the keyboard: the key goes to the focused field, whose text is its
// value (an input's `value`, a text area's or an edited option's text).
const char kFields[] = R"(<html><body>
  <input id=name value="Anna"><input id=secret type=password value="pw"><input id=fixed value="x" readonly>
  <input id=off value="x" disabled><textarea id=notes>ab
cd</textarea>
  <div id=list editable><select><option id=opt>one</option></select></div>
  <select><option id=plain>two</option></select>
</body></html>)";

struct EditLog {
  std::vector<std::string> heard;
  // Attached for the whole view, so it hears changes from all fields and tells them apart by the
  // event's target. Comparing the command without SINKING or HANDLED counts each change once, on
  // the way up.
  static int listen(void* tag, HELEMENT, unsigned group, void* prms) {
    // The cast alone does no harm for other groups; `p` is read only after the group has been
    // checked.
    auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    if (group == HANDLE_BEHAVIOR_EVENT && p->cmd == EDIT_VALUE_CHANGED) {
      const char16_t* id = nullptr;
      HTMLayoutGetAttributeByName(p->heTarget, "id", &id);
      static_cast<EditLog*>(tag)->heard.push_back(narrow(id));
    }
    return 0;
  }
};

TEST_F(Page, TheKeyboardEditsTheFocusedTextField) {
  load(kFields);
  EditLog log;
  HTMLayoutWindowAttachEventHandler(view_, &EditLog::listen, &log, HANDLE_BEHAVIOR_EVENT);
  // Reads the text where the kind of field keeps it: the `value` attribute for an input, the inner
  // text for a text area or an option.
  auto text = [&](const char* css) {
    HELEMENT he = first(css);
    const char* tag = nullptr;
    HTMLayoutGetElementType(he, &tag);
    if (std::string(tag) == "input") {
      const char16_t* v = nullptr;
      HTMLayoutGetAttributeByName(he, "value", &v);
      return std::u16string(v ? v : u"");
    }
    char16_t* t = nullptr;
    unsigned n = 0;
    HTMLayoutGetElementInnerText16(he, &t, &n);
    return std::u16string(t, n);
  };
  // Sends the keys to the view, not to the element, so the focus decides who gets them. The result
  // is 1 only if every key was handled; a single refused key makes it 0.
  auto type = [&](const char* css, std::vector<std::pair<unsigned, unsigned>> keys) {
    if (css) HTMLayoutSetElementState(first(css), STATE_FOCUS, 0, 1);
    int handled = 1;
    for (auto [cmd, code] : keys) handled &= HTMLayoutKeyInput(view_, cmd, code, 0);
    return handled;
  };
  const unsigned D = KEY_DOWN, C = KEY_CHAR;
  struct Case {
    const char* field;
    // Pairs of command and code: a virtual key for KEY_DOWN, a character for KEY_CHAR.
    std::vector<std::pair<unsigned, unsigned>> keys;
    std::u16string after;
  };
  // The caret starts after the text of a field that takes the focus, and stays where the keys
  // leave it while the field keeps the focus.
  const Case cases[] = {
      {"#name", {{C, 0x142}, {C, u'o'}}, u"Annało"},                       // Polish letters as typed
      {"#name", {{D, 36}, {C, u'J'}, {D, 46}}, u"Jnnało"},                 // Home, Delete
      {"#name", {{D, 39}, {D, 8}, {D, 8}, {D, 35}, {C, u'!'}}, u"nało!"},  // Right, Backspace, End
      {"#name", {{D, 37}, {D, 37}, {D, 8}, {C, u'-'}}, u"na-o!"},          // Left
      {"#secret", {{D, 8}, {C, u'X'}}, u"pX"},
      {"#notes", {{D, 13}, {C, u'x'}, {D, 38}, {D, 36}, {C, u'y'}}, u"ab\nycd\nx"},  // Enter, Up, Home
      {"#notes", {{D, 40}, {D, 35}, {C, u'z'}}, u"ab\nycd\nxz"},                     // Down, End
      {"#opt", {{C, u'!'}}, u"one!"},                 // an option of a list being edited
      {"#name", {{C, 0x1F600}}, u"na-o!\U0001F600"},  // a character beyond 16 bits...
      {"#name", {{D, 8}}, u"na-o!"},                  // ...goes back whole
  };
  // The order of the rows matters, as each starts from the text left by the earlier ones. In the
  // second, Home and J turn "Annało" into "JAnnało" with the caret after J, and Delete then takes
  // the A.
  for (const Case& c : cases) {
    EXPECT_TRUE(type(c.field, c.keys)) << c.field;
    EXPECT_EQ(text(c.field), c.after) << c.field;
  }
  // Only keys that change text count, not Home, End or the arrows. Row by row that is 2 + 2 + 3 +
  // 2 + 2 + 3 + 1 + 1 + 1 + 1 = 18; Enter in the text area is one of them.
  EXPECT_EQ(log.heard.size(), 18u) << "each change of a text is announced";
  EXPECT_EQ(log.heard.front(), "name");

  // Fields that take no typing: read-only, disabled, and an option of a list not being edited; the
  // keys go on unhandled.
  log.heard.clear();
  for (const char* css : {"#fixed", "#off", "#plain"}) {
    const std::u16string before = text(css);
    // False shows that at least one of the two keys was refused; the unchanged text and the empty
    // log cover both.
    EXPECT_FALSE(type(css, {{C, u'q'}, {D, 8}})) << css;
    EXPECT_EQ(text(css), before) << css;
  }
  EXPECT_TRUE(log.heard.empty());
  // A read-only field still moves its caret; a key a field does not use goes on.
  EXPECT_TRUE(type("#fixed", {{D, 36}}));
  EXPECT_FALSE(type("#name", {{D, 33}}));
  EXPECT_FALSE(type("#name", {{D, 13}})) << "Enter belongs to the form around a one-line field";
  // `log` ends with this function but the view lives until TearDown, so the handler has to be
  // taken off here. It is named by the same function and tag it was attached with.
  HTMLayoutWindowDetachEventHandler(view_, &EditLog::listen, &log);
}

}  // namespace
