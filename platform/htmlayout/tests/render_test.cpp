// Layout with litehtml over fixed metrics: locations, hit tests, the style of states, rebuilt
// content, painting and pointer input through the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/htmlayout/render.h"

namespace {

class Layout : public ::testing::Test {
 protected:
  Layout() : renderer_(container_) {}
  void SetUp() override {
    view_ = HTMLayoutCreateView();
    HTMLayoutSetLayout(view_, &renderer_);
  }
  void TearDown() override {
    HTMLayoutDestroyView(view_);
    EXPECT_EQ(HTMLayoutUsesHeld(), uses_before_);
  }
  void load(const std::string& html) {
    ASSERT_TRUE(HTMLayoutLoadHtml(view_, reinterpret_cast<const uint8_t*>(html.data()), html.size()));
  }
  HELEMENT by_id(const char* id) {
    HELEMENT root = nullptr, found = nullptr;
    HTMLayoutGetRootElement(view_, &root);
    std::string css = std::string("#") + id;
    HTMLayoutSelectElements(
        root, css.c_str(),
        [](HELEMENT he, void* p) {
          *static_cast<HELEMENT*>(p) = he;
          return 1;
        },
        &found);
    return found;
  }
  HL_RECT rect(const char* id, unsigned areas = ROOT_RELATIVE | BORDER_BOX) {
    HL_RECT r{0, 0, 0, 0};
    HTMLayoutGetElementLocation(by_id(id), &r, areas);
    return r;
  }
  HELEMENT at(int x, int y) {
    HELEMENT he = nullptr;
    HTMLayoutFindElement(view_, {x, y}, &he);
    return he;
  }

  HTMLayoutFixedContainer container_;
  HTMLayoutRenderer renderer_;
  HLVIEW view_ = nullptr;
  size_t uses_before_ = HTMLayoutUsesHeld();
};

const char kPage[] = R"(<html><head><style>
  body { margin: 0 } .panel { display: none; height: 40px } .panel:expanded { display: block }
  #strip li { display: inline-block; width: 60px; height: 20px; padding: 2px; border: 1px solid black }
  ul { margin: 0; padding: 0 }
</style></head><body>
<ul id=strip><li id=t1>One</li><li id=t2>Two</li></ul>
<div id=p1 class=panel><span id=in1>first</span></div>
<div id=p2 class=panel><span id=in2>second</span></div>
<table id=grid><tr id=head><th>Name</th></tr></table>
</body></html>)";

TEST_F(Layout, HitTestsFindTheElementsThePageShows) {
  load(kPage);
  HTMLayoutSetElementState(by_id("p1"), STATE_EXPANDED, 0, 1);
  for (const char* id : {"t1", "t2", "in1", "head"}) {
    HL_RECT r = rect(id);
    ASSERT_LT(r.left, r.right) << id;
    ASSERT_LT(r.top, r.bottom) << id;
    HELEMENT hit = at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The hit is the element or lies inside it.
    bool inside = false;
    for (HELEMENT p = hit; p && !inside; HTMLayoutGetParentElement(p, &p)) inside = p == by_id(id);
    EXPECT_TRUE(inside) << id;
  }
  // Tabs side by side; their border boxes are 60 + 2*2 + 2*1 wide.
  EXPECT_EQ(rect("t1").right - rect("t1").left, 66);
  EXPECT_GT(rect("t2").left, rect("t1").left);
  EXPECT_EQ(rect("t2").top, rect("t1").top);
  HL_RECT content = rect("t1", ROOT_RELATIVE | CONTENT_BOX);
  EXPECT_EQ(content.left - rect("t1").left, 3);
  HL_RECT self = rect("t1", SELF_RELATIVE | BORDER_BOX);
  EXPECT_EQ(self.left, 0);
  EXPECT_EQ(self.top, 0);
}

TEST_F(Layout, TheStyleOfAStateAppliesWhenTheStateChanges) {
  load(kPage);
  HL_RECT r{};
  EXPECT_FALSE(renderer_.location(view_, by_id("p2"), ROOT_RELATIVE | BORDER_BOX, &r));
  HTMLayoutSetElementState(by_id("p2"), STATE_EXPANDED, 0, 1);
  ASSERT_TRUE(renderer_.location(view_, by_id("p2"), ROOT_RELATIVE | BORDER_BOX, &r));
  EXPECT_EQ(r.bottom - r.top, 40);
  HL_RECT grid_before = rect("grid");
  HTMLayoutSetElementState(by_id("p1"), STATE_EXPANDED, 0, 1);
  EXPECT_EQ(rect("grid").top, grid_before.top + 40);  // the panel above pushes the table down
  HTMLayoutSetElementState(by_id("p1"), 0, STATE_EXPANDED, 1);
  EXPECT_EQ(rect("grid").top, grid_before.top);
}

TEST_F(Layout, StylePropertiesSetThroughTheEngineWinOverTheInlineStyle) {
  load(R"(<html><body style="margin: 0"><div id=track style="width: 200px">)"
       R"(<div id=bar style="width: 0%; height: 10px"></div></div></body></html>)");
  EXPECT_EQ(rect("bar").right - rect("bar").left, 0);
  HTMLayoutSetStyleAttribute(by_id("bar"), "width", u"40%");
  EXPECT_EQ(rect("bar").right - rect("bar").left, 80);
  EXPECT_EQ(rect("bar").bottom - rect("bar").top, 10) << "the rest of the inline style still holds";
}

TEST_F(Layout, RowsAppendedToATableAreLaidOutBelowTheHeader) {
  load(kPage);
  HELEMENT table = by_id("grid");
  std::string rows = "<tr id=r1><td>Łódź</td></tr><tr id=r2><td>日本</td></tr>";
  HTMLayoutSetElementHtml(table, reinterpret_cast<const uint8_t*>(rows.data()), rows.size(),
                          SIH_APPEND_AFTER_LAST);
  HL_RECT head = rect("head"), r1 = rect("r1"), r2 = rect("r2");
  EXPECT_GT(r1.bottom - r1.top, 0);
  EXPECT_GT(r2.bottom - r2.top, 0);
  EXPECT_GE(r1.top, head.bottom);
  EXPECT_GE(r2.top, r1.bottom);
}

TEST_F(Layout, PaintingDrawsTheTextsWhereTheirElementsAre) {
  load(kPage);
  HTMLayoutSetElementState(by_id("p2"), STATE_EXPANDED, 0, 1);
  renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
  std::vector<std::string> texts;
  for (const auto& d : container_.drawn) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"One", "Two", "second", "Name"}));
  HL_RECT in2 = rect("in2");
  for (const auto& d : container_.drawn)
    if (d.text == "second") {
      EXPECT_EQ(d.pos.left(), in2.left);
      EXPECT_EQ(d.pos.top(), in2.top);
    }
}

TEST_F(Layout, PointerInputReachesTheElementUnderThePointer) {
  load(R"(<html><body style="margin:0"><p id=p>text</p><button id=b style="width:80px;height:30px">OK</button>
    </body></html>)");
  static std::vector<std::string> heard;
  heard.clear();
  HTMLayoutWindowAttachEventHandler(
      view_,
      [](void*, HELEMENT he, unsigned group, void* prms) {
        auto* p = static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
        if (group == HANDLE_BEHAVIOR_EVENT && p->cmd == BUTTON_CLICK) {
          const char16_t* id = nullptr;
          HTMLayoutGetAttributeByName(p->heTarget, "id", &id);
          heard.push_back(id ? std::string(id, id + 1) : "?");
        }
        (void)he;
        return 0;
      },
      nullptr, HANDLE_BEHAVIOR_EVENT);
  HL_RECT b = rect("b");
  HL_POINT inside{b.left + 5, b.top + 5}, outside{b.right + 50, b.top + 5};
  HTMLayoutMouseInput(view_, MOUSE_MOVE, inside, 0, 0);
  unsigned state = 0;
  HTMLayoutGetElementState(by_id("b"), &state);
  EXPECT_TRUE(state & STATE_HOVER);
  HTMLayoutMouseInput(view_, MOUSE_DOWN, inside, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutMouseInput(view_, MOUSE_UP, inside, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"b"}));
  // Pressed on the button and released outside it: no click.
  HTMLayoutMouseInput(view_, MOUSE_DOWN, inside, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutMouseInput(view_, MOUSE_MOVE, outside, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutMouseInput(view_, MOUSE_UP, outside, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(heard.size(), 1u);
  HTMLayoutGetElementState(by_id("b"), &state);
  EXPECT_FALSE(state & (STATE_HOVER | STATE_ACTIVE));
}

}  // namespace

namespace {

TEST_F(Layout, MediaBlocksFollowTheMediaTypeOfTheNextDocument) {
  const std::string page = R"(<html><head><style>
    #m { height: 10px }
    @media screen { #m { display: none } }
    @media contrast-screen, print { #m { color: #ffffff; height: 30px } }
  </style></head><body><div id=m>m</div></body></html>)";
  load(page);
  int visible = 1;
  HTMLayoutIsElementVisible(by_id("m"), &visible);
  EXPECT_FALSE(visible);
  HL_RECT r{};
  EXPECT_FALSE(renderer_.location(view_, by_id("m"), ROOT_RELATIVE | BORDER_BOX, &r));
  // The media type counts for documents loaded from then on.
  HTMLayoutSetMediaType(view_, u"contrast-screen");
  HTMLayoutIsElementVisible(by_id("m"), &visible);
  EXPECT_FALSE(visible);
  load(page);
  HTMLayoutIsElementVisible(by_id("m"), &visible);
  EXPECT_TRUE(visible);
  const char16_t* color = nullptr;
  HTMLayoutGetStyleAttribute(by_id("m"), "color", &color);
  EXPECT_EQ(std::u16string(color), u"#ffffff");
  EXPECT_EQ(rect("m").bottom - rect("m").top, 30);
}

}  // namespace
