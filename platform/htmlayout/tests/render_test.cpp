// Layout with litehtml over fixed metrics: locations, hit tests, the style of states, rebuilt
// content, painting and pointer input through the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

  // A state no rule selects by leaves the copy litehtml reads as it was: the document is kept and
  // only laid out again. One a rule selects by makes a new one, and so do new elements, even when
  // they are written as the old ones were.
  const unsigned built = renderer_.rebuilds();
  HTMLayoutSetElementState(by_id("t1"), STATE_HOVER | STATE_FOCUS, 0, 1);
  EXPECT_EQ(rect("grid").top, grid_before.top);
  EXPECT_EQ(renderer_.rebuilds(), built);
  HTMLayoutSetElementState(by_id("p1"), STATE_EXPANDED, 0, 1);
  EXPECT_EQ(rect("grid").top, grid_before.top + 40);
  EXPECT_EQ(renderer_.rebuilds(), built + 1);
  const HELEMENT old_span = by_id("in1");
  const std::string same = "<span id=in1>first</span>";
  ASSERT_EQ(HTMLayoutSetElementHtml(by_id("p1"), reinterpret_cast<const uint8_t*>(same.data()), same.size(),
                                    SIH_REPLACE_CONTENT),
            HLDOM_OK);
  ASSERT_NE(by_id("in1"), old_span);
  EXPECT_GT(rect("in1").bottom, rect("in1").top) << "the new span is in the document";
  EXPECT_EQ(renderer_.rebuilds(), built + 2);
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
    @MEDIA SCREEN { #u { display: none } }
  </style></head><body><div id=m>m</div><div id=u>u</div></body></html>)";
  load(page);
  int visible = 1;
  HTMLayoutIsElementVisible(by_id("m"), &visible);
  EXPECT_FALSE(visible);
  // A block in capitals is one too, under any locale (a Turkish tolower leaves its "I").
  HTMLayoutIsElementVisible(by_id("u"), &visible);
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

namespace {

TEST_F(Layout, ScrollInfoMeasuresTheContentAndScrollingStaysWithinIt) {
  load(R"(<html><head><style>body { margin: 0 }
    #box { height: 60px; width: 100px; padding: 5px; overflow: hidden } #box > div { height: 40px }
  </style></head><body><div id=box><div>1</div><div>2</div><div>3</div></div><p id=p>x</p></body></html>)");
  HL_POINT pos{};
  HL_RECT view{};
  HL_SIZE content{};
  ASSERT_EQ(HTMLayoutGetScrollInfo(by_id("box"), &pos, &view, &content), HLDOM_OK);
  EXPECT_EQ(view.bottom - view.top, 70);  // the padding box
  EXPECT_EQ(view.right - view.left, 110);
  EXPECT_EQ(content.cy, 5 + 120);  // the children reach past the bottom padding
  EXPECT_EQ(pos.y, 0);

  struct Case {
    int asked, kept;
  };
  for (Case c : {Case{30, 30}, Case{500, 125 - 70}, Case{-4, 0}}) {
    ASSERT_EQ(HTMLayoutSetScrollPos(by_id("box"), {0, c.asked}, 0), HLDOM_OK);
    HTMLayoutGetScrollInfo(by_id("box"), &pos, &view, &content);
    EXPECT_EQ(pos.y, c.kept) << c.asked;
  }
  // Scrolled, the content is painted and hit where it moved to; the measures stay as they were.
  HTMLayoutSetScrollPos(by_id("box"), {0, 30}, 0);
  renderer_.draw(view_, 0, HL_RECT{0, 0, 600, 400});
  int painted_top = -1;
  for (const auto& d : container_.drawn)
    if (d.text == "2") painted_top = d.pos.top();
  EXPECT_EQ(painted_top, 5 + 40 - 30);
  HELEMENT box = by_id("box"), second = nullptr;
  HTMLayoutGetNthChild(box, 1, &second);
  EXPECT_EQ(at(20, 5 + 40 - 30 + 2), second);
  HTMLayoutGetScrollInfo(box, &pos, &view, &content);
  EXPECT_EQ(content.cy, 5 + 120);
  HTMLayoutSetScrollPos(box, {0, 0}, 0);
  renderer_.draw(view_, 0, HL_RECT{0, 0, 600, 400});
  for (const auto& d : container_.drawn)
    if (d.text == "2") painted_top = d.pos.top();
  EXPECT_EQ(painted_top, 5 + 40);
  // Content that fits does not move; a missing record is refused.
  HTMLayoutSetScrollPos(by_id("p"), {0, 10}, 0);
  HTMLayoutGetScrollInfo(by_id("p"), &pos, &view, &content);
  EXPECT_EQ(pos.y, 0);
  EXPECT_EQ(HTMLayoutGetScrollInfo(by_id("p"), nullptr, &view, &content), HLDOM_INVALID_PARAMETER);
  EXPECT_EQ(HTMLayoutGetScrollInfo(nullptr, &pos, &view, &content), HLDOM_INVALID_HANDLE);
}

}  // namespace

namespace {

struct Painted {
  std::string id;
  unsigned layer;
  void* gfx;
  HL_RECT area;
};

std::vector<Painted> g_painted;

// Records each layer offered; the element with `drop` removes its next sibling while painting.
int record_draw(void*, HELEMENT he, unsigned group, void* prms) {
  if (group != HANDLE_DRAW) return 0;
  auto* p = static_cast<DRAW_PARAMS*>(prms);
  const char16_t* id = nullptr;
  HTMLayoutGetAttributeByName(he, "id", &id);
  std::string name;
  for (const char16_t* c = id; c && *c; ++c) name += static_cast<char>(*c);
  g_painted.push_back({name, p->cmd, p->gfx, p->area});
  const char16_t* drop = nullptr;
  HTMLayoutGetAttributeByName(he, "drop", &drop);
  HELEMENT parent = nullptr, next = nullptr;
  unsigned index = 0;
  if (drop && HTMLayoutGetParentElement(he, &parent) == HLDOM_OK &&
      HTMLayoutGetElementIndex(he, &index) == HLDOM_OK &&
      HTMLayoutGetNthChild(parent, index + 1, &next) == HLDOM_OK && next)
    HTMLayoutDeleteElement(next);
  return 1;
}

TEST_F(Layout, TheDocumentLeavesTheTextOfAnElementThatPaintsItselfToItsHandler) {
  load(R"(<html><body style="margin:0"><div id=own>long/path/text</div><div id=plain>plain</div>
    <div id=styled style="color:red">styled</div></body></html>)");
  auto text_colour = [&](const std::string& text) {
    renderer_.draw(view_, 0, HL_RECT{0, 0, 600, 400});
    for (const auto& d : container_.drawn)
      if (d.text == text) return int(d.color.alpha);
    return -1;
  };
  EXPECT_EQ(text_colour("long/path/text"), 255);
  HTMLayoutAttachEventHandler(by_id("own"), &record_draw, nullptr, HANDLE_DRAW);
  EXPECT_EQ(text_colour("long/path/text"), 0);
  EXPECT_EQ(text_colour("plain"), 255);
  // So is the text of one that has a style of its own.
  HTMLayoutAttachEventHandler(by_id("styled"), &record_draw, nullptr, HANDLE_DRAW);
  EXPECT_EQ(text_colour("styled"), 0);
  HTMLayoutDetachEventHandler(by_id("styled"), &record_draw, nullptr);
  // Its handler still gets the layer, and once it goes the document paints the text again.
  g_painted.clear();
  renderer_.draw(view_, 0, HL_RECT{0, 0, 600, 400});
  ASSERT_EQ(g_painted.size(), 1u);
  EXPECT_EQ(g_painted[0].id, "own");
  HTMLayoutDetachEventHandler(by_id("own"), &record_draw, nullptr);
  EXPECT_EQ(text_colour("long/path/text"), 255);
}

// A handler that draws over its element gets the foreground layer after every element's content,
// and the document still paints the element's text. An element deleted while the content was
// painted ("gone", by "own") gets nothing.
TEST_F(Layout, AHandlerDrawingOverItsElementGetsTheForegroundAndLeavesTheText) {
  load(R"(<html><body style="margin:0"><div id=over>resized</div><div id=own drop>own</div>
    <div id=gone>gone</div></body></html>)");
  HTMLayoutAttachEventHandler(by_id("over"), &record_draw, nullptr, HANDLE_DRAW_FOREGROUND);
  HTMLayoutAttachEventHandler(by_id("own"), &record_draw, nullptr, HANDLE_DRAW);
  HTMLayoutAttachEventHandler(by_id("gone"), &record_draw, nullptr, HANDLE_DRAW_FOREGROUND);
  g_painted.clear();
  renderer_.draw(view_, 0, HL_RECT{0, 0, 600, 400});
  std::vector<std::pair<std::string, unsigned>> offered;
  for (const Painted& p : g_painted) offered.emplace_back(p.id, p.layer);
  EXPECT_EQ(offered, (std::vector<std::pair<std::string, unsigned>>{{"own", DRAW_CONTENT},
                                                                    {"over", DRAW_FOREGROUND}}));
  bool shown = false;
  for (const auto& d : container_.drawn) shown = shown || (d.text == "resized" && d.color.alpha == 255);
  EXPECT_TRUE(shown) << "the document paints the text of an element drawn over";
  HL_RECT content = rect("over", ROOT_RELATIVE | CONTENT_BOX);
  ASSERT_EQ(g_painted.size(), 2u);
  EXPECT_EQ(g_painted[1].area.top, content.top);
  EXPECT_EQ(g_painted[1].area.right, content.right);
}

TEST_F(Layout, ALineBreakStartsANewLine) {
  load(R"(<html><head><style>body { margin: 0 } div, button { display: block; width: 400px }</style></head>
<body><div id=one>one</div><div id=two>one<br />two</div><div id=end>one<br></div>
<button id=status></button></body></html>)");
  const int line = rect("one").bottom - rect("one").top;
  ASSERT_GT(line, 0);
  EXPECT_EQ(rect("two").bottom - rect("two").top, 2 * line)
      << "the text after the break goes on the next line";
  EXPECT_EQ(rect("end").bottom - rect("end").top, line) << "a break at the end adds no line";
  // So does content set in place, as the pages set their status lines.
  const std::string html = "<div id=set>No voices are installed.<br />Visit the site.</div>";
  ASSERT_EQ(HTMLayoutSetElementHtml(by_id("status"), reinterpret_cast<const uint8_t*>(html.data()),
                                    html.size(), SIH_REPLACE_CONTENT),
            HLDOM_OK);
  EXPECT_EQ(rect("set").bottom - rect("set").top, 2 * line);
}

// The HTML parser compares an input's type with the C library's strcasecmp: it reads the page in
// the C locale, so that a hidden input stays in its table under a Turkish one too.
TEST_F(Layout, AHiddenInputInATableStaysThereUnderAnyLocale) {
  load("<html><body><table id=t><INPUT TYPE=HIDDEN id=h><tr><td>x</td></tr></table></body></html>");
  HELEMENT parent = nullptr;
  ASSERT_EQ(HTMLayoutGetParentElement(by_id("h"), &parent), HLDOM_OK);
  EXPECT_EQ(parent, by_id("t"));
}

// text-transform changes the case of text for people by Unicode's mapping under any locale: the
// Polish letters too, and an "i" and an "I" as in English under a Turkish locale.
TEST(LayoutText, TransformedTextChangesCaseByUnicodeUnderAnyLocale) {
  HTMLayoutFixedContainer container;
  const struct {
    const char* given;
    litehtml::text_transform how;
    const char* shown;
  } cases[] = {
      {"Zażółć gęślą jaźń, in Iława", litehtml::text_transform_uppercase, "ZAŻÓŁĆ GĘŚLĄ JAŹŃ, IN IŁAWA"},
      {"ZAŻÓŁĆ GĘŚLĄ JAŹŃ, IN IŁAWA", litehtml::text_transform_lowercase, "zażółć gęślą jaźń, in iława"},
      {"Zażółć", litehtml::text_transform_capitalize, "Zażółć"},
      {"\xF0\x9F\x98\x80 ok", litehtml::text_transform_uppercase, "\xF0\x9F\x98\x80 OK"},
  };
  for (const auto& c : cases) {
    litehtml::tstring text = c.given;
    container.transform_text(text, c.how);
    EXPECT_EQ(text, c.shown) << c.given;
  }
}

TEST_F(Layout, ACaptionOutsideATableIsKeptAndStyledAsACaption) {
  load(R"(<html><head><style>body { margin: 0 } options, option { display: block }
    options caption { display: block; height: 30px }
    table caption { height: 10px }</style></head><body>
    <options id=group><CAPTION id=loose>Group</CAPTION><option id=item><caption id=inner>Item</caption></option>
    </options><table><caption id=titled>Title</caption><tr><td>cell</td></tr></table></body></html>)");
  for (const char* id : {"loose", "inner", "titled"}) {
    const char* tag = nullptr;
    ASSERT_EQ(HTMLayoutGetElementType(by_id(id), &tag), HLDOM_OK) << id;
    EXPECT_STREQ(tag, "caption");
  }
  HELEMENT parent = nullptr;
  HTMLayoutGetParentElement(by_id("inner"), &parent);
  EXPECT_EQ(parent, by_id("item"));
  HL_RECT loose = rect("loose"), inner = rect("inner");
  EXPECT_EQ(loose.bottom - loose.top, 30);
  EXPECT_EQ(inner.top, loose.bottom);
  EXPECT_EQ(at(5, loose.top + 5), by_id("loose"));
}

// A select holds more than options where a page puts it there (an editable list's add row, written
// by a behaviour or in the page itself): the row is laid out below the options, styled by the
// page's rules for it (its colour, its box), and found under the pointer.
TEST_F(Layout, MarkupBesideTheOptionsOfASelectIsLaidOutAndStyled) {
  const std::string style = R"(<html><head><style>body { margin: 0 }
    select { display: block; width: 200px } option { display: block; height: 20px }
    select > text { display: block }
    select button { display: block; height: 24px; padding: 0; border: 2px solid #0000c0; color: #c00000 }
    </style></head><body>)";
  struct Case {
    const char* name;
    std::string body, appended;
  };
  const Case cases[] = {
      {"appended to the select",
       "<select id=list><option id=o1>one</option><option id=o2>two</option></select>",
       "<text id=row><button id=add>Add new item here...</button></text>"},
      {"in the page", R"(<select id=list><option id=o1>one</option><option id=o2>two</option>
        <text id=row><button id=add>Add new item here...</button></text></select>)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(style + c.body + "</body></html>");
    if (!c.appended.empty()) {
      ASSERT_EQ(HTMLayoutSetElementHtml(by_id("list"), reinterpret_cast<const uint8_t*>(c.appended.data()),
                                        c.appended.size(), SIH_APPEND_AFTER_LAST),
                HLDOM_OK);
    }
    const char* tag = nullptr;
    ASSERT_EQ(HTMLayoutGetElementType(by_id("list"), &tag), HLDOM_OK);
    EXPECT_STREQ(tag, "select");
    HELEMENT parent = nullptr;
    HTMLayoutGetParentElement(by_id("row"), &parent);
    EXPECT_EQ(parent, by_id("list"));
    const HL_RECT list = rect("list"), o2 = rect("o2"), add = rect("add");
    EXPECT_EQ(list.right - list.left, 200) << "the page's width for a select";
    EXPECT_EQ(add.top, o2.bottom);
    EXPECT_EQ(add.bottom - add.top, 28) << "its height and borders";
    EXPECT_EQ(at(5, add.top + 5), by_id("add"));
    renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
    bool drawn = false;
    for (const auto& d : container_.drawn) {
      if (d.text != "Add") continue;
      drawn = true;
      EXPECT_GE(d.pos.top(), add.top);
      EXPECT_LE(d.pos.bottom(), add.bottom);
      EXPECT_EQ((std::vector<int>{d.color.red, d.color.green, d.color.blue}), (std::vector<int>{0xc0, 0, 0}));
    }
    EXPECT_TRUE(drawn) << "the row's text is drawn";
  }
}

TEST_F(Layout, ThePointerIsOnAnIconOverThePaddingBesideTheContent) {
  load(R"(<html><body style="margin:0"><div id=item style="width:100px;height:20px;padding-left:18px;
    border:2px solid black">caption</div></body></html>)");
  static std::vector<int> on_icon;
  on_icon.clear();
  auto heard = [](void*, HELEMENT, unsigned group, void* prms) {
    auto* m = static_cast<MOUSE_PARAMS*>(prms);
    if (group == HANDLE_MOUSE && m->cmd == MOUSE_DOWN) on_icon.push_back(m->is_on_icon);
    return 0;
  };
  HTMLayoutAttachEventHandler(by_id("item"), heard, nullptr, HANDLE_MOUSE);
  HL_RECT b = rect("item");
  // The padding column, the content, the border, and the padding again through a chosen target.
  for (HL_POINT pt : {HL_POINT{b.left + 2 + 5, b.top + 10}, HL_POINT{b.left + 2 + 18 + 5, b.top + 10},
                      HL_POINT{b.left + 1, b.top + 10}})
    HTMLayoutMouseInput(view_, MOUSE_DOWN, pt, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutTraverseMouseEvent(by_id("item"), MOUSE_DOWN, {b.left + 10, b.top + 10}, MAIN_MOUSE_BUTTON, 0);
  EXPECT_EQ(on_icon, (std::vector<int>{1, 0, 0, 1}));
}

TEST_F(Layout, ElementsThatPaintThemselvesGetTheirContentBoxInDocumentOrder) {
  load(R"(<html><head><style>body { margin: 0 } div { height: 20px; padding: 5px }
    #hidden { display: none }</style></head><body>
    <div id=one drop>1</div><div id=two>2</div><div id=three>3<p id=inner>i</p></div><div id=hidden>h<p id=hidden-inner>x</p></div>
    <div id=far style="margin-top: 1000px">f</div></body></html>)");
  for (const char* id : {"three", "inner", "one", "two", "hidden", "hidden-inner", "far"})
    HTMLayoutAttachEventHandler(by_id(id), &record_draw, nullptr, HANDLE_DRAW);
  HTMLayoutAttachEventHandler(by_id("two"), &record_draw, nullptr, HANDLE_MOUSE);  // not drawing
  HL_RECT three = rect("three", ROOT_RELATIVE | CONTENT_BOX);
  int painter = 0;
  g_painted.clear();
  renderer_.draw(view_, reinterpret_cast<litehtml::uint_ptr>(&painter), HL_RECT{0, 0, 600, 400});
  // "two" went while "one" painted: it is not offered; the hidden one, what it holds and the far
  // one are not either.
  std::vector<std::string> ids;
  for (const Painted& p : g_painted) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"one", "three", "inner"}));
  ASSERT_EQ(g_painted.size(), 3u);
  EXPECT_EQ(g_painted[1].layer, unsigned(DRAW_CONTENT));
  EXPECT_EQ(g_painted[1].gfx, &painter);
  EXPECT_EQ(g_painted[1].area.left, three.left);
  EXPECT_EQ(g_painted[1].area.top, three.top);
  EXPECT_EQ(g_painted[1].area.bottom - g_painted[1].area.top, three.bottom - three.top);
  EXPECT_EQ(HTMLayoutDrawElement(nullptr, nullptr), 0);
}

// Text fields paint their own text (the document leaves it in no colour) in the page's colour,
// with the caret of the focused one; a press puts the caret at the nearest character. Fixed
// metrics: a 16-pixel font is 8 pixels a character and 16 a line.
TEST_F(Layout, TextFieldsShowTheirTextAndTheCaretWhereTheKeysPutIt) {
  load(R"(<html><head><style>
    body { margin: 0; font-size: 16px } input, textarea { display: block; border: 0; padding: 0; margin: 0 }
    #name { width: 80px; height: 16px; color: #102030 } #notes { width: 80px; height: 32px }
    #box, #pictured { width: 16px; height: 16px } #pictured:checked { background: #00f url(tick.png) no-repeat }
  </style></head><body>
  <input id=name value="Anna"><input id=secret type=password value="abc"><textarea id=notes>ab
cd</textarea><input id=box type=checkbox checked><input id=empty type=checkbox><input id=pictured type=checkbox checked>
  </body></html>)");
  auto drawn = [&] {
    renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
    std::vector<HTMLayoutFixedContainer::DrawnText> shown;
    for (const auto& d : container_.drawn)
      if (d.color.alpha) shown.push_back(d);
    return shown;
  };
  auto texts = [](const std::vector<HTMLayoutFixedContainer::DrawnText>& shown) {
    std::vector<std::string> out;
    for (const auto& d : shown) out.push_back(d.text);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto shown = drawn();
  EXPECT_EQ(texts(shown), (std::vector<std::string>{"Anna", "ab", "cd", "\u2022\u2022\u2022"}));
  const HL_RECT name = rect("name", ROOT_RELATIVE | CONTENT_BOX),
                notes = rect("notes", ROOT_RELATIVE | CONTENT_BOX);
  for (const auto& d : shown) {
    if (d.text == "Anna") {
      EXPECT_EQ(d.pos.left(), name.left);
      EXPECT_EQ(d.pos.top(), name.top);
      EXPECT_EQ(d.color.red, 0x10);
      EXPECT_EQ(d.color.blue, 0x30);
    }
    if (d.text == "cd") {
      EXPECT_EQ(d.pos.top(), notes.top + 16) << "the second line";
    }
  }
  EXPECT_TRUE(container_.carets.empty()) << "no field has the focus";
  ASSERT_EQ(container_.marks.size(), 1u)
      << "the checked box shows its mark; the unchecked one none, nor one whose page draws its own";
  EXPECT_EQ(container_.marks[0].pos.left(), rect("box", ROOT_RELATIVE | CONTENT_BOX).left);

  // A press between the second and third characters puts the caret there; typing goes in there.
  HTMLayoutMouseInput(view_, MOUSE_DOWN, {name.left + 17, name.top + 5}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutMouseInput(view_, MOUSE_UP, {name.left + 17, name.top + 5}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutKeyInput(view_, KEY_CHAR, u'\u0105', 0);
  shown = drawn();
  EXPECT_EQ(texts(shown), (std::vector<std::string>{"An\u0105na", "ab", "cd", "\u2022\u2022\u2022"}));
  ASSERT_EQ(container_.carets.size(), 1u);
  EXPECT_EQ(container_.carets[0].left(), name.left + 3 * 8);
  EXPECT_EQ(container_.carets[0].top(), name.top);
  EXPECT_EQ(container_.carets[0].height, 16);

  // Text longer than the box moves left so the caret stays inside: 13 characters in 10.
  for (char c : std::string("bcdefghi")) HTMLayoutKeyInput(view_, KEY_CHAR, static_cast<unsigned>(c), 0);
  HTMLayoutKeyInput(view_, KEY_DOWN, 35, 0);
  shown = drawn();
  ASSERT_EQ(container_.carets.size(), 1u);
  EXPECT_EQ(container_.carets[0].left(), name.right - 1);
  for (const auto& d : shown)
    if (d.text.rfind("An", 0) == 0) {
      EXPECT_EQ(d.pos.left(), name.left - (13 * 8 - 80 + 1));
    }

  // In a text area the press chooses the line too.
  HTMLayoutMouseInput(view_, MOUSE_DOWN, {notes.left + 9, notes.top + 20}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutMouseInput(view_, MOUSE_UP, {notes.left + 9, notes.top + 20}, MAIN_MOUSE_BUTTON, 0);
  HTMLayoutKeyInput(view_, KEY_CHAR, u'x', 0);
  shown = drawn();
  EXPECT_EQ(texts(shown),
            (std::vector<std::string>{"An\u0105bcdefghina", "ab", "cxd", "\u2022\u2022\u2022"}));
  ASSERT_EQ(container_.carets.size(), 1u) << "only the focused field shows a caret";
  EXPECT_EQ(container_.carets[0].left(), notes.left + 2 * 8);
  EXPECT_EQ(container_.carets[0].top(), notes.top + 16);
}

// An element whose content overflows shows a scroll bar at its right edge when its overflow lets
// it scroll, none when the overflow is hidden or everything fits; a wheel step nobody uses scrolls
// it three lines (48 pixels), within its content.
TEST_F(Layout, OverflowingElementsShowAScrollBarAndScrollWithTheWheel) {
  load(R"(<html><head><style>
    body { margin: 0 } div.box { width: 100px; height: 40px; border: 0; padding: 0 } p { height: 100px; margin: 0 }
    #auto { overflow: auto } #hidden { overflow: hidden } #fits { overflow: auto }
  </style></head><body>
  <div id=auto class=box><p>long</p></div><div id=hidden class=box><p>long</p></div>
  <div id=fits class=box>short</div>
  </body></html>)");
  renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
  ASSERT_EQ(container_.bars.size(), 1u);
  const HL_RECT box = rect("auto", ROOT_RELATIVE | PADDING_BOX);
  EXPECT_EQ(container_.bars[0].box.right(), box.right);
  EXPECT_EQ(container_.bars[0].box.width, 12);
  EXPECT_EQ(container_.bars[0].box.height, 40);
  const int thumb_top = container_.bars[0].thumb_top;

  auto scrolled = [&] {
    HL_POINT at{};
    HL_RECT viewed{};
    HL_SIZE content{};
    HTMLayoutGetScrollInfo(by_id("auto"), &at, &viewed, &content);
    return at.y;
  };
  const HL_POINT inside{box.left + 10, box.top + 10};
  EXPECT_TRUE(HTMLayoutMouseInput(view_, MOUSE_WHEEL, inside, static_cast<unsigned>(-1), 0));
  EXPECT_EQ(scrolled(), 48);
  EXPECT_TRUE(HTMLayoutMouseInput(view_, MOUSE_WHEEL, inside, static_cast<unsigned>(-1), 0));
  EXPECT_EQ(scrolled(), 60) << "no further than the content goes";
  EXPECT_FALSE(HTMLayoutMouseInput(view_, MOUSE_WHEEL, inside, static_cast<unsigned>(-1), 0));
  renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
  ASSERT_EQ(container_.bars.size(), 1u);
  EXPECT_GT(container_.bars[0].thumb_top, thumb_top) << "the thumb moved down its track";
  EXPECT_EQ(container_.bars[0].thumb_bottom, container_.bars[0].track_bottom);
  EXPECT_TRUE(HTMLayoutMouseInput(view_, MOUSE_WHEEL, inside, 1, 0));
  EXPECT_EQ(scrolled(), 12);
  // The element whose overflow is hidden does not scroll with the wheel.
  const HL_RECT hidden = rect("hidden");
  EXPECT_FALSE(HTMLayoutMouseInput(view_, MOUSE_WHEEL, {hidden.left + 10, hidden.top + 10},
                                   static_cast<unsigned>(-1), 0));
}

// The copy litehtml reads has every number of a value clamped so that it stands for at most a
// million pixels either way (a font's size 4,096; counting a font as kHTMLayoutMaxFontPixels, a
// percentage apart, the arguments of a colour as a colour takes them) and written without
// exponent, which litehtml does not read; strings, addresses, colours by hash and names keep their
// digits.
TEST(LayoutCopy, NumbersOfValuesAttributesAndSelectorsAreClamped) {
  using htmlengine::clamped_attribute;
  using htmlengine::clamped_lengths;
  using htmlengine::clamped_selector;
  const struct {
    const char* property;
    std::string value;
    const char* copied;
  } values[] = {
      {"width", "3e9px", "1000000px"},
      {"margin", "-3e9px 1e40px 1E400PX -1e-400px", "-1000000px 1000000px 1000000PX 0px"},
      {"width", "1" + std::string(40, '0') + "px", "1000000px"},
      {"width", "1e3px", "1000px"},
      {"width", "12.5px", "12.5px"},
      {"width", "+.5em", "+.5em"},
      {"text-indent", "1e9em", "244.1406em"},
      {"line-height", "1e6", "244.1406"},
      // A unit litehtml does not know, or in capitals, is none to it: a line height of it is times
      // the font.
      {"line-height", "1e6PX", "244.1406PX"},
      {"line-height", "1e6px\x01", "244.1406px\x01"},
      {"line-height", "1" + std::string(23, '0') + "EEEE00px", "244.1406EEEE00px"},
      // It reads a line height whole: the unit is all after the number, up to a '!'.
      {"line-height", "1e6px solid", "244.1406px solid"},
      {"line-height", "1e6px  !important", "1000000px  !important"},
      {"font-size", "3e9px", "4096px"},
      {"font-size", "1.5em", "1.5em"},
      {"font-size", "120%", "120%"},
      {"font-size", "1e9em", "244.1406em"},
      {"font", "bold 1e9px/1e9 serif", "bold 4096px/244.1406 serif"},
      {"z-index", "1e6", "1000000"},
      {"width", "99999%", "1000%"},
      {"width", "5e9in", "10416.6667in"},
      {"width", "inf", "inf"},
      {"color", "rgba(1, 2, 3, 1e40)", "rgba(1, 2, 3, 1)"},
      {"color", "rgba(10%,2,3,50%)", "rgba(10%,2,3,50%)"},
      {"color", "RGB(300,-2,3e9) !important", "RGB(255,0,255) !important"},
      {"background", "url(a1e400.png) 3e9px", "url(a1e400.png) 1000000px"},
      {"content", "\"1e400\" '3e9px'", "\"1e400\" '3e9px'"},
      {"color", "#1e4000", "#1e4000"},
      {"font-family", "f1e99, 'x 9e99'", "f1e99, 'x 9e99'"},
      // litehtml reads the numbers of a comment, of a quote never closed and of an address after a
      // blank: those are clamped too.
      {"margin", "/* 3e9px */ 3e9px", "/* 1000000px */ 1000000px"},
      {"padding", "'x 3e9px", "'x 1000000px"},
      // Only generated content and font families are strings to litehtml: any other value it
      // splits at its blanks, quotes or not.
      {"padding", "'a 7777777777 b'", "'a 1000000 b'"},
      {"margin", "\"7777777777px\" url(\"x 3e9px\")", "\"1000000px\" url(\"x 1000000px\")"},
      // The font shorthand's strings are in double quotes alone: a number after a blank in single
      // quotes is a size or line height to litehtml.
      {"font", "12px 'x 7777777777'", "12px 'x 4096'"},
      {"font", "9'x 5/99999999' serif", "9'x 5/244.1406' serif"},
      {"font", "12px \"x 7777777777\"", "12px \"x 7777777777\""},
      {"background", "url(x 3e9px) url(/2026/12345678.png)", "url(x 1000000px) url(/2026/12345678.png)"},
  };
  for (const auto& v : values) EXPECT_EQ(clamped_lengths(v.property, v.value), v.copied) << v.value;

  EXPECT_EQ(clamped_attribute("width", u"3e9"), u"1000000");
  EXPECT_EQ(clamped_attribute("CellPadding", u"-3e9"), u"-1000000");
  EXPECT_EQ(clamped_attribute("style", u"width: 3e9px;line-height:1e6; color: red"),
            u"width:1000000px;line-height:244.1406;color:red;");
  EXPECT_EQ(clamped_attribute("title", u"3e9px"), u"3e9px");
  // Declarations are read as litehtml reads them (read_declarations): a quote runs on across a ';',
  // so the number after it is the margin's, and is clamped as one; a quote a value leaves open is
  // closed where it ends, so that nothing the copy writes after it is taken into it.
  EXPECT_EQ(clamped_attribute("style", u"margin:\";\" 7777777777:"), u"margin:\";\" 1000000:;");
  EXPECT_EQ(clamped_attribute("style", u"font-family:'a;b' ; content: \"x"),
            u"font-family:'a;b';content:\"x\";");
  // litehtml's length is the run of digits, points and signs a value starts with, its unit the rest.
  EXPECT_EQ(clamped_lengths("width", "1000000-em"), "244.1406em");
  EXPECT_EQ(clamped_lengths("width", "1e3-em"), "244.1406em");
  EXPECT_EQ(clamped_lengths("width", "244-em 5.5.5px"), "244-em 5.5.5px");
  // litehtml reads a ":nth-..." argument in lower case, joins its pieces between blanks, and reads
  // each number with atoi (an exponent is no part of it).
  EXPECT_EQ(clamped_selector("li:nth-child(99999999999n+99999999999), p.a1e9 + :nth-last-of-type(-3e9)"),
            "li:nth-child(1000000n+1000000), p.a1e9 + :nth-last-of-type(-3e9)");
  EXPECT_EQ(clamped_selector(
                "li:NTH-CHILD(9 9 9 9 9 9 9 9 9 9N - 9 9 9 9 9 9 9 9 9 9):not(:nth-of-type(-99999999999))"),
            "li:NTH-CHILD(1000000n-1000000):not(:nth-of-type(0n-1000000))");
}

// litehtml takes the alpha of an rgb() colour as the fourth part from the '(' to the last ')' of
// what it reads as the colour (the whole value of a colour property, a word of a shorthand), split
// at commas and blanks, and casts it times 255 to a byte: wherever it may read one, the copy holds
// it within 0 to 1. Colours as pages write them keep their text.
TEST(LayoutCopy, ColourAlphasLitehtmlMayReadAreHeldWithinZeroToOne) {
  using htmlengine::clamped_colours;
  using htmlengine::clamped_declarations;
  const struct {
    const char* given;
    const char* copied;
  } styles[] = {
      {"color: rgba(1 2 3 255)", "color:rgba(1 2 3 1);"},
      // litehtml's own strtod reads no hexadecimal, inf or nan (0, as it reads them, stays), and sums
      // an exponent in an int; the digits after what it read cannot lengthen what is written.
      {"color:rgba(1,2,3,0x1p9); border-color: rgba(1,2,3,inf)",
       "color:rgba(1,2,3,0x1p9);border-color:rgba(1,2,3,inf);"},
      {"color: rgba(1,2,3,nan)", "color:rgba(1,2,3,nan);"},
      {"color: rgba(0,0,0,inf9) ; border-color: rgba(0,0,0,nan99999999999)",
       "color:rgba(0,0,0,inf9);border-color:rgba(0,0,0,nan99999999999);"},
      {"color: rgba(0,0,0,9inf) ; border-color: rgba(0,0,0,1e-2147483648)",
       "color:rgba(0,0,0,1inf);border-color:rgba(0,0,0,0);"},
      {"color: rgb(url(a,b,c,1e-2147483648))", "color:rgb(url(a,b,c,0));"},
      {"color: rgb(url(a,b,c,2e0000000000000.5))", "color:rgb(url(a,b,c,1));"},
      // A colour litehtml reads without a '(' is split from its "rgb" on.
      {"border: 1px rgb,1,2,300,7 solid", "border:1px rgb,1,2,1,1 solid;"},
      {"color: rgba(1 2 3 2.5.5)", "color:rgba(1 2 3 0.5);"},
      {"color: rgba(1 2 3 -5e1x)", "color:rgba(1 2 3 0x);"},
      // The whole value of a colour property, to its last ')'.
      {"color: rgb(1,2,3) 300px (x)", "color:rgb(1,2,3) 1px (x);"},
      // A quote never closed runs the declaration on to the end of the block, through what looked
      // like the declarations after it, and a bracket never closed the word to the end of the value
      // (the quote is closed where the value ends).
      {"background: rgba(20,x\"></th> 300 7; margin: 40 50",
       "background:rgba(20,x\">\\3c /th> 255 1; margin: 1 1\";"},
      // Without a quote the declaration ends at its ';': the colour never closed is all the value.
      {"background:rgba(1,2,3 7 ; width: 9 9", "background:rgba(1,2,3 1;width:9 9;"},
      // As pages write them.
      {"background: rgb(255,255,255) 50% 50% url(x.png)", "background:rgb(255,255,255) 50% 50% url(x.png);"},
      {"border: 1px solid rgba(0, 0, 0, 0.25); padding: 30px 40px 50px",
       "border:1px solid rgba(0, 0, 0, 0.25);padding:30px 40px 50px;"},
      {"color: rgba(0,0,0,.5); margin: 0 10px 20px 30px", "color:rgba(0,0,0,.5);margin:0 10px 20px 30px;"},
      {"font-family: rgb2x, serif; width: 300px 200px 100px 50px",
       "font-family:rgb2x, serif;width:300px 200px 100px 50px;"},
  };
  for (const auto& s : styles) EXPECT_EQ(clamped_declarations(s.given), s.copied) << s.given;
  EXPECT_EQ(clamped_colours("p { color: rgba(9 9 9 2e3) } q { margin: 1 2 3 4 }"),
            "p { color: rgba(9 9 9 1) } q { margin: 1 2 3 4 }");
  EXPECT_EQ(htmlengine::clamped_attribute("bgcolor", u"rgb(1 2 3 99)"), u"rgb(1 2 3 1)");
  EXPECT_EQ(htmlengine::clamped_attribute("color", u"rgba(1,2,3) 99 (x)"), u"rgba(1,2,3) 1 (x)");
}

}  // namespace

// The styles the engine reads itself are kept from one paint to the next and follow every change
// that may alter them: a field's colour from the rules around it, as an ancestor's class, a state
// a rule tests, a style set on an element and the tree change, and whether an element is shown.
// Paints and pointer moves with nothing changed match no rule.
TEST_F(Layout, KeptStylesFollowEachChangeOfTheDocument) {
  load(R"(<html><head><style>
    input { width: 200px } .on input { color: #ff0000 } input:focus { color: #0000ff }
    .gone { display: none } #d:hover input { color: #00ff00 }
  </style></head><body><div id=d><input id=f value=abc></div><p id=p>x</p></body></html>)");
  auto colour = [&] {
    renderer_.draw(view_, 0, HL_RECT{0, 0, 712, 485});
    for (const auto& d : container_.drawn)
      if (d.text == "abc") {
        char name[8];
        std::snprintf(name, sizeof name, "%02x%02x%02x", d.color.red, d.color.green, d.color.blue);
        return std::string(name);
      }
    return std::string("not drawn");
  };
  EXPECT_EQ(colour(), "000000");
  const uint64_t before = HTMLayoutStyleMatches(view_);
  EXPECT_EQ(colour(), "000000");
  EXPECT_EQ(HTMLayoutStyleMatches(view_), before) << "a paint with nothing changed";
  HTMLayoutMouseInput(view_, MOUSE_MOVE, HL_POINT{600, 400}, 0, 0);
  EXPECT_EQ(colour(), "000000") << "the pointer over nothing a rule tests";
  ASSERT_EQ(HTMLayoutSetAttributeByName(by_id("d"), "class", u"on"), HLDOM_OK);
  EXPECT_EQ(colour(), "ff0000") << "an ancestor's class";
  ASSERT_EQ(HTMLayoutSetElementState(by_id("f"), STATE_FOCUS, 0, 1), HLDOM_OK);
  EXPECT_EQ(colour(), "0000ff") << "a state a rule tests";
  ASSERT_EQ(HTMLayoutSetElementState(by_id("f"), 0, STATE_FOCUS, 1), HLDOM_OK);
  EXPECT_EQ(colour(), "ff0000");
  const HL_RECT field = rect("f");
  HTMLayoutMouseInput(view_, MOUSE_MOVE, HL_POINT{field.left + 2, field.top + 2}, 0, 0);
  EXPECT_EQ(colour(), "00ff00") << "the pointer over an element a :hover rule tests";
  HTMLayoutMouseInput(view_, MOUSE_MOVE, HL_POINT{600, 400}, 0, 0);
  EXPECT_EQ(colour(), "ff0000");
  ASSERT_EQ(HTMLayoutSetStyleAttribute(by_id("d"), "color", u"#123456"), HLDOM_OK);
  ASSERT_EQ(HTMLayoutSetAttributeByName(by_id("d"), "class", nullptr), HLDOM_OK);
  EXPECT_EQ(colour(), "123456") << "a style set on an ancestor";
  const std::string moved = R"(<div class=on id=e></div>)";
  ASSERT_EQ(HTMLayoutSetElementHtml(by_id("p"), reinterpret_cast<const uint8_t*>(moved.data()), moved.size(),
                                    SIH_REPLACE_CONTENT),
            HLDOM_OK);
  ASSERT_EQ(HTMLayoutInsertElement(by_id("d"), by_id("e"), 0), HLDOM_OK);
  EXPECT_EQ(colour(), "ff0000") << "moved into an element of the class";
  ASSERT_EQ(HTMLayoutSetAttributeByName(by_id("e"), "class", nullptr), HLDOM_OK);
  EXPECT_EQ(colour(), "123456") << "the class taken from its new parent";
  int visible = -1;
  HTMLayoutIsElementVisible(by_id("f"), &visible);
  EXPECT_EQ(visible, 1);
  ASSERT_EQ(HTMLayoutSetAttributeByName(by_id("e"), "class", u"gone"), HLDOM_OK);
  HTMLayoutIsElementVisible(by_id("f"), &visible);
  EXPECT_EQ(visible, 0) << "inside an element no longer displayed";
}
