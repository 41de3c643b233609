// How the voice and language choosers name and order what they list: the
// languages by their names in the interface's language pack (the staged
// English and Polish packs), or the table's tidied English name where a
// pack has none; the languages with voices ahead of the others, each group
// by name; the builds of one voice told apart; and the language id an
// espeak-ng voice's language gives.
#include "reader/speech/voices/language_names.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/text.h"
#include "reader/core/testing/language.h"
#include "reader/speech/engines/espeak_engine.h"
#include "reader/speech/tests/language_rows.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/voice_info.h"

namespace {

const int kLv = Row(u"lv"), kFr = Row(u"fr"), kBn = Row(u"bn"), kZh = Row(u"zh"), kNo = Row(u"no"),
          kHy = Row(u"hy");

std::vector<std::u16string> ShownNames(const std::vector<int>& languages) {
  std::vector<std::u16string> names;
  for (int language : languages) names.push_back(LanguageShownName(language));
  return names;
}

TEST(LanguageNames, TheTablesEnglishNamesAreTidiedWhereNoPackNamesThem) {
  const struct {
    const char16_t *table, *shown;
  } cases[] = {{u"latvian;lettish", u"Latvian"},
               {u"bengali, bangla", u"Bengali"},
               {u"persian (farsi)", u"Persian"},
               {u"english", u"English"},
               {u"", u""}};
  for (const auto& c : cases) EXPECT_EQ(TidyEnglishName(c.table), c.shown) << plat::U16ToUtf8(c.table);
  // Without a pack every row shows its tidied table name; outside the table nothing.
  ASSERT_EQ(CurrentLanguagePack(), nullptr);
  EXPECT_EQ(LanguageShownName(kLv), u"Latvian");
  EXPECT_EQ(LanguageShownName(-1), u"");
  EXPECT_EQ(LanguageShownName(kLanguageCount), u"");
}

TEST(LanguageNames, EachPackNamesEveryLanguageOfTheTableOnce) {
  const struct {
    const char* pack;
    std::vector<std::pair<int, const char16_t*>> anchors;  // rows a shifted list would get wrong
  } packs[] = {
      {"english",
       {{0, u"Afrikaans"}, {kEn, u"English"}, {kLv, u"Latvian"}, {kPl, u"Polish"}, {kZh, u"Chinese"}}},
      {"polish",
       {{0, u"afrikaans"}, {kEn, u"angielski"}, {kLv, u"łotewski"}, {kPl, u"polski"}, {kZh, u"chiński"}}},
      {"romanian", {{kEn, u"engleză"}, {kPl, u"poloneză"}, {kZh, u"chineză"}}},
  };
  for (const auto& p : packs) {
    SCOPED_TRACE(p.pack);
    reader::test::ScopedLanguage language(LECTAVO_STAGE_LANG, p.pack);
    ASSERT_TRUE(language.ok());
    std::set<std::u16string> seen;
    for (int i = 0; i < kLanguageCount; ++i) {
      EXPECT_FALSE(LoadLanguageString(kStrLanguageNames + i).empty()) << "row " << i;
      EXPECT_TRUE(seen.insert(LanguageShownName(i)).second)
          << "two rows show as " << plat::U16ToUtf8(LanguageShownName(i));
    }
    for (const auto& [row, name] : p.anchors) EXPECT_EQ(LanguageShownName(row), name) << "row " << row;
  }
}

TEST(LanguageNames, ChoosersListLanguagesWithVoicesFirstEachGroupByName) {
  reader::test::ScopedLanguage english(LECTAVO_STAGE_LANG, "english");
  ASSERT_TRUE(english.ok());
  const std::set<int> voiced{kPl, kEn, kBn};
  const auto hasVoices = [&](int language) { return voiced.count(language) > 0; };
  // In the table's order of codes: bn de en fr lv pl.
  const std::vector<int> table{kBn, kDe, kEn, kFr, kLv, kPl};
  EXPECT_EQ(
      ShownNames(OrderForChooser(table, hasVoices)),
      (std::vector<std::u16string>{u"Bengali", u"English", u"Polish", u"French", u"German", u"Latvian"}));
  // The order of names is the caller's (the interface language's collation).
  const NameLess backwards = [](const std::u16string& a, const std::u16string& b) { return b < a; };
  EXPECT_EQ(
      ShownNames(OrderForChooser(table, hasVoices, backwards)),
      (std::vector<std::u16string>{u"Polish", u"English", u"Bengali", u"Latvian", u"German", u"French"}));
  // Without voices to put first, one list by name; letter case does not
  // order it.
  reader::test::ScopedLanguage polish(LECTAVO_STAGE_LANG, "polish");
  ASSERT_TRUE(polish.ok());
  EXPECT_EQ(ShownNames(OrderForChooser({kPl, kDe, kEn}, {})),
            (std::vector<std::u16string>{u"angielski", u"niemiecki", u"polski"}));
}

TEST(VoiceNames, VoicesThatShareANameShowWhatTellsThemApart) {
  const auto voice = [](const char16_t* name, const char16_t* description) {
    CVoiceDescription d;
    d.name = name;
    d.description = description;
    return d;
  };
  const struct {
    const char* why;
    std::vector<CVoiceDescription> voices;
    std::vector<std::u16string> shown;
  } cases[] = {
      {"two build lines of a voice: the versions",
       {voice(u"Sorelle", u"Kalemo 1.4 - Voice_Sorelle"), voice(u"Polish", u"eSpeak NG Polish - pl"),
        voice(u"Sorelle", u"Kalemo 1.3 - Voice_Sorelle13")},
       {u"Sorelle (1.4)", u"Polish", u"Sorelle (1.3)"}},
      {"one version in two libraries: the libraries",
       {voice(u"Lirae", u"Kalemo 1.3 - Voice_Lirae"), voice(u"Lirae", u"Kalemo 1.3 - Voice_Lirae13")},
       {u"Lirae (Voice_Lirae)", u"Lirae (Voice_Lirae13)"}},
      {"no single word tells three apart: the whole descriptions",
       {voice(u"Anna", u"A 1"), voice(u"Anna", u"A 2"), voice(u"anna", u"B 1")},
       {u"Anna (A 1)", u"Anna (A 2)", u"anna (B 1)"}},
      {"nothing tells them apart: their places",
       {voice(u"Zed", u"Mode Zed"), voice(u"Zed", u"Mode Zed")},
       {u"Zed (1)", u"Zed (2)"}},
      {"names alone, blanks around them dropped",
       {voice(u"Cherokee ", u"eSpeak NG Cherokee"), voice(u"Welsh", u"eSpeak NG Welsh")},
       {u"Cherokee", u"Welsh"}},
  };
  for (const auto& c : cases) EXPECT_EQ(VoiceShownNames(c.voices), c.shown) << c.why;
}

TEST(EspeakLanguages, AVoicesLanguageGivesTheTablesIdOrTheUnlistedOne) {
  const struct {
    const char* language;
    int id;
  } cases[] = {
      {"pl", 0x415},
      {"en-us", 0x409},
      {"EN-GB-X-RP", 0x409},
      {"cmn-latn-pinyin", int(LanguageAt(kZh).langId) | 0x400},  // Mandarin: the table's Chinese
      {"yue", int(LanguageAt(kZh).langId) | 0x400},
      {"nb", int(LanguageAt(kNo).langId) | 0x400},  // Bokmål: Norwegian
      {"hyw", int(LanguageAt(kHy).langId) | 0x400},
      {"cy", int(kLangIdUnlisted)},  // Welsh: not in the table, and not taken for another language
      {"chr-US-Qaaa-x-west", int(kLangIdUnlisted)},
      {"", 0x409},  // a voice that names no language
  };
  for (const auto& c : cases) EXPECT_EQ(EspeakLanguageId(c.language), c.id) << c.language;
  // The unlisted id finds no row.
  int index = 0;
  EXPECT_EQ(FindLanguageByLangId(kLangIdUnlisted, &index), nullptr);
  EXPECT_EQ(index, -1);
}

}  // namespace
