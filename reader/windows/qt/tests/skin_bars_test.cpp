// The skinned rebar and status bar of the main window: the rebar is as high
// as its bands' children reach and 4 pixels more, in one row or more, and
// keeps its cached background until the bands change; it paints the
// background its parent hands it with a grip at each band's left, and each
// band's child paints the same background on from where it stands. The
// status bar paints its pattern from its own corner wherever it is placed,
// its children continue the pattern, a resize makes the background again,
// and a background handed to the bar is not taken. Pictures of the real
// bars in English and Polish are saved (build/shots/bars).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <string>
#include <vector>

#include "platform/testing/shots.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tests/test_app.h"
#include "reader/controls/transp_text.h"
#include "reader/core/testing/language.h"
#include "reader/windows/qt/bars.h"
#include "reader/windows/qt/status_bar.h"

namespace {

// A background with a colour of its own at every place of a 16 x 16 cell, so
// that a pattern shifted by even one pixel shows.
QBrush TellingBrush() {
  QImage cell(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) cell.setPixel(x, y, qRgb(x * 16, y * 16, 128 + ((x + y) & 1) * 64));
  return QBrush(cell);
}

// The colour `brush` has at (x, y) with its origin at (0, 0).
QRgb BrushAt(const QBrush& brush, int x, int y) {
  const QImage& image = brush.textureImage();
  return image.pixel(x % image.width(), y % image.height()) | 0xFF000000u;
}

// A parent that paints a brush and hands it to its child bar (message 1104),
// as the main window does with its stripes.
class Host : public QWidget {
 public:
  explicit Host(QBrush brush) : brush_(std::move(brush)) { resize(700, 300); }
  const QBrush& Brush() const { return brush_; }
  void HandTo(QWidget* child) { ctl::SendParentBkgnd(&brush_, this, child); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), brush_);
  }

 private:
  QBrush brush_;
};

// A band's child with nothing on it but the background, `height` high.
CBandDialog* PlainBand(QWidget* rebar, int width, int height) {
  auto* band = new CBandDialog(rebar);
  band->resize(width, height);
  band->setMinimumSize(width, height);
  return band;
}

}  // namespace

// The rebar's height is the reach of its bands' children plus 4, whichever
// way the bands are laid out; only the bands that show count.
TEST(SkinnedReBar, ItIsAsHighAsItsBandsChildrenReachAndFourPixelsMore) {
  ctl::test::StagedPack();
  const struct Case {
    const char* what;
    std::vector<int> heights;  // the children of bands 1, 2, ...
    int rebarWidth;
    std::vector<int> hidden;  // band ids
    int height;
  } cases[] = {
      {"30 and 26 on one row", {30, 26}, 600, {}, 34},
      {"one band of 22", {22}, 600, {}, 26},
      {"30 and 26 above 22 on two rows", {30, 26, 22}, 400, {}, 60},
      {"the higher band hidden", {30, 26}, 600, {kBandButtons}, 30},
      {"every band hidden", {30, 26}, 600, {kBandButtons, kBandVolume}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMainWindowModel model;
    CContextMenuReBar rebar(&model, nullptr);
    rebar.resize(c.rebarWidth, 10);
    for (size_t i = 0; i < c.heights.size(); ++i)
      rebar.AddBand(PlainBand(&rebar, 200, c.heights[i]), int(i) + 1);
    for (int id : c.hidden) model.Bars().ShowBand(id, false);
    EXPECT_EQ(rebar.Layout(c.rebarWidth), c.height);
    EXPECT_EQ(rebar.height(), c.height) << "the rebar keeps that height";
    EXPECT_EQ(rebar.width(), c.rebarWidth);
  }
}

// The cached background lasts until the bands change: RBN_AUTOSIZE drops
// it, RBN_CHILDSIZE drops it and takes a child's new height; a resize drops
// it too, and the next paint makes it again.
TEST(SkinnedReBar, TheCachedBackgroundIsMadeAgainAfterTheBandsChange) {
  ctl::test::StagedPack();
  Host host(TellingBrush());
  CMainWindowModel model;
  auto* rebar = new CContextMenuReBar(&model, &host);
  CBandDialog* first = PlainBand(rebar, 200, 30);
  rebar->AddBand(first, kBandButtons);
  rebar->AddBand(PlainBand(rebar, 200, 26), kBandVolume);
  rebar->setGeometry(0, 0, 600, rebar->Layout(600));
  host.HandTo(rebar);
  ctl::test::Render(&host);
  EXPECT_TRUE(rebar->HasCachedBackground());
  const struct Step {
    const char* what;
    std::function<void()> change;
    int height;
  } steps[] = {
      {"RBN_AUTOSIZE", [&] { EXPECT_EQ(rebar->OnReBarNotify(kRbnAutoSize), 0); }, 34},
      {"a child grows, RBN_CHILDSIZE",
       [&] {
         first->resize(200, 40);
         EXPECT_EQ(rebar->OnReBarNotify(kRbnChildSize), 0);
       },
       44},
      {"RBN_HEIGHTCHANGE", [&] { EXPECT_EQ(rebar->OnReBarNotify(kRbnHeightChange), 0); }, 44},
      {"a resize", [&] { rebar->resize(500, 44); }, 44},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_FALSE(rebar->HasCachedBackground());
    EXPECT_EQ(rebar->height(), s.height);
    ctl::test::Render(&host);
    EXPECT_TRUE(rebar->HasCachedBackground());
  }
}

// On the screen: the rebar shows its parent's background as if the parent
// painted it there, bands' children included, except for a grip at each
// band's left edge, centred in the band's height.
TEST(SkinnedReBar, TheParentsBackgroundRunsOnUnderTheBandsWithAGripAtEachBand) {
  ctl::test::StagedPack();
  Host host(TellingBrush());
  CMainWindowModel model;
  auto* rebar = new CContextMenuReBar(&model, &host);
  rebar->AddBand(PlainBand(rebar, 150, 30), kBandButtons);
  rebar->AddBand(PlainBand(rebar, 150, 26), kBandVolume);
  rebar->AddBand(PlainBand(rebar, 150, 22), kBandSpeed);
  rebar->move(13, 21);  // an odd place: the brush must follow it
  rebar->resize(420, rebar->Layout(420));
  rebar->Layout(420);
  host.HandTo(rebar);
  ASSERT_TRUE(rebar->ParentBackground().IsSet());
  const QImage picture = ctl::test::Render(&host);
  CPngResource grip;
  ASSERT_TRUE(grip.Load(216));
  const QImage& gripImage = grip.image();

  // What the screen must show: the parent's background, with the grip over
  // it left of each band's child, centred on the band (a pixel above and
  // below the child).
  QImage expected(picture.size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&expected);
    p.fillRect(expected.rect(), host.Brush());
    for (int id : {kBandButtons, kBandVolume, kBandSpeed}) {
      const QRect child = rebar->GetBandWindow(id)->geometry().translated(rebar->pos());
      const int bandHeight = child.height() + 2;
      p.drawImage(child.left() - 7, child.top() - 1 + (bandHeight - gripImage.height()) / 2, gripImage);
    }
  }
  ASSERT_EQ(rebar->GetBandWindow(kBandVolume)->x(), 8 + 150 + 2 + 8) << "the second band follows the first";
  int gripPixels = 0;
  const QRect area = rebar->geometry();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb want = expected.pixel(x, y) | 0xFF000000u;
      ASSERT_EQ(picture.pixel(x, y) | 0xFF000000u, want) << x << "," << y;
      if (want != BrushAt(host.Brush(), x, y)) ++gripPixels;
    }
  EXPECT_GT(gripPixels, 3 * 20) << "three grips were drawn";
}

// The status bar paints its pattern from its own top-left corner wherever
// it stands, and a child shows the pattern on from its place in the bar; a
// background handed to the bar is not taken; a resize makes the background
// again from the pattern on the next paint.
TEST(SkinnedStatusBar, ItsPatternStartsAtItsCornerAndRunsOnUnderItsChildren) {
  ctl::test::StagedPack();
  Host host(TellingBrush());
  auto* bar = new CSkinStatusBar(&host);
  bar->setGeometry(7, 219, 400, 26);
  auto* child = new CTranspStaticText(bar);
  child->setGeometry(53, 5, 40, 14);
  bar->HandBackgroundTo(child);
  host.HandTo(bar);  // accepted and not taken
  const QBrush& pattern = bar->PatternBrush();
  ASSERT_EQ(pattern.textureImage().size(), QSize(8, 26)) << "picture 497";
  for (int width : {400, 611}) {
    SCOPED_TRACE(width);
    bar->resize(width, 26);
    EXPECT_FALSE(bar->HasCachedBackground());
    const QImage picture = ctl::test::Render(&host);
    EXPECT_TRUE(bar->HasCachedBackground());
    for (int y = 0; y < 26; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(picture.pixel(bar->x() + x, bar->y() + y) | 0xFF000000u, BrushAt(pattern, x, y))
            << x << "," << y << (child->geometry().contains(x, y) ? " (under the child)" : "");
  }
}

// The real bars, as the main window puts them together, in English and
// Polish: the status bar's children continue its pattern, the rebar's
// children the window's stripes; pictures for looking at them.
TEST(SkinnedBars, PicturesOfTheRealBarsInEnglishAndPolish) {
  ctl::test::StagedPack();
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    CStripeBrush stripes;
    stripes.SetRect(ctl::Rect(0, 0, 760, 200));
    Host host(stripes.Brush());
    CMainWindowModel model;
    auto* rebar = new CContextMenuReBar(&model, &host);
    auto* buttons = new CButtonsBarDlg(nullptr, rebar);
    rebar->AddBand(buttons, kBandButtons);
    rebar->AddBand(new CTarnMainSliders(nullptr, rebar), kBandVolume);
    rebar->AddBand(new CSpeedBarDlg(nullptr, rebar), kBandSpeed);
    rebar->AddBand(new CVoiceBarDlg(nullptr, rebar), kBandVoice);
    rebar->move(4, 4);
    rebar->resize(752, rebar->Layout(752));
    rebar->Layout(752);
    host.HandTo(rebar);
    auto* status = new CTarnMainStatusBar(&model, &host);
    status->setGeometry(4, 170, 752, kStatusBarHeight);
    host.resize(760, 200);
    const QImage picture = ctl::test::Render(&host);
    // Along the buttons bar's top, above its buttons, the window's stripes run on.
    const QRect gap = buttons->geometry().translated(rebar->pos()).adjusted(0, 0, 0, -buttons->height() + 2);
    for (int x = gap.left(); x < gap.right(); ++x)
      EXPECT_EQ(picture.pixel(x, gap.top()) | 0xFF000000u, BrushAt(host.Brush(), x, gap.top())) << x;
    // The percent label shows "0 %" at its right; its left part is the bar's.
    const QRect label = status->PercentLabel()->geometry();
    for (int y = 1; y < label.height(); ++y)
      EXPECT_EQ(picture.pixel(status->x() + label.left() + 2, status->y() + label.top() + y) | 0xFF000000u,
                BrushAt(status->PatternBrush(), label.left() + 2, label.top() + y))
          << y;
    EXPECT_TRUE(
        plat::test::SavePicture(picture, LECTAVO_SHOT_DIR "/bars/bars_" + std::string(language) + ".png"));
  }
}
