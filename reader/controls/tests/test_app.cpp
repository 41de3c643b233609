#include "reader/controls/tests/test_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <memory>

#include "reader/core/language.h"
#include "reader/core/language_pack.h"

namespace {

class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "reader_controls_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    SetCurrentLanguagePack(nullptr);
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

namespace ctl::test {

const LanguagePack* StagedPack() {
  static std::unique_ptr<LanguagePack> pack = [] {
    std::string error;
    auto p = LanguagePack::Open(LECTAVO_STAGE_LANG, "english", &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  SetCurrentLanguagePack(pack.get());
  return pack.get();
}

QImage Render(QWidget* w) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}

}  // namespace ctl::test
