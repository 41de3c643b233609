// The skinned menus and captions on a screen of 200 % (QT_SCALE_FACTOR=2,
// set before the test program's application starts): a popup is painted at
// twice the pixels, and its icons come from the icon strip's sharp drawing
// (248@2x.png) with the PNG strip and with the bitmap lists alike, not from
// the 16-pixel cells blown up; a dialog's caption buttons come from the
// caption strips' sharp drawings (512@2x.png, 514@2x.png) the same way, and
// a picture slider's thumb from its sharp drawing.
// Pictures of both go to build/shots/menus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <string>

#include "platform/testing/shots.h"
#include "reader/controls/grad_dialog.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

namespace {

[[maybe_unused]] const bool kScaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

constexpr char kMenus[] = R"(<menus><menu id="9">
  <item id="201" text="&amp;Nowy dokument"/>
  <item id="202" text="&amp;Otwórz..."/>
  <item id="203" text="&amp;Zapisz jako tekst"/>
</menu></menus>)";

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
  int checked = 0, alternating = 0;
  for (int y = top + 2; y < top + 16; ++y)
    for (int x = left + 2; x < left + 16; ++x) {
      const QColor c = shot.pixelColor(x, y), next = shot.pixelColor(x + 1, y);
      ++checked;
      alternating += (c == QColor(255, 0, 0) && next == QColor(0, 0, 255)) ||
                     (c == QColor(0, 0, 255) && next == QColor(255, 0, 0));
    }
  EXPECT_EQ(alternating, checked) << "the thumb's pixels are the sharp drawing's own";
}
