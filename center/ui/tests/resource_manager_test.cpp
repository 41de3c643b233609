// The resource manager over real Qt binary resource files: each test makes
// its libraries with rcc in a scratch folder; the last group reads the
// libraries the build makes.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "center/app/framework/locales.h"
#include "center/app/framework/text.h"
#include "center/app/framework/xml_object.h"
#include "center/ui/phrases.h"
#include "center/ui/resource_manager.h"
#include "center/ui/tests/library_maker.h"
#include "platform/files.h"
#include "platform/testing/scratch.h"

namespace center {
namespace {

using plat::test::WriteFileBytes;
using test::Bytes;
using test::LibraryMaker;
using test::LibrarySpec;
using test::Manifest;
using test::N;
using test::W;

TEST(ResourceLibraryChecks, AcceptsOnlyLibrariesWithAProperVersionBlock) {
  LibraryMaker maker;
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::string> manifest;
    bool accepted;
  };
  // Each case that is refused differs from the proper one in one respect, so a failure points to
  // the rule that broke. The file names differ too, as the libraries share one scratch folder.
  const std::vector<Case> cases = {
      {"proper", "a.rcc", Manifest("1045 1200", "1.0.0.1", "Kalemo"), true},
      {"suffix in upper case", "b.RCC", Manifest("1045 1200", "1.0.0.1", "Kalemo"), true},
      {"two languages", "c.rcc", Manifest("1033 1200, 1045 1200", "1.0.0.1", "Kalemo"), false},
      {"code page not Unicode", "d.rcc", Manifest("1045 1250", "1.0.0.1", "Kalemo"), false},
      {"no translation entry", "e.rcc", "InternalName=KalemoCenterResources\n", false},
      {"internal name in other case", "f.rcc",
       Manifest("1045 1200", "1.0.0.1", "Kalemo", "kalemocenterresources"), false},
      {"other product", "g.rcc",
       Manifest("1045 1200", "1.0.0.1", "Kalemo", "KalemoCenterResources", "Other Resources"), false},
      {"version without digits", "h.rcc", Manifest("1045 1200", "beta", "Kalemo"), false},
      {"five version parts", "i.rcc", Manifest("1045 1200", "1.2.3.4.5", "Kalemo"), false},
      {"no manifest", "j.rcc", std::nullopt, false},
      {"not a library file name", "k.dat", Manifest("1045 1200", "1.0.0.1", "Kalemo"), false},
  };
  ResourceManager manager;
  for (const Case& c : cases) {
    // The extra entry means that even the case without a manifest is a real resource file with
    // something in it, so it is refused for the missing manifest and not for being empty.
    const std::u16string path = maker.make(c.file, LibrarySpec{c.manifest, {{"IMAGE/X", "x"}}});
    EXPECT_EQ(manager.registerLibrary(path), c.accepted) << c.what;
  }
  // A file that is no resource file at all, under a library's name.
  const std::string junk = maker.scratch() / "junk.rcc";
  // The text looks like a manifest line, but it lies in a plain file and not in an entry of a
  // resource file, so it must not count.
  WriteFileBytes(junk, "Translation=1045 1200\n");
  EXPECT_FALSE(manager.registerLibrary(W(junk)));
  EXPECT_FALSE(manager.registerLibrary(W(maker.scratch() / "missing.rcc")));
  // Only the two accepted ones are filed, both under Kalemo, Polish.
  ASSERT_EQ(manager.profiles().size(), 1u);
  // Profiles map a name to its languages, and each language holds one library. Both accepted files
  // are 1045 with the same version, so they compete for a single place.
  EXPECT_EQ(manager.profiles().at(u"Kalemo").size(), 1u);
  EXPECT_EQ(ResourceModule::loadedCount(), 0) << "checking a file leaves nothing loaded";
}

TEST(ResourceLibraryChecks, SpecialBuildNamesTheProfileAndProductVersionItsVersion) {
  LibraryMaker maker;
  struct Case {
    const char* specialBuild;  // null: the value is missing
    const char* version;
    std::u16string profile;
    VersionNumber expected;
  };
  // A missing or empty SpecialBuild means Kalemo. Kalemo and Lectavo are matched in any case,
  // while another name is kept as written, so Ostrel and ostrel are two profiles. The version
  // takes the runs of digits in order and fills up with zeros: "v2.1 build 7" gives 2, 1, 7, 0.
  const std::vector<Case> cases = {
      {"KALEMO", "1.2.0.7", u"Kalemo", {1, 2, 0, 7}}, {nullptr, "1, 2, 0, 7", u"Kalemo", {1, 2, 0, 7}},
      {"", "2, 0, 1, 3", u"Kalemo", {2, 0, 1, 3}},    {"lectavo", "v2.1 build 7", u"Lectavo", {2, 1, 7, 0}},
      {"Ostrel", "3", u"Ostrel", {3, 0, 0, 0}},       {"ostrel", "4.1", u"ostrel", {4, 1, 0, 0}},
  };
  ResourceManager manager;
  // Each case gets a language id of its own, from 1001 to 1006. Three of the cases land in Kalemo,
  // and with one shared id they would compete by version instead of all being held.
  uint16_t lang = 1000;
  for (const Case& c : cases) {
    ++lang;
    const std::string name = "lib" + std::to_string(lang) + ".rcc";
    ASSERT_TRUE(manager.registerLibrary(
        maker.make(name, Manifest(std::to_string(lang) + " 1200", c.version, c.specialBuild))))
        << name;
    const auto& profiles = manager.profiles();
    // These two checks come before the lookups below, where at() would throw on a missing key.
    ASSERT_TRUE(profiles.count(c.profile)) << N(c.profile);
    ASSERT_TRUE(profiles.at(c.profile).count(lang)) << N(c.profile);
    const auto& library = *profiles.at(c.profile).at(lang);
    EXPECT_EQ(library.version, c.expected) << c.version;
    EXPECT_EQ(library.profile, c.profile);
  }
  EXPECT_EQ(manager.profiles().size(), 4u);  // Kalemo, Lectavo, Ostrel, ostrel
}

TEST(ResourceLibraryChecks, TheGreaterVersionWinsWhateverTheScanOrderAndEqualOnesKeepTheFirst) {
  LibraryMaker maker;
  // The last parts are 9 and 10, so the order must be by number: compared as text, "9" would come
  // after "10".
  const auto older = maker.make("older.rcc", Manifest("1033 1200", "1.0.0.9", "Kalemo"));
  const auto newer = maker.make("newer.rcc", Manifest("1033 1200", "1.0.0.10", "Kalemo"));
  // Has the same version as newer.rcc and the profile name in lower case, so it competes for the
  // same place and ties with it.
  const auto same = maker.make("same.rcc", Manifest("1033 1200", "1.0.0.10", "kalemo"));
  for (const auto& order : std::vector<std::vector<std::u16string>>{
           {older, newer, same}, {newer, same, older}, {same, older, newer}}) {
    ResourceManager manager;
    // The result is true even for a library that loses its place: it says the file is a proper
    // library, not that it is the one held.
    for (const auto& path : order) EXPECT_TRUE(manager.registerLibrary(path));
    const auto& held = *manager.profiles().at(u"Kalemo").at(1033);
    // In the first order newer replaces older, and same, being equal, doesn't replace newer. In
    // the other two orders the first library already has the greatest version and stays to the
    // end.
    EXPECT_EQ(held.path, order[0] == older ? newer : order[0]) << N(order[0]);
  }
}

TEST(ResourceLibraryEntries, CompressedEntriesReadAsTheirBytes) {
  LibraryMaker maker;
  // rcc compresses an entry that shrinks enough; the view shows the bytes as they were.
  std::string big;
  // Counting modulo 7 makes the rows repeat, so the text shrinks well. The Polish letters take
  // more than one byte each, so a length counted in characters would show up as a mismatch.
  for (int i = 0; i < 5000; ++i) big += "<tr><td>żółw " + std::to_string(i % 7) + "</td></tr>\n";
  const auto path = maker.make("big.rcc", Manifest("0 1200", "1.0.0.1", "Kalemo"), {{"XML/BIG", big}});
  ResourceManager manager;
  ASSERT_TRUE(manager.registerLibrary(path));
  // Only a neutral library is registered, so asking for 1033 ends up at language 0.
  manager.selectProfile(u"Kalemo", 1033);
  const MemoryView first = manager.resource(u"XML", u"BIG");
  EXPECT_EQ(Bytes(first), big);
  // Comparing the pointers and not the bytes shows that the second lookup, with the name in
  // another case, unpacks nothing anew.
  EXPECT_EQ(manager.resource(u"XML", u"big").data(), first.data()) << "unpacked once, then the same bytes";
}

// A profile with a neutral library and English, each with entries of its own.
class Selection : public ::testing::Test {
 protected:
  // Makes four libraries in three profiles. Kalemo has neutral and English, Ostrel only neutral,
  // Lectavo only Polish. Just the English one lies in a subfolder, which is how the scan tests
  // tell a flat scan from a recursive one.
  void SetUp() override {
    neutral_ = maker_.make("Resources/k0.rcc", Manifest("0 1200", "1.0.0.1", "Kalemo"),
                           {{"#23/PAGE", "<p>neutral page</p>"},
                            {"IMAGE/ONLYNEUTRAL", "neutral bytes"},
                            {"IMAGE/BOTH", "neutral copy"}});
    // IMAGE/BOTH is in the neutral library too, with other bytes, so a lookup shows which of the
    // two answered. IMAGE/EMPTY is there but has no bytes.
    english_ = maker_.make("Resources/en/k1033.rcc", Manifest("1033 1200", "1.0.0.1", "Kalemo"),
                           {{"IMAGE/BOTH", "english copy"}, {"IMAGE/EMPTY", ""}});
    neutralOnly_ =
        maker_.make("Resources/o0.rcc", Manifest("0 1200", "1.0.0.1", "Ostrel"), {{"XML/DATA", "ostrel"}});
    polishOnly_ = maker_.make("Resources/l1045.rcc", Manifest("1045 1200", "1.0.0.1", "Lectavo"),
                              {{"XML/DATA", "lectavo"}});
    // A proper library in all but its file name. A scan must pass it over, so it adds neither to
    // the counts nor a language 1041 to Kalemo.
    maker_.make("Resources/notes.txt", Manifest("1041 1200", "1.0.0.1", "Kalemo"));
  }
  std::u16string resources() const { return maker_.folder() + u"/Resources/"; }

  LibraryMaker maker_;
  std::u16string neutral_, english_, neutralOnly_, polishOnly_;
};

TEST_F(Selection, ScanFindsLibrariesInSubfoldersOnlyWhenRecursive) {
  ResourceManager flat;
  // The three at the top are k0, o0 and l1045. The recursive scan below adds en/k1033, which makes
  // four.
  EXPECT_EQ(flat.scanLibraries(resources(), false), 3);
  EXPECT_FALSE(flat.profiles().at(u"Kalemo").count(1033));
  ResourceManager deep;
  EXPECT_EQ(deep.scanLibraries(resources(), true), 4);
  ASSERT_TRUE(deep.profiles().at(u"Kalemo").count(1033));
  ResourceManager none;
  // A folder that doesn't exist gives a count of 0 and no exception.
  EXPECT_EQ(none.scanLibraries(maker_.folder() + u"/missing/", true), 0);
}

// A folder's name is bytes: libraries in a folder whose name is no UTF-8 are found and read.
TEST_F(Selection, FolderNamesThatAreNoUtf8AreScannedAndRead) {
  // The byte e9 would need two continuation bytes after it but gets a space, and ff never occurs
  // in UTF-8. The copy goes beside Resources and not into it, so the recursive copy doesn't meet
  // its own output.
  const std::string moved = N(maker_.folder()) + "/caf\xe9 \xff";
  std::filesystem::copy(N(resources()), moved, std::filesystem::copy_options::recursive);
  ResourceManager manager;
  // The path goes through FromNativePath and not W, since W reads its input as UTF-8 and this name
  // isn't.
  EXPECT_EQ(manager.scanLibraries(plat::FromNativePath(moved + "/"), true), 4);
  manager.selectProfile(u"Kalemo", 1033);
  EXPECT_EQ(Bytes(manager.resource(u"IMAGE", u"BOTH")), "english copy");
}

TEST_F(Selection, AMissingLanguageFallsBackToEnglishThenToTheNeutralLibrary) {
  ResourceManager manager;
  manager.scanLibraries(resources(), true);
  // Before any selection the manager already names Kalemo as its profile, with language 0.
  EXPECT_EQ(manager.profile(), u"Kalemo");
  EXPECT_EQ(manager.language(), 0);

  // Kalemo has no 1045 here. The Polish library that was scanned belongs to Lectavo, and a
  // language is never borrowed from another profile, so English is taken.
  manager.selectProfile(u"Kalemo", 1045);
  EXPECT_EQ(manager.profile(), u"Kalemo");
  EXPECT_EQ(manager.language(), 1033);
  ASSERT_TRUE(manager.languageModule());
  ASSERT_TRUE(manager.neutralModule());
  EXPECT_EQ(manager.languageModule()->path(), english_);
  EXPECT_EQ(manager.neutralModule()->path(), neutral_);
  // The default module follows the selection and is the language module, not the neutral one.
  EXPECT_EQ(DefaultResourceModule(), manager.languageModule());
  std::vector<uint16_t> listed;
  manager.listLanguages([&](uint16_t id) { listed.push_back(id); });
  // The list shows what the profile holds, the neutral 0 included, and not the 1045 that was asked
  // for.
  EXPECT_EQ(listed, (std::vector<uint16_t>{0, 1033}));

  // The language library answers first; what only the neutral one holds is
  // found there. Names and types are not case-sensitive; 23 is HTML.
  EXPECT_EQ(Bytes(manager.resource(u"IMAGE", u"Both")), "english copy");
  EXPECT_EQ(Bytes(manager.resource(u"image", u"onlyneutral")), "neutral bytes");
  EXPECT_EQ(Bytes(manager.resource(kHtmlResourceType, u"Page")), "<p>neutral page</p>");
  EXPECT_EQ(Bytes(manager.resource(u"#23", u"PAGE")), "<p>neutral page</p>");

  // Lectavo has neither its language nor English nor a neutral library.
  manager.selectProfile(u"Lectavo", 1041);
  EXPECT_EQ(manager.profile(), u"Lectavo");
  EXPECT_EQ(manager.language(), 0);
  EXPECT_FALSE(manager.languageModule());
  EXPECT_FALSE(manager.neutralModule());
  try {
    manager.resource(u"XML", u"DATA");
    // Reached only if the lookup returned, so a missing exception fails the test instead of
    // passing unseen.
    ADD_FAILURE() << "no module is loaded";
  } catch (const ResourceException& e) {
    EXPECT_STREQ(e.what(), "Resource not found.");
  }
  manager.selectProfile(u"Lectavo", 1045);
  EXPECT_EQ(manager.language(), 1045);
  EXPECT_EQ(Bytes(manager.resource(u"XML", u"DATA")), "lectavo");
}

TEST_F(Selection, ANeutralOnlyProfileLoadsItTwiceAndUnknownProfilesFallBackToKalemo) {
  ResourceManager manager;
  manager.scanLibraries(resources(), true);
  // Neither 1048 nor 1033 exists for Ostrel, so the neutral library also takes the role of the
  // language module.
  manager.selectProfile(u"Ostrel", 1048);
  EXPECT_EQ(manager.profile(), u"Ostrel");
  EXPECT_EQ(manager.language(), 0);
  ASSERT_TRUE(manager.languageModule() && manager.neutralModule());
  EXPECT_EQ(manager.languageModule()->path(), neutralOnly_);
  EXPECT_EQ(manager.neutralModule()->path(), neutralOnly_);
  EXPECT_NE(manager.languageModule(), manager.neutralModule()) << "two loads, two holders";
  EXPECT_EQ(ResourceModule::loadedCount(), 2);

  // No library names this profile, so Kalemo is taken. It loads English and neutral, so the count
  // is 2 again. A count of 4 would mean that Ostrel's two were still held.
  manager.selectProfile(u"Sample", 1033);
  EXPECT_EQ(manager.profile(), u"Kalemo");
  EXPECT_EQ(manager.language(), 1033);
  EXPECT_EQ(ResourceModule::loadedCount(), 2) << "the previous selection's modules are released";
}

TEST_F(Selection, MissingAndEmptyResourcesRaiseTheirOwnMessages) {
  ResourceManager manager;
  manager.scanLibraries(resources(), true);
  manager.selectProfile(u"Kalemo", 1033);
  // An entry that exists without bytes is told apart from one that neither the language library
  // nor the neutral one has.
  const std::vector<std::pair<std::u16string, const char*>> cases = {
      {u"EMPTY", "Resource is empty."},
      {u"NOSUCH", "Resource not found."},
  };
  for (const auto& [name, message] : cases) {
    try {
      manager.resource(u"IMAGE", name);
      ADD_FAILURE() << N(name);
    } catch (const ResourceException& e) {
      EXPECT_STREQ(e.what(), message) << N(name);
    }
  }
}

TEST_F(Selection, WithoutKalemoAnUnknownProfileIsRefused) {
  ResourceManager manager;
  // Lectavo is registered alone, so there is no Kalemo to fall back on when Ostrel isn't found.
  ASSERT_TRUE(manager.registerLibrary(polishOnly_));
  try {
    manager.selectProfile(u"Ostrel", 1045);
    ADD_FAILURE() << "no Kalemo profile";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Specified profile name not available.");
  }
  // The refused selection changes nothing: the profile is still the starting name, though no such
  // profile is registered, and nothing is loaded.
  EXPECT_EQ(manager.profile(), u"Kalemo");
  EXPECT_FALSE(manager.languageModule());
}

TEST_F(Selection, ViewsStayValidUntilTheManagerEndsAndNothingStaysLoaded) {
  {
    // The inner block ends the manager before the last two checks, which look at state that is
    // shared outside it.
    ResourceManager manager;
    manager.scanLibraries(resources(), true);
    manager.selectProfile(u"Kalemo", 1033);
    const MemoryView view = manager.resource(u"IMAGE", u"ONLYNEUTRAL");
    // Listing languages between taking the view and reading it must not unload the module that the
    // view points into.
    manager.listLanguages([](uint16_t) {});
    EXPECT_EQ(Bytes(view), "neutral bytes");
    EXPECT_EQ(ResourceModule::loadedCount(), 2);
    EXPECT_TRUE(DefaultResourceModule());
  }
  EXPECT_EQ(ResourceModule::loadedCount(), 0);
  EXPECT_FALSE(DefaultResourceModule()) << "the default module does not outlive its manager";
}

TEST_F(Selection, TranslateAsksTheApplicationsManagerInTheSelectedLanguage) {
  LocaleRegistry locales;
  // Without a manager the name itself comes back. With one, an unknown phrase gives an empty text,
  // as checked further down.
  EXPECT_EQ(Translate(u"Tray.Tooltip"), u"Tray.Tooltip") << "no manager yet: the phrase name";
  const std::string xml =
      "<D><Phrase Name=\"Greeting\">"
      "<Translation Language=\"en-US\" Value=\"Hello\"/>"
      "<Translation Language=\"ro-RO\" Value=\"Bună ziua, ștergeți\"/>"
      "<Translation Language=\"ja-JP\" Value=\"こんにちは\"/>"
      "</Phrase></D>";
  // This one file gives Kalemo both the language 1041 and its dictionary. It has to be made before
  // the scan, or the selection of 1041 would fall back to English.
  maker_.make("Resources/dict.rcc", Manifest("1041 1200", "1.0.0.1", "Kalemo"),
              {{"XML/TRANSLATIONDICTIONARY", xml}});
  ResourceManager manager;
  manager.scanLibraries(resources(), true);
  manager.selectProfile(u"Kalemo", 1041);  // takes the dictionary of the profile's libraries
  SetApplicationResources(&manager);
  EXPECT_EQ(Translate(u"Greeting"), u"こんにちは");
  // The dictionary has a Romanian text, but Kalemo has no 1048 library in this folder. The phrase
  // follows the language really in use, 1033, and not the one asked for. The dictionary still
  // answers although it came from the 1041 library.
  manager.setLanguage(1048);  // no Romanian library: English
  EXPECT_EQ(manager.language(), 1033);
  EXPECT_EQ(Translate(u"Greeting"), u"Hello");
  EXPECT_EQ(Translate(u"Missing.Phrase"), u"") << "a phrase no language holds is empty (and logged)";
  // The manager is a local object, so the application's pointer to it is cleared before it goes.
  // The first check of this test also relies on no manager being set.
  SetApplicationResources(nullptr);
}

TEST_F(Selection, EachProfileSpeaksWithItsOwnDictionaryAndABrokenOneIsRefused) {
  LocaleRegistry locales;
  // Builds a dictionary with the one phrase "Who" and only an English text, so the answer names
  // the profile whose dictionary is in use.
  auto dictionary = [](const char* text) {
    return std::string("<D><Phrase Name=\"Who\"><Translation Language=\"en-US\" Value=\"") + text +
           "\"/></Phrase></D>";
  };
  maker_.make("Resources/dict-k.rcc", Manifest("1041 1200", "1.0.0.1", "Kalemo"),
              {{"XML/TRANSLATIONDICTIONARY", dictionary("Kalemo's")}});
  maker_.make("Resources/dict-o.rcc", Manifest("1033 1200", "1.0.0.1", "Ostrel"),
              {{"XML/TRANSLATIONDICTIONARY", dictionary("Ostrel's")}});
  // The manifest is proper and only the dictionary is cut short, so the library can be registered
  // and the error comes when the profile is selected.
  maker_.make("Resources/dict-b.rcc", Manifest("1033 1200", "1.0.0.1", "Broken"),
              {{"XML/TRANSLATIONDICTIONARY", "<D><Phrase"}});
  ResourceManager manager;
  manager.scanLibraries(resources(), true);
  manager.selectProfile(u"Kalemo", 1041);
  // The language is 1041 here, since dict-k is a 1041 library, but the phrase has no Japanese
  // text. The English one is returned in its place.
  EXPECT_EQ(manager.translate(u"Who"), u"Kalemo's");
  manager.selectProfile(u"Ostrel", 1033);
  EXPECT_EQ(manager.translate(u"Who"), u"Ostrel's") << "a new profile, a new dictionary";
  manager.selectProfile(u"Lectavo", 1045);
  // Ostrel's dictionary must not stay behind when the new profile brings none.
  EXPECT_EQ(manager.translate(u"Who"), u"") << "a profile without a dictionary has no texts";
  // The exception comes from the broken dictionary: a profile that isn't registered would fall
  // back to Kalemo, which this folder has.
  EXPECT_THROW(manager.selectProfile(u"Broken", 1033), std::runtime_error);
}

// The libraries the build makes.
class BuiltLibraries : public ::testing::Test {
 protected:
  void SetUp() override { manager_.scanLibraries(W(CENTER_RESOURCES_DIR) + u"/", true); }
  LocaleRegistry locales_;
  ResourceManager manager_;
};

TEST_F(BuiltLibraries, EveryProfileAndLanguageIsThere) {
  const std::map<std::u16string, std::vector<uint16_t>> expected = {
      {u"Kalemo", {0, 1033, 1041, 1045, 1048}},
      {u"Lectavo", {0, 1033, 1045}},
  };
  for (const auto& [profile, languages] : expected) {
    // listLanguages reports on the selected profile, so the selection has to come first.
    manager_.selectProfile(profile, 1033);
    std::vector<uint16_t> listed;
    manager_.listLanguages([&](uint16_t id) { listed.push_back(id); });
    // The lists are compared whole and in ascending order, so a language too many fails just as a
    // missing one does.
    EXPECT_EQ(listed, languages) << N(profile);
  }
}

TEST_F(BuiltLibraries, EveryPhraseHasItsOwnTextInEverySelectableLanguage) {
  manager_.selectProfile(u"Kalemo", 1033);
  std::vector<uint16_t> languages;
  manager_.listLanguages([&](uint16_t id) {
    // The neutral library, listed as 0, isn't a language that texts can be checked in.
    if (id) languages.push_back(id);
  });
  ASSERT_EQ(languages.size(), 4u);
  for (uint16_t lang : languages) {
    manager_.setLanguage(lang);
    // Without its library a language would quietly become English, and the checks below would then
    // compare the wrong texts.
    ASSERT_EQ(manager_.language(), lang);
    for (const char16_t* phrase : phrases::kAll) {
      const std::u16string text = manager_.translate(phrase);
      // A phrase's bare name must never come back as its text.
      EXPECT_NE(text, phrase) << N(phrase) << " in " << lang;
      if (lang != 1033) {
        // Asks the dictionary for English directly, so the manager's selected language stays as it
        // is for the next phrase. A sentence without a translation comes back in English, and the
        // comparison below catches that.
        const std::u16string english = manager_.dictionary().translate(phrase, 1033);
        // Names and addresses may read the same; sentences must not.
        if (text.find(u' ') != std::u16string::npos) {
          EXPECT_NE(text, english) << N(phrase) << " in " << lang;
        }
      }
    }
  }
}

TEST_F(BuiltLibraries, ThePicturesAndThePageAreInTheNeutralLibrary) {
  // With Polish selected, lookups that its library can't answer go on to the neutral one, so these
  // names must be found without changing the language.
  manager_.selectProfile(u"Kalemo", 1045);
  for (const char16_t* name :
       {u"OkSign", u"WarningSign", u"AbortSign", u"HourGlass", u"DownloadFromInternetSymbol",
        u"PackageSymbol", u"FLAG-PL", u"FLAG-US", u"FLAG-RO", u"FLAG-UK"}) {
    const MemoryView bytes = manager_.resource(u"IMAGE", name);
    QImage image;
    // No format is given, so Qt finds it from the bytes. This shows that the entry is a picture it
    // can read and not merely that it exists.
    EXPECT_TRUE(
        image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        << N(name);
    EXPECT_GE(image.width(), 16) << N(name);
  }
  const MemoryView icon = manager_.resource(u"ICON", u"KalemoIcon");
  EXPECT_FALSE(QImage::fromData(QByteArray(icon.data(), static_cast<int>(icon.size()))).isNull());
  const std::string page = Bytes(manager_.resource(kHtmlResourceType, u"SamplePage"));
  // Two marks of the page's content show that the right page was packed, where a check for any
  // bytes at all would accept another one.
  EXPECT_NE(page.find("expandable-list"), std::string::npos);
  EXPECT_NE(page.find("behavior: tabs"), std::string::npos);
}

}  // namespace
}  // namespace center
