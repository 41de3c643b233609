/*
 * Sets up what the toolkit tests run on: an offscreen application, a current language pack and
 * helpers that push events into widgets. The current pack is global state shared by all tests. It
 * is set by StagedPack and by a ScratchPack for its lifetime, and cleared by the environment's
 * callback.
 */
#include "reader/controls/tests/test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "platform/testing/offscreen_qt.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"

namespace {

// One offscreen application; the language pack a test chose is let go before it.
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment(
        "reader_controls_tests", {}, [] { SetCurrentLanguagePack(nullptr); }));

}  // namespace

namespace ctl::test {

const LanguagePack* StagedPack() {
  static std::unique_ptr<LanguagePack> pack = [] {
    std::string error;
    auto p = LanguagePack::Open(LECTAVO_STAGE_LANG, "english", &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  // Runs on every call, not just the first, so a later call makes the staged pack current again
  // after another one.
  SetCurrentLanguagePack(pack.get());
  return pack.get();
}

ScratchPack::ScratchPack(const std::vector<std::pair<std::string, std::string>>& files) {
  namespace fs = std::filesystem;
  const std::string dir = folder_.path();
  fs::create_directories(dir + "/english");
  for (const char* f : {"pack.xml", "strings.tsv"})
    fs::copy_file(std::string(LECTAVO_STAGE_LANG) + "/english/" + f, dir + "/english/" + f);
  fs::create_directory_symlink(std::string(LECTAVO_STAGE_LANG) + "/common", dir + "/common");
  for (const auto& [name, content] : files) plat::test::WriteFileBytes(dir + "/english/" + name, content);
  std::string error;
  pack_ = LanguagePack::Open(dir, "english", &error);
  EXPECT_TRUE(pack_) << error;
  SetCurrentLanguagePack(pack_.get());
}

// The body runs before the members are destroyed, so the current pack is switched before pack_ is
// freed.
ScratchPack::~ScratchPack() { SetCurrentLanguagePack(StagedPack()); }

QImage Render(QWidget* w) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Without DrawWindowBackground, pixels the widget does not paint keep the transparent fill.
  w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void MoveMouse(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, QApplication::mouseButtons(),
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

bool ChooseInNextPopup(Qt::Key key, const std::function<void()>& open) {
  bool opened = false;
  int waited = 0;
  QTimer poll;
  poll.setInterval(10);
  // A popup usually blocks open() in its own event loop, where this timer still fires. The wait
  // counts 10 ms ticks from the start, so tick 201 is the first past 2000.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    waited += 10;
    if (QWidget* popup = QApplication::activePopupWidget()) {
      if (!opened) {
        opened = true;
        QTest::keyClick(popup, key);
      } else if (waited > 2000) {
        popup->close();
      }
    } else if (waited > 2000) {
      poll.stop();
    }
  });
  poll.start();
  open();
  poll.stop();
  Drain();
  return opened;
}

void Drain() {
  // A fixed number of passes gives events posted by handlers a turn, yet ends even if they keep
  // posting.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}

}  // namespace ctl::test
