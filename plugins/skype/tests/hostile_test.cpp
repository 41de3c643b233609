// The plug-in's threads against a hostile or broken client: a client that
// goes away while quiet mode is being switched, a library that hangs, events
// after the client closed, and texts that would flood or steer the log. The
// announcer's own floods and repeated calls are in hostile_announcer_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/testing/bounded_child.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/skype/announcer.h"
#include "plugins/skype/callumo_app.h"
#include "plugins/skype/tests/fake_messenger_client.h"
#include "plugins/skype/tests/recording_host.h"

namespace callumo {
namespace {

using namespace std::chrono_literals;
using plat::test::Until;
using test::FakeClientFactory;
using test::FakeMessengerClient;
using test::RecordingHost;
using Log = std::vector<std::string>;

// The speech trace is read once per process: these tests want it on.
const bool kTraceOn = setenv("LECTAVO_LOG", "callumo", 1) == 0;

// A host whose quiet-mode call takes a while (the reader's is a synchronous
// message to its main window), held for the switch `slow` names: the switch
// is under way (Switching) until the test has sent what is to meet it
// (LetGo), and a moment longer, in which the plug-in may take that in.
class SlowQuietHost : public RecordingHost {
 public:
  int Command(int code, void* first, void* second) override {
    if (code == PLUGIN_CMD_QUIET_MODE && *static_cast<const int*>(first) == slow.load()) {
      slow = -1;  // once
      {
        std::unique_lock<std::mutex> hold(gate_);
        switching_ = true;
        changed_.notify_all();
        changed_.wait_for(hold, plat::test::kEventDeadline, [this] { return letGo_; });
      }
      std::this_thread::sleep_for(50ms);
      return RecordingHost::Command(code, first, second);
    }
    return RecordingHost::Command(code, first, second);
  }
  // True once the held switch is under way (false when it never comes).
  bool Switching() {
    std::unique_lock<std::mutex> hold(gate_);
    return changed_.wait_for(hold, plat::test::kEventDeadline, [this] { return switching_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> hold(gate_);
    letGo_ = true;
    changed_.notify_all();
  }
  std::atomic<int> slow{-1};  // 1 on, 0 off, -1 none

 private:
  std::mutex gate_;
  std::condition_variable changed_;
  bool switching_ = false, letGo_ = false;
};

// The host's thread of a round: a round that fails before it has let the
// switch go lets it go and joins the thread, so that the failure is
// reported as such.
struct HostThread {
  SlowQuietHost& host;
  std::thread thread;
  ~HostThread() {
    host.LetGo();
    if (thread.joinable()) thread.join();
  }
};

// No call left means quiet mode off, whatever switch is on its way while the
// calls end: twenty rounds of each way the two can meet.
TEST(HostileQuietMode, NoCallLeftMeansQuietModeOffWhateverIsInFlight) {
  enum class Way { kClientGoesWhileAQueuedOnIsCarriedOut, kCallEndsWhileTheRepeatSwitches };
  for (Way way : {Way::kClientGoesWhileAQueuedOnIsCarriedOut, Way::kCallEndsWhileTheRepeatSwitches}) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE((way == Way::kClientGoesWhileAQueuedOnIsCarriedOut ? "the client goes, round "
                                                                      : "the call ends, round ") +
                   std::to_string(round));
      SlowQuietHost host;
      std::atomic<FakeMessengerClient*> fake{nullptr};
      CCallumoApp app(host, FakeClientFactory(fake), nullptr);
      app.OnEvent(10, 0, PLUGIN_INIT);
      ASSERT_TRUE(Until([&] { return app.Connection()->LinkStatus() == LINK_CONNECTED; }));
      HostThread hostThread{host, {}};
      if (way == Way::kClientGoesWhileAQueuedOnIsCarriedOut) {
        host.speakingPlugin = true;  // the ringing's switches and text wait
        fake.load()->Emit("call 4 7 ola|Ola");
        ASSERT_TRUE(Until([&] { return app.Queue().Waiting() == 4; }));
        host.speakingPlugin = false;
        host.slow = 1;
        hostThread.thread = std::thread([&] { app.OnEvent(10, 0, kTimerSpeech); });  // carries the "on" out
        ASSERT_TRUE(host.Switching());
        fake.load()->Emit("close");
      } else {
        fake.load()->Emit("call 4 7 ola|Ola");
        ASSERT_TRUE(Until([&] { return host.Quiet() && !app.Calls().Empty(); }));
        host.slow = 0;
        hostThread.thread = std::thread([&] { app.OnEvent(10, 0, kTimerCall); });  // off, the name, on
        ASSERT_TRUE(host.Switching());
        fake.load()->Emit("call 7 7 ola|Ola");
      }
      host.LetGo();
      hostThread.thread.join();
      ASSERT_TRUE(Until([&] { return app.Calls().Empty(); }));
      for (int tick = 0; tick < 6; ++tick) app.OnEvent(10, 0, kTimerSpeech);
      EXPECT_TRUE(Until([&] { return !host.Quiet(); })) << "quiet mode stayed on without a call";
      app.OnEvent(10, 0, PLUGIN_DESTROY);
      if (HasFailure()) return;
    }
  }
}

// A library that hangs until the test lets it go: the hang's callers wait in
// Hang() until Release(), or until a hang's end of an event's deadline.
class HangingLibrary {
 public:
  void Hang() {
    std::unique_lock<std::mutex> hold(lock_);
    hanging_ = true;
    released_.wait_for(hold, plat::test::kEventDeadline, [this] { return release_; });
  }
  bool Hanging() {
    std::lock_guard<std::mutex> hold(lock_);
    return hanging_;
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    release_ = true;
    released_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable released_;
  bool hanging_ = false, release_ = false;
};

// A library that hangs (while its object is made, or in a call) does not
// hold the plug-in's shutdown past the stop's bound: the stop gives up while
// the library still hangs and says so, and the thread ends on its own once
// the library returns.
TEST(HostileConnection, AStopKeepsItsBoundWhenTheLibraryHangs) {
  const struct {
    const char* name;
    bool hangWhileMade;  // else IsRunning hangs
  } cases[] = {{"making the client's object hangs", true}, {"the client's IsRunning hangs", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::LogCapture log;
    std::atomic<FakeMessengerClient*> fake{nullptr};
    HangingLibrary library;
    auto make = FakeClientFactory(fake, [&](FakeMessengerClient& f) {
      if (!c.hangWhileMade) f.HangIsRunning([&] { library.Hang(); });
    });
    RecordingHost host;
    ReconnectTimer reconnect(host);
    CSkypeConThread thread(
        [&]() {
          if (c.hangWhileMade) library.Hang();
          return make();
        },
        nullptr, &reconnect, {});
    reconnect.SetThread(&thread);
    // However the round ends, the library returns before the thread's object goes.
    struct ReleaseAtEnd {
      HangingLibrary& library;
      ~ReleaseAtEnd() { library.Release(); }
    } releaseAtEnd{library};
    thread.Start();
    ASSERT_TRUE(Until([&] { return library.Hanging(); }));
    EXPECT_FALSE(thread.Stop(kConnectionStopBoundMs)) << "the stop waited for the library";
    EXPECT_EQ(log.Lines("callumo: the connection thread did not end within 1000 ms").size(), 1u)
        << log.Text();
    reconnect.SetThread(nullptr);
    // The thread ends on its own when the library returns, its object gone.
    library.Release();
    EXPECT_TRUE(Until([&] { return thread.Finished(); }));
  }
}

// Events that a client sends after it closed reach no handler: nothing is
// spoken and quiet mode never begins for a client that is not attached.
TEST(HostileEvents, EventsAfterTheClientClosedAreDropped) {
  const char* const lateEvents[] = {"call 4 7 ola|Ola", "message 2 4 ala|Ala|Still here", "online 1 ola|Ola",
                                    "online 0 ola|Ola"};
  for (const char* late : lateEvents) {
    SCOPED_TRACE(late);
    RecordingHost host;
    std::atomic<FakeMessengerClient*> fake{nullptr};
    CCallumoApp app(host, FakeClientFactory(fake), nullptr);
    app.OnEvent(10, 0, PLUGIN_INIT);
    ASSERT_TRUE(Until([&] { return app.Connection()->LinkStatus() == LINK_CONNECTED; }));
    FakeMessengerClient& client = *fake.load();
    ASSERT_TRUE(client.Emit("close"));
    ASSERT_TRUE(Until([&] { return app.Connection()->LinkStatus() == LINK_CLIENT_OFF; }));
    ASSERT_TRUE(client.Emit(late));
    // A connect queued behind the event: once it asked the client, the event was handled.
    auto asked = [&client] {
      const auto calls = client.Calls();
      return std::count(calls.begin(), calls.end(), "IsRunning");
    };
    const auto before = asked();
    app.Connection()->PostConnect(false);
    ASSERT_TRUE(Until([&] { return asked() > before; }));
    EXPECT_EQ(host.Log(), Log{}) << "nothing spoken, no quiet mode";
    EXPECT_TRUE(app.Calls().Empty());
    app.OnEvent(10, 0, PLUGIN_DESTROY);
  }
}

// What the plug-in speaks is traced as a short line with the messenger's
// control characters escaped, however long or strange the text.
TEST(HostileLog, AnnouncementsAreTracedShortAndEscaped) {
  ASSERT_TRUE(kTraceOn && plat::LogChannelOn("callumo"));
  const std::u16string flood(size_t{10} << 20, u'a');
  const struct {
    const char* name;
    std::u16string text;
    const char* start;  // how the trace shows the text's beginning
  } cases[] = {
      {"20 MB with a terminal escape", u"\x1b[2J\x1b]0;owned\x07" + flood, "\\x1B[2J\\x1B]0;owned\\x07aaa"},
      {"line ends and a C1 control", u"one\r\ntwo\u009b31m" + flood, "one\\r\\ntwo\\u009B31maaa"},
      {"Polish letters past the cut", std::u16string(300, u'\u0105'), "\u0105\u0105\u0105"},
      {"a quote and a backslash", u"say \"\\\"", "say \\\"\\\\\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::LogCapture log;
    RecordingHost host;
    host.Speak(c.text);
    const Log lines = log.Lines("callumo: speak \"");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_LT(line.size(), 400u);
    EXPECT_EQ(line.rfind(std::string("callumo: speak \"") + c.start, 0), 0u) << line;
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
      const unsigned char u = static_cast<unsigned char>(ch);
      return u < 0x20 || u == 0x7F;
    })) << line;
    EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;
    EXPECT_EQ(plat::U16ToUtf8(plat::Utf8ToU16(line)), line) << "whole characters";
  }
}

}  // namespace
}  // namespace callumo
