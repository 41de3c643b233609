// The engines that stand in for the system voices, over the real espeak-ng
// and Flite: voice lists, events in order with the words' offsets, audio at
// the voice's own rate, silences, stop, and files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine_sink.h"
#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "platform/wav.h"
#include "reader/speech/engines/espeak_engine.h"
#include "reader/speech/engines/flite_engine.h"

namespace {

int EspeakVoice(const std::string& name) {
  const auto& voices = CSapi5Voice::Voices();
  for (size_t i = 0; i < voices.size(); ++i)
    if (voices[i].name == name) return int(i);
  return -1;
}

class StandInTest : public ::testing::Test {
 protected:
  std::string Output() const { return scratch_ / "out.wav"; }
  template <class Engine>
  std::unique_ptr<Engine> Make(const std::string& backend) {
    auto engine = std::make_unique<Engine>(&sink_, backend);
    Engine* raw = engine.get();
    sink_.played = [raw] { return raw->PlayedSamples(); };
    return engine;
  }
  plat::test::ScratchFolder scratch_;
  RecordingSink sink_;
};

// espeak-ng's library and the sound servers' clients it links are loaded
// when its first engine is made, not with every program that could make one
// (each test case runs in a process of its own).
TEST_F(StandInTest, EspeakIsLoadedWhenItsFirstEngineIsMade) {
  auto mapped = [] {
    std::string maps;
    EXPECT_TRUE(plat::ReadWholeFile("/proc/self/maps", maps));
    return maps.find("/libespeak-ng.so") != std::string::npos;
  };
  EXPECT_FALSE(mapped()) << "espeak-ng was loaded before an engine of it was made";
  auto engine = Make<CSapi5Voice>("null:fast");
  EXPECT_TRUE(mapped());
  const int polish = EspeakVoice("Polish");
  ASSERT_GE(polish, 0);
  ASSERT_EQ(engine->SelectVoice(polish), 0);
  ASSERT_EQ(engine->SpeakToFile(u"Dzień dobry.", plat::Utf8ToU16(Output()).c_str(), 0, 0.f), 0);
  EXPECT_GT(plat::ReadWavFile(Output()).samples.size(), 4000u);
}

TEST_F(StandInTest, EspeakListsItsVoicesWithLanguages) {
  auto engine = Make<CSapi5Voice>("null:fast");
  ASSERT_GT(engine->GetVoiceCount(), 10);
  const int polish = EspeakVoice("Polish");
  ASSERT_GE(polish, 0);
  int type = -1, language = 0, mask = -1;
  char16_t description[256], name[256], vendor[256];
  ASSERT_EQ(engine->GetVoiceInfo(polish, &type, description, 256, name, 256, vendor, 256, &language, &mask),
            0);
  EXPECT_EQ(std::u16string(name), u"Polish");
  EXPECT_EQ(std::u16string(vendor), u"eSpeak NG");
  EXPECT_EQ(language, 0x415);
  EXPECT_EQ(mask, 0) << "no engine dialogs";
  // A short buffer gets a cut, terminated string.
  ASSERT_EQ(engine->GetVoiceInfo(polish, nullptr, description, 4, nullptr, 0, nullptr, 0, nullptr, nullptr),
            0);
  EXPECT_EQ(std::u16string(description), u"eSp");
  EXPECT_EQ(engine->GetVoiceInfo(engine->GetVoiceCount(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                                 nullptr, nullptr),
            -1);
  EXPECT_EQ(engine->SelectVoice(-1), -1);
}

TEST_F(StandInTest, EspeakSpeaksWordsInOrderIntoTheDevice) {
  {
    auto engine = Make<CSapi5Voice>("file:" + Output());
    ASSERT_EQ(engine->SelectVoice(EspeakVoice("Polish")), 0);
    const std::u16string text = u"Ala ma kota.";
    ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 3), 0);
    ASSERT_EQ(engine->SpeakSilence(300), 0);
    ASSERT_TRUE(sink_.WaitForDone(2));
  }
  EXPECT_EQ(sink_.Trace(), "0:3 2@0/3:3 2@4/2:3 2@7/4:3 1:3 0:0 1:0");
  const plat::WavData wav = plat::ReadWavFile(Output());
  EXPECT_EQ(wav.format.sampleRate, 22050u);
  EXPECT_GT(WavRms(wav), 100.0);
  // Words come in the order of their audio.
  uint64_t last = 0;
  for (const RecordedEvent& e : sink_.Events())
    if (e.type == 2) {
      EXPECT_GE(e.played, last);
      last = e.played;
    }
}

// espeak-ng's state is shared by every text: after a long English text, a
// short Polish one still reports its own three words and nothing at offset 0.
TEST_F(StandInTest, EspeakReportsOnlyTheWordsOfEachTextAfterAnotherVoicesText) {
  {
    auto engine = Make<CSapi5Voice>("null:fast");
    ASSERT_EQ(engine->SelectVoice(EspeakVoice("English (America)")), 0);
    const std::u16string first =
        u"This is a rather long sentence that takes a few seconds to say out loud, and then some more.";
    ASSERT_EQ(engine->Speak(&first, kSpeakAsync, 1), 0);
    ASSERT_TRUE(sink_.WaitForDone(1));
    ASSERT_EQ(engine->SelectVoice(EspeakVoice("Polish")), 0);
    const std::u16string second = u"Ala ma kota.";
    ASSERT_EQ(engine->Speak(&second, kSpeakAsync, 2), 0);
    ASSERT_TRUE(sink_.WaitForDone(2));
  }
  std::string words;
  for (const RecordedEvent& e : sink_.Events())
    if (e.type == 2 && e.cookie == 2)
      words += " " + std::to_string(e.offset) + "/" + std::to_string(e.length);
  EXPECT_EQ(words, " 0/3 4/2 7/4");
}

// A text may hold half of a surrogate pair (from the clipboard or a remote
// client's UTF-16): espeak-ng hears it as one replacement character, and the
// words after it keep their places, as they do after a whole pair. (espeak-ng
// itself gives no mark to the word right after a replacement character.)
TEST_F(StandInTest, HostileEspeakWordsAfterAHalfSurrogatePairKeepTheirPlaces) {
  const std::u16string texts[] = {
      u"Ala \xD800 ma kota.",
      u"Ala \xD800x ma kota.",
      u"Ala \xDC00 ma kota.",
      u"Ala \U0001F642 ma kota.",
  };
  auto engine = Make<CSapi5Voice>("null:fast");
  ASSERT_EQ(engine->SelectVoice(EspeakVoice("Polish")), 0);
  int cookie = 0;
  for (const std::u16string& text : texts) {
    ++cookie;
    SCOPED_TRACE(cookie);
    ASSERT_EQ(engine->Speak(&text, kSpeakAsync, cookie), 0);
    ASSERT_TRUE(sink_.WaitForDone(cookie));
    bool last = false;
    for (const RecordedEvent& e : sink_.Events()) {
      if (e.type != kSpeechWord || e.cookie != cookie || e.offset <= 4) continue;
      // The further words of the name espeak-ng reads for an emoji are marked
      // on the blank after it.
      if (text[size_t(e.offset)] == u' ') continue;
      const std::u16string word = text.substr(size_t(e.offset), size_t(std::max(0, e.length)));
      EXPECT_EQ(text[size_t(e.offset) - 1], u' ') << "a word starts at " << e.offset;
      EXPECT_TRUE(word == u"ma" || word == u"kota") << e.offset << "/" << e.length;
      last = last || (word == u"kota" && size_t(e.offset) == text.find(u"kota"));
    }
    EXPECT_TRUE(last) << "the last word is marked where it is";
  }
}

TEST_F(StandInTest, FliteReportsWordOffsetsWithoutLengths) {
  {
    auto engine = Make<CSapi4Voice>("file:" + Output());
    ASSERT_EQ(engine->GetVoiceCount(), 5);
    ASSERT_EQ(engine->SelectVoice(1), 0);  // kal16
    const std::u16string text = u"Hello  big world.";
    ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 8), 0);
    ASSERT_TRUE(sink_.WaitForDone(1));
  }
  EXPECT_EQ(sink_.Trace(), "0:8 2@0/-1:8 2@7/-1:8 2@11/-1:8 1:8");
  const plat::WavData wav = plat::ReadWavFile(Output());
  EXPECT_EQ(wav.format.sampleRate, 16000u);
  EXPECT_GT(WavRms(wav), 100.0);
}

// Flite's tokenizer overran its buffer once a word ended in about three
// hundred marks (brackets and quotes among them for these voices).
TEST_F(StandInTest, FliteSpeaksWordsEndingInHundredsOfMarks) {
  const std::u16string text = u"Hello" + std::u16string(400, u')') + u" big" + std::u16string(400, u'.') +
                              u" world" + std::u16string(400, u'"');
  {
    auto engine = Make<CSapi4Voice>("file:" + Output());
    ASSERT_EQ(engine->SelectVoice(1), 0);  // kal16
    ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 9), 0);
    ASSERT_TRUE(sink_.WaitForDone(1));
  }
  EXPECT_EQ(sink_.Trace(), "0:9 2@0/-1:9 2@406/-1:9 2@810/-1:9 1:9");
  EXPECT_GT(WavRms(plat::ReadWavFile(Output())), 100.0);
}

// The stop and file output are checked with the other engines'
// (every_engine_test.cpp).
TEST_F(StandInTest, FliteLoadsAVoiceLibraryWhenTheVoiceIsFirstSelected) {
  // The libraries of Flite's voices mapped into this process (each test
  // case runs in a process of its own).
  auto mapped = [] {
    std::string maps, voices;
    EXPECT_TRUE(plat::ReadWholeFile("/proc/self/maps", maps));
    for (const char* name : {"kal.so", "kal16.so", "slt.so", "rms.so", "awb.so"})
      if (maps.find(std::string("libflite_cmu_us_") + name) != std::string::npos) voices += name;
    return voices;
  };
  EXPECT_EQ(mapped(), "") << "no voice library at the start";
  auto engine = Make<CSapi4Voice>("null:fast");
  EXPECT_EQ(engine->GetVoiceCount(), 5);
  EXPECT_EQ(mapped(), "") << "listing the voices loads none";
  ASSERT_EQ(engine->SelectVoice(2), 0);
  EXPECT_EQ(mapped(), "slt.so");
  ASSERT_EQ(engine->SpeakToFile(u"Three words here.", plat::Utf8ToU16(Output()).c_str(), 0, 0.f), 0);
  EXPECT_GT(plat::ReadWavFile(Output()).samples.size(), 8000u);
}

TEST_F(StandInTest, ParametersOutOfTheirRangesAreRefused) {
  auto engine = Make<CSapi4Voice>("null:fast");
  ASSERT_EQ(engine->SelectVoice(1), 0);
  EXPECT_EQ(engine->SetParam(kParamSpeed, 11), -1);
  EXPECT_EQ(engine->SetParam(kParamVolume, 101), -1);
}

TEST_F(StandInTest, SpeakingWhileAnotherEngineWritesFilesKeepsBothIntact) {
  // The speaking thread and a speak-to-file worker use one espeak-ng (and
  // one Flite) at once; each keeps its own words and audio.
  auto speaking = Make<CSapi5Voice>("file:" + Output());
  ASSERT_EQ(speaking->SelectVoice(EspeakVoice("Polish")), 0);
  std::thread writer([&] {
    CSapi5Voice espeak(nullptr, "null:fast");
    CSapi4Voice flite(nullptr, "null:fast");
    ASSERT_EQ(
        espeak.SelectVoice(EspeakVoice("English (America)") >= 0 ? EspeakVoice("English (America)") : 0), 0);
    ASSERT_EQ(flite.SelectVoice(0), 0);
    for (int i = 0; i < 3; ++i) {
      const std::string e = scratch_ / ("e" + std::to_string(i) + ".wav");
      const std::string f = scratch_ / ("f" + std::to_string(i) + ".wav");
      ASSERT_EQ(espeak.SpeakToFile(u"Another text for a file.", plat::Utf8ToU16(e).c_str(), 0, 0.f), 0);
      ASSERT_EQ(flite.SpeakToFile(u"Another text for a file.", plat::Utf8ToU16(f).c_str(), 0, 0.f), 0);
      EXPECT_GT(WavRms(plat::ReadWavFile(e)), 100.0);
      EXPECT_GT(WavRms(plat::ReadWavFile(f)), 100.0);
    }
  });
  const std::u16string text = u"Ala ma kota.";
  for (int cookie = 1; cookie <= 3; ++cookie) ASSERT_EQ(speaking->Speak(&text, kSpeakAsync, cookie), 0);
  writer.join();
  ASSERT_TRUE(sink_.WaitForDone(3));
  EXPECT_EQ(
      sink_.Trace(),
      "0:1 2@0/3:1 2@4/2:1 2@7/4:1 1:1 0:2 2@0/3:2 2@4/2:2 2@7/4:2 1:2 0:3 2@0/3:3 2@4/2:3 2@7/4:3 1:3");
}

TEST(FliteText, KeepsOneByteForEachUnit) { EXPECT_EQ(FliteText(u"Żółć ma€x"), "Zolc ma x"); }

TEST(FlitePhrases, CutAtPhraseMarksAndLongRunsAndCoverTheText) {
  const struct {
    const char* text;
    size_t maxChars;
    std::vector<std::string> pieces;
  } cases[] = {
      {"Hello big world.", 100, {"Hello big world."}},
      {"A, b; c: d.", 100, {"A,", " b;", " c:", " d."}},
      {"1,5 and a,b", 100, {"1,5 and a,b"}},      // a mark inside a word cuts nothing
      {"one, two, .", 100, {"one,", " two, ."}},  // a wordless tail goes with its phrase
      {" , word", 100, {" , word"}},              // and a wordless head with the next
      {"aaaa bbbb cccc dddd", 10, {"aaaa bbbb", " cccc dddd"}},
      {"abcdefghijklmn op", 5, {"abcdefghijklmn", " op"}},  // no blank to cut at in time
      {"razem,  powoli", 100, {"razem,", "  powoli"}},
      {"", 100, {""}},
      {"   ", 100, {"   "}},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    std::vector<std::string> pieces;
    size_t next = 0;
    for (const FlitePhrase& p : FlitePhrases(text, c.maxChars)) {
      EXPECT_EQ(p.offset, next) << text << ": the pieces follow each other";
      next = p.offset + p.length;
      pieces.push_back(text.substr(p.offset, p.length));
    }
    EXPECT_EQ(next, text.size()) << text;
    EXPECT_EQ(pieces, c.pieces) << text;
  }
}

// A document's line of 70,000 dashes between two words is spoken by a
// Flite voice on its engine's thread: the words around it are heard where
// they stand, where Flite's token to words once called itself for every
// dash until the thread's stack ran out and the reader crashed.
TEST_F(StandInTest, HostileLongRunOfSymbolsIsSpokenAroundByFlite) {
  auto engine = Make<CSapi4Voice>("file:" + Output());
  ASSERT_EQ(engine->SelectVoice(0), 0);  // kal
  const std::u16string text = u"Before " + std::u16string(70000, u'-') + u" after.";
  ASSERT_EQ(engine->Speak(&text, kSpeakAsync, 5), 0);
  // Seconds of synthesis, which a sanitised build does several times slower.
  ASSERT_TRUE(sink_.WaitForDone(1, int(plat::test::kEventDeadlineMs * plat::test::kSanitizerSlowdown)));
  EXPECT_EQ(sink_.Trace(), "0:5 2@0/-1:5 2@70008/-1:5 1:5");
  EXPECT_GT(plat::ReadWavFile(Output()).samples.size(), 8000u / 2);
}

TEST_F(StandInTest, FliteWordOffsetsAndAudioRunOnAcrossPhrases) {
  // Two phrases made one after the other: the second's words keep their
  // places in the text and come after the first phrase's audio.
  auto engine = Make<CSapi4Voice>("null:fast");
  ASSERT_EQ(engine->SelectVoice(0), 0);  // kal
  const std::u16string one = u"Hello big world,", both = one + u" and good night.";
  const std::u16string path = plat::Utf8ToU16(Output());
  ASSERT_EQ(engine->SpeakToFile(one, path.c_str(), 0, 0.f), 0);
  const size_t first = plat::ReadWavFile(Output()).samples.size() / 2;
  ASSERT_EQ(engine->SpeakToFile(both, path.c_str(), 0, 0.f), 0);
  const size_t whole = plat::ReadWavFile(Output()).samples.size() / 2;
  EXPECT_GT(whole, first + 8000 / 2) << "the second phrase follows the first";
  {
    auto speaking = Make<CSapi4Voice>("file:" + Output());
    ASSERT_EQ(speaking->SelectVoice(0), 0);
    ASSERT_EQ(speaking->Speak(&both, kSpeakAsync, 4), 0);
    ASSERT_TRUE(sink_.WaitForDone(1));
  }
  EXPECT_EQ(sink_.Trace(), "0:4 2@0/-1:4 2@6/-1:4 2@10/-1:4 2@17/-1:4 2@21/-1:4 2@26/-1:4 1:4");
  uint64_t last = 0;
  for (const RecordedEvent& e : sink_.Events())
    if (e.type == 2) {
      EXPECT_GE(e.played, last);
      last = e.played;
    }
}

}  // namespace
