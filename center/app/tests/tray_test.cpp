// The tray manager's icon users, token, balloon queue and menu. The shell is
// a fake standing in for the desktop's notification area (it records the
// calls); the desktop's own tray is tried in the windows' tests.
#include <gtest/gtest.h>

#include <thread>

#include "center/app/framework/message_loop.h"
#include "center/app/task_tracker.h"
#include "center/app/tray.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace center {
namespace {

// The calls go into one list in order, so comparing the whole list catches an extra or misplaced
// call as well as a missing one.
class FakeTrayShell : public ITrayShell {
 public:
  bool addIcon() override {
    // The attempt is recorded even when addSucceeds makes it fail.
    calls.push_back("add");
    return addSucceeds;
  }
  bool removeIcon() override {
    calls.push_back("remove");
    return true;
  }
  void showBalloon(const TrayBaloon& balloon) override {
    calls.push_back("balloon " + plat::U16ToUtf8(balloon.text));
    balloonThread = plat::CurrentThreadId();
  }
  void showMenu(bool playerInstalled) override {
    calls.push_back(playerInstalled ? "menu" : "menu player-grey");
  }

  std::vector<std::string> calls;
  bool addSucceeds = true;
  plat::ThreadId balloonThread{};
};

std::shared_ptr<TrayBaloon> Balloon(const std::u16string& title, const std::u16string& text) {
  return std::make_shared<TrayBaloon>(title, text, BalloonIcon::Information);
}

class TrayManagerTest : public ::testing::Test {
 protected:
  TrayManagerTest() {
    // A virtual call from a constructor runs this class's own environment(), so an override in a
    // derived fixture would not take effect here.
    tray = std::make_unique<TrayManager>(tracker, environment());
    tray->setShell(&shell);
    tray->iconAdded.connect([this] { ++added; });
    tray->iconRemoved.connect([this] { ++removed; });
  }
  virtual TrayManager::Environment environment() {
    TrayManager::Environment e;
    // The lambdas read the fixture's members when they are called, so a test can change
    // updatesOnly or player after the tray has been built.
    e.menuAllowed = [this] { return !updatesOnly; };
    e.refreshProducts = [this] { ++refreshes; };
    e.playerInstalled = [this] { return player; };
    return e;
  }

  TaskTracker tracker;
  FakeTrayShell shell;
  // Declared after tracker and shell, the tray is destroyed before them, so the references it was
  // given stay valid for its whole life.
  std::unique_ptr<TrayManager> tray;
  int added = 0, removed = 0, refreshes = 0;
  bool updatesOnly = false, player = true;
};

TEST_F(TrayManagerTest, WishToSeeTheIconCountsOnceAndHoldsTheBackgroundToken) {
  tray->setIconVisible(true);
  tray->setIconVisible(true);
  // Repeating the same wish adds no second user, so one setIconVisible(false) is enough to bring
  // the count back to 0.
  EXPECT_EQ(tray->iconUsers(), 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(tracker.maxLevel(), kBackgroundLevel);
  tray->setIconVisible(false);
  EXPECT_EQ(tray->iconUsers(), 0);
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(tray->isIconShown());
  EXPECT_EQ(tracker.maxLevel(), 0);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"add", "remove"}));
}

TEST_F(TrayManagerTest, FailedAddFiresNothingButKeepsTheUser) {
  shell.addSucceeds = false;
  tray->setIconVisible(true);
  EXPECT_EQ(added, 0);
  EXPECT_FALSE(tray->isIconShown());
  // The user is counted although no icon appeared, and the token goes with the user, not with the
  // icon.
  EXPECT_EQ(tray->iconUsers(), 1);
  EXPECT_EQ(tracker.maxLevel(), kBackgroundLevel) << "the program stays reachable without a tray";
}

TEST_F(TrayManagerTest, BalloonsQueueOneAtATimeAndHoldTheIconForTheirLife) {
  std::vector<std::string> ends;
  auto first = Balloon(u"Updates", u"Two updates");
  auto second = Balloon(u"Failed", u"No connection");
  first->clicked.connect([&](bool c) { ends.push_back(c ? "first clicked" : "first closed"); });
  second->clicked.connect([&](bool c) { ends.push_back(c ? "second clicked" : "second closed"); });

  tray->showBalloon(first);
  tray->showBalloon(Balloon(u"UPDATES", u"two UPDATES"));  // same, other letter case: dropped
  tray->showBalloon(second);
  // The balloon on screen counts as queued too: first and second make 2, and the dropped duplicate
  // adds nothing.
  EXPECT_EQ(tray->queuedBalloons(), 2u);
  EXPECT_EQ(tray->balloonOnScreen(), first);
  EXPECT_TRUE(first->onScreen);
  EXPECT_TRUE(second->queued && !second->onScreen);
  EXPECT_TRUE(tray->isIconShown()) << "a balloon brings the hidden icon";

  // One report ends the balloon on screen, passes the flag to its clicked signal and brings up the
  // next in the queue.
  tray->onBalloonFinished(true);
  EXPECT_EQ(tray->balloonOnScreen(), second);
  EXPECT_FALSE(first->queued || first->onScreen);
  EXPECT_TRUE(tray->isIconShown());
  EXPECT_EQ(removed, 0) << "the icon stays while balloons follow";

  tray->onBalloonFinished(false);
  EXPECT_EQ(ends, (std::vector<std::string>{"first clicked", "second closed"}));
  EXPECT_FALSE(tray->isIconShown());
  EXPECT_EQ(tracker.maxLevel(), 0);
  // Two balloons cost one add and one remove, because the icon is not given up between them.
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"add", "balloon Two updates", "balloon No connection", "remove"}));

  // A balloon that has ended may come again.
  tray->showBalloon(Balloon(u"Updates", u"Two updates"));
  // The comparison with earlier balloons covers only those still queued, so the same title and
  // text are accepted again.
  EXPECT_EQ(tray->queuedBalloons(), 1u);
  // A report with nothing on screen after the end is ignored.
  tray->onBalloonFinished(false);
  // The previous call ended the balloon and released its hold on the icon. This one finds none on
  // screen and must not release again, or the count would go below 0.
  tray->onBalloonFinished(false);
  EXPECT_EQ(tray->iconUsers(), 0);
}

TEST_F(TrayManagerTest, WantedIconOutlivesTheBalloonAndQuitLevelHidesItAfterTheBalloon) {
  tray->setIconVisible(true);
  tray->showBalloon(Balloon(u"T", u"x"));
  // The wish and the balloon are separate users. The count goes from 2 to 1 when the wish is
  // withdrawn, and to 0 when the balloon ends, which is when the icon goes.
  EXPECT_EQ(tray->iconUsers(), 2);
  tray->setIconVisible(false);  // as a quit level above 4 does
  EXPECT_TRUE(tray->isIconShown()) << "the balloon still holds the icon";
  tray->onBalloonFinished(false);
  EXPECT_FALSE(tray->isIconShown());
  // The balloon found the icon already shown, so its becoming a second user added nothing.
  EXPECT_EQ(added, 1);
  EXPECT_EQ(removed, 1);
}

TEST_F(TrayManagerTest, MenuAndIconReports) {
  struct Case {
    bool updatesOnly, player;
    std::vector<std::string> calls;
    int refreshes;
  };
  // The products are refreshed once for each menu shown, whether or not the player is installed,
  // and not at all when the menu is refused.
  const Case cases[] = {
      {false, true, {"menu"}, 1},
      {false, false, {"menu player-grey"}, 1},
      {true, true, {}, 0},  // the updates-only mode has no menu
  };
  for (const Case& c : cases) {
    // The fixture is shared by all the cases, so the record and the counter start afresh for each.
    shell.calls.clear();
    refreshes = 0;
    updatesOnly = c.updatesOnly;
    player = c.player;
    tray->onMenuRequested();
    EXPECT_EQ(shell.calls, c.calls) << c.updatesOnly << c.player;
    EXPECT_EQ(refreshes, c.refreshes);
  }
  int activations = 0;
  std::vector<int> commands;
  tray->activated.connect([&] { ++activations; });
  tray->menuCommand.connect([&](int id) { commands.push_back(id); });
  tray->onActivated();
  tray->onMenuCommand(117);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(commands, std::vector<int>{117});
}

TEST(TrayManagerThreads, BalloonFromAWorkerIsShownOnTheGuiThread) {
  MessageLoop loop;
  TaskTracker tracker;
  FakeTrayShell shell;
  TrayManager::Environment environment;
  // With a GUI thread given, a call from another thread is passed to its loop. The fixture sets
  // none, and there balloons show without any loop running.
  environment.guiThread = &loop;
  TrayManager tray(tracker, environment);
  tray.setShell(&shell);
  std::thread worker([&] { tray.showBalloon(Balloon(u"From", u"worker")); });
  // After the join showBalloon has returned, so the empty queue below means the work is waiting
  // for the loop, not that the worker has yet to call.
  worker.join();
  EXPECT_EQ(tray.queuedBalloons(), 0u) << "nothing touched off the GUI thread";
  // Without a quit message run() would go on waiting. It is asked for after the worker's balloon,
  // which has its turn before the loop ends.
  loop.invoke([] { plat::PostQuitMessage(0); });
  loop.run();
  EXPECT_EQ(tray.queuedBalloons(), 1u);
  EXPECT_EQ(shell.balloonThread, plat::CurrentThreadId());
}

}  // namespace
}  // namespace center
