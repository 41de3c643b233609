#include "reader/speech/voices/voice_directory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_engines.h"

namespace {

class VoiceDirectoryTest : public ::testing::Test {
 protected:
  FakeEngineLog log;
  VoiceRegistry registry{FakeEnginesTwoThreeOne(&log)};

  bool Called(const std::string& call) const {
    return std::find(log.calls.begin(), log.calls.end(), call) != log.calls.end();
  }

  // The same engines, but the own engine's one voice cannot be loaded.
  VoiceEngineFactories OwnVoiceFailsToLoad() {
    VoiceEngineFactories engines = FakeEnginesTwoThreeOne(&log);
    engines.own = [this](CTTSCallback*) {
      auto e = std::make_unique<FakeEngine>("own", std::vector<FakeVoice>{{u"D", u"N", u"V", 0}}, &log);
      e->failSelect_ = true;
      return e;
    };
    return engines;
  }
};

TEST_F(VoiceDirectoryTest, OneNumberingOwnThenSapi5ThenSapi4) {
  VoiceDirectory dir(registry);
  EXPECT_EQ(dir.GetVoiceCount(), 6);
  EXPECT_EQ(registry.OwnCount(), 2);
  EXPECT_EQ(registry.Sapi5Count(), 3);
  EXPECT_EQ(registry.Sapi4Count(), 1);

  struct Case {
    int index;
    int result;
    const char* selected;  // the engine call that must have been made
  };
  const Case cases[] = {
      {1, 0, "own select 1"},
      {4, 0, "sapi5 select 2"},
      {5, 0, "sapi4 select 0"},
      {2, 0, "sapi5 select 0"},
  };
  for (const Case& c : cases) {
    log.calls.clear();
    EXPECT_EQ(dir.SelectVoice(c.index), c.result) << c.index;
    EXPECT_TRUE(Called(c.selected)) << c.selected;
  }
  // Outside every range: -1, and the engine in use stays, stopped.
  log.calls.clear();
  EXPECT_EQ(dir.SelectVoice(6), -1);
  EXPECT_EQ(dir.SelectVoice(-1), -1);
  EXPECT_TRUE(Called("sapi5 stop"));
  EXPECT_FALSE(Called("sapi5 deleted"));
  EXPECT_NE(dir.Engine(), nullptr);
}

TEST_F(VoiceDirectoryTest, DescribesByRangeWithTheKindOfItsEngine) {
  VoiceDirectory dir(registry);
  struct Case {
    int index, type;
    const char16_t* name;
    int language;
  };
  const Case cases[] = {
      {0, kEngineOwn, u"Torvin", 0x415}, {3, kEngineSapi5, u"Bob", 0x409}, {5, kEngineSapi4, u"Zed", 0x41A}};
  for (const Case& c : cases) {
    int type = -1, language = 0, mask = 0;
    char16_t description[64], name[64], vendor[64];
    ASSERT_EQ(dir.DescribeVoice(c.index, &type, description, 64, name, 64, vendor, 64, &language, &mask), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(language, c.language);
  }
  EXPECT_EQ(dir.DescribeVoice(6, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(VoiceDirectoryTest, CacheIsFilledOnceAndSharedByDirectories) {
  VoiceDirectory first(registry);
  VoiceInfo info;
  ASSERT_EQ(first.GetVoiceRecord(2, &info), 0);
  EXPECT_EQ(std::u16string(info.name), u"Anna");
  EXPECT_EQ(info.engineType, kEngineSapi5);
  const int created = log.created;
  VoiceDirectory second(registry);
  ASSERT_EQ(second.GetVoiceRecord(5, &info), 0);
  EXPECT_EQ(std::u16string(info.vendor), u"Old Vendor");
  EXPECT_EQ(log.created, created);  // no engine was asked again
  EXPECT_EQ(second.GetVoiceRecord(6, &info), -1);
  EXPECT_EQ(second.GetVoiceRecord(-1, &info), -1);

  // Fields are cut to the size given and always terminated.
  char16_t name[4];
  int type = -1;
  ASSERT_EQ(second.GetVoiceInfo(1, &type, nullptr, 0, name, 4, nullptr, 0, nullptr), 0);
  EXPECT_EQ(std::u16string(name), u"Sor");
  EXPECT_EQ(type, kEngineOwn);
}

TEST_F(VoiceDirectoryTest, FailedSelectionKeepsThePreviousDescriptor) {
  VoiceDirectory dir(registry);
  EXPECT_EQ(registry.CurrentVoiceDescriptor(), "");
  ASSERT_EQ(dir.SelectVoice(3), 0);
  EXPECT_EQ(registry.CurrentVoiceDescriptor(), "2;Bob - English;Bob;Other Vendor;");
  EXPECT_EQ(dir.SelectVoice(7), -1);
  EXPECT_EQ(registry.CurrentVoiceDescriptor(), "2;Bob - English;Bob;Other Vendor;");

  // An engine that cannot load the voice: its result comes back as it is.
  VoiceRegistry failing(OwnVoiceFailsToLoad());
  VoiceDirectory other(failing);
  ASSERT_EQ(other.SelectVoice(1), 0);
  const std::string before = failing.CurrentVoiceDescriptor();
  EXPECT_EQ(other.SelectVoice(0), -2);
  EXPECT_EQ(failing.CurrentVoiceDescriptor(), before);
}

TEST_F(VoiceDirectoryTest, ForwardersNeedAnEngineAndPurgeStopsFirst) {
  VoiceDirectory dir(registry);
  EXPECT_EQ(dir.Speak(u"x", kSpeakAsync, 1), -1);
  EXPECT_EQ(dir.Stop(), -1);
  EXPECT_EQ(dir.GetParam(kParamVolume, 1), -1);
  ASSERT_EQ(dir.SelectVoice(0), 0);
  log.calls.clear();
  EXPECT_EQ(dir.Speak(u"hello", kSpeakAsync | kSpeakPurge, 7), 0);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0], "own stop");
  EXPECT_EQ(log.calls[1], "own speak hello 3 7");
  log.calls.clear();
  EXPECT_EQ(dir.Speak(u"again", kSpeakAsync, 8), 0);
  EXPECT_EQ(log.calls, std::vector<std::string>{"own speak again 1 8"});
  EXPECT_EQ(dir.SetParam(kParamVolume, 101), -1);  // the engine's own answer
  EXPECT_EQ(dir.GetParam(kParamVolume, 1), 100);
}

// The reader's speaking thread selects the voice of its settings when it
// starts, before its windows show, and loads it only when it first speaks.
TEST_F(VoiceDirectoryTest, AVoiceSelectedForFirstUseIsMadeWhenFirstNeededWithTheParametersSetMeanwhile) {
  VoiceDirectory dir(registry);
  ASSERT_EQ(dir.SelectVoice(0), 0);
  log.calls.clear();
  ASSERT_EQ(dir.SelectVoiceOnFirstUse(4), 0);
  EXPECT_TRUE(Called("own stop")) << "the engine in use stops at once";
  EXPECT_TRUE(Called("own deleted"));
  EXPECT_EQ(dir.SetParam(kParamSpeed, 11), -1);
  EXPECT_EQ(dir.SetParam(kParamVolume, 40), 0);
  EXPECT_EQ(dir.SetParam(kParamSpeed, -3), 0);
  EXPECT_EQ(dir.SetParam(kParamVolume, 60), 0);
  EXPECT_EQ(dir.Stop(), 0);
  EXPECT_EQ(dir.WaitUntilDone(), 0);
  for (const std::string& call : log.calls) EXPECT_EQ(call.rfind("sapi5", 0), std::string::npos) << call;
  EXPECT_EQ(registry.CurrentVoiceDescriptor().substr(0, 2), "0;") << "not selected yet";

  // The first text makes the engine, selects the voice, gives it the
  // parameters in their order and speaks.
  EXPECT_EQ(dir.Speak(u"hi", kSpeakAsync, 5), 0);
  std::vector<std::string> sapi5;
  for (const std::string& call : log.calls)
    if (call.rfind("sapi5 ", 0) == 0 && call != "sapi5 deleted") sapi5.push_back(call);
  EXPECT_EQ(sapi5, (std::vector<std::string>{"sapi5 select 2", "sapi5 param 1 40", "sapi5 param 2 -3",
                                             "sapi5 param 1 60", "sapi5 speak hi 1 5"}));
  EXPECT_EQ(registry.CurrentVoiceDescriptor(), "2;Cleo;Cleo;Third;");
  log.calls.clear();
  EXPECT_EQ(dir.Speak(u"again", kSpeakAsync, 6), 0);
  EXPECT_EQ(log.calls, std::vector<std::string>{"sapi5 speak again 1 6"}) << "made once";
  EXPECT_EQ(dir.SelectVoiceOnFirstUse(6), -1);
  EXPECT_FALSE(dir.VoiceWaiting());

  // A voice that cannot be loaded when it is first needed: no engine.
  VoiceRegistry failing(OwnVoiceFailsToLoad());
  VoiceDirectory other(failing);
  ASSERT_EQ(other.SelectVoiceOnFirstUse(0), 0);
  EXPECT_EQ(other.Speak(u"x", kSpeakAsync, 1), -1);
  EXPECT_EQ(other.Engine(), nullptr);
  EXPECT_EQ(other.Stop(), -1);
}

// A speak-to-file job of its own speaks one voice: selecting an own voice,
// reading its record and describing it must not make an engine of another
// kind (espeak-ng's start reads its whole data folder), while the numbering
// stays the one of every kind counted.
TEST_F(VoiceDirectoryTest, CountingEachKindWhenNeededLeavesTheOtherKindsOfAnOwnVoiceAlone) {
  registry.CountEachKindWhenNeeded();
  VoiceDirectory dir(registry);
  EXPECT_EQ(log.created, 0) << "a directory counts nothing when made";
  ASSERT_EQ(dir.SelectVoice(1), 0);
  VoiceInfo info;
  ASSERT_TRUE(dir.ReadVoiceRecord(1, &info));
  EXPECT_EQ(std::u16string(info.name), u"Sorelle");
  EXPECT_EQ(info.languageId, 0x409);
  EXPECT_EQ(info.engineType, kEngineOwn);
  int type = -1;
  char16_t name[64];
  ASSERT_EQ(dir.DescribeVoice(0, &type, nullptr, 0, name, 64, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(std::u16string(name), u"Torvin");
  EXPECT_EQ(registry.CurrentVoiceDescriptor(), "0;Lectavo 1.4;Sorelle;TARN SOFTWARE Ltd;");
  for (const std::string& call : log.calls)
    EXPECT_EQ(call.rfind("own ", 0), 0u) << "an engine of another kind was made: " << call;
  const int ownEngines = log.created;
  ASSERT_TRUE(dir.ReadVoiceRecord(1, &info));
  EXPECT_EQ(log.created, ownEngines) << "a voice is described once";

  // The other kinds are counted when an index reaches them, in their order.
  log.calls.clear();
  EXPECT_FALSE(dir.ReadVoiceRecord(6, &info));
  EXPECT_TRUE(Called("sapi5 deleted"));
  EXPECT_TRUE(Called("sapi4 deleted"));
  ASSERT_EQ(dir.SelectVoice(4), 0);
  EXPECT_TRUE(Called("sapi5 select 2"));
  EXPECT_EQ(registry.CurrentVoiceDescriptor(), "2;Cleo;Cleo;Third;");
  EXPECT_EQ(dir.GetVoiceCount(), 6);
  // The cache filled afterwards holds the voice described alone, as described.
  ASSERT_EQ(dir.GetVoiceRecord(1, &info), 0);
  EXPECT_EQ(std::u16string(info.vendor), u"TARN SOFTWARE Ltd");
  ASSERT_EQ(dir.GetVoiceRecord(5, &info), 0);
  EXPECT_EQ(std::u16string(info.name), u"Zed");
  EXPECT_EQ(info.engineType, kEngineSapi4);

  // Made the usual way, a directory counts every kind at once.
  FakeEngineLog other;
  VoiceRegistry counting(FakeEnginesTwoThreeOne(&other));
  VoiceDirectory eager(counting);
  EXPECT_EQ(other.created, 3);
}

TEST(VoiceRegistry, ThrowingSapi5CountsNoneAndSaysSo) {
  FakeEngineLog log;
  VoiceEngineFactories engines = FakeEnginesTwoThreeOne(&log);
  engines.sapi5 = [](CTTSCallback*) -> std::unique_ptr<CUniVoice> { throw std::runtime_error("no SAPI 5"); };
  VoiceRegistry registry(engines);
  VoiceDirectory dir(registry);
  EXPECT_TRUE(registry.Sapi5Failed());
  EXPECT_EQ(dir.GetVoiceCount(), 3);
  EXPECT_EQ(dir.SelectVoice(2), 0);  // now the SAPI 4 voice
  EXPECT_EQ(registry.CurrentVoiceDescriptor().substr(0, 2), "1;");
}

}  // namespace
