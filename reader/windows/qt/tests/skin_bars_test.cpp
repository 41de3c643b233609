// The skinned rebar and status bar of the main window: the rebar is as high
// as its bands' children reach and 4 pixels more, in one row or more, and
// keeps its cached background until the bands change; it paints the
// background its parent hands it with a grip at each band's left, and each
// band's child paints the same background on from where it stands. The
// status bar paints its pattern from its own corner wherever it is placed,
// its children continue the pattern, a resize makes the background again,
// and a background handed to the bar is not taken. Pictures of the real
// bars in English and Polish are saved (build/shots/bars). The compact
// window's volume icon shows on its stripes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <string>
#include <vector>

#include "platform/testing/shots.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/tests/test_app.h"
#include "reader/controls/transp_text.h"
#include "reader/core/testing/language.h"
#include "reader/windows/qt/bars.h"
#include "reader/windows/qt/compact_window.h"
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
// way the bands are laid out; only the bands that show count, and a band
// that would run off the rebar's edge goes to the next row.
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
      {"30 and 26 above 22 on two rows", {30, 26, 22}, 420, {}, 60},
      // Bands 200 wide need 210 each with their grips: the second would
      // pass the edge of 400, so it starts a row of its own, and the third
      // after it again.
      {"a band that would be cut off on a row of its own", {30, 26, 22}, 400, {}, 90},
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
    // Every band stays inside the rebar, the Polish ones' longer texts too.
    for (QWidget* band : {static_cast<QWidget*>(buttons), rebar->GetBandWindow(kBandVolume),
                          rebar->GetBandWindow(kBandSpeed), rebar->GetBandWindow(kBandVoice)}) {
      EXPECT_GE(band->geometry().left(), 0);
      EXPECT_LE(band->geometry().right(), rebar->width() - 1) << band->metaObject()->className();
    }
    // At 200 % (QT_SCALE_FACTOR=2) the picture, taken at the screen's
    // density, sits beside the one at 100 %.
    EXPECT_TRUE(plat::test::SavePicture(
        host.grab().toImage(),
        LECTAVO_SHOT_DIR "/bars/bars_" + std::string(language) + plat::test::ScaleSuffix() + ".png"));
  }
}

// The pictures a high-density screen shows most have drawings of twice the
// pixels: each is exactly twice its picture's size and shows the same
// drawing (scaled down it matches the picture), and a cell drawn from it
// lands where the same cell of the picture does.
TEST(SkinnedBars, TheBarsPicturesHaveSharpDrawingsForHighDensityScreens) {
  const LanguagePack* pack = ctl::test::StagedPack();
  const struct {
    const char* kind;
    int id;
  } pictures[] = {
      // The bars, the caption's mark, the sliders and the status bar's
      // buttons and state square.
      {"png", 218},
      {"png", 219},
      {"png", 220},
      {"png", 571},
      {"png", 246},
      {"png", 503},
      {"png", 505},
      {"png", 223},
      {"png", 224},
      {"png", 228},
      {"png", 229},
      {"png", 247},
      {"png", 486},
      // The compact window's tools, small buttons, sliders, volume icon and
      // speaking indicator; the tabs' close button and document icon.
      {"png", 511},
      {"png", 212},
      {"png", 213},
      {"png", 214},
      {"png", 386},
      {"png", 510},
      {"icon", 547},
  };
  for (const auto& [kind, id] : pictures) {
    SCOPED_TRACE(std::string(kind) + " " + std::to_string(id));
    CPngResource png;
    ASSERT_TRUE(png.LoadAsset(*pack, kind, id));
    const QImage& plain = png.image();
    const QImage& sharp = png.image(2);
    ASSERT_NE(&sharp, &plain) << "no drawing at twice the pixels";
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_EQ(sharp.size(), plain.size() * 2);
    EXPECT_EQ(&png.image(1), &plain) << "a screen of normal density shows the picture";
    const QImage down = sharp.scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
    const QImage base = plain.convertToFormat(QImage::Format_ARGB32);
    double difference = 0;
    for (int y = 0; y < base.height(); ++y)
      for (int x = 0; x < base.width(); ++x) {
        const QColor a = base.pixelColor(x, y), b = down.pixelColor(x, y);
        difference += std::abs(a.alpha() - b.alpha()) + std::abs(a.red() - b.red()) / 4.0;
      }
    EXPECT_LT(difference / (base.width() * base.height()), 24.0) << "not the same drawing";
  }
  // A cell of the buttons bar (the third, 43 x 35 from x 86) drawn from the
  // sharp strip on a high-density picture covers the same logical place.
  CPngResource strip;
  ASSERT_TRUE(strip.Load(246));
  QImage target(2 * 60, 2 * 50, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  target.fill(Qt::transparent);
  {
    QPainter p(&target);
    ASSERT_TRUE(ctl::DrawImageCell(p, strip.image(2), {5, 7}, ctl::Rect::Sized(86, 0, 43, 35)));
  }
  const QImage& sharp = strip.image(2);
  int differing = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 86; ++x)
      if (target.pixel(10 + x, 14 + y) != sharp.pixel(2 * 86 + x, y)) ++differing;
  EXPECT_EQ(differing, 0) << "the cell is not the strip's third";
  // Nothing is drawn outside the cell.
  for (int x = 0; x < target.width(); ++x) EXPECT_EQ(qAlpha(target.pixel(x, 0)), 0);
}

// The compact window's volume icon (picture 214) shows beside the volume
// slider: its light strokes stand out of the dark stripes, where a label
// without a picture cell would show only the stripes.
TEST(SkinnedBars, TheCompactWindowShowsItsVolumeIcon) {
  ctl::test::StagedPack();
  CAppletModel model;
  ReaderWindowsContext context;
  context.applet = &model;
  CKHAppletDlg compact(&model, context);
  compact.show();
  ctl::test::Drain();
  const QImage shot = compact.grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  const QRect icon = compact.VolumeIcon()->geometry();
  ASSERT_EQ(icon.size(), QSize(16, 13));
  int light = 0;
  for (int y = qRound(icon.top() * ratio); y < qRound((icon.bottom() + 1) * ratio); ++y)
    for (int x = qRound(icon.left() * ratio); x < qRound((icon.right() + 1) * ratio); ++x)
      light += shot.pixelColor(x, y).lightness() > 160;
  EXPECT_GT(light, int(30 * ratio * ratio)) << "the speaker's strokes show";
}
