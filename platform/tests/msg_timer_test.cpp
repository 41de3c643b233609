/*
 * Checks timers, WaitWithPump and the descriptor that signals queue activity. Tests on the
 * TimerTest fixture run message time from a manual clock: they arm a timer, advance the clock and
 * then look at the queue, so a tick falls due at an exact millisecond without sleeping. The tests
 * outside the fixture use real time and therefore check bounds, not exact durations. WaitWithPump
 * is expected to handle messages while it waits and to stop on its event, its time-out or a quit
 * request.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/tests/msg_test_util.h"
#include "platform/thread.h"

using namespace plat;
using plat::test::ElapsedMs;
using plat::test::LoopThread;

namespace {

constexpr UINT_PTR kFeedTimer = 1001;

class TimerTest : public ::testing::Test {
 protected:
  // The manual clock must be in place before a test arms a timer. TearDown takes it out again,
  // because RealClockTimer and the later tests need real time.
  void SetUp() override { SetMessageClock(clock_); }
  void TearDown() override { SetMessageClock(nullptr); }

  // The ticks waiting for this thread right now, handled one by one.
  std::vector<UINT_PTR> TakeTicks() {
    // Messages are removed but not dispatched, so no window or timer procedure runs here, and
    // whatever is not a WM_TIMER is dropped.
    std::vector<UINT_PTR> ids;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
      if (ids.size() > 100) break;  // a timer that ticks without time passing
    }
    return ids;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  MsgWindow window_{DefWindowProc};
};

TEST_F(TimerTest, TicksOnlyWhenItsIntervalHasPassed) {
  ASSERT_EQ(SetTimer(window_.hwnd(), kFeedTimer, 500), kFeedTimer);
  EXPECT_EQ(NextTimerDelayMs(), 500u);
  // The steps of 499 and 1 pin the boundary: nothing at 499 ms, one tick at exactly 500 ms.
  clock_->Advance(499);
  EXPECT_TRUE(TakeTicks().empty());
  clock_->Advance(1);
  EXPECT_EQ(TakeTicks(), std::vector<UINT_PTR>{kFeedTimer});
  clock_->Advance(500);
  EXPECT_EQ(TakeTicks(), std::vector<UINT_PTR>{kFeedTimer}) << "a periodic timer keeps ticking";
}

TEST_F(TimerTest, AtMostOneTickIsPendingHoweverLongTheThreadWasBusy) {
  SetTimer(window_.hwnd(), kFeedTimer, 500);
  // Five intervals pass unseen, yet one tick is taken at 2500 ms. The next is due at 3000 ms, so
  // the queue is still empty at 2999 ms.
  clock_->Advance(5 * 500);
  EXPECT_EQ(TakeTicks().size(), 1u);
  clock_->Advance(499);
  EXPECT_TRUE(TakeTicks().empty()) << "the next tick counts from the last one handled";
}

TEST_F(TimerTest, TicksOnlyWhenNoPostedMessageWaits) {
  SetTimer(window_.hwnd(), kFeedTimer, 500);
  clock_->Advance(500);
  // The timer is already due when these two are posted, and its tick must still come out after
  // both.
  ASSERT_TRUE(PostMessage(window_.hwnd(), WM_USER, 1, 0));
  ASSERT_TRUE(PostMessage(window_.hwnd(), WM_USER, 2, 0));
  std::vector<UINT> order;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) order.push_back(msg.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER, WM_TIMER}));
}

TEST_F(TimerTest, ReArmingReplacesTheTimer) {
  SetTimer(window_.hwnd(), kFeedTimer, 500);
  clock_->Advance(400);
  // Arming the same id again at 400 ms moves the due time to 400 + 1500 = 1900 ms. The old due
  // time of 500 ms would show as a tick in the check at 1899 ms.
  SetTimer(window_.hwnd(), kFeedTimer, 1500);
  clock_->Advance(1499);
  EXPECT_TRUE(TakeTicks().empty());
  clock_->Advance(1);
  EXPECT_EQ(TakeTicks().size(), 1u);
}

TEST_F(TimerTest, KilledTimersAndTimersOfDestroyedWindowsStop) {
  auto other = std::make_unique<MsgWindow>(DefWindowProc);
  SetTimer(window_.hwnd(), 1, 100);
  SetTimer(window_.hwnd(), 2, 100);
  SetTimer(other->hwnd(), 3, 100);
  EXPECT_TRUE(KillTimer(window_.hwnd(), 1));
  // The first call removed the timer, so a second one finds nothing and returns false.
  EXPECT_FALSE(KillTimer(window_.hwnd(), 1));
  HWND gone = other->hwnd();
  other.reset();
  // Arming a timer for a destroyed window fails with 0. Together with the killed timer 1 and the
  // lost timer 3, that leaves only timer 2 to tick at 100 ms.
  EXPECT_EQ(SetTimer(gone, 3, 100), 0u);
  clock_->Advance(100);
  EXPECT_EQ(TakeTicks(), std::vector<UINT_PTR>{2});
  EXPECT_EQ(SetTimer(window_.hwnd(), 0, 100), 0u) << "id 0 is refused";
}

// A timer procedure is passed as a plain function and cannot capture, so its count is a global
// that the test resets before use.
std::atomic<int> g_procTicks{0};
void CountTick(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER && id == 7) ++g_procTicks;
}

TEST_F(TimerTest, ATimerProcedureReceivesTheTickInsteadOfTheWindow) {
  int windowTicks = 0;
  MsgWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_TIMER) ++windowTicks;
    return 0;
  });
  g_procTicks = 0;
  SetTimer(w.hwnd(), 7, 50, CountTick);
  clock_->Advance(50);
  // Unlike TakeTicks, this dispatches what it fetches, and it is the dispatch that calls the timer
  // procedure in place of the window's.
  EXPECT_TRUE(PumpWaitingMessages());
  EXPECT_EQ(g_procTicks.load(), 1);
  EXPECT_EQ(windowTicks, 0);
  // A WM_TIMER posted by hand with a number in lParam calls nothing.
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_TIMER, 7, 0x1234));
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_TIMER, 8, reinterpret_cast<LPARAM>(&CountTick)));
  EXPECT_TRUE(PumpWaitingMessages());
  EXPECT_EQ(g_procTicks.load(), 1);
}

TEST_F(TimerTest, ATimerReArmedFromAnotherThreadTicksOnceOnItsOwnThread) {
  std::atomic<int> ticks{0};
  std::atomic<ThreadId> tickedOn{0};
  Event ticked(Event::Kind::AutoReset);
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_TIMER && wp == kFeedTimer) {
      ++ticks;
      tickedOn = CurrentThreadId();
      ticked.Set();
      return 0;
    }
    return DefWindowProc(h, m, wp, lp);
  });
  // Re-armed many times from other threads: only the last arming counts.
  std::vector<std::thread> armers;
  for (int i = 0; i < 4; ++i) {
    armers.emplace_back([&] {
      // The manual clock stands still during all 4 * 25 = 100 armings, so the timer is due at 500
      // ms whichever thread armed it last.
      for (int k = 0; k < 25; ++k) ASSERT_EQ(SetTimer(loop.hwnd(), kFeedTimer, 500), kFeedTimer);
    });
  }
  for (auto& t : armers) t.join();
  clock_->Advance(500);
  // Waiting for the first tick comes before the round trip below, since otherwise the count could
  // be read before the loop thread had ticked at all.
  ASSERT_TRUE(ticked.Wait(plat::test::kEventDeadlineMs));
  // A message round trip through the loop: any further tick would come first.
  SendMessage(loop.hwnd(), WM_NULL, 0, 0);
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_EQ(tickedOn.load(), loop.id());
}

TEST_F(TimerTest, WaitWithPumpHandlesTimerTicksWhileWaiting) {
  Event stop(Event::Kind::ManualReset);
  int ticks = 0;
  MsgWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    // Only the waiting thread runs this procedure, so ticks needs no atomic. Setting stop on the
    // second tick must end the wait before a third is handled.
    if (m == WM_TIMER && ++ticks == 2) stop.Set();
    return 0;
  });
  SetTimer(w.hwnd(), kFeedTimer, 500);
  std::thread driver([&] {
    // At most one tick is pending at a time, so advances made before the waiting thread has looked
    // merge into one. The driver therefore keeps advancing until it sees stop, which is
    // manual-reset so that this check does not take it from WaitWithPump.
    plat::test::Until([&] {
      clock_->Advance(500);
      return stop.Wait(0);
    });
  });
  EXPECT_EQ(WaitWithPump(stop, plat::test::kEventDeadlineMs), WAIT_OBJECT_0);
  driver.join();
  EXPECT_EQ(ticks, 2);
}

TEST(RealClockTimer, ABlockedGetMessageWakesForItsTimer) {
  MsgWindow w(DefWindowProc);
  auto start = std::chrono::steady_clock::now();
  SetTimer(w.hwnd(), 1, 30);
  MSG msg;
  // Nothing is posted to this thread, so only the timer can end the block.
  ASSERT_TRUE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_GE(ElapsedMs(start), 25);
}

TEST(WaitWithPump, ReturnsOnItsEventSetByAnotherThread) {
  Event a(Event::Kind::AutoReset), b(Event::Kind::AutoReset);
  Event* events[] = {&a, &b};
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.Set();
  });
  EXPECT_EQ(WaitWithPump(events, plat::test::kEventDeadlineMs), WAIT_OBJECT_0 + 1);
  t.join();
}

TEST(WaitWithPump, ReturnsOnItsTimeoutAfterHandlingMessages) {
  Event never(Event::Kind::ManualReset);
  int handled = 0;
  MsgWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_USER) ++handled;
    return 0;
  });
  HWND hwnd = w.hwnd();
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) PostMessage(hwnd, WM_USER, 0, 0);
  });
  // Joining first means that all three messages are queued before the wait begins. Handling them
  // must not end the wait early: it still lasts its full 60 ms.
  poster.join();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitWithPump(never, 60), WAIT_TIMEOUT);
  EXPECT_GE(ElapsedMs(start), 60);
  EXPECT_EQ(handled, 3);
}

// Calls from other threads, each sent again as soon as it is answered (a
// plug-in asking for the volume in a loop), are handled during the wait but
// do not hold it past its time.
TEST(WaitWithPump, AStreamOfSentMessagesDoesNotHoldTheWaitPastItsTime) {
  // With these values the limit at the end is 50 / 2 + 1 + 4 = 30 calls.
  constexpr int kCallMs = 2, kWaitMs = 50, kSenders = 4;
  Event never(Event::Kind::ManualReset);
  // While one call is handled the other senders' wait in the queue.
  plat::test::SendStream stream(kCallMs, kSenders);
  ASSERT_TRUE(stream.UnderWay());
  // Calls served while UnderWay was looking are left out of the count.
  const int before = stream.Handled();
  EXPECT_EQ(WaitWithPump(never, kWaitMs), WAIT_TIMEOUT);
  const int during = stream.Handled() - before;
  // The senders' last calls are answered while they end.
  EXPECT_TRUE(stream.Stop());
  // No more calls than fit in the wait's time, however slowly they ran, and
  // those already sent when it was over; a wait held by the stream handles
  // them as long as it lasts.
  EXPECT_LE(during, kWaitMs / kCallMs + 1 + kSenders);
}

TEST(WaitWithPump, AHandlerSettingTheEventEndsTheWaitBeforeLaterMessages) {
  Event done(Event::Kind::ManualReset);
  std::vector<WPARAM> handled;
  MsgWindow w([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m != WM_USER) return 0;
    handled.push_back(wp);
    if (wp == 1) done.Set();
    return 0;
  });
  // Both messages are queued before the wait, and the first one sets the event. The wait must
  // check its event between messages, or 2 would be handled as well.
  PostMessage(w.hwnd(), WM_USER, 1, 0);
  PostMessage(w.hwnd(), WM_USER, 2, 0);
  EXPECT_EQ(WaitWithPump(done, plat::test::kEventDeadlineMs), WAIT_OBJECT_0);
  EXPECT_EQ(handled, std::vector<WPARAM>{1});
}

TEST(WaitWithPump, AQuitRequestEndsTheWaitAndStaysPending) {
  Event never(Event::Kind::ManualReset);
  PostQuitMessage(6);
  EXPECT_EQ(WaitWithPump(never, plat::test::kEventDeadlineMs), kWaitQuit);
  MSG msg;
  // GetMessage returns false for the quit request and still fills in msg, with the exit code 6 in
  // wParam.
  EXPECT_FALSE(GetMessage(&msg));
  EXPECT_EQ(msg.wParam, 6u);
}

TEST(QueueWakeFd, BecomesReadableWhenAnotherThreadPosts) {
  MsgWindow w(DefWindowProc);
  int fd = GetQueueWakeFd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(GetQueueWakeFd(), fd);
  uint64_t drained;
  // Earlier wake-ups are drained first, so that the poll below starts from a quiet descriptor. The
  // loop ends when read finds nothing more, which relies on the descriptor being non-blocking.
  while (read(fd, &drained, sizeof drained) > 0) {
  }
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  HWND hwnd = w.hwnd();
  std::thread t([hwnd] { PostMessage(hwnd, WM_USER, 0, 0); });
  t.join();
  EXPECT_EQ(poll(&p, 1, plat::test::kEventDeadlineMs), 1);
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
}

}  // namespace
