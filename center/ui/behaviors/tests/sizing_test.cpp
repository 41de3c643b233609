// Splitters, sizers, grippers, scrollers and zoom on pages laid out with the fixed-metric container,
// driven by pointer input at the places the layout shows, or by mouse records as the engine hands
// them where the engine's input has no way to say so (the resize icon).
#include <string>

#include "center/ui/behaviors/sizing.h"
#include "center/ui/behaviors/tests/page.h"
#include "platform/htmlayout/render.h"

namespace {

using behaviors_testing::PageTest;
using htmlayout::dom::element;

const char kSizingPage[] = R"(<html><head><style>
  body { margin: 0 }
  .row { display: table; width: 400px; height: 40px; flow: horizontal }
  .row > div { display: table-cell }
  .bar { behavior: splitter; width: 10px }
  #narrow { width: 100px } #wide { width: 300px } .rest { width: 100% }
  #stack { width: 200px; height: 300px }
  #top { height: 50px } #vbar { behavior: splitter; height: 10px } #bottom { height: 100% }
  #list { behavior: scroller; height: 100px; width: 100px; overflow: hidden }
  #list > div { height: 50px }
  #short { behavior: scroller; height: 100px; width: 100px } #short > div { height: 20px }
  #text { behavior: font-size } #bad { behavior: font-size }
  #frame { width: 200px } #grip { behavior: gripper }
</style></head><body>
<div class=row id=r1><div id=narrow>a</div><div id=b1 class=bar></div><div id=r1rest class=rest>b</div></div>
<div class=row id=r2><div id=wide>a</div><div id=b2 class=bar></div><div id=r2rest class=rest>b</div></div>
<div class=row id=r3><div id=alone>a</div><div id=b3 class=bar></div></div>
<div id=stack><div id=top>t</div><div id=vbar></div><div id=bottom>b</div></div>
<div id=list><div>1</div><div>2</div><div>3</div><div>4</div><div>5</div></div>
<div id=short><div>1</div></div>
<p id=text>zoom</p><p id=bad zoom=big>zoom</p>
<div id=frame><span id=grip>::</span></div>
<div id=box style="width: 100px; height: 50px">box</div>
</body></html>)";

class Sizing : public PageTest {
 protected:
  Sizing() : renderer_(container_) {}
  void SetUp() override {
    container_.set_size(600, 900);
    load(kSizingPage);
    HTMLayoutSetLayout(view_, &renderer_);
  }
  void TearDown() override {
    HTMLayoutSetLayout(view_, nullptr);
    PageTest::TearDown();
  }
  HL_RECT box(const char* css) { return find(css).get_location(ROOT_RELATIVE | BORDER_BOX); }
  int width(const char* css) { return box(css).right - box(css).left; }
  int height(const char* css) { return box(css).bottom - box(css).top; }
  std::string style(const char* css, const char* name) {
    return htmlayout::utils::utf16_to_utf8(find(css).get_style_attribute(name));
  }
  HL_POINT middle(const char* css) {
    HL_RECT r = box(css);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Presses a splitter, moves by (dx, dy) in `steps` moves and lets go.
  void drag(const char* css, int dx, int dy, int steps = 1) {
    HL_POINT at = middle(css);
    HTMLayoutMouseInput(view_, MOUSE_DOWN, at, MAIN_MOUSE_BUTTON, 0);
    for (int i = 1; i <= steps; ++i)
      HTMLayoutMouseInput(view_, MOUSE_MOVE, {at.x + dx * i / steps, at.y + dy * i / steps},
                          MAIN_MOUSE_BUTTON, 0);
    HTMLayoutMouseInput(view_, MOUSE_UP, {at.x + dx, at.y + dy}, MAIN_MOUSE_BUTTON, 0);
  }
  int scroll_y(const char* css) {
    HL_POINT pos{};
    HL_RECT view{};
    HL_SIZE content{};
    HTMLayoutGetScrollInfo(find(css), &pos, &view, &content);
    return pos.y;
  }
  int wheel(const char* css, int step, unsigned alt) {
    HL_POINT at = middle(css);
    return HTMLayoutMouseInput(view_, MOUSE_WHEEL, at, static_cast<unsigned>(step), alt);
  }

  HTMLayoutFixedContainer container_;
  HTMLayoutRenderer renderer_;
};

TEST_F(Sizing, ASplitterSizesTheSmallerPaneAndGivesTheOtherTheRest) {
  ASSERT_EQ(width("#narrow"), 100);
  // A narrow left pane widens by the drag, in two moves, and the right one takes the rest.
  drag("#b1", 30, 0, 2);
  EXPECT_EQ(style("#narrow", "width"), "130px");
  EXPECT_EQ(style("#r1rest", "width"), "100%");
  EXPECT_EQ(width("#narrow"), 130);
  EXPECT_EQ(width("#r1rest"), 400 - 130 - 10);

  // A wide left pane: the right one is sized in pixels and shrinks by the drag.
  int right = width("#r2rest");
  drag("#b2", 30, 0);
  EXPECT_EQ(style("#r2rest", "width"), std::to_string(right - 30) + "px");
  EXPECT_EQ(style("#wide", "width"), "100%");
  EXPECT_EQ(width("#r2rest"), right - 30);

  // Below zero nothing changes.
  drag("#b1", -500, 0);
  EXPECT_EQ(style("#narrow", "width"), "130px");
  EXPECT_EQ(width("#narrow"), 130);

  // Stacked panes take heights.
  drag("#vbar", 0, 20);
  EXPECT_EQ(style("#top", "height"), "70px");
  EXPECT_EQ(style("#bottom", "height"), "100%");
  EXPECT_EQ(height("#top"), 70);
}

TEST_F(Sizing, ASplitterWithoutANextPaneOrWithoutTheMainButtonIgnoresTheMouse) {
  HL_POINT at = middle("#b3");
  EXPECT_EQ(HTMLayoutMouseInput(view_, MOUSE_DOWN, at, MAIN_MOUSE_BUTTON, 0), 0);
  HTMLayoutMouseInput(view_, MOUSE_MOVE, {at.x + 30, at.y}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(style("#alone", "width"), "");
  at = middle("#b1");
  EXPECT_EQ(HTMLayoutMouseInput(view_, MOUSE_DOWN, at, PROP_MOUSE_BUTTON, 0), 0);
  EXPECT_EQ(style("#narrow", "width"), "100px");
}

TEST_F(Sizing, ASizerFollowsItsIconInTheDirectionsItAllows) {
  struct Case {
    const char* resize;  // the attribute, or null
    const char* width;
    const char* height;
  };
  const Case cases[] = {
      {nullptr, "130", "70"},
      {"horizontal", "130", "50px"},
      {"vertical", "100px", "70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resize ? c.resize : "both");
    load(kSizingPage);
    element el = find("#box");
    if (c.resize) el.set_attribute("resize", htmlayout::utils::utf8_to_utf16(c.resize).c_str());
    auto* s = new htmlayout::sizer();  // freed when the element lets it go
    HTMLayoutAttachEventHandler(el, &htmlayout::element_proc, s, HANDLE_MOUSE);
    auto send = [&](unsigned cmd, int x, int y, int on_icon) {
      MOUSE_PARAMS p{};
      p.cmd = cmd;
      p.target = el;
      p.pos = {x, y};
      p.button_state = MAIN_MOUSE_BUTTON;
      p.is_on_icon = on_icon;
      return htmlayout::element_proc(s, el, HANDLE_MOUSE, &p);
    };
    // Away from the icon, or bubbling, nothing starts.
    EXPECT_EQ(send(MOUSE_DOWN | SINKING, 95, 45, 0), 0);
    EXPECT_EQ(send(MOUSE_DOWN, 95, 45, 1), 0);
    EXPECT_EQ(send(MOUSE_MOVE | SINKING, 120, 60, 0), 0);
    // The grab 5 pixels inside the content box's corner; the corner follows the pointer.
    EXPECT_EQ(send(MOUSE_DOWN | SINKING, 95, 45, 1), 1);
    EXPECT_EQ(send(MOUSE_MOVE | SINKING, 125, 65, 0), 1);
    EXPECT_EQ(style("#box", "width"), c.width);
    EXPECT_EQ(style("#box", "height"), c.height);
    // Past the opposite edge the size stops at zero.
    EXPECT_EQ(send(MOUSE_MOVE | SINKING, -50, -50, 0), 1);
    if (!c.resize || std::string(c.resize) == "horizontal") {
      EXPECT_EQ(style("#box", "width"), "0");
    }
    EXPECT_EQ(send(MOUSE_UP | SINKING, 0, 0, 0), 1);
    EXPECT_EQ(send(MOUSE_MOVE | SINKING, 300, 300, 0), 0);  // no longer dragging
  }
}

TEST_F(Sizing, AGripperHandsItsParentToTheEngineToDrag) {
  element grip = find("#grip");
  htmlayout::event_handler* g = htmlayout::behavior::find("gripper", grip);
  MOUSE_PARAMS p{};
  p.cmd = MOUSE_DOWN;
  p.target = grip;
  p.button_state = MAIN_MOUSE_BUTTON;
  EXPECT_EQ(htmlayout::element_proc(g, grip, HANDLE_MOUSE, &p), 1);
  EXPECT_EQ(p.dragging, static_cast<HELEMENT>(find("#frame")));
  EXPECT_EQ(p.dragging_mode, 1u);
  MOUSE_PARAMS other{};
  other.cmd = MOUSE_DOWN | SINKING;
  other.button_state = MAIN_MOUSE_BUTTON;
  EXPECT_EQ(htmlayout::element_proc(g, grip, HANDLE_MOUSE, &other), 0);
  EXPECT_EQ(other.dragging, nullptr);
}

TEST_F(Sizing, AScrollerFollowsThePointersHeightOnlyWhenNoButtonIsHeld) {
  HL_POINT pos{};
  HL_RECT view{};
  HL_SIZE content{};
  ASSERT_EQ(HTMLayoutGetScrollInfo(find("#list"), &pos, &view, &content), HLDOM_OK);
  EXPECT_EQ(view.bottom - view.top, 100);
  EXPECT_EQ(content.cy, 250);
  HL_RECT r = box("#list");
  // Half way down the view: half of the 150 pixels hidden.
  HTMLayoutMouseInput(view_, MOUSE_MOVE, {r.left + 10, r.top + 50}, 0, 0);
  EXPECT_EQ(scroll_y("#list"), 75);
  HTMLayoutMouseInput(view_, MOUSE_MOVE, {r.left + 10, r.top + 99}, 0, 0);
  EXPECT_EQ(scroll_y("#list"), 148);
  // A held button leaves it where it is.
  HTMLayoutMouseInput(view_, MOUSE_MOVE, {r.left + 10, r.top + 10}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(scroll_y("#list"), 148);
  // Content that fits the view never scrolls.
  r = box("#short");
  HTMLayoutMouseInput(view_, MOUSE_MOVE, {r.left + 10, r.top + 90}, 0, 0);
  EXPECT_EQ(scroll_y("#short"), 0);
}

TEST_F(Sizing, ControlAndTheWheelStepTheZoomWithinItsRange) {
  // Without control the wheel is not taken.
  EXPECT_EQ(wheel("#text", -1, 0), 0);
  EXPECT_EQ(wheel("#text", -1, CONTROL_KEY_PRESSED | SHIFT_KEY_PRESSED), 0);
  EXPECT_EQ(find("#text").get_attribute("zoom"), nullptr);
  EXPECT_EQ(wheel("#text", -1, CONTROL_KEY_PRESSED), 1);
  EXPECT_EQ(std::u16string(find("#text").get_attribute("zoom")), u"3");
  for (int i = 0; i < 4; ++i) wheel("#text", -1, CONTROL_KEY_PRESSED);
  EXPECT_EQ(std::u16string(find("#text").get_attribute("zoom")), u"1");
  wheel("#text", 9, CONTROL_KEY_PRESSED);
  EXPECT_EQ(std::u16string(find("#text").get_attribute("zoom")), u"7");
  // A zoom that is no number counts as 4.
  wheel("#bad", 1, CONTROL_KEY_PRESSED);
  EXPECT_EQ(std::u16string(find("#bad").get_attribute("zoom")), u"5");
}

}  // namespace
