// The form behaviour on pages that attach it through the style: the values it collects, the reset to
// the values it started with, the default button, and the request a submission makes of the host
// with the answer that replaces the page.
#include <map>
#include <string>
#include <vector>

#include "center/ui/behaviors/forms.h"
#include "center/ui/behaviors/tests/page.h"

namespace {

using behaviors_testing::narrow;
using behaviors_testing::PageTest;
using htmlayout::form_instance;
using htmlayout::dom::element;

// A value as "type:text", for comparing collected maps.
std::string shown(const htmlayout::dom::value& v) {
  // The type number in front keeps values with equal text apart, such as the integer 1 and the
  // string "1".
  return std::to_string(v.type()) + ":" + narrow(v.to_string());
}

// The main form covers the special cases: a name used twice, check boxes in a group and alone, a
// radio group with no choice and one with a choice, and a reset type written with a capital. The
// two small forms lack fields or an action.
const char kForm[] = R"(<html><head><style>.f { behavior: form }</style></head><body>
<div id=form class=f action="answer.html?x=1" method=POST>
  <input id=a name=a value="text a"><input id=a2 type=checkbox name=a checked>
  <span><input type=checkbox id=g0 name=g><input type=checkbox id=g1 name=g checked><input type=checkbox id=g2 name=g></span>
  <span><input type=checkbox id=lone name=lone checked></span>
  <span><input type=radio id=r0 name=r><input type=radio id=r1 name=r></span>
  <span><input type=radio id=s0 name=s><input type=radio id=s1 name=s checked></span>
  <input type=hidden id=h name=h value="secret"> <input type=button id=b name=b value="press">
  <textarea id=t name=t>long</textarea> <div name=plain>not a field</div>
  <button id=reset type=Reset>reset</button> <button id=go type=submit default>go</button>
</div>
<div id=bare class=f><button id=bare-go type=submit>go</button></div>
<div id=noaction class=f><input name=q value=1><button id=na-go type=submit>go</button></div>
</body></html>)";

// Plays the host for the form behaviour: it attaches behaviours when the engine asks, and records
// each request as a line of text instead of sending it.
class Forms : public PageTest {
 protected:
  void SetUp() override {
    load("<html></html>");
    // The callback must be in place before the form page is loaded, because the behaviours named
    // in its style are attached through it.
    HTMLayoutSetCallback(view_, &Forms::on_notify, this);
    const std::string html = kForm;
    // The page is loaded with an address so that the relative action can be resolved:
    // "answer.html?x=1" becomes a file in /dir/, next to page.html.
    ASSERT_TRUE(HTMLayoutLoadHtmlEx(view_, reinterpret_cast<const uint8_t*>(html.data()), html.size(),
                                    u"https://127.0.0.1:9/dir/page.html"));
    // This load bypasses the fixture's load(), so root_ is fetched again here to refer to the new
    // document.
    HELEMENT r = nullptr;
    HTMLayoutGetRootElement(view_, &r);
    root_ = r;
  }
  void TearDown() override {
    // The wrapper keeps an element of the page referenced, so it is let go before the base class
    // takes the page down.
    principal = nullptr;
    PageTest::TearDown();
  }
  // The engine passes back the pointer given at registration, which is how this static function
  // reaches the fixture.
  static uintptr_t on_notify(NMHL_HEADER* rec, void* param) {
    auto* self = static_cast<Forms*>(param);
    if (rec->code == HLN_ATTACH_BEHAVIOR)
      htmlayout::attach_behavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(rec));
    if (rec->code == HLN_HTTP_REQUEST) {
      auto* rq = reinterpret_cast<NMHL_HTTP_REQUEST*>(rec);
      // A line holds the method, the address, the id of the element that is to receive the answer,
      // and then the parameters in the order sent. Whatever is not POST_ASYNC is written as GET.
      std::string line = std::string(rq->requestType == POST_ASYNC ? "POST " : "GET ") + narrow(rq->uri) +
                         " to " + narrow(element(rq->principal).get_attribute("id"));
      for (unsigned i = 0; i < rq->paramCount; ++i)
        line += " " + narrow(rq->params[i].name) + "=" + narrow(rq->params[i].value);
      self->requests.push_back(line);
      // Kept as a wrapper, not a bare handle, so that the element is still alive when a test
      // delivers the answer later.
      self->principal = rq->principal;
    }
    return 0;
  }
  std::map<std::string, std::string> collected(const char* css) {
    form_instance::values v;
    form_instance::collect(find(css), v);
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : v) out[narrow(name)] = shown(value);
    return out;
  }
  // The result tells whether something took the click, which the tests use to tell a submission
  // from a button that does nothing.
  bool press(const char* css) { return find(css).send_event(BUTTON_CLICK); }
  std::vector<std::string> requests;
  element principal;
};

TEST_F(Forms, CollectsTheFirstFieldOfANameAndGroupsAsNumbers) {
  // In group g only the second box is on and the value is 2, which is 1 << 1. A radio group gives
  // the position of its choice from 0, so s1 gives 1, and r, with no choice, is undefined. A check
  // box alone in its span gives a bool.
  const std::string str = std::to_string(T_STRING) + ":", undefined = std::to_string(T_UNDEFINED) + ":";
  EXPECT_EQ(collected("#form"), (std::map<std::string, std::string>{
                                    {"a", str + "text a"},  // the text field, not the check box after it
                                    {"b", str + "press"},
                                    {"g", std::to_string(T_INT) + ":2"},
                                    {"h", str + "secret"},
                                    {"lone", std::to_string(T_BOOL) + ":true"},
                                    {"r", undefined},
                                    {"s", std::to_string(T_INT) + ":1"},
                                    {"t", str + "long"},
                                }));
  // The only control in this form is a submit button without a name, so nothing is collected.
  EXPECT_TRUE(collected("#bare").empty());
}

TEST_F(Forms, ResetRestoresTheValuesTheFormStartedWith) {
  find("#a").set_value(htmlayout::dom::value::from_string(u"changed"));
  find("#g0").set_state(STATE_CHECKED);
  // The second argument names the bits to clear, so this turns the box off.
  find("#g1").set_state(0, STATE_CHECKED);
  find("#lone").set_state(0, STATE_CHECKED);
  // Group r started with no choice, so the reset has to turn this button off without turning
  // another one on.
  find("#r1").set_state(STATE_CHECKED);
  find("#s0").set_state(STATE_CHECKED);
  find("#s1").set_state(0, STATE_CHECKED);
  find("#t").set_value(htmlayout::dom::value::from_string(u"short"));
  find("#h").set_attribute("value", u"edited");
  find("#b").set_attribute("value", u"edited");
  EXPECT_TRUE(press("#reset"));  // the type is matched without regard to case
  EXPECT_EQ(narrow(find("#a").get_value().to_string()), "text a");
  EXPECT_EQ(narrow(find("#t").get_value().to_string()), "long");
  struct Box {
    const char* css;
    bool checked;
  } boxes[] = {{"#g0", false}, {"#g1", true},  {"#g2", false}, {"#lone", true},
               {"#r0", false}, {"#r1", false}, {"#s0", false}, {"#s1", true}};
  // state() can carry other bits as well, so only the checked bit is compared.
  for (const Box& b : boxes) EXPECT_EQ((state(b.css) & STATE_CHECKED) != 0, b.checked) << b.css;
  // Buttons and hidden inputs are never written.
  EXPECT_EQ(narrow(find("#h").get_attribute("value")), "edited");
  EXPECT_EQ(narrow(find("#b").get_attribute("value")), "edited");
}

TEST_F(Forms, SubmitSendsTheValuesInNameOrderAndTheAnswerReplacesThePage) {
  // With r1 chosen the group has a value, and r=1 appears in the request below.
  find("#r1").set_state(STATE_CHECKED);
  EXPECT_TRUE(press("#go"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "POST https://127.0.0.1:9/dir/answer.html?x=1 to form a=text a b=press g=2 h=secret lone=true "
            "r=1 s=1 t=long");
  // Without an action, or without any field, nothing is sent and the click is not taken.
  EXPECT_FALSE(press("#na-go"));
  // This form has neither an action nor a field, while the one before has a field but no action.
  EXPECT_FALSE(press("#bare-go"));
  EXPECT_EQ(requests.size(), 1u);

  // The answer, as the host hands it over: the page is replaced and its root has the focus.
  const std::string answer = "<html><body><p id=done>thanks</p></body></html>";
  HTMLayoutElementDataReady(principal, reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), 0,
                            nullptr);
  // This element belonged to the page just replaced. root_ did too, so it is fetched again before
  // anything is looked up in the answer.
  principal = nullptr;
  HELEMENT r = nullptr;
  HTMLayoutGetRootElement(view_, &r);
  root_ = r;
  EXPECT_EQ(narrow(find("#done").text()), "thanks");
  EXPECT_TRUE(root_.get_state(STATE_FOCUS));
}

TEST_F(Forms, EnterClicksTheDefaultButton) {
  find("#a").set_state(STATE_FOCUS);
  EXPECT_TRUE(HTMLayoutKeyInput(view_, KEY_DOWN, 13, 0));
  // The key is reported as handled at once, but the click on the default button waits in the queue
  // until run_posted() delivers it.
  EXPECT_TRUE(requests.empty());  // posted
  run_posted();
  EXPECT_EQ(requests.size(), 1u);
  // The button of this form isn't marked default, so Enter finds nothing to click and the key is
  // left untaken.
  find("#noaction input").set_state(STATE_FOCUS);
  EXPECT_FALSE(HTMLayoutKeyInput(view_, KEY_DOWN, 13, 0));
}

// The first form names an existing frame and the second a frame that doesn't exist. Neither gives
// a method, so both are sent as GET.
const char kTargets[] = R"(<html><head><style>.f { behavior: form }</style></head><body>
<iframe id=main name=main></iframe>
<div id=tf class=f action="a.html" target=main><input name=q value=1><button id=t-go type=submit>go</button></div>
<div id=lf class=f action="b.html" target=nowhere><input name=q value=2><button id=l-go type=submit>go</button></div>
<iframe id=outer></iframe>
</body></html>)";

TEST_F(Forms, TheRequestGoesToTheNamedFrameTheFramesAncestorOrTheFormItself) {
  // No address is given with this page, yet the requests below still resolve against the one
  // loaded in SetUp.
  load(kTargets);
  // A form inside a frame: the parser keeps a frame's content as text, so it is built here.
  element inner = element::create("div");
  // The div goes into the frame first, so the form that set_html creates already has #outer above
  // it.
  find("#outer").insert(inner);
  inner.set_html(R"(<div id=inner class=f action="c.html" method=get><input name=q value=3>
    <button id=i-go type=submit>go</button></div>)");
  press("#t-go");
  press("#l-go");
  press("#i-go");
  const std::string base = "https://127.0.0.1:9/dir/";
  // The named frame main gets the first answer. "nowhere" matches no frame and lf has no frame
  // around it, so the form itself is the target. The last form names no target and falls to the
  // frame that contains it.
  EXPECT_EQ(requests, (std::vector<std::string>{"GET " + base + "a.html to main q=1",
                                                "GET " + base + "b.html to lf q=2",
                                                "GET " + base + "c.html to outer q=3"}));
}

}  // namespace
