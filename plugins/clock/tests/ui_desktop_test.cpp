// The talking clock's configuration page on a real desktop (a private Xvfb
// with openbox, Qt's xcb platform) in English, Polish and Romanian, with the
// language's own template as a first start writes it: for every state of the
// page's switches, each line of the examples fits the width of their box as
// the screen's font measures it. A picture of each language's page goes to
// build/shots/clock/config_examples_<language>.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include "platform/testing/x_desktop_app.h"
#include "plugins/clock/cfg_dialog.h"
#include "reader/controls/ctl_message.h"
#include "ui_test_support.h"

using namespace chronotal;
using clocktest::ConfigTest;
using clocktest::Drain;
using clocktest::U8;

namespace {

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("clock_desktop_tests"));

// The lines of the examples that are wider than their box, each with its
// width and the width the box gives it.
std::vector<std::string> LinesWiderThanTheBox(QPlainTextEdit* examples) {
  const QFontMetrics metrics(examples->font());
  const int room = examples->viewport()->width() - 2 * int(examples->document()->documentMargin());
  std::vector<std::string> wide;
  for (const QString& line : examples->toPlainText().split('\n')) {
    const int needs = metrics.horizontalAdvance(line);
    if (needs > room)
      wide.push_back(line.toStdString() + " (" + std::to_string(needs) + " > " + std::to_string(room) + ")");
  }
  return wide;
}

}  // namespace

TEST_F(ConfigTest, EveryExampleLineFitsItsBoxInEveryLanguage) {
  if (!plat::test::XDesktopApplication::Desktop()) GTEST_SKIP() << plat::test::XDesktopApplication::Why();
  const struct {
    uint16_t language;
    const char* name;
  } languages[] = {{1033, "en"}, {1045, "pl"}, {1048, "ro"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    SetSpokenTimeLanguage(l.language);
    app_.SetLanguage(l.language);
    app_.clock.timeText = CurrentSpokenLanguage().defaultTemplate;
    app_.clock.hours12 = CurrentSpokenLanguage().hours12Default;
    app_.clock.descriptive = true;
    app_.clock.useMinutes = true;
    CCfgDlg config(app_, 0, nullptr);
    config.EnsureInitialized();
    config.show();
    Drain();
    ASSERT_TRUE(plat::test::SettleUntil([&] { return config.isVisible() && config.windowHandle(); }));
    CClockCfgDlg* page = config.clockPage();
    QPlainTextEdit* examples = page->examples();
    ASSERT_FALSE(examples->toPlainText().isEmpty());
    // Every state of the hour format, the descriptive format and the word
    // "minutes", as a person clicks them.
    const auto button = [&](int id) { return qobject_cast<QAbstractButton*>(ctl::FindCtl(&config, id)); };
    QAbstractButton *hours12 = button(kIdHours12), *hours24 = button(kIdHours24),
                    *descriptive = button(kIdDescriptive), *useMinutes = button(kIdUseMinutes);
    ASSERT_TRUE(hours12 && hours24 && descriptive && useMinutes);
    int states = 0;
    for (QAbstractButton* hours : {hours12, hours24})
      for (bool described : {true, false})
        for (bool minutes : {true, false}) {
          hours->click();
          if (descriptive->isChecked() != described) descriptive->click();
          if (useMinutes->isChecked() != minutes && useMinutes->isEnabled()) useMinutes->click();
          Drain();
          const std::string state = std::string(hours == hours12 ? "12-hour" : "24-hour") +
                                    (described ? ", descriptive" : "") + (minutes ? ", minutes" : "");
          EXPECT_EQ(LinesWiderThanTheBox(examples), std::vector<std::string>{}) << state;
          EXPECT_EQ(examples->horizontalScrollBar()->maximum(), 0) << state;
          ++states;
        }
    EXPECT_EQ(states, 8);
    // The page as it opened (the language's hour format, the descriptive
    // format with the word "minutes"), in a picture of the whole screen.
    (app_.clock.hours12 ? hours12 : hours24)->click();
    if (!descriptive->isChecked()) descriptive->click();
    if (!useMinutes->isChecked()) useMinutes->click();
    Drain();
    std::string why;
    EXPECT_TRUE(plat::test::XDesktopApplication::Desktop()->Shot(
        std::string(CLOCK_SHOTS_DIR "/clock/config_examples_") + l.name + ".png", &why))
        << why;
    config.EndDialog(plat::IDCANCEL);
  }
  SetSpokenTimeLanguage(1033);
}
