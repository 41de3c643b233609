// The announcer against a hostile or broken client, on one thread: floods of
// messages and calls, and calls reported twice. (Its threads against such a
// client are in hostile_test.cpp, which also runs under ThreadSanitizer.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/bounded_child.h"
#include "platform/testing/log_capture.h"
#include "plugins/skype/announcer.h"
#include "plugins/skype/speech_queue.h"
#include "plugins/skype/tests/recording_host.h"

namespace callumo {
namespace {

using namespace std::chrono_literals;
using test::RecordingHost;
using Log = std::vector<std::string>;

using test::Call;

// An announcer over a recording host, as the plug-in wires them.
struct Announcing {
  Announcing() {
    SkypeConfig c = DefaultConfig(1033);
    config.Set(c);
  }
  ConfigStore config;
  RecordingHost host;
  SpeechQueue queue{host};
  CallRegistry calls;
  CSkypeAnnouncer announcer{config, queue, calls, host, {}, [] { return std::u16string(u"ja.sam"); }};
};

// Whatever floods the queue while the reader speaks, what waits stays within
// its bounds (the oldest dropped, with a line in the log), and a call that
// rings after a flood of messages is the next thing spoken.
TEST(HostileSpeechQueue, AFloodStaysBoundedAndACallIsAnnouncedNext) {
  const struct {
    const char* name;
    int count;
    size_t characters;  // of each message; 0 for rings of new calls instead
  } cases[] = {
      {"200,000 short messages", 200000, 40},
      {"60 messages of 4 Mi characters", 60, size_t{4} << 20},
      {"100,000 calls ringing", 100000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = plat::test::RunBounded(
        [&] {
          plat::test::LogCapture log;
          Announcing a;
          a.host.speakingPlugin = true;
          const std::u16string body(c.characters, u'x');
          size_t most = 0, mostChars = 0;
          for (int i = 0; i < c.count; ++i) {
            if (c.characters)
              a.announcer.OnMessageStatus({4, body, {u"ala", {}, u"Ala"}}, 2);
            else
              a.announcer.OnCallStatus(Call(1000 + i, u"Flood"), kCallRinging);
            most = std::max(most, a.queue.Waiting());
            mostChars = std::max(mostChars, a.queue.WaitingChars());
          }
          std::string out = "within bounds: " +
                            std::to_string(most <= kMaxWaitingItems && mostChars <= kMaxWaitingChars &&
                                           a.calls.Count() <= kMaxCalls) +
                            "\n";
          const Log full = log.Lines("callumo: the speech queue is full");
          out += "said once in the log: " + std::to_string(full.size() == 1) + "\n";
          if (c.characters) {
            // A call now: announced before any message that waits.
            a.announcer.OnCallStatus(Call(7, u"Ola"), kCallRinging);
            a.host.speakingPlugin = false;
            for (int tick = 0; tick < 10 && a.host.Log("speak: ").empty(); ++tick) a.queue.DrainSpeechQueue();
            const Log spoken = a.host.Log("speak: ");
            out += "first spoken: " + (spoken.empty() ? std::string("nothing") : spoken[0]) + "\n";
          }
          return out;
        },
        size_t{256} << 20, 120s);
    ASSERT_TRUE(run.Returned()) << run.Describe();
    EXPECT_NE(run.output.find("within bounds: 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("said once in the log: 1\n"), std::string::npos) << run.output;
    if (c.characters) {
      EXPECT_NE(run.output.find("first spoken: speak: User Ola calling\n"), std::string::npos) << run.output;
    }
  }
}

// A client that reports a call ringing twice, or ringing again after it was
// answered: the call is one call, announced once, and when it ends quiet
// mode ends and the repeat says nothing more.
TEST(HostileCalls, ACallReportedTwiceIsOneCall) {
  struct Event {
    int32_t id, status;
  };
  const struct {
    const char* name;
    std::vector<Event> events;
  } cases[] = {
      {"ringing twice, then finished", {{1, kCallRinging}, {1, kCallRinging}, {1, kCallFinished}}},
      {"ringing again after it was answered",
       {{1, kCallRinging}, {1, kCallInProgress}, {1, kCallRinging}, {1, kCallFinished}}},
      {"ringing twice, answered, finished",
       {{1, kCallRinging}, {1, kCallRinging}, {1, kCallInProgress}, {1, kCallFinished}}},
      {"ringing again after it was answered, then missed",
       {{1, kCallRinging}, {1, kCallInProgress}, {1, kCallRinging}, {1, kCallMissed}}},
      {"an outgoing call ringing twice",
       {{1, kCallRouting}, {1, kCallRinging}, {1, kCallRinging}, {1, kCallFinished}}},
      {"two calls, one reported twice",
       {{1, kCallRinging}, {2, kCallRinging}, {1, kCallRinging}, {1, kCallCancelled}, {2, kCallRefused}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Announcing a;
    for (const Event& e : c.events) {
      a.announcer.OnCallStatus(Call(e.id, e.id == 1 ? u"Ola" : u"Ela"), e.status);
      a.announcer.RepeatCallAnnouncement();
    }
    const size_t spokenAtEnd = a.host.Log("speak: ").size();
    for (int tick = 0; tick < 3; ++tick) a.announcer.RepeatCallAnnouncement();
    EXPECT_TRUE(a.calls.Empty());
    EXPECT_FALSE(a.host.Quiet()) << "quiet mode ended with the last call";
    EXPECT_FALSE(a.host.TimerArmed(kTimerCall));
    EXPECT_EQ(a.host.Log("speak: ").size(), spokenAtEnd) << "nothing announced after the end";
    const Log spoken = a.host.Log("speak: ");
    EXPECT_LE(std::count(spoken.begin(), spoken.end(), "speak: User Ola calling"), 3)
        << "rung once, repeated at most on the ticks it rang";
  }
}

}  // namespace
}  // namespace callumo
