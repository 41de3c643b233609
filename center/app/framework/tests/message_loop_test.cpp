// The GUI thread's loop: work handed over from other threads, its order, its
// cancellation, the pre-translate combiner and the ways the loop ends.
#include "center/app/framework/message_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/testing/log_capture.h"

namespace center {
namespace {

constexpr plat::UINT kProbe = plat::WM_APP + 7;

TEST(MessageLoop, FunctionsFromThreeThreadsRunOnTheGuiThreadInQueueOrder) {
  MessageLoop loop;
  ASSERT_EQ(MessageLoop::main(), &loop);
  const plat::ThreadId gui = plat::CurrentThreadId();
  constexpr int kThreads = 3, kEach = 200;
  std::mutex orderLock;
  std::vector<int> queued, ran;
  std::atomic<bool> offThread{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      EXPECT_TRUE(loop.isOtherThread());
      EXPECT_EQ(MessageLoop::main(), &loop);
      for (int i = 0; i < kEach; ++i) {
        const int tag = t * kEach + i;
        // The order of queueing is recorded under the same lock as the
        // queueing itself, so it is the queue's order.
        std::lock_guard lock(orderLock);
        loop.invoke([&, tag] {
          if (plat::CurrentThreadId() != gui) offThread = true;
          ran.push_back(tag);
          if (ran.size() == kThreads * kEach) plat::PostQuitMessage(0);
        });
        queued.push_back(tag);
      }
    });
  }
  EXPECT_EQ(loop.run(), 0);
  for (auto& w : workers) w.join();
  EXPECT_FALSE(offThread);
  EXPECT_EQ(ran, queued);
}

TEST(MessageLoop, WaitingMessagesComeBeforeTheQueueAndReentrantWorkWaitsForTheNextRun) {
  MessageLoop loop;
  std::vector<std::string> events;
  int runs = 0;
  // The idle signal fires after each run of the queue.
  loop.idle.connect([&] { ++runs; });
  plat::MsgWindow window([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m == kProbe) events.push_back("message");
    return plat::DefWindowProc(h, m, w, l);
  });
  loop.invoke([&] {
    events.push_back("first run " + std::to_string(runs));
    loop.invoke([&] {
      events.push_back("next run " + std::to_string(runs));
      plat::PostQuitMessage(0);
    });
  });
  plat::PostMessage(window.hwnd(), kProbe, 0, 0);
  loop.run();
  const std::vector<std::string> expected = {"message", "first run 0", "next run 1"};
  EXPECT_EQ(events, expected);
}

TEST(MessageLoop, ACancelledFunctionNeverRuns) {
  MessageLoop loop;
  bool cancelledRan = false, keptRan = false;
  std::thread worker([&] {
    boost::signals2::connection c = loop.invoke([&] { cancelledRan = true; });
    c.disconnect();
    loop.invoke([&] {
      keptRan = true;
      plat::PostQuitMessage(0);
    });
  });
  worker.join();
  loop.run();
  EXPECT_FALSE(cancelledRan);
  EXPECT_TRUE(keptRan);
}

TEST(MessageLoop, PreTranslateSlotsStopAtTheFirstRefusal) {
  struct Case {
    const char* name;
    std::vector<bool> answers;
    int slotsCalled;
    bool dispatched;
  };
  const Case cases[] = {
      {"no slot", {}, 0, true},
      {"all pass", {true, true}, 2, true},
      {"first refuses", {false, true}, 1, false},
      {"middle refuses", {true, false, true}, 2, false},
      {"last refuses", {true, true, false}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLoop loop;
    int called = 0;
    bool dispatched = false;
    plat::MsgWindow window([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
      if (m == kProbe) dispatched = true;
      return plat::DefWindowProc(h, m, w, l);
    });
    std::vector<boost::signals2::scoped_connection> connections;
    for (bool answer : c.answers) {
      connections.emplace_back(loop.connectPreTranslateMessage([&, answer](plat::MSG& msg) {
        if (msg.message == kProbe) ++called;
        return answer || msg.message != kProbe;
      }));
    }
    plat::PostMessage(window.hwnd(), kProbe, 0, 0);
    loop.invoke([] { plat::PostQuitMessage(0); });
    loop.run();
    EXPECT_EQ(called, c.slotsCalled);
    EXPECT_EQ(dispatched, c.dispatched);
  }
}

TEST(MessageLoop, RunReturnsTheQuitCode) {
  struct Case {
    const char* name;
    std::function<void()> quit;
    int code;
  };
  const Case cases[] = {
      {"quit on the loop's thread", [] { plat::PostQuitMessage(3); }, 3},
      {"quit posted by a worker",
       [] {
         const plat::ThreadId gui = plat::CurrentThreadId();
         std::thread([gui] { plat::PostThreadMessage(gui, plat::WM_QUIT, 0, 0); }).join();
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLoop loop;
    loop.invoke(c.quit);
    EXPECT_EQ(loop.run(), c.code);
  }
}

// Under the platform's own loop, as under Qt's through the UI bridge, queued
// work runs when its wake-up is handled, and the pre-translate signal still
// sees the thread's messages.
TEST(MessageLoop, QueuedWorkRunsUnderAnotherLoopOfTheThread) {
  MessageLoop loop;
  int probes = 0;
  auto c = loop.connectPreTranslateMessage([&](plat::MSG& msg) {
    if (msg.message == kProbe) ++probes;
    return true;
  });
  plat::MsgWindow window(plat::DefWindowProc);
  bool ran = false;
  std::thread([&] {
    plat::PostMessage(window.hwnd(), kProbe, 0, 0);
    loop.invoke([&] {
      ran = true;
      plat::PostQuitMessage(5);
    });
  }).join();
  EXPECT_EQ(plat::RunMessageLoop(), 5);
  EXPECT_TRUE(ran);
  EXPECT_EQ(probes, 1);
}

TEST(MessageLoop, ALoopGoneDropsItsQueueAndLeavesNoMainLoop) {
  auto held = std::make_shared<int>(0);
  bool ran = false;
  {
    MessageLoop loop;
    loop.invoke([&ran, held] { ran = true; });
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(MessageLoop::main(), nullptr);
  // The wake-up left behind in the thread's queue is harmless to the next loop.
  MessageLoop next;
  next.invoke([] { plat::PostQuitMessage(0); });
  EXPECT_EQ(next.run(), 0);
}

TEST(MessageLoop, OnlyTheFirstLoopsThreadIsTheMainThread) {
  MessageLoop gui;
  std::thread([&] {
    MessageLoop other;
    EXPECT_EQ(MessageLoop::main(), &gui);
    EXPECT_TRUE(gui.isOtherThread());
    EXPECT_FALSE(other.isOtherThread());
  }).join();
  EXPECT_EQ(MessageLoop::main(), &gui);
}

TEST(CommandQueue, RunsInOrderAndEmptiesItself) {
  CommandQueue queue;
  EXPECT_TRUE(queue.isEmpty());
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) queue.invoke([&ran, i] { ran.push_back(i); });
  EXPECT_FALSE(queue.isEmpty());
  queue.executeAll();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(queue.isEmpty());
  queue.executeAll();
  EXPECT_EQ(ran.size(), 3u);
}

// An owner whose work comes back through a queue: work queued or bound while
// it lives runs while it lives; what arrives after it has gone does nothing
// and only frees what it holds.
TEST(Lifeline, WorkRunsWhileItsOwnerLivesAndOnlyFreesWhatItHoldsAfter) {
  CommandQueue queue;
  std::vector<int> seen;
  auto owner = std::make_unique<Lifeline>();
  std::function<void(int)> slot = owner->bind([&seen](int value) { seen.push_back(value); });

  std::thread([&] {
    owner->post(queue, [&seen] { seen.push_back(1); });
    slot(2);  // a slot bound by the owner, called on a worker while it lives
  }).join();
  queue.executeAll();
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));

  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  std::thread([&] { owner->post(queue, [&seen, held = std::move(held)] { seen.push_back(3); }); }).join();
  owner.reset();  // the owner goes with its work still queued
  slot(4);
  queue.executeAll();
  EXPECT_EQ(seen, (std::vector<int>{2, 1})) << "work that arrives after its owner has gone does nothing";
  EXPECT_TRUE(watch.expired()) << "and frees what it holds";
  EXPECT_TRUE(queue.isEmpty());
}

TEST(HostileCommandQueue, ACommandThatThrowsIsLoggedAndDroppedNeverRepeated) {
  plat::test::LogCapture log;
  CommandQueue queue;
  int before = 0, failing = 0, after = 0;
  queue.invoke([&] { ++before; });
  queue.invoke([&] {
    ++failing;
    throw std::runtime_error("a broken command");
  });
  queue.invoke([&] { ++after; });
  for (int run = 0; run < 3; ++run) EXPECT_NO_THROW(queue.executeAll());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(failing, 1) << "run again";
  EXPECT_EQ(after, 1) << "the run stopped at the failure";
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_NE(log.Text().find("a queued command failed and is dropped: a broken command"), std::string::npos);

  // The loop runs on after it, and takes what comes next.
  MessageLoop loop;
  loop.invoke([] { throw 7; });
  loop.invoke([] { plat::PostQuitMessage(5); });
  int result = -1;
  EXPECT_NO_THROW(result = loop.run());
  EXPECT_EQ(result, 5);
}

}  // namespace
}  // namespace center
