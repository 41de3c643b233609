// The skinned menus and captions on a screen of 200 % (QT_SCALE_FACTOR=2,
// set before the test program's application starts): a popup is painted at
// twice the pixels, and its icons come from the icon strip's sharp drawing
// (248@2x.png) with the PNG strip and with the bitmap lists alike, not from
// the 16-pixel cells blown up; a dialog's caption buttons come from the
// caption strips' sharp drawings (512@2x.png, 514@2x.png) the same way, and
// a picture slider's thumb, a picture button's cell (the compact window's
// small buttons, 212@2x.png), a label's picture cell (the status square) and
// the tabs' icons from their sharp drawings.
// Pictures of both go to build/shots/menus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <string>

#include "platform/testing/shots.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/image_buttons.h"
#include "reader/controls/image_list.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/png_resource.h"
#include "reader/controls/skin_tabs.h"
#include "reader/controls/tests/test_app.h"
#include "reader/controls/transp_text.h"

using namespace ctl;

namespace {

[[maybe_unused]] const bool kScaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

constexpr char kMenus[] = R"(<menus><menu id="9">
  <item id="201" text="&amp;Nowy dokument"/>
  <item id="202" text="&amp;Otwórz..."/>
  <item id="203" text="&amp;Zapisz jako tekst"/>
</menu></menus>)";

// A fixture picture of `logical` size filled green, and its sharp drawing
// with the cell `checked` (in logical pixels) a checkerboard of single red
// and blue pixels: the checkerboard survives only if the sharp drawing is
// drawn one of its pixels to each pixel of the screen.
struct CheckedPicture {
  QImage plain, sharp;
  CheckedPicture(QSize logical, const QRect& checked) {
    plain = QImage(logical, QImage::Format_ARGB32_Premultiplied);
    plain.fill(QColor(0, 200, 0));
    sharp = QImage(logical * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(QColor(0, 200, 0));
    for (int y = checked.top() * 2; y <= checked.bottom() * 2 + 1; ++y)
      for (int x = checked.left() * 2; x <= checked.right() * 2 + 1; ++x)
        sharp.setPixelColor(x, y, (x + y) % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    sharp.setDevicePixelRatio(2);
  }
};

// The share of the pixels of `area` (in the shot's pixels) that are red
// beside blue or blue beside red: 1 where a checkerboard is drawn pixel for
// pixel, near 0 where it is blurred.
double Alternating(const QImage& shot, const QRect& area) {
  int checked = 0, alternating = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = shot.pixelColor(x, y), next = shot.pixelColor(x + 1, y);
      ++checked;
      alternating += (c == QColor(255, 0, 0) && next == QColor(0, 0, 255)) ||
                     (c == QColor(0, 0, 255) && next == QColor(255, 0, 0));
    }
  return checked ? double(alternating) / checked : 0;
}

// The cell `logical` (in the strip's logical pixels) of the sharp drawing
// of PNG `id`, in its twice as many pixels.
QImage SharpCell(int id, const QRect& logical) {
  const QImage strip(QString::fromStdString(std::string(LECTAVO_STAGE_LANG) + "/common/png/" +
                                            std::to_string(id) + "@2x.png"));
  EXPECT_FALSE(strip.isNull()) << "the sharp drawing of " << id << " is drawn";
  return strip.copy(logical.x() * 2, logical.y() * 2, logical.width() * 2, logical.height() * 2)
      .convertToFormat(QImage::Format_ARGB32);
}

// Cell `index` of the first row of the sharp icon strip: 32 x 32 pixels.
QImage SharpCell(int index) { return SharpCell(248, QRect(index * 16, 0, 16, 16)); }

// The share of the cell's opaque pixels that `shot` shows unchanged, at the
// place within `area` (in the shot's pixels) where most of them match.
double BestMatch(const QImage& shot, const QImage& cell, const QRect& area) {
  int opaque = 0;
  for (int y = 0; y < cell.height(); ++y)
    for (int x = 0; x < cell.width(); ++x) opaque += qAlpha(cell.pixel(x, y)) == 255;
  if (opaque == 0) return 0;
  int best = 0;
  for (int top = area.top(); top + cell.height() <= area.bottom() + 1; ++top)
    for (int left = area.left(); left + cell.width() <= area.right() + 1; ++left) {
      int same = 0;
      for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
          const QRgb c = cell.pixel(x, y);
          if (qAlpha(c) == 255 && (shot.pixel(left + x, top + y) & 0xFFFFFF) == (c & 0xFFFFFF)) ++same;
        }
      best = std::max(best, same);
    }
  return double(best) / opaque;
}

}  // namespace

TEST(MenusAt200Percent, PopupsPaintTheirIconsFromTheSharpDrawing) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "the test runs at 200 %";
  test::StagedPack();
  // Cells 0, 1 and 2 of the strip: new, open, save.
  const uint16_t description[] = {248, 16, 16, 201, 202, 203, 0};
  for (int theme : {13, 2}) {
    SCOPED_TRACE(theme);
    SelectMenuTheme(theme);
    QWidget owner;
    CNewMenu menu;
    ASSERT_TRUE(menu.LoadMenuFromHandle(LoadMenuFromXml(kMenus, 9)));
    menu.m_bIsPopupMenu = 1;
    ASSERT_TRUE(menu.LoadToolBarIcons(description, RGB(192, 192, 192)));
    CNewMenuPopup popup(&menu, &owner);
    popup.popup(QPoint(10, 10));
    test::Drain();
    const QPixmap shot = popup.grab();
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), 2.0);
    const QImage image = shot.toImage();
    const QList<QAction*> actions = popup.actions();
    ASSERT_EQ(actions.size(), 3);
    for (int i = 0; i < 3; ++i) {
      const QRect item = popup.actionGeometry(actions[i]);
      // The icon column, in the shot's pixels.
      const QRect area(item.left() * 2, item.top() * 2, 48 * 2, item.height() * 2);
      EXPECT_GE(BestMatch(image, SharpCell(i), area), 0.98) << "icon " << i << " drawn sharp";
    }
    EXPECT_TRUE(plat::test::SavePicture(
        image, LECTAVO_SHOT_DIR "/menus/hidpi_theme_" + std::to_string(theme) + ".png"));
    popup.close();
    test::Drain();
  }
  SelectMenuTheme(13);
}

// A dialog's and a tool window's caption at 200 %: the close button is the
// caption strip's sharp cell, pixel for pixel where that cell is opaque.
TEST(CaptionsAt200Percent, TheCaptionButtonsComeFromTheSharpDrawing) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "the test runs at 200 %";
  test::StagedPack();
  const struct {
    DWORD exStyle;
    int strip;
    QRect closeCell;  // the normal close cell, in the strip's logical pixels
    const char* picture;
  } cases[] = {{0, 512, QRect(54, 0, 26, 16), "hidpi_caption"},
               {WS_EX_TOOLWINDOW, 514, QRect(28, 0, 14, 14), "hidpi_tool_caption"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strip);
    CGradDialog dialog(100, nullptr);
    dialog.SetWindowStyle(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, c.exStyle);
    dialog.resize(300, 120);
    dialog.setWindowTitle(QStringLiteral("Ustawienia"));
    dialog.show();
    test::Drain();
    const QPixmap shot = dialog.grab();
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), 2.0);
    const QImage image = shot.toImage();
    const Rect close = dialog.CaptionButton(kCaptionClose).GetRect();
    ASSERT_EQ(close.Width(), c.closeCell.width());
    // The button's place, in the shot's pixels, with a pixel of slack.
    const QRect area(close.left * 2 - 2, close.top * 2 - 2, close.Width() * 2 + 4, close.Height() * 2 + 4);
    EXPECT_GE(BestMatch(image, SharpCell(c.strip, c.closeCell), area), 0.98)
        << "the close button drawn sharp";
    EXPECT_TRUE(plat::test::SavePicture(image, LECTAVO_SHOT_DIR "/menus/" + std::string(c.picture) + ".png"));
    dialog.hide();
    test::Drain();
  }
}

// A picture slider at 200 % with a sharp drawing beside its strip: the thumb
// comes from the sharp drawing, one device pixel of it to each pixel of the
// screen (a checkerboard of single pixels stays one), not from the strip.
TEST(SlidersAt200Percent, TheThumbComesFromTheSharpDrawingPixelForPixel) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "the test runs at 200 %";
  QImage strip(28, 14, QImage::Format_ARGB32_Premultiplied);
  strip.fill(QColor(0, 200, 0));
  QImage sharp(56, 28, QImage::Format_ARGB32_Premultiplied);
  sharp.fill(QColor(0, 200, 0));
  for (int y = 0; y < 28; ++y)
    for (int x = 34; x < 52; ++x)
      sharp.setPixelColor(x, y, (x + y) % 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
  sharp.setDevicePixelRatio(2);
  QWidget window;
  window.resize(140, 30);
  auto* slider = new CPngClodSliderCtrl(&window);
  slider->setGeometry(10, 5, 120, 20);
  slider->m_pPng = &strip;
  slider->m_pSharpPng = &sharp;
  slider->SetChannelSource(2, 5, 1, 5, 2, 5);
  slider->SetThumbSource(17, 2, 9, 9);
  slider->SetValue(50);
  window.show();
  test::Drain();
  const QImage shot = slider->grab().toImage();
  ASSERT_EQ(shot.width(), 240) << "drawn at twice the pixels";
  const Rect thumb = slider->ThumbRect();
  const int left = (thumb.left + thumb.Width() / 2 - 4) * 2, top = (thumb.top + thumb.Height() / 2 - 4) * 2;
  EXPECT_EQ(Alternating(shot, QRect(left + 2, top + 2, 14, 14)), 1.0)
      << "the thumb's pixels are the sharp drawing's own";
}

// The compact window's small buttons at 200 %: a picture button composes its
// cell at the screen's density from the strip's sharp drawing. With the
// skin's own strip (212 and 212@2x) each button is the sharp cell where that
// cell is opaque; with a fixture strip whose sharp cell is a checkerboard,
// every pixel of the cell is the drawing's own.
TEST(CaptionsAt200Percent, TheSmallButtonsComeFromTheSharpDrawing) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "the test runs at 200 %";
  test::StagedPack();
  CPngResource skin;
  ASSERT_TRUE(skin.Load(212));
  ASSERT_NE(&skin.image(2), &skin.image()) << "the small buttons have a sharp drawing";
  QWidget window;
  window.resize(100, 40);
  window.setAutoFillBackground(true);
  auto* button = new CPngButton(&window);
  button->m_pPng = &skin.image();
  button->m_pSharpPng = &skin.image(2);
  button->move(10, 10);
  window.show();
  // The compact window's layout: rows 22 apart, 15 x 14 cells in columns of
  // the button's width.
  const struct {
    int column, width;
    const char* name;
  } buttons[] = {{0, 21, "minimize"}, {45, 21, "main"}, {67, 21, "close"}, {93, 15, "pin"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    ASSERT_EQ(button->SetFrameLayout(b.width, 22, 15, 14, 3), 0);
    ASSERT_EQ(button->SetColumn(b.column), 0);
    button->SizeToCell(true);
    button->update();
    test::Drain();
    const QPixmap shot = button->grab();
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), 2.0);
    EXPECT_GE(BestMatch(shot.toImage(), SharpCell(212, QRect(b.column, 0, 15, 14)), QRect(0, 0, 30, 28)),
              0.98)
        << "the button drawn sharp";
  }
  EXPECT_TRUE(
      plat::test::SavePicture(window.grab().toImage(), LECTAVO_SHOT_DIR "/menus/hidpi_small_button.png"));

  const CheckedPicture strip(QSize(30, 22), QRect(15, 0, 15, 14));
  button->m_pPng = &strip.plain;
  button->m_pSharpPng = &strip.sharp;
  ASSERT_EQ(button->SetFrameLayout(15, 22, 15, 14, 3), 0);
  ASSERT_EQ(button->SetColumn(15), 0);
  button->update();
  test::Drain();
  EXPECT_EQ(Alternating(button->grab().toImage(), QRect(0, 0, 29, 28)), 1.0)
      << "the cell's pixels are the sharp drawing's own";
}

// The status square at 200 %: a label's picture cell (the status bar's state
// icons, 14 x 14 cells in a column) comes from its sharp drawing pixel for
// pixel, the plain picture only where there is no sharp one.
TEST(CaptionsAt200Percent, TheStatusSquareComesFromTheSharpDrawing) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "the test runs at 200 %";
  const CheckedPicture icons(QSize(14, 42), QRect(0, 28, 14, 14));
  QWidget window;
  window.resize(40, 30);
  auto* square = new CTranspStaticText(&window);
  square->m_pImage = &icons.plain;
  square->m_pSharpImage = &icons.sharp;
  square->m_cellWidth = square->m_cellHeight = 14;
  square->m_cellY = 28;
  square->setGeometry(10, 8, 14, 14);
  window.show();
  test::Drain();
  const QImage shot = square->grab().toImage();
  ASSERT_EQ(shot.width(), 28) << "drawn at twice the pixels";
  EXPECT_EQ(Alternating(shot, QRect(0, 0, 27, 28)), 1.0) << "the square's pixels are the sharp drawing's own";
  square->m_pSharpImage = nullptr;
  square->update();
  test::Drain();
  EXPECT_EQ(square->grab().toImage().pixelColor(13, 13), QColor(0, 200, 0))
      << "without it, the plain picture";
}

// The tabs at 200 %: the strip is composed at the screen's density, so a
// tab's icon from a sharp image list keeps every one of its pixels.
TEST(CaptionsAt200Percent, TheTabsIconsAreDrawnPixelForPixel) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "the test runs at 200 %";
  const CheckedPicture icon(QSize(16, 16), QRect(0, 0, 16, 16));
  CImageList images(16, 16);
  ASSERT_EQ(images.Add(icon.sharp), 0);
  QWidget window;
  window.resize(300, 80);
  auto* tabs = new CSkinTabCtrl(&window);
  tabs->setGeometry(0, 0, 300, 80);
  tabs->InitFonts();
  tabs->SetImageList(&images);
  tabs->InsertItem(0, QStringLiteral("Zażółć gęślą jaźń"), 0);
  tabs->InsertItem(1, QStringLiteral("Notes"), 0);
  tabs->SetCurSel(1);
  window.show();
  test::Drain();
  const QImage shot = tabs->grab().toImage();
  ASSERT_EQ(shot.width(), 600) << "drawn at twice the pixels";
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const Rect r = tabs->GetItemRect(i);
    // The icon's place, in the shot's pixels: 7 pixels into the tab, 3
    // down (the selected tab stands 2 pixels out); inside its checkerboard.
    const int grow = i == 1 ? 2 : 0;
    const QRect area((r.left - grow + 7) * 2 + 2, (r.top - grow + 3) * 2 + 2, 26, 26);
    EXPECT_EQ(Alternating(shot, area), 1.0) << "the icon's pixels are the sharp drawing's own";
  }
  EXPECT_TRUE(plat::test::SavePicture(shot, LECTAVO_SHOT_DIR "/menus/hidpi_tabs.png"));
}
