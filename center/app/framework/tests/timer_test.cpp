// Timers of the GUI thread, driven by the platform's replaceable clock so
// that no test sleeps for a tick.
#include "center/app/framework/timer.h"

#include <gtest/gtest.h>

#include "center/app/framework/message_loop.h"

namespace center {
namespace {

// Drives Timer through its public calls and checks when its elapsed signal fires, which ids it
// draws and what a start does without a window. The fixture installs a manual clock and the window
// that timers are registered on. Tests then move time with pass, which advances the clock and
// pumps the messages that came due, so handlers run inside that call. Clock and window are set
// outside the Timer objects, so TearDown resets both while the members still exist. The last test
// does without the fixture and lets MessageLoop::run serve the ticks.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageClock(clock_);
    SetTimerWindow(window_.hwnd());
  }
  void TearDown() override {
    SetTimerWindow(nullptr);
    plat::SetMessageClock(nullptr);
  }
  // Moves the clock on and handles what became due.
  void pass(uint64_t ms) {
    clock_->Advance(ms);
    plat::PumpWaitingMessages();
  }

  std::shared_ptr<plat::ManualClock> clock_ = std::make_shared<plat::ManualClock>();
  plat::MsgWindow window_{plat::DefWindowProc};
};

TEST_F(TimerTest, SingleShotFiresOnceAndStops) {
  Timer timer;
  int fired = 0;
  timer.elapsed.connect([&] {
    ++fired;
    EXPECT_FALSE(timer.isRunning());  // stopped before the signal
  });
  timer.startSingleShot(50);
  EXPECT_TRUE(timer.isRunning());
  // 49 of the 50 ms are not enough; the next pass(1) reaches exactly 50, and a timer due at that
  // very moment fires.
  pass(49);
  EXPECT_EQ(fired, 0);
  pass(1);
  EXPECT_EQ(fired, 1);
  pass(500);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, PeriodicFiresEachPeriodUntilStopped) {
  Timer timer;
  int fired = 0;
  timer.elapsed.connect([&] { ++fired; });
  timer.start(20);
  for (int i = 1; i <= 3; ++i) {
    pass(20);
    EXPECT_EQ(fired, i);
  }
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.id(), 0u);
  pass(100);
  EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, IdsAreDrawnFromOneCounterAbove100) {
  Timer a, b;
  a.start(10);
  b.start(10);
  EXPECT_GT(a.id(), 100u);
  EXPECT_EQ(b.id(), a.id() + 1);
  const uintptr_t before = a.id();
  a.start(10);  // a restart stops the old timer and draws a new id
  // With a at n and b at n + 1, the restart gives a n + 2: the freed n is not handed out again.
  EXPECT_EQ(a.id(), b.id() + 1);
  EXPECT_NE(a.id(), before);
}

TEST_F(TimerTest, RestartingInTheHandlerGivesANewIdAndANewElapse) {
  Timer timer;
  std::vector<uintptr_t> ids;
  timer.elapsed.connect([&] {
    // ids holds only the earlier firings here, so the firings at 10 and 40 ms restart the timer
    // and the one at 70 ms does not. Restarting before the push makes ids record the new timer's
    // id.
    if (ids.size() < 2) timer.startSingleShot(30);
    ids.push_back(timer.id());
  });
  timer.startSingleShot(10);
  const uintptr_t first = timer.id();
  pass(10);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(ids[0], first);
  pass(29);
  EXPECT_EQ(ids.size(), 1u);
  pass(1);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[1], ids[0]);
  pass(30);
  EXPECT_EQ(ids.size(), 3u);
  pass(100);
  EXPECT_EQ(ids.size(), 3u);
}

TEST_F(TimerTest, AnIdNoLongerRegisteredDoesNothing) {
  int fired = 0;
  uintptr_t gone;
  {
    Timer timer;
    timer.elapsed.connect([&] { ++fired; });
    timer.start(10);
    gone = timer.id();
    TimerProc(window_.hwnd(), plat::WM_TIMER, gone, 0);  // a registered id fires
    EXPECT_EQ(fired, 1);
    timer.stop();
    TimerProc(window_.hwnd(), plat::WM_TIMER, gone, 0);
  }
  // The Timer object is destroyed by now, so a late message with its id must find no entry instead
  // of a dangling object.
  TimerProc(window_.hwnd(), plat::WM_TIMER, gone, 0);
  TimerProc(window_.hwnd(), plat::WM_TIMER, 99999, 0);
  pass(100);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, WithoutATimerWindowStartFailsAndTheTimerStaysStopped) {
  SetTimerWindow(nullptr);
  Timer timer;
  EXPECT_THROW(timer.start(10), std::exception);
  EXPECT_FALSE(timer.isRunning());
}

// The GUI thread's loop serves timers while it blocks for messages.
TEST(TimerOnTheLoop, APeriodicTimerTicksUnderRun) {
  MessageLoop loop;
  plat::MsgWindow window(plat::DefWindowProc);
  SetTimerWindow(window.hwnd());
  Timer timer;
  int fired = 0;
  timer.elapsed.connect([&] {
    if (++fired == 3) {
      // Stopped before the quit is posted, so that no fourth tick can raise the count.
      timer.stop();
      plat::PostQuitMessage(0);
    }
  });
  timer.start(5);
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(fired, 3);
  SetTimerWindow(nullptr);
}

}  // namespace
}  // namespace center
