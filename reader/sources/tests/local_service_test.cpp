// The local service with DDE's conversation semantics, over its real Unix
// socket: a client of the test speaks the frames directly, and the shipped
// client lectavo-remote is run as users run it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/sources/local_service.h"
#include "reader/sources/local_service_protocol.h"
#include "remote_fixture.h"

using namespace local_service;

namespace {

// One conversation with the service.
class LocalClient {
 public:
  explicit LocalClient(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    timeval tv{3, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~LocalClient() { close(fd_); }
  bool connected() const { return connected_; }

  // Sends a frame and returns the answer: its type, and its payload in `data`.
  uint8_t Transact(FrameType type, const std::string& payload, std::string* data = nullptr) {
    const std::string frame = EncodeFrame(type, payload);
    if (send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) return 0;
    return Receive(data);
  }
  uint8_t Receive(std::string* data = nullptr) {
    std::string header = Read(kHeaderSize);
    if (header.size() != kHeaderSize) return 0;
    std::string payload = Read(DecodeLength(header.data()));
    if (data) *data = payload;
    return uint8_t(header[0]);
  }
  bool Connect(const std::string& topic) { return Transact(kConnect, topic) == kAck; }
  bool Poke(const std::string& bytes, uint16_t format = kFormatText) {
    return Transact(kPoke, FormatPrefix(format) + "request" + '\0' + bytes) == kAck;
  }
  // The reply to a request of any item, as text without its zero.
  std::string Request(uint16_t format = kFormatText) {
    std::string data;
    if (Transact(kRequest, FormatPrefix(format) + "anything", &data) != kData) return "<refused>";
    if (format == kFormatUnicodeText) {
      std::u16string t = plat::DecodeBytes(data, plat::ByteEncoding::Utf16LE);
      EXPECT_EQ(t.back(), u'\0');
      t.pop_back();
      return plat::U16ToUtf8(t);
    }
    EXPECT_EQ(data.back(), '\0') << "the terminating zero is part of the data";
    data.pop_back();
    return data;
  }
  std::string PokeAndRequest(const std::string& request) {
    return Poke(request) ? Request() : "<poke refused>";
  }
  bool Closed() {
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }
  // Sends a frame without waiting for room; false when the socket is full.
  bool SendNow(FrameType type, const std::string& payload) {
    const std::string frame = EncodeFrame(type, payload);
    return send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(frame.size());
  }
  // Reads everything until the service closes the connection (true) or
  // nothing comes for the receive time-out (false).
  bool DrainUntilClosed() {
    char buffer[65536];
    for (;;) {
      const ssize_t r = recv(fd_, buffer, sizeof buffer, 0);
      if (r == 0) return true;
      if (r < 0) return errno == ECONNRESET;
    }
  }

 private:
  std::string Read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      const ssize_t r = recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += size_t(r);
    }
    out.resize(got);
    return out;
  }
  int fd_ = -1;
  bool connected_ = false;
};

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
  EXPECT_EQ(a.PokeAndRequest("SayIt|Drugi raz"), "OK");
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

// At most 64 conversations: a further connection is closed at once, and a
// place that frees up can be taken again.
TEST_F(LocalServiceTest, AtMost64ConversationsAtOnce) {
  const std::string path = StartService();
  std::vector<std::unique_ptr<LocalClient>> clients;
  for (size_t i = 0; i < kMaxLocalConversations; ++i) {
    clients.push_back(std::make_unique<LocalClient>(path));
    ASSERT_TRUE(clients.back()->Connect("zivuzir")) << i;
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
  for (int i = 0; i < 100 && !taken; ++i) {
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
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(good.PokeAndRequest("Version"), "1.5.1");
  EXPECT_EQ(good.PokeAndRequest("IsSpeaking"), "NO");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(kLocalSendTimeoutMs + 1000)) << "no longer than the time-out";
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
  EXPECT_EQ(plat::test::ReadFileBytes(out), "1.5.1\nOK\nNO\nOK\n");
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

TEST_F(LocalServiceTest, ASecondServiceOfTheSameNameFailsAndTellsTheUser) {
  const std::string path = StartService();
  reader::test::RecordingPrompter prompter;
  {
    CLocalServiceThread second(&Server(), u"LectavoTest");
    EXPECT_FALSE(second.Start());
    CLocalServiceThread badName(&Server(), u"../escape");
    EXPECT_FALSE(badName.Start());
  }  // their threads have ended: the messages have been shown
  const std::vector<std::string> shown = prompter.Resolved();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find(std::to_string(EADDRINUSE)), std::string::npos);
  LocalClient c(path);
  ASSERT_TRUE(c.Connect("zivuzir")) << "the first one still serves";
  EXPECT_EQ(c.PokeAndRequest("Version"), "1.5.1");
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

}  // namespace
