// Image sliders (detent, values, clicks, tooltips), skinned tabs (scrolling,
// clipping at the scroller, clicks) and the loading panel's faces.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "reader/controls/ctl_message.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/loading_panel.h"
#include "reader/controls/skin_tabs.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

TEST(SliderDetent, BoundsAndValues) {
  SliderDetent d;
  d.logicalMin = -10;
  d.logicalMax = 10;
  d.Update(200);  // c = 12
  EXPECT_EQ(d.low, 47);
  EXPECT_EQ(d.high, 53);
  struct Case {
    int position, value;
  } cases[] = {{0, -10}, {47, 0}, {48, 0}, {53, 0}, {100, 10}, {20, -6}, {80, 6}};
  for (const Case& c : cases) EXPECT_EQ(d.ValueOf(c.position), c.value) << c.position;
  // SetValue's positions: the middle for 0, and back again.
  EXPECT_EQ(d.PositionOf(0), 50);
  for (int v = -10; v <= 10; ++v) EXPECT_EQ(d.ValueOf(d.PositionOf(v)), v) << v;
}

TEST(SliderDetent, TooltipTexts) {
  EXPECT_EQ(SliderTooltipText(-7, 10), QStringLiteral("-0.7"));
  EXPECT_EQ(SliderTooltipText(35, 1), QStringLiteral("35"));
  EXPECT_EQ(SliderTooltipText(-15, 10), QStringLiteral("-1.5"));
}

TEST(ImageSlider, ClicksDragsAndTheDetentSnap) {
  QWidget parent;
  MessageLog log(&parent);
  auto* s = new CClodSliderCtrl(&parent);
  s->setGeometry(0, 0, 216, 24);  // a 200-pixel channel
  s->m_bDetent = true;
  s->SetRange(-10, 10);
  s->UpdateDetent();
  parent.show();
  test::Drain();
  EXPECT_EQ(s->ChannelRect().Width(), 200);
  s->SetValue(0);
  EXPECT_EQ(s->GetPos(), 50);
  EXPECT_EQ(s->GetValue(), 0);
  s->SetValue(10);
  EXPECT_EQ(s->GetPos(), 100);
  // A click left of the channel gives a value below the minimum: clamped.
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(1, 12));
  EXPECT_EQ(s->GetPos(), 0);
  EXPECT_EQ(s->GetValue(), -10);
  // While dragging SetValue is ignored; dragging into the dead zone snaps to
  // its middle.
  s->SetValue(5);
  EXPECT_EQ(s->GetPos(), 0);
  const int x = s->ChannelRect().left + s->ChannelRect().Width() * 52 / 100;
  QMouseEvent move(QEvent::MouseMove, QPointF(x, 12), s->mapToGlobal(QPointF(x, 12)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(s, &move);
  EXPECT_EQ(s->GetPos(), 50);
  EXPECT_EQ(s->OnToolTipNeedText(), QStringLiteral("0"));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(x, 12));
  // The parent heard the moves as WM_HSCROLL, ending with the end of tracking.
  ASSERT_FALSE(log.Of(WM_HSCROLL).empty());
  EXPECT_EQ(LoWord(log.Of(WM_HSCROLL).back().wParam), TB_ENDTRACK);
  // Keys move the slider too.
  s->SetValue(0);
  QTest::keyClick(s, Qt::Key_Right);
  EXPECT_EQ(s->GetPos(), 51);
  QTest::keyClick(s, Qt::Key_End);
  EXPECT_EQ(s->GetValue(), 10);
}

TEST(ImageSlider, PicturesNeedValidSourcesAndTheChannelAParentBackground) {
  QImage strip(28, 14, QImage::Format_ARGB32_Premultiplied);
  strip.fill(QColor(0, 200, 0));
  QWidget parent;
  auto* s = new CPngClodSliderCtrl(&parent);
  s->setGeometry(0, 0, 120, 20);
  s->m_pPng = &strip;
  s->SetChannelSource(2, 5, 1, 5, 2, 5);
  s->SetThumbSource(17, 2, -9, 9);  // refused: no thumb
  EXPECT_FALSE(s->UsesPicture());
  s->SetChannelSource(-1, 5, 1, 5, 2, 5);  // refused: the valid source stays
  s->SetThumbSource(17, 2, 9, 9);
  EXPECT_TRUE(s->UsesPicture());
  // Before message 1104 the system channel shows; after it, the picture's.
  // (The thumb sits at the right end, away from the pixels looked at.)
  s->SetValue(100);
  const int cy = 10;
  const QImage before = test::Render(s);
  EXPECT_NE(before.pixelColor(20, cy), QColor(0, 200, 0));
  const QBrush grey(QColor(50, 50, 50));
  SendParentBkgnd(&grey, &parent, s);
  EXPECT_TRUE(s->HasParentBackground());
  const QImage after = test::Render(s);
  EXPECT_EQ(after.pixelColor(20, cy), QColor(0, 200, 0));
  EXPECT_EQ(after.pixelColor(6, 1), QColor(50, 50, 50));
}

TEST(TabStrip, ScrollerRangeAndClipping) {
  TabStripLayout l;
  l.width = 300;
  l.widths = {100, 100, 100};
  EXPECT_EQ(l.MaxScroll(), 1);  // from tab 1 on, 200 fit in 250
  EXPECT_TRUE(l.ScrollerVisible());
  EXPECT_EQ(l.ScrollerRect(), Rect(260, 3, 280, 18));
  EXPECT_EQ(l.ItemRect(1), Rect(102, 2, 202, 24));
  // Tab 2 starts at 202: 58 pixels before the scroller, clipped there.
  EXPECT_EQ(l.ItemRect(2), Rect(202, 2, 260, 24));
  l.widths = {100, 100, 130, 10};
  // Tab 2 would start 58 before the scroller; tab 3 (at 332) lies behind it.
  EXPECT_TRUE(l.ItemRect(3).IsEmpty());
  l.widths = {100, 100, 70};
  EXPECT_EQ(l.MaxScroll(), 1);
  l.widths = {100, 100, 100};
  l.first = 1;
  EXPECT_TRUE(l.ItemRect(0).IsEmpty());  // scrolled out on the left
  EXPECT_EQ(l.ItemRect(1).left, 2);
  l.widths = {80, 80};
  l.first = 0;
  EXPECT_EQ(l.MaxScroll(), 0);
  EXPECT_FALSE(l.ScrollerVisible());
}

TEST(SkinnedTabs, OverflowShowsTheScrollerAndClicksSelect) {
  QWidget parent;
  MessageLog log(&parent);
  auto* tabs = new CSkinTabCtrl(&parent);
  tabs->setGeometry(0, 0, 300, 100);
  tabs->InitFonts();
  parent.show();
  tabs->InsertItem(0, QStringLiteral("First"));
  tabs->InsertItem(1, QStringLiteral("Second"));
  test::Drain();
  EXPECT_FALSE(tabs->Scroller()->isVisible());
  for (int i = 2; i < 8; ++i) tabs->InsertItem(i, QStringLiteral("Tab number %1").arg(i));
  test::Drain();
  EXPECT_TRUE(tabs->Scroller()->isVisible());
  EXPECT_EQ(tabs->Scroller()->geometry(), QRect(260, 3, 20, 15));
  // A click on the second tab selects it and tells the parent.
  const Rect second = tabs->GetItemRect(1);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(second.left + 10, second.top + 8));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  ASSERT_EQ(log.Of(WM_NOTIFY).size(), 2u);
  EXPECT_EQ(log.Of(WM_NOTIFY)[1].lParam, TCN_SELCHANGE);
  // A click on a tab hidden behind the scroller does nothing.
  int hidden = -1;
  for (int i = 0; i < tabs->GetItemCount() && hidden < 0; ++i)
    if (tabs->GetItemRect(i).IsEmpty() && tabs->Layout().TabRect(i).left < 300) hidden = i;
  ASSERT_GE(hidden, 0);
  const Rect behind = tabs->Layout().TabRect(hidden);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(std::min(behind.left + 5, 299), behind.top + 8));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  // Selecting a tab out of view brings it into view at the next paint.
  tabs->SetCurSel(7);
  tabs->repaint();
  EXPECT_TRUE(tabs->Layout().FullyVisible(7) || tabs->Layout().first == tabs->Layout().MaxScroll());
  EXPECT_FALSE(tabs->GetItemRect(7).IsEmpty());
  EXPECT_EQ(tabs->Scroller()->Pos(), tabs->Layout().first);
  // Keys move the selection.
  tabs->setFocus();
  QTest::keyClick(tabs, Qt::Key_Left);
  EXPECT_EQ(tabs->GetCurSel(), 6);
}

TEST(SkinnedTabs, ScrollerArrowsAndTheirParts) {
  QWidget parent;
  auto* spin = new CTabSpinButtonCtrl(&parent);
  spin->setGeometry(0, 0, 20, 15);
  spin->SetRange(0, 3);
  std::vector<int> scrolled;
  spin->onScroll = [&](int pos) { scrolled.push_back(pos); };
  parent.show();
  test::Drain();
  // Halves: left 0..9 (edges included), right from 10 (its left edge out).
  EXPECT_EQ(spin->PartAt(QPoint(0, 5)), 1);
  EXPECT_EQ(spin->PartAt(QPoint(9, 5)), 1);
  EXPECT_EQ(spin->PartAt(QPoint(10, 5)), 0);
  EXPECT_EQ(spin->PartAt(QPoint(11, 5)), 2);
  EXPECT_EQ(spin->PartAt(QPoint(19, 5)), 2);
  test::MoveMouse(spin, QPoint(4, 5));
  EXPECT_EQ(spin->HotPart(), 1);
  // At the left end the left arrow does nothing; the right one moves on.
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(4, 5));
  EXPECT_TRUE(scrolled.empty());
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(15, 5));
  QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(15, 5));
  EXPECT_EQ(scrolled, (std::vector<int>{1, 2}));
}

// Each arrow is a crisp triangle in its half, inset by 2 and 3 pixels: a
// one-pixel grey outline (the flat side one whole column, no smeared second
// one) around the cream fill, grey all over at its end of the range; both
// arrows the mirror of each other.
TEST(SkinnedTabs, ScrollerArrowsAreCrispTrianglesInTheirHalves) {
  QWidget parent;
  auto* spin = new CTabSpinButtonCtrl(&parent);
  spin->setGeometry(0, 0, 20, 15);
  spin->SetRange(0, 3);  // at the left end: the left arrow is disabled
  const QImage image = test::Render(spin);
  const QColor grey = ToQColor(GetSysColor(COLOR_GRAYTEXT)), cream = ToQColor(0xE9FBFF);
  // Left half 0..9: arrow box x 2..7, y 3..11; tip at (2, 7), flat side x 6.
  // Right half 10..19: arrow box x 12..17; tip at (16, 7), flat side x 12.
  for (int y = 3; y <= 11; ++y) {
    EXPECT_EQ(image.pixelColor(6, y), grey) << "left flat side, row " << y;
    EXPECT_EQ(image.pixelColor(12, y), grey) << "right flat side, row " << y;
    EXPECT_NE(image.pixelColor(7, y), grey) << "one column only, row " << y;
    EXPECT_NE(image.pixelColor(11, y), grey) << "one column only, row " << y;
  }
  struct Case {
    int x, y;
    QColor colour;
  } cases[] = {
      {2, 7, grey},   {16, 7, grey},                   // tips
      {3, 7, grey},   {4, 7, grey},   {5, 7, grey},    // the disabled arrow is grey all over
      {13, 7, cream}, {14, 7, cream}, {15, 7, cream},  // the enabled one is filled
      {13, 6, cream}, {15, 6, grey},  {13, 8, cream}, {15, 8, grey},
      {13, 4, grey},  {12, 3, grey},  {12, 11, grey},  // its slanted edges meet the flat side
  };
  for (const Case& c : cases) EXPECT_EQ(image.pixelColor(c.x, c.y), c.colour) << c.x << "," << c.y;
  EXPECT_NE(image.pixelColor(1, 7), grey) << "nothing left of the left tip";
  EXPECT_NE(image.pixelColor(17, 7), grey) << "nothing right of the right tip";
  // Mirrors: every pixel of the left arrow's outline has its partner on the right.
  for (int y = 3; y <= 11; ++y)
    for (int dx = 0; dx <= 4; ++dx)
      EXPECT_EQ(image.pixelColor(2 + dx, y) == grey,
                image.pixelColor(16 - dx, y) == grey || (image.pixelColor(16 - dx, y) == cream))
          << dx << "," << y;
}

TEST(LoadingPanel, FacesCancelAndReset) {
  test::StagedPack();
  QWidget owner;
  auto* panel = new CLoadingFileInProgressDlg(0, &owner);
  owner.show();
  panel->ShowAndReset(true);
  EXPECT_EQ(panel->Mode(), 0);
  EXPECT_FALSE(panel->ProgressBar()->isVisibleTo(panel));
  EXPECT_TRUE(panel->Animation()->IsPlaying());
  EXPECT_GT(panel->Animation()->FrameCount(), 1);
  // The first report switches to the progress face.
  EXPECT_FALSE(panel->SetProgress(250));
  EXPECT_EQ(panel->Mode(), 1);
  EXPECT_TRUE(panel->ProgressBar()->isVisibleTo(panel));
  EXPECT_EQ(panel->ProgressBar()->value(), 250);
  EXPECT_EQ(panel->ProgressBar()->maximum(), 1000);
  // Cancel makes every later report answer true, until the next reset.
  QTest::mouseClick(panel->CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(panel->SetProgress(300));
  EXPECT_TRUE(panel->SetProgress(400));
  panel->SetMode(7);  // not a face: nothing changes
  EXPECT_EQ(panel->Mode(), 1);
  panel->ShowAndReset(true);
  EXPECT_EQ(panel->Mode(), 0);
  EXPECT_FALSE(panel->IsCancelled());
  EXPECT_FALSE(panel->SetProgress(10));
  panel->ShowAndReset(false);
  EXPECT_FALSE(panel->Animation()->IsPlaying());
}
