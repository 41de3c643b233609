/*
 * Checks the rules that turn a speak-to-file job's settings into output files: where a text is cut
 * into parts, how folders and files are named, and how the settings are stored and compared. A
 * name starts in ComputeOutputNames, which yields title, base name and folder; the test then sets
 * the extension, and SingleFilePath or PartFilePath builds the path that CheckOutputPath judges.
 * The settings tests pass values through XmlConfig documents held in memory. The subfolder and
 * temporary file tests work on a real scratch folder, so they also depend on the file system. Many
 * tests are tables of cases run by one loop.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/testing/utf8.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/speech/tofile/tofile_naming.h"
#include "reader/speech/tofile/tofile_settings.h"

namespace {

using plat::test::U8;

TEST(DivisionRules, CutWhereAPartWouldReachItsLimitOrAParagraphOpens) {
  struct Case {
    const char* what;
    int divMode;  // 1 paragraphs, 2 one minute
    bool newParagraph;
    // Both are lengths in seconds: the sentence about to be added and what the part already holds.
    // Their sum is held against the limit, so 20 + 39.9 = 59.9 stays below the minute, while 20 +
    // 40 = 60 already cuts.
    float sentence, part;
    bool cut;
  } cases[] = {
      {"paragraph start", 1, true, 3.f, 10.f, true},
      {"inside a paragraph", 1, false, 3.f, 1000.f, false},
      {"below the minute", 2, false, 20.f, 39.9f, false},
      {"exactly the minute", 2, false, 20.f, 40.f, true},
      {"a paragraph does not cut by time", 2, true, 1.f, 1.f, false},
      {"one sentence longer than the limit", 2, false, 90.f, 0.f, true},
  };
  for (const Case& c : cases) {
    DivByParagraphAlgorithm byParagraph;
    DivByTimeAlgorithm byTime(1);
    // The cast gives both branches the common base type, so the reference binds to one of the two
    // objects above and no copy is sliced.
    const DivAlgorithm& rule = c.divMode == 1 ? static_cast<const DivAlgorithm&>(byParagraph) : byTime;
    // The two 100s are the same for every case, so only the paragraph flag and the two lengths can
    // change the outcome.
    EXPECT_EQ(rule.ShouldCut(c.newParagraph, c.sentence, 100, c.part, 100), c.cut) << c.what;
    EXPECT_EQ(rule.GetCode(), c.divMode);
  }
}

// The number is padded to as many digits as the sentence count has: 1234 sentences give 0001, 100
// give 003. That width is a minimum, so part 10 of a 9-sentence text is still written in full.
TEST(PartNames, ZerosFollowTheSentenceCountAndNumbersStartAtOne) {
  OutputNames n;
  n.folder = u"/audio/";
  n.baseName = u"book";
  n.extension = u".mp3";
  struct Case {
    int part, sentences;
    const char* path;
  } cases[] = {{1, 1234, "/audio/book_0001.mp3"},
               {12, 1234, "/audio/book_0012.mp3"},
               {1, 9, "/audio/book_1.mp3"},
               {10, 9, "/audio/book_10.mp3"},
               {3, 100, "/audio/book_003.mp3"}};
  for (const Case& c : cases) EXPECT_EQ(U8(PartFilePath(n, c.part, c.sentences)), c.path);
  EXPECT_EQ(U8(SingleFilePath(n)), "/audio/book.mp3");
}

// The base name is split at underscores and dots, and each piece is followed by a space, which
// explains the trailing space. "a__b" has an empty piece in the middle and so gets two spaces.
TEST(PartNames, AnnouncementReadsFormatNumberAndTheNamesPieces) {
  OutputNames n;
  n.baseName = u"story_of.life";
  n.extension = u".mp3";
  EXPECT_EQ(U8(PartAnnouncement(n, 2)), "MP3. 2. story of life ");
  n.baseName = u"a__b";
  n.extension = u".ogg";
  EXPECT_EQ(U8(PartAnnouncement(n, 10)), "OGG. 10. a  b ");  // empty pieces count
}

// With no destination name, the title is the source's file name with its extension, and the base
// drops only the last extension, so "report.final.txt" gives "report.final". A destination name
// replaces both.
TEST(OutputNames, TitleBaseAndFolderComeFromNameSourceAndDestination) {
  struct Case {
    const char16_t* destName;
    const char16_t* destDir;
    const char16_t* fileName;
    const char* title;
    const char* base;
    const char* folder;
  } cases[] = {
      {u"", u"/audio/", u"/docs/report.final.txt", "report.final.txt", "report.final", "/audio/"},
      {u"Moja książka", u"/audio/", u"/docs/x.txt", "Moja książka", "Moja książka", "/audio/"},
      // A destination without its final separator names a file in its parent.
      {u"", u"/data/audio", u"/docs/report.txt", "report.txt", "report", "/data/"},
  };
  for (const Case& c : cases) {
    const OutputNames n = ComputeOutputNames(c.destName, c.destDir, c.fileName);
    EXPECT_EQ(U8(n.title), c.title);
    EXPECT_EQ(U8(n.baseName), c.base);
    EXPECT_EQ(U8(n.folder), c.folder);
  }
  const std::u16string longName(300, u'ą');
  const OutputNames n = ComputeOutputNames(longName, u"/a/", u"x.txt");
  // A typed name is cut by UTF-16 units, not bytes: 255 of these letters take 510 bytes in UTF-8,
  // so this cut alone does not make the name fit a file system. The title keeps all 300.
  EXPECT_EQ(n.baseName, longName.substr(0, 255));
  EXPECT_EQ(n.title, longName);
}

std::u16string Repeat(const std::u16string& piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A name made from the source's name or a tab's text is cleaned of control
// characters and cut to the 255 bytes of a file name, only between
// characters; a name given by hand is kept for the path check to judge.
TEST(OutputNames, NamesMadeFromTheTextFitAFileNameCutBetweenCharacters) {
  const std::u16string polish = u"Zażółć gęślą jaźń. ";                      // 19 characters, 28 bytes
  const std::u16string decomposed = u"za\u0328z\u0307o\u0301\u0142\u0107 ";  // marks after their letters
  struct Case {
    const char* what;
    // Held as a string and not a pointer because one case has a NUL inside; its length, 33 units,
    // is passed explicitly, or the text would end at "Rozdział".
    std::u16string source;  // the source's name or the tab's title
    const char16_t* extension;
    int part;  // 0: one file
    int sentences;
    std::u16string base;  // the base name the path takes
  } cases[] = {
      {"a short Polish name stays whole", u"Żółta łódź.txt", u".mp3", 0, 1, u"Żółta łódź"},
      {"300 two-byte letters, cut to the 125 that fit before \".ogg\"", Repeat(u"ą", 300) + u".txt", u".ogg",
       0, 1, Repeat(u"ą", 125)},
      {"Polish sentences with a numbered part", Repeat(polish, 20) + u".rtf", u".mp3", 7, 120,
       [&] {
         // 255 - "_007.mp3" leaves 247 bytes: 8 whole sentences (224) and "Zażółć gęślą ja" (22 bytes).
         return Repeat(polish, 8) + polish.substr(0, 15);
       }()},
      {"four-byte characters are never halved", Repeat(u"\U0001F600", 80) + u".txt", u".wav", 0, 1,
       Repeat(u"\U0001F600", 62)},
      {"a letter keeps its combining marks", Repeat(decomposed, 40) + u".txt", u".wav", 0, 1,
       [&] {
         // Each round is 15 bytes; 16 rounds (240) and "z", "ą", "ż", "ó" (10 bytes) fit before ".wav".
         return Repeat(decomposed, 16) + decomposed.substr(0, 7);
       }()},
      {"control characters and NUL become single spaces",
       std::u16string(u"Rozdział\0pierwszy\r\n\tCzęść \x7f 1.txt", 33), u".wav", 0, 1,
       u"Rozdział pierwszy Część 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputNames n = ComputeOutputNames(u"", u"/audio/", c.source);
    n.extension = c.extension;
    const std::u16string path = c.part ? PartFilePath(n, c.part, c.sentences) : SingleFilePath(n);
    std::u16string base;
    SplitPath(path, nullptr, &base, nullptr);
    // Takes off the part number at the last underscore, so that what remains can be compared with
    // the expected base.
    if (c.part) base = base.substr(0, base.rfind(u'_'));
    EXPECT_EQ(U8(base), U8(c.base));
    // The limit is on encoded bytes, so the length is measured on the native name and not on the
    // UTF-16 path.
    const std::string name = plat::ToNativePath(path).substr(std::string("/audio/").size());
    EXPECT_LE(name.size(), kMaxNameBytes);
    // Seven is the length of "/audio/". A character cut in half would not survive the conversion
    // to bytes and back, so equality shows that the cut fell between characters.
    EXPECT_EQ(plat::Utf8ToU16(name), path.substr(7)) << "whole UTF-8 characters";
    EXPECT_EQ(CheckOutputPath(n, path), OutputNameFault::kNone);
  }
  // Given by hand: kept as typed, and a control character in it is refused.
  OutputNames given = ComputeOutputNames(Repeat(u"ż", 200), u"/audio/", u"x.txt");
  given.extension = u".wav";
  EXPECT_EQ(given.baseName, Repeat(u"ż", 200));
  // 200 letters are within the 255-unit cut, but at two bytes each plus ".wav" they make 404
  // bytes, so the path check refuses the name instead of shortening it.
  EXPECT_EQ(CheckOutputPath(given, SingleFilePath(given)), OutputNameFault::kTooLong);
  given = ComputeOutputNames(u"Rozdział\npierwszy", u"/audio/", u"x.txt");
  given.extension = u".wav";
  EXPECT_EQ(CheckOutputPath(given, SingleFilePath(given)), OutputNameFault::kHasControl);
  // "ż" and "ó" use 4 of the 5 bytes, and "ł" would need 6.
  EXPECT_EQ(U8(FitNameBytes(u"żółw", 5)), "żó") << "a letter that does not fit whole is left out";
  EXPECT_EQ(U8(FitNameBytes(u"żółw", 1)), "");
  // "z" takes one byte, but "a" with its mark needs three more. The plain "a" would fit in the
  // second byte, yet cutting there would change the letter.
  EXPECT_EQ(U8(FitNameBytes(u"za\u0328b", 2)), "z") << "an \"a\" is not cut from its ogonek";
}

TEST(OutputNames, FoldersReadOrCollectedEndWithASeparator) {
  EXPECT_EQ(U8(NormalizeFolder(u"/data/audio")), "/data/audio/");
  EXPECT_EQ(U8(NormalizeFolder(u"/data/audio/")), "/data/audio/");
  EXPECT_EQ(U8(NormalizeFolder(u"D:\\audio")), "D:/audio/");
  // An empty folder stays empty; adding a separator would turn it into the root folder.
  EXPECT_EQ(U8(NormalizeFolder(u"")), "");
  // So the destination typed without one keeps its own folder.
  EXPECT_EQ(U8(ComputeOutputNames(u"", NormalizeFolder(u"/data/audio"), u"r.txt").folder), "/data/audio/");

  XmlConfig config;
  ASSERT_TRUE(config.ParseWide(
      u"<LECTAVO><synth><speak2file destDir=\"/data/audio\" divTime=\"0\"/></synth></LECTAVO>"));
  SpeakToFileSettings s;
  ASSERT_TRUE(LoadSpeakToFileSettings(config, s));
  EXPECT_EQ(U8(s.destDir), "/data/audio/");
  EXPECT_EQ(s.divTime, 1);  // a value below 1 reads as 1
}

TEST(Subfolders, NamedAfterTheSourceWithoutTrailingDots) {
  plat::test::ScratchFolder dir;
  const std::u16string base = plat::FromNativePath(dir.path()) + u"/";
  struct Case {
    const char16_t* name;
    const char* sub;
  } cases[] = {{u"/docs/report.final.txt", "report.final"},
               {u"notes...", "notes"},
               {u"Żółw.odt", "Żółw"},
               {u"Żółw\tnad\nwodą.odt", "Żółw nad wodą"}};
  for (const Case& c : cases) {
    std::u16string folder = base;
    // The path is both input and output: it comes in as the parent, ending with a separator, and
    // leaves with the subfolder and a new separator appended. Each call therefore needs a fresh
    // copy of the base.
    ASSERT_TRUE(MakeSubfolderPath(folder, c.name, true)) << c.sub;
    EXPECT_EQ(U8(folder), dir.path() + "/" + c.sub + "/");
    struct stat st {};
    EXPECT_EQ(stat((dir.path() + "/" + c.sub).c_str(), &st), 0);
    // Made again: an existing folder is fine.
    std::u16string again = base;
    EXPECT_TRUE(MakeSubfolderPath(again, c.name, true));
  }
  // Without creating, only the name.
  std::u16string folder = base;
  EXPECT_TRUE(MakeSubfolderPath(folder, u"never.txt", false));
  struct stat st {};
  EXPECT_NE(stat((dir.path() + "/never").c_str(), &st), 0);
  // A folder that cannot be made leaves the path alone.
  std::u16string missing = base + u"no/such/";
  // Only the last level is created, so a missing parent makes the call fail.
  EXPECT_FALSE(MakeSubfolderPath(missing, u"x.txt", true));
  EXPECT_EQ(missing, base + u"no/such/");
}

TEST(TempWavFiles, AreMadeInThePrivateFolderAndNeverTheSame) {
  plat::test::ScratchFolder dir;
  // Temporary paths follow TMPDIR, so pointing it at the scratch folder keeps the test's files out
  // of the real temporary folder.
  plat::test::ScopedEnv tmp("TMPDIR", dir.path());
  OutputNames n;
  const std::string a = plat::ToNativePath(NewTempWavPath(n)), b = plat::ToNativePath(NewTempWavPath(n));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir.path(), 0), 0u) << a;
  EXPECT_EQ(plat::Extension(a), ".wav");
  EXPECT_EQ(plat::BaseName(a).rfind("LEC", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(plat::DirName(a).c_str(), &st), 0);
  // The mask covers the permission bits of group and others; none may be set.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is private";
}

TEST(Settings, RestartAndSameTargetRules) {
  SpeakToFileSettings a = DefaultSpeakToFileSettings("/home/u/Documents");
  EXPECT_EQ(U8(a.destDir), "/home/u/Documents/Lectavo Podcasts/");
  struct Case {
    const char* what;
    void (*change)(SpeakToFileSettings&);
    // The two answers are independent. Another voice needs a restart but writes to the same
    // target, while a new type together with addITunes changes the target without a restart.
    bool restart, sameTarget;
  } cases[] = {
      {"nothing", [](SpeakToFileSettings&) {}, false, true},
      {"overwrite only", [](SpeakToFileSettings& s) { s.overwrite = 1; }, false, true},
      {"type only", [](SpeakToFileSettings& s) { s.type = kTypeOgg; }, true, false},
      {"type and addITunes", [](SpeakToFileSettings& s) { s.type = kTypeOgg, s.addITunes = 1; }, false,
       false},
      {"voice", [](SpeakToFileSettings& s) { s.no = 3; }, true, true},
      {"destination", [](SpeakToFileSettings& s) { s.destDir = u"/elsewhere/"; }, true, false},
      {"name", [](SpeakToFileSettings& s) { s.destName = u"inna"; }, true, false},
      {"announcement", [](SpeakToFileSettings& s) { s.readFilename = 1; }, true, false},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so the differences do not add up.
    SpeakToFileSettings b = a;
    c.change(b);
    EXPECT_EQ(SettingsNeedRestart(a, b), c.restart) << c.what;
    EXPECT_EQ(IsSameTarget(a, b), c.sameTarget) << c.what;
  }
}

TEST(Settings, DefaultsAndSessionCopiesRoundTripWithoutTheName) {
  XmlConfig config, memory;
  ASSERT_TRUE(config.Create(u"LECTAVO"));
  SpeakToFileSettings s = DefaultSpeakToFileSettings("/d");
  s.type = kTypeWav;
  s.divMode = kDivTime;
  s.divTime = 7;
  s.dictMode = kDictModeExact;
  s.destName = u"never stored";
  s.addITunes = 1;
  SaveSpeakToFileDefaults(config, s);
  SaveSpeakToFileSettings(memory, s);
  // Both save functions must leave a document that the same loader can read, so one set of checks
  // serves the two.
  for (XmlConfig* doc : {&config, &memory}) {
    SpeakToFileSettings back;
    ASSERT_TRUE(LoadSpeakToFileSettings(*doc, back));
    SpeakToFileSettings expected = s;
    // The destination name belongs to a single job and is not stored, so it is the one field
    // expected to come back empty.
    expected.destName.clear();
    EXPECT_EQ(back, expected);
    // No iTunes here: the stored choice is switched off for the next read.
    int itunes = -1;
    doc->GetRoot().GetElement(u"synth\\speak2file", false).GetInt(u"addITunes", &itunes);
    EXPECT_EQ(itunes, 0);
  }
  XmlConfig empty;
  ASSERT_TRUE(empty.Create(u"LECTAVO"));
  // Starts from filled settings, to show that a failed load leaves the caller's values as they
  // were.
  SpeakToFileSettings untouched = s;
  EXPECT_FALSE(LoadSpeakToFileSettings(empty, untouched));
  EXPECT_EQ(untouched, s);
}

TEST(Settings, ReaderValuesFillTheJob) {
  XmlConfig config, dictionary;
  ASSERT_TRUE(config.ParseWide(u"<LECTAVO><synth no=\"4\" volume=\"70\" speed=\"-2\"/></LECTAVO>"));
  ASSERT_TRUE(dictionary.ParseWide(u"<dictionary mode=\"exact\"/>"));
  SpeakToFileSettings s = DefaultSpeakToFileSettings("");
  // The voice values come from the synth element of the configuration, the dictionary mode from
  // the root of a separate document.
  FillSettingsFromReader(config, &dictionary, s);
  EXPECT_EQ(s.no, 4);
  EXPECT_EQ(s.volume, 70);
  EXPECT_EQ(s.speed, -2);
  EXPECT_EQ(s.silentMode, -1);  // missing
  EXPECT_EQ(U8(s.dictMode), "exact");
}

}  // namespace
