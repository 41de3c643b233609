/*
 * Plays small WAVs through PlaySoundAsync and checks what comes out and how failures come back.
 * The "file:" backend writes a WAV that is read back and compared with the input, while "null"
 * serves for a sound that must still be running when the next one starts. Bad input throws from
 * the call itself; a device failure comes later, out of the future's get(). So the tests wait with
 * a limit first and call get() after, which keeps a hang from blocking the run.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "audio_test_support.h"
#include "platform/testing/pulse_server.h"
#include "platform/testing/timing.h"
#include "platform/waveout.h"

using namespace plat;
using namespace audio_test;
using plat::test::PrivateHome;
using plat::test::PulseServer;
using namespace std::chrono_literals;

namespace {

// Waits without calling get(), so true means only that the future has ended: an exception stored
// in it still has to be fetched.
bool ReadyWithin(const std::shared_future<void>& f, std::chrono::milliseconds limit) {
  return f.wait_for(limit) == std::future_status::ready;
}

TEST(PlaySound, PlaysWavBytesAndFilesThroughTheWaveOutLayer) {
  plat::test::ScratchFolder dir;
  const WaveFormat stereo8{22050, 2, 8};
  // One frame is two bytes here: 22050 / 4 = 5512 frames make 11024 bytes, and one frame more
  // gives 11026, a length that is no round number of blocks.
  std::vector<uint8_t> samples(22050 / 4 * 2 + 2);  // a quarter second and a frame
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 13);
  const auto wav = MakeWav(stereo8, samples);

  const std::filesystem::path fromBytes = dir / "bytes.wav";
  auto done = PlaySoundAsync(std::span<const uint8_t>(wav), {.backend = "file:" + fromBytes.string()});
  ASSERT_TRUE(ReadyWithin(done, plat::test::kEventDeadline));
  done.get();
  WavData heard = ReadWavFile(fromBytes);
  EXPECT_EQ(heard.format, stereo8);
  EXPECT_EQ(heard.samples, samples);

  const std::filesystem::path source = dir / "ding.wav";
  // The unnamed stream closes at the end of this statement, so the whole file is on disk before it
  // is played.
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  const std::filesystem::path fromFile = dir / "file.wav";
  done = PlaySoundAsync(source, {.backend = "file:" + fromFile.string()});
  ASSERT_TRUE(ReadyWithin(done, plat::test::kEventDeadline));
  done.get();
  EXPECT_EQ(ReadWavFile(fromFile).samples, samples);
}

TEST(PlaySound, ABadWavIsRefusedAtOnceAndPlaysNothing) {
  plat::test::ScratchFolder dir;
  const std::filesystem::path out = dir / "out.wav";
  // Ends right after the tag "data": no format chunk came before it, and the chunk's size is
  // missing.
  const std::vector<uint8_t> garbage = {'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                        'W', 'A', 'V', 'E', 'd', 'a', 't', 'a'};
  try {
    PlaySoundAsync(std::span<const uint8_t>(garbage), {.backend = "file:" + out.string()});
    ADD_FAILURE() << "a bad WAV was accepted";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::BadWave);
  }
  try {
    PlaySoundAsync(dir / "missing.wav", {.backend = "file:" + out.string()});
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::Io);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PlaySound, ANewSoundStopsTheOneStillPlaying) {
  plat::test::ScratchFolder dir;
  const WaveFormat mono8{8000, 1, 8};
  // Twice as long as any wait for an event: only a stop ends it within one.
  const auto longSound =
      MakeWav(mono8, std::vector<uint8_t>(size_t(8000) * 2 * plat::test::kEventDeadline.count(), 128));
  const auto shortSound = MakeWav(mono8, std::vector<uint8_t>(800, 200));
  auto first = PlaySoundAsync(std::span<const uint8_t>(longSound), {.backend = "null"});
  EXPECT_FALSE(ReadyWithin(first, 100ms));  // really playing in real time
  const std::filesystem::path out = dir / "second.wav";
  auto second = PlaySoundAsync(std::span<const uint8_t>(shortSound), {.backend = "file:" + out.string()});
  ASSERT_TRUE(ReadyWithin(first, plat::test::kEventDeadline));
  // Being stopped is no error: get() would throw here if it were.
  first.get();
  ASSERT_TRUE(ReadyWithin(second, plat::test::kEventDeadline));
  second.get();
  EXPECT_EQ(ReadWavFile(out).samples, std::vector<uint8_t>(800, 200));
}

TEST(PlaySound, ADeviceFailureReachesTheFuture) {
  PrivateHome home;
  // The socket's name is also the mark looked for in the error text below.
  plat::test::ScopedEnv server("PULSE_SERVER", "unix:" + (home.dir / "no-such-socket"));
  plat::test::ScopedEnv audio("LECTAVO_AUDIO", "pulse");
  const auto wav = MakeWav(WaveFormat{}, std::vector<uint8_t>(320));
  auto done = PlaySoundAsync(std::span<const uint8_t>(wav),
                             {.backend = {}, .openTimeout = plat::test::kEventDeadline});
  ASSERT_TRUE(ReadyWithin(done, plat::test::kEventDeadline));
  try {
    done.get();
    ADD_FAILURE() << "played without a server";
  } catch (const AudioError& e) {
    EXPECT_EQ(e.code(), AudioErrc::DeviceUnavailable);
    EXPECT_NE(std::string(e.what()).find("no-such-socket"), std::string::npos) << e.what();
  }
}

}  // namespace
