// Every language a program of the suite offers is whole: for the reader's
// packs (strings and menus), the plug-ins' tables, the report sender's, the
// converters' format names, the add-ins' texts and the control center's
// dictionary, menus and dialogs, each text of the English pack is there in
// every other language the program offers, and none is left equal to the
// English one unless it is on the short list of names, numbers and units that
// read the same in every language. Beyond being whole, a pack's texts fit
// where they are used: a caption that boxes about different things share
// names none of them alone, and one command has one name.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "addins/common/module_strings.h"
#include "center/app/framework/files.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/xml_object.h"
#include "converter.h"
#include "platform/module.h"
#include "platform/string_table.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/news/news_texts.h"
#include "plugins/skype/skype_texts.h"
#include "reader/core/language_pack.h"
#include "tools/report/report_texts.h"

namespace {

using plat::kLangEnglishUs;

// What reads the same in every language: names (products, formats, mail
// programs, keys), numbers, units and placeholders.
const std::set<std::u16string> kSameInEveryLanguage = {
    // Products and the maker's site.
    u"Lectavo", u"Postolan", u"&Chronotal", u"Kalemo", u"kalemo.example",
    // Formats, protocols and mail programs.
    u"MP3", u"Ogg Vorbis", u"WAV", u"SSL", u"TLS", u"E-mail", u"Outlook Express", u"Mozilla Thunderbird",
    u"Outlook", u"The Bat!",
    // Words the languages share with English.
    u"OK", u"&OK", u"Format", u"Program:", u"Port", u"Status", u"Server", u"Text", u"ampersand",
    // Key names as the keyboards print them.
    u"Alt", u"Ctrl", u"Shift", u"Backspace", u"Tab", u"Enter", u"Esc", u"Page Up", u"Page Down", u"End",
    u"Home", u"Ins", u"Del", u"Pause", u"Num",
    // Placeholders and separators.
    u"%body", u"%s: %d", u" -- ", u" "};

using plat::test::U8;
std::string KeyText(int key) { return std::to_string(key); }
std::string KeyText(const std::u16string& key) { return U8(key); }

// Checks a table's languages against its English texts; returns the number
// of texts checked, so that a test knows it looked at something.
template <class Key>
size_t ExpectWhole(const std::string& program, const plat::BasicStringTable<Key>& table,
                   const std::vector<uint16_t>& offered) {
  const std::vector<Key> keys = table.Keys(kLangEnglishUs);
  EXPECT_FALSE(keys.empty()) << program << " has no English texts";
  size_t checked = 0;
  for (uint16_t language : offered) {
    if (language == kLangEnglishUs) continue;
    for (const Key& key : keys) {
      const std::u16string* english = table.Find(key, kLangEnglishUs);
      if (!english) continue;
      ++checked;
      const std::u16string* text = table.Find(key, language);
      if (!text) {
        ADD_FAILURE() << program << ": text " << KeyText(key) << " is missing in language " << language
                      << " (English: \"" << U8(*english) << "\")";
      } else if (*text == *english && !kSameInEveryLanguage.count(*text)) {
        ADD_FAILURE() << program << ": text " << KeyText(key) << " in language " << language
                      << " is still the English one: \"" << U8(*text) << "\"";
      }
    }
  }
  return checked;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The values of an attribute in document order ("text" of a menu file).
std::vector<std::u16string> AttributeValues(const std::string& xml, const std::string& attribute) {
  std::vector<std::u16string> out;
  const std::regex value("\\s" + attribute + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), value); it != std::sregex_iterator(); ++it)
    out.push_back(plat::Utf8ToU16((*it)[1].str()));
  return out;
}

// Two files of the same layout in two languages: the texts in order.
size_t ExpectTranslatedFile(const std::string& what, const std::string& englishFile, const std::string& file,
                            const std::vector<std::string>& attributes) {
  size_t checked = 0;
  for (const std::string& attribute : attributes) {
    const std::vector<std::u16string> english = AttributeValues(ReadFile(englishFile), attribute);
    const std::vector<std::u16string> texts = AttributeValues(ReadFile(file), attribute);
    EXPECT_EQ(texts.size(), english.size()) << what << ": a different number of " << attribute << " texts";
    for (size_t i = 0; i < std::min(texts.size(), english.size()); ++i, ++checked)
      if (texts[i] == english[i] && !kSameInEveryLanguage.count(texts[i]))
        ADD_FAILURE() << what << ": " << attribute << " " << i << " is still the English one: \""
                      << U8(texts[i]) << "\"";
  }
  return checked;
}

// The shape of a help page: how many headings, table rows and paragraphs.
std::vector<size_t> ReaderHelpSections(const std::string& page) {
  std::vector<size_t> counts;
  for (const char* tag : {"<h1", "<h2", "<tr", "<p>", "<pre"}) {
    size_t n = 0;
    for (size_t at = page.find(tag); at != std::string::npos; at = page.find(tag, at + 1)) ++n;
    counts.push_back(n);
  }
  return counts;
}

// The reader's offered languages: every pack folder of the installation.
std::vector<std::string> ReaderPacks() {
  std::vector<std::string> packs;
  for (const std::string& name : FolderEntries(LECTAVO_STAGE "/lang"))
    if (std::ifstream(std::string(LECTAVO_STAGE "/lang/") + name + "/pack.xml")) packs.push_back(name);
  return packs;
}

TEST(LanguagePacks, TheReaderOffersOnlyWholePacks) {
  const std::vector<std::string> packs = ReaderPacks();
  ASSERT_EQ(packs, (std::vector<std::string>{"english", "polish", "romanian"}));
  for (const std::string& name : packs) {
    std::string error;
    const auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", name, &error);
    ASSERT_TRUE(pack) << error;
    const uint16_t language = pack->Manifest().languageId;
    if (language == kLangEnglishUs) continue;
    EXPECT_GT(ExpectWhole("reader pack " + name, pack->Strings(), {language}), 500u);
    EXPECT_GT(ExpectTranslatedFile("reader menus " + name, LECTAVO_STAGE "/lang/english/menus.xml",
                                   LECTAVO_STAGE "/lang/" + name + "/menus.xml", {"text"}),
              100u);
    // Its help page, in the program's folder, in its language.
    const std::string help = ReadFile(LECTAVO_STAGE "/" + plat::U16ToUtf8(pack->Manifest().help));
    EXPECT_NE(help.find("<html lang=\"" + plat::U16ToUtf8(pack->Manifest().code) + "\""), std::string::npos)
        << name << ": its help page " << U8(pack->Manifest().help);
    EXPECT_EQ(ReaderHelpSections(help), ReaderHelpSections(ReadFile(LECTAVO_STAGE "/help/Lectavo_en.html")))
        << name << ": its help page has the English one's sections, rows and paragraphs";
  }
}

// A text folded to lower case (ASCII and the Latin letters of the packs'
// languages) and cut into its words; the "&" marks of mnemonics are left out.
std::vector<std::u16string> LowerWords(const std::u16string& text) {
  auto lower = [](char16_t c) -> char16_t {
    const bool evenUpper =
        (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x218 && c <= 0x21B);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c < 0x80) return plat::AsciiLower(c);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return char16_t(c + 1);
    return c;
  };
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0x24F && c != 0xF7); };
  std::vector<std::u16string> words;
  std::u16string word;
  for (const char16_t c : text + u' ') {
    if (c == u'&') continue;
    const char16_t l = lower(c);
    if (letter(l)) {
      word += l;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Whether `text` has a word that begins as `word` does: its first five
// letters, which the endings of Polish and Romanian words leave alone
// ("ustawienia", "ustawień"; "setări", "setările").
bool SpeaksOf(const std::u16string& text, const std::u16string& word) {
  const std::u16string stem = word.substr(0, 5);
  for (const std::u16string& w : LowerWords(text))
    if (w.compare(0, stem.size(), stem) == 0) return true;
  return false;
}

// Boxes about different things share one caption, string 259: the settings
// file that cannot be read, a document that cannot be opened, an archive
// refused as text, the speech engine not running, a voice refused, each
// refused shortcut and a full disk during an update. Such a caption names
// none of their subjects alone: a word of it (but the program's name) that
// the text of one of its boxes speaks of is in the text of every one.
TEST(LanguagePacks, ACaptionOfBoxesAboutDifferentThingsNamesNoneOfThemAlone) {
  const struct {
    int caption;
    std::vector<int> texts;
  } shared[] = {{259, {444, 269, 1203, 298, 299, 280, 281, 282, 283, 740, 451}}};
  for (const std::string& name : ReaderPacks()) {
    std::string error;
    const auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", name, &error);
    ASSERT_TRUE(pack) << error;
    const uint16_t language = pack->Manifest().languageId;
    for (const auto& s : shared) {
      const std::u16string* caption = pack->Strings().Find(s.caption, language);
      ASSERT_TRUE(caption) << name << ": caption " << s.caption;
      for (const std::u16string& word : LowerWords(*caption)) {
        if (word == u"lectavo") continue;
        std::vector<int> with, without;
        for (int id : s.texts) {
          const std::u16string* text = pack->Strings().Find(id, language);
          ASSERT_TRUE(text) << name << ": text " << id;
          (SpeaksOf(*text, word) ? with : without).push_back(id);
        }
        EXPECT_TRUE(with.empty() || without.empty())
            << name << ": caption " << s.caption << " \"" << U8(*caption) << "\" speaks of \"" << U8(word)
            << "\" as text " << with.front() << " does, but text " << without.front()
            << " is about something else";
      }
    }
  }
}

// The command that opens a plug-in's configuration has one name in Romanian
// wherever it stands: the reader's menus of a plug-in and of an integration
// plug-in, the options' plug-in page, each plug-in's entry in the plug-in
// menu, the news window's command and the schedule window's button. Each
// configuration dialog's title says the same word (as Romanian grammar
// bends it: "Configurarea pluginului").
TEST(LanguagePacks, ThePlugInsConfigurationCommandHasOneNameInRomanian) {
  const uint16_t ro = plat::kLangRomanian;
  std::string error;
  const auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", "romanian", &error);
  ASSERT_TRUE(pack) << error;
  auto packString = [&](int id) {
    const std::u16string* text = pack->Strings().Find(id, ro);
    return text ? *text : std::u16string();
  };
  auto menuItem = [&](int command) {
    std::smatch m;
    const std::string menus = ReadFile(LECTAVO_STAGE "/lang/romanian/menus.xml");
    const std::regex item("id=\"" + std::to_string(command) + "\" text=\"([^\"]*)\"");
    return std::regex_search(menus, m, item)
               ? plat::Utf8ToU16(std::regex_replace(m[1].str(), std::regex("&amp;"), "&"))
               : std::u16string();
  };
  const std::pair<const char*, std::u16string> commands[] = {
      {"reader: a plug-in's menu", menuItem(32967)},
      {"reader: an integration plug-in's menu", menuItem(33031)},
      {"reader: the options' plug-in page", packString(483)},
      {"clock: its entry", chronotal::LoadString(chronotal::kStrConfigurationAction, ro)},
      {"clock: the schedule window's button", chronotal::LoadString(chronotal::kStrWinConfiguration, ro)},
      {"news: its entry", radozo::Text(radozo::kStrConfigAction, ro)},
      {"news: the news window's command", radozo::MenuText(radozo::kCmdConfiguration, ro)},
      {"mail: its entry", postolan::LoadStringForLanguage(postolan::kStrSettingsAction, ro)},
      {"messenger: its entry", callumo::Text(callumo::kStrConfigAction, ro)},
  };
  const std::pair<const char*, std::u16string> titles[] = {
      {"clock", chronotal::LoadString(chronotal::kStrCfgCaption, ro)},
      {"news", radozo::Text(radozo::kStrConfigCaption, ro)},
      {"mail", postolan::SettingsTexts(postolan::kTplSettingsRo).caption},
      {"messenger", callumo::DialogTexts(ro).caption},
  };
  std::set<std::u16string> names;
  std::string seen;
  for (const auto& [where, text] : commands) {
    // The name without its "&" mark and the dots of a command that opens a window.
    const std::vector<std::u16string> words = LowerWords(text);
    EXPECT_EQ(words.size(), 1u) << where << ": \"" << U8(text) << "\"";
    if (!words.empty()) names.insert(words.front());
    seen += std::string("\n  ") + where + ": \"" + U8(text) + "\"";
  }
  ASSERT_EQ(names.size(), 1u) << "the command has " << names.size() << " names:" << seen;
  const std::u16string name = *names.begin();
  for (const auto& [dialog, title] : titles) {
    bool says = false;
    for (const std::u16string& word : LowerWords(title)) says = says || word.rfind(name, 0) == 0;
    EXPECT_TRUE(says) << dialog << ": its dialog's title \"" << U8(title) << "\" does not say \"" << U8(name)
                      << "\"";
  }
}

TEST(LanguagePacks, ThePlugInsOfferOnlyWholeTables) {
  const struct {
    const char* name;
    const plat::StringTable& table;
  } plugins[] = {{"mail", postolan::Strings()},
                 {"messenger", callumo::Strings()},
                 {"clock", chronotal::Strings()},
                 {"news", radozo::Strings()}};
  for (const auto& p : plugins) {
    SCOPED_TRACE(p.name);
    const std::vector<uint16_t> languages = p.table.Languages();
    // Each plug-in speaks at least the reader's languages.
    for (uint16_t language : {kLangEnglishUs, plat::kLangPolish, plat::kLangRomanian})
      EXPECT_TRUE(p.table.HasLanguage(language)) << language;
    EXPECT_GT(ExpectWhole(p.name, p.table, languages), 40u);
  }
}

TEST(LanguagePacks, TheReportSenderOffersOnlyWholeTables) {
  const plat::StringTable& table = report::Strings();
  EXPECT_EQ(table.Languages(), (std::vector<uint16_t>{kLangEnglishUs, plat::kLangJapanese, plat::kLangPolish,
                                                      plat::kLangRomanian}));
  EXPECT_GT(ExpectWhole("report sender", table, table.Languages()), 60u);
}

// The converters' format names come in every language of the reader.
TEST(LanguagePacks, TheConvertersNameTheirFormatsInEveryReaderLanguage) {
  const std::vector<std::string> modules = FolderEntries(LECTAVO_STAGE "/conv");
  size_t checked = 0;
  for (const std::string& file : modules) {
    if (file.size() < 3 || file.compare(file.size() - 3, 3, ".so") != 0) continue;
    SCOPED_TRACE(file);
    std::string error;
    auto module = plat::Module::Open(LECTAVO_STAGE "/conv/" + file, &error);
    ASSERT_TRUE(module) << error;
    auto getInfo = module->Function<ConverterGetInfoFn>(CONVERTER_GETINFO_EXPORT);
    ASSERT_TRUE(getInfo);
    plat::StringTable names("converter " + file);
    for (const std::string& pack : ReaderPacks()) {
      LanguageManifest manifest;
      ASSERT_TRUE(ReadLanguageManifest(LECTAVO_STAGE "/lang/" + pack, manifest));
      names.Add(manifest.languageId, 0, getInfo(manifest.languageId)->formatName);
    }
    checked += ExpectWhole("converter " + file, names, names.Languages());
  }
  EXPECT_EQ(checked, 4u * 2u) << "four converters in two languages besides English";
}

TEST(LanguagePacks, TheAddInsOfferOnlyWholeTables) {
  const addins::AddinText texts[] = {addins::AddinText::ReadAloudTip, addins::AddinText::AddToPanelTip,
                                     addins::AddinText::SaveTip,      addins::AddinText::ReadLabel,
                                     addins::AddinText::AppendLabel,  addins::AddinText::SaveLabel};
  const std::vector<uint16_t> languages = {kLangEnglishUs, plat::kLangPolish, plat::kLangRomanian,
                                           plat::kLangJapanese};
  plat::StringTable table("add-ins");
  for (uint16_t language : languages)
    for (const addins::AddinText text : texts)
      if (const char* s = addins::SharedText(text, language))
        table.Add(language, int(text), plat::Utf8ToU16(s));
  EXPECT_EQ(ExpectWhole("add-ins", table, languages), 3u * 6u);
}

// The control center: the languages of its resource libraries, each with
// its dictionary texts, its tray menu and its updates window.
TEST(LanguagePacks, TheControlCenterOffersOnlyWholeLanguages) {
  std::set<uint16_t> offered;
  const std::regex library("[A-Za-z]+-([0-9]+)\\.rcc");
  for (const std::string& file : FolderEntries(LECTAVO_STAGE "/Resources")) {
    std::smatch m;
    if (std::regex_match(file, m, library)) offered.insert(uint16_t(std::stoi(m[1].str())));
  }
  EXPECT_EQ(offered, (std::set<uint16_t>{kLangEnglishUs, plat::kLangJapanese, plat::kLangPolish,
                                         plat::kLangRomanian}));
  const center::LocaleRegistry locales;
  // The dictionary of the resource libraries, and the one a control center
  // without a desktop reads.
  const struct {
    const char* file;
    size_t least;
  } dictionaries[] = {{LECTAVO_CENTER_SOURCES "/TranslationDictionary.xml", 300},
                      {LECTAVO_STAGE "/Resources/TranslationDictionary.xml", 25}};
  for (const auto& d : dictionaries) {
    center::TranslationDictionary dictionary;
    const std::string xml = ReadFile(d.file);
    const auto root = center::ParseXml(center::MemoryView(std::string_view(xml)));
    ASSERT_TRUE(root) << d.file;
    dictionary.load(root);
    EXPECT_GT(ExpectWhole(d.file, dictionary.texts(), {offered.begin(), offered.end()}), d.least);
  }
  for (uint16_t language : offered) {
    if (language == kLangEnglishUs) continue;
    const std::string id = std::to_string(language);
    for (const auto& [file, attributes] :
         {std::pair<std::string, std::vector<std::string>>{"menus/TrayMenu-", {"Text"}},
          {"dialogs/UpdatesDialog-", {"Caption", "Text"}}})
      EXPECT_GT(
          ExpectTranslatedFile("control center " + file + id, LECTAVO_CENTER_SOURCES "/" + file + "1033.xml",
                               LECTAVO_CENTER_SOURCES "/" + file + id + ".xml", attributes),
          2u);
  }
}

}  // namespace
