// Keep-alive tokens: the highest level, when a drop is signalled, and tokens
// that outlive their tracker or are released on another thread.
#include "center/app/task_tracker.h"

#include <gtest/gtest.h>

#include <thread>

namespace center {
namespace {

TEST(TaskTracker, SignalsOnlyWhenTheHighestLevelFalls) {
  TaskTracker tracker;
  std::vector<int> drops;  // the highest level after each signal
  // The slot asks for maxLevel() while the signal is being delivered, so each entry proves that
  // the level had already fallen when the signal fired.
  tracker.levelDropped.connect([&] { drops.push_back(tracker.maxLevel()); });
  EXPECT_EQ(tracker.maxLevel(), 0);

  auto background = tracker.track(kBackgroundLevel);
  auto window = tracker.track(kWindowLevel);
  auto secondWindow = tracker.track(kWindowLevel);
  EXPECT_EQ(tracker.maxLevel(), 7);
  EXPECT_TRUE(drops.empty()) << "taking a token fires nothing";

  window.reset();
  EXPECT_TRUE(drops.empty()) << "another token of level 7 still holds";
  auto copy = secondWindow;
  secondWindow.reset();
  EXPECT_TRUE(drops.empty()) << "a copy still holds the token";
  copy.reset();
  // Levels 5, 7 and 7 were held. Only when the last reference to the second 7 goes does the
  // maximum fall, to 5, and that gives the single entry.
  EXPECT_EQ(drops, (std::vector<int>{5}));
  background.reset();
  EXPECT_EQ(drops, (std::vector<int>{5, 0}));
}

TEST(TaskTracker, ASlotMayReleaseFurtherTokens) {
  TaskTracker tracker;
  auto low = tracker.track(3);
  auto high = tracker.track(kWindowLevel);
  int signals = 0;
  // Releasing high lowers the maximum from 7 to 3 and fires once. The slot then releases low,
  // which lowers it from 3 to 0 and fires again. On that second call low is already empty, so its
  // reset does nothing and the signals end at two.
  tracker.levelDropped.connect([&] {
    ++signals;
    low.reset();
  });
  high.reset();
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(tracker.maxLevel(), 0);
}

TEST(TaskTracker, TokensOutliveTheirTrackerAndTravelBetweenThreads) {
  std::shared_ptr<TrackedTask> survivor;
  {
    TaskTracker tracker;
    survivor = tracker.track(kBackgroundLevel);
    auto token = tracker.track(kWindowLevel);
    std::thread::id firedOn;
    tracker.levelDropped.connect([&] { firedOn = std::this_thread::get_id(); });
    // Moving the token leaves the worker with the sole reference, so the release happens there.
    // The join also orders the write to firedOn before the reads below, which therefore need no
    // lock.
    std::thread([moved = std::move(token)]() mutable { moved.reset(); }).join();
    EXPECT_NE(firedOn, std::thread::id());
    EXPECT_NE(firedOn, std::this_thread::get_id()) << "fired on the releasing thread";
    EXPECT_EQ(tracker.maxLevel(), 5);
  }
  EXPECT_EQ(survivor->level(), 5);
  survivor.reset();  // its tracker is gone: only freed
}

}  // namespace
}  // namespace center
