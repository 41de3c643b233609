#include "platform/waveout.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <iterator>

#include "audio_test_support.h"
#include "platform/audio_sink.h"
#include "platform/files.h"
#include "platform/testing/pulse_server.h"
#include "platform/testing/timing.h"

using namespace plat;
using namespace audio_test;
using plat::test::PrivateHome;
using plat::test::PulseServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const WaveFormat kMono16k{16000, 1, 16};

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  const std::string bytes = plat::test::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Polls, as a caller showing progress would, until the position has come
// that far (or never does).
::testing::AssertionResult PositionReaches(const WaveOut& out, uint64_t frames) {
  plat::test::Until([&] { return out.Position() >= frames; });
  const uint64_t at = out.Position();
  if (at == frames) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the position is " << at << ", not " << frames;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Every back end that runs here, through the one queue: "file" and
// "paced-file" stand for those back ends writing into the test's temporary
// folder.
// "pulse" runs against a private server started for the test.
class WaveOutBackends : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() != "pulse") return;
    if (!PulseServer::Available())
      GTEST_SKIP() << "no PulseAudio server program here; scripts/setup installs it";
    home_.emplace();
    server_.emplace(home_->dir.path());
    ASSERT_TRUE(server_->WaitReady()) << server_->Log();
    serverEnv_.emplace("PULSE_SERVER", server_->Address());
  }

  bool WritesAFile() const { return GetParam() == "file" || GetParam() == "paced-file"; }
  std::string Backend() const { return WritesAFile() ? GetParam() + ":" + (dir_ / "out.wav") : GetParam(); }
  std::unique_ptr<WaveOut> Open(WaveDoneCallback cb) {
    WaveOutOptions options;
    options.backend = Backend();
    options.openTimeout = plat::test::kEventDeadline;  // a sound server answers late on a busy machine
    return WaveOut::Open(kMono16k, std::move(cb), options);
  }
  // Checks that the samples were heard as one run: exactly, for the file
  // back ends (after Close); within the server's output, for pulse.
  void ExpectHeard(const std::vector<uint8_t>& samples) {
    if (WritesAFile()) {
      EXPECT_EQ(ReadWavFile(dir_ / "out.wav").samples, samples);
    } else if (GetParam() == "pulse") {
      EXPECT_TRUE(server_->WaitHeard(samples));
    }
  }

  plat::test::ScratchFolder dir_;
  std::optional<PrivateHome> home_;
  std::optional<PulseServer> server_;
  std::optional<plat::test::ScopedEnv> serverEnv_;
  Recorder recorder_;
};

// Blocks of 1/64 s keep the real-time back end fast.
constexpr size_t kFrames = 250;

TEST_P(WaveOutBackends, BlocksAreReportedOnceInOrderOnTheDeviceThread) {
  auto out = Open(recorder_.Callback());
  std::vector<uint8_t> all;
  for (int i = 0; i < 8; ++i) {
    const auto block = Block16(kFrames, i);
    EXPECT_EQ(out->Write(block, 100 + i), uint64_t(i + 1));
    all.insert(all.end(), block.begin(), block.end());
  }
  out->Drain();
  // A sound server may still hold the last blocks when they are reported.
  EXPECT_TRUE(PositionReaches(*out, 8 * kFrames));
  out->Close();

  const auto done = recorder_.Snapshot();
  ASSERT_EQ(done.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(done[i].block.id, uint64_t(i + 1));
    EXPECT_EQ(done[i].block.user, uintptr_t(100 + i));
    EXPECT_EQ(done[i].block.bytes, kFrames * 2);
    EXPECT_TRUE(done[i].block.played);
    EXPECT_EQ(done[i].thread, done[0].thread);
  }
  EXPECT_NE(done[0].thread, std::this_thread::get_id());
  ExpectHeard(all);
}

TEST_P(WaveOutBackends, ResetReturnsEveryPendingBlockUnplayedAndRestartsThePosition) {
  auto out = Open(recorder_.Callback());
  out->Pause();
  for (int i = 0; i < 5; ++i) out->Write(Block16(kFrames, i), i);
  out->Reset();
  // Reset returns once every block has been reported.
  auto done = recorder_.Snapshot();
  ASSERT_EQ(done.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(done[i].block.id, uint64_t(i + 1));
    EXPECT_FALSE(done[i].block.played);
  }
  EXPECT_EQ(out->Position(), 0u);

  // Still paused after the reset; Restart plays what comes next.
  out->Write(Block16(kFrames, 9), 9);
  EXPECT_FALSE(recorder_.WaitFor(6, 100ms));
  out->Restart();
  out->Drain();
  done = recorder_.Snapshot();
  ASSERT_EQ(done.size(), 6u);
  EXPECT_TRUE(done[5].block.played);
  EXPECT_TRUE(PositionReaches(*out, kFrames));
  out->Close();
  ExpectHeard(Block16(kFrames, 9));
}

TEST_P(WaveOutBackends, ADoneCallbackCanWriteTheNextBlock) {
  WaveOut* device = nullptr;
  auto out = Open(recorder_.Callback([&](const WaveBlockDone& d) {
    if (d.user < 7) device->Write(Block16(kFrames, int(d.user + 1)), d.user + 1);
  }));
  device = out.get();
  out->Write(Block16(kFrames, 0), 0);
  ASSERT_TRUE(recorder_.WaitFor(8));
  out->Close();
  const auto done = recorder_.Snapshot();
  ASSERT_EQ(done.size(), 8u);
  std::vector<uint8_t> all;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(done[i].block.user, uintptr_t(i));
    EXPECT_TRUE(done[i].block.played);
    const auto block = Block16(kFrames, i);
    all.insert(all.end(), block.begin(), block.end());
  }
  ExpectHeard(all);
}

TEST_P(WaveOutBackends, ADoneCallbackCanResetWithoutDeadlock) {
  WaveOut* device = nullptr;
  auto out = Open(recorder_.Callback([&](const WaveBlockDone& d) {
    if (d.id == 1) device->Reset();
  }));
  device = out.get();
  // Written while paused, so all six are queued when the first is reported.
  out->Pause();
  for (int i = 0; i < 6; ++i) out->Write(Block16(kFrames, i), i);
  out->Restart();
  ASSERT_TRUE(recorder_.WaitFor(6));
  const auto done = recorder_.Snapshot();
  ASSERT_EQ(done.size(), 6u);
  EXPECT_TRUE(done[0].block.played);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(done[i].block.id, uint64_t(i + 1));
    EXPECT_FALSE(done[i].block.played) << i;
  }
  out->Close();
  // The server may drop the tail of a block it was handed just before the
  // reset, so only the file's record is exact here.
  if (WritesAFile()) ExpectHeard(Block16(kFrames, 0));
}

TEST_P(WaveOutBackends, MisuseIsRefusedWithTheReason) {
  std::vector<AudioErrc> fromCallback;
  WaveOut* device = nullptr;
  auto out = Open(recorder_.Callback([&](const WaveBlockDone&) {
    for (auto call : {&WaveOut::Close, &WaveOut::Drain}) {
      try {
        (device->*call)();
      } catch (const AudioError& e) {
        fromCallback.push_back(e.code());
      }
    }
  }));
  device = out.get();
  try {
    out->Write("abc", 3);  // a frame and a half
    ADD_FAILURE() << "a partial frame was accepted";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::BadFormat);
  }
  out->Write(Block16(4, 0));
  out->Drain();
  EXPECT_EQ(fromCallback, (std::vector<AudioErrc>{AudioErrc::Misuse, AudioErrc::Misuse}));
  out->Close();
  out->Close();
  try {
    out->Write(Block16(4, 0));
    ADD_FAILURE() << "written after close";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::Closed);
  }
  EXPECT_EQ(recorder_.Snapshot().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, WaveOutBackends,
                         ::testing::Values("null:fast", "null", "file", "paced-file", "pulse"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase_if(name, [](char c) { return c == ':' || c == '-'; });
                           return name;
                         });

TEST(WaveOutFile, EightEighthSecondBlocksMakeAOneSecondWav) {
  plat::test::ScratchFolder dir;
  const std::filesystem::path path = dir / "speech.wav";
  plat::test::ScopedEnv audio("LECTAVO_AUDIO", "file:" + path.string());
  Recorder recorder;
  auto out = WaveOut::Open(kMono16k, recorder.Callback());
  EXPECT_EQ(out->Backend(), "file:" + path.string());
  std::vector<uint8_t> all;
  for (int i = 0; i < 8; ++i) {
    const auto block = Block16(2000, i);  // 1/8 s at 16000 Hz
    out->Write(block, i);
    all.insert(all.end(), block.begin(), block.end());
  }
  ASSERT_TRUE(recorder.WaitFor(8));
  out->Close();

  const auto done = recorder.Snapshot();
  ASSERT_EQ(done.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(done[i].block.user, uintptr_t(i));
    EXPECT_TRUE(done[i].block.played);
  }
  const auto bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 44u + 32000u);
  const uint8_t header[44] = {'R',  'I',  'F', 'F', 0x24, 0x7D, 0,   0,  // 36 + 32000
                              'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                              16,   0,    0,   0,   1,    0,    1,   0,   // PCM, mono
                              0x80, 0x3E, 0,   0,                         // 16000 Hz
                              0x00, 0x7D, 0,   0,                         // 32000 bytes a second
                              2,    0,    16,  0,                         // block align, bits
                              'd',  'a',  't', 'a', 0x00, 0x7D, 0,   0};  // 32000 bytes = 16000 samples
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 44),
            std::vector<uint8_t>(header, header + 44));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), all);
}

// The paced file grows as the sound would be heard: a chunk is in the file
// once its time has passed, never ahead of it, and a reset leaves out what
// had not been heard. The fast one has everything at once.
TEST(WaveOutFile, ThePacedFileGrowsAsTheSoundIsHeard) {
  plat::test::ScratchFolder dir;
  const auto dataBytes = [](const std::filesystem::path& path) -> size_t {
    const size_t size = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
    return size > 44 ? size - 44 : 0;
  };
  {
    const std::filesystem::path path = dir / "paced.wav";
    auto out = WaveOut::Open(kMono16k, {}, {.backend = "paced-file:" + path.string()});
    const auto start = Clock::now();
    for (int i = 0; i < 8; ++i) out->Write(Block16(1000, i));  // 8 x 1/16 s, 16000 bytes
    size_t early = 0;
    plat::test::Until([&] { return (early = dataBytes(path)) > 0; });
    const double elapsed = Seconds(Clock::now() - start);
    ASSERT_GT(early, 0u) << "nothing heard after " << elapsed << " s";
    // Never ahead of the clock: a fiftieth of a second at most is written as
    // it ends. (All of it written at once breaks this as soon as it is seen
    // before its half second has passed; a load only holds the writer back.)
    EXPECT_LE(double(early), elapsed * 32000.0 + 640.0) << "after " << elapsed << " s";
    out->Drain();
    EXPECT_GE(Seconds(Clock::now() - start), 0.45);
    out->Close();
    EXPECT_EQ(dataBytes(path), 16000u);
  }
  {
    const std::filesystem::path path = dir / "reset.wav";
    Recorder recorder;
    auto out = WaveOut::Open(kMono16k, recorder.Callback(), {.backend = "paced-file:" + path.string()});
    // Five seconds: the reset comes long before the end, however late the
    // test's thread gets to it.
    for (int i = 0; i < 40; ++i) out->Write(Block16(2000, i), i);
    ASSERT_TRUE(recorder.WaitFor(1));
    out->Reset();
    const size_t heard = dataBytes(path);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(dataBytes(path), heard) << "written on after the reset";
    out->Close();
    EXPECT_GE(heard, 4000u) << "the first block was heard";
    EXPECT_LT(heard, 160000u) << "the rest was not";
  }
  {
    const std::filesystem::path path = dir / "fast.wav";
    auto out = WaveOut::Open(kMono16k, {}, {.backend = "file:" + path.string()});
    const auto start = Clock::now();
    const uint64_t waits = plat::RealTimeWaits();
    for (int i = 0; i < 80; ++i) out->Write(Block16(2000, i));  // 10 s of audio
    out->Drain();
    EXPECT_EQ(plat::RealTimeWaits(), waits) << "not paced: no wait for the clock";
    if (plat::test::kTimesHeld) {
      EXPECT_LT(Seconds(Clock::now() - start), 5.0) << "not paced: half the audio's own time at most";
    }
    out->Close();
    EXPECT_EQ(dataBytes(path), 320000u);
  }
}

TEST(WaveOutNull, RealTimeTakesAboutTheDurationAndFastDoesNot) {
  {
    auto out = WaveOut::Open(kMono16k, {}, {.backend = "null"});
    const auto start = Clock::now();
    for (int i = 0; i < 8; ++i) out->Write(Block16(1000, i));  // 8 x 1/16 s
    out->Drain();
    const double took = Seconds(Clock::now() - start);
    EXPECT_GE(took, 0.45);
    if (plat::test::kTimesHeld) {
      EXPECT_LT(took, 3.0);
    }
  }
  {
    auto out = WaveOut::Open(kMono16k, {}, {.backend = "null:fast"});
    const auto start = Clock::now();
    const uint64_t waits = plat::RealTimeWaits();
    for (int i = 0; i < 80; ++i) out->Write(Block16(2000, i));  // 10 s of audio
    out->Drain();
    EXPECT_EQ(plat::RealTimeWaits(), waits) << "not paced: no wait for the clock";
    if (plat::test::kTimesHeld) {
      EXPECT_LT(Seconds(Clock::now() - start), 5.0) << "not paced: half the audio's own time at most";
    }
    EXPECT_EQ(out->Position(), 160000u);
  }
}

TEST(WaveOutNull, ResetDuringPlaybackStopsAtOnce) {
  Recorder recorder;
  auto out = WaveOut::Open(kMono16k, recorder.Callback(), {.backend = "null"});
  // Five seconds: the reset comes long before the end, however late the
  // test's thread gets to it.
  constexpr size_t kBlocks = 40;
  for (size_t i = 0; i < kBlocks; ++i) out->Write(Block16(2000, int(i)), i);
  ASSERT_TRUE(recorder.WaitFor(1));
  out->Reset();
  // At once: the blocks heard so far are reported played, every one not
  // heard yet unplayed.
  const auto done = recorder.Snapshot();
  ASSERT_EQ(done.size(), kBlocks);
  size_t heard = 0;
  while (heard < kBlocks && done[heard].block.played) ++heard;
  EXPECT_GE(heard, 1u);
  EXPECT_LT(heard, kBlocks) << "the reset waited for the sound to end";
  for (size_t i = 0; i < kBlocks; ++i) {
    EXPECT_EQ(done[i].block.user, uintptr_t(i));
    if (i >= heard) {
      EXPECT_FALSE(done[i].block.played) << i;
    }
  }
  EXPECT_EQ(out->Position(), 0u);
}

TEST(WaveOutNull, PositionAdvancesWithPlaybackAndHoldsWhilePaused) {
  auto out = WaveOut::Open(kMono16k, {}, {.backend = "null"});
  const auto start = Clock::now();
  for (int i = 0; i < 4; ++i) out->Write(Block16(2000, i));  // half a second
  ASSERT_TRUE(plat::test::Until([&] { return out->Position() > 0; }));
  const uint64_t early = out->Position();
  // Never ahead of the clock (a load only holds it back).
  EXPECT_LE(double(early), Seconds(Clock::now() - start) * 16000.0 + 2000.0);
  out->Pause();
  const uint64_t paused = out->Position();
  EXPECT_GE(paused, early);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(out->Position(), paused);
  out->Restart();
  out->Drain();
  EXPECT_EQ(out->Position(), 8000u);
}

TEST(WaveOutChoice, BackEndComesFromTheArgumentThenLectavoAudioThenPulse) {
  {
    plat::test::ScopedEnv audio("LECTAVO_AUDIO", "");
    EXPECT_EQ(ChooseAudioBackend(), "pulse");
    EXPECT_EQ(ChooseAudioBackend("null"), "null");
  }
  plat::test::ScopedEnv audio("LECTAVO_AUDIO", "null:fast");
  EXPECT_EQ(ChooseAudioBackend(), "null:fast");
  EXPECT_EQ(ChooseAudioBackend("file:/x.wav"), "file:/x.wav");
  EXPECT_EQ(WaveOut::Open(kMono16k, {})->Backend(), "null:fast");
}

TEST(WaveOutChoice, BadOpenRequestsAreRefusedWithTheReason) {
  plat::test::ScratchFolder dir;
  struct Case {
    std::string backend;
    WaveFormat format;
    AudioErrc code;
    const char* reason;
  } cases[] = {
      {"speakers", kMono16k, AudioErrc::BadBackend, "unknown audio back end \"speakers\""},
      {"file:", kMono16k, AudioErrc::BadBackend, "unknown audio back end"},
      {"paced-file:", kMono16k, AudioErrc::BadBackend, "unknown audio back end"},
      {"null", {16000, 3, 16}, AudioErrc::BadFormat, "3 channels"},
      {"null", {16000, 1, 12}, AudioErrc::BadFormat, "12-bit"},
      {"null", {0, 1, 16}, AudioErrc::BadFormat, "sample rate of 0"},
      {"file:" + (dir / "missing/a.wav"), kMono16k, AudioErrc::Io, "cannot create"},
      {"paced-file:" + (dir / "missing/a.wav"), kMono16k, AudioErrc::Io, "cannot create"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backend);
    try {
      WaveOut::Open(c.format, {}, {.backend = c.backend});
      ADD_FAILURE() << "opened";
    } catch (const AudioError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(WaveOutPulse, AMissingSoundServerFailsOpenQuickly) {
  PrivateHome home;
  plat::test::ScopedEnv server("PULSE_SERVER", "unix:" + (home.dir / "no-such-socket"));
  // Quickly: told it cannot reach the server, not that the server did not
  // answer within the (here very long) time given to open.
  try {
    WaveOut::Open(kMono16k, {}, {.backend = "pulse", .openTimeout = plat::test::kEventDeadline});
    ADD_FAILURE() << "opened without a server";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::DeviceUnavailable);
    EXPECT_NE(std::string(e.what()).find("cannot reach the sound server"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no-such-socket"), std::string::npos) << e.what();
  }
}

// The sound server's client (and the thirty libraries it links) is loaded
// when the first stream is opened on it, not with every program of the
// platform (each test case runs in a process of its own).
TEST(WaveOutPulse, TheClientIsLoadedWhenTheFirstStreamIsOpened) {
  auto mapped = [] {
    std::string maps;
    EXPECT_TRUE(ReadWholeFile("/proc/self/maps", maps));
    std::string found;
    for (const char* name : {"/libpulse-simple.so", "/libpulse.so"})
      if (maps.find(name) != std::string::npos) found += name;
    return found;
  };
  EXPECT_EQ(mapped(), "") << "loaded at the start";
  WaveOut::Open(kMono16k, {}, {.backend = "null:fast"})->Close();
  EXPECT_EQ(mapped(), "") << "loaded for another back end";
  PrivateHome home;
  plat::test::ScopedEnv server("PULSE_SERVER", "unix:" + (home.dir / "no-such-socket"));
  try {
    WaveOut::Open(kMono16k, {}, {.backend = "pulse", .openTimeout = plat::test::kEventDeadline});
    ADD_FAILURE() << "opened without a server";
  } catch (const AudioError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot reach the sound server"), std::string::npos) << e.what();
  }
  EXPECT_EQ(mapped(), "/libpulse-simple.so/libpulse.so");
}

TEST(WaveOutPulse, AServerThatGoesAwayFailsTheDeviceWithoutLosingReports) {
  if (!PulseServer::Available())
    GTEST_SKIP() << "no PulseAudio server program here; scripts/setup installs it";
  PrivateHome home;
  PulseServer pulse(home.dir.path());
  ASSERT_TRUE(pulse.WaitReady()) << pulse.Log();
  plat::test::ScopedEnv server("PULSE_SERVER", pulse.Address());
  Recorder recorder;
  auto out = WaveOut::Open(kMono16k, recorder.Callback(),
                           {.backend = "pulse", .openTimeout = plat::test::kEventDeadline});
  // Five seconds: the server goes long before the end, however late the
  // test's thread gets to it.
  constexpr size_t kBlocks = 40;
  for (size_t i = 0; i < kBlocks; ++i) out->Write(Block16(2000, int(i)), i);
  ASSERT_TRUE(recorder.WaitFor(1));
  pulse.Stop();
  // Every block is still reported exactly once, in order; those after the
  // failure were not played.
  ASSERT_TRUE(recorder.WaitFor(kBlocks));
  const auto done = recorder.Snapshot();
  ASSERT_EQ(done.size(), kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) EXPECT_EQ(done[i].block.user, uintptr_t(i));
  EXPECT_FALSE(done.back().block.played);
  for (auto call : {+[](WaveOut& o) { o.Write(Block16(10, 0)); }, +[](WaveOut& o) { o.Close(); }}) {
    try {
      call(*out);
      ADD_FAILURE() << "a failed device was taken as working";
    } catch (const AudioError& e) {
      EXPECT_EQ(e.code(), AudioErrc::DeviceUnavailable);
      EXPECT_NE(std::string(e.what()).find("stopped playing"), std::string::npos) << e.what();
    }
  }
}

TEST(WaveOutPulse, AServerThatNeverAnswersTimesOut) {
  PrivateHome home;
  // A socket that takes connections and never speaks: the client waits for
  // its handshake forever, so only the open time-out can end the wait.
  const std::filesystem::path path = home.dir / "silent";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  plat::test::ScopedEnv server("PULSE_SERVER", "unix:" + path.string());

  const auto start = Clock::now();
  try {
    WaveOut::Open(kMono16k, {}, {.backend = "pulse", .openTimeout = 300ms});
    ADD_FAILURE() << "opened a silent server";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::DeviceUnavailable);
    EXPECT_NE(std::string(e.what()).find("no answer"), std::string::npos) << e.what();
  }
  EXPECT_GE(Seconds(Clock::now() - start), 0.25);
  // Closing the socket ends the abandoned connection attempt.
  close(listener);
}

}  // namespace
