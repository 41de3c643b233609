// Behaviours that paint their elements, on pages painted with Qt (offscreen): the chart's bars as
// they grow, both clocks' hands at fixed times and a file type's icon, read back as pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>

#include "center/ui/behaviors/drawing.h"
#include "center/ui/behaviors/tests/page.h"
#include "platform/htmlayout/qt/qt_container.h"
#include "platform/htmlayout/qt/qt_graphics.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/shots.h"

namespace {

using behaviors_testing::PageTest;
using htmlayout::dom::element;
using htmlayout::dom::value;

std::tm g_time{};
std::tm fixed_time() { return g_time; }

void set_time(int h, int m, int s) {
  g_time = std::tm{};
  g_time.tm_hour = h;
  g_time.tm_min = m;
  g_time.tm_sec = s;
}

const char kStyle[] = R"(<html><head><style>
  body { margin: 0; background-color: #ffffff; color: #000000 }
  #chart, #lost { behavior: chart; width: 200px; height: 100px }
  #gclock { behavior: graphin-clock; width: 200px; height: 100px }
  #hidden-seconds { behavior: graphin-clock; width: 200px; height: 100px; -hand-seconds: #ff0000ff }
  #clock { behavior: clock; width: 200px; height: 100px; color: #0000ff }
  .path { behavior: path; width: 80px; height: 20px; text-indent: -2000px; color: #000000 }
  #icon, #noname { behavior: shell-icon; width: 40px; height: 40px }
  .sized, .unsized { width: 100px; height: 30px; padding: 0 12px 12px 0; margin-bottom: 4px }
  .sized { behavior: sizer }
  .blue { color: #0000ff }
  #red-frame { color: #ff0000 }
</style></head><body>)";

class Drawing : public PageTest {
 protected:
  Drawing() : renderer_(container_) {}
  void SetUp() override {
    container_.set_size(400, 300);
    container_.set_default_font("DejaVu Sans", 14);
    HTMLayoutSetGraphics(&graphics_);
    htmlayout::set_local_time_source(&fixed_time);
    set_time(3, 0, 30);
  }
  void TearDown() override {
    HTMLayoutSetLayout(view_, nullptr);
    PageTest::TearDown();
    htmlayout::set_local_time_source(nullptr);
    HTMLayoutSetGraphics(nullptr);
  }
  void show(const std::string& body) {
    load(kStyle + body + "</body></html>");
    HTMLayoutSetLayout(view_, &renderer_);
  }
  // The picture of the top-left `width` x `height` of the page as `name`, at 100 % and at 200 %.
  void pictures(const std::string& name, int width = 400, int height = 300) {
    const std::string base = std::string(LECTAVO_SHOTS "/center/drawing-") + name;
    EXPECT_TRUE(plat::test::SavePicture(paint().copy(0, 0, width, height), base + ".png"));
    EXPECT_TRUE(plat::test::SavePicture(paint(2).copy(0, 0, 2 * width, 2 * height), base + "-200.png"));
  }
  // The page as painted; at `scale` 2 as a 200 % desktop paints it.
  QImage paint(int scale = 1) {
    QImage image(400 * scale, 300 * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter p(&image);
    renderer_.draw(view_, reinterpret_cast<litehtml::uint_ptr>(&p), HL_RECT{0, 0, 400, 300});
    return image;
  }
  // Timer ticks until no timer is left, at most `limit`; the number that fired.
  int run_timers(int limit = 100) {
    int fired = 0;
    for (int i = 0; i < limit && HTMLayoutNextTimer(view_, now_) >= 0; ++i) {
      now_ = std::max(now_, HTMLayoutNow()) + 1000;
      fired += static_cast<int>(HTMLayoutDoTimers(view_, now_));
    }
    return fired;
  }
  // Hands the chart its data the way a page's script does: an array as the value of an element.
  void set_bars(std::initializer_list<std::pair<double, int>> bars, bool with_colors = true) {
    value array;
    int i = 0;
    for (auto [height, color] : bars) {
      value item, v, c;
      ValueFloatDataSet(v.get(), height, T_FLOAT, 0);
      ValueIntDataSet(c.get(), color, T_INT, 0);
      ValueSetValueToKey(item.get(), value::from_string(u"value").get(), v.get());
      if (with_colors || i < 2) ValueSetValueToKey(item.get(), value::from_string(u"color").get(), c.get());
      ValueNthElementValueSet(array.get(), i++, item.get());
    }
    find("#bars").set_value(array);
  }
  // Calls the chart's script method "animate", with a step count or none.
  bool animate(const char* css, const VALUE* steps) {
    XCALL_PARAMS call{};
    call.methodID = XCALL;
    call.method_name = "animate";
    call.argc = steps ? 1 : 0;
    call.argv = const_cast<VALUE*>(steps);
    return find(css).call_behavior_method(&call);
  }
  static bool reddish(QColor c) { return c.red() > 150 && c.green() < 130 && c.blue() < 130; }
  static bool bluish(QColor c) { return c.blue() > 150 && c.red() < 130 && c.green() < 130; }
  static int count(const QImage& image, QRect area, bool (*test)(QColor)) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (test(image.pixelColor(x, y))) ++n;
    return n;
  }

  HTMLayoutQtContainer container_;
  HTMLayoutRenderer renderer_;
  HTMLayoutQtGraphics graphics_;
  uint64_t now_ = HTMLayoutNow();
};

const int kRed = 0x0000FF, kBlue = 0xFF0000;  // red, green, blue bytes from the lowest

TEST_F(Drawing, AChartGrowsItsBarsToTheirHeightsInItsSteps) {
  show("<div id=bars></div><div id=chart data='#bars'></div>");
  set_bars({{0.5, kRed}, {1.0, kBlue}});
  ASSERT_TRUE(animate("#chart", nullptr));  // takes the data again and starts from the bottom
  QImage start = paint();
  EXPECT_EQ(start.pixelColor(70, 60), QColor(Qt::white));
  EXPECT_EQ(start.pixelColor(170, 10), QColor(Qt::white));
  EXPECT_EQ(start.pixelColor(100, 99), QColor(Qt::black)) << "the base line";

  EXPECT_EQ(run_timers(), 32);
  QImage grown = paint();
  // The first bar (x 25..75) half the height, the second (x 125..175) all of it.
  EXPECT_TRUE(reddish(grown.pixelColor(70, 60))) << grown.pixelColor(70, 60).name().toStdString();
  EXPECT_EQ(grown.pixelColor(70, 40), QColor(Qt::white));
  EXPECT_TRUE(bluish(grown.pixelColor(170, 10))) << grown.pixelColor(170, 10).name().toStdString();
  EXPECT_EQ(grown.pixelColor(100, 50), QColor(Qt::white)) << "between the bars";
  pictures("chart");

  // Hidden and shown again: from the bottom.
  find("#chart").send_event(VISIBILITY_CHANGED, 0);
  find("#chart").send_event(VISIBILITY_CHANGED, 1);
  EXPECT_EQ(paint().pixelColor(70, 60), QColor(Qt::white));

  // In 8 steps; a single step shows the bars at once.
  value eight = value::from_int(8), one = value::from_int(1);
  ASSERT_TRUE(animate("#chart", eight.get()));
  EXPECT_EQ(run_timers(), 8);
  EXPECT_TRUE(reddish(paint().pixelColor(70, 60)));
  ASSERT_TRUE(animate("#chart", one.get()));
  EXPECT_TRUE(reddish(paint().pixelColor(70, 60)));
}

TEST_F(Drawing, AChartWithoutItsDataOrWithBadItemsSaysSoInRed) {
  show(
      "<div id=bars></div><div id=chart data='#bars'></div><div id=lost data='#nothing'></div>"
      "<div id=empty data='#bars'></div>");
  set_bars({{0.5, kRed}, {1.0, kBlue}, {0.7, kRed}}, false);
  animate("#chart", nullptr);
  run_timers();
  QImage image = paint();
  // The message in the middle of the chart, no bars (the first one's place stays white).
  EXPECT_GT(count(image, QRect(40, 35, 120, 30), reddish), 30);
  EXPECT_EQ(image.pixelColor(30, 90), QColor(Qt::white));
  // The chart whose data element is missing: the message in its middle (100 pixels lower).
  EXPECT_GT(count(image, QRect(40, 135, 120, 30), reddish), 30);
}

TEST_F(Drawing, BothClocksCentreTheirHandsAndPointThemByTheTime) {
  struct Case {
    const char* element;
    QColor hands;
    QColor seconds;
  };
  for (const Case& c : {Case{"<div id=clock></div>", QColor(0, 0, 255), QColor(127, 0, 0)},
                        Case{"<div id=gclock></div>", QColor(Qt::black), QColor(Qt::black)}}) {
    SCOPED_TRACE(c.element);
    set_time(3, 0, 30);
    show(c.element);
    QImage image = paint();
    // 200 x 100: centre (100, 50). Three o'clock: the hour hand points right, the minute hand up,
    // thirty seconds: the second hand down.
    EXPECT_EQ(image.pixelColor(106, 50), c.hands);
    EXPECT_EQ(image.pixelColor(100, 40), c.hands);
    EXPECT_EQ(image.pixelColor(100, 75), c.seconds);
    EXPECT_EQ(image.pixelColor(94, 50), QColor(Qt::white)) << "nothing points left";
    EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::white)) << "nothing reaches that far up";
    EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::white));
    // Half past nine: hour hand between nine and ten, minutes down.
    set_time(9, 30, 0);
    run_timers(1);
    image = paint();
    EXPECT_EQ(image.pixelColor(100, 60), c.hands);
    EXPECT_EQ(image.pixelColor(94, 49), c.hands);
    pictures(c.hands == QColor(Qt::black) ? "graphin-clock" : "clock");
  }
}

TEST_F(Drawing, AGraphinClockRedrawsOnItsTickAndHidesATransparentHand) {
  show("<div id=gclock></div><div id=hidden-seconds></div>");
  QImage image = paint();
  EXPECT_EQ(image.pixelColor(100, 75), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(100, 175), QColor(Qt::white)) << "the transparent second hand";
  EXPECT_EQ(image.pixelColor(106, 150), QColor(Qt::black)) << "the other hands are drawn";
  // A paint without a tick shows the cached picture; the tick draws the new time.
  set_time(3, 0, 0);
  EXPECT_EQ(paint().pixelColor(100, 75), QColor(Qt::black));
  run_timers(1);
  image = paint();
  EXPECT_EQ(image.pixelColor(100, 75), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::black)) << "the second hand points up";
}

// The offscreen platform names no icon theme, as a bare X server does not: the icon comes from the
// installed theme the engine falls back to.
TEST_F(Drawing, AShellIconShowsTheIconOfTheNamesTypeEvenWhenNoSuchFileExists) {
  show("<div id=icon filename='/nowhere/notes.txt'></div><div id=noname></div>");
  QImage image = paint();
  int inked = 0;
  for (int y = 12; y < 28; ++y)
    for (int x = 12; x < 28; ++x) inked += image.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(inked, 30) << "the icon centred in its 40 x 40 box";
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
  int below = 0;
  for (int y = 52; y < 68; ++y)
    for (int x = 12; x < 28; ++x) below += image.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_EQ(below, 0) << "without a file name nothing is drawn";
  pictures("icon", 40, 40);
}

TEST_F(Drawing, APathIsShortenedInTheMiddleToItsBox) {
  show(
      "<div class=path id=long>/home/reader/documents/reports/2026/summary-of-the-year.txt</div>"
      "<div class=path id=short>/a.txt</div>");
  QImage image = paint();
  auto ink_columns = [&](int top, int x_from, int x_to) {
    int columns = 0;
    for (int x = x_from; x < x_to; ++x)
      for (int y = top; y < top + 20; ++y)
        if (image.pixelColor(x, y) != QColor(Qt::white)) {
          ++columns;
          break;
        }
    return columns;
  };
  // The long path fills its 80 pixels up to the end and nothing past them; the short one stays short.
  EXPECT_GT(ink_columns(0, 60, 80), 5);
  EXPECT_EQ(ink_columns(0, 80, 400), 0);
  EXPECT_GT(ink_columns(20, 0, 30), 5);
  EXPECT_EQ(ink_columns(20, 50, 400), 0);
  pictures("path", 120, 40);
}

// A sizer shows a grip in the bottom-right corner of its padding, where a press starts the resize:
// three diagonal lines in the element's text colour (its own or the one it inherits), drawn over
// the element, whose text the page still shows. An element without the behaviour shows no grip.
TEST_F(Drawing, ASizerShowsItsGripInItsCornerInItsTextColour) {
  show(
      "<div id=blue class='sized blue'></div><div id=red-frame><div id=red class=sized>Sized</div></div>"
      "<div id=none class='unsized blue'></div>");
  struct Case {
    const char* css;
    bool (*ink)(QColor);
    bool grip, text;
  };
  const Case cases[] = {
      {"#blue", bluish, true, false}, {"#red", reddish, true, true}, {"#none", bluish, false, false}};
  for (int scale : {1, 2}) {
    const QImage image = paint(scale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.css) + " at " + std::to_string(scale * 100) + " %");
      const HL_RECT pad = find(c.css).get_location(ROOT_RELATIVE | PADDING_BOX);
      const QRect corner(scale * (pad.right - 12), scale * (pad.bottom - 12), scale * 12, scale * 12);
      const QRect rest(scale * pad.left, scale * pad.top, scale * (pad.right - pad.left - 14),
                       scale * (pad.bottom - pad.top - 14));
      if (c.grip)
        EXPECT_GT(count(image, corner, c.ink), 6 * scale) << "the grip's lines";
      else
        EXPECT_EQ(count(image, corner, c.ink), 0);
      if (c.text)
        EXPECT_GT(count(image, rest, c.ink), 10 * scale) << "the element's own text";
      else
        EXPECT_EQ(count(image, rest, c.ink), 0) << "only the corner";
    }
  }
  pictures("sizer", 140, 150);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("center_drawing_tests"));
  return RUN_ALL_TESTS();
}
