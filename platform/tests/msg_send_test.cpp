#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/messages.h"
#include "platform/tests/msg_test_util.h"
#include "platform/thread.h"

using namespace plat;
using plat::test::ElapsedMs;
using plat::test::LoopThread;

namespace {

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kAnswer = WM_USER + 2;

TEST(SendMessage, OnTheOwnerThreadCallsTheProcedureDirectly) {
  std::thread::id ranOn;
  MsgWindow w([&](HWND, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    ranOn = std::this_thread::get_id();
    return m == kAsk ? static_cast<LRESULT>(wp) + lp : 0;
  });
  EXPECT_EQ(SendMessage(w.hwnd(), kAsk, 40, 2), 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(SendMessage, AcrossThreadsRunsOnTheOwnerAndReturnsItsResult) {
  std::atomic<ThreadId> ranOn{0};
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != kAsk) return DefWindowProc(h, m, wp, lp);
    ranOn = CurrentThreadId();
    return static_cast<LRESULT>(wp) * 2;
  });
  EXPECT_EQ(SendMessage(loop.hwnd(), kAsk, 21, 0), 42);
  EXPECT_EQ(ranOn.load(), loop.id());
  EXPECT_EQ(GetWindowThreadId(loop.hwnd()), loop.id());
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // The caller's window answers; the loop thread's window asks the caller
  // back while the caller is still waiting in its own SendMessage.
  std::atomic<ThreadId> answeredOn{0};
  MsgWindow mine([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m != kAnswer) return 0;
    answeredOn = CurrentThreadId();
    return static_cast<LRESULT>(wp) + 1;
  });
  HWND callerWindow = mine.hwnd();
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != kAsk) return DefWindowProc(h, m, wp, lp);
    // Nested: the loop thread calls back into the waiting caller, twice deep.
    LRESULT inner = SendMessage(callerWindow, kAnswer, wp, 0);
    return inner * 10;
  });
  EXPECT_EQ(SendMessage(loop.hwnd(), kAsk, 4, 0), 50);
  EXPECT_EQ(answeredOn.load(), CurrentThreadId()) << "the answer must run on the window's own thread";
}

TEST(SendMessage, UiThreadWaitingOnAWorkerThatSendsBackDoesNotDeadlock) {
  // The UI-like thread waits for a worker's result with WaitWithPump; the
  // worker needs the UI thread's window before it can finish.
  std::atomic<int> uiCalls{0};
  MsgWindow ui([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kAsk) ++uiCalls;
    return 7;
  });
  Event workerDone(Event::Kind::ManualReset);
  std::atomic<LRESULT> seen{0};
  HWND uiWindow = ui.hwnd();
  auto worker = Thread::CreateSuspended("worker", [&] {
    seen = SendMessage(uiWindow, kAsk, 0, 0);
    workerDone.Set();
    return 0;
  });
  worker->Resume();
  EXPECT_EQ(WaitWithPump(workerDone, plat::test::kEventDeadlineMs), WAIT_OBJECT_0);
  EXPECT_EQ(seen.load(), 7);
  EXPECT_EQ(uiCalls.load(), 1);
  EXPECT_TRUE(worker->Join(plat::test::kEventDeadlineMs));
}

TEST(SendMessageTimeout, GivesUpOnABusyTargetAndWithdrawsTheMessage) {
  Event busy(Event::Kind::ManualReset), release(Event::Kind::ManualReset);
  std::atomic<int> asked{0};
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == kAnswer) {  // keeps the thread from pumping
      busy.Set();
      release.Wait(INFINITE);
      return 0;
    }
    if (m == kAsk) ++asked;
    return DefWindowProc(h, m, wp, lp);
  });
  ASSERT_TRUE(PostMessage(loop.hwnd(), kAnswer, 0, 0));
  ASSERT_TRUE(busy.Wait(plat::test::kEventDeadlineMs));
  LRESULT result = -5;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeout(loop.hwnd(), kAsk, 0, 0, SMTO_NORMAL, 80, &result), 0);
  EXPECT_GE(ElapsedMs(start), 80);
  EXPECT_EQ(result, 0);
  release.Set();
  // A later send is handled, the withdrawn one never was.
  EXPECT_EQ(SendMessageTimeout(loop.hwnd(), kAsk, 0, 0, SMTO_NORMAL, plat::test::kEventDeadlineMs, &result),
            1);
  EXPECT_EQ(asked.load(), 1);
}

// Messages other threads send to the waiting thread are served while it
// waits, a round at a time: a stream of them, each sent again as soon as it
// is answered, does not hold the send past its time-out.
TEST(SendMessageTimeout, AStreamOfMessagesToTheWaitingThreadDoesNotHoldItPastItsTime) {
  constexpr int kCallMs = 2, kTimeoutMs = 50, kSenders = 4;
  Event busy(Event::Kind::ManualReset), release(Event::Kind::ManualReset);
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == kAnswer) {  // keeps the target from answering
      busy.Set();
      release.Wait(INFINITE);
      return 0;
    }
    return DefWindowProc(h, m, wp, lp);
  });
  ASSERT_TRUE(PostMessage(loop.hwnd(), kAnswer, 0, 0));
  ASSERT_TRUE(busy.Wait(plat::test::kEventDeadlineMs));
  plat::test::SendStream stream(kCallMs, kSenders);
  EXPECT_TRUE(stream.UnderWay());
  const int before = stream.Handled();
  LRESULT result = -5;
  EXPECT_EQ(SendMessageTimeout(loop.hwnd(), kAsk, 0, 0, SMTO_NORMAL, kTimeoutMs, &result), 0);
  const int during = stream.Handled() - before;
  EXPECT_TRUE(stream.Stop());
  release.Set();
  // No more calls than fit in the time-out, however slowly they ran, and a
  // round of those already sent when it was over; a send held by the stream
  // serves them as long as it lasts.
  EXPECT_LE(during, kTimeoutMs / kCallMs + 1 + kSenders);
}

TEST(SendMessage, ToAMissingOrDestroyedWindowGivesZero) {
  HWND gone;
  {
    MsgWindow w([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    gone = w.hwnd();
    EXPECT_EQ(SendMessage(gone, kAsk, 0, 0), 1);
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(SendMessage(gone, kAsk, 0, 0), 0);
  LRESULT r = 9;
  EXPECT_EQ(SendMessageTimeout(gone, kAsk, 0, 0, SMTO_NORMAL, 100, &r), 0);
  EXPECT_EQ(r, 0);
}

TEST(SendMessage, SenderIsReleasedWhenTheTargetThreadEndsWithoutAnswering) {
  Event sending(Event::Kind::ManualReset);
  HWND target = nullptr;
  Event created(Event::Kind::ManualReset);
  auto t = Thread::CreateSuspended("leaves", [&] {
    target = CreateMsgWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    created.Set();
    sending.Wait(INFINITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return 0;  // ends without pumping: its window goes with it
  });
  t->Resume();
  ASSERT_TRUE(created.Wait(plat::test::kEventDeadlineMs));
  std::thread releaser([&] { sending.Set(); });
  LRESULT r = 5;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeout(target, kAsk, 0, 0, SMTO_NORMAL, plat::test::kEventDeadlineMs, &r), 0);
  EXPECT_LT(ElapsedMs(start), plat::test::kEventDeadlineMs)
      << "released by the thread's end, not by the time-out";
  releaser.join();
  EXPECT_TRUE(t->Join(plat::test::kEventDeadlineMs));
  EXPECT_FALSE(IsWindow(target));
}

TEST(DestroyWindow, FromAnotherThreadRunsWmDestroyOnTheOwnerThread) {
  std::atomic<ThreadId> destroyedOn{0};
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_DESTROY) destroyedOn = CurrentThreadId();
    return DefWindowProc(h, m, wp, lp);
  });
  EXPECT_TRUE(DestroyWindow(loop.hwnd()));
  EXPECT_EQ(destroyedOn.load(), loop.id());
  EXPECT_FALSE(IsWindow(loop.hwnd()));
  EXPECT_FALSE(DestroyWindow(loop.hwnd()));
}

TEST(DestroyWindow, WmCloseByDefaultDestroysTheWindow) {
  std::atomic<int> destroys{0};
  LoopThread loop([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_DESTROY) ++destroys;
    return DefWindowProc(h, m, wp, lp);
  });
  SendMessage(loop.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(destroys.load(), 1);
  EXPECT_FALSE(IsWindow(loop.hwnd()));
}

}  // namespace
