/*
 * Checks the helpers behind the dictionaries: escaping words for regular expressions, the sorted
 * word list, loading and saving words and phrases as XML, and the table of characters to skip. The
 * first two tests work on values in memory, while the rest use the fixture's folder, data document
 * and environment. Expected lists are compared whole, so order matters as much as content.
 */
#include "reader/speech/dictionaries/dictionary_files.h"

#include <gtest/gtest.h>

#include "reader/core/xml_config.h"
#include "speech_fixture.h"

namespace {

TEST(EscapeRegexWord, EscapesSpecialsAndFoldsBlankRuns) {
  struct Case {
    const char16_t* word;
    const char16_t* escaped;
  };
  // Two blanks become one [[:space:]]+, so the escaped word matches however many blanks the text
  // has there. In the last row every special character gets a backslash of its own.
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"a  b", u"a[[:space:]]+b"},
      {u"a.b", u"a\\.b"},
      {u"a b c", u"a[[:space:]]+b[[:space:]]+c"},  // each run after other text writes it again
      {u"()", u"\\(\\)"},
      {u"x^$|*+?{}[]\\", u"x\\^\\$\\|\\*\\+\\?\\{\\}\\[\\]\\\\"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_TRUE(EscapeRegexWord(c.word, out, kRegexSpecials));
    EXPECT_EQ(out, c.escaped);
  }
}

TEST(WordList, AddFindAndDropDuplicatesIgnoringCase) {
  std::vector<DictRule> list;
  // Added out of order on purpose: the list must come out as Apple, mango, zebra, sorted without
  // regard to case.
  AddWordPair(list, {u"zebra", u"Z"}, false);
  AddWordPair(list, {u"Apple", u"A"}, false);
  AddWordPair(list, {u"mango", u"M"}, false);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].from, u"Apple");
  EXPECT_EQ(list[2].from, u"zebra");

  // Without replaceExisting a word that exists in another case: one remains.
  AddWordPair(list, {u"APPLE", u"B"}, false);
  ASSERT_EQ(list.size(), 3u);
  // With it, the replacement of the existing pair changes in place.
  AddWordPair(list, {u"MANGO", u"mango fruit"}, true);
  DictRule probe{u"Mango", u""};
  // Starts at a value that is no index of this list, so the check below shows that the search
  // wrote it.
  size_t at = 99;
  ASSERT_TRUE(FindWordPair(list, probe, &at));
  EXPECT_EQ(at, 1u);
  // The search fills in the replacement of the probe it was given; a failed search leaves it
  // alone, as the kiwi probe shows.
  EXPECT_EQ(probe.to, u"mango fruit");
  // Only the replacement changed; the word keeps the spelling it was first added with.
  EXPECT_EQ(list[1].from, u"mango");
  DictRule missing{u"kiwi", u"unchanged"};
  EXPECT_FALSE(FindWordPair(list, missing, &at));
  EXPECT_EQ(missing.to, u"unchanged");
}

class WordListFile : public SpeechFixture {};

TEST_F(WordListFile, LoadTrimsAndSkipsSaveWritesWordElements) {
  const std::string path = dir_ / "words.xml";
  // Blanks around both values are trimmed, and the element name does not matter, so the x entry
  // loads. A word that is blank after trimming is skipped, as is an entry lacking either
  // attribute, which leaves three of six.
  WriteFile(path,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<dictionary><words>"
            "<word from=\"  kot \" to=\" cat  \"/>"
            "<x from=\"dom\" to=\"house\"/>"
            "<word from=\"   \" to=\"blank\"/>"
            "<word from=\"nofrom-to\"/>"
            "<word to=\"no from\"/>"
            "<word from=\"\xC5\xBC\xC3\xB3\xC5\x82w\" to=\"turtle\"/>"
            "</words></dictionary>\n");
  XmlConfig doc;
  ASSERT_TRUE(doc.Load(plat::FromNativePath(path)));
  std::vector<DictRule> list;
  LoadWordList(list, doc.GetRoot().GetElement(u"words", false));
  const std::vector<DictRule> expected = {{u"kot", u"cat"}, {u"dom", u"house"}, {u"żółw", u"turtle"}};
  EXPECT_EQ(list, expected);

  list.push_back({u"nowy", u"new"});
  SaveWordList(list, doc.GetRoot().GetElement(u"words", false));
  ASSERT_TRUE(doc.Save());
  XmlConfig again;
  ASSERT_TRUE(again.Load(plat::FromNativePath(path)));
  XmlConfigElement words = again.GetRoot().GetElement(u"words", false);
  // Saving replaces the old children rather than adding to them: six entries were in the file, and
  // the four of the list remain.
  EXPECT_EQ(words.GetChildCount(), 4);
  EXPECT_EQ(words.GetChild(3).GetName(), u"word");
  std::vector<DictRule> reread;
  LoadWordList(reread, words);
  EXPECT_EQ(reread, list);
}

TEST_F(WordListFile, PhrasesOfTheDataDocument) {
  // Holds a rule without a transform, a phrase that is off, one without a name, and one with a
  // name of its own.
  ASSERT_TRUE(data.ParseWide(
      u"<data><dict><phrases>"
      u"<links on=\"1\" name=\"links\"><r rule=\"https?://\\S+\" transform=\"link\"/><r rule=\"x\"/></links>"
      u"<inAngleBrackets on=\"0\" name=\"inAngleBrackets\"><r rule=\"&lt;[^&gt;]*&gt;\" transform=\" "
      u"\"/></inAngleBrackets>"
      u"<noname on=\"1\"><r rule=\"y\" transform=\"z\"/></noname>"
      u"<mine on=\"1\" name=\"Mine\"><r rule=\"abc\" transform=\"ABC\"/></mine>"
      u"</phrases></dict></data>"));
  std::vector<DictRule> rules;
  std::vector<PhraseEntry> phrases;
  ASSERT_TRUE(LoadPhrases(&data, &rules, &phrases));
  // The phrase without a name is not listed, but the one that is off is, so its state can still be
  // read.
  ASSERT_EQ(phrases.size(), 3u);
  EXPECT_EQ(phrases[1].name, u"inAngleBrackets");
  EXPECT_EQ(phrases[1].on, 0);
  // Only phrases that are on give rules, in document order. The rule without a transform and the
  // one of the nameless phrase are missing.
  const std::vector<DictRule> expected = {{u"https?://\\S+", u"link"}, {u"abc", u"ABC"}};
  EXPECT_EQ(rules, expected);
  XmlConfig empty;
  empty.Create(u"data");
  // A document without phrases is a failure, and the phrase list may be null when only the rules
  // are wanted.
  EXPECT_FALSE(LoadPhrases(&empty, &rules, nullptr));
}

TEST_F(WordListFile, SpecialCharTableHasTheRowsAndTheirStrings) {
  const std::vector<SkipCharRow>& table = GetSpecialCharTable(&env);
  ASSERT_EQ(table.size(), 23u);
  EXPECT_EQ(std::u16string(table[0].key), u"dash");
  // The fixture's environment answers "string" and the number asked for, so this shows that row 0
  // asks for string 396.
  EXPECT_EQ(table[0].display, u"string 396");
  EXPECT_EQ(std::u16string(table[22].characters), u"\"\u201E\u201D");
  EXPECT_EQ(table[22].stringId, 535);
  // Compares addresses, not contents: a second call must return the same table.
  EXPECT_EQ(&GetSpecialCharTable(&env), &table);  // made once, kept
  // Another interface language has its own texts; the first table stays.
  SpeechEnvironment other = env;
  // The table is chosen by this code, so a new code is needed for the new texts to be asked for at
  // all.
  other.uiLanguageCode = [] { return std::u16string(u"ro"); };
  other.languageString = [](int id) { return u"text " + plat::Utf8ToU16(std::to_string(id)); };
  EXPECT_EQ(GetSpecialCharTable(&other)[0].display, u"text 396");
  // The reference taken earlier must stay valid and unchanged after a table for another language
  // is made.
  EXPECT_EQ(table[0].display, u"string 396");
  // Without language resources the rows come without texts.
  EXPECT_EQ(GetSpecialCharTable(nullptr)[0].display, u"");
  // The characters do not depend on the environment, so they are there even when the texts are
  // empty.
  EXPECT_EQ(std::u16string(GetSpecialCharTable(nullptr)[9].characters), u"\\");
}

}  // namespace
