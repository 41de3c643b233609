// The gallery program, run as a second process: --shots writes one picture
// per control and state, and every picture is a real rendering (not empty,
// not one flat colour).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>
#include <chrono>

#include "platform/process.h"
#include "platform/testing/scratch.h"

// Starts the gallery executable, waits for it to exit with code 0, then judges only what it left
// in the scratch folder. The checks go from names to contents: each promised prefix must match at
// least one PNG, then every PNG found, promised or not, must load, reach a minimum size and show
// enough distinct colours.
TEST(ControlsGallery, ShotsWritesANonTrivialPictureOfEveryControl) {
  plat::test::ScratchFolder scratch;
  const std::string dir = scratch / "shots";
  std::string error;
  // The offscreen platform plugin lets the gallery render without a display server.
  auto gallery = plat::Process::Start({CONTROLS_GALLERY, "--shots", dir},
                                      {{}, {{"QT_QPA_PLATFORM", "offscreen"}}}, &error);
  ASSERT_TRUE(gallery) << error;
  // An empty result means no exit code arrived within 90 seconds, so it is checked before being
  // dereferenced.
  const auto code = gallery->Wait(std::chrono::seconds(90));
  ASSERT_TRUE(code.has_value()) << "the gallery did not finish";
  ASSERT_EQ(*code, 0);

  // A missing folder gives an empty list, which then fails every prefix below instead of passing
  // unnoticed.
  const QStringList files =
      QDir(QString::fromStdString(dir)).entryList({QStringLiteral("*.png")}, QDir::Files);
  // The pictures the toolkit promises, by name prefix.
  for (const char* prefix : {"menu-theme13",
                             "menu-theme12",
                             "menu-theme02",
                             "menu-theme08",
                             "menu-theme00",
                             "menu-theme06",
                             "menu-theme04",
                             "menu-theme05",
                             "menu-theme07",
                             "menu-theme09",
                             "menu-theme11",
                             "dialog-active",
                             "dialog-hover-close",
                             "dialog-tool-window",
                             "message-box",
                             "items-list-gradient-selection",
                             "items-list-plain-selection",
                             "tabs-scrolling",
                             "tabs-fitting",
                             "loading-waiting",
                             "loading-progress",
                             "png-buttons",
                             "bmp-buttons",
                             "compact-bar",
                             "sliders-system",
                             "tool-buttons-captions",
                             "styled-buttons-links",
                             "button-list",
                             "marked-rows",
                             "tooltip-combo-open",
                             "png-tree",
                             "skin-pictures"}) {
    bool found = false;
    // A prefix match lets a control have several pictures, with any suffix after the name.
    for (const QString& f : files) found = found || f.startsWith(QLatin1String(prefix));
    EXPECT_TRUE(found) << prefix;
  }
  for (const QString& f : files) {
    const QImage image(QString::fromStdString(dir) + u'/' + f);
    // Fatal, unlike the size checks, because a null image has no pixels to sample.
    ASSERT_FALSE(image.isNull()) << f.toStdString();
    EXPECT_GE(image.width(), 40) << f.toStdString();
    EXPECT_GE(image.height(), 20) << f.toStdString();
    // Sampling every third pixel still gives a 40 x 20 picture 14 x 7 = 98 samples. Both loops
    // stop at the sixteenth colour, the number required below.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
      for (int x = 0; x < image.width() && colours.size() < 16; x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16) << f.toStdString() << " is nearly one colour";
  }
}
