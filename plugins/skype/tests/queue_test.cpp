// The speech queue's order against the host's speaking state, and the call
// registry's lists and rotation; also two producers and the draining timer
// at once (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/testing/timing.h"
#include "plugins/skype/speech_queue.h"
#include "plugins/skype/tests/recording_host.h"

namespace callumo {
namespace {

using test::RecordingHost;
using Log = std::vector<std::string>;

// A step of a queue scenario: an item made, the host's speaking state
// changed, or a tick of the speech timer.
struct Step {
  enum Kind { kSpeak, kQuiet, kBusy, kIdle, kTick } kind;
  const char16_t* text = u"";
  bool on = false;
};
Step Say(const char16_t* t) { return {Step::kSpeak, t}; }
Step Quiet(bool on) { return {Step::kQuiet, u"", on}; }
constexpr Step kBusy{Step::kBusy}, kIdle{Step::kIdle}, kTick{Step::kTick};

TEST(SpeechQueue, OrderAgainstTheHostsSpeech) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    Log expected;
    bool timerArmedAtEnd;
  } cases[] = {
      {"an idle host speaks at once, no timer", {Say(u"a")}, {"speak: a"}, false},
      {"three texts while the host speaks: one a tick after it ends",
       {kBusy, Say(u"a"), Say(u"b"), Say(u"c"), kTick, kIdle, kTick, kTick, kTick},
       {"speak: a", "speak: b", "speak: c"},
       false},
      {"a tick while the host speaks carries nothing out", {kBusy, Say(u"a"), kTick, kTick}, {}, true},
      {"a queued switch between two texts keeps its place",
       {kBusy, Say(u"a"), Quiet(true), Say(u"b"), kIdle, kTick, kTick, kTick},
       {"speak: a", "quiet on", "speak: b"},
       false},
      {"with texts waiting and the host idle, a switch goes ahead of them",
       {kBusy, Say(u"a"), kIdle, Quiet(true), kTick},
       {"quiet on", "speak: a"},
       false},
      {"a text behind waiting ones waits although the host is idle",
       {kBusy, Say(u"a"), kIdle, Say(u"b"), kTick},
       {"speak: a"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    SpeechQueue queue(host);
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::kSpeak:
          queue.QueueSpeech(s.text);
          break;
        case Step::kQuiet:
          queue.QueueQuietMode(s.on);
          break;
        case Step::kBusy:
          host.speakingPlugin = true;
          break;
        case Step::kIdle:
          host.speakingPlugin = false;
          break;
        case Step::kTick:
          queue.DrainSpeechQueue();
          break;
      }
    }
    EXPECT_EQ(host.Log(), c.expected);
    EXPECT_EQ(host.TimerArmed(kTimerSpeech), c.timerArmedAtEnd);
  }
}

TEST(SpeechQueue, TheTimerIsArmedOnceAndCancelledWithTheLastItem) {
  RecordingHost host;
  SpeechQueue queue(host);
  host.speakingPlugin = true;
  queue.QueueSpeech(u"a");
  queue.QueueSpeech(u"b");
  host.speakingPlugin = false;
  queue.DrainSpeechQueue();
  queue.DrainSpeechQueue();
  EXPECT_EQ(host.Log("timer", true), (Log{"timer 1081 100", "timer 1081 off"}));
}

TEST(CallRegistry, ListsAndRotation) {
  CallRegistry r;
  std::u16string name;
  EXPECT_FALSE(r.NextRingingName(&name));
  r.AddRinging(1, u"A");
  r.AddRinging(2, u"B");
  r.AddRinging(3, u"Out", true);  // placed by the user: never announced
  std::vector<std::u16string> turns;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(r.NextRingingName(&name));
    turns.push_back(name);
  }
  EXPECT_EQ(turns, (std::vector<std::u16string>{u"A", u"B", u"A", u"B", u"A"}));
  // Removing a ringing call starts the turn again at the first.
  r.AddRinging(4, u"C");
  ASSERT_TRUE(r.NextRingingName(&name));
  EXPECT_EQ(name, u"B");
  r.Remove(2);
  ASSERT_TRUE(r.NextRingingName(&name));
  EXPECT_EQ(name, u"A");
  ASSERT_TRUE(r.NextRingingName(&name));
  EXPECT_EQ(name, u"C");

  EXPECT_TRUE(r.HasRinging());
  EXPECT_FALSE(r.HasActive());
  r.SetState(1, CallRegistry::kInProgress);  // answered: to the active list
  EXPECT_TRUE(r.HasActive());
  r.SetState(1, 7);  // already active: only its state changes
  EXPECT_FALSE(r.HasActive());
  r.SetState(99, CallRegistry::kInProgress);  // unknown: nothing
  r.Remove(99);
  r.Remove(4);
  EXPECT_FALSE(r.HasRinging()) << "only the outgoing call rings";
  EXPECT_FALSE(r.Empty());
  r.Remove(3);
  r.Remove(1);
  EXPECT_TRUE(r.Empty());
}

// A text queued while the drain that emptied the queue is cancelling the
// timer: the host's timer ends up running, or the text would wait for good
// (the cancel used to reach the host after the new text's start).
TEST(SpeechQueue, ATextQueuedWhileTheLastOneIsTakenKeepsTheTimerRunning) {
  RecordingHost host;
  SpeechQueue queue(host);
  host.speakingPlugin = true;
  queue.QueueSpeech(u"first");
  ASSERT_TRUE(host.TimerArmed(kTimerSpeech));
  host.speakingPlugin = false;
  std::thread producer;
  // Outlives the producer: when the producer is still held after its time,
  // the timer's call returns and the producer sets this later.
  std::atomic<bool> queued{false};
  host.onTimer = [&](int id, int periodMs) {
    if (id != kTimerSpeech || periodMs > 0 || producer.joinable()) return;
    // The drain is cancelling the timer: the connection thread queues now,
    // while the host speaks the first text, given the time to finish before
    // the cancel reaches the host.
    host.speakingPlugin = true;
    producer = std::thread([&] {
      queue.QueueSpeech(u"second");
      queued = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!queued.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  queue.DrainSpeechQueue();
  ASSERT_TRUE(producer.joinable());
  producer.join();
  host.onTimer = nullptr;
  EXPECT_EQ(host.Log("speak: "), Log{"speak: first"});
  EXPECT_EQ(queue.Waiting(), 1u);
  ASSERT_TRUE(host.TimerArmed(kTimerSpeech)) << "the second text waits with no timer to speak it";
  host.speakingPlugin = false;
  queue.DrainSpeechQueue();
  EXPECT_EQ(host.Log("speak: "), (Log{"speak: first", "speak: second"}));
  EXPECT_FALSE(host.TimerArmed(kTimerSpeech));
}

// The connection thread and the host's plug-in thread queue at once while
// the host's timer drains, round after round: every text is spoken once, each
// producer's in its order, and the timer runs while texts wait and stops when
// none is left (a late cancel that overtook an arm left texts waiting with no
// timer to speak them; a late arm, a timer ticking on an empty queue).
TEST(SpeechQueue, TwoProducersAndTheDrainingTimer) {
  constexpr int kRounds = 20, kEach = 200;
  for (int round = 0; round < kRounds; ++round) {
    RecordingHost host;
    SpeechQueue queue(host);
    host.speakingPlugin = true;
    std::atomic<bool> done{false};
    auto produce = [&](char16_t who) {
      for (int i = 0; i < kEach; ++i) {
        // Within what may wait (a queue past it drops its oldest texts).
        while (queue.Waiting() >= kMaxWaitingItems / 2) std::this_thread::yield();
        queue.QueueSpeech(std::u16string(1, who) + plat::Utf8ToU16(std::to_string(i)));
      }
    };
    std::thread drainer([&] {
      // The host calls the queue on its timer's ticks only.
      // Only a queue that keeps texts with no timer to speak them lasts to the deadline.
      const auto deadline = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
      while ((!done.load() || queue.Waiting() > 0) && std::chrono::steady_clock::now() < deadline) {
        host.speakingPlugin = !host.speakingPlugin.load();
        if (host.TimerArmed(kTimerSpeech))
          queue.DrainSpeechQueue();
        else
          std::this_thread::yield();
      }
    });
    std::thread a(produce, u'a'), b(produce, u'b');
    a.join();
    b.join();
    done = true;
    drainer.join();
    const Log spoken = host.Log("speak: ");
    ASSERT_EQ(spoken.size(), size_t(2 * kEach))
        << "round " << round << ": " << queue.Waiting() << " texts left waiting with the timer "
        << (host.TimerArmed(kTimerSpeech) ? "running" : "stopped");
    int nextA = 0, nextB = 0;
    for (const std::string& line : spoken) {
      const std::string item = line.substr(7);
      int& next = item[0] == 'a' ? nextA : nextB;
      ASSERT_EQ(std::stoi(item.substr(1)), next) << line;
      ++next;
    }
    ASSERT_FALSE(host.TimerArmed(kTimerSpeech))
        << "round " << round << ": the timer runs with nothing to say";
  }
}

}  // namespace
}  // namespace callumo
