// The own-voice engine and its library binding, over voice libraries of our
// own (tests/fake_voice) that speak each word as 100 ms of a tone whose
// amplitude is 1000 times the word's number, with a mark at each word.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "engine_sink.h"
#include "platform/files.h"
#include "platform/testing/pulse_server.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "platform/wav.h"
#include "reader/speech/engines/flite_engine.h"
#include "reader/speech/engines/own_voice_engine.h"
#include "reader/speech/engines/voice_binding.h"
#include "reader/speech/thread/speech_thread.h"

namespace fs = std::filesystem;

namespace {

// Has the fake voice libraries write down every load into `file`; what they
// wrote is read back by the function returned (empty when it cannot be set).
std::function<std::string()> RecordFakeVoiceLoads(const std::string& file) {
  if (setenv("LECTAVO_FAKE_VOICE_LOADS", file.c_str(), 1) != 0) return {};
  return [file] {
    std::string text;
    plat::ReadWholeFile(file, text);
    return text;
  };
}

class OwnVoiceTest : public ::testing::Test {
 protected:
  OwnVoiceTest() {
    voices_ = scratch_ / "voices";
    fs::create_directories(voices_);
  }
  // Copies the fake libraries of the given variants into the voices folder.
  void Install(std::initializer_list<const char*> tags) {
    for (const char* tag : tags) {
      const std::string name = std::string("Voice_Fake_") + tag + ".so";
      fs::copy_file(std::string(FAKE_VOICES_DIR) + "/" + tag + "/" + name, voices_ + "/" + name);
    }
  }
  std::string Output() const { return scratch_ / "out.wav"; }
  std::unique_ptr<CEmbedKalemo> Engine(const std::string& backend) {
    auto engine = std::make_unique<CEmbedKalemo>(&sink_, voices_, backend);
    CEmbedKalemo* raw = engine.get();
    sink_.played = [raw] { return raw->PlayedSamples(); };
    return engine;
  }
  std::vector<int16_t> Samples(const plat::WavData& wav) {
    std::vector<int16_t> s(wav.samples.size() / 2);
    std::memcpy(s.data(), wav.samples.data(), s.size() * 2);
    return s;
  }

  plat::test::ScratchFolder scratch_;
  std::string voices_;
  RecordingSink sink_;
};

TEST_F(OwnVoiceTest, VersionRulesListAndLoadEachLibraryThroughItsAdapter) {
  Install({"v1300", "v1301", "v1411", "nover"});
  CStreamerTTS old(voices_);
  CStreamerTTS_1_3_1 current(voices_);
  // 1.3.0.0 is too old and a library without a version note is not listed.
  ASSERT_EQ(old.EnumerateVoices(), 2);
  ASSERT_EQ(current.EnumerateVoices(), 2);
  const char16_t *engine, *voice, *vendor;
  ASSERT_EQ(old.GetVoiceStrings(0, &engine, &voice, &vendor), 0);
  EXPECT_EQ(std::u16string(voice), u"Fake v1301");
  ASSERT_EQ(current.GetVoiceStrings(1, &engine, &voice, &vendor), 0);
  EXPECT_EQ(std::u16string(voice), u"Fake v1411");
  EXPECT_EQ(std::u16string(engine), u"Fake Engine v1411");
  EXPECT_EQ(std::u16string(vendor), u"Lectavo tests");
  // The description carries the build line and the library, which tell two
  // builds of one voice apart.
  EXPECT_EQ(old.Voices()[0].description, u"Fake Engine v1301 1.3 - Voice_Fake_v1301");
  EXPECT_EQ(current.Voices()[1].description, u"Fake Engine v1411 1.4 - Voice_Fake_v1411");

  // Each adapter serves its range and reads the rate where its generation
  // keeps it (the fakes put a different value in the other place).
  EXPECT_EQ(old.LoadVoice(0), 1);
  EXPECT_EQ(old.GetSampleRate(), 8000);
  EXPECT_EQ(old.LoadVoice(1), -2);
  EXPECT_EQ(current.LoadVoice(0), -2);
  EXPECT_EQ(current.LoadVoice(1), 1);
  EXPECT_EQ(current.GetSampleRate(), 16000);

  // The engine switches adapters by itself.
  auto own = Engine("null:fast");
  EXPECT_EQ(own->GetVoiceCount(), 2);
  ASSERT_EQ(own->SelectVoice(1), 0);
  EXPECT_EQ(own->Adapter()->GetApiVersion(), 131);
  EXPECT_EQ(own->SampleRate(), 16000);
  ASSERT_EQ(own->SelectVoice(0), 0);
  EXPECT_EQ(own->Adapter()->GetApiVersion(), 100);
  EXPECT_EQ(own->SampleRate(), 8000);
  EXPECT_EQ(own->SelectVoice(2), -2);
}

// The reader makes engines and adapters of the voices folder again and
// again (to count the voices, to describe each, to select one): the folder
// is listed once, and a library whose version block names its voice is
// listed without being loaded; it is loaded when it is selected.
TEST_F(OwnVoiceTest, VoicesAreListedOnceAndOnlyALibraryThatDoesNotNameItsVoiceIsLoadedForIt) {
  Install({"named", "v1301"});
  const std::function<std::string()> loaded = RecordFakeVoiceLoads(scratch_ / "loads.txt");
  ASSERT_TRUE(loaded);
  {
    CStreamerTTS old(voices_);
    CStreamerTTS_1_3_1 current(voices_);
    ASSERT_EQ(old.EnumerateVoices(), 2);
    ASSERT_EQ(current.EnumerateVoices(), 2);
    for (int round = 0; round < 3; ++round) {
      auto engine = Engine("null:fast");
      ASSERT_EQ(engine->GetVoiceCount(), 2);
      char16_t engineName[64], name[64], vendor[64];
      ASSERT_EQ(engine->GetVoiceInfo(0, nullptr, engineName, 64, name, 64, vendor, 64, nullptr, nullptr), 0);
      EXPECT_EQ(std::u16string(name), u"Fake named");
      EXPECT_EQ(std::u16string(vendor), u"Lectavo tests");
      EXPECT_EQ(std::u16string(engineName), u"Fake Engine named 1.4 - Voice_Fake_named");
      ASSERT_EQ(engine->GetVoiceInfo(1, nullptr, nullptr, 0, name, 64, nullptr, 0, nullptr, nullptr), 0);
      EXPECT_EQ(std::u16string(name), u"Fake v1301");
    }
  }
  EXPECT_EQ(loaded(), "v1301\n") << "listed: the library without names once, the named one never";
  auto engine = Engine("null:fast");
  ASSERT_EQ(engine->SelectVoice(0), 0);
  EXPECT_EQ(engine->SampleRate(), 16000);
  EXPECT_EQ(loaded(), "v1301\nnamed\n");
  unsetenv("LECTAVO_FAKE_VOICE_LOADS");
}

TEST_F(OwnVoiceTest, VolumeAndSpeedMapOntoTheVoiceRanges) {
  Install({"v1411"});
  CStreamerTTS_1_3_1 adapter(voices_);
  ASSERT_EQ(adapter.EnumerateVoices(), 1);
  ASSERT_EQ(adapter.LoadVoice(0), 1);
  // The fake's volume range is 1 .. 99; its stretch range 1 .. 99, default 50.
  const struct { int volume, expected; } volumes[] = {{100, 99}, {0, 1}, {50, 50}};
  for (const auto& c : volumes) {
    int value = 0;
    ASSERT_EQ(adapter.SetVolume(c.volume), 0);
    adapter.VoiceParam(u"get:volume", &value);
    EXPECT_EQ(value, c.expected) << "volume " << c.volume;
  }
  const struct { int speed, expected; } speeds[] = {{0, 50}, {-10, 99}, {10, 2}, {5, 25}, {-5, 74}};
  for (const auto& c : speeds) {
    int value = 0;
    ASSERT_EQ(adapter.SetRate(c.speed), 0);
    adapter.VoiceParam(u"get:dur_stretch", &value);
    EXPECT_EQ(value, c.expected) << "speed " << c.speed;
  }

  auto engine = Engine("null:fast");
  ASSERT_EQ(engine->SelectVoice(0), 0);
  ASSERT_EQ(engine->SetParam(kParamSpeed, 4), 0);
  EXPECT_EQ(engine->SetParam(kParamSpeed, 11), -1);
  EXPECT_EQ(engine->SetParam(kParamVolume, 101), -1);
  int stretch = 0;
  engine->Adapter()->VoiceParam(u"get:dur_stretch", &stretch);
  EXPECT_EQ(stretch, 30) << "a refused speed keeps the one set before";
}

TEST_F(OwnVoiceTest, WordEventsArriveWhenTheirAudioIsPlayed) {
  Install({"v1411"});
  {
    auto engine = Engine("file:" + Output());
    ASSERT_EQ(engine->SelectVoice(0), 0);
    const std::u16string text = u"Ala  ma kota";
    ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 7), 0);
    ASSERT_TRUE(sink_.WaitForDone(1));
  }
  // Words with their lengths from the text, blanks between them left out.
  EXPECT_EQ(sink_.Trace(), "0:7 2@0/3:7 2@5/2:7 2@8/4:7 1:7");
  // The file holds what was played: a 160-sample pause, 1600 samples a word
  // at the voice's own 16 kHz, and the closing pause.
  const plat::WavData wav = plat::ReadWavFile(Output());
  EXPECT_EQ(wav.format.sampleRate, 16000u);
  const std::vector<int16_t> s = Samples(wav);
  ASSERT_EQ(s.size(), 160u + 3 * 1600 + 160);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::abs(s[159 + 1600 * k]), k == 0 ? 0 : 1000 * k) << "before word " << k;
    EXPECT_EQ(std::abs(s[160 + 1600 * k]), 1000 * (k + 1)) << "word " << k;
  }
  // Each word event came with the block holding the word's first sample:
  // blocks are at most 800 samples.
  std::vector<RecordedEvent> words;
  for (const RecordedEvent& e : sink_.Events())
    if (e.type == 2) words.push_back(e);
  ASSERT_EQ(words.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const uint64_t start = k == 0 ? 0 : 160 + 1600 * k;
    EXPECT_GT(words[k].played, start) << "word " << k << " reported before it was heard";
    EXPECT_LE(words[k].played, start + 800) << "word " << k << " reported late";
  }
}

TEST_F(OwnVoiceTest, SilenceAndBlankTextsAreAnsweredWithTheirEvents) {
  Install({"v1301"});
  {
    auto engine = Engine("file:" + Output());
    ASSERT_EQ(engine->SelectVoice(0), 0);  // 8000 Hz
    ASSERT_EQ(engine->SpeakSilence(100), 0);
    const std::u16string blanks = u"   ";
    ASSERT_EQ(engine->Speak(&blanks, kSpeakAsync, 3), 0);
    ASSERT_TRUE(sink_.WaitForDone(2));
  }
  EXPECT_EQ(sink_.Trace(), "0:0 1:0 0:3 1:3");
  const plat::WavData wav = plat::ReadWavFile(Output());
  EXPECT_EQ(wav.format.sampleRate, 8000u);
  // 100 ms at 8 kHz is 800 samples, with the two pauses around each text.
  EXPECT_EQ(wav.samples.size() / 2, 160u + 800 + 160 + 160 + 160);
}

// An output that cannot be opened: an unknown back end, a file in a folder
// that does not exist, a sound server that is not there. The sink hears that
// the speech cannot be heard before the first text ends, and every text is
// still answered, so nobody waits for speech that will never come.
TEST_F(OwnVoiceTest, WithoutAnOutputEveryTextIsAnsweredAndTheFailureReported) {
  Install({"v1411"});
  // Nothing of the user's sound set-up is read or started.
  plat::test::ScopedEnv home("HOME", scratch_.path());
  plat::test::ScopedEnv config("XDG_CONFIG_HOME", scratch_ / "config");
  plat::test::ScopedEnv runtime("XDG_RUNTIME_DIR", scratch_.path());
  plat::test::ScopedEnv server("PULSE_SERVER", "unix:" + scratch_ / "no-server");
  for (const std::string& backend :
       std::vector<std::string>{"no-such-device", "file:" + scratch_ / "no/such/folder.wav", "pulse"}) {
    RecordingSink sink;
    auto engine = std::make_unique<CEmbedKalemo>(&sink, voices_, backend);
    ASSERT_EQ(engine->SelectVoice(0), 0) << "the voice is selected; only the sound is missing";
    const std::u16string one = u"Raz dwa", two = u"Trzy";
    ASSERT_EQ(engine->Speak(&one, kSpeakAsync, 1), 0);
    ASSERT_EQ(engine->Speak(&two, kSpeakAsync, 2), 0);
    ASSERT_TRUE(sink.WaitForDone(2)) << backend;
    const std::vector<RecordedEvent> events = sink.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, kSpeechFailed) << backend;
    EXPECT_EQ(events.front().offset, kSpeechNoAudioOutput);
    EXPECT_EQ(events.front().cookie, 1);
    std::string answered;
    for (const RecordedEvent& e : events)
      if (e.type != kSpeechFailed) answered += std::to_string(e.type) + ":" + std::to_string(e.cookie) + " ";
    EXPECT_EQ(answered, "0:1 1:1 0:2 1:2 ") << backend;
  }
}

// The sound server goes away while a text is spoken (the own voice, and Flite
// standing in for the system voices): the sink hears that the speech cannot
// be heard, and the text in progress and the one queued still end.
TEST_F(OwnVoiceTest, AnOutputThatFailsWhileSpeakingEndsEveryTextAndSaysSo) {
  if (!plat::test::PulseServer::Available())
    GTEST_SKIP() << "no PulseAudio server program here; scripts/setup installs it";
  Install({"v1411"});
  using Make = std::function<std::unique_ptr<CUniVoice>(CTTSCallback*)>;
  const std::pair<const char*, Make> engines[] = {
      {"own voice",
       [&](CTTSCallback* sink) { return std::make_unique<CEmbedKalemo>(sink, voices_, "pulse"); }},
      {"flite", [](CTTSCallback* sink) { return std::make_unique<CSapi4Voice>(sink, "pulse"); }},
  };
  for (const auto& [name, make] : engines) {
    plat::test::PrivateHome home;
    plat::test::PulseServer pulse(home.dir.path());
    ASSERT_TRUE(pulse.WaitReady()) << pulse.Log();
    plat::test::ScopedEnv server("PULSE_SERVER", pulse.Address());
    RecordingSink sink;
    std::unique_ptr<CUniVoice> engine = make(&sink);
    ASSERT_EQ(engine->SelectVoice(name == std::string("flite") ? 1 : 0), 0) << name;  // both 16 kHz
    std::u16string text;
    for (int i = 0; i < 60; ++i) text += u"word ";
    const std::u16string next = u"Next.";
    ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 1), 0);
    ASSERT_EQ(engine->Speak(&next, kSpeakAsync, 2), 0);
    ASSERT_TRUE(sink.WaitFor(kSpeechWord)) << name << ": nothing was heard";
    pulse.Stop();
    ASSERT_TRUE(sink.WaitForDone(2)) << name << ": " << sink.Trace();
    const std::vector<RecordedEvent> events = sink.Events();
    const auto failed = std::find_if(events.begin(), events.end(),
                                     [](const RecordedEvent& e) { return e.type == kSpeechFailed; });
    ASSERT_NE(failed, events.end()) << name << ": " << sink.Trace();
    EXPECT_EQ(failed->offset, kSpeechNoAudioOutput);
    EXPECT_EQ(failed->cookie, 1) << name;
    const auto done = std::find_if(events.begin(), events.end(), [](const RecordedEvent& e) {
      return e.type == kSpeechDone && e.cookie == 1;
    });
    EXPECT_LT(failed - events.begin(), done - events.begin()) << name << ": told after the text ended";
    EXPECT_EQ(events.back().type, kSpeechDone);
    EXPECT_EQ(events.back().cookie, 2) << name;
  }
}

TEST_F(OwnVoiceTest, SpeakToFileWritesTheVoiceAudioInChunks) {
  Install({"v1411"});
  auto engine = Engine("null:fast");
  ASSERT_EQ(engine->SelectVoice(0), 0);
  std::u16string text;
  for (int i = 0; i < 15; ++i) text += u"word ";  // 24000 samples: two chunks of the file writer
  const std::u16string path = plat::Utf8ToU16(Output());
  ASSERT_EQ(engine->SpeakToFile(text, path.c_str(), 0, 0.f), 0);
  const plat::WavData wav = plat::ReadWavFile(Output());
  EXPECT_EQ(wav.format.sampleRate, 16000u);
  EXPECT_FALSE(wav.truncated);
  const std::vector<int16_t> s = Samples(wav);
  ASSERT_EQ(s.size(), 15u * 1600);
  EXPECT_EQ(std::abs(s[14 * 1600]), 15000);
  // The header's sizes count every chunk: the whole file, and its data.
  const std::string bytes = plat::test::ReadFileBytes(Output());
  ASSERT_EQ(bytes.size(), 44u + 2 * 15 * 1600);
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  EXPECT_EQ(le32(4), 36u + 2 * 15 * 1600);
  EXPECT_EQ(le32(40), 2u * 15 * 1600);

  // A header that is not the adapter's own is refused and left alone.
  plat::test::WriteFileBytes(Output(), std::string("RIFX") + std::string(40, '\0'));
  ASSERT_EQ(engine->Adapter()->StartStream(u"word"), 0);
  ASSERT_EQ(engine->Adapter()->SynthChunk(100), 0);
  EXPECT_EQ(engine->Adapter()->AppendChunkWavFile(Output()), -1);
  engine->Adapter()->StopStream();
  EXPECT_EQ(plat::test::ReadFileBytes(Output()).size(), 44u);
}

// One request through the speaking thread and the own-voice engine: the
// client hears the words of both sentences at their offsets in its text.
TEST(OwnVoiceThroughTheSpeakingThread, ClientHearsEveryWordOfEverySentence) {
  struct Client : CSpCl {
    void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override {
      std::lock_guard<std::mutex> hold(lock);
      log += message == kNotifyStarted    ? "S"
             : message == kNotifyFinished ? "F"
                                          : " " + std::to_string(offset) + "/" + std::to_string(length);
      log += "#" + std::to_string(requestId) + (message == kNotifyWord ? "" : " ");
      if (message == kNotifyFinished) changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::string log;
  } client;
  VoiceEngineFactories engines;
  engines.own = [](CTTSCallback* sink) {
    return std::make_unique<CEmbedKalemo>(sink, std::string(FAKE_VOICES_DIR) + "/v1411", "null:fast");
  };
  VoiceRegistry registry(engines);
  CVTTSThread thread(registry);
  thread.SetStartParameters(nullptr, 0, 100, 0);
  ASSERT_TRUE(thread.Start());
  thread.Speak(u"Ala ma kota. Kot ma psa.", &client, nullptr, nullptr, 0, 12, nullptr);
  std::unique_lock<std::mutex> hold(client.lock);
  ASSERT_TRUE(client.changed.wait_for(hold, plat::test::kEventDeadline,
                                      [&] { return client.log.find('F') != std::string::npos; }));
  // Every word once, the first included, with its length in the client's text.
  EXPECT_EQ(client.log, "S#12  0/3#12 4/2#12 7/5#12 13/3#12 17/2#12 20/4#12F#12 ");
}

}  // namespace
