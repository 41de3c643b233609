// Image-strip buttons, tool buttons, styled image buttons, hyperlinks and
// transparent labels: their state rules and what clicks and keys send.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>

#include "reader/controls/ctl_message.h"
#include "reader/controls/drawing.h"
#include "reader/controls/hyperlink.h"
#include "reader/controls/image_buttons.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/tests/test_app.h"
#include "reader/controls/tool_button.h"
#include "reader/controls/transp_text.h"

using namespace ctl;

namespace {

// A strip of two 10 x 10 cells per row, five rows: every pixel opaque grey
// except a magenta left half in row 0 (transparent in a keyed strip).
QImage KeyedStrip() {
  QImage strip(20, 50, QImage::Format_RGB32);
  strip.fill(QColor(90, 90, 90));
  QPainter p(&strip);
  p.fillRect(0, 0, 5, 10, QColor(255, 0, 255));
  return strip;
}

std::vector<WPARAM> Commands(const MessageLog& log) {
  std::vector<WPARAM> out;
  for (const auto& e : log.Of(WM_COMMAND)) out.push_back(e.wParam);
  return out;
}

}  // namespace

TEST(ImageStripButtons, LayoutAndColumnAreCheckedBeforeTheyAreKept) {
  const QImage strip = KeyedStrip();
  CBmpButton b;
  EXPECT_EQ(b.SetColumn(0), -1);  // no image yet
  b.m_pImage = &strip;
  EXPECT_EQ(b.SetColumn(0), -1);  // no layout yet
  EXPECT_EQ(b.SetFrameLayout(10, 10, 10, 10, 3), 0);
  EXPECT_EQ(b.SetFrameLayout(10, 14, 15, 14, 3), -1);  // column narrower than the cell
  EXPECT_EQ(b.SetFrameLayout(10, 9, 10, 10, 3), -1);   // pitch smaller than the cell
  EXPECT_EQ(b.m_nCellWidth, 10);                       // the previous layout stays
  EXPECT_EQ(b.SetColumn(15), -1);                      // past the strip's right edge
  EXPECT_FALSE(b.IsOwnerDrawn());
  EXPECT_EQ(b.SetColumn(10), 0);
  EXPECT_TRUE(b.IsOwnerDrawn());
  b.SizeToCell(true);
  EXPECT_EQ(b.size(), QSize(10, 10));
}

TEST(ImageStripButtons, RowsByStateModeAndToggle) {
  const QImage strip = KeyedStrip();
  QWidget parent;
  CPngButton& b = *new CPngButton(&parent);
  b.m_pPng = &strip;
  b.SetFrameLayout(10, 10, 10, 10, 3);
  b.SetColumn(0);
  struct Case {
    int mode;
    bool toggle, checked, hover, down, enabled;
    std::vector<int> rows;
  } cases[] = {
      {3, false, false, false, false, false, {3}},  // disabled: row 3 in every mode
      {1, false, false, true, true, false, {3}},    {1, false, false, true, true, true, {0}},
      {2, false, false, false, false, true, {0}},   {2, false, false, true, true, true, {1}},
      {2, false, false, false, true, true, {}},  // pressed, no hover: only the background
      {2, true, true, false, false, true, {1}},     {3, false, false, false, false, true, {0}},
      {3, false, false, true, false, true, {0, 2}}, {3, false, false, true, true, true, {2, 1}},
      {3, false, false, false, true, true, {}},     {3, true, false, false, false, true, {0}},
      {3, true, true, false, false, true, {3}},     {3, true, true, true, false, true, {4}},
      {3, true, false, true, false, true, {2}},     {3, true, true, true, true, true, {1}},
      {4, false, false, false, false, true, {}},  // any other mode draws no cell
  };
  for (const Case& c : cases) {
    b.m_nStateMode = c.mode;
    b.m_bToggle = c.toggle;
    b.m_bChecked = c.checked;
    b.setEnabled(c.enabled);
    b.setDown(c.down);
    // A PNG button reads no key colour: hover covers the whole cell.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    if (c.hover) test::MoveMouse(&b, QPoint(2, 2));
    // Disabled buttons get no mouse events; their state shows no hover.
    if (c.enabled) {
      EXPECT_EQ(b.IsHover(), c.hover) << c.mode << c.toggle << c.checked << c.hover << c.down;
    }
    EXPECT_EQ(b.RowsToDraw(), c.rows) << c.mode << c.toggle << c.checked << c.hover << c.down << c.enabled;
  }
}

TEST(ImageStripButtons, TransparentPixelsAreNotTheButton) {
  const QImage strip = KeyedStrip();
  QWidget parent;
  MessageLog log(&parent);
  auto* b = new CBmpButton(&parent);
  SetCtlId(b, 1017);
  b->m_pImage = &strip;
  b->SetFrameLayout(10, 10, 10, 10, 3);
  b->SetColumn(0);
  b->SizeToCell(true);
  parent.show();
  test::Drain();
  // Over magenta: no hover; a double click there is ignored entirely.
  QTest::mouseMove(b, QPoint(2, 5));
  EXPECT_FALSE(b->IsHover());
  const bool checked = b->m_bChecked;
  QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(2, 5));
  EXPECT_TRUE(log.Of(WM_COMMAND).empty() ||
              std::none_of(log.entries.begin(), log.entries.end(),
                           [](const auto& e) { return HiWord(e.wParam) == BN_DOUBLECLICKED; }));
  // Over the grey half: hover; a click sends BN_CLICKED with the id, and the
  // press flips the check.
  log.entries.clear();
  QTest::mouseMove(b, QPoint(7, 5));
  EXPECT_TRUE(b->IsHover());
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, 5));
  EXPECT_EQ(Commands(log), std::vector<WPARAM>{MakeWParam(1017, BN_CLICKED)});
  EXPECT_NE(b->m_bChecked, checked);
  log.entries.clear();
  QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(7, 5));
  ASSERT_FALSE(log.Of(WM_COMMAND).empty());
  EXPECT_EQ(log.Of(WM_COMMAND)[0].wParam, MakeWParam(1017, BN_DOUBLECLICKED));
  // Automatic toggling off: the press leaves the check alone.
  b->m_bAutoToggleOff = true;
  const bool before = b->m_bChecked;
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(7, 5));
  EXPECT_EQ(b->m_bChecked, before);
}

TEST(ToolButton, RowsChecksAndSizes) {
  QImage icons(46, 23, QImage::Format_ARGB32_Premultiplied);
  icons.fill(Qt::white);
  QWidget parent;
  MessageLog log(&parent);
  auto* b = new CToolButton(&parent);
  SetCtlId(b, 1114);
  b->m_pImage = &icons;
  b->m_nIconWidth = b->m_nIconHeight = 23;
  b->m_bShowCaption = false;
  b->SizeToContent();
  EXPECT_EQ(b->size(), QSize(31, 31));
  EXPECT_EQ(b->RowCount(), 3);
  EXPECT_EQ(b->GetCheck(), -1);
  EXPECT_EQ(b->SetCheck(true, false), 0);  // not checkable: ignored
  EXPECT_EQ(b->GetCheck(), -1);
  b->m_nCheckedIconX = 23;
  b->SetCheckable(true, false);
  b->BuildStateImages();
  EXPECT_EQ(b->StateImages().height(), 31 * 6);
  struct Case {
    bool checked, hot, down, enabled;
    int row;
  } cases[] = {
      {false, false, false, true, 0}, {true, false, false, true, 3},  // checked, away: the disabled row
      {true, true, false, true, 5},   {true, true, true, true, 4},     {false, true, false, true, 2},
      {false, true, true, true, 1},   {false, false, false, false, 3},
  };
  parent.show();
  test::Drain();
  for (const Case& c : cases) {
    b->SetCheck(c.checked, false);
    b->setEnabled(c.enabled);
    b->setDown(c.down);
    if (c.hot) {
      QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
      QApplication::sendEvent(b, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(b, &leave);
    }
    EXPECT_EQ(b->CurrentRow(), c.row) << c.checked << c.hot << c.down << c.enabled;
  }
  b->setDown(false);
  b->setEnabled(true);
  // A click toggles the check and reaches the parent.
  b->SetCheck(false, false);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(Commands(log), std::vector<WPARAM>{MakeWParam(1114, BN_CLICKED)});
  // Without image and caption it is a plain push button.
  CToolButton plain;
  plain.SizeToContent();
  EXPECT_FALSE(plain.IsOwnerDrawn());
}

TEST(ToolButton, ParentBackgroundFillsEveryRow) {
  QImage icons(23, 23, QImage::Format_ARGB32_Premultiplied);
  icons.fill(Qt::transparent);
  QWidget parent;
  auto* b = new CToolButton(&parent);
  b->m_pImage = &icons;
  b->m_nIconWidth = b->m_nIconHeight = 23;
  b->m_bShowCaption = false;
  b->SizeToContent();
  const QBrush red(QColor(200, 0, 0));
  SendParentBkgnd(&red, &parent, b);
  const QImage& rows = b->StateImages();
  EXPECT_EQ(rows.pixelColor(1, 1), QColor(200, 0, 0));             // row 0
  EXPECT_EQ(rows.pixelColor(1, 31 + 30), QColor(200, 0, 0));       // row 1, outside the frame
  EXPECT_NE(rows.pixelColor(10, 2 * 31 + 10), QColor(200, 0, 0));  // row 2: the hot gradient
}

TEST(StyledImageButton, ThemeStatesAndPicturePlacement) {
  QWidget parent;
  auto* b = new CImageButtonWithStyle(&parent);
  b->SetBitmap(QImage(16, 12, QImage::Format_ARGB32));
  b->resize(60, 30);
  parent.show();
  test::Drain();
  QEvent leave(QEvent::Leave);  // wherever the pointer was
  QApplication::sendEvent(b, &leave);
  b->clearFocus();  // the only control of its window takes the focus
  EXPECT_EQ(b->ThemeState(), 1);
  b->SetDefault(true);
  EXPECT_EQ(b->ThemeState(), 5);
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QApplication::sendEvent(b, &enter);
  EXPECT_EQ(b->ThemeState(), 2);
  b->setDown(true);
  EXPECT_EQ(b->ThemeState(), 3);
  b->setEnabled(false);
  EXPECT_EQ(b->ThemeState(), 4);
  // Inset 4 x 3; centred unless BS_LEFT / BS_RIGHT / BS_TOP / BS_BOTTOM.
  struct Case {
    DWORD style;
    Rect rect;
  } cases[] = {{0, Rect::Sized(22, 9, 16, 12)},
               {BS_LEFT, Rect::Sized(4, 9, 16, 12)},
               {BS_RIGHT, Rect::Sized(40, 9, 16, 12)},
               {BS_TOP, Rect::Sized(22, 3, 16, 12)},
               {BS_BOTTOM, Rect::Sized(22, 15, 16, 12)}};
  for (const Case& c : cases) {
    b->SetButtonStyle(c.style);
    EXPECT_EQ(b->PictureRect(60, 30), c.rect) << c.style;
  }
  // Narrower than the picture: at the left edge.
  b->SetButtonStyle(0);
  EXPECT_EQ(b->PictureRect(20, 30).left, 4);
}

TEST(Hyperlink, UnderlineFlagsFittingAndClicks) {
  QWidget parent;
  MessageLog log(&parent);
  auto* plain = new CHyperlinkStatic(&parent);
  plain->setText(QStringLiteral("A link"));
  plain->Init(0);
  EXPECT_FALSE(plain->IsUnderlinedNow());
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QApplication::sendEvent(plain, &enter);
  EXPECT_TRUE(plain->IsUnderlinedNow());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(plain, &leave);
  EXPECT_FALSE(plain->IsUnderlinedNow());
  auto* always = new CHyperlinkStatic(&parent);
  always->Init(kLinkAlwaysUnderlined);
  EXPECT_TRUE(always->IsUnderlinedNow());
  auto* never = new CHyperlinkStatic(&parent);
  never->Init(kLinkNoUnderline | kLinkAlwaysUnderlined);
  QApplication::sendEvent(never, &enter);
  EXPECT_FALSE(never->IsUnderlinedNow());

  // Fitted to at most two lines: a text of three lines is two lines high.
  auto* fitted = new CHyperlinkStatic(&parent);
  fitted->resize(120, 20);
  fitted->setText(QStringLiteral("One two three four five six seven eight nine ten eleven twelve"));
  fitted->SetFit(true, 2);
  fitted->Init(0);
  const int line =
      MeasureText(fitted->font(), QStringLiteral("one line"), Rect(0, 0, 120, 100), DT_SINGLELINE).Height();
  EXPECT_EQ(fitted->height(), 2 * line);
  EXPECT_EQ(fitted->LinesInUse(), 2);
  EXPECT_TRUE(fitted->Format() & DT_END_ELLIPSIS);
  // Narrower than twenty w: widened.
  EXPECT_GE(fitted->width(), MeasureText(fitted->font(), QStringLiteral("wwwwwwwwwwwwwwwwwwww"),
                                         Rect(0, 0, 999, 99), DT_SINGLELINE)
                                 .Width());

  // A click reaches the parent only with the notify switch on.
  SetCtlId(plain, 1075);
  plain->resize(60, 16);
  parent.show();
  test::Drain();
  QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(log.Of(WM_COMMAND).empty());
  plain->SetNotify(true);
  QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Commands(log), std::vector<WPARAM>{MakeWParam(1075, 0)});
}

TEST(TransparentText, InvisibleUntilColouredAndAlignmentTakesOnlyKnownValues) {
  QWidget parent;
  auto* label = new CTranspStaticText(&parent);
  label->resize(80, 16);
  label->SetText(QStringLiteral("Reading"));
  auto visiblePixels = [&] {
    const QImage image = test::Render(label);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
  };
  EXPECT_EQ(visiblePixels(), 0);
  label->PrepareGraphics();
  EXPECT_EQ(visiblePixels(), 0);  // the brush is still transparent
  label->SetTextColor(RGB(255, 255, 255));
  EXPECT_GT(visiblePixels(), 0);
  EXPECT_EQ(label->TextColour(), QColor(255, 255, 255, 255));
  label->SetAlignment(2);
  label->SetAlignment(3);
  EXPECT_EQ(label->Alignment(), 2);
}

TEST(StripeBrush, BuildsOnceForTheSameRectangleAndNeverForAnEmptyOne) {
  test::StagedPack();
  CStripeBrush brush;
  brush.SetRect(Rect(0, 0, 0, 0));
  EXPECT_EQ(brush.BuildCount(), 0);
  brush.SetRect(Rect(0, 0, 100, 50));
  brush.SetRect(Rect(0, 0, 100, 50));
  EXPECT_EQ(brush.BuildCount(), 1);
  EXPECT_FALSE(brush.Brush().textureImage().isNull());
  brush.SetRect(Rect(0, 0, 120, 50));
  EXPECT_EQ(brush.BuildCount(), 2);
}
