/*
 * Looks texts up by number and by name, and checks both what is returned and what is logged. A
 * lookup tries the language asked for, then English, then gives an empty text; a miss leaves a
 * line in the log. Most tests fill a small table with deliberate gaps, start a log capture, do
 * their lookups and compare the captured lines with the full expected wording. The later tests put
 * the log under load, first from several threads and then with a flood of different names.
 */
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/testing/log_capture.h"
#include "platform/text.h"

namespace {

using plat::kLangEnglishUs;
using plat::kLangPolish;
using plat::kLangRomanian;

// Misses are logged once per process, so every test names its own table.
plat::StringTable Sample(const std::string& name) {
  // The texts in a row follow the order of the languages passed below: English, Polish, Romanian.
  // A null and an empty text both count as missing. The rows are static, so they outlive the call
  // and the table may refer to them.
  static const plat::StringRow rows[] = {
      {1, {u"Open", u"Otwórz", u"Deschide"}},
      {2, {u"Close", u"Zamknij", nullptr}},  // Romanian lacks it
      {3, {u"Save", u"", u"Salvează"}},      // Polish holds it empty
      {4, {nullptr, u"Tylko po polsku", nullptr}},
  };
  return plat::MakeStringTable(name, {kLangEnglishUs, kLangPolish, kLangRomanian}, rows);
}

TEST(StringLookup, TheLanguageFirstThenEnglishThenNothing) {
  const plat::StringTable table = Sample("rule");
  struct Case {
    int id;
    uint16_t language;
    const char16_t* text;
  };
  // Text 2 in Romanian is null and gives "Close"; text 3 in Polish is empty and gives "Save". Text
  // 4 has no English to fall back on, so it is found in Polish and empty elsewhere. Number 9 is in
  // no row.
  const Case cases[] = {
      {1, kLangPolish, u"Otwórz"},  {1, kLangRomanian, u"Deschide"},
      {1, kLangEnglishUs, u"Open"}, {2, kLangRomanian, u"Close"},
      {3, kLangPolish, u"Save"},    {4, kLangPolish, u"Tylko po polsku"},
      {4, kLangRomanian, u""},      {4, kLangEnglishUs, u""},
      {9, kLangPolish, u""},        {1, plat::kLangJapanese, u"Open"},  // a language the table does not hold
      {1, 1031, u"Open"},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Text(c.id, c.language), c.text) << c.id << " in " << c.language;
}

TEST(StringLookup, EachMissingTextIsLoggedOnceWithItsNumber) {
  const plat::StringTable table = Sample("once");
  plat::test::LogCapture log;
  // The second and third rounds repeat the same misses and must add nothing, leaving three lines
  // from nine misses.
  for (int round = 0; round < 3; ++round) {
    table.Text(1, kLangRomanian);  // there: nothing logged
    table.Text(2, kLangRomanian);
    table.Text(3, kLangPolish);
    table.Text(9, kLangPolish);
  }
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "texts: once: text 2 is missing in language 1048; the English one is shown",
                "texts: once: text 3 is missing in language 1045; the English one is shown",
                "texts: once: text 9 is missing in language 1045 and in English; it is left empty",
            }));
}

TEST(StringLookup, ALanguageTheTableDoesNotHoldIsOneLine) {
  const plat::StringTable table = Sample("whole");
  plat::test::LogCapture log;
  // Five lookups of three texts, each answered in English. The missing language is reported as a
  // whole, with no line for the single texts.
  for (int id : {1, 2, 3, 1, 2}) EXPECT_FALSE(table.Text(id, 1031).empty());
  EXPECT_EQ(
      log.Lines(),
      (std::vector<std::string>{"texts: whole: no texts in language 1031; the English ones are shown"}));
}

TEST(StringLookup, PhrasesAreNamedInTheLog) {
  plat::PhraseTable table("phrases");
  EXPECT_TRUE(table.Add(kLangEnglishUs, u"Tray.Tooltip", u"Center"));
  EXPECT_TRUE(table.Add(kLangPolish, u"Tray.Title", u"Centrum"));
  // Adding a name again in the same language is refused; the lookup in English below still gives
  // "Center".
  EXPECT_FALSE(table.Add(kLangEnglishUs, u"Tray.Tooltip", u"second")) << "the first text stays";
  plat::test::LogCapture log;
  EXPECT_EQ(table.Text(u"Tray.Tooltip", kLangPolish), u"Center");
  EXPECT_EQ(table.Text(u"Tray.Title", kLangPolish), u"Centrum");
  EXPECT_EQ(table.Text(u"Tray.Tooltip", kLangEnglishUs), u"Center");
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "texts: phrases: text \"Tray.Tooltip\" is missing in language 1045; the English one "
                "is shown"}));
  // The Polish lookup that fell back to English must not have added an entry, and the title held
  // only in Polish is not among the English names.
  EXPECT_EQ(table.Languages(), (std::vector<uint16_t>{kLangEnglishUs, kLangPolish}));
  EXPECT_EQ(table.Keys(kLangEnglishUs), (std::vector<std::u16string>{u"Tray.Tooltip"}));
}

TEST(StringLookup, ThreadsLookingUpTogetherLogEachMissOnce) {
  const plat::StringTable table = Sample("threads");
  plat::test::LogCapture log;
  // Holds the threads back until all eight exist, so that their first lookups, the ones that log,
  // fall close together.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      // Eight threads make 200 rounds of five lookups, 8000 in all. Three of the five numbers
      // miss, so 4800 misses must shrink to three lines.
      for (int round = 0; round < 200; ++round)
        for (int id = 1; id <= 5; ++id) table.Text(id, kLangRomanian);
    });
  go = true;
  // Joined before the log is read, so no thread can still be adding a line.
  for (std::thread& t : threads) t.join();
  // 2 falls back to English; 4 and 5 have no English at all.
  EXPECT_EQ(log.Lines().size(), 3u) << log.Text();
}

// Every name is new, so remembering past misses does not limit the log; a separate bound must.
// More than 1000 lines but at most 5000 may appear, the last saying that logging stops. The child
// checks this itself, because only its exit code reaches the parent.
TEST(HostileStringLookup, EndlessDistinctMissesStopBeingLoggedAtABound) {
  // In a child: the bound, once reached, holds for the rest of the process.
  EXPECT_EXIT(
      {
        const plat::PhraseTable table("flood");
        plat::test::LogCapture log;
        for (int i = 0; i < 100000; ++i) table.Text(u"Phrase." + plat::U16(std::to_string(i)), kLangPolish);
        const auto lines = log.Lines();
        const bool bounded = lines.size() > 1000 && lines.size() <= 5000 &&
                             lines.back().find("further ones are not logged") != std::string::npos;
        std::exit(bounded ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
