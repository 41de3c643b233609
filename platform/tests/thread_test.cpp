// The start hook of the suite's threads: run on every thread the platform
// starts, on that thread and before its body.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

thread_local bool t_hookRan = false;
std::atomic<int> g_hookRuns{0};

void RecordStart() {
  t_hookRan = true;
  ++g_hookRuns;
}

// Sets the hook for one test and clears it after, whatever the test did.
class ScopedStartHook {
 public:
  explicit ScopedStartHook(plat::ThreadStartHook hook) { plat::SetThreadStartHook(hook); }
  ~ScopedStartHook() { plat::SetThreadStartHook(nullptr); }
};

struct Seen {
  bool platformThread = false;
  bool startedThread = false;
};

// What the bodies of a plat::Thread and a plat::StartThread thread saw.
Seen StartBoth() {
  Seen seen;
  auto t = plat::Thread::CreateSuspended("hooked", [&seen] {
    seen.platformThread = t_hookRan;
    return 0;
  });
  EXPECT_TRUE(t);
  if (t) {
    t->Resume();
    EXPECT_TRUE(t->Join(10000));
  }
  std::thread worker = plat::StartThread([&seen] { seen.startedThread = t_hookRan; });
  worker.join();
  return seen;
}

TEST(ThreadStartHook, RunsOnEveryStartedThreadBeforeItsBody) {
  ScopedStartHook hook(RecordStart);
  const int before = g_hookRuns.load();
  const Seen seen = StartBoth();
  EXPECT_TRUE(seen.platformThread);
  EXPECT_TRUE(seen.startedThread);
  EXPECT_GE(g_hookRuns.load() - before, 2);
  // Only the new threads ran it, not the one that started them.
  EXPECT_FALSE(t_hookRan);
}

TEST(ThreadStartHook, WithoutAHookThreadsStartAsBefore) {
  plat::SetThreadStartHook(nullptr);
  const int before = g_hookRuns.load();
  const Seen seen = StartBoth();
  EXPECT_FALSE(seen.platformThread);
  EXPECT_FALSE(seen.startedThread);
  EXPECT_EQ(g_hookRuns.load(), before);
}

}  // namespace
