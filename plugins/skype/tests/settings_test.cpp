// The string table in its languages, the settings' defaults, the template
// keys per interface language and the settings' way through the host's store.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "plugins/skype/event_table.h"
#include "plugins/skype/skype_texts.h"
#include "plugins/skype/tests/recording_host.h"

namespace callumo {
namespace {

using test::RecordingHost;

TEST(SkypeTexts, LookUpInTheLanguageWithUsEnglishBehind) {
  const struct {
    int id;
    uint16_t language;
    const char* expected;  // null: missing
  } cases[] = {
      {2001, kLangEnglish, "%user says: %body"},
      {2001, kLangPolish, "%user napisał: %body"},
      {2001, kLangRomanian, "%user a scris: %body"},
      {2078, kLangPolish, "Dzwoni do Ciebie %user"},
      {2078, kLangRomanian, "%user te sună"},
      {2078, 0x0407, "User %user calling"},  // German: no table, US English
      {2079, 0x0809, "Incoming call"},       // British English: US English behind it
      {2003, kLangRomanian, "Configurare..."},
      {2007, kLangEnglish, nullptr},  // no such text
      {9999, kLangPolish, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.language));
    // Starts non-empty so that a miss is seen to clear it: id 2007 in English must return false
    // and leave "", not "stale".
    std::u16string text = u"stale";
    EXPECT_EQ(LoadStringForLanguage(c.id, &text, c.language), c.expected != nullptr);
    EXPECT_EQ(plat::U16ToUtf8(text), c.expected ? c.expected : "");
  }
}

TEST(SkypeTexts, EveryRowHasATemplateAndADescriptionInEachLanguage) {
  // The lookup here has no English behind it. With the falling-back one, a row lacking its Polish
  // or Romanian text would still pass on the English wording.
  for (uint16_t language : {kLangEnglish, kLangPolish, kLangRomanian}) {
    for (const SkypeEventRow& row : kSkypeEventTable) {
      std::u16string text;
      EXPECT_TRUE(LoadStringInLanguageOnly(row.templateId, &text, language)) << row.templateId;
      EXPECT_TRUE(LoadStringInLanguageOnly(row.descriptionId, &text, language)) << row.descriptionId;
    }
  }
}

// The low ten bits of a language id are its primary language: 0x0818 & 0x3ff is 0x18, the same as
// Romanian's, so it gets "ro". Suffix and dialog are chosen apart: Romanian has its own template
// keys but uses the English dialog.
TEST(SkypeTexts, SuffixAndDialogTemplateByPrimaryLanguage) {
  const struct {
    uint16_t language;
    const char* suffix;
    int dialog;
  } cases[] = {
      {kLangEnglish, "en", kTplConfigEnglish},  {kLangPolish, "pl", kTplConfigPolish},
      {kLangRomanian, "ro", kTplConfigEnglish}, {0x0407, "en", kTplConfigEnglish},
      {0x0818, "ro", kTplConfigEnglish},  // Romanian of Moldova
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::U16ToUtf8(LanguageSuffix(c.language)), c.suffix) << c.language;
    EXPECT_EQ(SelectDialogTemplate(c.language), c.dialog) << c.language;
    EXPECT_EQ(plat::U16ToUtf8(TemplateKey(0, c.language)), std::string("read_msg_recv_format_") + c.suffix);
  }
  // Pins a row far down the table: moving rows changes which stored key an index stands for.
  EXPECT_EQ(plat::U16ToUtf8(TemplateKey(29, kLangPolish)), "read_costatus_online_format_pl");
}

TEST(SkypeSettings, AFirstStartTakesTheDefaults) {
  // The cast gives the literal the constants' type, since a braced list in a range-for must hold a
  // single type.
  for (uint16_t language : {kLangEnglish, kLangPolish, kLangRomanian, uint16_t(0x0407)}) {
    SCOPED_TRACE(language);
    RecordingHost host;
    // The new host's maps are empty, so each read of a setting returns 0 (not found) and the
    // defaults have to come from the loader.
    const SkypeConfig c = LoadSkypeSettings(host, language);
    EXPECT_EQ(c.settings.startClient, 0);
    EXPECT_EQ(c.settings.awayOnly, 0);
    EXPECT_EQ(c.settings.shortMode, 1);
    for (int i = 0; i < kEventRows; ++i) {
      // The conditional binds looser than ||, so rows 0, 2, 3 and 4 are expected on and the others
      // off.
      EXPECT_EQ(c.rows[size_t(i)].on, i == 0 || i == 2 || i == 3 || i == 4 ? 1 : 0) << i;
      EXPECT_EQ(c.rows[size_t(i)].text, Text(kSkypeEventTable[size_t(i)].templateId, language)) << i;
    }
  }
}

TEST(SkypeSettings, EachLanguageKeepsItsOwnTemplatesInTheStore) {
  RecordingHost host;
  SkypeConfig english = LoadSkypeSettings(host, kLangEnglish);
  english.rows[0].text = u"From %user: %body";
  english.rows[5].on = 1;
  english.settings.startClient = 1;
  // No language is passed: the config carries the one it was loaded for, and that picks the suffix
  // of the template keys. Flags and switches have no suffix, so the languages share them.
  SaveSkypeSettings(host, english);
  EXPECT_EQ(host.strings[u"read_msg_recv_format_en"], u"From %user: %body");
  EXPECT_EQ(host.ints[u"read_oustatus_away"], 1);
  EXPECT_EQ(host.ints[u"start_skype"], 1);

  // The reader switched to Polish: Polish templates from the table, the
  // flags and switches as stored.
  SkypeConfig polish = LoadSkypeSettings(host, kLangPolish);
  EXPECT_EQ(polish.rows[0].text, u"%user napisał: %body");
  EXPECT_EQ(polish.rows[5].on, 1);
  EXPECT_EQ(polish.settings.startClient, 1);
  polish.rows[0].text = u"Od %user: %body";
  SaveSkypeSettings(host, polish);

  // And back: both sets are kept.
  EXPECT_EQ(LoadSkypeSettings(host, kLangEnglish).rows[0].text, u"From %user: %body");
  EXPECT_EQ(LoadSkypeSettings(host, kLangPolish).rows[0].text, u"Od %user: %body");
  // Uses count because operator[] would insert the key it looks for.
  EXPECT_EQ(host.strings.count(u"read_msg_recv_format_ro"), 0u);
}

TEST(SkypeSettings, AStoredEmptyTemplateStaysEmptyAndRestoringKeepsTheSwitches) {
  RecordingHost host;
  // An empty stored text differs from a missing one by the host's return value, which counts the
  // terminator: 1 for "", 0 for no entry. Only the latter may bring the default in.
  host.strings[u"read_msg_recv_format_en"] = u"";
  host.ints[u"shortmode"] = 0;
  host.ints[u"read_msg_recv"] = 0;
  SkypeConfig c = LoadSkypeSettings(host, kLangEnglish);
  EXPECT_EQ(c.rows[0].text, u"");
  EXPECT_EQ(c.rows[0].on, 0);
  EXPECT_EQ(c.settings.shortMode, 0);
  RestoreDefaultRows(c);
  EXPECT_EQ(c.rows[0].text, u"%user says: %body");
  EXPECT_EQ(c.rows[0].on, 1);
  // The default is 1, so a 0 here shows that restoring resets the rows alone.
  EXPECT_EQ(c.settings.shortMode, 0);
}

}  // namespace
}  // namespace callumo
