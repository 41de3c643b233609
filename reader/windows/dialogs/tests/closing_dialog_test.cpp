// The closing dialog as a window (offscreen): what it shows while a plug-in
// hangs, its countdown, and its end once the plug-in is gone. Screenshots of
// its states go to build/shots/.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include "platform/message_box.h"
#include "platform/testing/shots.h"
#include "platform/testing/timing.h"
#include "platform/ui/qt_events.h"
#include "plugin_fixture.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/windows/dialogs/closing_plugins_dlg.h"

namespace {

// The plug-in host with the reader's windows: its closing dialog, and Qt's
// events served while plug-ins end.
class ClosingDialogTest : public PluginManagerTest {
 protected:
  ClosingDialogTest() { Manager().SetEventServer(plat::ui::ServeQtEventsHere); }
};

TEST_F(ClosingDialogTest, ShowsThePluginsStillRunningCountsDownAndEndsWhenTheyAreGone) {
  PluginProbe& hang = Add("testplugin_hang", "H_hang.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(hang, "init reg 3 -> 1"));
  int result = -1;
  Manager().SetClosingDialog([&](CClosingPluginsModel& model) {
    CClosingPluginsDlg dialog(model);
    ASSERT_TRUE(dialog.EnsureInitialized());
    auto* list = dialog.findChild<QListWidget*>();
    auto* progress = dialog.findChild<QProgressBar*>();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Test plug-in");
    EXPECT_EQ(progress->maximum(), 20);
    plat::test::Shot(dialog, LECTAVO_SHOTS "/closing_plugins_start.png");
    // Five ticks count five seconds down (the dialog's own one-second timer
    // may have ticked too meanwhile, on a busy machine).
    const int before = progress->value();
    for (int i = 0; i < 5; ++i) dialog.OnTick();
    EXPECT_GE(progress->value() - before, 5);
    plat::test::Shot(dialog, LECTAVO_SHOTS "/closing_plugins_after_5s.png");
    dialog.hide();
    // The plug-in ends while the dialog runs: its next tick closes it.
    hang.Release();
    QTimer::singleShot(100, &dialog, [&] { dialog.OnTick(); });
    result = dialog.exec();
  });
  ASSERT_TRUE(Manager().SetLoaded(10, false));
  EXPECT_EQ(result, plat::IDOK);
  EXPECT_FALSE(Manager().IsHung(10)) << "it ended in time: unloaded normally";
}

// The reader's own closing dialog, answered headlessly as in a run without a
// user (LECTAVO_ANSWERS), and a plug-in whose end needs the interface
// thread's Qt loop for a moment: it is served before any dialog is due,
// ends, and is unloaded normally.
TEST_F(ClosingDialogTest, APluginWhoseEndNeedsQtsLoopEndsBeforeAHeadlessDialog) {
  plat::test::ScopedEnv answers("LECTAVO_ANSWERS", "185:ok");
  PluginProbe& qt = Add("testplugin_qtend", "Q_qtend.so");
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  ASSERT_TRUE(WaitLog(qt, "init reg 3 -> 1"));
  Manager().SetClosingDialog(RunClosingPluginsDialog);
  // A grace period past an event's deadline: a wait for its end shows.
  Manager().SetClosingGraceMs(3 * plat::test::kEventDeadlineMs);
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(Manager().SetLoaded(10, false));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, plat::test::kEventDeadline)
      << "no wait for the grace's end";
  EXPECT_FALSE(Manager().IsHung(10));
  EXPECT_EQ(Manager().RunningState(10), -1) << "unloaded";
  EXPECT_NE(qt.Log().find("event 0 id 10 hidden\nqt served"), std::string::npos) << qt.Log();
}

}  // namespace
