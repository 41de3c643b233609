// What every voice engine promises the speaking thread and speak-to-file,
// checked once for each: the own-voice engine (over the tests' own voice
// libraries, tests/fake_voice), espeak-ng and Flite standing in for the
// system voices. A stop ends the text in progress at once and drops the
// rest; file output is written at the voice's rate, and a file that cannot
// be written is a failure.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "engine_sink.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "platform/wav.h"
#include "reader/speech/engines/espeak_engine.h"
#include "reader/speech/engines/flite_engine.h"
#include "reader/speech/engines/own_voice_engine.h"

namespace {

// A stand-in engine whose rendering is watched: it counts the characters of
// text it has made into audio, so a test sees how far the audio made runs
// ahead of what is heard. The rendering is the engine's own.
template <class Engine>
class RenderCountingEngine final : public Engine {
 public:
  using Engine::Engine;
  // The worker renders through this class: it ends before this part goes.
  ~RenderCountingEngine() override { this->Stop(); }
  size_t Made() const { return made_.load(); }

 protected:
  bool Render(const std::u16string& text, bool silence, int silenceMs, RenderedSpeech* out,
              const std::atomic<bool>& cancel) override {
    const bool rendered = Engine::Render(text, silence, silenceMs, out, cancel);
    made_ += text.size();
    return rendered;
  }

 private:
  std::atomic<size_t> made_{0};
};

// Each kind: how to make its engine, the voice the stop is tried with, the
// voice files are written with and that voice's rate, a text that takes
// seconds to say, and how far into the texts spoken its engine has made audio
// (in characters).
struct OwnVoice {
  static constexpr const char* kName = "own voice";
  static constexpr bool kExactSilence = true;
  static constexpr char kLibrary[] = "Voice_Fake_v1411.so";
  static std::unique_ptr<CEmbedKalemo> Make(CTTSCallback* sink, const std::string& backend,
                                            const plat::test::ScratchFolder& scratch) {
    const std::string voices = scratch / "voices";
    std::filesystem::create_directories(voices);
    std::error_code ec;
    std::filesystem::copy_file(std::string(FAKE_VOICES_DIR) + "/v1411/" + kLibrary, voices + "/" + kLibrary,
                               ec);
    return std::make_unique<CEmbedKalemo>(sink, voices, backend);
  }
  // The test's own copy of the fake voice library, loaded by the engine's
  // selected voice (and kept while it speaks), tells it.
  static std::function<uint64_t()> MadeCounter(CEmbedKalemo&, const plat::test::ScratchFolder& scratch) {
    const std::string library = scratch / (std::string("voices/") + kLibrary);
    void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!loaded) return [] { return uint64_t(0); };
    const auto made = reinterpret_cast<int64_t (*)()>(dlsym(loaded, "fake_voice_text_made"));
    dlclose(loaded);
    return [made] { return made ? uint64_t(made()) : 0; };
  }
  static int Voice() { return 0; }
  static int FileVoice() { return 0; }
  static uint32_t Rate() { return 16000; }
  static std::u16string LongText() {
    std::u16string text;
    for (int i = 0; i < 40; ++i) text += u"word ";
    return text;
  }
};

// What the two stand-in engines' kinds share: the engine, watched.
template <class Voice>
struct StandInKind {
  using Engine = RenderCountingEngine<Voice>;
  static std::unique_ptr<Engine> Make(CTTSCallback* sink, const std::string& backend,
                                      const plat::test::ScratchFolder&) {
    return std::make_unique<Engine>(sink, backend);
  }
  static std::function<uint64_t()> MadeCounter(Engine& engine, const plat::test::ScratchFolder&) {
    return [&engine] { return uint64_t(engine.Made()); };
  }
};

struct Espeak : StandInKind<CSapi5Voice> {
  static constexpr const char* kName = "espeak-ng";
  // espeak-ng makes its pauses its own length.
  static constexpr bool kExactSilence = false;
  static int Voice() {
    const auto& voices = CSapi5Voice::Voices();
    for (size_t i = 0; i < voices.size(); ++i)
      if (voices[i].name == "English (America)") return int(i);
    return 0;
  }
  static int FileVoice() { return Voice(); }
  static uint32_t Rate() { return 22050; }
  static std::u16string LongText() {
    return u"This is a rather long sentence that takes a few seconds to say out loud, and then some more.";
  }
};

struct Flite : StandInKind<CSapi4Voice> {
  static constexpr const char* kName = "flite";
  static constexpr bool kExactSilence = true;
  static int Voice() { return 1; }      // kal16
  static int FileVoice() { return 0; }  // kal, 8 kHz
  static uint32_t Rate() { return 8000; }
  static std::u16string LongText() {
    return u"This is a rather long sentence that takes a few seconds to say out loud.";
  }
};

template <class Kind>
class EveryEngine : public ::testing::Test {
 protected:
  auto Make(const std::string& backend) {
    auto engine = Kind::Make(&sink_, backend, scratch_);
    auto* raw = engine.get();
    sink_.played = [raw] { return raw->PlayedSamples(); };
    return engine;
  }
  std::string Output() const { return scratch_ / "out.wav"; }

  plat::test::ScratchFolder scratch_;
  RecordingSink sink_;
};

using Kinds = ::testing::Types<OwnVoice, Espeak, Flite>;
TYPED_TEST_SUITE(EveryEngine, Kinds);

TYPED_TEST(EveryEngine, StopEndsTheTextInProgressAtOnceAndDropsTheRest) {
  auto engine = this->Make("null");  // real time
  ASSERT_EQ(engine->SelectVoice(TypeParam::Voice()), 0);
  const std::u16string text = TypeParam::LongText(), next = u"Never spoken.";
  // How long the text takes to hear, measured in this run: a stop that waited
  // for the text to be played out would take about as long.
  const std::u16string measured = plat::Utf8ToU16(this->Output());
  ASSERT_EQ(engine->SpeakToFile(text, measured.c_str(), 0, 0.f), 0);
  const plat::WavData audio = plat::ReadWavFile(this->Output());
  ASSERT_GT(audio.format.sampleRate, 0u);
  const double seconds = double(audio.samples.size() / 2) / audio.format.sampleRate;
  ASSERT_GT(seconds, 2.0) << "a text that takes seconds to say";
  ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 5), 0);
  ASSERT_EQ(engine->Speak(&next, kSpeakAsync, 6), 0);
  ASSERT_TRUE(this->sink_.WaitFor(kSpeechWord));
  const auto before = std::chrono::steady_clock::now();
  const uint64_t rendered = SpeechSamplesRendered();
  engine->Stop();
  // The engine's count: what it renders while the stop waits for it is at
  // most the piece it was in, under the text's audio.
  EXPECT_LT(SpeechSamplesRendered() - rendered, audio.samples.size() / 2 / 2)
      << "samples rendered during the stop";
  if (plat::test::kTimesHeld) {
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), seconds / 2)
        << "the stop does not wait for the text's " << seconds << " s of audio";
  }
  const std::vector<RecordedEvent> events = this->sink_.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().type, kSpeechStarted);
  EXPECT_EQ(events.back().type, kSpeechDone) << "the text in progress is reported as done";
  EXPECT_EQ(events.back().cookie, 5);
  size_t words = 0;
  for (const RecordedEvent& e : events) {
    EXPECT_NE(e.cookie, 6) << "the queued text never started";
    words += e.type == kSpeechWord;
  }
  size_t all = 0;
  for (size_t at = 0; (at = text.find(u' ', at)) != std::u16string::npos; ++at) ++all;
  EXPECT_LT(words, all) << "no words after the stop";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(this->sink_.Events().size(), events.size()) << "nothing after the stop";
}

// A sentence of sixty thousand words without punctuation (a pasted list, a
// text without full stops), hours of speech: its first word is heard once a
// little of its audio has been made, as a short one's is, not once all of it
// has been made in memory, and its words keep their places in the text past
// the first ones.
TYPED_TEST(EveryEngine, HostileASentenceOfHoursStartsAtOnceAndItsWordsKeepTheirPlaces) {
  auto engine = this->Make("null:fast");
  ASSERT_EQ(engine->SelectVoice(TypeParam::Voice()), 0);
  std::u16string text;
  for (int i = 0; i < 60000; ++i) text += i % 2 ? u"word " : u"other ";
  const std::function<uint64_t()> made = TypeParam::MadeCounter(*engine, this->scratch_);
  this->sink_.made = made;
  ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 7), 0);
  ASSERT_TRUE(this->sink_.WaitFor(kSpeechWord));
  // Words from well past the start.
  const auto far = [&] {
    for (const RecordedEvent& e : this->sink_.Events())
      if (e.type == kSpeechWord && e.offset > 5000) return true;
    return false;
  };
  EXPECT_TRUE(plat::test::Until(far)) << "the speech goes on";
  EXPECT_GT(made(), 5000u) << "what was made is counted";
  engine->Stop();
  const std::vector<RecordedEvent> events = this->sink_.Events();
  const auto first = std::find_if(events.begin(), events.end(),
                                  [](const RecordedEvent& e) { return e.type == kSpeechWord; });
  ASSERT_NE(first, events.end());
  EXPECT_LT(first->made, text.size() / 10) << "heard once a little of the text was made, not all of it";
  ASSERT_TRUE(far());
  int previous = -1;
  for (const RecordedEvent& e : this->sink_.Events()) {
    if (e.type != kSpeechWord) continue;
    ASSERT_GE(e.offset, 0);
    ASSERT_LT(e.offset, int(text.size()));
    EXPECT_GE(e.offset, previous) << "in order";
    previous = e.offset;
    EXPECT_TRUE(e.offset == 0 || text[size_t(e.offset) - 1] == u' ') << "a word starts at " << e.offset;
    const size_t end = text.find(u' ', size_t(e.offset));
    if (e.length >= 0) {
      EXPECT_EQ(size_t(e.offset + e.length), end) << "the word at " << e.offset;
    }
  }
}

TYPED_TEST(EveryEngine, FilesAreWrittenAtTheVoicesRateAndAFileThatCannotBeIsAFailure) {
  auto engine = this->Make("null:fast");
  ASSERT_EQ(engine->SelectVoice(TypeParam::FileVoice()), 0);
  const std::u16string path = plat::Utf8ToU16(this->Output());
  ASSERT_EQ(engine->SpeakToFile(u"Testing one two.", path.c_str(), 0, 0.f), 0);
  plat::WavData wav = plat::ReadWavFile(this->Output());
  EXPECT_EQ(wav.format.sampleRate, TypeParam::Rate());
  EXPECT_FALSE(wav.truncated);
  EXPECT_GT(WavRms(wav), 100.0);
  ASSERT_EQ(engine->SilenceToFile(path.c_str(), 250), 0);
  wav = plat::ReadWavFile(this->Output());
  EXPECT_EQ(wav.format.sampleRate, TypeParam::Rate());
  EXPECT_GT(wav.samples.size(), 0u);
  if (TypeParam::kExactSilence) {
    EXPECT_NEAR(double(wav.samples.size() / 2), TypeParam::Rate() / 4.0, 1.0);
  }
  const std::u16string bad = plat::Utf8ToU16(this->scratch_ / "no/such/folder.wav");
  EXPECT_EQ(engine->SpeakToFile(u"Testing.", bad.c_str(), 0, 0.f), -1);
  EXPECT_EQ(engine->SilenceToFile(bad.c_str(), 250), -1);
}

}  // namespace
