/*
 * Runs the dictionary builder through the language manager, on files the tests write first.
 * Setting a language loads, copies or creates its user dictionary and has the builder fill the
 * set, the abbreviations and the word list, which the tests then check directly, through Say, or
 * in the saved file. Leaving a language saves its dictionary, so several tests switch to another
 * language to force a save. The order matters: a file must be in place before the language that
 * reads it is set.
 */
#include "reader/speech/dictionaries/dictionary_builder.h"

#include <gtest/gtest.h>

#include "reader/speech/voices/language_manager.h"
#include "speech_fixture.h"

namespace {

class DictionaryBuilderTest : public SpeechFixture {
 protected:
  CLanguageManager manager{env};
  CDictionarySet set;
  std::vector<std::u16string> abbreviations;
  std::vector<DictRule> words;
  // Built on the addresses of the members above, so whatever a language change builds can be read
  // from them afterwards.
  CDictionaryBuilder builder{&manager, &set, &abbreviations, &words};

  // Must come before the first language is set: most tests call only SetLanguageByCode and expect
  // the set to be filled by it.
  DictionaryBuilderTest() { manager.SetBuilder(&builder); }

  std::u16string Say(const std::u16string& text) { return ApplyDictionary(set, text)->final.text; }
  // -1 means the snapshot has no regex dictionary, which differs from one holding no rules.
  int RegexCount() { return set.Current()->regex ? set.Current()->regex->GetCount() : -1; }
  // The single rule puts a word in place of a percent sign after digits, so "5%" becomes "5
  // procent".
  void ShipReadingRules(const std::string& code) {
    WriteFile(
        ProgramFile("radozo_rules_" + code + ".xml"),
        std::string(kDecl) + "<radozoRules><r rule=\"(\\d+)%\" transform=\"\\1 procent\"/></radozoRules>\n");
  }
};

TEST_F(DictionaryBuilderTest, NewLanguageWithoutFilesGetsAnExactDictionary) {
  // The phrase rules come from the shared data document, not from a user dictionary, so they apply
  // even to a language that has no files yet.
  ASSERT_TRUE(
      data.ParseWide(u"<data><dict><phrases><links on=\"1\" name=\"links\">"
                     u"<r rule=\"www\\.\\w+\\.com\" transform=\"a link\"/></links></phrases></dict></data>"));
  manager.SetLanguageByCode(u"DE", true);
  // The code given in capitals comes back in lower case, and the file name below uses that form.
  EXPECT_EQ(std::u16string(manager.GetLanguageCode()), u"de");
  const std::string file = ReadFile(UserDictionary("de"));
  EXPECT_NE(file.find("<dictionary mode=\"exact\""), std::string::npos) << file;
  // The new dictionary has no words, so no replacement dictionary is made; the phrase rule lives
  // in the regex part.
  EXPECT_EQ(set.Current()->replacements, nullptr);
  EXPECT_EQ(RegexCount(), 1);  // only the phrase rule that is on
  EXPECT_TRUE(manager.DictionaryDocument().GetRoot().GetElement(u"customRules", false).IsValid());
  EXPECT_EQ(Say(u"see www.example.com now"), u"see a link now");
}

TEST_F(DictionaryBuilderTest, ShippedReadingRulesAreCopiedOnceIntoARadozoDictionary) {
  ShipReadingRules("pl");
  // The radozoRules element is there but empty, so the shipped rule has to be filled in for "5%"
  // to change.
  WriteFile(UserDictionary("pl"),
            std::string(kDecl) + "<dictionary mode=\"radozo\"><radozoRules/></dictionary>\n");
  manager.SetLanguageByCode(u"pl", true);
  EXPECT_EQ(Say(u"up 5% now"), u"up 5 procent now");
  // A second build on the same document, which now holds the rule. Were it copied again, the
  // element would appear twice or have two children.
  ASSERT_TRUE(builder.Build(kModeByDocument, nullptr));
  XmlConfigElement root = manager.DictionaryDocument().GetRoot();
  // Walks the root's children by name, as GetElement alone would not reveal a second copy.
  int copies = 0;
  for (XmlConfigElement e = root.GetChild(0); e.IsValid(); e = e.GetNextSibling())
    copies += e.GetName() == u"radozoRules";
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(root.GetElement(u"radozoRules", false).GetChildCount(), 1);

  // Leaving the language saves the document with its own copy of the rules.
  manager.SetLanguageByCode(u"en", true);
  EXPECT_NE(ReadFile(UserDictionary("pl")).find("procent"), std::string::npos);
}

TEST_F(DictionaryBuilderTest, ExactModeLeavesReadingRulesOutUnlessAskedFor) {
  ShipReadingRules("pl");
  WriteFile(UserDictionary("pl"),
            std::string(kDecl) +
                "<dictionary mode=\"Exact\"><radozoRules>"
                "<r rule=\"km\" transform=\"kilometres\"/></radozoRules></dictionary>\n");
  manager.SetLanguageByCode(u"pl", true);
  // The document spells the mode "Exact", so the mode is matched without regard to case.
  EXPECT_TRUE(builder.IsExactMode());
  struct Case {
    int mode;
    const char16_t* said;
  };
  // The document is exact, so following it leaves the km rule out, as does the explicit mode
  // without reading rules. Only the mode that asks for them overrides the document and gives "5
  // kilometres".
  const Case cases[] = {{kModeByDocument, u"5 km"},
                        {kModeWithReadingRules, u"5 kilometres"},
                        {kModeWithoutReadingRules, u"5 km"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(builder.Build(c.mode, nullptr));
    EXPECT_EQ(Say(u"5 km"), c.said) << c.mode;
  }
  // The user's own rules stay in the document; the shipped file is not
  // copied over them.
  EXPECT_EQ(manager.DictionaryDocument().GetRoot().GetElement(u"radozoRules", false).GetChildCount(), 1);
}

TEST_F(DictionaryBuilderTest, WordsAreLoweredSortedByLengthAndFullStopsMakeAbbreviations) {
  // Covers a key with a full stop, two keys that differ only in case, and a word without a
  // replacement, which is left out.
  WriteFile(UserDictionary("pl"), std::string(kDecl) +
                                      "<dictionary mode=\"exact\"><words>"
                                      "<word from=\"prof.\" to=\"professor\"/>"
                                      "<word from=\"Dr\" to=\"doctor\"/>"
                                      "<word from=\"dr\" to=\"drive\"/>"
                                      "<word from=\"x\"/>"
                                      "</words></dictionary>\n");
  manager.SetLanguageByCode(u"pl", true);
  EXPECT_EQ(abbreviations, std::vector<std::u16string>{u"prof."});
  // The two keys of length 2 come before "prof." of length 5, though "prof." is first in the
  // document. Equal lengths keep document order, so "doctor" stays ahead of "drive".
  const std::vector<DictRule> expected = {{u"dr", u"doctor"}, {u"dr", u"drive"}, {u"prof.", u"professor"}};
  EXPECT_EQ(words, expected);
  // Of the two equal keys the first in document order wins.
  EXPECT_EQ(Say(u"DR Smith and Prof. Nowak"), u"doctor Smith and professor Nowak");
}

TEST_F(DictionaryBuilderTest, SkippedCharactersBecomeBlanks) {
  // One entry for each case: on, off, a check of 2, a name that is not known, and an entry without
  // a check.
  WriteFile(UserDictionary("pl"), std::string(kDecl) +
                                      "<dictionary><skipChars><dash check=\"1\"/><colon check=\"0\"/>"
                                      "<roundBrackets check=\"2\"/><unknown check=\"1\"/><percent/>"
                                      "</skipChars></dictionary>\n");
  manager.SetLanguageByCode(u"pl", true);
  // The dash and the round brackets give one rule each, so a check of 2 counts as on. The colon is
  // off, and the unknown name and the percent entry without a check add nothing.
  EXPECT_EQ(RegexCount(), 2);
  // The dash and both brackets turn into blanks, while the colon and the percent sign stay.
  EXPECT_EQ(Say(u"a-b:(c)%"), u"a b: c %");
}

TEST_F(DictionaryBuilderTest, DocumentWithoutRootChangesNothing) {
  // Gives the set a snapshot of its own, so that a build which wrongly published a new one would
  // show as a different pointer.
  set.AddRegexRule({u"a", u"b"});
  set.RebuildRegexRules();
  const auto before = set.Current();
  XmlConfig empty;
  EXPECT_FALSE(builder.Build(kModeWithReadingRules, &empty));
  EXPECT_EQ(set.Current(), before);
  // Without a set or lists to fill, Build fails even though this document has a root.
  CDictionaryBuilder nothing(&manager, nullptr, nullptr, nullptr);
  XmlConfig doc;
  doc.Create(u"dictionary");
  EXPECT_FALSE(nothing.Build(kModeByDocument, &doc));
}

TEST_F(DictionaryBuilderTest, MissingUserDictionaryIsCopiedFromTheShippedDefault) {
  // Written with bare line feeds and no line end after the root, so both changes made by the
  // copying can be seen.
  WriteFile(ProgramFile("dictionary_pl.xml"), std::string(kDecl) +
                                                  "<dictionary mode=\"exact\">\n<words>\n"
                                                  "<word from=\"kot\" to=\"cat\"/>\n</words>\n</dictionary>");
  manager.SetLanguageByCode(u"pl", true);
  const std::string copy = ReadFile(UserDictionary("pl"));
  // The last 15 characters are the 13 of the closing tag plus a carriage return and a line feed.
  EXPECT_EQ(copy.substr(copy.size() - 15), "</dictionary>\r\n");
  EXPECT_NE(copy.find("<words>\r\n"), std::string::npos);
  EXPECT_EQ(Say(u"a kot"), u"a cat");
}

TEST_F(DictionaryBuilderTest, UnreadableUserDictionaryIsKeptAsideAndNoKeptFileIsReplaced) {
  // The words and dictionary elements are never closed, so the file cannot be parsed.
  const std::string broken = "<dictionary><words><word from=\"a\" to=\"b\"/>";
  WriteFile(UserDictionary("pl"), broken);
  manager.SetLanguageByCode(u"pl", true);
  EXPECT_EQ(ReadFile(UserDictionary("pl") + ".bad"), broken);
  // A new exact dictionary takes the place of the damaged one, so the language still works.
  EXPECT_NE(ReadFile(UserDictionary("pl")).find("mode=\"exact\""), std::string::npos);

  // A second damaged file (here nested far deeper than any dictionary) is
  // kept under the next free name; the first kept file stays as it was.
  manager.SetLanguageByCode(u"en", true);  // saves the Polish dictionary
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  // Written only after the switch to English, since that switch saves the Polish dictionary to
  // this same path and would replace the deep text.
  WriteFile(UserDictionary("pl"), deep);
  manager.SetLanguageByCode(u"pl", true);
  EXPECT_EQ(ReadFile(UserDictionary("pl") + ".bad"), broken);
  // Compared inside EXPECT_TRUE so that a failure does not print 150,000 characters.
  EXPECT_TRUE(ReadFile(UserDictionary("pl") + ".bad-2") == deep) << "the deep file is kept";
  EXPECT_NE(ReadFile(UserDictionary("pl")).find("mode=\"exact\""), std::string::npos);
}

TEST_F(DictionaryBuilderTest, NoLanguageNeverOverwritesThePreviousDictionary) {
  WriteFile(UserDictionary("pl"),
            std::string(kDecl) + "<dictionary><words><word from=\"kot\" to=\"cat\"/></words></dictionary>\n");
  manager.SetLanguageByCode(u"pl", true);
  EXPECT_EQ(Say(u"kot"), u"cat");
  manager.SetLanguageByCode(u"xx", true);  // not in the table: no language
  EXPECT_EQ(manager.GetLanguage(), -1);
  // The set is emptied along with the language, so Polish words no longer apply.
  EXPECT_EQ(Say(u"kot"), u"kot");
  // With no language there is no file to save to. Were the emptied dictionary written to the
  // Polish file, the word checked below would be lost.
  EXPECT_FALSE(manager.SaveDictionary());
  // Picks Polish by its number in the language table rather than by code, which loads the file
  // again.
  manager.SetLanguage(52, true);
  EXPECT_EQ(Say(u"kot"), u"cat");
  EXPECT_NE(ReadFile(UserDictionary("pl")).find("kot"), std::string::npos);
}

}  // namespace
