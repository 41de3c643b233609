// The remote control of the real reader: the staged Lectavo started
// headless, driven over TCP (as nc would) and over the local service with
// the shipped client, its speech written to a WAV file and measured.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "local_client.h"  // from the folder above
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/app/tests/reader_process.h"
#include "tcp_client.h"

namespace {

class RemoteReaderTest : public ReaderProcessTest {
 protected:
  void SetUp() override {
    ReaderProcessTest::SetUp();
    port_ = FreeLoopbackPort();
    fs::create_directories(fs::path(ConfigPath()).parent_path());
    WriteFileBytes(
        ConfigPath(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n  <home autostart=\"0\" />\n  <synth />\n"
        // The staged plug-ins (the talking clock) stay off: their speech would
        // take the turns this test counts on.
        "  <plugins newPluginsAutoload=\"0\" />\n"
        "  <communication enableSocket=\"1\" enableDDE=\"1\" socketAcceptRemote=\"0\" maxBufferSize=\"100\" "
        "socketPort=\"" +
            std::to_string(port_) + "\" DDEServiceName=\"LectavoE2E\" />\n</LECTAVO>\n");
    extraEnv_.push_back({"LECTAVO_AUDIO", "file:" + Wav()});
  }
  std::string Wav() const { return home_ / "speech.wav"; }
  // lectavo-remote with these arguments; its output.
  std::string Remote(const std::vector<std::string>& args) {
    const std::string out = home_ / "remote.out";
    std::vector<std::string> argv{
        "/bin/sh",   "-c",        "exec \"$0\" \"$@\" >\"$REMOTE_OUT\"", LECTAVO_TOOLS "/lectavo-remote",
        "--service", "LectavoE2E"};
    argv.insert(argv.end(), args.begin(), args.end());
    plat::ProcessOptions options = Options(home_ / "remote.log");
    options.environment.push_back({"REMOTE_OUT", out});
    auto p = plat::Process::Start(argv, options);
    EXPECT_TRUE(p);
    EXPECT_EQ(p ? p->Wait() : -1, 0) << Log("remote.log");
    return ReadFileBytes(out);
  }
  // Asks over TCP until nothing is spoken (up to an event's deadline).
  bool WaitSilent() {
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < end) {
      TcpClient c(port_);
      c.Read(RemoteGreetingSize());
      c.Send("IsSpeaking\n");
      if (c.ReadLines(1) == "NO\r\n") return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  size_t RemoteGreetingSize() const {
    return std::string("Lectavo remote control 1.5.1. Send Help for the commands.").size();
  }

  int port_ = 0;
};

TEST_F(RemoteReaderTest, TcpAndTheLocalServiceDriveTheReadersSpeech) {
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "reader.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("reader.log", "local service: serving")) << Log("reader.log");
  ASSERT_TRUE(WaitFor("reader.log", "remote: listening on 127.0.0.1 port " + std::to_string(port_)));

  {
    TcpClient c(port_);
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.Read(RemoteGreetingSize()), "Lectavo remote control 1.5.1. Send Help for the commands.")
        << "the greeting of the English pack";
    ASSERT_TRUE(c.Send("Version\r\nVol|50\r\nSayIt|Ala ma kota.\r\nIsSpeaking\r\n"));
    EXPECT_EQ(c.ReadLines(4), "1.5.1\r\nOK\r\nOK\r\nYES\r\n") << "handed over is speaking, heard yet or not";
  }
  ASSERT_TRUE(WaitSilent()) << Log("reader.log");

  EXPECT_EQ(Remote({"Version", "SayIt|Kot ma Alę.", "Vol|150"}), "1.5.1\nOK\nERR\n");
  ASSERT_TRUE(WaitSilent());
  EXPECT_EQ(Remote({"--encoding", "utf16le", "--unicode-replies", "Version", "Pause"}), "1.5.1\nERR\n");

  {
    // A UTF-16 client: its mark first, lines ending in LF.
    TcpClient c(port_);
    c.Read(RemoteGreetingSize());
    ASSERT_TRUE(c.Send(plat::EncodeBytes(u"Version\nSpd|3\n", plat::ByteEncoding::Utf16LE, true)));
    EXPECT_EQ(c.ReadLines(2), "1.5.1\r\nOK\r\n");
  }

  ASSERT_EQ(kill(reader->pid(), SIGTERM), 0);
  const auto code = reader->Wait(plat::test::kEventDeadline);
  ASSERT_TRUE(code) << "the reader did not end";
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(fs::exists(home_ / "run/lectavo/dde/LectavoE2E")) << "the service's socket went with it";

  // Both texts were spoken: seconds of sound, not silence.
  auto sox =
      plat::Process::Start({"/bin/sh", "-c", "sox \"$0\" -n stat 2>\"$1\"", Wav(), home_ / "stat.txt"});
  ASSERT_TRUE(sox);
  ASSERT_EQ(sox->Wait(), 0);
  const std::string stat = Log("stat.txt");
  auto value = [&](const std::string& name) {
    const size_t at = stat.find(name);
    return at == std::string::npos ? 0.0 : plat::ParseDoubleC(stat.substr(stat.find(':', at) + 1));
  };
  EXPECT_GT(value("Length (seconds)"), 1.5) << stat;
  EXPECT_GT(value("RMS     amplitude"), 0.01) << stat << Log("reader.log");
}

TEST_F(RemoteReaderTest, AFloodOfTextsFromEveryKindOfClientThenSigtermEndsTheReaderPromptly) {
  // Clients over TCP and over the local service send texts as fast as they
  // are answered; the reader is told to end while they still do. It ends
  // cleanly every time, whatever is still queued or waiting to be spoken
  // (under the sanitizers too, without a report), and without speaking the
  // queue out: its speech is written at the pace it is heard, so the hundred
  // texts it holds would take minutes, far past an event's deadline.
  const std::string service = home_ / "run/lectavo/dde/LectavoE2E";
  for (auto& [name, value] : extraEnv_)
    if (name == "LECTAVO_AUDIO") value = "paced-file:" + Wav();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string log = "flood" + std::to_string(round) + ".log";
    fs::remove(Wav());  // what this round's reader speaks, not the last one's
    auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, log);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(WaitFor(log, "local service: serving")) << Log(log);
    ASSERT_TRUE(WaitFor(log, "remote: listening on 127.0.0.1 port " + std::to_string(port_))) << Log(log);
    std::atomic<bool> flooding{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < 3; ++k) {
      clients.emplace_back([&, k] {
        TcpClient c(port_);
        c.Read(RemoteGreetingSize());
        for (int i = 0; flooding.load(); ++i) {
          if (!c.Send("SayIt|Tekst " + std::to_string(k) + " numer " + std::to_string(i) + ".\n")) break;
          if (c.ReadLines(1).empty()) break;
          ++answered;
        }
      });
      clients.emplace_back([&, k] {
        local_service::LocalClient c(service);
        if (!c.Connect("zivuzir")) return;
        for (int i = 0; flooding.load(); ++i) {
          if (!c.Poke("SayIt|Usluga " + std::to_string(k) + " numer " + std::to_string(i) + ".")) break;
          ++answered;
        }
      });
    }
    // The reader is told to end once the flood is on: twice as many texts
    // answered as its queue holds (maxBufferSize), so the queue is full and
    // the clients are being turned away, and the first text is being
    // spoken into the file.
    const auto floodOn = [&] {
      std::error_code ec;
      const auto wav = fs::file_size(Wav(), ec);
      return answered.load() > 200 && !ec && wav > 44 + 16000;
    };
    EXPECT_TRUE(plat::test::Until(floodOn)) << answered.load() << " texts answered\n" << Log(log);
    ASSERT_EQ(kill(reader->pid(), SIGTERM), 0);
    const auto code = reader->Wait(plat::test::kEventDeadline);
    flooding = false;
    for (auto& t : clients) t.join();
    if (!code) reader->Kill();
    ASSERT_TRUE(code) << "the reader did not end after SIGTERM\n" << Log(log);
    EXPECT_EQ(*code, 0) << Log(log);
    EXPECT_GT(answered.load(), 10);
    const std::string text = Log(log);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "pure virtual"})
      EXPECT_EQ(text.find(report), std::string::npos) << text;
  }
}

}  // namespace
