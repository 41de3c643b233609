// The announcements: (event, settings, own status) to a text or nothing, the
// message counters, the structured-message test, the one-pass placeholders,
// and call scenarios against the ordered log of speech and quiet mode.
#include "plugins/skype/announcer.h"

#include <gtest/gtest.h>

#include <functional>

#include "plugins/skype/tests/recording_host.h"

namespace callumo {
namespace {

using test::RecordingHost;
using Log = std::vector<std::string>;

// Fixture with a real queue, registry and announcer over a recording host, so that tests compare
// what reaches the host. Reset builds these four anew, each after those it is given, while config_
// and title_ last for the whole test.
class Announcements : public testing::Test {
 public:
  Announcements() { Reset(); }

  // A fresh announcer with every row on (so that each event's row is seen),
  // the given switches and a window titled `title` in front.
  void Reset(bool allRows = true, bool awayOnly = false, bool shortMode = true) {
    // 1033 is US English, on which the expected texts depend.
    SkypeConfig c = DefaultConfig(1033);
    if (allRows)
      for (auto& r : c.rows) r.on = 1;
    c.settings.awayOnly = awayOnly;
    c.settings.shortMode = shortMode;
    config_.Set(c);
    host_ = std::make_unique<RecordingHost>();
    queue_ = std::make_unique<SpeechQueue>(*host_);
    calls_ = std::make_unique<CallRegistry>();
    a_ = std::make_unique<CSkypeAnnouncer>(
        config_, *queue_, *calls_, *host_,
        [this](std::u16string* t) {
          // An empty title_ plays a front window whose title cannot be read. The callback looks at
          // title_ when it is called, so a test may set it after Reset.
          if (title_.empty()) return false;
          *t = title_;
          return true;
        },
        [] { return std::u16string(u"ja.sam"); });
  }
  // Changes one row through the store, without a new announcer. Reset writes the default
  // configuration again, so a row must be set after it.
  void SetRow(int row, bool on) {
    SkypeConfig c = *config_.Get();
    c.rows[size_t(row)].on = on;
    config_.Set(c);
  }
  Log Spoken() { return host_->Log("speak: "); }

  ConfigStore config_;
  std::unique_ptr<RecordingHost> host_;
  std::unique_ptr<SpeechQueue> queue_;
  std::unique_ptr<CallRegistry> calls_;
  std::unique_ptr<CSkypeAnnouncer> a_;
  std::u16string title_;
};

// The arguments come as handle, display name, full name, but the struct is filled as handle, full,
// display. Keep the swap: the skypeOut case passes only a full name, other named contacts only a
// display name.
MessengerUser User(const char16_t* handle, const char16_t* display = u"", const char16_t* full = u"") {
  return {handle, full, display};
}
// Type 4 is one that is spoken; the unknown-type case passes -1 instead. The sender's display name
// is Ala whatever handle is given.
ChatMessage Message(const char16_t* body, const char16_t* from = u"ala", int32_t type = 4) {
  return {type, body, User(from, u"Ala")};
}

// Every case starts with a new announcer, brings it to a known own status, clears the log and
// fires one event. The away-only contact pair shows the rule: with own status 2 the change is
// spoken, with 1 the same change is not.
TEST_F(Announcements, EventSettingsAndOwnStatusToTextOrNothing) {
  using Event = std::function<void(CSkypeAnnouncer&)>;
  const struct {
    const char* name;
    bool awayOnly;
    int32_t ownStatus;  // reported after the first (ignored) report
    Event event;
    const char* expected;  // null: nothing
  } cases[] = {
      {"contact online", false, 1, [](auto& a) { a.OnOnlineStatus(User(u"ola", u"Ola"), 1); },
       "Ola has changed status to online"},
      {"not available reads as offline", false, 1, [](auto& a) { a.OnOnlineStatus(User(u"ola", u"Ola"), 3); },
       "Ola has changed status to offline"},
      {"skypeOut", false, 1, [](auto& a) { a.OnOnlineStatus(User(u"ola", u"", u"Ola Nowak"), 5); },
       "Ola Nowak has changed status to skypeOut"},
      {"a contact without names is its handle", false, 1, [](auto& a) { a.OnOnlineStatus(User(u"ola"), 6); },
       "ola has changed status to skypeMe"},
      {"unknown contact status", false, 1, [](auto& a) { a.OnOnlineStatus(User(u"ola"), -1); }, nullptr},
      {"the signed-in user as a contact", false, 1, [](auto& a) { a.OnOnlineStatus(User(u"ja.sam"), 1); },
       nullptr},
      {"away-only, online: contact", true, 1, [](auto& a) { a.OnOnlineStatus(User(u"ola", u"Ola"), 1); },
       nullptr},
      {"away-only, away: contact", true, 2, [](auto& a) { a.OnOnlineStatus(User(u"ola", u"Ola"), 1); },
       "Ola has changed status to online"},
      {"transfer new", false, 1,
       [](auto& a) {
         a.OnFileTransferStatus({u"Ola", u"a.txt"}, 0);
       },
       "Exchanging file a.txt with Ola has started"},
      {"transfer over a relay", false, 1,
       [](auto& a) {
         // State 4 says nothing even though every row is on, so the silence comes from the state
         // and not from a setting.
         a.OnFileTransferStatus({u"Ola", u"a.txt"}, 4);
       },
       nullptr},
      {"transfer failed", false, 1,
       [](auto& a) {
         a.OnFileTransferStatus({u"Ola", u"a.txt"}, 9);
       },
       "Exchanging file a.txt with Ola has failed"},
      {"away-only, online: transfer", true, 1,
       [](auto& a) {
         a.OnFileTransferStatus({u"Ola", u"a"}, 8);
       },
       nullptr},
      {"own status away", false, 1, [](auto& a) { a.OnUserStatus(2); }, "You have changed status to away"},
      {"own status logged out", false, 1, [](auto& a) { a.OnUserStatus(6); }, "You have logged out"},
      {"own status, away-only", true, 2, [](auto& a) { a.OnUserStatus(1); }, nullptr},
      {"own status unknown", false, 1, [](auto& a) { a.OnUserStatus(9); }, nullptr},
      {"connection online", false, 1, [](auto& a) { a.OnConnectionStatus(3); }, "You are online"},
      {"away-only, online: connection", true, 1, [](auto& a) { a.OnConnectionStatus(0); }, nullptr},
      {"away-only, away: message", true, 2, [](auto& a) { a.OnMessageStatus(Message(u"hej"), 2); },
       "Ala says: hej"},
      {"away-only, online: message", true, 1, [](auto& a) { a.OnMessageStatus(Message(u"hej"), 2); },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Short mode keeps its default of true here. With no title to read it does not shorten an
    // incoming message, hence the full "Ala says: hej".
    Reset(true, c.awayOnly);
    a_->OnUserStatus(c.ownStatus);  // the client's first report: kept, not spoken
    a_->OnConnectionStatus(3);      // likewise
    EXPECT_EQ(a_->OwnStatus(), c.ownStatus);
    a_->OnUserStatus(c.ownStatus);  // a change: spoken unless away-only
    // Without this, in the cases without away-only, the repeated own status above would stand in
    // the log before the event's text and fail the comparison.
    host_->ClearLog();
    c.event(*a_);
    EXPECT_EQ(Spoken(), c.expected ? Log{std::string("speak: ") + c.expected} : Log{});
  }
}

TEST_F(Announcements, TheFirstReportsAreNotSpoken) {
  a_->OnUserStatus(1);
  // User status and connection each have a first report of their own: this one is silent although
  // another report came before it.
  a_->OnConnectionStatus(3);
  EXPECT_EQ(Spoken(), Log{});
  a_->OnConnectionStatus(0);
  a_->OnUserStatus(2);
  EXPECT_EQ(Spoken(), (Log{"speak: You are offline", "speak: You have changed status to away"}));
}

// Status 2 counts the received messages up and 3 counts them down: {2, 2, 3} ends at 1 and {2, 3}
// at 0. A read at 0 is spoken and leaves 0, as in {2, 3, 3}; a read while the counter is unset is
// silent and leaves it unset. Statuses 0 and 1 pair up for sent messages, {0, 1} ending at 0.
TEST_F(Announcements, EachMessageIsSpokenOnceByTheCounters) {
  const struct {
    const char* name;
    std::vector<int32_t> statuses;  // of the same message, in turn
    int spoken;
    int32_t sent, received;  // the counters after
  } cases[] = {
      {"received then read", {2, 3}, 1, kCounterUnset, 0},
      {"read before any received", {3}, 0, kCounterUnset, kCounterUnset},
      {"sending then sent", {0, 1}, 1, 0, kCounterUnset},
      {"sent before any sending", {1}, 0, kCounterUnset, kCounterUnset},
      {"received, read, read: the second read had no receiving", {2, 3, 3}, 2, kCounterUnset, 0},
      {"two received, one read", {2, 2, 3}, 2, kCounterUnset, 1},
      {"unknown status", {5}, 0, kCounterUnset, kCounterUnset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    title_.clear();
    for (int32_t s : c.statuses) a_->OnMessageStatus(Message(u"hej"), s);
    EXPECT_EQ(int(Spoken().size()), c.spoken);
    EXPECT_EQ(a_->SentCounter(), c.sent);
    EXPECT_EQ(a_->ReceivedCounter(), c.received);
  }
}

// In short mode an incoming message loses its sender when the front window's title names that
// sender: "Ala - Skype" gives hej, "Ola - Skype" gives "Ala says: hej". Outgoing text is the body
// alone in either mode. A complete XML body is silent, while one that merely begins with an angle
// bracket is read out.
TEST_F(Announcements, MessageTextsAndTheirForms) {
  const struct {
    const char* name;
    bool shortMode;
    const char16_t* title;  // the window in front
    ChatMessage message;
    int32_t status;
    const char* expected;
  } cases[] = {
      {"incoming, full template", false, u"", Message(u"hej"), 2, "Ala says: hej"},
      {"short mode, the sender's chat in front", true, u"Ala - Skype", Message(u"hej"), 2, "hej"},
      {"short mode, another window in front", true, u"Notatnik", Message(u"hej"), 2, "Ala says: hej"},
      {"short mode, another chat in front", true, u"Ola - Skype", Message(u"hej"), 2, "Ala says: hej"},
      {"short mode, no title to read", true, u"", Message(u"hej"), 2, "Ala says: hej"},
      {"outgoing, short mode", true, u"", Message(u"pa"), 0, "pa"},
      {"outgoing, full template", false, u"", Message(u"pa"), 0, "pa"},
      {"a contact list", false, u"", Message(u"<contacts><c s=\"ola\"/></contacts>"), 2, nullptr},
      {"broken XML is read", false, u"", Message(u"<3 you"), 2, "Ala says: <3 you"},
      {"empty body", false, u"", Message(u""), 2, nullptr},
      {"unknown type", false, u"", Message(u"hej", u"ala", -1), 2, nullptr},
      {"placeholders in the body stay as written", false, u"", Message(u"%user and %body"), 2,
       "Ala says: %user and %body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(true, false, c.shortMode);
    title_ = c.title;
    a_->OnMessageStatus(c.message, c.status);
    EXPECT_EQ(Spoken(), c.expected ? Log{std::string("speak: ") + c.expected} : Log{});
  }
  // A row switched off says nothing.
  Reset(false);
  SetRow(kRowMessageReceived, false);
  a_->OnMessageStatus(Message(u"hej"), 2);
  EXPECT_EQ(Spoken(), Log{});
}

// A value put in is not searched again. With user %body and body %user, "%user says: %body" must
// give "%body says: %user"; one replacement after another would give "%user says: %user". Names
// are case-sensitive and must be complete, so %User and %use stay.
TEST(SkypeTemplates, PlaceholdersAreReplacedInOnePass) {
  const struct {
    const char16_t* text;
    const char16_t *user, *body, *file;
    const char16_t* expected;
  } cases[] = {
      {u"%user says: %body", u"Ala", u"hej", u"", u"Ala says: hej"},
      {u"%user%user", u"A", u"", u"", u"AA"},
      {u"%user says: %body", u"%body", u"%user", u"", u"%body says: %user"},
      {u"%file with %user", u"Ola", u"", u"%user.txt", u"%user.txt with Ola"},
      {u"100% %User %use", u"Ala", u"", u"", u"100% %User %use"},
      {u"", u"Ala", u"b", u"f", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillTemplate(c.text, c.user, c.body, c.file), c.expected) << plat::U16ToUtf8(c.text);
}

// A body counts as structured when it is well-formed from its first character: a leading space or
// an unclosed inner element makes it plain text. Letters outside ASCII do not disturb the test.
TEST(SkypeTemplates, StructuredMessages) {
  const struct {
    const char16_t* body;
    bool xml;
  } cases[] = {
      {u"<contacts><c t=\"s\" s=\"ola\" f=\"Ola\"/></contacts>", true},
      {u"<a>zażółć</a>", true},
      {u"<3", false},
      {u"<a><b></a>", false},
      {u" <a/>", false},
      {u"plain", false},
      {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsXmlBody(c.body), c.xml) << plat::U16ToUtf8(c.body);
}

// ---- Calls -------------------------------------------------------------------------

using test::Call;

TEST_F(Announcements, CallScenarios) {
  using Step = std::function<void(Announcements&)>;
  auto status = [](int32_t id, const char16_t* name, int32_t s) -> Step {
    // Captured by value, because the step runs after status has returned and its parameters are
    // gone.
    return [=](Announcements& t) { t.a_->OnCallStatus(Call(id, name), s); };
  };
  auto tick = [](Announcements& t) { t.a_->RepeatCallAnnouncement(); };
  // No step drains the speech queue, so each line expected here went to the host at once. An
  // announcement is quiet off, the text, quiet on; a newly ringing call also starts the 10-second
  // timer, which a repeat does not restart.
  const struct {
    const char* name;
    // In the first case the three "timer 525 off" lines come from the answer, the tick that finds
    // nothing ringing and the end of the call. With two ringing, the ticks go Ola, Ela, Ola, as
    // the registry's cursor starts at 0 and wraps after the second entry. An outgoing call is
    // passed over, so both ticks beside it name Ola.
    std::vector<Step> steps;
    Log expected;  // speech, quiet mode and the call timer, in order
    // True where a call still rings or goes on after the last step: in the final case call 1
    // outlives the missed call 2.
    bool quietAtEnd;
  } cases[] = {
      {"rings, is answered, ends",
       {status(1, u"Ola", kCallRinging), status(1, u"Ola", kCallInProgress), tick,
        status(1, u"Ola", kCallFinished)},
       {"quiet on", "quiet off", "speak: User Ola calling", "quiet on", "timer 525 10000", "timer 525 off",
        "timer 525 off", "timer 525 off", "quiet off"},
       false},
      {"rings twice, then missed",
       {status(1, u"Ola", kCallRinging), tick, status(1, u"Ola", kCallMissed)},
       {"quiet on", "quiet off", "speak: User Ola calling", "quiet on", "timer 525 10000", "quiet off",
        "speak: User Ola calling", "quiet on", "timer 525 off", "quiet off"},
       false},
      {"two ring: the repeat alternates",
       {status(1, u"Ola", kCallRinging), status(2, u"Ela", kCallRinging), tick, tick, tick},
       {"quiet on", "quiet off", "speak: User Ola calling", "quiet on", "timer 525 10000", "quiet on",
        "quiet off", "speak: User Ela calling", "quiet on", "timer 525 10000", "quiet off",
        "speak: User Ola calling", "quiet on", "quiet off", "speak: User Ela calling", "quiet on",
        "quiet off", "speak: User Ola calling", "quiet on"},
       true},
      {"an outgoing call: quiet while it lasts, never announced",
       {status(3, u"Ola", kCallRouting), status(3, u"Ola", kCallRinging), tick,
        status(3, u"Ola", kCallInProgress), status(3, u"Ola", kCallFinished)},
       {"quiet on", "timer 525 off", "timer 525 off", "timer 525 off", "quiet off"},
       false},
      {"an outgoing call beside a ringing one is not repeated",
       {status(1, u"Ola", kCallRinging), status(3, u"Ela", kCallRouting), status(3, u"Ela", kCallRinging),
        tick, tick},
       {"quiet on", "quiet off", "speak: User Ola calling", "quiet on", "timer 525 10000", "quiet on",
        "quiet off", "speak: User Ola calling", "quiet on", "quiet off", "speak: User Ola calling",
        "quiet on"},
       true},
      {"a missed call while another goes on keeps the quiet",
       {status(1, u"Ola", kCallRinging), status(1, u"Ola", kCallInProgress), status(2, u"Ela", kCallRinging),
        status(2, u"Ela", kCallMissed)},
       {"quiet on", "quiet off", "speak: User Ola calling", "quiet on", "timer 525 10000", "timer 525 off",
        "quiet on", "quiet off", "speak: User Ela calling", "quiet on", "timer 525 10000", "timer 525 off"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(false);
    for (const Step& s : c.steps) s(*this);
    Log log;
    // rfind with position 0 tests for a prefix. Timer lines other than those of 525 are left out,
    // so the speech timer does not enter the comparison.
    for (const std::string& line : host_->Log("", true))
      if (line.rfind("timer 525", 0) == 0 || line.rfind("timer", 0) != 0) log.push_back(line);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(host_->Quiet(), c.quietAtEnd);
  }
}

TEST_F(Announcements, ACallWithItsRowOffLeavesNoTrace) {
  SetRow(kRowCallRinging, false);
  a_->OnCallStatus(Call(1, u"Ola"), kCallRinging);
  EXPECT_EQ(host_->Log("", true), Log{});
  // A call left in the registry would be named at the next repeat, so it must not be entered at
  // all.
  EXPECT_TRUE(calls_->Empty());
}

TEST_F(Announcements, TheRepeatWaitsWhileTheReaderSpeaks) {
  a_->OnCallStatus(Call(1, u"Ola"), kCallRinging);
  host_->ClearLog();
  host_->speaking = true;
  // A tick that falls while the host speaks leaves no trace; the next one makes the announcement.
  a_->RepeatCallAnnouncement();
  EXPECT_EQ(host_->Log(), Log{});
  host_->speaking = false;
  a_->RepeatCallAnnouncement();
  EXPECT_EQ(host_->Log(), (Log{"quiet off", "speak: User Ola calling", "quiet on"}));
}

TEST_F(Announcements, EndingAllCallsLeavesQuietModeAndDropsQueuedSwitches) {
  host_->speakingPlugin = true;  // everything queues
  // Four items queue here: quiet on, quiet off, the text, quiet on.
  a_->OnCallStatus(Call(1, u"Ola"), kCallRinging);
  host_->speakingPlugin = false;
  queue_->DrainSpeechQueue();  // "quiet on" carried out, the rest waits
  // Were quiet mode not on at this point, the check after EndAllCalls would prove nothing.
  ASSERT_TRUE(host_->Quiet());
  a_->EndAllCalls();
  EXPECT_FALSE(host_->Quiet());
  EXPECT_FALSE(host_->TimerArmed(kTimerCall));
  EXPECT_TRUE(calls_->Empty());
  // Of the three items left, the two switches are dropped and the text remains. Five ticks are
  // more than three items need, so a switch wrongly kept would show.
  for (int i = 0; i < 5; ++i) queue_->DrainSpeechQueue();
  EXPECT_FALSE(host_->Quiet()) << "no queued switch turned it on again";
  EXPECT_EQ(Spoken(), Log{"speak: User Ola calling"});
}

}  // namespace
}  // namespace callumo
