// A sample page with tabs and an expandable list, laid out and painted with Qt's fonts and painter
// (offscreen), driven by pointer input at the places the page shows its elements. Pictures in three
// languages go to the shots folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>
#include <vector>

#include "center/ui/behaviors/tests/page.h"
#include "platform/htmlayout/qt/qt_container.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/shots.h"

namespace {

using behaviors_testing::PageTest;

struct Texts {
  const char* language;
  const char* tab1;
  const char* tab2;
  const char* item1;
  const char* item2;
  const char* body;
};

const Texts kLanguages[] = {
    {"en", "Products", "Updates", "Lectavo reader", "Polish voice", "Version 1.5.1 is installed."},
    {"pl", "Produkty", "Aktualizacje", "Czytnik Lectavo", "Głos polski", "Zainstalowana wersja 1.5.1, żółć."},
    {"ja", "製品", "更新", "Lectavo リーダー", "ポーランド語の音声",
     "バージョン 1.5.1 がインストールされています。"},
};

std::string sample_page(const Texts& t) {
  return std::string(R"(<html><head><style>
    body { margin: 0; padding: 8px; background-color: #ffffff; color: #202020; font-size: 14px }
    .tabs { behavior: tabs }
    .strip { margin: 0; padding: 0; height: 30px }
    .strip > li { display: inline-block; list-style-type: none; width: 150px; height: 22px; padding: 4px 8px;
                  background-color: #d8d8e8; border: 1px solid #8080a0 }
    .strip > li:current { background-color: #3050c0; color: #ffffff }
    .tabs > [name] { display: none; height: 380px; padding: 8px; border: 1px solid #8080a0 }
    .tabs > [name]:expanded { display: block }
    #updates { background-color: #fff0c0 }
    ul.list { behavior: expandable-list; margin: 0; padding: 0 }
    ul.list > li { display: block; margin-bottom: 4px; border: 1px solid #a0a0a0 }
    ul.list > li > .caption { display: block; padding: 4px; background-color: #e0e0e0 }
    ul.list > li:expanded > .caption { background-color: #40a040; color: #ffffff }
    ul.list > li > .body { display: none; padding: 6px; height: 40px }
    ul.list > li:expanded > .body { display: block; background-color: #e8ffe8 }
  </style></head><body>
  <div id=tabs class=tabs>
    <ul class=strip><li id=tab1 panel=products selected>)") +
         t.tab1 + R"(</li><li id=tab2 panel=updates>)" + t.tab2 + R"(</li></ul>
    <div id=products name=products selected>
      <ul class=list id=list>
        <li id=item1 default><div id=cap1 class=caption>)" +
         t.item1 + R"(</div><div class=body>)" + t.body + R"(</div></li>
        <li id=item2><div id=cap2 class=caption>)" +
         t.item2 + R"(</div><div id=body2 class=body>)" + t.body + R"(</div></li>
      </ul>
    </div>
    <div id=updates name=updates>)" +
         t.body + R"(</div>
  </div></body></html>)";
}

class SamplePage : public PageTest {
 protected:
  SamplePage() : renderer_(container_) {}
  void SetUp() override {
    container_.set_size(712, 485);
    container_.set_default_font("DejaVu Sans", 14);
  }
  void TearDown() override {
    HTMLayoutSetLayout(view_, nullptr);
    PageTest::TearDown();
  }
  void show(const Texts& t) {
    load(sample_page(t));
    HTMLayoutSetLayout(view_, &renderer_);
  }
  // The page as painted; at `scale` 2 as a 200 % desktop paints it.
  QImage paint(int scale = 1) {
    QImage image(712 * scale, 485 * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter p(&image);
    renderer_.draw(view_, reinterpret_cast<litehtml::uint_ptr>(&p), HL_RECT{0, 0, 712, 485});
    return image;
  }
  HL_RECT box(const char* css) { return find(css).get_location(ROOT_RELATIVE | BORDER_BOX); }
  // Paints the page at 100 % and at 200 % and hands `check` each case, its box, its middle and
  // a reader of the picture's pixels at page coordinates.
  template <typename Case, typename Check>
  void check_boxes(const std::vector<Case>& cases, Check check) {
    for (int scale : {1, 2}) {
      const QImage image = paint(scale);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.css) + " at " + std::to_string(scale * 100) + " %");
        const HL_RECT r = box(c.css);
        auto at = [&](int x, int y) { return image.pixelColor(x * scale, y * scale); };
        check(c, r, (r.left + r.right) / 2, (r.top + r.bottom) / 2, at);
      }
    }
  }
  void press(const char* css) {
    HL_RECT r = box(css);
    HL_POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HTMLayoutMouseInput(view_, MOUSE_MOVE, at, 0, 0);
    HTMLayoutMouseInput(view_, MOUSE_DOWN, at, MAIN_MOUSE_BUTTON, 0);
    HTMLayoutMouseInput(view_, MOUSE_UP, at, MAIN_MOUSE_BUTTON, 0);
    run_posted();
  }
  // The colour in the middle of an element's box, a few pixels in from its left edge.
  static QColor inside(const QImage& image, const HL_RECT& r) {
    return image.pixelColor(r.left + 3, r.top + 3);
  }
  // Pixels of a box that differ from the colour at its corner: the box's text.
  static int ink(const QImage& image, const HL_RECT& r) {
    QColor ground = image.pixelColor(r.left + 2, r.top + 2);
    int n = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x)
        if (image.pixelColor(x, y) != ground) ++n;
    return n;
  }

  HTMLayoutQtContainer container_;
  HTMLayoutRenderer renderer_;
};

TEST_F(SamplePage, TabsAndTheListFollowThePointerAndTheirStylesShow) {
  for (const Texts& t : kLanguages) {
    SCOPED_TRACE(t.language);
    show(t);
    QImage first = paint();
    EXPECT_EQ(inside(first, box("#tab1")), QColor("#3050c0"));
    EXPECT_EQ(inside(first, box("#cap1")), QColor("#40a040"));
    EXPECT_GT(ink(first, box("#tab2")), 20) << "the tab's text is drawn";
    EXPECT_GT(ink(first, box("#cap2")), 20);

    // The second list item: its caption takes the expanded look, the first one's goes back.
    press("#cap2");
    EXPECT_TRUE(find("#item2").get_state(STATE_EXPANDED));
    EXPECT_TRUE(find("#item1").get_state(STATE_COLLAPSED));
    QImage expanded = paint();
    EXPECT_EQ(inside(expanded, box("#cap2")), QColor("#40a040"));
    EXPECT_EQ(inside(expanded, box("#cap1")), QColor("#e0e0e0"));
    EXPECT_TRUE(plat::test::SavePicture(
        expanded, std::string(LECTAVO_SHOTS "/center/sample-list-") + t.language + ".png"));

    // The second tab by the pointer: its panel shows.
    press("#tab2");
    EXPECT_TRUE(find("#updates").visible());
    EXPECT_FALSE(find("#products").visible());
    QImage second = paint();
    EXPECT_EQ(inside(second, box("#tab2")), QColor("#3050c0"));
    EXPECT_EQ(inside(second, box("#updates")), QColor("#fff0c0"));
    EXPECT_TRUE(plat::test::SavePicture(
        second, std::string(LECTAVO_SHOTS "/center/sample-tabs-") + t.language + ".png"));

    // Back by the activate-child event, as an access key sends it.
    find("#tabs").post_event(ACTIVATE_CHILD, 0, find("#tab1"));
    run_posted();
    EXPECT_TRUE(find("#products").visible());
    EXPECT_EQ(inside(paint(), box("#tab1")), QColor("#3050c0"));
  }
}

TEST_F(SamplePage, HitTestsMapPointsToTheElementsShown) {
  show(kLanguages[0]);
  paint();
  for (const char* css : {"#tab1", "#tab2", "#cap1", "#cap2"}) {
    HL_RECT r = box(css);
    HELEMENT hit = nullptr;
    HTMLayoutFindElement(view_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, &hit);
    htmlayout::dom::element e = hit;
    EXPECT_TRUE(e.is_inside(find(css))) << css;
  }
  // Below the list, inside the panel: the panel itself.
  HL_RECT panel = box("#products");
  HELEMENT hit = nullptr;
  HTMLayoutFindElement(view_, {panel.left + 20, panel.bottom - 20}, &hit);
  EXPECT_EQ(hit, static_cast<HELEMENT>(find("#products")));
}

// Boxes with rounded corners: the corner pixel shows what lies behind the box, the middle of an
// edge the border's colour, the inside the box's background; a box without radii keeps its
// square corners. At 100 % and at 200 %.
TEST_F(SamplePage, RoundedBoxesShowRoundCornersWithTheirBordersAndBackgrounds) {
  load(R"(<html><head><style>
    body { margin: 0; padding: 10px; background-color: #f0e0a0 }
    div { margin-bottom: 10px }
    #card { width: 60px; height: 24px; border: 2px solid #c00000; border-radius: 8px; background-color: #00a000 }
    #choice { width: 12px; height: 12px; border: 1px solid #0000c0; border-radius: 7px; background-color: #ffffff }
    #pill { width: 60px; height: 20px; border-radius: 10px; background-color: #00a000 }
    #sides { width: 60px; height: 30px; border: 3px solid #c00000; border-left-color: #0000c0;
             border-radius: 9px; background-color: #ffffff }
    #square { width: 60px; height: 24px; border: 2px solid #c00000; background-color: #00a000 }
  </style></head><body><div id=card></div><div id=choice></div><div id=pill></div><div id=sides></div>
  <div id=square></div></body></html>)");
  HTMLayoutSetLayout(view_, &renderer_);
  const QColor page("#f0e0a0"), red("#c00000"), blue("#0000c0"), green("#00a000"), white("#ffffff");
  struct Case {
    const char* css;
    QColor corner, top_edge, left_edge, middle;
  };
  const std::vector<Case> cases = {
      {"#card", page, red, red, green},     {"#choice", page, blue, blue, white},
      {"#pill", page, green, green, green}, {"#sides", page, red, blue, white},
      {"#square", red, red, red, green},
  };
  check_boxes(cases, [&](const Case& c, const HL_RECT& r, int cx, int cy, auto at) {
    // Smoothed edges may blend a pixel a little with its neighbour.
    auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
             std::abs(a.blue() - b.blue()) <= 24;
    };
    EXPECT_EQ(at(r.left, r.top), c.corner) << at(r.left, r.top).name().toStdString();
    EXPECT_EQ(at(r.right - 1, r.bottom - 1), c.corner);
    EXPECT_PRED2(near, at(cx, r.top), c.top_edge) << at(cx, r.top).name().toStdString();
    EXPECT_PRED2(near, at(cx, r.bottom - 1), c.top_edge);
    EXPECT_PRED2(near, at(r.left, cy), c.left_edge) << at(r.left, cy).name().toStdString();
    EXPECT_EQ(at(cx, cy), c.middle) << at(cx, cy).name().toStdString();
  });
}

// An underlined link of several words is underlined across the spaces between its words too, as
// every column of its box shows: a gap would read as several links.
TEST_F(SamplePage, UnderlinedTextIsUnderlinedAcrossItsSpaces) {
  load(R"(<html><head><style>
    body { margin: 0; padding: 10px; background-color: #ffffff; font-size: 16px }
    #link { display: inline-block; color: #0000c0; text-decoration: underline }
  </style></head><body><a id=link href="#top">to the top</a></body></html>)");
  HTMLayoutSetLayout(view_, &renderer_);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(std::to_string(scale * 100) + " %");
    const QImage image = paint(scale);
    const HL_RECT r = box("#link");
    ASSERT_GT(r.right - r.left, 20);
    std::string bare;
    for (int x = r.left * scale; x < r.right * scale; ++x) {
      bool ink = false;
      for (int y = r.top * scale; y < r.bottom * scale && !ink; ++y) {
        const QColor c = image.pixelColor(x, y);
        ink = c.blue() - c.red() > 100;
      }
      if (!ink) bare += std::to_string(x) + " ";
    }
    EXPECT_EQ(bare, "") << "columns without the link's ink";
  }
}

// A box whose overflow is hidden keeps what it holds inside its round corners: a child filling the
// box (or larger than it) shows the page behind at the corner pixels, the box's border at its
// edges and its own colour inside; a square box clips square. At 100 % and at 200 %.
TEST_F(SamplePage, ARoundedBoxWithHiddenOverflowClipsItsChildrenToItsRoundCorners) {
  load(R"(<html><head><style>
    body { margin: 0; padding: 10px; background-color: #f0e0a0 }
    .box { overflow: hidden; width: 60px; height: 30px; margin-bottom: 10px }
    .box > div { width: 100%; height: 100%; background-color: #00a000 }
    #plain { border-radius: 10px }
    #framed { border: 2px solid #c00000; border-radius: 10px }
    #padded { padding: 3px; border: 1px solid #c00000; border-radius: 12px }
    #large { border-radius: 10px }
    #large > div { width: 120px; height: 70px; margin: -5px }
    #square > div { background-color: #0000c0 }
  </style></head><body><div id=plain class=box><div></div></div><div id=framed class=box><div></div></div>
  <div id=padded class=box><div></div></div><div id=large class=box><div></div></div>
  <div id=square class=box><div></div></div></body></html>)");
  HTMLayoutSetLayout(view_, &renderer_);
  const QColor page("#f0e0a0"), red("#c00000"), green("#00a000"), blue("#0000c0");
  struct Case {
    const char* css;
    QColor corner, edge, middle;
  };
  const std::vector<Case> cases = {
      {"#plain", page, green, green}, {"#framed", page, red, green}, {"#padded", page, red, green},
      {"#large", page, green, green}, {"#square", blue, blue, blue},
  };
  check_boxes(cases, [&](const Case& c, const HL_RECT& r, int cx, int cy, auto at) {
    for (auto [x, y] : {std::pair{r.left, r.top},
                        {r.right - 1, r.top},
                        {r.left, r.bottom - 1},
                        {r.right - 1, r.bottom - 1}})
      EXPECT_EQ(at(x, y), c.corner) << x << "," << y << " " << at(x, y).name().toStdString();
    EXPECT_EQ(at(cx, r.top), c.edge) << at(cx, r.top).name().toStdString();
    EXPECT_EQ(at(r.left, cy), c.edge) << at(r.left, cy).name().toStdString();
    EXPECT_EQ(at(cx, cy), c.middle) << at(cx, cy).name().toStdString();
    // Nothing of a larger child shows beside the box.
    EXPECT_EQ(at(r.right + 2, cy), page);
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("center_sample_page_tests"));
  return RUN_ALL_TESTS();
}
