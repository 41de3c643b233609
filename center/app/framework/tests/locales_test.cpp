// Locale names and language ids, and translations with their fallbacks.
#include "center/app/framework/locales.h"

#include <gtest/gtest.h>

#include "center/app/framework/xml_object.h"
#include "platform/text.h"

namespace center {
namespace {

// Checks how locale names and language ids resolve to registry entries, and how a dictionary
// loaded from XML answers for a language. Document turns XML text into a node tree, load walks it
// and stores texts by phrase and language, and translate reads them back. Loading depends on the
// LocaleRegistry alive in the process, so the tests that load successfully create one first; add
// and translate take numeric ids and work without it.
TEST(LocaleRegistryTest, NamesAndIdsFindTheirLocale) {
  const LocaleRegistry locales;
  struct Case {
    const char16_t* name;
    uint32_t lcid;
    const char16_t* joined;
  };
  // Several lcids can share one language id: its low 16 bits are the id, so 0x40411 and 0x0411
  // both give 0x0411, and the name must settle on one of them.
  const Case cases[] = {
      {u"pl-PL", 0x0415, u"pl-PL"},
      {u"pl", 0x0415, u"pl-PL"},  // a language alone is its default country
      {u"en-US", 0x0409, u"en-US"},
      {u"en", 0x0409, u"en-US"},
      {u"en-GB", 0x0809, u"en-GB"},
      {u"ro-RO", 0x0418, u"ro-RO"},
      {u"ro", 0x0418, u"ro-RO"},
      {u"ja-JP", 0x0411, u"ja-JP"},  // also 0x40411 (another sort): the smallest wins
      {u"de-DE", 0x0407, u"de-DE"},
      {u"es-ES", 0x040A, u"es-ES"},  // 0x040A and 0x0C0A
      {u"es", 0x040A, u"es-ES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.name));
    const LocaleInfo& info = locales.byName(c.name);
    EXPECT_EQ(info.lcid, c.lcid);
    EXPECT_EQ(info.name(), c.joined);
    // Compares addresses: the id has to lead back to the same entry, not to an equal copy.
    EXPECT_EQ(&locales.byLangId(info.langId()), &info);
  }
  EXPECT_EQ(&locales.byName(u"pl-PL"), &locales.byName(u"pl"));
  EXPECT_EQ(locales.byLangId(0x0409).name(), u"en-US");
  // The second Spanish id still finds an es-ES entry, although the name alone resolves to 0x040A.
  EXPECT_EQ(locales.byLangId(0x0C0A).name(), u"es-ES");
  // Matching is exact: case counts, the separator is a hyphen, and a country without its language
  // finds nothing.
  for (const char16_t* unknown : {u"xx-XX", u"PL-pl", u"pl-pl", u"PL", u"", u"GB", u"pl_PL"})
    EXPECT_THROW(locales.byName(unknown), LocaleException) << plat::U16ToUtf8(unknown);
  EXPECT_THROW(locales.byLangId(0x0000), LocaleException);
  EXPECT_THROW(locales.byLangId(0x0401), LocaleException);
  EXPECT_TRUE(std::is_sorted(locales.all().begin(), locales.all().end(),
                             [](const LocaleInfo& a, const LocaleInfo& b) { return a.lcid < b.lcid; }));
}

TEST(LocaleRegistryTest, TheProcessSeesTheRegistryWhileItLives) {
  // Holds as long as no other registry is alive in the process, so a global one would break this
  // test.
  EXPECT_EQ(LocaleRegistry::current(), nullptr);
  {
    const LocaleRegistry locales;
    EXPECT_EQ(LocaleRegistry::current(), &locales);
  }
  EXPECT_EQ(LocaleRegistry::current(), nullptr);
}

std::shared_ptr<ObjectNode> Document(const std::string& xml) {
  XmlParseResult result;
  auto root = ParseXml(MemoryView(std::string_view(xml)), &result);
  // Doesn't stop on failure, so a caller can still receive a null root after the parse error is
  // reported.
  EXPECT_NE(root, nullptr) << result.code;
  return root;
}

// Mixes the accepted forms: values as attributes or as child elements, and languages with or
// without a country. It also holds a repeated language and an element that isn't a Phrase.
const char* const kDictionary = R"(<TranslationDictionary>
  <Phrase Name="Tray.Tooltip">
    <Translation Language="pl-PL" Value="Centrum"/>
    <Translation Language="en" Value="Center"/>
    <Translation><Language>ro-RO</Language><Value>Centru</Value></Translation>
  </Phrase>
  <Phrase>
    <Name>Common.Close</Name>
    <Translation Language="en-US" Value="Close"/>
    <Translation Language="en-US" Value="Second close"/>
  </Phrase>
  <Phrase Name="Only.Polish"><Translation Language="pl" Value="Tylko"/></Phrase>
  <Other Name="ignored"/>
</TranslationDictionary>)";

TEST(TranslationDictionaryTest, LooksUpByLanguageWithFallbacks) {
  const LocaleRegistry locales;
  TranslationDictionary dictionary;
  dictionary.load(Document(kDictionary));
  struct Case {
    const char16_t* phrase;
    uint16_t langId;
    const char16_t* text;
  };
  // The lookup tries the asked language, then 0x0409, then gives an empty text. "Center" is filed
  // under plain "en", which resolves to 0x0409, so the Japanese request finds it.
  const Case cases[] = {
      {u"Tray.Tooltip", 0x0415, u"Centrum"},
      {u"Tray.Tooltip", 0x0409, u"Center"},
      {u"Tray.Tooltip", 0x0418, u"Centru"},
      {u"Tray.Tooltip", 0x0411, u"Center"},  // no Japanese: US English
      {u"Common.Close", 0x0415, u"Close"},   // no Polish: US English
      {u"Common.Close", 0x0409, u"Close"},   // the first of two texts stays
      {u"Only.Polish", 0x0409, u""},         // no English either: nothing (and a line in the log)
      {u"Only.Polish", 0x0415, u"Tylko"},
      {u"Missing.Phrase", 0x0415, u""},
      {u"ignored", 0x0409, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dictionary.translate(c.phrase, c.langId), c.text)
        << plat::U16ToUtf8(c.phrase) << " " << c.langId;
}

TEST(TranslationDictionaryTest, AddKeepsTheFirstText) {
  TranslationDictionary dictionary;
  EXPECT_TRUE(dictionary.add(u"A", 0x0415, u"pierwszy"));
  // The key is phrase and language together: the same pair again is refused and changes nothing,
  // while the same phrase in another language is a new entry.
  EXPECT_FALSE(dictionary.add(u"A", 0x0415, u"drugi"));
  EXPECT_TRUE(dictionary.add(u"A", 0x0409, u"first"));
  EXPECT_TRUE(dictionary.add(u"B", 0x0415, u"b"));
  EXPECT_EQ(dictionary.translate(u"A", 0x0415), u"pierwszy");
  EXPECT_EQ(dictionary.translate(u"B", 0x0415), u"b");
}

TEST(TranslationDictionaryTest, AFaultyDocumentEndsTheLoadKeepingWhatCameBefore) {
  struct Case {
    const char* xml;
    const char* objectCode;    // null: LocaleException
    const char16_t* romanian;  // what P reads in Romanian afterwards (nothing: no English either)
  };
  // Texts are stored as the walk goes and aren't taken back on a fault. In the first row "p" is in
  // before xx-XX fails, and the Romanian text after it is never reached. In the second, the extra
  // attribute of P is reported after its translation is stored but before Q is read.
  const Case cases[] = {
      {R"(<d><Phrase Name="P"><Translation Language="pl" Value="p"/><Translation Language="xx-XX" Value="x"/>
          <Translation Language="ro" Value="never"/></Phrase></d>)",
       nullptr, u""},
      {R"(<d><Phrase Name="P" extra="1"><Translation Language="pl" Value="p"/></Phrase>
          <Phrase Name="Q"><Translation Language="pl" Value="never"/></Phrase></d>)",
       kPartialRead, u""},
      {R"(<d><Phrase Name="P"><Translation Language="pl" Value="p"/><Translation Language="ro"/></Phrase></d>)",
       kPropertyNotFound, u""},
      {R"(<d><Phrase Name="P"><Translation Language="pl" Value="p"/><Translation Language="ro" Value="r" Note="n"/>
          </Phrase></d>)",
       kPartialRead, u"r"},  // added before its extra attribute is found
  };
  const LocaleRegistry locales;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TranslationDictionary dictionary;
    try {
      dictionary.load(Document(c.xml));
      ADD_FAILURE() << "the load went through";
    } catch (const LocaleException&) {
      // A LocaleException is right only for the row without an object code.
      EXPECT_EQ(c.objectCode, nullptr);
    } catch (const XmlObjectException& e) {
      ASSERT_NE(c.objectCode, nullptr);
      EXPECT_EQ(e.objectCode(), c.objectCode);
    }
    // Polish "p" precedes the fault in all four rows, so it must survive each of them.
    EXPECT_EQ(dictionary.translate(u"P", 0x0415), u"p");
    EXPECT_EQ(dictionary.translate(u"Q", 0x0415), u"");
    // With no English text for P, an empty result means the Romanian one was not stored; a
    // fallback can't hide it.
    EXPECT_EQ(dictionary.translate(u"P", 0x0418), c.romanian);
  }
}

TEST(TranslationDictionaryTest, LoadingWithoutALocaleRegistryFails) {
  TranslationDictionary dictionary;
  // The XML is the same that loads elsewhere; what fails is resolving its language names with no
  // registry alive.
  EXPECT_THROW(dictionary.load(Document(kDictionary)), LocaleException);
}

}  // namespace
}  // namespace center
