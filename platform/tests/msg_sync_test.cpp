/*
 * Checks the critical section, the events and the threads with real threads and real time. Waits
 * that depend on another thread get the long shared deadline or no limit, so a slow machine delays
 * these tests rather than failing them. Waits that must run out use short time-outs, and elapsed
 * time is checked only against a lower bound.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/tests/msg_test_util.h"
#include "platform/thread.h"

using namespace plat;
using plat::test::ElapsedMs;

namespace {

TEST(CriticalSection, OwnerMayEnterAgainAndOthersWaitUntilEveryEnterIsLeft) {
  CriticalSection cs;
  cs.Enter();
  cs.Enter();
  // Ownership belongs to a thread, so the try has to come from a new one: the owner's own TryEnter
  // would simply nest. The join comes before got is read, which is why a plain bool is enough.
  auto othersTry = [&] {
    bool got = false;
    std::thread t([&] {
      got = cs.TryEnter();
      if (got) cs.Leave();
    });
    t.join();
    return got;
  };
  EXPECT_FALSE(othersTry());
  cs.Leave();
  EXPECT_FALSE(othersTry()) << "one Leave of two must keep the section owned";
  cs.Leave();
  EXPECT_TRUE(othersTry());
}

TEST(Event, ManualResetReleasesEveryWaitUntilReset) {
  Event e(Event::Kind::ManualReset);
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoResetReleasesExactlyOneOfSeveralWaiters) {
  Event e(Event::Kind::AutoReset);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (e.Wait(plat::test::kEventDeadlineMs)) ++released;
    });
  }
  // Each Set releases one waiter, whether it came before or after the waits
  // began; a short look afterwards gives a second release room to show.
  for (int set = 1; set <= 3; ++set) {
    e.Set();
    // The next Set has to wait until this release is counted. An auto-reset event holds only one
    // pending Set, so two in a row could merge and leave a waiter to run into its deadline.
    EXPECT_TRUE(plat::test::Until([&] { return released.load() >= set; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(released.load(), set);
  }
  for (auto& t : waiters) t.join();
  EXPECT_FALSE(e.Wait(0)) << "each released waiter must have reset the event";
}

TEST(Event, WaitTimesOutAfterItsTimeout) {
  Event e(Event::Kind::ManualReset);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(e.Wait(60));
  EXPECT_GE(ElapsedMs(start), 60);
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
  Event e(Event::Kind::AutoReset);
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
  });
  EXPECT_TRUE(e.Wait(INFINITE));
  t.join();
}

TEST(WaitForEvents, AnyReturnsTheIndexOfTheSetEvent) {
  Event a(Event::Kind::AutoReset), b(Event::Kind::AutoReset), c(Event::Kind::ManualReset);
  Event* events[] = {&a, &b, &c};
  EXPECT_EQ(WaitForEvents(events, false, 0), WAIT_TIMEOUT);
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.Set();
  });
  // The result is WAIT_OBJECT_0 plus the position in the array: b is at 1, and c below is at 2.
  EXPECT_EQ(WaitForEvents(events, false, plat::test::kEventDeadlineMs), WAIT_OBJECT_0 + 1);
  t.join();
  EXPECT_EQ(WaitForEvents(events, false, 0), WAIT_TIMEOUT) << "auto-reset b is consumed";
  c.Set();
  EXPECT_EQ(WaitForEvents(events, false, 0), WAIT_OBJECT_0 + 2);
}

TEST(WaitForEvents, AllTakesNothingUntilEveryEventIsSet) {
  Event a(Event::Kind::AutoReset), b(Event::Kind::AutoReset);
  Event* events[] = {&a, &b};
  a.Set();
  EXPECT_EQ(WaitForEvents(events, true, 30), WAIT_TIMEOUT);
  // This wait also consumes a, so a must be set again before the next wait for both.
  EXPECT_TRUE(a.Wait(0)) << "a partial set must not consume a";
  a.Set();
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.Set();
  });
  // A wait for all reports plain WAIT_OBJECT_0, with no index, and takes both auto-reset events at
  // once, as the two zero waits below confirm.
  EXPECT_EQ(WaitForEvents(events, true, plat::test::kEventDeadlineMs), WAIT_OBJECT_0);
  t.join();
  EXPECT_FALSE(a.Wait(0));
  EXPECT_FALSE(b.Wait(0));
}

TEST(Thread, CreatedSuspendedRunsNothingUntilResumedButAcceptsMessages) {
  std::atomic<bool> ran{false};
  std::unique_ptr<Thread> t = Thread::CreateSuspended("suspended", [&] {
    ran = true;
    MSG msg;
    GetMessage(&msg);
    // The posted wParam becomes the exit code, so 42 at the end shows that the message sent before
    // Resume was the one received.
    return static_cast<int>(msg.message == WM_USER + 7 ? msg.wParam : 0);
  });
  ASSERT_TRUE(t);
  ASSERT_NE(t->id(), 0u);
  // Posted while suspended: the queue exists from creation.
  ASSERT_TRUE(PostThreadMessage(t->id(), WM_USER + 7, 42, 0));
  // A Join that times out leaves the thread joinable; the same object is resumed and joined below.
  EXPECT_FALSE(t->Join(50));
  EXPECT_FALSE(ran.load());
  t->Resume();
  ASSERT_TRUE(t->Join(plat::test::kEventDeadlineMs));
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(t->exitCode(), 42);
}

TEST(Thread, NeverResumedThreadEndsWithoutRunningItsBody) {
  std::atomic<bool> ran{false};
  {
    // The object is destroyed at the end of this block while still suspended, so ran is checked
    // after its destructor has finished.
    auto t = Thread::CreateSuspended("never", [&] {
      ran = true;
      return 0;
    });
  }
  EXPECT_FALSE(ran.load());
}

TEST(Thread, LoweredPriorityIsApplied) {
  Event release(Event::Kind::ManualReset);
  auto t = Thread::CreateSuspended("low", [&] { return release.Wait(INFINITE) ? 0 : 1; });
  EXPECT_EQ(t->GetPriority(), ThreadPriority::Normal);
  // The priority is changed while the thread is suspended, and only downwards, since raising it
  // again can need extra rights on Linux.
  ASSERT_TRUE(t->SetPriority(ThreadPriority::BelowNormal));
  EXPECT_EQ(t->GetPriority(), ThreadPriority::BelowNormal);
  ASSERT_TRUE(t->SetPriority(ThreadPriority::Idle));
  EXPECT_EQ(t->GetPriority(), ThreadPriority::Idle);
  t->Resume();
  release.Set();
  EXPECT_TRUE(t->Join(plat::test::kEventDeadlineMs));
}

TEST(Thread, ThreadThatWillNotStopIsAbandonedAndReported) {
  // The thread outlives its Thread object here, so the lambda holds its own references to both
  // events instead of pointing into the test's stack.
  auto release = std::make_shared<Event>(Event::Kind::ManualReset);
  auto finished = std::make_shared<Event>(Event::Kind::ManualReset);
  auto t = Thread::CreateSuspended("stubborn", [release, finished] {
    release->Wait(INFINITE);
    finished->Set();
    return 0;
  });
  t->Resume();
  // The count covers the whole process, so only the difference from this value is checked.
  const int abandonedBefore = Thread::AbandonedCount();
  ::testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t->JoinOrAbandon(50));
  EXPECT_EQ(Thread::AbandonedCount(), abandonedBefore + 1) << "the process knows one may still run";
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(ElapsedMs(start), 50);
  EXPECT_TRUE(t->abandoned());
  EXPECT_NE(log.find("\"stubborn\" did not stop within 50 ms"), std::string::npos) << log;
  t.reset();  // destroying the object must neither block nor kill the thread
  release->Set();
  EXPECT_TRUE(finished->Wait(plat::test::kEventDeadlineMs))
      << "the abandoned thread keeps running to its end";
}

TEST(Thread, ThreadThatStopsInTimeIsJoined) {
  const int abandonedBefore = Thread::AbandonedCount();
  auto t = Thread::CreateSuspended("quick", [] { return 5; });
  t->Resume();
  EXPECT_TRUE(t->JoinOrAbandon(plat::test::kEventDeadlineMs));
  EXPECT_FALSE(t->abandoned());
  EXPECT_EQ(Thread::AbandonedCount(), abandonedBefore);
  // A successful JoinOrAbandon leaves the exit code readable, just as Join does.
  EXPECT_EQ(t->exitCode(), 5);
}

}  // namespace
