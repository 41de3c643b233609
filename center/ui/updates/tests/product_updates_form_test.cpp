// The classic updates window on a private X desktop in each language: its
// five states walked with real clicks, its pictures, its texts (from the
// resource libraries the build makes) unclipped, its single instance and
// its release through the UIManager. The update client is a fake
// (fake_updates_source.h) whose install state the test moves as downloads
// and installers would.
#include "center/ui/updates/product_updates_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <cstdlib>

#include "center/app/framework/locales.h"
#include "center/app/framework/message_loop.h"
#include "center/app/task_tracker.h"
#include "center/app/tests/fake_updates_source.h"
#include "center/ui/resource_manager.h"
#include "center/ui/tests/staged_resources.h"
#include "platform/testing/x_desktop_app.h"
#include "platform/text.h"

namespace center {
namespace {

// Registered during static initialisation, so googletest sets the desktop up before the first test
// and takes ownership of the object.
[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("center_updates_window_tests"));

using plat::test::SettleUntil;

// One run of the suite: `langId` picks the staged library, `code` names the test and its picture
// files.
struct Language {
  uint16_t langId;
  const char* code;
};

// Found by googletest through the argument's namespace; a failing case then prints "pl" instead of
// the struct's raw bytes.
void PrintTo(const Language& language, std::ostream* out) { *out << language.code; }

class UpdatesWindowOnDesktop : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    desktop_ = plat::test::XDesktopApplication::Desktop();
    // A skip leaves SetUp before the manager is made, yet TearDown still runs, so it has to cope
    // with a null `manager_`.
    if (!desktop_) GTEST_SKIP() << plat::test::XDesktopApplication::Why();
    test::SelectStagedLanguage(resources_, GetParam().langId);
    // A fatal failure inside the helper returns only from the helper; without this check the
    // manager would be built without its language.
    if (HasFatalFailure()) return;
    UIManager::Factories factories;
    // Each form gets the fixture's own `source_`, so whatever a test writes there later is what
    // the open window reads.
    factories.updatesForm = [this](UIManager& m, std::function<void(bool)> decision) {
      ProductUpdatesForm::Services services;
      services.source = source_;
      services.translate = [this](const char16_t* p) { return resources_.translate(p); };
      services.languageModule = resources_.languageModule();
      services.neutralModule = resources_.neutralModule();
      // Two fixed lines, on which the list count of 2 rests; with sizes, a line ends like
      // "(v1.5.2) (5.0 MB)".
      services.offer = [](bool sizes) {
        std::vector<std::u16string> lines{u"Kalemo Reader (v1.5.2)", u"Kalemo Lirae (v1.1.0)"};
        if (sizes)
          for (auto& line : lines) line += u" (5.0 MB)";
        return lines;
      };
      return OpenProductUpdatesForm(m, services, std::move(decision));
    };
    manager_ = std::make_unique<UIManager>(tracker_, queue_, std::move(factories));
  }
  // The manager goes first, then the queue is run, so that work put off until after the event is
  // done while the other members still live.
  void TearDown() override {
    manager_.reset();
    queue_.executeAll();
  }

  // "0-offered" in Polish gives "updates-0-offered-pl.png", and "updates-0-offered-pl-200.png"
  // when the scale variable is exactly "2".
  std::string shot(const std::string& what) {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    const std::string suffix = scale && std::string(scale) == "2" ? "-200" : "";
    return std::string(LECTAVO_SHOTS) + "/center/updates-" + what + "-" + GetParam().code + suffix + ".png";
  }
  void click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    // The X server counts device pixels.
    const QPointF at = QPointF(button->mapToGlobal(button->rect().center())) * button->devicePixelRatioF();
    // A centre at (100, 40) with a ratio of 2 is clicked at (200, 80).
    ASSERT_TRUE(desktop_->Click(static_cast<int>(at.x()), static_cast<int>(at.y())));
  }
  // Openbox names itself on the root window a moment before it manages
  // windows; a window mapped in that moment stays unmanaged and unexposed,
  // so it is shown once more.
  static void waitShown(QWidget& window) {
    // A widget has no window handle until its native window exists, so that is tested before
    // exposure.
    auto exposed = [&] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    if (!SettleUntil(exposed, 3000)) {
      window.hide();
      window.show();
    }
    ASSERT_TRUE(SettleUntil(exposed));
    // The result is dropped on purpose: activation is given time, but a window that is merely
    // exposed may go on.
    SettleUntil([&] { return window.isActiveWindow(); }, 3000);
  }
  // Waits until the widget shows on the screen as it paints itself now.
  bool shownAsPainted(QWidget& widget) {
    return SettleUntil([&] { return plat::test::ShownAsPainted(*desktop_, widget); });
  }
  // Every text of the window fits its control.
  static void expectUnclipped(ProductUpdatesForm& form) {
    // The size hint is the room a button's own text and frame need, so a narrower button would cut
    // its text in this language.
    for (QPushButton* b : {form.mainButton(), form.cancelButton()})
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    for (int i = 0; i < form.list()->count(); ++i) {
      const QListWidgetItem* item = form.list()->item(i);
      // Measured against the viewport, which leaves out the list's frame and any scroll bar.
      EXPECT_LE(form.list()->fontMetrics().horizontalAdvance(item->text()), form.list()->viewport()->width())
          << item->text().toStdString();
    }
    if (form.status()->isVisible()) {
      // The label's wrapped text needs this height at its present width; a lower label would lose
      // its last line.
      EXPECT_GE(form.status()->height(), form.status()->heightForWidth(form.status()->width()));
    }
  }

  plat::test::XDesktop* desktop_ = nullptr;
  TaskTracker tracker_;
  CommandQueue queue_;
  // Shared between the test, which moves the state and the byte counts, and each form the factory
  // opens.
  std::shared_ptr<FakeUpdatesSource> source_ = std::make_shared<FakeUpdatesSource>();
  LocaleRegistry locales_;
  ResourceManager resources_;
  // Declared after the tracker and the queue it is given, so it is destroyed before them.
  std::unique_ptr<UIManager> manager_;
};

TEST_P(UpdatesWindowOnDesktop, WalksFromOfferToDoneWithClicks) {
  // Every decision is kept, not just the last, so a callback that ran twice would show as well.
  std::vector<bool> answers;
  ASSERT_TRUE(manager_->createProductUpdatesForm([&](bool a) { answers.push_back(a); }));
  ProductUpdatesForm* form = ProductUpdatesForm::living();
  ASSERT_TRUE(form);
  EXPECT_FALSE(manager_->createProductUpdatesForm([](bool) {})) << "one updates window at a time";
  waitShown(*form);
  ASSERT_TRUE(shownAsPainted(*form)) << "where its clicks go";
  EXPECT_EQ(tracker_.maxLevel(), kWindowLevel);
  EXPECT_EQ(form->list()->count(), 2);
  EXPECT_FALSE(form->progress()->isVisible());
  EXPECT_FALSE(form->windowIcon().isNull());
  expectUnclipped(*form);
  std::string why;
  EXPECT_TRUE(desktop_->Shot(shot("0-offered"), &why)) << why;

  // Consent: the downloads run and the bar moves with the totals.
  source_->state = InstallState::Downloading;
  // Set before the click so that consent finds a running download. The bar counts KB: 4 MiB is
  // 4096 and 1 MiB is 1024, hence 25%.
  source_->total = 4 * 1024 * 1024;
  source_->received = 1024 * 1024;
  click(form->mainButton());
  ASSERT_TRUE(SettleUntil([&] { return form->steps().state() == UpdatesWindowState::Downloading; }));
  EXPECT_EQ(answers, std::vector<bool>{true});
  // The bar is waited for separately, as the step may change before the first figures reach it.
  ASSERT_TRUE(SettleUntil([&] { return form->progress()->value() == 1024; }));
  EXPECT_FALSE(form->mainButton()->isEnabled());
  EXPECT_TRUE(form->status()->text().endsWith(QStringLiteral("25% (1024 / 4096 KB)")))
      << form->status()->text().toStdString();
  source_->received = 3 * 1024 * 1024;
  ASSERT_TRUE(SettleUntil([&] { return form->progress()->value() == 3072; })) << "the bar moves";
  expectUnclipped(*form);
  EXPECT_TRUE(desktop_->Shot(shot("1-downloading"), &why)) << why;

  source_->state = InstallState::ReadyToInstall;
  ASSERT_TRUE(SettleUntil([&] { return form->steps().state() == UpdatesWindowState::ReadyToInstall; }));
  ASSERT_TRUE(shownAsPainted(*form));
  EXPECT_EQ(form->mainButton()->text(),
            QString::fromStdU16String(resources_.translate(u"ProductUpdatesForm.Install")));
  // Guards the comparison above, which would also hold if the lookup handed back the phrase's key
  // on both sides.
  EXPECT_FALSE(form->mainButton()->text().startsWith(QStringLiteral("ProductUpdatesForm"))) << "translated";
  expectUnclipped(*form);
  EXPECT_TRUE(desktop_->Shot(shot("2-ready"), &why)) << why;

  click(form->mainButton());
  ASSERT_TRUE(SettleUntil([&] { return form->steps().state() == UpdatesWindowState::Installing; }));
  // The calls hold nothing from the earlier consent: that went to the decision callback alone.
  EXPECT_EQ(source_->calls, (std::vector<std::string>{"execute"}));
  // A Qt progress bar whose minimum and maximum are both 0 shows a busy indicator.
  EXPECT_EQ(form->progress()->maximum(), 0) << "the bar runs without a position";
  EXPECT_FALSE(form->cancelButton()->isEnabled());
  // Moved only after the window has reached Installing, so that step is taken on the click and not
  // on this change.
  source_->state = InstallState::Installing;
  // Its button drawn as installing makes it (the bar beside it runs on, never still).
  EXPECT_TRUE(shownAsPainted(*form->mainButton()));
  EXPECT_TRUE(desktop_->Shot(shot("3-installing"), &why)) << why;

  // Idle coming after an install is taken as its end.
  source_->state = InstallState::Idle;
  ASSERT_TRUE(SettleUntil([&] { return form->steps().state() == UpdatesWindowState::Done; }));
  ASSERT_TRUE(shownAsPainted(*form));
  expectUnclipped(*form);
  EXPECT_TRUE(desktop_->Shot(shot("4-done"), &why)) << why;

  click(form->mainButton());
  ASSERT_TRUE(SettleUntil([&] { return !form->isVisible(); }));
  // The click only hides the window; its release waits in `queue_`. `form` may be used up to
  // executeAll() and dangles after it.
  EXPECT_TRUE(manager_->holdsToken()) << "released only after the event";
  queue_.executeAll();
  EXPECT_EQ(ProductUpdatesForm::living(), nullptr);
  EXPECT_FALSE(manager_->holdsToken());
  EXPECT_EQ(tracker_.maxLevel(), 0);
}

TEST_P(UpdatesWindowOnDesktop, CancelDeclinesAndALanguageChangeCloses) {
  std::vector<bool> answers;
  ASSERT_TRUE(manager_->createProductUpdatesForm([&](bool a) { answers.push_back(a); }));
  ProductUpdatesForm* form = ProductUpdatesForm::living();
  waitShown(*form);
  click(form->cancelButton());
  ASSERT_TRUE(SettleUntil([&] { return !form->isVisible(); }));
  EXPECT_EQ(answers, std::vector<bool>{false});
  // The first form has to be released here, because a second one is refused while it lives.
  queue_.executeAll();
  EXPECT_EQ(ProductUpdatesForm::living(), nullptr);

  // Opened while downloads run: it resumes them; a language change closes it.
  source_->state = InstallState::Downloading;
  ASSERT_TRUE(manager_->createProductUpdatesForm([&](bool a) { answers.push_back(a); }));
  // Checked without waiting: the form is already in this step when the manager returns. The single
  // "start" below also shows that cancelling called nothing on the source.
  EXPECT_EQ(ProductUpdatesForm::living()->steps().state(), UpdatesWindowState::Downloading);
  EXPECT_EQ(source_->calls, std::vector<std::string>{"start"});
  // 0x0415 is 1045, the "pl" run's own language, so the window has to close there too, though the
  // id is the one already selected.
  manager_->setLanguage(0x0415);
  queue_.executeAll();
  EXPECT_EQ(ProductUpdatesForm::living(), nullptr);
  EXPECT_FALSE(manager_->holdsToken());
  EXPECT_EQ(answers, std::vector<bool>{false}) << "closing is no answer";
}

// The last argument turns each parameter into a test name ending in "/en" or "/pl"; googletest
// needs these unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Languages, UpdatesWindowOnDesktop,
                         ::testing::Values(Language{1033, "en"}, Language{1045, "pl"}, Language{1048, "ro"},
                                           Language{1041, "ja"}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
}  // namespace center
