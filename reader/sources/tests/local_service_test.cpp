// The local service with DDE's conversation semantics, over its real Unix
// socket: a client of the test speaks the frames directly, and the shipped
// client lectavo-remote is run as users run it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "local_client.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing/timing.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/sources/local_service.h"
#include "reader/sources/local_service_protocol.h"
#include "remote_fixture.h"

using namespace local_service;

namespace {

class LocalServiceTest : public RemoteFixture {
 protected:
  std::string StartService(const char16_t* name = u"LectavoTest") {
    Communication(0, 1, 0, name);
    Server().Start(nullptr);
    return Server().LocalServicePath();
  }
};

TEST_F(LocalServiceTest, ConversationRepliesTable) {
  const std::string path = StartService();
  ASSERT_EQ(path, dir_.path() + "/lectavo/dde/LectavoTest");
  struct stat st {};
  ASSERT_EQ(stat(plat::DirName(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  LocalClient c(path);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.Transact(kRequest, FormatPrefix(kFormatText) + "x"), kNack) << "nothing before a topic";
  EXPECT_FALSE(c.Connect("synteza"));
  EXPECT_TRUE(c.Connect("ZIVUZIR")) << "topics compare without regard to case";
  EXPECT_EQ(c.Request(), "Wejście") << "before any poke";
  EXPECT_EQ(c.Request(kFormatUnicodeText), "Wejście");
  EXPECT_EQ(c.PokeAndRequest("IsSpeaking"), "NO");
  EXPECT_EQ(c.Request(), "NO") << "the reply stays until the next poke";
  EXPECT_EQ(c.PokeAndRequest("Version"), "1.5.1");
  EXPECT_EQ(c.PokeAndRequest("Vol|x"), "RANGE");
  EXPECT_EQ(c.PokeAndRequest(std::string("Version\0Vol|x", 13)), "1.5.1") << "a zero byte ends the request";
  EXPECT_EQ(c.PokeAndRequest("Close"), "UNK");
  EXPECT_EQ(c.Transact(kExecute, "[Version]"), kNack) << "executes are refused";
  EXPECT_EQ(c.PokeAndRequest("Version"), "1.5.1") << "Close has no other effect";

  LocalClient system(path);
  EXPECT_TRUE(system.Connect("system"));
  std::string topics;
  LocalClient wild(path);
  ASSERT_EQ(wild.Transact(kWildConnect, "", &topics), kData);
  EXPECT_EQ(topics, "LectavoTest\tSystem\nLectavoTest\tzivuzir\n");
  EXPECT_EQ(wild.Transact(kWildConnect, "other"), kNack);
}

TEST_F(LocalServiceTest, ConversationsKeepTheirOwnRepliesAndStartedFlagsWhichDieWithThem) {
  const std::string path = StartService();
  LocalClient a(path), b(path);
  ASSERT_TRUE(a.Connect("zivuzir"));
  ASSERT_TRUE(b.Connect("zivuzir"));
  EXPECT_EQ(a.PokeAndRequest("SayIt|Ala ma kota"), "OK");
  EXPECT_EQ(b.PokeAndRequest("Stop"), "ERR");
  EXPECT_EQ(a.Request(), "OK");
  EXPECT_EQ(a.PokeAndRequest("SayIt|Drugi raz"), "ERR") << "queued while the first is on its way";
  ASSERT_TRUE(EngineStarts());
  ASSERT_TRUE(EngineFinishes());
  ASSERT_TRUE(WaitUntil([this] { return Texts().size() == 2; })) << "the queued text follows";
  EXPECT_EQ(a.PokeAndRequest("SayIt|Trzeci raz"), "ERR");
  {
    // A new connection is a new conversation: nothing is inherited.
    LocalClient again(path);
    ASSERT_TRUE(again.Connect("zivuzir"));
    EXPECT_EQ(again.Request(), "Wejście");
    EXPECT_EQ(again.PokeAndRequest("Stop"), "ERR");
  }
  EXPECT_EQ(a.PokeAndRequest("Stop"), "OK");
  EXPECT_TRUE(a.Transact(kDisconnect, "") == 0 && a.Closed());
}

TEST_F(LocalServiceTest, EncodingsOfPokesTable) {
  const std::string path = StartService();
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, uint16_t>> pokes;  // the last one's text is spoken
    const char* spoken;
    std::string stop = "Stop";  // in the conversation's encoding
  } cases[] = {
      {"ANSI by default", {{"SayIt|Za\xBF\xF3\xB3\xE6", kFormatText}}, "Zażółć. "},
      {"a UTF-8 mark on the first poke decides for the conversation",
       {{"\xEF\xBB\xBFVersion", kFormatText}, {"SayIt|Gęś", kFormatText}},
       "Gęś. "},
      {"UTF-16LE with a mark",
       {{plat::EncodeBytes(u"SayIt|Łódź", plat::ByteEncoding::Utf16LE, true), kFormatText}},
       "Łódź. ",
       plat::EncodeBytes(u"Stop", plat::ByteEncoding::Utf16LE, false)},
      {"UTF-16BE with a mark",
       {{plat::EncodeBytes(u"SayIt|Żuk", plat::ByteEncoding::Utf16BE, true), kFormatText}},
       "Żuk. ",
       plat::EncodeBytes(u"Stop", plat::ByteEncoding::Utf16BE, false)},
      {"Unicode text needs no mark",
       {{"Version", kFormatText},
        {plat::EncodeBytes(u"SayIt|Ćma", plat::ByteEncoding::Utf16LE, false), kFormatUnicodeText}},
       "Ćma. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->handed.clear();
    }
    LocalClient client(path);
    ASSERT_TRUE(client.Connect("zivuzir"));
    for (const auto& [bytes, format] : c.pokes) ASSERT_TRUE(client.Poke(bytes, format));
    EXPECT_EQ(client.Request(), "OK");
    // The text may reach the engine a moment after the reply: when the last
    // case's stopped text reports its end while this one waits in the queue,
    // that end hands it over.
    EXPECT_TRUE(WaitUntil([this] { return !Texts().empty(); }));
    EXPECT_EQ(Texts(), (std::vector<std::string>{c.spoken}));
    EXPECT_EQ(client.PokeAndRequest(c.stop), "OK");
  }
}

TEST_F(LocalServiceTest, AdviseLoopsHearEveryPokeOfTheirItem) {
  const std::string path = StartService();
  LocalClient a(path), b(path);
  ASSERT_TRUE(a.Connect("zivuzir"));
  ASSERT_TRUE(b.Connect("zivuzir"));
  ASSERT_EQ(b.Transact(kAdviseStart, FormatPrefix(kFormatText) + "REQUEST"), kAck);
  ASSERT_EQ(a.Transact(kAdviseStart, FormatPrefix(kFormatUnicodeText) + "request"), kAck);
  ASSERT_TRUE(a.Poke("Version"));
  std::string data;
  ASSERT_EQ(a.Receive(&data), kAdviseData);
  EXPECT_EQ(data, std::string("request\0", 8) +
                      plat::EncodeBytes(u"1.5.1", plat::ByteEncoding::Utf16LE, false) + std::string(2, '\0'));
  ASSERT_EQ(b.Receive(&data), kAdviseData);
  EXPECT_EQ(data, std::string("request\0Wej\xC5\x9B"
                              "cie\0",
                              17))
      << "b's own reply: it poked nothing";
  ASSERT_EQ(a.Transact(kAdviseStop, "request"), kAck);
  ASSERT_TRUE(a.Poke("Vol|x"));
  EXPECT_EQ(a.Request(), "RANGE") << "no advise came in between";
}

TEST_F(LocalServiceTest, AdviseLoopsAreBoundedInCountAndItemLength) {
  // Each loop keeps its item name: without bounds, a client could make the
  // service's memory grow without end.
  const std::string path = StartService();
  LocalClient a(path);
  ASSERT_TRUE(a.Connect("zivuzir"));
  for (size_t i = 0; i < kMaxAdviseLoops; ++i)
    ASSERT_EQ(a.Transact(kAdviseStart, FormatPrefix(kFormatText) + "item" + std::to_string(i)), kAck) << i;
  struct Case {
    const char* what;
    std::string item;
    uint8_t answer;
  } cases[] = {
      {"one loop more", "item-extra", kNack},
      {"an item already advised", "ITEM0", kAck},
      {"an item name too long", std::string(kMaxAdviseItemBytes + 1, 'x'), kNack},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a.Transact(kAdviseStart, FormatPrefix(kFormatText) + c.item), c.answer) << c.what;
  ASSERT_EQ(a.Transact(kAdviseStop, "item3"), kAck);
  EXPECT_EQ(a.Transact(kAdviseStart, FormatPrefix(kFormatText) + "item-extra"), kAck) << "a freed place";
  EXPECT_EQ(a.PokeAndRequest("Version"), "1.5.1");
}

TEST_F(LocalServiceTest, IdleConversationsAreEndedAndFreeTheirPlaces) {
  Server().SetIdleTimeout(300);
  const std::string path = StartService();
  std::vector<std::unique_ptr<LocalClient>> idle;
  for (size_t i = 0; i < kMaxLocalConversations; ++i) {
    idle.push_back(std::make_unique<LocalClient>(path));
    ASSERT_TRUE(idle.back()->Connect("zivuzir")) << i;
  }
  for (auto& c : idle) EXPECT_TRUE(c->Closed()) << "ended after its idle time";
  LocalClient next(path);
  ASSERT_TRUE(next.Connect("zivuzir"));
  EXPECT_EQ(next.PokeAndRequest("Version"), "1.5.1");
}

// The idle time is the client's, not the service's: a request that kept the
// service busy past it ends neither the conversation that asked (its answer
// and its next frame come after) nor one whose frame came meanwhile.
TEST_F(LocalServiceTest, AFrameThatWaitedForABusyServiceIsNotIdleness) {
  Server().SetIdleTimeout(300);
  const std::string path = StartService();
  LocalClient busy(path), waiting(path);
  ASSERT_TRUE(busy.Connect("zivuzir"));
  ASSERT_TRUE(waiting.Connect("zivuzir"));
  state_->holdParams = true;
  std::string busyReply;
  std::thread asking([&] { busyReply = busy.PokeAndRequest("Vol|40"); });
  const bool held = plat::test::Until([&] { return state_->paramHeld.load(); });
  const bool sent = held && waiting.SendNow(kPoke, FormatPrefix(kFormatText) + "request" + '\0' + "Version");
  // The service stays held well past the idle time with the frame waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  state_->holdParams = false;
  asking.join();
  ASSERT_TRUE(held);
  ASSERT_TRUE(sent);
  EXPECT_EQ(busyReply, "OK") << "the asking conversation is answered and goes on";
  EXPECT_EQ(waiting.Receive(), kAck) << "the waiting frame was answered";
  EXPECT_EQ(waiting.Request(), "1.5.1");
}

// At most 64 conversations: when every one has poked a request, a further
// connection is closed at once, and a place that frees up can be taken again.
TEST_F(LocalServiceTest, AtMost64ConversationsAtOnce) {
  const std::string path = StartService();
  std::vector<std::unique_ptr<LocalClient>> clients;
  for (size_t i = 0; i < kMaxLocalConversations; ++i) {
    clients.push_back(std::make_unique<LocalClient>(path));
    ASSERT_TRUE(clients.back()->Connect("zivuzir")) << i;
    ASSERT_EQ(clients.back()->PokeAndRequest("Version"), "1.5.1") << i;
  }
  ASSERT_EQ(kMaxLocalConversations, 64u);
  {
    LocalClient extra(path);
    EXPECT_TRUE(extra.Closed()) << "the 65th is turned away";
  }
  EXPECT_EQ(clients.front()->PokeAndRequest("Version"), "1.5.1") << "the others go on";
  EXPECT_EQ(clients.back()->PokeAndRequest("Version"), "1.5.1");
  // One leaves; its place is taken by the next to come (once the service
  // has seen it go).
  ASSERT_EQ(clients.front()->Transact(kDisconnect, ""), 0);
  ASSERT_TRUE(clients.front()->Closed());
  clients.erase(clients.begin());
  bool taken = false;
  const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
  while (!taken && std::chrono::steady_clock::now() < end) {
    LocalClient next(path);
    taken = next.Connect("zivuzir") && next.PokeAndRequest("Version") == "1.5.1";
    if (taken) {
      LocalClient beyond(path);
      EXPECT_TRUE(beyond.Closed()) << "and then it is full again";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(taken);
}

// One thread serves every conversation: a client that pokes with an advise
// loop and never reads fills its socket, and the service then waits for it
// only so long before cutting it off; the others are answered meanwhile.
TEST_F(LocalServiceTest, AClientThatNeverReadsIsCutOffAndStallsNobody) {
  const std::string path = StartService();
  LocalClient stalled(path), good(path);
  ASSERT_TRUE(stalled.Connect("zivuzir"));
  ASSERT_TRUE(good.Connect("zivuzir"));
  ASSERT_EQ(stalled.Transact(kAdviseStart, FormatPrefix(kFormatText) + "request"), kAck);
  // Pokes until its own socket is full too: by then the service waits to
  // hand it its acknowledgements and advise data.
  int pokes = 0;
  while (pokes < 100000 && stalled.SendNow(kPoke, FormatPrefix(kFormatText) + "request" + '\0' + "Version"))
    ++pokes;
  ASSERT_LT(pokes, 100000) << "the service never stopped taking frames";
  EXPECT_EQ(good.PokeAndRequest("Version"), "1.5.1");
  EXPECT_EQ(good.PokeAndRequest("IsSpeaking"), "NO");
  // The others are answered: the stalled client, which never takes what it
  // is sent, is cut off at the send time-out instead of holding them.
  EXPECT_TRUE(stalled.DrainUntilClosed()) << "the slow client was cut off";
  LocalClient after(path);
  ASSERT_TRUE(after.Connect("zivuzir"));
  EXPECT_EQ(after.PokeAndRequest("Version"), "1.5.1");
}

TEST_F(LocalServiceTest, TheShippedClientSpeaksTheProtocol) {
  const std::string path = StartService();
  const std::string out = dir_ / "out.txt";
  const std::string client = std::string(LECTAVO_TOOLS) + "/lectavo-remote";
  auto run = [&](std::vector<std::string> args) {
    std::string line = "'" + client + "' --service LectavoTest";
    for (const std::string& a : args) line += " '" + a + "'";
    auto p = plat::Process::Start({"/bin/sh", "-c", line + " > '" + out + "'"});
    return p ? p->Wait() : -1;
  };
  ASSERT_EQ(run({"Version", "SayIt|Ala ma kota.", "IsSpeaking", "Stop"}), 0);
  EXPECT_EQ(plat::test::ReadFileBytes(out), "1.5.1\nOK\nYES\nOK\n") << "handed over is speaking";
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Ala ma kota. "}));
  for (const char* encoding : {"utf16le", "utf16be", "unicode", "ansi"}) {
    ASSERT_EQ(run({"--encoding", encoding, "--unicode-replies", "SayIt|Źdźbło", "Stop"}), 0) << encoding;
    EXPECT_EQ(plat::test::ReadFileBytes(out), "OK\nOK\n") << encoding;
    EXPECT_EQ(Texts().back(), "Źdźbło. ") << encoding;
  }
  EXPECT_EQ(run({"--topic", "nothing", "Version"}), 1);
  EXPECT_EQ(run({"--service", "NoSuchService", "Version"}), 1);
  EXPECT_EQ(run({}), 2);
}

// The service's thread fails; the thread that starts the server (the UI
// thread, here the test's) tells the user.
TEST_F(LocalServiceTest, ASecondServiceOfTheSameNameFailsAndTellsTheUser) {
  const std::string path = StartService();
  reader::test::RecordingPrompter prompter;
  for (const char16_t* name : {u"LectavoTest", u"../escape"}) {
    Communication(0, 0, 0, name);
    CRemoteControlServer server(&speech_, &config_);
    server.Start(nullptr);  // reads the service's name
    EXPECT_FALSE(server.StartDdeServer());
    EXPECT_TRUE(server.LocalServicePath().empty());
  }
  const std::vector<std::string> shown = prompter.Resolved();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find(std::to_string(EADDRINUSE)), std::string::npos);
  EXPECT_EQ(prompter.Threads(), std::vector<std::thread::id>(2, std::this_thread::get_id()))
      << "the service's thread shows no box itself";
  LocalClient c(path);
  ASSERT_TRUE(c.Connect("zivuzir")) << "the first one still serves";
  EXPECT_EQ(c.PokeAndRequest("Version"), "1.5.1");
}

// The process has no descriptor free while a client waits to be taken in:
// the service thread does not try again without end meanwhile (a second of
// it would be a second of a processor), and takes the client in once
// descriptors are free again.
TEST_F(LocalServiceTest, RunningOutOfDescriptorsKeepsNoProcessorBusy) {
  const std::string path = StartService();
  DescriptorShortage shortage;
  ASSERT_TRUE(shortage.Holds());
  LocalClient client(path);  // takes the last descriptor; the service finds none
  const auto processorTime = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  };
  const auto before = processorTime();
  const uint64_t turnsBefore = LocalServiceTurns();
  const auto slept = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t turns = LocalServiceTurns() - turnsBefore;
  const double passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - slept).count();
  const auto used = processorTime() - before;
  shortage.Release();
  ASSERT_TRUE(client.connected());
  // The service's own count: two turns each tenth of a second at most while
  // accept fails (the wait that leaves the socket alone, and the accept
  // tried again), where a loop trying again without end takes hundreds of
  // thousands.
  EXPECT_LE(double(turns), passed * 20 + 3) << "the service thread spun while no descriptor was free";
  if (plat::test::kTimesHeld) {
    EXPECT_LT(used, std::chrono::milliseconds(300)) << "processor time while no descriptor was free";
  }
  EXPECT_TRUE(client.Connect("zivuzir"));
  EXPECT_TRUE(client.Poke("Version"));
  EXPECT_EQ(client.Request(), "1.5.1");
}

TEST_F(LocalServiceTest, StoppingRemovesTheSocketAndEndsConversations) {
  const std::string path = StartService();
  LocalClient c(path);
  ASSERT_TRUE(c.Connect("zivuzir"));
  Server().Stop(nullptr);
  EXPECT_TRUE(c.Closed());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(LocalClient(path).connected());
}

// Conversations that connect and never poke, against the real service.
class HostileLocalClients : public LocalServiceTest {};

// More idle conversations than there are places: each newcomer ends the
// oldest one that has poked nothing, and a real client that comes after
// them is answered at once.
TEST_F(HostileLocalClients, IdleConversationsMakeRoomForOneThatSpeaks) {
  const std::string path = StartService();
  std::vector<std::unique_ptr<LocalClient>> idle;
  for (size_t i = 0; i < kMaxLocalConversations + 1; ++i) {
    idle.push_back(std::make_unique<LocalClient>(path));
    ASSERT_TRUE(idle.back()->Connect("zivuzir")) << i;
  }
  LocalClient real(path);
  ASSERT_TRUE(real.Connect("zivuzir"));
  EXPECT_EQ(real.PokeAndRequest("SayIt|Hello there."), "OK");
  EXPECT_TRUE(idle[0]->Closed());
  EXPECT_TRUE(idle[1]->Closed());
  EXPECT_EQ(idle.back()->PokeAndRequest("Version"), "1.5.1") << "the others are still served";
}

}  // namespace
