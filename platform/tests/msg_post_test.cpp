/*
 * Drives the message queue through posting, filtered retrieval, dispatch, quitting and modal
 * loops, from the queue's own thread and from others. The record tests post heap objects together
 * with a deleter and watch CountedRecord::alive, to show that a message which is never handled
 * still frees what it carries. The other tests record what handlers and hooks saw and compare the
 * order. A window's messages wait in the queue of the thread that created it, so most tests post
 * first and then pump on the same thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "platform/messages.h"
#include "platform/tests/msg_test_util.h"
#include "platform/thread.h"

using namespace plat;
using plat::test::CountedRecord;
using plat::test::LoopThread;

namespace {

constexpr UINT kRecord = WM_USER + 54;

LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

class RecordTest : public ::testing::Test {
 protected:
  // The counter is shared by all records, so it starts from zero for each test.
  void SetUp() override { CountedRecord::alive = 0; }
  static bool PostRecord(HWND hwnd, int value) {
    // The post owns the record from here on, even when it fails: the deleter has then already run,
    // and a caller that freed it again would free it twice.
    return PostMessage(hwnd, kRecord, reinterpret_cast<WPARAM>(new CountedRecord(value)), 0,
                       DeleteWParam<CountedRecord>());
  }
};

TEST_F(RecordTest, RecordsPostedToAWindowThatIsDestroyedAreFreed) {
  std::vector<int> handled;
  auto w = std::make_unique<MsgWindow>([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == kRecord) {
      // A record that reaches its handler belongs to the handler, which must free it. Here the
      // window dies before anything is pumped, so this must not run.
      std::unique_ptr<CountedRecord> r(reinterpret_cast<CountedRecord*>(wp));
      handled.push_back(r->value);
    }
    return 0;
  });
  HWND hwnd = w->hwnd();
  ASSERT_TRUE(PostRecord(hwnd, 1));
  ASSERT_TRUE(PostRecord(hwnd, 2));
  ASSERT_TRUE(PostRecord(hwnd, 3));
  EXPECT_EQ(CountedRecord::alive.load(), 3);
  w.reset();
  EXPECT_EQ(CountedRecord::alive.load(), 0);
  EXPECT_TRUE(handled.empty());
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing for the dead window stays queued";
  // Posting to the dead handle fails and frees at once.
  EXPECT_FALSE(PostRecord(hwnd, 4));
  EXPECT_EQ(CountedRecord::alive.load(), 0);
}

TEST_F(RecordTest, RecordsLeftInTheQueueOfAThreadThatEndsAreFreed) {
  Event created(Event::Kind::ManualReset), posted(Event::Kind::ManualReset);
  HWND hwnd = nullptr;
  ThreadId id = 0;
  auto t = Thread::CreateSuspended("no pump", [&] {
    // The window belongs to this thread, which never pumps. The wait below keeps it alive until
    // both records are queued, one for the window and one for the thread itself.
    hwnd = CreateMsgWindow(Ignore);
    id = CurrentThreadId();
    // Set only after hwnd and id are written, since the test reads both as soon as its wait
    // returns.
    created.Set();
    posted.Wait(INFINITE);
    return 0;
  });
  t->Resume();
  ASSERT_TRUE(created.Wait(plat::test::kEventDeadlineMs));
  ASSERT_TRUE(PostRecord(hwnd, 1));
  ASSERT_TRUE(PostThreadMessage(id, kRecord, reinterpret_cast<WPARAM>(new CountedRecord(2)), 0,
                                DeleteWParam<CountedRecord>()));
  EXPECT_EQ(CountedRecord::alive.load(), 2);
  posted.Set();
  ASSERT_TRUE(t->Join(plat::test::kEventDeadlineMs));
  EXPECT_EQ(CountedRecord::alive.load(), 0);
  // The id of an ended thread takes no more messages, and the refused record is freed at once.
  EXPECT_FALSE(PostThreadMessage(id, kRecord, reinterpret_cast<WPARAM>(new CountedRecord(3)), 0,
                                 DeleteWParam<CountedRecord>()));
  EXPECT_EQ(CountedRecord::alive.load(), 0);
}

TEST_F(RecordTest, ARecordWhoseWindowDiesBetweenRetrievalAndDispatchIsFreed) {
  auto w = std::make_unique<MsgWindow>(Ignore);
  ASSERT_TRUE(PostRecord(w->hwnd(), 1));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  w.reset();
  // PM_REMOVE took the message out of the queue, so destroying the window could not free its
  // record. The dispatch that finds the window gone has to do it.
  EXPECT_EQ(CountedRecord::alive.load(), 1);
  DispatchMessage(msg);
  EXPECT_EQ(CountedRecord::alive.load(), 0);
}

TEST(Messages, PostedMessagesArriveInOrderAndPeekCanLeaveThemQueued) {
  std::vector<WPARAM> order;
  MsgWindow w([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == WM_USER) order.push_back(wp);
    return 0;
  });
  for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER, i, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u) << "PM_NOREMOVE must leave the message";
  EXPECT_TRUE(PumpWaitingMessages());
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
}

TEST(Messages, FiltersSelectByWindowThreadAndNumberRange) {
  MsgWindow a(Ignore), b(Ignore);
  ASSERT_TRUE(PostMessage(a.hwnd(), WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessage(b.hwnd(), WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_USER + 3, 0, 0));
  ASSERT_TRUE(PostMessage(a.hwnd(), WM_USER + 4, 0, 0));
  struct Case {
    HWND filter;
    UINT min, max;
    UINT expected;
  };
  // The order counts, as each case removes its message. The third has no window filter, but its
  // range passes over WM_USER + 1, still at the head of the queue, and takes WM_USER + 4. A range
  // of 0 to 0 lets every number through.
  const Case cases[] = {
      {b.hwnd(), 0, 0, WM_USER + 2},
      {kThreadMessagesOnly, 0, 0, WM_USER + 3},
      {nullptr, WM_USER + 4, WM_USER + 9, WM_USER + 4},
      {a.hwnd(), 0, 0, WM_USER + 1},
  };
  for (const Case& c : cases) {
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, c.filter, c.min, c.max, PM_REMOVE)) << c.expected;
    EXPECT_EQ(msg.message, c.expected);
  }
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(Messages, HandlesAreNeverReused) {
  std::set<HWND> seen;
  for (int i = 0; i < 200; ++i) {
    // The window is destroyed at the end of each round, which would let a recycled handle turn up
    // again in the set.
    MsgWindow w(Ignore);
    ASSERT_NE(w.hwnd(), nullptr);
    EXPECT_TRUE(seen.insert(w.hwnd()).second) << "handle reused";
  }
  for (HWND h : seen) EXPECT_FALSE(IsWindow(h));
}

TEST(Messages, CreationFailsWhenWmCreateAnswersMinusOne) {
  int destroys = 0;
  // The refusal comes after the window exists for its handler, so WM_DESTROY still arrives, once,
  // before the null handle is returned.
  HWND h = CreateMsgWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_DESTROY) ++destroys;
    return m == WM_CREATE ? -1 : 0;
  });
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(destroys, 1);
}

TEST(Messages, QuitEndsGetMessageAfterThePostedMessages) {
  MsgWindow w(Ignore);
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER, 0, 0));
  // The quit request waits until the posted WM_USER has been taken. Then GetMessage returns false,
  // with the exit code 3 in wParam.
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_FALSE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit request is taken once";
}

TEST(Messages, QuitPostedFromAnotherThreadEndsItsLoopWithTheCode) {
  LoopThread loop(DefWindowProc);
  ASSERT_TRUE(PostThreadMessage(loop.id(), WM_QUIT, 0, 0));
  EXPECT_EQ(loop.Stop(), 0);
  // PostQuitMessage acts on the thread that calls it, so it is called from the handler on the
  // loop's thread. The 9 travels from wParam through the quit request to the loop's exit code.
  LoopThread second([](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == WM_USER) PostQuitMessage(static_cast<int>(wp));
    return 0;
  });
  ASSERT_TRUE(PostMessage(second.hwnd(), WM_USER, 9, 0));
  EXPECT_EQ(second.WaitForExit(), 9);
}

TEST(Messages, PreTranslateHooksRunInOrderAndTheFirstThatHandlesStopsDispatch) {
  std::vector<std::string> calls;
  MsgWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    // Messages below WM_USER, such as WM_CREATE, also come here and would disturb the expected
    // list.
    if (m >= WM_USER) calls.push_back("proc " + std::to_string(m - WM_USER));
    return 0;
  });
  // Message 1 is handled by the first hook, so neither the second hook nor the window sees it.
  // Message 2 passes both hooks and reaches the window. Message 3 is posted after both are removed
  // and reaches the window alone.
  int first = AddPreTranslateHook([&](MSG& m) {
    calls.push_back("first " + std::to_string(m.message - WM_USER));
    return m.message == WM_USER + 1;
  });
  int second = AddPreTranslateHook([&](MSG& m) {
    calls.push_back("second " + std::to_string(m.message - WM_USER));
    return false;
  });
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER + 2, 0, 0));
  EXPECT_TRUE(PumpWaitingMessages());
  // The hooks refer to this test's local list, so they must be gone before it is.
  RemovePreTranslateHook(first);
  RemovePreTranslateHook(second);
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER + 3, 0, 0));
  EXPECT_TRUE(PumpWaitingMessages());
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "first 2", "second 2", "proc 2", "proc 3"}));
}

TEST(ModalLoop, EndFromAHandlerReturnsItsResult) {
  ModalLoop modal;
  MsgWindow w([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == WM_USER) modal.End(static_cast<int>(wp));
    return 0;
  });
  // Queued before Run starts, so it is Run's own pumping that delivers it and lets the handler end
  // the loop with 265.
  ASSERT_TRUE(PostMessage(w.hwnd(), WM_USER, 265, 0));
  EXPECT_EQ(modal.Run(), 265);
}

TEST(ModalLoop, QuitEndsTheModalLoopAndStaysPendingForTheOuterLoop) {
  ModalLoop modal;
  PostQuitMessage(4);
  EXPECT_EQ(modal.Run(), -1);
  MSG msg;
  // Besides showing that the quit outlived Run, this takes it out of the queue, where it would end
  // the next loop on this thread.
  EXPECT_FALSE(GetMessage(&msg));
  EXPECT_EQ(msg.wParam, 4u);
}

TEST(ModalLoop, EndFromAnotherThreadWakesTheLoop) {
  ModalLoop modal;
  std::thread t([&] {
    // Gives Run time to start waiting, so that End has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    modal.End(2);
  });
  EXPECT_EQ(modal.Run(), 2);
  t.join();
}

// A loop made on a thread that has no message queue yet, ended from another
// thread at any moment of its start: before or while Run begins to wait.
TEST(ModalLoop, EndFromAnotherThreadAtAnyMomentOfTheStartWakesTheLoop) {
  // The moment between Run's check and its wait is short, so many rounds, each on a new thread,
  // are needed to hit it.
  for (int round = 0; round < 300; ++round) {
    std::atomic<ModalLoop*> made{nullptr};
    int result = 0;
    std::thread owner([&] {
      ModalLoop modal;
      // Published before Run is called, so End may come first. Run must then return 7 at once
      // instead of waiting for a wake-up that has passed.
      made.store(&modal);
      result = modal.Run();
      made.store(nullptr);
    });
    ModalLoop* modal = nullptr;
    while (!(modal = made.load())) std::this_thread::yield();
    modal->End(7);
    // result is a plain int written by the owner thread, so it may be read only after the join.
    owner.join();
    ASSERT_EQ(result, 7) << "round " << round;
  }
}

}  // namespace
