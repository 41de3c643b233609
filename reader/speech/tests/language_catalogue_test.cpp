// The language of every voice, voices grouped by language with their
// defaults, and the dictionary that follows the selected voice; voices come
// from a real voice directory over fake engines (2 own, 3 SAPI 5, 1 SAPI 4).
#include <gtest/gtest.h>

#include "fake_engines.h"
#include "language_rows.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/language_voices.h"
#include "speech_fixture.h"

namespace {

const int kHr = Row(u"hr"), kSr = Row(u"sr");

// Voice numbers run through the engines in turn: 0 Torvin (Polish) and 1 Sorelle (English) are own
// voices, 2 Anna (Polish), 3 Bob (English) and 4 Cleo (no language id) are SAPI 5, and 5 Zed (id
// 0x41A) is SAPI 4. The bare numbers in the tests below depend on that order, so a voice added to
// the fake engines shifts them.
class LanguageCatalogueTest : public SpeechFixture {
 protected:
  // Declared before the registry because the fake engines keep a pointer to it and still write
  // "deleted" into it from their destructors. Members are destroyed in reverse order, so the log
  // outlives them.
  FakeEngineLog log;
  VoiceRegistry registry{FakeEnginesTwoThreeOne(&log)};
  VoiceDirectory dir{registry};
  CLanguageManager manager{env};

  void WriteCatalogue(const std::string& entries) {
    WriteFile(ProgramFile("synth_lang.xml"), std::string(kDecl) + "<synths>" + entries + "</synths>\n");
  }
  // Builds from the config as it stands at the call, so a second call shows what an earlier step
  // really stored.
  CLanguageVoices Built() {
    CLanguageVoices voices;
    voices.Build(&dir, manager, &config);
    return voices;
  }
  // Drops the call's return value: a language without voices simply gives an empty list, and then
  // the default must not be relied on.
  static std::vector<int> Of(const CLanguageVoices& v, int language, int* def = nullptr) {
    std::vector<int> out;
    v.GetVoicesOfLanguage(language, &out, def);
    return out;
  }
};

// The sources are added from the weakest to the strongest, so each group of cases shows the new
// source overriding the ones already there.
TEST_F(LanguageCatalogueTest, DetectionOrderUserCatalogueVoiceIdInterface) {
  struct Case {
    const char* why;
    int voice;
    int language;
    int how;
  };
  auto check = [this](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      int how = 0;
      EXPECT_EQ(manager.DetectVoiceLanguage(&dir, c.voice, &how), c.language) << c.why;
      EXPECT_EQ(how, c.how) << c.why;
    }
  };
  // Cleo (4) has language id 0, which counts as no id, so she falls through to the interface
  // language just as voice -1 does.
  check({{"no voice: the interface language", -1, kPl, kByUiLanguage},
         {"no id: the interface language", 4, kPl, kByUiLanguage},
         {"id 0x41A and nothing else is croatian", 5, kHr, kByVoiceId},
         {"id 0x409", 3, kEn, kByVoiceId}});

  // The catalogue appears while the reader runs: a failed load is retried.
  WriteCatalogue(
      "<synth vendor=\"old vendor\" voice=\"ZED\" lang=\"sr\"/>"
      "<synth vendor=\"Other Vendor\" voice=\"Anna\" lang=\"qq\"/>"
      "<synth vendor=\"Other Vendor\" voice=\"Anna\" lang=\"de\"/>");
  // Anna has two catalogue entries. The first says "qq", which the table lacks, and it ends the
  // catalogue search: the later "de" is not tried and her own id 0x415 gives Polish.
  check({{"catalogue, case ignored", 5, kSr, kByCatalogue},
         {"the first catalogue entry decides, even with an unknown code", 2, kPl, kByVoiceId}});

  // Vendor and voice are stored in another case than the engine reports (Other Vendor, Bob), so
  // the match has to ignore case. Zed's "nope" is in no table row, so his catalogue entry "sr"
  // still decides.
  SetUserVoiceLanguage(&config, u"OTHER VENDOR", u"bob", u"de");
  SetUserVoiceLanguage(&config, u"Old Vendor", u"Zed", u"nope");
  check({{"the user's assignment comes first", 3, kDe, kByUser},
         {"an assignment with an unknown code is passed over", 5, kSr, kByCatalogue}});

  // Changed after the manager was built and used: the interface language has to be read at each
  // detection. An unknown code gives -1, yet the source is still reported as the interface
  // language.
  uiCode = u"xx";
  check({{"interface language missing from the table", 4, -1, kByUiLanguage}});
}

TEST_F(LanguageCatalogueTest, UserAssignmentsAreUpdatedInPlace) {
  SetUserVoiceLanguage(&config, u"V", u"One", u"pl");
  // Same vendor and voice as the line before but for case, so this replaces "pl" with "en" instead
  // of adding an entry; with "Two" that leaves two children, not three.
  SetUserVoiceLanguage(&config, u"v", u"ONE", u"en");
  SetUserVoiceLanguage(&config, u"V", u"Two", u"de");
  XmlConfigElement data = config.GetRoot().GetElement(u"synthData", false);
  ASSERT_EQ(data.GetChildCount(), 2);
  std::u16string code;
  ASSERT_TRUE(LookupUserVoiceLanguage(&config, u"V", u"one", code));
  EXPECT_EQ(code, u"en");
  EXPECT_EQ(data.GetChild(1).GetName(), u"synth");
  EXPECT_FALSE(LookupUserVoiceLanguage(&config, u"V", u"Three", code));
}

TEST_F(LanguageCatalogueTest, MakersVoicesFirstAndDefaultsPerLanguage) {
  CLanguageVoices voices = Built();
  std::vector<int> languages;
  EXPECT_EQ(voices.GetLanguages(&languages), 3);
  // Languages do not come in the order of their voices: voice 0 is Polish, yet Polish is last.
  EXPECT_EQ(languages, (std::vector<int>{kEn, kHr, kPl}));
  int def = -1;
  // Torvin ("Tarn Software") and Sorelle ("TARN SOFTWARE Ltd") are the maker's.
  EXPECT_EQ(Of(voices, kPl, &def), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(def, 0);
  EXPECT_EQ(Of(voices, kEn, &def), (std::vector<int>{1, 3}));
  EXPECT_EQ(def, 1);
  EXPECT_EQ(Of(voices, kDe), std::vector<int>{});
  std::vector<int> all;
  EXPECT_EQ(voices.GetAllVoices(&all), 6);
  EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  CVoiceDescription d;
  int language = -1;
  ASSERT_TRUE(voices.GetVoice(5, &d, &language));
  EXPECT_EQ(d.name, u"Zed");
  EXPECT_EQ(language, kHr);
  EXPECT_FALSE(voices.GetVoice(6, &d, &language));
  // A default must be a voice of that very language. Voice 0 is Polish, so English refuses it, and
  // German has no voices at all.
  EXPECT_FALSE(voices.SetDefaultVoice(kEn, 0));
  EXPECT_FALSE(voices.SetDefaultVoice(kDe, 0));
}

TEST_F(LanguageCatalogueTest, AVoiceOfALanguageTheTableLacksHasNoneAndIsListedApart) {
  // A Welsh voice (an engine's unlisted id) beside voices the reader knows
  // and one that names no language at all.
  FakeEngineLog own;
  VoiceEngineFactories engines;
  // Here the numbers are 0 Ala, 1 Welsh, 2 Polish and 3 Cleo. Both factories write to the one
  // local log, which is declared first so that it outlives the engines.
  engines.own = FakeFactory("own", {{u"Kalemo 1.4 - Voice_Ala", u"Ala", u"Tarn Software", 0}}, &own);
  engines.sapi5 = FakeFactory("sapi5",
                              {{u"Welsh - cy", u"Welsh", u"eSpeak NG", int(kLangIdUnlisted)},
                               {u"Polish - pl", u"Polish", u"eSpeak NG", 0x415},
                               {u"Cleo", u"Cleo", u"Third", 0}},
                              &own);
  VoiceRegistry mixed{engines};
  VoiceDirectory mixedDir{mixed};
  // English is chosen so that a wrong fallback would show: Welsh would then turn up in the English
  // list beside Ala and Cleo, the two voices that name no language.
  uiCode = u"en";
  int how = 0;
  EXPECT_EQ(manager.DetectVoiceLanguage(&mixedDir, 1, &how), -1);
  EXPECT_EQ(how, kByVoiceId) << "the voice's own id decides, not the interface language";
  EXPECT_EQ(manager.DetectVoiceLanguage(&mixedDir, 3, &how), kEn);
  EXPECT_EQ(how, kByUiLanguage) << "a voice that names no language still reads the interface's";

  CLanguageVoices voices;
  voices.Build(&mixedDir, manager, &config);
  std::vector<int> languages, none, all;
  voices.GetLanguages(&languages);
  EXPECT_EQ(languages, (std::vector<int>{kEn, kPl}));
  EXPECT_EQ(Of(voices, kEn), (std::vector<int>{0, 3})) << "Welsh is not listed under the interface language";
  EXPECT_EQ(voices.GetVoicesWithoutLanguage(&none), 1);
  EXPECT_EQ(none, std::vector<int>{1});
  EXPECT_EQ(voices.GetAllVoices(&all), 4);
  EXPECT_EQ(all.back(), 1) << "every voice can still be chosen, the ones without a language last";
}

TEST_F(LanguageCatalogueTest, SavedDefaultsWinWhileTheirVoiceExists) {
  // One entry for each case: a match that differs only in case, a voice that is not installed, a
  // code the table lacks, and an entry without its "name".
  ASSERT_TRUE(config.ParseWide(
      u"<config><langData>"
      u"<language abbr=\"EN\"><defaultSynth vendor=\"other vendor\" voice=\"BOB\" name=\"bob - "
      u"english\"/></language>"
      u"<language abbr=\"pl\"><defaultSynth vendor=\"Gone\" voice=\"Gone\" name=\"Gone\"/></language>"
      u"<language abbr=\"qq\"><defaultSynth vendor=\"a\" voice=\"b\" name=\"c\"/></language>"
      u"<language abbr=\"hr\"><defaultSynth vendor=\"a\" voice=\"b\"/></language>"
      u"</langData></config>"));
  CLanguageVoices voices = Built();
  int def = -1;
  EXPECT_TRUE(voices.GetDefaultVoice(kEn, &def));
  EXPECT_EQ(def, 3);
  EXPECT_TRUE(voices.GetDefaultVoice(kPl, &def));
  EXPECT_EQ(def, 0);  // the saved one is no longer installed
  std::map<int, CLanguageVoices::SavedDefaultVoice> saved;
  // Loading does not check that the voice is installed: the Polish entry for "Gone" still counts,
  // beside the English one. It is set aside only when a default is picked for the list.
  EXPECT_TRUE(voices.LoadDefaults(&config, saved));
  EXPECT_EQ(saved.size(), 2u);  // unknown code and incomplete entry ignored

  // Saving writes every language's default; building again finds them.
  ASSERT_TRUE(voices.SetDefaultVoice(kPl, 4));
  voices.SaveDefaults(&config);
  XmlConfigElement data = config.GetRoot().GetElement(u"langData", false);
  // One entry for each language that has voices (English, Croatian, Polish), in that order, so
  // child 2 is Polish. The old "qq" entry is gone.
  ASSERT_EQ(data.GetChildCount(), 3);
  std::u16string text;
  EXPECT_TRUE(data.GetChild(2).GetString(u"abbr", &text));
  EXPECT_EQ(text, u"pl");
  EXPECT_TRUE(data.GetChild(2).GetElement(u"defaultSynth", false).GetString(u"name", &text));
  EXPECT_EQ(text, u"Cleo");
  CLanguageVoices again = Built();
  EXPECT_TRUE(again.GetDefaultVoice(kPl, &def));
  EXPECT_EQ(def, 4);
  EXPECT_TRUE(again.GetDefaultVoice(kEn, &def));
  EXPECT_EQ(def, 3);
}

TEST_F(LanguageCatalogueTest, MovingVoicesFollowsTheDefaultRules) {
  struct Step {
    const char* why;
    int voice, language;
    std::vector<int> from;  // the old language's list afterwards
    int fromDefault;        // its default voice, -1 when the list is gone
    std::vector<int> to;
  };
  // The steps run on one catalogue and build on each other: the third moves voice 4 back out of
  // German, where the second put it.
  const Step steps[] = {
      {"removing the default makes the next voice the default", 0, kHr, {2, 4}, 2, {0, 5}},
      {"a default that was last becomes the new last", 4, kDe, {2}, 2, {4}},
      {"an emptied list is removed", 4, kPl, {}, -1, {2, 4}},
  };
  CLanguageVoices voices = Built();
  // The language each step's voice leaves.
  int origin[] = {kPl, kPl, kDe};
  ASSERT_TRUE(voices.SetDefaultVoice(kPl, 0));
  for (int i = 0; i < 3; ++i) {
    const Step& s = steps[i];
    if (i == 1) {
      // Makes the last voice of {2, 4} the default, so its removal leaves no next voice to take
      // over and the default has to fall back to 2.
      ASSERT_TRUE(voices.SetDefaultVoice(kPl, 4));
    }
    EXPECT_TRUE(voices.MoveVoice(s.voice, s.language)) << s.why;
    int def = -1;
    EXPECT_EQ(Of(voices, origin[i], &def), s.from) << s.why;
    // When the old list is gone there is no default to compare, so the check is skipped by
    // comparing -1 with itself.
    EXPECT_EQ(s.fromDefault == -1 ? -1 : def, s.fromDefault) << s.why;
    EXPECT_EQ(Of(voices, s.language, &def), s.to) << s.why;
    EXPECT_EQ(def, s.voice) << s.why;  // the moved voice is the new default
    int language = -1;
    voices.GetVoice(s.voice, nullptr, &language);
    EXPECT_EQ(language, s.language);
  }
  std::vector<int> languages;
  voices.GetLanguages(&languages);
  // German came into being in step two and vanished with its only voice in step three.
  EXPECT_EQ(languages, (std::vector<int>{kEn, kHr, kPl}));
}

TEST_F(LanguageCatalogueTest, MergeMovesWithoutTakingTheDefault) {
  CLanguageVoices voices = Built();
  ASSERT_TRUE(voices.SetDefaultVoice(kPl, 2));
  // Pairs of voice and language. Voice 0 is Polish already, so its pair changes nothing; 3 and 1
  // arrive out of order, yet the list ends up sorted. Unlike MoveVoice, a merged voice does not
  // become the default: 2 keeps that, though its place in the list shifts from second to third.
  voices.MergeDefaults({{3, kPl}, {1, kPl}, {0, kPl}});
  int def = -1;
  EXPECT_EQ(Of(voices, kPl, &def), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(def, 2);  // the default stays on its voice as the list reorders
  EXPECT_EQ(Of(voices, kEn), std::vector<int>{});

  CLanguageVoices copy;
  copy.Assign(voices);
  EXPECT_EQ(copy.GetVoiceCount(), 6);
  EXPECT_EQ(Of(copy, kPl), (std::vector<int>{0, 1, 2, 3, 4}));
  copy.Clear();
  EXPECT_EQ(copy.GetVoiceCount(), 0);
  EXPECT_EQ(copy.GetLanguages(nullptr), 0);
}

TEST_F(LanguageCatalogueTest, UsersLanguageChoiceIsStoredAndMovesTheVoice) {
  CLanguageVoices voices = Built();
  // Does two things at once: writes the choice to the config under the voice's vendor and name,
  // and moves the voice in the catalogue given, where it becomes the German default.
  SetVoiceLanguage(manager, &dir, voices, 4, kDe);
  std::u16string code;
  ASSERT_TRUE(LookupUserVoiceLanguage(&config, u"Third", u"Cleo", code));
  EXPECT_EQ(code, u"de");
  int def = -1;
  EXPECT_EQ(Of(voices, kDe, &def), std::vector<int>{4});
  EXPECT_EQ(def, 4);
  // No voice is selected, so nothing may be stored: the count stays at Cleo's one entry.
  SetVoiceLanguage(manager, &dir, voices, -1, kEn);
  EXPECT_EQ(config.GetRoot().GetElement(u"synthData", false).GetChildCount(), 1);
  // A fresh catalogue now finds the user's choice first.
  EXPECT_EQ(Of(Built(), kDe), std::vector<int>{4});
}

TEST_F(LanguageCatalogueTest, CurrentVoiceIsSavedByDescriptionAndFoundExactly) {
  CLanguageVoices voices = Built();
  SaveCurrentVoice(&config, voices);  // no "synth": nothing happens
  EXPECT_FALSE(config.GetRoot().GetElement(u"synth", false).IsValid());
  XmlConfigElement synth = config.GetRoot().GetElement(u"synth", true);
  // Voices end at 5, so 6 is the first number past them and must leave no "synthName" behind.
  synth.SetInt(u"no", 6);
  SaveCurrentVoice(&config, voices);  // not a voice
  EXPECT_FALSE(synth.GetElement(u"synthName", false).IsValid());
  synth.SetInt(u"no", 3);
  SaveCurrentVoice(&config, voices);
  int voice = -1;
  ASSERT_TRUE(LoadCurrentVoice(&config, voices, &voice));
  EXPECT_EQ(voice, 3);
  // The catalogue, the user's assignments and the saved defaults match in any case; the current
  // voice does not, so "BOB" no longer finds Bob.
  synth.GetElement(u"synthName", false).SetString(u"voice", u"BOB");
  EXPECT_FALSE(LoadCurrentVoice(&config, voices, &voice));  // case counts here
}

TEST_F(LanguageCatalogueTest, SelectingAVoiceSwitchesTheDictionary) {
  // The builder is given pointers to these three, so they are declared before it and outlive it.
  CDictionarySet set;
  std::vector<std::u16string> abbreviations;
  std::vector<DictRule> words;
  CDictionaryBuilder builder(&manager, &set, &abbreviations, &words);
  manager.SetBuilder(&builder);
  WriteFile(UserDictionary("pl"),
            std::string(kDecl) + "<dictionary><words><word from=\"kot\" to=\"cat\"/></words></dictionary>\n");
  WriteFile(
      UserDictionary("en"),
      std::string(kDecl) + "<dictionary><words><word from=\"cat\" to=\"kitty\"/></words></dictionary>\n");
  manager.OnVoiceSelected(&dir, 2, true);  // Anna, Polish
  EXPECT_EQ(manager.GetLanguage(), kPl);
  // Only the Polish rule is at work: "kot" becomes "cat", and neither "cat" goes on to "kitty".
  EXPECT_EQ(ApplyDictionary(set, u"kot cat")->final.text, u"cat cat");
  manager.OnVoiceSelected(&dir, 3, true);  // Bob, English
  EXPECT_EQ(manager.GetLanguage(), kEn);
  // The Polish rules must be gone, not added to: had they stayed, "kot" would not come through
  // unchanged.
  EXPECT_EQ(ApplyDictionary(set, u"kot cat")->final.text, u"kot kitty");
  EXPECT_EQ(manager.LoadedDictionaryPath(), UserDictionary("en"));
}

}  // namespace
