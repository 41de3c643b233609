// The remote-control protocol: every command and reply, the queue of remote
// texts and its modes, over a real speaking thread.
#include <gtest/gtest.h>

#include "remote_fixture.h"

namespace {

// The texts the engine was handed (the speaking thread ends each with a blank).
using TextList = std::vector<std::string>;

// Requests go straight to ExecuteRequest, without a connection. The rows fix three kinds of
// refusal: UNK when the text before the first bar is no known command (case is ignored, blanks are
// not), RANGE when the argument is missing or cannot be read, ERR when it was read but could not
// be carried out. "Vol|150" parses as 150, the engine's SetParam returns -1 and the reply is ERR,
// while "vol| 50abc" is read as 50 and accepted.
TEST_F(RemoteFixture, EveryCommandAndReplyTable) {
  struct Case {
    const char16_t* request;
    const char* reply;
  } cases[] = {
      {u"Version", "1.5.1"},
      {u"version", "1.5.1"},
      {u"VERSION|anything", "1.5.1"},
      {u" Version", "UNK"},
      {u"Version |x", "UNK"},
      {u"", "UNK"},
      {u"Nonsense", "UNK"},
      {u"Vol|50", "OK"},
      {u"vol| 50abc", "OK"},
      {u"Vol|150", "ERR"},
      {u"Vol|-1", "ERR"},
      {u"Vol|x", "RANGE"},
      {u"Vol", "RANGE"},
      {u"Vol|", "RANGE"},
      {u" Vol|5", "UNK"},
      {u"Vol|99999999999", "RANGE"},
      {u"Vol|-", "RANGE"},
      {u"Spd|10", "OK"},
      {u"SPD|-10", "OK"},
      {u"Spd|11", "ERR"},
      {u"Spd|+3", "OK"},
      {u"Pitch|5", "OK"},
      {u"Pitch|z", "RANGE"},
      {u"Pause", "ERR"},
      {u"Resume", "ERR"},
      {u"Default", "OK"},
      {u"Stop", "ERR"},
      {u"SayIt", "RANGE"},
      {u"SayIt|", "RANGE"},
      {u"SayIt| \t ", "RANGE"},
      {u"SayIt|\r\n", "RANGE"},
      {u"SetBufSize|abc", "RANGE"},
      {u"SetBufSize|100", "OK"},
      {u"Close", "<null>"},
      {u"close|now", "<null>"},
  };
  // No row hands a text to the engine, so the connection's count of started speech has to stay 0
  // throughout.
  for (const Case& c : cases) {
    int started = 0;
    EXPECT_EQ(Run(c.request, &started), c.reply) << plat::U16ToUtf8(c.request);
    EXPECT_EQ(started, 0);
  }
  int started = 0;
  const std::string help = Run(u"Help", &started);
  EXPECT_NE(help.find("SayIt"), std::string::npos);
  EXPECT_EQ(Run(u"?", &started), help);
  EXPECT_EQ(Server().ExecuteRequest(u"Help", &started).narrow, Server().ExecuteRequest(u"?", &started).narrow)
      << "one help text for the process";
}

TEST_F(RemoteFixture, VolumeAndSpeedAreStoredOnlyWhenAcceptedAndDefaultResetsThem) {
  int started = 0;
  CPluginCommand& executor = Server().Executor();
  EXPECT_EQ(Run(u"Vol|40", &started), "OK");
  // A refused value follows an accepted one, so storing it before the engine had agreed would show
  // below as 140 instead of 40.
  EXPECT_EQ(Run(u"Vol|140", &started), "ERR");
  EXPECT_EQ(Run(u"Spd|-4", &started), "OK");
  EXPECT_EQ(Run(u"Spd|40", &started), "ERR");
  EXPECT_EQ(executor.StoredVolume(), 40);
  EXPECT_EQ(executor.StoredSpeed(), -4);
  EXPECT_EQ(state_->Calls("param 1 40"), 1) << "the engine's volume changes at once";
  EXPECT_EQ(Run(u"Default", &started), "OK");
  EXPECT_EQ(executor.StoredVolume(), 100);
  EXPECT_EQ(executor.StoredSpeed(), 0);

  // Texts are spoken with the stored values.
  EXPECT_EQ(Run(u"Vol|30", &started), "OK");
  EXPECT_EQ(Run(u"SayIt|Raz", &started), "OK");
  // One call comes from the Vol command itself, the second from handing over the text with the
  // stored volume.
  EXPECT_EQ(state_->Calls("param 1 30"), 2);
}

TEST_F(RemoteFixture, QueueModeSpeaksWaitingTextsOneAfterAnotherAndStopBelongsToTheConnection) {
  // The two counters stand for two connections. SayIt sets the caller's counter when its text is
  // handed over, and Stop works only for a caller whose counter is set.
  int a = 0, b = 0;
  EXPECT_EQ(Run(u"SayIt|Ala ma kota", &a), "OK");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(Texts(), (TextList{"Ala ma kota. "}));
  ASSERT_TRUE(EngineStarts());
  EXPECT_EQ(Run(u"IsSpeaking", &b), "YES");
  // ERR here does not mean the text is lost: it is queued and spoken later. Only the first bar
  // separates the command, so the second stays in the text.
  EXPECT_EQ(Run(u"SayIt|Kot|pies!", &b), "ERR") << "it waits while the first is spoken";
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Run(u"Stop", &b), "ERR") << "this connection has started nothing";
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(WaitUntil([this] { return Texts().size() == 2; }));
  EXPECT_EQ(Texts()[1], "Kot|pies! ") << "queued whole, unchanged after '!'";
  // The text now being spoken came in with b, yet a may stop it: its counter is still 1 from its
  // own SayIt.
  EXPECT_EQ(Run(u"Stop", &a), "OK");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(Run(u"Stop", &a), "ERR");
}

TEST_F(RemoteFixture, TextsWaitingBehindAnotherClientStartWithTheNextRequestThatLooks) {
  // Texts that came while another client spoke wait for a "finished" that
  // only the executor's own requests bring; the next SayIt, or a client
  // asking whether speech goes on (it waits for "NO"), starts them.
  struct Case {
    const char16_t* trigger;
    const char* reply;
    // With "Pierwszy" and "Drugi" waiting, SayIt starts "Pierwszy" and drops both "Drugi" and its
    // own "Trzeci", although it answers OK. IsSpeaking starts "Pierwszy" and leaves "Drugi"
    // queued.
    int leftQueued;  // what stays queued behind the text started
  } cases[] = {{u"SayIt|Trzeci", "OK", 0}, {u"IsSpeaking", "YES", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.trigger));
    {
      // Both rounds share one engine state and one server, so the handed texts are cleared to let
      // the counts below start from zero.
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->handed.clear();
    }
    struct OtherClient : CSpCl {
      // Unregistering here, not in a base destructor, happens while the OnSpeechNotify override
      // still exists; the speaking thread outlives this object.
      ~OtherClient() { Unregister(); }
      void OnSpeechNotify(unsigned, int, int, int) override {}
    } other;
    thread_->Speak(u"Cudzy tekst.", &other, nullptr, nullptr, 0, -1, nullptr);
    ASSERT_TRUE(EngineStarts());
    int started = 0;
    EXPECT_EQ(Run(u"SayIt|Pierwszy  ", &started), "ERR");
    EXPECT_EQ(Run(u"SayIt|Drugi", &started), "ERR");
    EXPECT_EQ(Run(u"IsSpeaking", &started), "YES");
    EXPECT_EQ(Texts().size(), 1u) << "nothing starts while the other client speaks";
    ASSERT_TRUE(EngineFinishes());
    EXPECT_EQ(Texts().size(), 1u) << "nobody chains another client's end";
    EXPECT_EQ(Run(c.trigger, &started), c.reply);
    ASSERT_TRUE(WaitUntil([this] { return Texts().size() == 2; }));
    // The queue keeps the two trailing blanks and adds a full stop because the text ends without
    // punctuation; the last blank is the speaking thread's.
    EXPECT_EQ(Texts(), (TextList{"Cudzy tekst. ", "Pierwszy  . "})) << "the oldest first, untrimmed";
    EXPECT_EQ(Server().Executor().Queue().GetCount(), c.leftQueued);
    ASSERT_TRUE(EngineStarts());
    ASSERT_TRUE(state_->PlayNext());
    if (c.leftQueued) {
      ASSERT_TRUE(WaitUntil([this] { return Texts().size() == 3; })) << "our own end chains the next";
      EXPECT_EQ(Texts().back(), "Drugi. ");
      ASSERT_TRUE(EngineStarts());
      ASSERT_TRUE(EngineFinishes());
    }
    // Polled because the end of a text is noted on another thread. Asking would itself start a
    // text left in the queue, so NO also shows that the queue is empty.
    EXPECT_TRUE(WaitUntil([&] { return Run(u"IsSpeaking", &started) == "NO"; }));
    EXPECT_EQ(Texts().size(), size_t(2 + c.leftQueued)) << "the rest were dropped";
  }
}

TEST_F(RemoteFixture, ImmediateModeStopsAndSpeaksAtOnce) {
  int started = 0;
  // A limit of 0 turns queueing off: the second SayIt below gets OK where queue mode would answer
  // ERR and let it wait.
  EXPECT_EQ(Run(u"SetBufSize|0", &started), "OK");
  EXPECT_EQ(Run(u"SayIt|Jeden.", &started), "OK");
  ASSERT_TRUE(EngineStarts());
  EXPECT_EQ(Run(u"SayIt|Dwa.", &started), "OK");
  EXPECT_EQ(Texts(), (TextList{"Jeden. ", "Dwa. "}));
  EXPECT_GE(state_->Calls("stop"), 1);
  EXPECT_EQ(Run(u"IsSpeaking", &started), "YES") << "a text handed over is speech, started or not";
}

TEST_F(RemoteFixture, QueueLimitAndTrimmingTable) {
  CTextQueue q;
  q.SetLimit(2);
  q.Add(u"a");
  q.Add(u"b?");
  q.Add(u"c");
  // The limit is checked before adding: "a" and "b?" fill the two places, so "c" empties the queue
  // and is then its only text.
  EXPECT_EQ(q.GetCount(), 1) << "the third clears the queue first";
  EXPECT_EQ(q.PopFront(), u"c.");
  // A text of nothing but white space is not queued at all.
  q.Add(u" \t\r\n ");
  EXPECT_EQ(q.GetCount(), 0);
  q.SetLimit(-5);
  for (int i = 0; i < 10; ++i) q.Add(u"x;");
  EXPECT_EQ(q.GetCount(), 10) << "a negative limit never empties the queue";
  EXPECT_EQ(q.PopFront(), u"x;");
  q.Clear();
  EXPECT_EQ(q.PopFront(), u"");
  // Whatever the limit, the queue stays within its hard bounds.
  for (int limit : {-1, 0x7fffffff}) {
    q.SetLimit(limit);
    for (int i = 0; i < 3 * kMaxRemoteQueueTexts; ++i) q.Add(u"y.");
    EXPECT_LE(q.GetCount(), kMaxRemoteQueueTexts) << limit;
    EXPECT_GT(q.GetCount(), 0) << limit;
    q.Clear();
    // Each text takes a third of the unit budget plus the full stop added to it, so three exceed
    // the budget and at most two can wait at once.
    const std::u16string big(kMaxRemoteQueueUnits / 3, u'z');
    for (int i = 0; i < 10; ++i) q.Add(big);
    EXPECT_LE(size_t(q.GetCount()) * (big.size() + 1), kMaxRemoteQueueUnits) << limit;
    EXPECT_GT(q.GetCount(), 0) << limit;
    q.Clear();
  }
}

TEST_F(RemoteFixture, TheReadersOwnReadingWinsOverRemoteTexts) {
  int reading = 1;
  // The window answers from the captured variable, so changing it switches the reader's state
  // without restarting the server.
  plat::MsgWindow owner([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    return m == kMsgIsReadingOwnText ? reading : plat::DefWindowProc(h, m, w, l);
  });
  Server().Start(owner.hwnd());
  int started = 0;
  EXPECT_EQ(Run(u"SayIt|Nie teraz", &started), "ERR");
  EXPECT_EQ(Texts(), TextList{});
  reading = 0;
  EXPECT_EQ(Run(u"SayIt|Teraz", &started), "OK");
  // The refused text was not queued, unlike one refused because another is being spoken; otherwise
  // the older "Nie teraz" would have started first.
  EXPECT_EQ(Texts(), (TextList{"Teraz. "}));
}

TEST_F(RemoteFixture, SettingsAreReadAtStartAndAMissingQueueLimitIsWrittenBack) {
  // The helper leaves maxBufferSize out, so the 100 found below can only have been written by
  // Start.
  Communication(0, 0);
  Server().Start(nullptr);
  int limit = 0;
  EXPECT_TRUE(config_.GetRoot().GetElement(u"communication", false).GetInt(u"maxBufferSize", &limit));
  EXPECT_EQ(limit, 100);
  EXPECT_FALSE(Server().Settings().enableSocket);
  EXPECT_EQ(Server().Settings().ddeServiceName, u"LectavoTest");
  Server().Stop(nullptr);

  // An explicit 0 is a valid setting (immediate mode) and must not be replaced by the default like
  // a missing one.
  config_.GetRoot().GetElement(u"communication", false).SetInt(u"maxBufferSize", 0);
  Server().Start(nullptr);
  EXPECT_EQ(Server().Executor().Queue().GetLimit(), 0);
}

TEST_F(RemoteFixture, WithoutASpeakingThreadNothingIsSpokenAndNothingBreaks) {
  // Emptying the slot takes the thread away from the server, although the fixture still owns it.
  speech_.Take();
  int started = 0;
  EXPECT_EQ(Run(u"SayIt|Tekst", &started), "ERR");
  EXPECT_EQ(Run(u"IsSpeaking", &started), "YES") << "the text waits in the queue";
  // Vol needs an engine to accept the value, whereas Default succeeds without one.
  EXPECT_EQ(Run(u"Vol|50", &started), "ERR");
  EXPECT_EQ(Run(u"Default", &started), "OK");
}

// Leading white space and one sign are allowed and reading stops at the first character that is no
// ASCII digit, so "  \t-7x" gives -7 but "- 5" fails. Values outside the int range are refused,
// not clamped.
TEST(RemoteNumbers, ParsedAsPercentDWithOverflowRefused) {
  struct Case {
    const char16_t* text;
    bool ok;
    int value;
  } cases[] = {{u"50", true, 50},         {u"  \t-7x", true, -7},
               {u"+0", true, 0},          {u"2147483647", true, 2147483647},
               {u"2147483648", false, 0}, {u"-2147483648", true, -2147483647 - 1},
               {u"", false, 0},           {u"- 5", false, 0},
               {u"abc", false, 0},        {u"\x0665", false, 0}};
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(ParseRemoteNumber(c.text, &value), c.ok) << plat::U16ToUtf8(c.text);
    // The value is compared only after success; what a failed parse leaves in it is not part of
    // the contract tested here.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
