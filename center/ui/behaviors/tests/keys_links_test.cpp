// Access keys, command elements, links, hover clicks and declarative actions on pages that attach
// them through the style, with a message window of ours as the view's host.
#include <string>
#include <vector>

#include "center/ui/behaviors/keys_links.h"
#include "center/ui/behaviors/tests/page.h"
#include "platform/htmlayout/render.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace {

using behaviors_testing::narrow;
using behaviors_testing::PageTest;
using htmlayout::dom::element;

// A page whose view has a host window that notes the notifications of commands and links, and a
// host callback that notes the data the page asks for on behalf of its elements.
class Hosted : public PageTest {
 protected:
  // The view outlives this fixture's use of it and the presenter's lambda captures this, so both
  // the layout and the presenter are taken away before the base class tears the page down and the
  // members go.
  void TearDown() override {
    if (view_) HTMLayoutSetLayout(view_, nullptr);
    plat::SetMessageBoxPresenter({});
    PageTest::TearDown();
  }
  // Loads a blank page first, because the callback and the host window are set on a view and have
  // to be in place before the real page loads: its behaviours are attached through on_notify
  // during that load. The base address resolves relative links; the layout is needed by tests that
  // send points of the view rather than events to an element.
  void open(const std::string& html, const char16_t* base = nullptr, bool with_layout = false) {
    load("<html></html>");
    HTMLayoutSetCallback(view_, &Hosted::on_notify, this);
    HTMLayoutSetViewHost(view_, host_.hwnd());
    // The root still belongs to the blank page, so it is dropped before that document is replaced
    // and fetched again from the new one.
    root_ = nullptr;
    ASSERT_TRUE(HTMLayoutLoadHtmlEx(view_, reinterpret_cast<const uint8_t*>(html.data()), html.size(), base));
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view_, &r);
    root_ = r;
    if (with_layout) HTMLayoutSetLayout(view_, &renderer_);
    // Answers OK at once and keeps the request, so an alert neither shows a box nor blocks the
    // test.
    plat::SetMessageBoxPresenter([this](const plat::MessageBoxRequest& box) {
      boxes.push_back(box);
      return plat::IDOK;
    });
  }
  static uintptr_t on_notify(NMHL_HEADER* rec, void* param) {
    auto* self = static_cast<Hosted*>(param);
    // Behaviours named in a page's style are attached here, since this callback is the one that
    // receives the request for them.
    if (rec->code == HLN_ATTACH_BEHAVIOR)
      htmlayout::attach_behavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(rec));
    if (rec->code == HLN_LOAD_DATA) {
      auto* rq = reinterpret_cast<NMHL_LOAD_DATA*>(rec);
      // Requests made for no element in particular are passed over. The others are noted as the
      // element's id and the resolved address, which shows which element will receive the data.
      if (rq->principal) {
        element p = rq->principal;
        self->requests.push_back(narrow(p.get_attribute("id")) + " " + narrow(rq->uri));
      }
    }
    return 0;
  }
  // The word parameter tells which record the long parameter points to. The text is copied out
  // during the call, so the notes don't depend on the sender's record afterwards.
  plat::LRESULT on_message(plat::UINT message, plat::WPARAM w, plat::LPARAM l) {
    if (message != htmlayout::WM_BEHAVIOR_NOTIFY) return 0;
    if (w == htmlayout::kCommandNotify) {
      auto* r = reinterpret_cast<htmlayout::COMMAND_NOTIFY*>(l);
      EXPECT_EQ(r->host, host_.hwnd());
      EXPECT_EQ(r->code, 1);
      notes.push_back("command " + narrow(r->command));
    } else if (w == htmlayout::kLinkNotify) {
      auto* r = reinterpret_cast<htmlayout::LINK_NOTIFY*>(l);
      EXPECT_EQ(r->host, host_.hwnd());
      EXPECT_EQ(r->code, 2);
      // Written as reason, address and target with single spaces between them, so a link without a
      // target leaves a trailing space, as in "link 3 #nowhere ".
      notes.push_back("link " + std::to_string(r->reason) + " " + narrow(r->url) + " " + narrow(r->target));
    }
    return 1;
  }
  // The hyperlink clicks that reached the page, as their reasons.
  static int listen(void* tag, HELEMENT, unsigned group, void* prms) {
    auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
    // The sinking and handled flags travel in cmd, so the comparison for equality counts a click
    // just on its unhandled way up and not a second time on its way down. The click isn't
    // consumed.
    if (group == HANDLE_BEHAVIOR_EVENT && p->cmd == HYPERLINK_CLICK)
      static_cast<Hosted*>(tag)->clicks.push_back(static_cast<int>(p->reason));
    if (group == HANDLE_BEHAVIOR_EVENT && p->cmd == ACTIVATE_CHILD) {
      static_cast<Hosted*>(tag)->activated.push_back(narrow(element(p->he).get_attribute("id")));
      return 1;
    }
    return 0;
  }

  // Messages sent to this window come back to on_message through the captured fixture.
  plat::MsgWindow host_{
      [this](plat::HWND, plat::UINT m, plat::WPARAM w, plat::LPARAM l) { return on_message(m, w, l); }};
  HTMLayoutFixedContainer container_;
  // Holds a reference to container_, which therefore has to be declared before it.
  HTMLayoutRenderer renderer_{container_};
  std::vector<std::string> notes, requests, activated;
  std::vector<int> clicks;
  std::vector<plat::MessageBoxRequest> boxes;
};

// Covers the edges of each range: 112 to 135 are F1 to F24, so 116 gives F5 and 136 gives nothing;
// 96 to 105 are the number pad's digits; 64 lies just below 'A'. No modifier gives "!", Control
// gives "^", and Alt gives the bare character.
TEST(AccessKeyNames, ModifiersGiveThePrefixAndShiftOrAltItselfNoName) {
  struct Case {
    unsigned code, alt;
    const char* name;
  } cases[] = {
      {116, 0, "!F5"},
      {'S', CONTROL_KEY_PRESSED, "^S"},
      {116, SHIFT_KEY_PRESSED, ""},
      {'S', CONTROL_KEY_PRESSED | SHIFT_KEY_PRESSED, ""},
      {18, 0, ""},
      {'7', 0, "!7"},
      {96, 0, "!NUMPAD0"},
      {105, CONTROL_KEY_PRESSED, "^NUMPAD9"},
      {135, 0, "!F24"},
      {136, 0, ""},
      {13, 0, "!RETURN"},
      {110, 0, "!DECIMAL"},
      {93, 0, "!APPS"},
      {'A', ALT_KEY_PRESSED, "A"},
      {64, 0, ""},
      {112, CONTROL_KEY_PRESSED, "^F1"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlayout::accesskeys::key_name(c.code, c.alt), c.name) << c.code;
}

const char kKeys[] = R"(<html><head><style>
  html { behavior: accesskeys } .tabs { behavior: tabs } .hidden { display: none }
  .tabs > [name] { display: none } .tabs > [name]:expanded { display: block }
</style></head><body>
<input type=checkbox id=f5 accesskey="!F5">
<input type=checkbox id=save accesskey-alt="^S">
<input type=checkbox id=off disabled accesskey="!F8">
<input type=checkbox id=gone class=hidden accesskey="!F6">
<input type=checkbox id=alt accesskey="s">
<menu id=menu class=hidden><li id=item accesskey="!F7">Open</li></menu>
<div id=tabs class=tabs><div class=strip><span id=t1 panel=p1 selected>1</span><span id=t2 panel=p2 accesskey="^2">2</span></div>
  <div id=p1 name=p1>one</div><div id=p2 name=p2>two</div></div>
</body></html>)";

TEST_F(Hosted, AccessKeysClickTheFirstEnabledElementThatIsShownOrInAMenu) {
  open(kKeys);
  // The listener sits on the menu, the item's parent, because that is where the request to
  // activate the item arrives.
  HTMLayoutAttachEventHandler(find("#menu"), &Hosted::listen, this, HANDLE_BEHAVIOR_EVENT);
  // A click on a checkbox toggles its checked state, so that state shows whether the access key
  // really clicked it.
  auto checked = [&](const char* css) { return (state(css) & STATE_CHECKED) != 0; };
  EXPECT_TRUE(key(nullptr, 116));
  EXPECT_TRUE(checked("#f5"));
  EXPECT_TRUE(key(nullptr, 'S', CONTROL_KEY_PRESSED));
  EXPECT_TRUE(checked("#save"));
  EXPECT_FALSE(key(nullptr, 'S', CONTROL_KEY_PRESSED | SHIFT_KEY_PRESSED));  // no name: nothing sought
  EXPECT_FALSE(key(nullptr, 119));                                           // disabled
  EXPECT_FALSE(checked("#off"));
  EXPECT_FALSE(key(nullptr, 117));  // hidden outside a menu
  EXPECT_FALSE(checked("#gone"));

  // A hidden menu's item has no click of its own: its parent is asked to activate it.
  EXPECT_TRUE(key(nullptr, 118));
  EXPECT_EQ(activated, (std::vector<std::string>{"item"}));

  // Alt and a character: the character itself; quotes are never access keys.
  EXPECT_FALSE(HTMLayoutKeyInput(view_, KEY_DOWN, 'S', ALT_KEY_PRESSED));
  // The character message is what matches accesskey="s"; the key-down before it carries the code
  // 'S' and finds nothing.
  EXPECT_TRUE(HTMLayoutKeyInput(view_, KEY_CHAR, 's', ALT_KEY_PRESSED));
  EXPECT_TRUE(checked("#alt"));
  EXPECT_FALSE(HTMLayoutKeyInput(view_, KEY_CHAR, '"', ALT_KEY_PRESSED));
  // Control together with Alt is how AltGr arrives on Windows, so a character typed that way is
  // not taken as an access key.
  EXPECT_FALSE(HTMLayoutKeyInput(view_, KEY_CHAR, 's', ALT_KEY_PRESSED | CONTROL_KEY_PRESSED));

  // A tab of a tab strip is switched through the strip's behaviour.
  EXPECT_TRUE(key(nullptr, '2', CONTROL_KEY_PRESSED));
  // The panels are shown by the :expanded rule alone, so visibility proves that the strip moved
  // the state from p1 to p2 and didn't merely receive a click.
  EXPECT_TRUE(find("#p2").visible());
  EXPECT_FALSE(find("#p1").visible());
}

TEST_F(Hosted, ACommandElementReleasedInsideItselfSendsItsId) {
  // Laid out without a margin, the first element covers x 0 to 100 and y 0 to 20, and the second
  // one y 20 to 40. The points below rely on this.
  open(R"(<html><head><style>
    body { margin: 0 } .cmd { behavior: command; width: 100px; height: 20px }
  </style></head><body><div id=save class=cmd>Save</div><div class=cmd>no id</div></body></html>)",
       nullptr, true);
  // The release has to be consumed even at a point outside the element, and the current state has
  // to be gone after it whether or not a command was sent.
  auto press = [&](HL_POINT down, HL_POINT up) {
    EXPECT_TRUE(HTMLayoutMouseInput(view_, MOUSE_DOWN, down, MAIN_MOUSE_BUTTON, 0));
    EXPECT_TRUE(HTMLayoutMouseInput(view_, MOUSE_UP, up, MAIN_MOUSE_BUTTON, 0));  // captured
    EXPECT_EQ(state("#save") & STATE_CURRENT, 0u);
  };
  press({10, 10}, {90, 15});
  EXPECT_EQ(notes, (std::vector<std::string>{"command save"}));
  notes.clear();
  // x 150 is beyond the width of 100, so the captured release ends the press without sending a
  // command.
  press({10, 10}, {150, 10});  // released outside
  press({10, 30}, {10, 30});   // no id
  EXPECT_TRUE(notes.empty());
  // A release without a press sends nothing either.
  HTMLayoutMouseInput(view_, MOUSE_UP, {10, 10}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_TRUE(notes.empty());
}

const char kLinks[] = R"(<html><head><style>a { behavior: hyperlink }</style></head><body>
<h1 id=top>Top</h1>
<a id=jump href="#top">up</a> <a id=lost href="#nowhere">lost</a>
<a id=out href="next.html" target="_blank">next</a> <a id=inframe href="/doc/a.html" target="main">a</a>
<a id=notarget href="other.html" target="missing">b</a>
<div id=main></div>
</body></html>)";

TEST_F(Hosted, LinksJumpToAnchorsLoadNamedElementsOrTellTheHost) {
  open(kLinks, u"http://example.test/dir/page.html");
  HTMLayoutAttachEventHandler(root_, &Hosted::listen, this, HANDLE_BEHAVIOR_EVENT);
  // Sends both halves of a click straight to the element, so no layout is needed. The press
  // matters: a release alone doesn't activate a link.
  auto activate = [&](const char* css) {
    HTMLayoutTraverseMouseEvent(find(css), MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutTraverseMouseEvent(find(css), MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  };
  activate("#jump");
  EXPECT_TRUE(notes.empty());  // an anchor of the page: scrolled to, nobody told
  activate("#lost");
  activate("#out");
  activate("#notarget");
  activate("#inframe");
  // "next.html" is resolved against the page's directory, while "#nowhere" is passed on as
  // written. The target "missing" names no element of the page, so that link goes to the host like
  // "_blank" does.
  EXPECT_EQ(notes,
            (std::vector<std::string>{"link 3 #nowhere ", "link 3 http://example.test/dir/next.html _blank",
                                      "link 3 http://example.test/dir/other.html missing"}));
  // The target "main" is the id of an element, so the link becomes a data request on that
  // element's behalf and the host gets no note.
  EXPECT_EQ(requests, (std::vector<std::string>{"main http://example.test/doc/a.html"}));
  // The click events are posted, not sent, so they reach the listener only once the queue has run.
  // All five activations report one, the jump within the page included, with reason 0 for the
  // mouse.
  run_posted();
  EXPECT_EQ(clicks, (std::vector<int>{0, 0, 0, 0, 0}));

  // Entering and leaving tell the host without consuming; Enter released activates with reason 1.
  notes.clear();
  clicks.clear();
  EXPECT_FALSE(HTMLayoutTraverseMouseEvent(find("#out"), MOUSE_ENTER, {1, 1}, 0, 0));
  EXPECT_FALSE(HTMLayoutTraverseMouseEvent(find("#out"), MOUSE_LEAVE, {1, 1}, 0, 0));
  // Key input goes to the element with the focus, so the link needs it before Enter is released.
  find("#out").set_state(STATE_FOCUS);
  EXPECT_TRUE(HTMLayoutKeyInput(view_, KEY_UP, 13, 0));
  EXPECT_FALSE(HTMLayoutKeyInput(view_, KEY_UP, 'X', 0));
  run_posted();
  EXPECT_EQ(clicks, (std::vector<int>{1}));
  const std::string next = "http://example.test/dir/next.html _blank";
  // The first number is the reason: 1 for entering, 2 for leaving, 3 for activation. It is
  // separate from the click event's own reason, which is 1 here for the keyboard.
  EXPECT_EQ(notes, (std::vector<std::string>{"link 1 " + next, "link 2 " + next, "link 3 " + next}));

  // A release without a press is not a click; the click method gives focus.
  EXPECT_FALSE(HTMLayoutTraverseMouseEvent(find("#lost"), MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0));
  METHOD_PARAMS click{DO_CLICK};
  EXPECT_TRUE(find("#lost").call_behavior_method(&click));
  EXPECT_TRUE(state("#lost") & STATE_FOCUS);
}

TEST_F(Hosted, HoverClickClicksAfterTheDelayUnlessThePointerLeaves) {
  open(R"(<html><head><style>.hc { behavior: hover-click }</style></head><body>
    <input type=checkbox id=hc class=hc delay=500></body></html>)");
  element hc = find("#hc");
  // Read before the pointer moves, so the delay of 500 can't have run out at start + 450. Time is
  // passed in by hand and the result is the number of timers fired, so the test never waits.
  uint64_t start = HTMLayoutNow();
  HTMLayoutTraverseMouseEvent(hc, MOUSE_MOVE, {1, 1}, 0, 0);
  EXPECT_EQ(HTMLayoutDoTimers(view_, start + 450), 0u);
  HTMLayoutTraverseMouseEvent(hc, MOUSE_LEAVE, {1, 1}, 0, 0);
  // Far beyond the delay, yet nothing fires: leaving has cancelled the timer.
  EXPECT_EQ(HTMLayoutDoTimers(view_, start + 5000), 0u);
  EXPECT_FALSE(hc.get_state(STATE_CHECKED));

  HTMLayoutTraverseMouseEvent(hc, MOUSE_MOVE, {1, 1}, 0, 0);
  // Here the clock is read after the move, so adding 500 is sure to reach the moment the timer is
  // due.
  EXPECT_EQ(HTMLayoutDoTimers(view_, HTMLayoutNow() + 500), 1u);
  EXPECT_TRUE(hc.get_state(STATE_CHECKED));
  EXPECT_EQ(HTMLayoutNextTimer(view_, HTMLayoutNow()), -1);  // once only
}

const char kActions[] = R"(<html><head><style>body { behavior: actions }</style></head><body>
<input type=checkbox id=agree> <button id=ok>OK</button>
<button id=sync action="copy-state: disabled, #ok : !checked , #agree">sync</button>
<button id=hello action="alert:Hello:World">hi</button>
<input id=src value="abc"> <input id=dst value="">
<button id=copy action="copy-value:#src,#dst">copy</button>
<button id=short action="copy-value:#src">short</button>
<button id=missing action="copy-value:#src,#nothing">missing</button>
<button id=other action="launch:x">other</button>
</body></html>)";

TEST_F(Hosted, ActionsCopyStatesAndValuesAndShowTheAlertsFirstToken) {
  open(kActions);
  auto press = [&](const char* css) {
    HTMLayoutTraverseMouseEvent(find(css), MOUSE_DOWN, {1, 1}, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutTraverseMouseEvent(find(css), MOUSE_UP, {1, 1}, MAIN_MOUSE_BUTTON, 0);
  };
  // The action sets "disabled" on #ok to the negated "checked" of #agree: unchecked gives
  // disabled, and after #agree is checked the same press enables #ok again.
  press("#sync");
  EXPECT_TRUE(state("#ok") & STATE_DISABLED);
  find("#agree").set_state(STATE_CHECKED);
  press("#sync");
  EXPECT_FALSE(state("#ok") & STATE_DISABLED);

  press("#hello");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(narrow(boxes[0].text), "Hello");
  EXPECT_EQ(narrow(boxes[0].caption), "alert!");
  EXPECT_EQ(boxes[0].type, unsigned{plat::MB_OK});
  EXPECT_EQ(boxes[0].owner, host_.hwnd());

  // One selector too few, or a source with no matching destination, copies nothing, so #dst is
  // still empty before the complete action runs.
  press("#short");
  press("#missing");
  EXPECT_EQ(narrow(find("#dst").get_value().to_string()), "");
  press("#copy");
  EXPECT_EQ(narrow(find("#dst").get_value().to_string()), "abc");
  EXPECT_TRUE(state("#dst") & STATE_FOCUS);

  // What each action answers, sent as the button's click.
  struct Case {
    const char* button;
    bool handled;
  } cases[] = {{"#sync", true}, {"#short", true}, {"#missing", false}, {"#other", false}, {"#copy", true}};
  // The event is sent, not posted, so its result is the action's own answer. An action with too
  // few arguments still counts as handled, while an unmatched element or an unknown action name
  // leaves the click unhandled.
  for (const Case& c : cases) EXPECT_EQ(find(c.button).send_event(BUTTON_CLICK), c.handled) << c.button;
}

}  // namespace
