// The speaking thread, its controller and the clients, driven through a
// scripted engine (events only when the test plays them) with the timers on
// a manual clock, so timer 1001 ticks only when the test sends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/messages.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/wav.h"
#include "reader/core/xml_config.h"
#include "reader/speech/thread/speech_thread.h"
#include "scripted_engine.h"

namespace {

class TestClient : public CSpCl {
 public:
  explicit TestClient(int p) { priority = p; }
  ~TestClient() { Unregister(); }
  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override {
    std::string e;
    if (message == kNotifyStarted) e = "started";
    if (message == kNotifyFinished) e = "finished";
    if (message == kNotifyFailed) e = "failed " + std::to_string(offset);
    if (message == kNotifyWord) e = "word " + std::to_string(offset) + "/" + std::to_string(length);
    std::lock_guard<std::mutex> hold(lock_);
    log_.push_back(e + " #" + std::to_string(requestId));
    if (message == kNotifyFinished)
      ends_.push_back((offset == kEndedWhole    ? "whole #"
                       : offset == kEndedByStop ? "stopped #"
                                                : "? #") +
                      std::to_string(requestId));
    changed_.notify_all();
  }
  // Waits until `what` has been heard `times` times; false only when it
  // never comes.
  bool WaitFor(const std::string& what, int times = 1) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, plat::test::kEventDeadline,
                             [&] { return std::count(log_.begin(), log_.end(), what) >= times; });
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(lock_);
    return log_;
  }
  // How each request ended, as its "finished" says: "whole #ID" or "stopped #ID".
  std::vector<std::string> Ends() {
    std::lock_guard<std::mutex> hold(lock_);
    return ends_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> log_, ends_;
};

using Log = std::vector<std::string>;

class SpeechThreadTest : public ::testing::Test {
 protected:
  SpeechThreadTest()
      : clock_(std::make_shared<plat::ManualClock>()),
        state_(std::make_shared<ScriptedEngineState>()),
        registry_(ScriptedEngines(state_)) {
    plat::SetMessageClock(clock_);
  }
  ~SpeechThreadTest() override {
    thread_.reset();
    plat::SetMessageClock(nullptr);
  }
  void Start(unsigned stopFinishWaitMs = kStopFinishWaitMs) {
    thread_ = std::make_unique<CVTTSThread>(registry_);
    thread_->SetConfig(&config_);
    thread_->SetStopFinishWait(stopFinishWaitMs);
    thread_->SetStartParameters(nullptr, 1, 80, 3);
    ASSERT_TRUE(thread_->Start());
  }
  int Speak(const std::u16string& text, CSpCl* client, int id = -1, int pauseMs = 0, int* status = nullptr,
            CDictionarySet* dictionary = nullptr) {
    return thread_->Speak(text, client, dictionary, nullptr, pauseMs, id, status);
  }
  // Clients outlive the speaking thread: it may still notify them while a
  // test body ends.
  TestClient& Client(int priority) { return *clients_.emplace_back(std::make_unique<TestClient>(priority)); }
  // A client of `priority` whose request `id` has started.
  TestClient& Speaking(int priority, const std::u16string& text, int id) {
    TestClient& client = Client(priority);
    Speak(text, &client, id);
    EXPECT_TRUE(state_->StartNext());
    EXPECT_TRUE(client.WaitFor("started #" + std::to_string(id)));
    return client;
  }
  // A request speaking (client "first", id 1) under an engine that never
  // reports a purge, and the interruptible client whose request (id 2) will
  // stop it and then wait for that report up to `stopFinishWaitMs`.
  TestClient& WaitingForAStopThatIsNeverReported(unsigned stopFinishWaitMs = kStopFinishWaitMs) {
    Start(stopFinishWaitMs);
    state_->purgeSilently = true;
    TestClient& first = Speaking(0, u"Pierwszy.", 1);
    first.interruptible = true;
    TestClient& second = Client(0);
    second.interruptible = true;
    return second;
  }
  void Tick() { plat::SendMessage(thread_->Window(), plat::WM_TIMER, kFeedTimer, 0); }
  int Queued() { return thread_->WindowObject()->Controller().QueuedItems(); }
  int Period() { return thread_->WindowObject()->FeedTimerPeriod(); }
  // Lets the speaking thread handle what was posted to it so far.
  void Settle() { thread_->GetVoiceCount(); }

  std::shared_ptr<plat::ManualClock> clock_;
  std::shared_ptr<ScriptedEngineState> state_;
  VoiceRegistry registry_;
  XmlConfig config_;
  std::deque<std::unique_ptr<TestClient>> clients_;
  std::unique_ptr<CVTTSThread> thread_;
};

TEST_F(SpeechThreadTest, StartSelectsTheVoiceAndAppliesVolumeAndSpeed) {
  Start();
  EXPECT_EQ(thread_->VoiceIndex(), 1);
  EXPECT_EQ(state_->Calls("select 1"), 1);
  EXPECT_EQ(state_->Calls("param 1 80"), 1);
  EXPECT_EQ(state_->Calls("param 2 3"), 1);
  EXPECT_EQ(thread_->SelectVoice(5), -1);
  EXPECT_EQ(thread_->VoiceIndex(), -1);

  CVTTSThread failing(registry_);
  failing.SetStartParameters(nullptr, 9, 100, 0);
  EXPECT_FALSE(failing.Start());
  EXPECT_TRUE(failing.InitFailed());
}

TEST_F(SpeechThreadTest, SentencesAreFedInOrderAndTheClientHearsOneStartAndOneFinish) {
  Start();
  TestClient& client = Client(0);
  const int id = Speak(u"One two. Three four. Five.", &client, 7);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(client.lastRequestId.load(), 7);
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"One two. "}));
  EXPECT_EQ(Period(), 500);
  Tick();
  Tick();
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"One two. ", "Three four. ", "Five. "}));
  EXPECT_EQ(Period(), 0) << "the last sentence is handed over: no more ticks";

  ASSERT_TRUE(state_->PlayNext({{0, 3}, {4, 3}}));
  ASSERT_TRUE(state_->PlayNext({{6, -1}}));  // its start posts nothing
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(client.WaitFor("finished #7"));
  // Each word once, as the engine reports it: "started" brings no word of its own.
  EXPECT_EQ(client.Log(), (Log{"started #7", "word 0/3 #7", "word 4/3 #7", "word 15/-1 #7", "finished #7"}));
}

// An engine may be done with the last sentence before the thread that handed
// it over has taken its next step (a fast output such as a file, a busy
// machine): the end of the request is still told, once.
TEST_F(SpeechThreadTest, ARequestWhoseLastSentenceIsDoneBeforeItsHandOverReturnsIsFinishedOnce) {
  state_->playWhileHanding = true;
  const struct {
    const char* what;
    std::u16string text;
    int pauseMs;
  } cases[] = {
      {"one sentence", u"Jedno zdanie.", 0},
      {"three sentences, one a tick", u"Raz. Dwa. Trzy.", 0},
      {"a paragraph pause before the last sentence", u"Pierwszy.\r\n\r\nDrugi.", 300},
      {"a last sentence without letters", u"Koniec. ...", 0},
  };
  int id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    thread_.reset();
    Start();
    TestClient& client = Client(0);
    Speak(c.text, &client, ++id, c.pauseMs);
    while (Period() != 0) Tick();
    const std::string finished = "finished #" + std::to_string(id);
    EXPECT_TRUE(client.WaitFor(finished)) << "the end of the request was never told";
    Settle();
    EXPECT_EQ(client.Log(), (Log{"started #" + std::to_string(id), finished}));
    EXPECT_FALSE(thread_->HasSpeech());
  }
}

TEST_F(SpeechThreadTest, SentenceWithoutLettersOrDigitsIsQueuedWithoutAWait) {
  Start();
  TestClient& client = Client(0);
  Speak(u"... Ala ma kota. Kot ma psa.", &client);
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"... ", "Ala ma kota. "}));
  EXPECT_EQ(Period(), 500);
}

TEST_F(SpeechThreadTest, TimerFeedsOneSentenceATickSlowsAtThreeAndStopsAtFifteen) {
  Start();
  TestClient& client = Client(0);
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"Zdanie " + plat::Utf8ToU16(std::to_string(i)) + u". ";
  Speak(text, &client);
  EXPECT_EQ(Queued(), 1);
  EXPECT_EQ(Period(), 500);
  Tick();
  EXPECT_EQ(Queued(), 2);
  EXPECT_EQ(Period(), 500);
  Tick();
  EXPECT_EQ(Queued(), 3);
  EXPECT_EQ(Period(), 1500);
  while (Queued() < 15) Tick();
  EXPECT_EQ(Period(), 1500);
  Tick();
  Tick();
  EXPECT_EQ(Queued(), 15) << "nothing is fed while 15 items wait";
  EXPECT_EQ(state_->Handed(), 15u);
  EXPECT_EQ(Period(), 1500) << "the timer keeps its period";
  // One done makes room again.
  ASSERT_TRUE(state_->PlayNext());
  Settle();
  Tick();
  EXPECT_EQ(state_->Handed(), 16u);
}

TEST_F(SpeechThreadTest, ParagraphPausesComeBeforeLaterParagraphsAndSwallowWords) {
  Start();
  TestClient& client = Client(0);
  Speak(u"Pierwszy.\r\n\r\nDrugi raz. Dalej.\r\n\r\nTrzeci.", &client, -1, 800);
  while (Period() != 0) Tick();
  const std::vector<std::string> texts = state_->Texts();
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0].substr(0, 9), "Pierwszy.");
  EXPECT_EQ(texts[1], "silence 800");
  EXPECT_EQ(texts[2].substr(0, 10), "Drugi raz.");
  EXPECT_EQ(texts[3].substr(0, 6), "Dalej.");
  EXPECT_EQ(texts[4], "silence 800");
  EXPECT_EQ(texts[5].substr(0, 7), "Trzeci.");

  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(state_->StartNext());  // the pause
  ASSERT_TRUE(state_->Word(0, 5));   // words during a pause belong to nobody
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(state_->PlayNext({{0, 5}}));
  ASSERT_TRUE(client.WaitFor("word 13/5 #100"));
  EXPECT_EQ(client.Log(), (Log{"started #100", "word 13/5 #100"}));
}

TEST_F(SpeechThreadTest, WordOffsetsMapBackThroughTheDictionary) {
  Start();
  CDictionarySet dictionary;
  dictionary.AddReplacement({u"dr", u"doktor"});
  dictionary.RebuildReplacements();
  TestClient& client = Client(0);
  Speak(u"Idzie dr Nowak.", &client, 3, 0, nullptr, &dictionary);
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Idzie doktor Nowak. "}));
  ASSERT_TRUE(state_->PlayNext({{6, 6}, {13, 5}}));
  ASSERT_TRUE(client.WaitFor("finished #3"));
  EXPECT_EQ(client.Log(), (Log{"started #3", "word 6/2 #3", "word 9/5 #3", "finished #3"}));
}

TEST_F(SpeechThreadTest, HigherPriorityInterruptsAndTheStoppedClientIsFinished) {
  Start();
  TestClient& popup = Client(2);
  TestClient& main = Client(0);
  Speak(u"Stary tekst.", &popup, 1);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(popup.WaitFor("started #1"));
  ASSERT_TRUE(thread_->IsClientSpeaking(&popup, -1));

  int status = 5;
  EXPECT_EQ(Speak(u"Nowy tekst.", &main, 2, 0, &status), 2);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(popup.WaitFor("finished #1"));
  EXPECT_GE(state_->Calls("stop"), 1);
  EXPECT_EQ(state_->Texts().back(), "Nowy tekst. ");
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(main.WaitFor("finished #2"));
  EXPECT_EQ(main.Log(), (Log{"started #2", "finished #2"}));
}

// A request's "finished" says how it ended: read to its end, or ended by a
// stop before it, its client's or one of a request that takes its place
// (one the engine drops unspoken: below).
TEST_F(SpeechThreadTest, AFinishSaysWhetherTheRequestWasReadToItsEndOrStopped) {
  Start();
  TestClient& main = Client(0);
  Speak(u"Jeden.", &main, 1);
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(main.WaitFor("finished #1"));
  Speak(u"Dwa. Trzy.", &main, 2);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(main.WaitFor("started #2"));
  thread_->Stop(&main);
  ASSERT_TRUE(main.WaitFor("finished #2"));

  TestClient& popup = Speaking(2, u"Stary tekst.", 3);
  Speak(u"Nowy tekst.", &main, 4);
  ASSERT_TRUE(popup.WaitFor("finished #3"));
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(main.WaitFor("finished #4"));
  EXPECT_EQ(main.Ends(), (Log{"whole #1", "stopped #2", "whole #4"}));
  EXPECT_EQ(popup.Ends(), (Log{"stopped #3"}));
}

TEST_F(SpeechThreadTest, LowerPriorityIsRefusedWithStatusAndNothingSpoken) {
  Start();
  TestClient& main = Client(0);
  TestClient& popup = Client(2);
  Speak(u"Ważny tekst.", &main, 1);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(main.WaitFor("started #1"));
  int status = 0;
  EXPECT_EQ(Speak(u"Mniej ważny.", &popup, -1, 0, &status), 100);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(state_->Handed(), 1u);
  EXPECT_EQ(state_->Calls("stop"), 0);
  EXPECT_EQ(popup.lastRequestId.load(), -1);
  // An equal priority without the right to interrupt is refused too.
  TestClient& other = Client(0);
  EXPECT_EQ(Speak(u"Inny.", &other, -1, 0, &status), 101);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(state_->Handed(), 1u);
}

TEST_F(SpeechThreadTest, SilentOnStopClientHearsNoFinish) {
  Start();
  TestClient& popup = Client(2);
  TestClient& main = Client(0);
  popup.silentOnStop = true;
  Speak(u"Stary tekst.", &popup, 1);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(popup.WaitFor("started #1"));
  Speak(u"Nowy tekst.", &main, 2);
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(main.WaitFor("finished #2"));
  EXPECT_EQ(popup.Log(), (Log{"started #1"}));
}

TEST_F(SpeechThreadTest, StopFromAnotherThreadFinishesTheRequest) {
  Start();
  TestClient& client = Client(0);
  Speak(u"Jeden. Dwa. Trzy.", &client, 4);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(client.WaitFor("started #4"));
  EXPECT_FALSE(thread_->IsSessionStopped());
  std::thread([&] { thread_->Stop(&client); }).join();
  ASSERT_TRUE(client.WaitFor("finished #4"));
  EXPECT_TRUE(thread_->IsSessionStopped());
  EXPECT_EQ(Queued(), 0);
  Tick();
  EXPECT_EQ(state_->Handed(), 1u) << "a stopped job feeds nothing more";
  EXPECT_FALSE(thread_->IsSpeaking());

  // Stop with nothing queued still stops the engine and tells nobody.
  const int stops = state_->Calls("stop");
  thread_->Stop(&client);
  EXPECT_EQ(state_->Calls("stop"), stops + 1);
  EXPECT_EQ(client.Log().back(), "finished #4");
}

TEST_F(SpeechThreadTest, MutedClientNeitherSpeaksNorStops) {
  Start();
  TestClient& muted = Client(0);
  muted.mute = true;
  int status = 0;
  EXPECT_EQ(Speak(u"Cisza.", &muted, -1, 0, &status), 100);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(state_->Handed(), 0u);
  thread_->Stop(&muted);
  EXPECT_EQ(state_->Calls("stop"), 0);
  TestClient& client = Client(0);
  EXPECT_EQ(Speak(u"Raz.", &client), 101) << "ids count on over muted requests";
}

TEST_F(SpeechThreadTest, RequestArrivingWhileTheStopIsAwaitedStillFinishes) {
  Start();
  state_->purgeSilently = true;  // an engine that never reports the purge
  TestClient& first = Client(0);
  TestClient& second = Client(0);
  TestClient& third = Client(0);
  first.interruptible = true;
  second.interruptible = true;
  Speak(u"Pierwszy.", &first, 1);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(first.WaitFor("started #1"));
  // While the second request waits for the first to end (its second stop:
  // the first comes from stopping the current client), a third arrives from
  // another thread.
  std::thread late;
  state_->stopsBeforeHook = 1;
  state_->onStop = [&] { late = std::thread([&] { Speak(u"Trzeci.", &third, 3); }); };
  Speak(u"Drugi.", &second, 2);
  late.join();
  Settle();
  const std::vector<std::string> texts = state_->Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Trzeci. ");
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(third.WaitFor("finished #3"));
}

TEST_F(SpeechThreadTest, ABurstWhileTheStopIsAwaitedCostsOneWaitAndEveryRequestIsFinished) {
  // Requests arriving while one waits for the request it stopped are held;
  // each would be stopped at once by the next, so only the newest is
  // started, and the older ones hear their "finished" at once instead of
  // each costing a stop-wait of its own (twenty of them: ten seconds). The
  // wait is ended by the engine's late report of the purge once the whole
  // burst has arrived, never by its time running out, however slowly the
  // burst comes.
  TestClient& second = WaitingForAStopThatIsNeverReported(plat::test::kEventDeadlineMs);
  constexpr int kBurst = 20;
  std::vector<TestClient*> burst;
  for (int i = 0; i < kBurst; ++i) {
    burst.push_back(&Client(0));
    burst.back()->interruptible = true;
  }
  const auto finished = [](int i) { return "finished #" + std::to_string(10 + i); };
  std::thread late;
  // Whether each older request had heard its end when the next one's call
  // returned, while the wait still went on.
  std::vector<int> endedAtOnce(kBurst, 0);
  state_->stopsBeforeHook = 1;
  state_->onStop = [&] {
    late = std::thread([&] {
      for (int i = 0; i < kBurst; ++i) {
        Speak(u"Tekst " + plat::Utf8ToU16(std::to_string(i)) + u".", burst[i], 10 + i);
        if (i > 0) endedAtOnce[i - 1] = burst[i - 1]->Log() == Log{finished(i - 1)};
      }
      EXPECT_TRUE(state_->ReportPurgeLate());
    });
  };
  Speak(u"Drugi.", &second, 2);
  late.join();
  // One wait for the whole burst: the second request went on once the purge
  // was reported, and of the burst only the newest was started after it.
  const std::string newest = "Tekst " + std::to_string(kBurst - 1) + ". ";
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Pierwszy. ", "Drugi. ", newest}));
  for (int i = 0; i + 1 < kBurst; ++i) EXPECT_TRUE(endedAtOnce[i]) << "superseded before it started: " << i;
  ASSERT_TRUE(state_->PlayNext());
  EXPECT_TRUE(burst.back()->WaitFor(finished(kBurst - 1)));
  EXPECT_EQ(burst.back()->Log(), (Log{"started #" + std::to_string(10 + kBurst - 1), finished(kBurst - 1)}));
}

TEST_F(SpeechThreadTest, AClientThatLeavesWhileItsRequestWaitsToStartIsNeverCalled) {
  // The request is taken from the held ones and waits for the request it
  // stopped; its client leaves meanwhile (the remote control going at
  // shutdown). The request is spoken without it and nothing reaches it.
  // The waits are ended by the engine's reports, never by their time running
  // out, however slowly the other thread's calls come.
  TestClient& second = WaitingForAStopThatIsNeverReported(plat::test::kEventDeadlineMs);
  std::atomic<int> afterDestruction{0};
  std::atomic<bool> gone{false};
  struct Counting final : CSpCl {
    Counting(std::atomic<int>* after, std::atomic<bool>* gone) : after_(after), gone_(gone) {
      priority = 0;
      interruptible = true;
    }
    ~Counting() { Unregister(); }
    void OnSpeechNotify(unsigned, int, int, int) override {
      if (gone_->load()) ++*after_;
    }
    std::atomic<int>* after_;
    std::atomic<bool>* gone_;
  };
  auto* leaving = new Counting(&afterDestruction, &gone);
  std::thread late;
  // The second request's wait (the engine's second stop) lets the leaving
  // client's request in, to be held, and then ends with the engine's late
  // report of the purge; the next stop the engine hears is the held
  // request's own, when it is started and waits in turn: then the client goes.
  state_->stopsBeforeHook = 1;
  state_->onStop = [&] {
    late = std::thread([&] {
      Speak(u"Odchodzę.", leaving, 3);
      {
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopsBeforeHook = 0;
        state_->onStop = [&] {
          gone = true;
          delete leaving;
        };
      }
      EXPECT_TRUE(state_->ReportPurgeLate());
    });
  };
  Speak(u"Drugi.", &second, 2);
  late.join();
  ASSERT_TRUE(gone.load()) << "the client left while its request waited";
  EXPECT_EQ(state_->Texts().back(), "Odchodzę. ");
  ASSERT_TRUE(state_->PlayNext());
  Settle();
  Speak(u"Dalej.", &second, 4);
  ASSERT_TRUE(state_->PlayNext());
  Settle();
  EXPECT_EQ(afterDestruction.load(), 0);
}

TEST_F(SpeechThreadTest, QueuedSpeakRecordAppliesVolumeAndSpeed) {
  Start();
  TestClient& client = Client(0);
  auto request = std::make_unique<SpeakRequest>();
  request->text = u"Z kolejki.";
  request->client = &client;
  request->requestId = 9;
  request->volume = 40;
  request->speed = -2;
  ASSERT_TRUE(thread_->PostQueuedSpeak(std::move(request)));
  EXPECT_TRUE(plat::test::Until([&] { return state_->Handed() > 0; }));
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Z kolejki. "}));
  EXPECT_EQ(state_->Calls("param 1 40"), 1);
  EXPECT_EQ(state_->Calls("param 2 -2"), 1);
  // Records still queued when the thread ends are freed (ASan checks).
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_unique<SpeakRequest>();
    r->client = &client;
    thread_->PostQueuedSpeak(std::move(r));
  }
  EXPECT_TRUE(thread_->Quit(1000));
}

TEST_F(SpeechThreadTest, AFailureReachesTheClientBeforeItsFinish) {
  Start();
  TestClient& client = Client(0);
  Speak(u"Nie słychać. Wcale.", &client, 5);
  // The engine reports it for each sentence; the client hears it once.
  ASSERT_TRUE(state_->Fail(kSpeechNoAudioOutput));
  ASSERT_TRUE(state_->PlayNext());
  Tick();
  ASSERT_TRUE(state_->Fail(kSpeechNoAudioOutput));
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(client.WaitFor("finished #5"));
  EXPECT_EQ(client.Log(), (Log{"failed 1 #5", "started #5", "finished #5"}));
  // A later request under the same number that fails is told again.
  Speak(u"Znowu.", &client, 5);
  ASSERT_TRUE(state_->Fail(kSpeechNoAudioOutput));
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(client.WaitFor("finished #5", 2));
  EXPECT_EQ(client.Log(),
            (Log{"failed 1 #5", "started #5", "finished #5", "failed 1 #5", "started #5", "finished #5"}));
  const CPrompt prompt = SpeechFailurePrompt(kSpeechNoAudioOutput);
  EXPECT_NE(prompt.textId, 0) << "a string of the language pack";
  EXPECT_NE(prompt.captionId, 0);
}

// A new request stops the one being spoken and waits for its "finished"; an
// engine that never reports the purge holds it up for a fixed time, however
// busy the speaking thread is meanwhile (here with slow calls from another
// thread, each handled during the wait).
TEST_F(SpeechThreadTest, ANewRequestWaitsForTheStoppedOneForATimeNotForACount) {
  Start();
  state_->purgeSilently = true;
  TestClient& first = Speaking(0, u"Pierwszy.", 1);
  TestClient& second = Client(0);
  first.interruptible = true;
  // Each call takes 400 ms: a wait counted in naps would handle fifty of them
  // and take 50 x (400 + 10) ms.
  state_->paramDelayMs = 400;
  std::atomic<bool> busy{true};
  std::thread caller([&] {
    while (busy.load()) thread_->GetParam(kParamVolume, kParamCurrent);
  });
  const auto before = std::chrono::steady_clock::now();
  Speak(u"Drugi.", &second, 2);
  const auto waited = std::chrono::steady_clock::now() - before;
  busy = false;
  caller.join();
  EXPECT_GE(waited, std::chrono::milliseconds(kStopFinishWaitMs));
  // The calls the engine got during the wait, from the stop that began it
  // (the stopped engine is waited for, then the thread waits for the report)
  // to the second request's hand-over: a few of 400 ms fit in its 500 ms; a
  // wait counted in naps would have handled one a nap, fifty.
  const std::vector<std::string> calls = state_->CallLog();
  const auto handed = std::find(calls.begin(), calls.end(), "speak Drugi. ");
  ASSERT_NE(handed, calls.end());
  const auto began = std::find(std::make_reverse_iterator(handed), calls.rend(), "wait").base();
  EXPECT_LE(std::count(began, handed, "get param"), 5);
  EXPECT_EQ(state_->Texts().back(), "Drugi. ");
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(second.WaitFor("finished #2"));
}

// A request handed over whose audio has not begun yet (the reader has just
// started reading a document) is protected by the priority rules as one
// being spoken: a lower-priority client that speaks right after (a plug-in
// announcing mail) is refused, may neither stop it nor change its volume,
// and the reading goes on to its end. The engine drops what it had not begun
// without reporting it, as the own-voice engine does.
TEST_F(SpeechThreadTest, ARequestNotYetAudibleIsNotTakenOverByALowerPriority) {
  Start();
  state_->purgeSilently = true;
  TestClient& reader = Client(0);
  TestClient& plugin = Client(3);
  plugin.interruptible = true;
  Speak(u"Czytam dokument. Dalej.", &reader, 5);
  ASSERT_FALSE(thread_->IsSpeaking()) << "nothing is audible yet";

  int status = 0;
  EXPECT_EQ(Speak(u"Nowa poczta.", &plugin, -1, 0, &status), 100);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(thread_->SetParam(kParamVolume, 30, &plugin), -1);
  thread_->Stop(&plugin);
  EXPECT_EQ(state_->Calls("stop"), 0);
  EXPECT_EQ(state_->Calls("param 1 30"), 0);
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Czytam dokument. "}));

  ASSERT_TRUE(state_->PlayNext());
  Tick();
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(reader.WaitFor("finished #5"));
  EXPECT_EQ(reader.Log(), (Log{"started #5", "finished #5"}));
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Czytam dokument. ", "Dalej. "}));
  EXPECT_TRUE(plugin.Log().empty());

  // Once it is done, the plug-in speaks.
  EXPECT_EQ(Speak(u"Nowa poczta.", &plugin, -1, 0, &status), 101);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(plugin.WaitFor("finished #101"));
}

// The caller weighs its request against the current one before handing it
// over; from another thread, a request of a higher priority can be handed
// over in between (a plug-in announcing something as the reader starts a
// document). The late request is weighed again where it arrives: it neither
// stops the reading nor is spoken, and its client hears "finished".
TEST_F(SpeechThreadTest, ARequestWeighedBeforeAHigherOneWasHandedOverGivesWayToIt) {
  Start();
  TestClient& reader = Client(0);
  TestClient& plugin = Client(3);
  Speak(u"Czytam dokument.", &reader, 5);
  // What the plug-in's call hands over after its own check found nothing current.
  SpeakRequest late;
  late.text = u"Nowa poczta.";
  late.client = &plugin;
  late.requestId = 100;
  plugin.lastRequestId = 100;
  plat::SendMessage(thread_->Window(), kMsgSpeak, reinterpret_cast<plat::WPARAM>(&late), 0);
  EXPECT_TRUE(plugin.WaitFor("finished #100"));
  EXPECT_EQ(state_->Calls("stop"), 0);
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Czytam dokument. "}));
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(reader.WaitFor("finished #5"));
  EXPECT_EQ(reader.Log(), (Log{"started #5", "finished #5"}));
  EXPECT_EQ(plugin.Log(), (Log{"finished #100"}));
}

// A request that a higher priority stops is always told "finished" (never a
// silentOnStop client), whether or not its audio had begun, even when the
// engine reports nothing of what it dropped; the newcomer is then spoken.
TEST_F(SpeechThreadTest, AStoppedRequestIsToldEvenWhenTheEngineDropsItSilently) {
  const struct Case {
    const char* name;
    bool audible;
    bool silentOnStop;
    Log heard;
  } cases[] = {
      {"not yet audible", false, false, {"finished #1"}},
      {"audible", true, false, {"started #1", "finished #1"}},
      {"not yet audible, silent on stop", false, true, {}},
      {"audible, silent on stop", true, true, {"started #1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    state_->purgeSilently = true;
    TestClient& plugin = Client(3);
    TestClient& reader = Client(0);
    plugin.silentOnStop = c.silentOnStop;
    Speak(u"Nowa poczta.", &plugin, 1);
    if (c.audible) {
      ASSERT_TRUE(state_->StartNext());
      ASSERT_TRUE(plugin.WaitFor("started #1"));
    }
    int status = -1;
    EXPECT_EQ(Speak(u"Czytam dokument.", &reader, 2, 0, &status), 2);
    EXPECT_EQ(status, 0);
    if (!c.silentOnStop) {
      EXPECT_TRUE(plugin.WaitFor("finished #1"));
    }
    EXPECT_EQ(state_->Texts().back(), "Czytam dokument. ");
    ASSERT_TRUE(state_->PlayNext());
    ASSERT_TRUE(reader.WaitFor("finished #2"));
    EXPECT_EQ(reader.Log(), (Log{"started #2", "finished #2"}));
    Settle();
    EXPECT_EQ(plugin.Log(), c.heard);
    EXPECT_EQ(plugin.Ends(), c.silentOnStop ? Log{} : Log{"stopped #1"}) << "ended by a stop";
    thread_.reset();
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->handed.clear();
    state_->pending.clear();
    state_->calls.clear();
  }
}

// A request its own client has stopped before its audio began protects
// nothing: a client of any priority may speak next, and the stopped one
// still hears "finished".
TEST_F(SpeechThreadTest, AStoppedRequestNotYetAudibleGivesWayToAnyClient) {
  Start();
  state_->purgeSilently = true;
  TestClient& reader = Client(0);
  TestClient& plugin = Client(3);
  Speak(u"Czytam dokument.", &reader, 5);
  thread_->Stop(&reader);
  EXPECT_EQ(state_->Calls("stop"), 1);
  EXPECT_EQ(thread_->SetParam(kParamVolume, 30, &plugin), 0);
  int status = -1;
  EXPECT_EQ(Speak(u"Nowa poczta.", &plugin, 6, 0, &status), 6);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(reader.WaitFor("finished #5"));
  EXPECT_EQ(state_->Texts().back(), "Nowa poczta. ");
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(plugin.WaitFor("finished #6"));
  EXPECT_EQ(reader.Log(), (Log{"finished #5"}));
}

// The thread runs on the thread object's members until it has ended: the
// object waits for it, however slowly it ends (here the engine, destroyed as
// the thread ends, takes longer than the quit wait).
TEST_F(SpeechThreadTest, TheThreadObjectWaitsForItsThreadToEnd) {
  Start();
  state_->destroyDelayMs = int(kSlowQuitMs) + 300;
  thread_.reset();
  EXPECT_TRUE(state_->destroyed.load()) << "the thread object went while its thread still ran";
}

// A client that leaves hears nothing more; what it asked for is spoken to the
// end without it, and a request it chained (1078) that still waits is dropped.
TEST_F(SpeechThreadTest, AClientThatLeavesHearsNothingMoreAndBlocksNothing) {
  Start();
  TestClient& leaving = Speaking(0, u"Jeden. Dwa.", 1);
  // The speaking thread is held in an engine call while a chained request is
  // posted, so the request still waits when the client leaves (the call
  // serves what is sent to the thread, the client's leaving among it).
  state_->holdParams = true;
  std::thread busy([&] { thread_->GetParam(kParamVolume, kParamCurrent); });
  const bool held = plat::test::Until([&] { return state_->paramHeld.load(); });
  if (held) {
    auto chained = std::make_unique<SpeakRequest>();
    chained->text = u"Doczepione.";
    chained->client = &leaving;
    EXPECT_TRUE(thread_->PostQueuedSpeak(std::move(chained)));
    leaving.Unregister();
  }
  state_->holdParams = false;
  busy.join();
  ASSERT_TRUE(held);
  const Log heard = leaving.Log();
  ASSERT_TRUE(state_->Word(0, 5));
  ASSERT_TRUE(state_->PlayNext());
  Tick();
  ASSERT_TRUE(state_->PlayNext());
  Settle();
  EXPECT_EQ(leaving.Log(), heard);
  EXPECT_EQ(state_->Texts(), (std::vector<std::string>{"Jeden. ", "Dwa. "}));
  TestClient& next = Client(0);
  Speak(u"Trzy.", &next, 3);
  ASSERT_TRUE(state_->PlayNext());
  ASSERT_TRUE(next.WaitFor("finished #3"));
}

// Clients destroyed while the engine reports: one that leaves in its own
// destructor while word events stream in (ThreadSanitizer watches the race),
// and one that relies on the base class, destroyed between two events.
TEST_F(SpeechThreadTest, DestroyedClientsAreNeverCalledAgain) {
  Start();
  std::atomic<int> calls{0}, callsAfterDestruction{0};
  std::atomic<bool> destroyed{false};
  struct Counting final : CSpCl {
    Counting(std::atomic<int>* calls, std::atomic<int>* after, std::atomic<bool>* gone)
        : calls_(calls), after_(after), gone_(gone) {}
    void OnSpeechNotify(unsigned, int, int, int) override { ++*(gone_->load() ? after_ : calls_); }
    std::atomic<int>*calls_, *after_;
    std::atomic<bool>* gone_;
  };
  auto* bare = new Counting(&calls, &callsAfterDestruction, &destroyed);
  Speak(u"Raz.", bare, 1);
  ASSERT_TRUE(state_->StartNext());
  // Destroyed once its "started" has been delivered, between two events.
  plat::test::Until([&] { return calls.load() > 0; });
  ASSERT_EQ(calls.load(), 1);
  destroyed = true;
  delete bare;
  ASSERT_TRUE(state_->Word(0, 3));
  ASSERT_TRUE(state_->PlayNext());
  Settle();
  EXPECT_EQ(callsAfterDestruction.load(), 0);

  auto streaming = std::make_unique<TestClient>(0);
  Speak(u"Dwa trzy cztery.", streaming.get(), 2);
  ASSERT_TRUE(state_->StartNext());
  ASSERT_TRUE(streaming->WaitFor("started #2"));
  std::atomic<bool> playing{true};
  std::thread engine([&] {
    while (playing.load()) state_->Word(0, 3);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  streaming.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  playing = false;
  engine.join();
  ASSERT_TRUE(state_->PlayNext());
  Settle();
}

TEST(InterruptionRule, DecidesByPriorityLastIdAndInterruptibility) {
  struct Case {
    int current, newcomer;
    bool interruptible;
    int requestId, newcomerLastId;
    int expected;
  } cases[] = {
      {0, 2, false, -1, -1, -1},  // a lower priority never interrupts
      {2, 0, false, -1, -1, 1},   // a higher one always does
      {0, 0, false, 5, 7, -1},    // equal: not the newcomer's own request
      {0, 0, false, 7, 7, 1},     // equal: the newcomer's own request
      {0, 0, true, 5, 7, 1},      // equal: the current one may be interrupted
      {0, 0, false, -1, 4, 1},    // -1 means the current client's last id (4)
  };
  for (const Case& c : cases) {
    struct Client : CSpCl {
      void OnSpeechNotify(unsigned, int, int, int) override {}
    } current, newcomer;
    current.priority = c.current;
    current.lastRequestId = 4;
    current.interruptible = c.interruptible;
    newcomer.priority = c.newcomer;
    newcomer.lastRequestId = c.newcomerLastId;
    EXPECT_EQ(CanInterrupt(&current, c.requestId, &newcomer, false, nullptr), c.expected)
        << c.current << " vs " << c.newcomer;
  }
  struct Client : CSpCl {
    void OnSpeechNotify(unsigned, int, int, int) override {}
  } one;
  EXPECT_EQ(CanInterrupt(nullptr, -1, &one, false, nullptr), 1);
  EXPECT_EQ(CanInterrupt(&one, -1, nullptr, false, nullptr), -1);
}

TEST(BreakSound, PlaysOnlyWhenBothSwitchesAreOnAndAFileIsNamed) {
  plat::test::ScratchFolder dir;
  plat::test::ScopedEnv audio("LECTAVO_AUDIO", "null:fast");
  const std::string wav = dir / "break.wav";
  const std::vector<uint8_t> silence(320, 0);
  const std::vector<uint8_t> image = plat::MakeWav(plat::WaveFormat{16000, 1, 16}, silence);
  plat::test::WriteFileBytes(wav, std::string(image.begin(), image.end()));
  const struct {
    const char* xml;
    bool plays;
  } cases[] = {
      {"<c><sounds on='1'><breakNotify on='1' file='%s'/></sounds></c>", true},
      {"<c><sounds on='1'><breakNotify on='0' file='%s'/></sounds></c>", false},
      {"<c><sounds on='0'><breakNotify on='1' file='%s'/></sounds></c>", false},
      {"<c><sounds><breakNotify on='1' file='%s'/></sounds></c>", false},
      {"<c><sounds on='1'><breakNotify on='1' file=''/></sounds></c>", false},
      {"<c><sounds on='1'><breakNotify on='1'/></sounds></c>", false},
      {"<c/>", false},
  };
  for (const auto& c : cases) {
    std::string xml = c.xml;
    if (const size_t at = xml.find("%s"); at != std::string::npos) xml.replace(at, 2, wav);
    XmlConfig config;
    ASSERT_TRUE(config.Parse(xml));
    EXPECT_EQ(PlayBreakSound(&config), c.plays) << c.xml;
  }
}

}  // namespace
