// The remote control over real TCP connections on the loopback: greeting,
// encodings and framing, caps, and stopping while clients are blocked.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/sources/socket_server.h"
#include "remote_fixture.h"

namespace {

class SocketServerTest : public RemoteFixture {
 protected:
  int StartSockets(int acceptRemote = 0) {
    Communication(1, 0, acceptRemote);
    Server().Start(nullptr);
    EXPECT_TRUE(Server().Sockets().IsListening());
    return Server().Sockets().BoundPort();
  }
  // A connected client whose greeting has been read and checked.
  std::unique_ptr<TcpClient> Greeted(int port, const char* from = nullptr) {
    auto c = std::make_unique<TcpClient>(port, "127.0.0.1", from);
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->Read(RemoteGreeting().size()), RemoteGreeting());
    return c;
  }
  static std::string Utf16(const std::u16string& text, plat::ByteEncoding e, bool bom) {
    return plat::EncodeBytes(text, e, bom);
  }
};

TEST_F(SocketServerTest, GreetingThenOneReplyPerLineInOrder) {
  const int port = StartSockets();
  auto c = Greeted(port);
  ASSERT_TRUE(c->Send("Version\r\nVol|50\r\nSayIt|Ala ma kota.\r\nIsSpeaking\r\n"));
  EXPECT_EQ(c->ReadLines(4), "1.5.1\r\nOK\r\nOK\r\nYES\r\n") << "handed over, not started by the engine yet";
  ASSERT_TRUE(EngineStarts());
  ASSERT_TRUE(c->Send("IsSpeaking\nStop\n"));
  EXPECT_EQ(c->ReadLines(2), "YES\r\nOK\r\n");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Ala ma kota. "}));
}

TEST_F(SocketServerTest, EncodingsByTheFirstBytesTable) {
  const int port = StartSockets();
  struct Case {
    const char* name;
    std::string bytes;
    const char* replies;
    const char* spoken;           // what the engine was handed, when anything
    std::string stop = "Stop\n";  // in the connection's encoding
  } cases[] = {
      {"ANSI (code page 1250)", "SayIt|Za\xBF\xF3\xB3\xE6\n", "OK\r\n", "Zażółć. "},
      {"UTF-8 with its mark", "\xEF\xBB\xBFSayIt|Gęś\r\n", "OK\r\n", "Gęś. "},
      {"UTF-16LE with its mark, LF only", Utf16(u"Version\nSayIt|Łódź\n", plat::ByteEncoding::Utf16LE, true),
       "1.5.1\r\nOK\r\n", "Łódź. ", Utf16(u"Stop\n", plat::ByteEncoding::Utf16LE, false)},
      {"UTF-16LE, CR LF", Utf16(u"Version\r\nIsSpeaking\r\n", plat::ByteEncoding::Utf16LE, true),
       "1.5.1\r\nNO\r\n", nullptr},
      {"UTF-16BE", Utf16(u"vERSION\n", plat::ByteEncoding::Utf16BE, true), "1.5.1\r\n", nullptr},
      {"a lone \"?\\n\" is answered before a third byte", "?\n", nullptr, nullptr},
      {"EF then no mark", "\xEFVersion\nVersion\n", "UNK\r\n1.5.1\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->handed.clear();
    }
    auto client = Greeted(port);
    ASSERT_TRUE(client->Send(c.bytes));
    const std::string expected =
        c.replies ? c.replies : std::string(CRemoteControlServer::HelpText().narrow) + "\r\n";
    EXPECT_EQ(client->ReadLines(int(std::count(expected.begin(), expected.end(), '\n'))), expected);
    if (c.spoken) {
      EXPECT_EQ(Texts(), (std::vector<std::string>{c.spoken}));
      ASSERT_TRUE(client->Send(c.stop));
      EXPECT_EQ(client->ReadLines(1), "OK\r\n");
    }
  }
}

TEST_F(SocketServerTest, ByteByByteHeaderAndTwoRequestsInOnePacket) {
  const int port = StartSockets();
  auto c = Greeted(port);
  for (char b : std::string("\xEF\xBB\xBFVol|5\r\n")) ASSERT_TRUE(c->Send(std::string(1, b)));
  EXPECT_EQ(c->ReadLines(1), "OK\r\n");
  ASSERT_TRUE(c->Send("Spd|3\nSpd|30\n"));
  EXPECT_EQ(c->ReadLines(2), "OK\r\nERR\r\n");
}

TEST_F(SocketServerTest, CloseEndsNarrowAndUtf16ConnectionsWithoutAReply) {
  const int port = StartSockets();
  for (const std::string& bytes :
       {std::string("Close\r\nVersion\r\n"), Utf16(u"Close\nVersion\n", plat::ByteEncoding::Utf16LE, true)}) {
    auto c = Greeted(port);
    ASSERT_TRUE(c->Send(bytes));
    EXPECT_TRUE(c->Closed());
  }
}

TEST_F(SocketServerTest, AnOverlongLineDropsItsClientOthersGoOn) {
  const int port = StartSockets();
  auto other = Greeted(port);
  auto c = Greeted(port);
  const std::string chunk(64 * 1024, 'x');
  bool sent = true;
  for (size_t total = 0; sent && total <= kMaxRemoteLine + chunk.size(); total += chunk.size())
    sent = c->Send(chunk);
  EXPECT_TRUE(c->Closed());
  ASSERT_TRUE(other->Send("Version\n"));
  EXPECT_EQ(other->ReadLines(1), "1.5.1\r\n");
}

// Each client that says nothing is let go once its idle time is up, however
// long the others took to connect (under a sanitizer on a busy machine the
// first ones may already be gone when the last connects), and never before.
TEST_F(SocketServerTest, IdleClientsAreDisconnectedAndFreeTheirPlaces) {
  Server().SetIdleTimeout(300);
  const int port = StartSockets();
  std::vector<std::unique_ptr<TcpClient>> idle;
  for (int i = 0; i + 1 < kMaxRemoteConnections; ++i) idle.push_back(Greeted(port));
  const auto lastConnecting = std::chrono::steady_clock::now();
  idle.push_back(Greeted(port));
  for (auto& c : idle) EXPECT_TRUE(c->Closed());
  EXPECT_GE(std::chrono::steady_clock::now() - lastConnecting, std::chrono::milliseconds(300))
      << "an idle client was let go before its time was up";
  ASSERT_TRUE(WaitUntil([&] { return Server().Sockets().ClientCount() == 0; }));
  auto again = Greeted(port);
  ASSERT_TRUE(again->Send("Version\n"));
  EXPECT_EQ(again->ReadLines(1), "1.5.1\r\n");
}

TEST_F(SocketServerTest, ConcurrentSayItRepliesMatchWhatTheEngineWasHanded) {
  // Two clients send texts as fast as they are answered. While the first
  // text handed over is still on its way, every other one waits in the
  // queue: exactly one "OK" in all, and that text is the one the engine got.
  // Then the engine plays: the queued texts follow one by one, each sent
  // text at most once.
  const int port = StartSockets();
  constexpr int kTexts = 100;
  std::vector<std::string> sent[2], accepted;
  std::mutex acceptedLock;
  std::thread clients[2];
  for (int k = 0; k < 2; ++k)
    clients[k] = std::thread([&, k] {
      auto c = Greeted(port);
      for (int i = 0; i < kTexts; ++i) {
        const std::string text = std::string(k ? "B" : "A") + std::to_string(i) + ".";
        if (!c->Send("SayIt|" + text + "\n")) break;
        sent[k].push_back(text + " ");
        const std::string reply = c->ReadLines(1);
        if (reply == "OK\r\n") {
          std::lock_guard<std::mutex> hold(acceptedLock);
          accepted.push_back(text + " ");
        } else {
          EXPECT_EQ(reply, "ERR\r\n");
        }
      }
    });
  for (auto& t : clients) t.join();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(Texts(), accepted);

  // The test plays what the engine was handed, one item at a time, and asks
  // in between, until nothing is spoken or waiting any more.
  bool silent = false;
  const auto deadline = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
  while (!silent && std::chrono::steady_clock::now() < deadline) {
    if (!state_->PlayNext()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    silent = Run(u"IsSpeaking", nullptr) == "NO";
  }
  EXPECT_TRUE(silent);
  const std::vector<std::string> handed = Texts();
  const std::set<std::string> unique(handed.begin(), handed.end());
  EXPECT_EQ(unique.size(), handed.size()) << "a text handed over twice";
  EXPECT_GT(handed.size(), 1u) << "the queued texts followed";
  for (const std::string& text : handed) {
    const int k = text[0] == 'B' ? 1 : 0;
    EXPECT_NE(std::find(sent[k].begin(), sent[k].end(), text), sent[k].end()) << text << " was never sent";
  }
}

// The clients would hold their places for their idle time (five minutes): a
// stop that waited for them would take as long.
TEST_F(SocketServerTest, StopReturnsWhileClientsAreBlockedInRecv) {
  const int port = StartSockets();
  auto a = Greeted(port);
  auto b = Greeted(port);
  ASSERT_TRUE(b->Send("Vers"));  // half a request
  ASSERT_TRUE(WaitUntil([&] { return Server().Sockets().ClientCount() == 2; }));
  const auto start = std::chrono::steady_clock::now();
  Server().Stop(nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, plat::test::kEventDeadline)
      << "the stop waited for its clients";
  EXPECT_EQ(Server().Sockets().ClientCount(), 0);
  EXPECT_FALSE(Server().Sockets().IsListening());
  EXPECT_TRUE(a->Closed());
  EXPECT_TRUE(b->Closed());
  EXPECT_FALSE(TcpClient(port).connected());

  // Started again on the same port (SO_REUSEADDR) it serves again.
  Server().Sockets().Start(port, false);
  ASSERT_TRUE(Server().Sockets().IsListening());
  auto c = Greeted(port);
  ASSERT_TRUE(c->Send("Version\n"));
  EXPECT_EQ(c->ReadLines(1), "1.5.1\r\n");
}

// A thread of this process waits in the system call `number`.
bool AThreadWaitsIn(long number) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "syscall");
    long call = -1;
    if (in >> call && call == number) return true;
  }
  return false;
}

// The process runs out of descriptors for a moment: the client that takes
// the last one is served (the listener's waiting accept holds the number of
// its connection already), the listener's next accept finds none free (Linux
// refuses it at once), and once descriptors are free again later clients are
// served too: the listener never ends for good.
TEST_F(SocketServerTest, ListeningGoesOnAfterTheProcessRanOutOfDescriptors) {
  const int port = StartSockets();
  // The listener's accept is waiting before the shortage begins (a busy
  // machine may start the listening thread's accept later than this).
  ASSERT_TRUE(WaitUntil([] { return AThreadWaitsIn(SYS_accept4); }));
  DescriptorShortage shortage;
  ASSERT_TRUE(shortage.Holds());
  TcpClient last(port);
  const bool connected = last.connected();
  const std::string greeting = last.Read(RemoteGreeting().size());
  // Meanwhile the listener has met the shortage.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  shortage.Release();
  ASSERT_TRUE(connected);
  EXPECT_EQ(greeting, RemoteGreeting());

  for (int i = 0; i < 2; ++i) {
    auto later = Greeted(port);
    ASSERT_TRUE(later->Send("Version\n"));
    EXPECT_EQ(later->ReadLines(1), "1.5.1\r\n") << i;
  }
}

TEST_F(SocketServerTest, OnlyLoopbackUnlessRemoteClientsAreAllowed) {
  const int port = StartSockets(0);
  EXPECT_TRUE(TcpClient(port, "127.0.0.1").connected());
  EXPECT_FALSE(TcpClient(port, "127.0.0.2").connected()) << "bound to 127.0.0.1 only";
  Server().Stop(nullptr);

  CRemoteControlServer open(&speech_, &config_);
  config_.GetRoot().GetElement(u"communication", false).SetInt(u"socketAcceptRemote", 1);
  open.Start(nullptr);
  ASSERT_TRUE(open.Sockets().IsListening());
  EXPECT_TRUE(TcpClient(open.Sockets().BoundPort(), "127.0.0.2").connected()) << "all interfaces";
}

TEST_F(SocketServerTest, APortInUseLeavesTheServerWithoutAListener) {
  const int port = StartSockets();
  CSocketServer second(&Server());
  second.Start(port, false);
  EXPECT_FALSE(second.IsListening());
  second.Stop();
  auto c = Greeted(port);
  ASSERT_TRUE(c->Send("Version\n"));
  EXPECT_EQ(c->ReadLines(1), "1.5.1\r\n");
}

TEST(RemoteLineReader, FramingTable) {
  struct Case {
    const char* name;
    std::vector<std::string> feeds;
    std::vector<std::u16string> lines;
    CRemoteLineReader::Encoding encoding;
  } cases[] = {
      {"nothing before three bytes of a possible mark", {"\xEF\xBB"}, {}, CRemoteLineReader::kUnknown},
      {"a mark split over reads",
       {"\xEF", "\xBB",
        "\xBF"
        "a\nb"},
       {u"a"},
       CRemoteLineReader::kUtf8},
      {"a CR only before LF is dropped", {"a\rb\r\n\r\n"}, {u"a\rb", u""}, CRemoteLineReader::kAnsi},
      {"UTF-16LE split inside a unit",
       {"\xFF\xFE"
        "a",
        std::string("\0\n", 2), std::string("\0", 1)},
       {u"a"},
       CRemoteLineReader::kUtf16LE},
      {"FF then not FE",
       {"\xFF"
        "a\n"},
       {u"\u02D9a"},
       CRemoteLineReader::kAnsi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRemoteLineReader reader;
    std::vector<std::u16string> lines;
    for (const std::string& f : c.feeds) {
      reader.Feed(f.data(), f.size());
      std::u16string line;
      while (reader.NextLine(&line)) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(reader.encoding(), c.encoding);
    EXPECT_FALSE(reader.Overflowed());
  }
}

// Clients that only hold their places, against the real server.
class HostileRemoteClients : public SocketServerTest {};

// More idle clients than there are places: each newcomer takes the place of
// the one idle longest, and a real client that comes after them is served
// at once, long before an idle client's time (five minutes) would free a
// place: the idle clients after the two oldest are still served.
TEST_F(HostileRemoteClients, IdleClientsMakeRoomForOneThatSpeaks) {
  const int port = StartSockets();
  std::vector<std::unique_ptr<TcpClient>> idle;
  for (int i = 0; i < kMaxRemoteConnections + 1; ++i) {
    idle.push_back(Greeted(port));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  auto real = Greeted(port);
  ASSERT_TRUE(real->Send("SayIt|Hello there.\r\n"));
  EXPECT_EQ(real->ReadLines(1), "OK\r\n");
  // The two oldest idle clients made room; the rest are still served.
  EXPECT_TRUE(idle[0]->Closed());
  EXPECT_TRUE(idle[1]->Closed());
  ASSERT_TRUE(idle.back()->Send("Version\n"));
  EXPECT_EQ(idle.back()->ReadLines(1), "1.5.1\r\n");
  EXPECT_EQ(Server().Sockets().ClientCount(), kMaxRemoteConnections);
}

// Every place is held by a client that has sent a line of junk: a real
// client is still served, each newcomer taking the place of the client idle
// longest (a request restarts a client's idle time), and a place that frees
// up is taken again.
TEST_F(HostileRemoteClients, ClientsThatSentJunkGiveWayIdlestFirst) {
  const int port = StartSockets();
  std::vector<std::unique_ptr<TcpClient>> junk;
  for (int i = 0; i < kMaxRemoteConnections; ++i) {
    junk.push_back(Greeted(port));
    ASSERT_TRUE(junk.back()->Send("\x01junk\n"));
    ASSERT_EQ(junk.back()->ReadLines(1), "UNK\r\n") << i;
  }
  ASSERT_TRUE(junk[0]->Send("Version\n"));
  ASSERT_EQ(junk[0]->ReadLines(1), "1.5.1\r\n");
  auto real = Greeted(port);
  ASSERT_TRUE(real->Send("SayIt|Hello there.\r\n"));
  EXPECT_EQ(real->ReadLines(1), "OK\r\n");
  EXPECT_TRUE(junk[1]->Closed()) << "the client idle longest made room";
  auto next = Greeted(port);
  EXPECT_TRUE(junk[2]->Closed()) << "then the next idlest";
  for (TcpClient* served : {junk[0].get(), junk[3].get(), junk.back().get(), real.get(), next.get()}) {
    ASSERT_TRUE(served->Send("Version\n"));
    EXPECT_EQ(served->ReadLines(1), "1.5.1\r\n");
  }
  EXPECT_EQ(Server().Sockets().ClientCount(), kMaxRemoteConnections);
  junk.pop_back();
  ASSERT_TRUE(WaitUntil([&] { return Server().Sockets().ClientCount() < kMaxRemoteConnections; }));
  auto again = Greeted(port);
  ASSERT_TRUE(again->Send("Version\n"));
  EXPECT_EQ(again->ReadLines(1), "1.5.1\r\n");
  EXPECT_EQ(junk[4]->Send("Version\n") ? junk[4]->ReadLines(1) : "", "1.5.1\r\n")
      << "a free place is taken without ending the idlest";
}

// With remote clients allowed, one address may hold only its share of the
// places: a further connection from it takes the place of its own client
// idle longest, whatever that one sent, while another address is served
// beside them.
TEST_F(HostileRemoteClients, OneAddressCannotTakeEveryPlace) {
  const int port = StartSockets(1);
  std::vector<std::unique_ptr<TcpClient>> busy;
  for (int i = 0; i < kMaxRemoteConnectionsPerPeer; ++i) {
    busy.push_back(Greeted(port, "127.0.0.2"));
    ASSERT_TRUE(busy.back()->Send("Version\n"));
    ASSERT_EQ(busy.back()->ReadLines(1), "1.5.1\r\n") << i;
  }
  auto other = Greeted(port);
  ASSERT_TRUE(other->Send("Version\n"));
  EXPECT_EQ(other->ReadLines(1), "1.5.1\r\n");
  auto more = Greeted(port, "127.0.0.2");
  ASSERT_TRUE(more->Send("Version\n"));
  EXPECT_EQ(more->ReadLines(1), "1.5.1\r\n");
  EXPECT_TRUE(busy.front()->Closed());
  for (TcpClient* served : {busy[1].get(), other.get()}) {
    ASSERT_TRUE(served->Send("Version\n"));
    EXPECT_EQ(served->ReadLines(1), "1.5.1\r\n");
  }
  EXPECT_EQ(Server().Sockets().ClientCount(), kMaxRemoteConnectionsPerPeer + 1);
}

// A client that sends requests without end and never reads a reply, with a
// small receive window so that its replies soon fill it.
class DeafClient {
 public:
  explicit DeafClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int window = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~DeafClient() { close(fd_); }
  bool connected() const { return connected_; }
  // Sends `request` over and over until the server has taken none of it for
  // a while (it waits to hand over replies this client does not read) or
  // has ended the connection; false when it still took requests after an
  // event's deadline.
  bool FloodUntilTheServerStalls(const std::string& request) {
    std::string bytes;
    while (bytes.size() < 16 * 1024) bytes += request;
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    auto lastTaken = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      const auto now = std::chrono::steady_clock::now();
      if (n > 0) {
        lastTaken = now;
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return true;  // the server has let it go already
      } else if (now - lastTaken > std::chrono::milliseconds(200)) {
        return true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Every place is held by a client that floods the server with requests and
// never reads the replies: each is let go once its replies have waited
// kRemoteSendTimeoutMs for room, and a client that reads is served again.
TEST_F(HostileRemoteClients, ClientsThatNeverReadTheirRepliesDoNotKeepTheirPlaces) {
  const int port = StartSockets();
  std::vector<std::unique_ptr<DeafClient>> deaf;
  for (int i = 0; i < kMaxRemoteConnections; ++i) {
    deaf.push_back(std::make_unique<DeafClient>(port));
    ASSERT_TRUE(deaf.back()->connected()) << i;
    ASSERT_TRUE(deaf.back()->FloodUntilTheServerStalls("Help\n")) << i;
  }
  const auto stalled = std::chrono::steady_clock::now();
  bool freed = false;
  // The server gives each deaf client's reply its time in turn: all of them
  // and the deadline of an event besides.
  while (!freed && std::chrono::steady_clock::now() - stalled <
                       std::chrono::milliseconds(kMaxRemoteConnections * kRemoteSendTimeoutMs) +
                           plat::test::kEventDeadline)
    freed = WaitUntil([&] { return Server().Sockets().ClientCount() == 0; });
  ASSERT_TRUE(freed) << Server().Sockets().ClientCount()
                     << " clients that read nothing still hold their places";
  auto reader = Greeted(port);
  ASSERT_TRUE(reader->Send("Version\n"));
  EXPECT_EQ(reader->ReadLines(1), "1.5.1\r\n");
}

}  // namespace
