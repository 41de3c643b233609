/*
 * Tests how XML settings documents are read, changed and written, together with the charset lookup
 * and the string conversions they rest on. Most tests parse a string or load a scratch file into
 * an XmlConfig, work on it through XmlConfigElement handles, then save and load again to compare
 * letters, bytes or nodes. The encoding tests expect UTF-8 output whatever the input was, and
 * expect undeclared bytes to be read in the process's ANSI page, which has to be 1250 here. The
 * last group loads the same text twice, once wholly as a tree and once with a list kept as text,
 * and demands equal results. There KeepListAsText has to come before the Load, Parse or Create it
 * is meant to affect.
 */
#include "reader/core/xml_config.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/core/charset_table.h"

namespace {

// A folder of this test process's own: other test processes run at the same time.
std::u16string TempPath(const std::string& name) {
  // Being static, the folder is made at the first call and shared by every later one in the
  // process. The same name therefore gives the same path again, which lets a test overwrite its
  // file in a loop but means two tests should not count on a shared name being absent.
  static plat::test::ScratchFolder scratch;
  return plat::Utf8ToU16(scratch / name);
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
  // Binary mode keeps "\r\n" and the 8-bit letters exactly as given. The temporary stream is
  // closed at the end of the statement, so the file is complete before the caller loads it.
  std::ofstream(plat::ToNativePath(path), std::ios::binary) << bytes;
}

std::string ReadBytes(const std::u16string& path) {
  std::string s;
  plat::ReadWholeFile(plat::ToNativePath(path), s);
  return s;
}

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value;
// after a failed parse the caller still gets a handle and goes on. The document belongs to the
// caller, so that it is still there while the returned element is used.
XmlConfigElement ParsedRoot(XmlConfig& doc, const std::string& xml) {
  EXPECT_TRUE(doc.Parse(xml)) << plat::U16ToUtf8(doc.ErrorText());
  return doc.GetRoot();
}

}  // namespace

TEST(CharsetTable, HasEveryRowOnceAndLooksUpWithoutCase) {
  // Adding or removing a row of the table means changing this number too.
  EXPECT_EQ(CharsetCodePageTableSize, 407u);
  const struct {
    const char* name;
    int cp;
  } cases[] = {{"UTF-8", 65001},
               {"Windows-1250", 1250},
               {"ISO-8859-2", 28592},
               {"ebcdic-latin9--euro", 20924},
               {"x-ansi", 1252},
               {"", 0},
               {"KOI8-RU", 21866},
               {"klingon-1", 0},
               // Spellings seen in the wild: blanks around the name, no hyphen.
               {"utf8", 65001},
               {"UTF8", 65001},
               {" UTF-8", 65001},
               {"\twindows-1250 ", 1250},
               {"  ", 0}};
  // 0 is the answer for a name that gives no code page: unknown, empty or made of blanks. Callers
  // have to tell it from a real page.
  for (const auto& c : cases) EXPECT_EQ(CodePageFromCharset(c.name), c.cp) << c.name;
}

TEST(XmlDecl, EncodingIsFoundOnlyInTheDeclarationInEitherQuoteStyle) {
  EXPECT_EQ(GetXmlDeclEncoding("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a/>"), "windows-1250");
  EXPECT_EQ(GetXmlDeclEncoding("<?xml version='1.0' encoding='utf-8'?><a/>"), "utf-8");
  // A byte-order mark and a comment may stand before the declaration, and blanks may surround the
  // equals sign.
  EXPECT_EQ(GetXmlDeclEncoding("\xEF\xBB\xBF<!-- c --> <?xml version='1.0' encoding = 'x'?><a/>"), "x");
  // An encoding attribute of an ordinary element must not be mistaken for the declaration's,
  // whether that element comes first or later.
  EXPECT_EQ(GetXmlDeclEncoding("<a/><b encoding=\"x\"/>"), "");  // no declaration
  EXPECT_EQ(GetXmlDeclEncoding("<a encoding=\"x\"/>"), "");
  std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><a/>";
  // Just the value between the quotes is exchanged; the quote style and the rest of the text stay,
  // as the single-quoted case below shows.
  SetXmlDeclEncoding(text, u"UTF-8");
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>");
  std::string single = "<?xml version='1.0' encoding='cp1250'?><a/>";
  SetXmlDeclEncoding(single, u"UTF-8");
  EXPECT_EQ(single, "<?xml version='1.0' encoding='UTF-8'?><a/>");
  std::string none = "<a/>";
  // Text without a declaration is left alone: none is added.
  SetXmlDeclEncoding(none, u"UTF-8");
  EXPECT_EQ(none, "<a/>");
}

TEST(XmlConfig, EveryWayOfDeclaringAnEncodingReadsTheLettersOnce) {
  // One reader of the declaration decides both the conversion and how the
  // tree is read back: Polish letters come back once, not doubled.
  const std::string zolw1250 = "\xBF\xF3\xB3w", zolwUtf8 = "żółw";
  // Each row must come out as the same word. In 1250 the bytes BF F3 B3 are ż, ó and ł, so a row
  // fails if its bytes are converted with the wrong page or converted twice. In the row with a
  // byte-order mark the mark has to win over the declared windows-1250, since its letters are
  // UTF-8.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"double quotes", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a x=\"" + zolw1250 + "\"/>"},
      {"single quotes", "<?xml version='1.0' encoding='windows-1250'?><a x='" + zolw1250 + "'/>"},
      {"blanks around the name",
       "<?xml version=\"1.0\" encoding=\" Windows-1250 \"?><a x=\"" + zolw1250 + "\"/>"},
      {"utf8", "<?xml version='1.0' encoding='utf8'?><a x=\"" + zolwUtf8 + "\"/>"},
      {"UTF8", "<?xml version=\"1.0\" encoding=\"UTF8\"?><a x=\"" + zolwUtf8 + "\"/>"},
      {"a comment first",
       "<!-- c --><?xml version='1.0' encoding='UTF-8'?><!-- d --><a x=\"" + zolwUtf8 + "\"/>"},
      {"mark and another name",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?><a x=\"" + zolwUtf8 + "\"/>"},
      {"no encoding (ANSI)", "<?xml version=\"1.0\"?><a x=\"" + zolw1250 + "\"/>"},
      {"no declaration (ANSI)", "<a x=\"" + zolw1250 + "\"/>"},
  };
  const std::u16string path = TempPath("letters.xml");
  for (const auto& c : cases) {
    WriteBytes(path, c.text);
    XmlConfig doc;
    ASSERT_TRUE(doc.Load(path)) << c.what;
    std::u16string x;
    // GetRoot without a name gives the root element whatever it is called, also when comments
    // stand before it.
    ASSERT_TRUE(doc.GetRoot().GetString(u"x", &x)) << c.what;
    EXPECT_EQ(x, u"żółw") << c.what;
    // Saved and read again (twice), the letters stay as they are.
    for (int round = 0; round < 2; ++round) {
      // Both rounds save the same document, not the one read back, so a save that changed the tree
      // in memory would show in the second round.
      ASSERT_TRUE(doc.Save()) << c.what;
      XmlConfig back;
      ASSERT_TRUE(back.Load(path)) << c.what;
      ASSERT_TRUE(back.GetRoot().GetString(u"x", &x)) << c.what;
      EXPECT_EQ(x, u"żółw") << c.what << " round " << round << ": " << ReadBytes(path);
    }
  }
}

TEST(XmlConfig, DeclaredWindows1250LoadsIntactAndSavesAsUtf8) {
  const std::u16string path = TempPath("cfg1250.xml");
  WriteBytes(path,
             "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\r\n<LECTAVO name=\"\xBF\xF3\xB3w\" />\r\n");
  XmlConfig doc;
  ASSERT_TRUE(doc.Load(path));
  // The page reported is that of the text now held, not the one the file declared: the 1250 bytes
  // were converted on loading, so it is 65001, UTF-8.
  EXPECT_EQ(doc.CodePage(), 65001);
  std::u16string name;
  // The root is asked for in lower case and found as LECTAVO, because the root's name is matched
  // without case.
  ASSERT_TRUE(doc.GetRoot(u"lectavo").GetString(u"name", &name));
  EXPECT_EQ(name, u"żółw");
  ASSERT_TRUE(doc.Save());
  // The declaration must change along with the bytes, or the next load would convert the UTF-8
  // letters as 1250. Line ends come out as "\n" although the file had "\r\n".
  EXPECT_EQ(ReadBytes(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO name=\"żółw\" />\n");
}

TEST(XmlConfig, DeclaredIso88592LoadsWithItsOwnLetters) {
  // The same bytes mean other letters in 1250 and ISO-8859-2: the declaration decides.
  const struct {
    const char* charset;
    const char16_t* expected;
  } cases[] = {{"ISO-8859-2", u"ąś"}, {"windows-1250", u"ąś"}, {"latin2", u"ąś"}};
  // Both pairs spell ąś, each in its own page. Reading B1 B6 as 1250 would give ± and ¶ instead,
  // so a declaration that is ignored can't pass unnoticed. The name latin2 has to lead to the same
  // page as ISO-8859-2.
  const std::string bytes8859 = "\xB1\xB6", bytes1250 = "\xB9\x9C";
  for (const auto& c : cases) {
    XmlConfig doc;
    const std::string bytes = std::string(c.charset) == "windows-1250" ? bytes1250 : bytes8859;
    ASSERT_TRUE(doc.Parse(std::string("<?xml version=\"1.0\" encoding=\"") + c.charset + "\"?><a x=\"" +
                          bytes + "\"/>"));
    std::u16string x;
    ASSERT_TRUE(doc.GetRoot().GetString(u"x", &x));
    EXPECT_EQ(x, c.expected) << c.charset;
  }
}

TEST(XmlConfig, ByteOrderMarkIsKeptOnlyWhenItWasThere) {
  const std::u16string with = TempPath("bom.xml"), without = TempPath("nobom.xml");
  WriteBytes(with, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a x=\"ł\" />\n");
  WriteBytes(without, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a x=\"ł\" />\n");
  for (const auto& [path, bom] : {std::pair{with, true}, std::pair{without, false}}) {
    XmlConfig doc;
    ASSERT_TRUE(doc.Load(path));
    ASSERT_TRUE(doc.Save());
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // asks whether the file begins with the mark.
    EXPECT_EQ(ReadBytes(path).rfind("\xEF\xBB\xBF", 0) == 0, bom);
  }
}

TEST(XmlConfig, ByteOrderMarkWithoutDeclarationIsStillUtf8) {
  XmlConfig doc;
  // Without the mark the same text would count as ANSI, as there is no declaration, and the two
  // bytes of ł would come out as two characters.
  ASSERT_TRUE(doc.Parse("\xEF\xBB\xBF<a x=\"ł\" />"));
  std::u16string x;
  ASSERT_TRUE(doc.GetRoot().GetString(u"x", &x));
  EXPECT_EQ(x, u"ł");
  EXPECT_EQ(doc.CodePage(), 65001);
}

TEST(XmlConfig, AnUnknownCharsetIsReadAsAnsiAndTheOriginalKeptBeforeTheFirstSave) {
  const std::u16string path = TempPath("unknown-charset.xml");
  const std::string original = "<?xml version=\"1.0\" encoding=\"x-klingon\"?>\n<a x=\"\xB9\"/>\n";
  // The copy's name is the whole file name with a suffix added, so the extension .xml stays inside
  // it.
  const std::string kept = plat::ToNativePath(path) + ".unknown-encoding";
  WriteBytes(path, original);
  XmlConfig doc;
  ASSERT_TRUE(doc.Load(path));
  std::u16string x;
  ASSERT_TRUE(doc.GetRoot().GetString(u"x", &x));
  // The byte B9 is ą in 1250, the ANSI page the tests run with.
  EXPECT_EQ(x, u"ą");
  EXPECT_FALSE(std::filesystem::exists(kept)) << "nothing is kept before a save";
  ASSERT_TRUE(doc.Save());
  // The page was a guess, and the save rewrites the file as UTF-8. The copy must hold the bytes as
  // they were before that, since they could not be recovered from a wrong guess.
  EXPECT_EQ(ReadBytes(plat::Utf8ToU16(kept)), original);
  EXPECT_EQ(ReadBytes(path), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a x=\"ą\" />\n");
  // Kept once: later saves add no copies.
  ASSERT_TRUE(doc.Save());
  // The suffix "-2" is what a second copy would be expected to carry, the first name being taken.
  EXPECT_FALSE(std::filesystem::exists(kept + "-2"));
  // A file read as UTF-8 is never copied.
  XmlConfig known;
  // The file was rewritten with a UTF-8 declaration above, so this load has nothing to guess.
  ASSERT_TRUE(known.Load(path));
  ASSERT_TRUE(known.Save());
  EXPECT_FALSE(std::filesystem::exists(kept + "-2"));
}

TEST(XmlConfig, CharacterReferencesFollowTheDocumentsEncoding) {
  XmlConfig utf8;
  std::u16string x;
  ASSERT_TRUE(ParsedRoot(utf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"&#x20AC;&#65;\"/>")
                  .GetString(u"x", &x));
  EXPECT_EQ(x, u"€A");
  // Looks below XmlConfig at the bytes in the tree itself: the references have already become
  // UTF-8 there, and are not decoded again at each read.
  const char* raw = utf8.GetRoot().Node()->ToElement()->Attribute("x");
  // The expected string is split in two because A is a hex digit: written in one piece, it would
  // be taken into the escape \xAC.
  EXPECT_STREQ(raw,
               "\xE2\x82\xAC"
               "A");
  // The parser extension used without a document: without a declaration the
  // reference becomes the character's byte in the ANSI page (1250 here, where
  // the euro sign is 0x80 as in 1252).
  TiXmlDocument tree;
  // 261 is 0x105, the letter ą, which is B9 in 1250. References are resolved in attribute values
  // but stay as written inside a comment, as the check of the child's value shows.
  ASSERT_TRUE(XmlConfig::ParseWithCodePage(tree, "<a x=\"&#x20AC;&#261;\"><!-- &#x20AC; --></a>"));
  EXPECT_STREQ(tree.RootElement()->Attribute("x"), "\x80\xB9");
  EXPECT_STREQ(tree.RootElement()->FirstChild()->Value(), " &#x20AC; ");
  // A document reads them as the characters they name.
  XmlConfig ansi;
  // The same text without a declaration, now through XmlConfig: the value arrives as characters,
  // so the caller doesn't see which page the tree was held in.
  ASSERT_TRUE(ParsedRoot(ansi, "<a x=\"&#x20AC;&#261;\"/>").GetString(u"x", &x));
  EXPECT_EQ(x, u"€ą");
}

TEST(XmlConfig, MalformedTextGivesRowAndColumn) {
  XmlConfig doc;
  // The element b opens on the second row and is closed by the wrong tag there. The check covers
  // the row and the form of the message but leaves the column open.
  EXPECT_FALSE(doc.Parse("<a>\n  <b></a>"));
  EXPECT_TRUE(doc.HasError());
  EXPECT_EQ(doc.ErrorText().rfind(u"Error: row 2 col ", 0), 0u) << plat::U16ToUtf8(doc.ErrorText());
}

TEST(XmlConfig, AFileThatFailedToLoadIsNeverOverwritten) {
  XmlConfig doc;
  ASSERT_TRUE(doc.Parse("<a/>"));
  // The document was good before this call. A failed Load must end that state too, or Save could
  // write the earlier content over a file that was not read.
  EXPECT_FALSE(doc.Load(TempPath("does-not-exist.xml")));
  EXPECT_TRUE(doc.HasError());
  // A file that can't be opened gives no message, so a caller must ask HasError and not judge by
  // an empty text.
  EXPECT_EQ(doc.ErrorText(), u"");
  EXPECT_FALSE(doc.Save());

  const std::u16string broken = TempPath("broken.xml");
  WriteBytes(broken, "<a><b></a>");
  XmlConfig half;
  EXPECT_FALSE(half.Load(broken));
  EXPECT_FALSE(half.Save());
  EXPECT_EQ(ReadBytes(broken), "<a><b></a>");
  // Re-creating keeps the path, so the rebuilt document replaces the bad file.
  ASSERT_TRUE(half.Create(u"LECTAVO"));
  EXPECT_TRUE(half.Save());
  EXPECT_EQ(ReadBytes(broken), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO />\n");
}

TEST(XmlConfig, SavedAsideANewFileIsWrittenBesideEveryOneKeptBefore) {
  const std::u16string aside = TempPath("session.damaged-20240611-101500.xml");
  XmlConfig first, second;
  ASSERT_TRUE(first.Parse("<saveState><panel md5=\"1\"/></saveState>"));
  ASSERT_TRUE(second.Parse("<saveState><panel md5=\"2\"/></saveState>"));
  // The name actually written is returned, because it may differ from the one asked for.
  EXPECT_EQ(first.SaveAside(aside), aside);
  // The number goes after the whole name, extension included, so the second file ends in ".xml-2".
  EXPECT_EQ(second.SaveAside(aside), aside + u"-2") << "kept in the same second: the first stays";
  XmlConfig back;
  ASSERT_TRUE(back.Load(aside));
  std::u16string md5;
  back.GetRoot().GetChild(0).GetString(u"md5", &md5);
  EXPECT_EQ(md5, u"1");
  ASSERT_TRUE(back.Load(aside + u"-2"));
  // The string still holds "1" from the first file; a read that failed here would leave it so and
  // fail the next check.
  back.GetRoot().GetChild(0).GetString(u"md5", &md5);
  EXPECT_EQ(md5, u"2");
  // A document that failed to load writes nothing.
  XmlConfig broken;
  EXPECT_FALSE(broken.Parse("<a><b></a>"));
  // An empty name reports that nothing was written.
  EXPECT_EQ(broken.SaveAside(aside), u"");
  EXPECT_FALSE(std::filesystem::exists(plat::ToNativePath(aside + u"-3")));
}

// A settings document that is a symbolic link (to a file kept elsewhere) stays
// one whatever happens to it: saved, kept before its first save, or found
// damaged, kept aside and rebuilt as the reader does at its start.
TEST(XmlConfig, ADocumentThatIsASymbolicLinkStaysOneAndItsFileIsKeptAndSaved) {
  const std::string folder = plat::ToNativePath(TempPath("linked"));
  std::filesystem::create_directories(folder + "/dotfiles");
  const std::string link = folder + "/LectavoCfg.xml", file = folder + "/dotfiles/LectavoCfg.xml";
  // The link's target is relative and is resolved from the folder that holds the link, so it names
  // the file in dotfiles.
  ASSERT_EQ(symlink("dotfiles/LectavoCfg.xml", link.c_str()), 0);
  const std::u16string path = plat::Utf8ToU16(link);

  // Saved: through the link.
  WriteBytes(plat::Utf8ToU16(file), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><LECTAVO a=\"1\"/>");
  XmlConfig doc;
  ASSERT_TRUE(doc.Load(path));
  ASSERT_TRUE(doc.GetRoot().SetInt(u"a", 2));
  ASSERT_TRUE(doc.Save());
  // Writing a new file and renaming it over the given path would put a plain file in the link's
  // place. The check looks at the link itself, and the load below opens the target directly to see
  // that the new value went there.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  XmlConfig back;
  int a = 0;
  ASSERT_TRUE(back.Load(plat::Utf8ToU16(file)));
  back.GetRoot().GetInt(u"a", &a);
  EXPECT_EQ(a, 2);

  // An encoding that had to be guessed: the original is kept beside the
  // file before the save through the link.
  const std::string guessed = "<?xml version=\"1.0\" encoding=\"x-klingon\"?><LECTAVO a=\"3\"/>";
  WriteBytes(plat::Utf8ToU16(file), guessed);
  // The same document object is loaded again; the value 2 set above is gone and the new file's
  // state counts, including that its charset is unknown.
  ASSERT_TRUE(doc.Load(path));
  ASSERT_TRUE(doc.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(plat::Utf8ToU16(file + ".unknown-encoding")), guessed);
  // The copy belongs next to the real file, not next to the link.
  EXPECT_FALSE(std::filesystem::exists(link + ".unknown-encoding"));

  // Damaged: kept aside and rebuilt, and still a link to the rebuilt file.
  WriteBytes(plat::Utf8ToU16(file), "<LECTAVO><home>");
  XmlConfig damaged;
  ASSERT_FALSE(damaged.Load(path));
  // Moving has to take the target and leave the link, which then points to nothing. The save below
  // must create the file anew at the target's place for the link to work again.
  const std::string kept = plat::KeepAside(link, ".broken-20240611-101500", plat::AsideMode::Move);
  EXPECT_EQ(kept, file + ".broken-20240611-101500");
  EXPECT_EQ(ReadBytes(plat::Utf8ToU16(kept)), "<LECTAVO><home>");
  ASSERT_TRUE(damaged.Create(u"LECTAVO"));
  ASSERT_TRUE(damaged.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(plat::Utf8ToU16(file)), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO />\n");
}

TEST(XmlConfig, RootLookup) {
  XmlConfig doc;
  // A declaration alone parses without error but holds no element, so success of Parse does not
  // promise a root: the handle has to be checked.
  ASSERT_TRUE(doc.Parse("<?xml version=\"1.0\" ?>"));
  EXPECT_FALSE(doc.GetRoot().IsValid());
  ASSERT_TRUE(doc.Parse("<?xml version=\"1.0\" ?>\n<!-- c -->\n<Home/>"));
  EXPECT_EQ(doc.GetRoot().GetName(), u"Home");
  EXPECT_TRUE(doc.GetRoot(u"HOME").IsValid());
  EXPECT_FALSE(doc.GetRoot(u"other").IsValid());
}

TEST(XmlConfigElement, PathsCreateOnDemandAndMatchCaseSensitively) {
  XmlConfig doc;
  ASSERT_TRUE(doc.Create(u"LECTAVO"));
  XmlConfigElement root = doc.GetRoot();
  // With false a missing path gives an invalid handle and creates nothing; with true the missing
  // steps are added one inside the other, here a, then b in it, then c.
  EXPECT_FALSE(root.GetElement(u"a\\b\\c", false).IsValid());
  XmlConfigElement c = root.GetElement(u"a\\b\\c", true);
  ASSERT_TRUE(c.IsValid());
  EXPECT_EQ(c.GetName(), u"c");
  EXPECT_TRUE(root.GetElement(u"a\\b\\c", false).IsValid());
  EXPECT_TRUE(root.GetElement(u"home\\x", true).IsValid());
  EXPECT_TRUE(root.GetElement(u"home\\x", false).IsValid());
  root.AddChild(u"A");
  // The root now holds a, home and A in that order, so A is at index 2. Path lookup tells a from
  // A.
  EXPECT_EQ(root.GetElement(u"A", false).Node(), root.GetChild(2).Node());
  EXPECT_NE(root.GetElement(u"a", false).Node(), root.GetElement(u"A", false).Node());
  // Removal by name ignores case and takes the first match.
  ASSERT_TRUE(root.RemoveChild(u"A"));
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(root.GetChild(0).GetName(), u"home");
  EXPECT_FALSE(root.GetElement(u"", false).GetNextSibling().IsValid());
}

TEST(XmlConfigElement, InvalidHandlesDoNothing) {
  // A handle made without a document stands for "not found". Calls on it report failure, even
  // GetElement with creation asked for, so chained calls need no check at each step.
  XmlConfigElement none;
  int i = 5;
  std::u16string s = u"keep";
  EXPECT_FALSE(none.GetInt(u"x", &i));
  // The output stays as it was here, unlike a missing attribute of a valid element, where GetInt
  // sets it to 0.
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(none.GetString(u"x", &s));
  EXPECT_FALSE(none.SetInt(u"x", 1));
  EXPECT_FALSE(none.AddChild(u"x"));
  EXPECT_FALSE(none.GetElement(u"a", true).IsValid());
  EXPECT_EQ(none.GetChildCount(), 0);
}

TEST(XmlConfigElement, TypedAttributes) {
  XmlConfig doc;
  XmlConfigElement e =
      ParsedRoot(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"12abc\" z=\"abc\" f=\"2,5\"/>");
  int i = 7;
  // True means the attribute is there, not that it is a number: "12abc" gives the leading 12, and
  // "abc" gives 0 and still succeeds.
  EXPECT_TRUE(e.GetInt(u"n", &i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(e.GetInt(u"z", &i));
  EXPECT_EQ(i, 0);
  i = 7;
  EXPECT_FALSE(e.GetInt(u"missing", &i));
  // GetInt alone clears its output when the attribute is missing. The other three getters below
  // leave theirs, so a default set beforehand survives with them but not with GetInt.
  EXPECT_EQ(i, 0);
  uint32_t u = 9;
  float f = 9;
  std::u16string s = u"keep";
  EXPECT_FALSE(e.GetUInt(u"missing", &u));
  EXPECT_FALSE(e.GetFloat(u"missing", &f));
  EXPECT_FALSE(e.GetString(u"missing", &s));
  EXPECT_EQ(u, 9u);
  EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(s, u"keep");
  // A comma is accepted as the decimal sign.
  EXPECT_TRUE(e.GetFloat(u"f", &f));
  EXPECT_FLOAT_EQ(f, 2.5f);

  // The value is written as a signed 32-bit number: 3000000000 - 4294967296 = -1294967296. GetUInt
  // turns it back into the same unsigned value, but whoever reads the attribute as text sees the
  // minus sign.
  ASSERT_TRUE(e.SetUInt(u"big", 3000000000u));
  EXPECT_TRUE(e.GetString(u"big", &s));
  EXPECT_EQ(s, u"-1294967296");
  EXPECT_TRUE(e.GetUInt(u"big", &u));
  EXPECT_EQ(u, 3000000000u);
  ASSERT_TRUE(e.SetFloat(u"rate", 1.25f));
  EXPECT_TRUE(e.GetString(u"rate", &s));
  // Floats are written with six digits after the point, so smaller fractions are lost.
  EXPECT_EQ(s, u"1.250000");
  ASSERT_TRUE(e.SetString(u"text", u"zażółć \"gęślą\" <jaźń>"));
  EXPECT_TRUE(e.GetString(u"text", &s));
  EXPECT_EQ(s, u"zażółć \"gęślą\" <jaźń>");
  ASSERT_TRUE(e.SetInt(u"n", -4));  // replaces, does not append
  EXPECT_TRUE(e.GetInt(u"n", &i));
  EXPECT_EQ(i, -4);
  EXPECT_TRUE(e.RemoveAttribute(u"n"));
  EXPECT_FALSE(e.GetInt(u"n", &i));
}

TEST(XmlConfigElement, SetTextReplacesTheText) {
  XmlConfig doc;
  XmlConfigElement root = ParsedRoot(doc, "<?xml version=\"1.0\"?><r><x/></r>");
  ASSERT_TRUE(root.SetText(u"first"));
  ASSERT_TRUE(root.SetText(u"second"));
  EXPECT_EQ(root.GetText(), u"second");
  // Replacing the text must not touch child elements, which are siblings of the text inside the
  // same node.
  EXPECT_EQ(root.GetChildCount(), 1) << "the child element stays";
  const std::u16string path = TempPath("settext.xml");
  ASSERT_TRUE(doc.SaveAs(path));
  XmlConfig back;
  ASSERT_TRUE(back.Load(path));
  // Reading the saved file back shows that the first text is gone from the output as well, not
  // just hidden behind the second.
  EXPECT_EQ(back.GetRoot().GetText(), u"second") << ReadBytes(path);
}

TEST(XmlConfigElement, ChildrenTextAndCopies) {
  XmlConfig doc;
  XmlConfigElement root =
      ParsedRoot(doc, "<?xml version=\"1.0\"?><r>lead<x/><!--c--><y a=\"1\"><z/></y></r>");
  EXPECT_EQ(root.GetText(), u"lead");
  // Children are counted and indexed as elements: the text "lead" and the comment are passed over,
  // leaving x at 0 and y at 1. GetNextSibling skips the comment between them in the same way.
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(root.GetChild(1).GetName(), u"y");
  EXPECT_FALSE(root.GetChild(2).IsValid());
  EXPECT_EQ(root.GetChild(0).GetNextSibling().GetName(), u"y");
  // The source is a child of the very element it is appended to. The copy takes the whole subtree,
  // so the new last child has its own z.
  ASSERT_TRUE(root.AppendCopy(root.GetChild(1)));
  EXPECT_EQ(root.GetChildCount(), 3);
  EXPECT_EQ(root.GetChild(2).GetChildCount(), 1);
  ASSERT_TRUE(root.RemoveChildAt(0));
  // With x gone the indexes move down by one, so y is now at 0 and its copy at 1.
  EXPECT_EQ(root.GetChild(0).GetName(), u"y");
  EXPECT_FALSE(root.RemoveChildAt(5));
  ASSERT_TRUE(root.Clear());
  EXPECT_EQ(root.GetChildCount(), 0);
  // Clear takes the text along with the elements.
  EXPECT_EQ(root.GetText(), u"");
}

TEST(Conversions, AllocFormsRoundTrip) {
  // Null goes in and null comes out, with nothing to free.
  EXPECT_EQ(NarrowToWideAlloc(nullptr, 1250), nullptr);
  char* n = WideToNarrowAlloc(u"łą", 1250);
  EXPECT_STREQ(n, "\xB3\xB9");
  char16_t* w = NarrowToWideAlloc(n, 1250);
  EXPECT_EQ(std::u16string(w), u"łą");
  char* u = WideToUtf8Alloc(u"ł");
  EXPECT_STREQ(u, "\xC5\x82");
  // Each buffer was made for the caller, who has to release it with delete[].
  delete[] n;
  delete[] w;
  delete[] u;
}

TEST(XmlConfig, SavedDocumentsAreWellFormedForXmllint) {
  XmlConfig doc;
  ASSERT_TRUE(doc.Create(u"LECTAVO"));
  XmlConfigElement e = doc.GetRoot().GetElement(u"home\\recent", true);
  e.SetString(u"name", u"Zażółć \"gęślą\" <jaźń> & co");
  e.SetText(u"tekst < > &");
  const std::u16string path = TempPath("lint.xml");
  ASSERT_TRUE(doc.SaveAs(path));
  // An outside parser judges the file, because a mistake shared by the writer and the reader here
  // would not show in a round trip. The xmllint program must be installed; its exit status 0 means
  // that it found no error.
  auto lint = plat::Process::Start({"xmllint", "--noout", plat::ToNativePath(path)});
  ASSERT_TRUE(lint);
  EXPECT_EQ(lint->Wait(), 0);
  XmlConfig back;
  ASSERT_TRUE(back.Load(path));
  std::u16string name;
  ASSERT_TRUE(back.GetRoot().GetElement(u"home\\recent", false).GetString(u"name", &name));
  EXPECT_EQ(name, u"Zażółć \"gęślą\" <jaźń> & co");
  EXPECT_EQ(back.GetRoot().GetElement(u"home\\recent", false).GetText(), u"tekst < > &");
}

// ---- Lists kept as text ----------------------------------------------------------
// A list kept as text (XmlConfig::KeepListAsText) reads, saves and turns
// into nodes exactly as the same document read wholly by TinyXML does, for
// every form the file may take; what is not a plain list is left to TinyXML.

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

Pairs ReadPairs(const XmlConfigElement& words) {
  Pairs pairs;
  // The strings are handed over by reference and copied here, so the result does not depend on
  // what the reader does with them afterwards.
  words.ReadAttributePairs(u"from", u"to",
                           [&](std::u16string& a, std::u16string& b) { pairs.emplace_back(a, b); });
  return pairs;
}

// Every child element as its nodes say: its name and its attributes in order.
std::vector<std::string> Nodes(const XmlConfigElement& words) {
  std::vector<std::string> out;
  // Walks the children as nodes, which makes a list kept as text turn into nodes; call it after
  // the checks that need the text untouched.
  for (XmlConfigElement w = words.GetChild(0); w.IsValid(); w = w.GetNextSibling()) {
    std::string line = plat::U16ToUtf8(w.GetName());
    // The attributes are asked for by name in this fixed order, so their order in the source makes
    // no difference. One that is absent is left out of the line, which keeps it apart from an
    // empty value.
    for (const char16_t* name : {u"from", u"to", u"note"}) {
      std::u16string value;
      if (w.GetString(name, &value)) line += " " + plat::U16ToUtf8(name) + "=" + plat::U16ToUtf8(value);
    }
    out.push_back(line);
  }
  return out;
}

struct ListCase {
  const char* name;
  std::string words;  // the content of <words>
  bool kept;          // read as a plain list (saved as it stands)
};

// A row marked false must still give the same pairs and nodes, but its content must not be found
// unchanged in the saved file. A new row of that kind therefore needs content that the tree prints
// differently from the way it is written here.
const ListCase kCases[] = {
    {"plain", "\n  <word from=\"kot\" to=\"cat\"/>\n  <word from=\"Dr\" to=\"doktor\" />\n", true},
    {"quotes and entities", "<word from='a&amp;b' to=\"&lt;x&gt; &quot;q&quot; &apos;s\"/>", true},
    {"character references", "<word from=\"caf&#233;\" to=\"&#x17C;aba &#65;\"/>", true},
    {"Polish letters", "<word from=\"żółw\" to=\"żółwik\"/><word from=\"ŁÓDŹ\" to=\"miasto\"/>", true},
    {"any name, any order, more attributes",
     "<w to=\"b\" note=\"n\" from=\"a\"/>\t<entry from = 'c' to= \"d\"/>", true},
    {"a word without a replacement", "<word from=\"x\"/><word from=\"y\" to=\"z\"/>", true},
    {"blanks and line ends in values", "<word from=\"a b\" to=\"line\none\ttab\"/>", true},
    {"a comment", "<!-- mine --><word from=\"a\" to=\"b\"/>", false},
    {"an element with an end tag", "<word from=\"a\" to=\"b\"></word><word from=\"c\" to=\"d\"/>", false},
    {"text between words", "words: <word from=\"a\" to=\"b\"/>", false},
    {"an entity TinyXML keeps as written", "<word from=\"a&b\" to=\"&foo;\"/>", false},
    {"a nested element", "<word from=\"a\" to=\"b\"><x/></word>", false},
    {"only blanks", "\n    \n", false},
};

std::string Document(const ListCase& c) {
  // The list is followed by another element with a child, so that a reader that resumes at the
  // wrong place after the list is caught.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<dictionary mode=\"exact\">\n<words>" + c.words +
         "</words>\n<customRules>\n<rule rule=\"a\" transform=\"b\" />\n</customRules>\n</dictionary>\n";
}

TEST(XmlConfigList, EveryFormReadsSavesAndTurnsIntoNodesAsTinyXmlReadsIt) {
  for (const ListCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::u16string file = TempPath("list.xml");
    ASSERT_TRUE(plat::WriteFileAtomic(plat::ToNativePath(file), Document(c)));
    XmlConfig whole, kept;
    kept.KeepListAsText(u"words");
    ASSERT_TRUE(whole.Load(file));
    ASSERT_TRUE(kept.Load(file));
    const XmlConfigElement wholeWords = whole.GetRoot().GetElement(u"words", false);
    const XmlConfigElement keptWords = kept.GetRoot().GetElement(u"words", false);
    // Reading the pairs and counting the children come before the save on purpose: neither may
    // cost a kept list its original text, which the save is then expected to write.
    EXPECT_EQ(ReadPairs(keptWords), ReadPairs(wholeWords));
    EXPECT_EQ(keptWords.GetChildCount(), wholeWords.GetChildCount());
    EXPECT_EQ(kept.GetRoot().GetElement(u"customRules", false).GetChildCount(), 1);

    // Saved: a kept list as it stood in the file, and a file that reads as
    // the same document.
    const std::u16string saved = TempPath("saved.xml");
    ASSERT_TRUE(kept.SaveAs(saved));
    // The two sides are compared as truth values, so a list that should have gone through the tree
    // but was saved verbatim fails as well.
    EXPECT_EQ(ReadBytes(saved).find("<words>" + c.words + "</words>") != std::string::npos, c.kept);
    XmlConfig again;
    ASSERT_TRUE(again.Load(saved));
    EXPECT_EQ(Nodes(again.GetRoot().GetElement(u"words", false)), Nodes(wholeWords));

    // Asked for as nodes, the list becomes the nodes TinyXML makes.
    EXPECT_EQ(Nodes(keptWords), Nodes(wholeWords));
    EXPECT_EQ(ReadPairs(keptWords), ReadPairs(wholeWords));
  }
}

// What TinyXML refuses is refused with the same error at the same place,
// whether or not a list came before it.
TEST(XmlConfigList, ADamagedDocumentFailsAsTinyXmlFailsIt) {
  // The damage is placed differently each time: a repeated attribute inside the list, a wrong end
  // tag after it, a root that is not closed, and a character reference with a capital X inside the
  // list.
  const std::string damaged[] = {
      "<dictionary><words><word from=\"a\" from=\"b\" to=\"c\"/></words></dictionary>",
      "<dictionary><words><word from=\"a\" to=\"b\"/></words><customRules><rule></dictionary>",
      "<dictionary><words><word from=\"a\" to=\"b\"/></words>",
      "<dictionary><words><word from=\"&#X41;\" to=\"b\"/></words></dictionary>",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    XmlConfig whole, kept;
    kept.KeepListAsText(u"words");
    EXPECT_FALSE(whole.Parse(text));
    EXPECT_FALSE(kept.Parse(text));
    // The message carries row and column, so equal texts also mean the same position, even when a
    // kept list was passed over before the damage.
    EXPECT_EQ(kept.ErrorText(), whole.ErrorText());
  }
}

// A word list written back is printed as the tree prints its nodes, byte
// for byte, and reads back as the same pairs, in a document that keeps it
// as text and in one that does not.
TEST(XmlConfigList, AListWrittenBackIsPrintedAsItsNodesWouldBe) {
  const Pairs pairs = {{u"kot", u"cat"},     {u"a&b", u"<x>"},      {u"say \"hi\"", u"it's"},
                       {u"tab\there", u"ż"}, {u"&#x41;", u"quirk"}, {u"ł", u"new\nline"}};
  std::string printed[2];
  // The first round builds the list as nodes, the second as kept text; the files of both are
  // compared after the loop.
  for (int keep = 0; keep < 2; ++keep) {
    XmlConfig doc;
    if (keep) doc.KeepListAsText(u"words");
    ASSERT_TRUE(doc.Create(u"dictionary"));
    XmlConfigElement words = doc.GetRoot().GetElement(u"words", true);
    size_t next = 0;
    // The writer asks for one pair at a time until false is returned. The callback hands out
    // pointers into pairs, which is not changed during the call, so they stay valid.
    words.SetAttributePairs(u"word", u"from", u"to", [&](const std::u16string*& a, const std::u16string*& b) {
      if (next == pairs.size()) return false;
      a = &pairs[next].first;
      b = &pairs[next].second;
      ++next;
      return true;
    });
    EXPECT_EQ(words.GetChildCount(), 6);
    const std::u16string file = TempPath("written.xml");
    ASSERT_TRUE(doc.SaveAs(file));
    printed[keep] = ReadBytes(file);
    XmlConfig again;
    ASSERT_TRUE(again.Load(file));
    // Compared with what the written list itself reads as, not with the pairs put in.
    EXPECT_EQ(ReadPairs(again.GetRoot().GetElement(u"words", false)), ReadPairs(words));
  }
  EXPECT_EQ(printed[1], printed[0]);
  // Equal files alone could both be wrong, so one line is checked in full. The word lies two
  // levels deep, and four blanks for each level make the eight at the start.
  EXPECT_NE(printed[0].find("        <word from=\"kot\" to=\"cat\" />\n"), std::string::npos) << printed[0];
}

// Changing the document around a kept list never loses it or leaves it
// behind: removing its element, clearing the root, copying the list into
// another document, and adding a word to it as a node.
TEST(XmlConfigList, TheDocumentAroundAKeptListChangesAsItsNodesWould) {
  const std::string text =
      "<dictionary><words><word from=\"a\" to=\"b\"/><word from=\"c\" to=\"d\"/></words></dictionary>";
  {
    XmlConfig doc;
    doc.KeepListAsText(u"words");
    ASSERT_TRUE(doc.Parse(text));
    XmlConfigElement words = doc.GetRoot().GetElement(u"words", false);
    XmlConfigElement added;
    // A node can't be added to plain text, so the two words already there must become nodes first
    // and stay ahead of the new one.
    ASSERT_TRUE(words.AddChild(u"word", &added));
    added.SetString(u"from", u"e");
    added.SetString(u"to", u"f");
    EXPECT_EQ(ReadPairs(words), (Pairs{{u"a", u"b"}, {u"c", u"d"}, {u"e", u"f"}}));
  }
  {
    XmlConfig doc, other;
    doc.KeepListAsText(u"words");
    ASSERT_TRUE(doc.Parse(text));
    ASSERT_TRUE(other.Create(u"copy"));
    // The receiving document was not told to keep lists, yet it must get the words. They are read
    // from the copy before the original is removed below.
    ASSERT_TRUE(other.GetRoot().AppendCopy(doc.GetRoot()));
    EXPECT_EQ(ReadPairs(other.GetRoot().GetElement(u"dictionary\\words", false)),
              (Pairs{{u"a", u"b"}, {u"c", u"d"}}));
    ASSERT_TRUE(doc.GetRoot().RemoveChild(u"words"));
    EXPECT_FALSE(doc.GetRoot().GetElement(u"words", false).IsValid());
    const std::u16string file = TempPath("removed.xml");
    ASSERT_TRUE(doc.SaveAs(file));
    // Looking for "word" also finds "words", so neither the element nor its content may be left in
    // the file.
    EXPECT_EQ(ReadBytes(file).find("word"), std::string::npos);
  }
  {
    XmlConfig doc;
    doc.KeepListAsText(u"words");
    ASSERT_TRUE(doc.Parse(text));
    // Here the element goes together with everything under the root, not by its own name; the kept
    // text must vanish with it.
    ASSERT_TRUE(doc.GetRoot().Clear());
    const std::u16string file = TempPath("cleared.xml");
    ASSERT_TRUE(doc.SaveAs(file));
    EXPECT_EQ(ReadBytes(file).find("word"), std::string::npos);
  }
}

}  // namespace
