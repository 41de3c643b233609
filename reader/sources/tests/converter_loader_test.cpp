// The minimal converter manager over the real converter modules of the
// staged installation, with documents made by the project's generator or
// written here.
#include "reader/sources/converter_loader.h"

#include <gtest/gtest.h>

#include "converters/testgen/compound_builder.h"
#include "platform/files.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

using plat::test::ReadFileBytes;
using plat::test::ScopedEnv;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

namespace {

// Each test gets a fresh scratch folder and a loader over the staged converters. Members are built
// in order: the code page variable is set before the loader exists and restored after it has gone,
// and the folder outlives both.
class ConverterLoaderTest : public ::testing::Test {
 protected:
  ConverterLoaderTest() : loader_(LECTAVO_STAGE) { loader_.SetTempDir(dir_.path()); }

  // Converts and reads the output back (a UTF-16 file with its mark).
  ConverterResult Convert(const std::string& name, const std::string& bytes, std::u16string* text,
                          bool asText = false, std::u16string* reason = nullptr) {
    const std::string path = dir_ / name;
    WriteFileBytes(path, bytes);
    std::u16string out;
    const ConverterResult r = loader_.ConvertFile(plat::Utf8ToU16(path), out, asText, reason);
    // Only these results come with an output file; after others text keeps its old value.
    // CONV_READ_ONLY is named apart because the test for zero or more does not cover it.
    if (r >= 0 || r == CONV_READ_ONLY) {
      *text = plat::DecodeBytes(ReadFileBytes(plat::ToNativePath(out)));
      std::remove(plat::ToNativePath(out).c_str());
    }
    return r;
  }

  ScratchFolder dir_;
  ScopedEnv acp_{"LECTAVO_ACP", "1250"};
  CConverterLoader loader_;
};

}  // namespace

TEST_F(ConverterLoaderTest, DocumentsAndTextFilesBecomeUtf16Text) {
  // Init returns true when it finds no converter, as WithoutConvertersOnlyTextIsRead shows, so
  // false is the good result here.
  ASSERT_FALSE(loader_.Init(false)) << "the staged converters are found";
  std::u16string extensions;
  loader_.GetExtensionList(extensions);
  for (const char16_t* ext : {u"doc", u"rtf", u"odt", u"sxw"})
    EXPECT_NE(extensions.find(ext), std::u16string::npos) << plat::U16ToUtf8(extensions);

  struct Case {
    std::string name, bytes;
    std::u16string expected;
  };
  // Word paragraphs ending in CR come out with CR LF, while a text file keeps its bare LF. The
  // UTF-16 bytes get explicit lengths because they contain a zero, where a C string would end: 41
  // 00 05 01 is A and U+0105.
  const Case cases[] = {
      {"list.doc", convgen::SimpleWordDocument(u"Zażółć gęślą jaźń.\rDrugi akapit.\r"),
       u"Zażółć gęślą jaźń.\r\nDrugi akapit.\r\n"},
      {"note.rtf", "{\\rtf1\\ansi\\ansicpg1250 Ala ma kota.\\par Kot ma Al\\'ea.\\par}",
       u"Ala ma kota.\r\nKot ma Alę.\r\n"},
      {"utf8.txt", "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87\n", u"Zażółć\n"},
      {"mark8.TXT", "\xef\xbb\xbfgęś", u"gęś"},
      {"utf16.txt", std::string("\xff\xfe", 2) + std::string("A\0\x05\x01", 4), u"Aą"},
      // Not UTF-8: the ANSI code page (1250) decodes it.
      {"ansi.txt", "\xb9\x9c\xbf", u"ąśż"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_GE(Convert(c.name, c.bytes, &text), 0) << c.name;
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST_F(ConverterLoaderTest, UnknownFilesAreUnsupportedUnlessTakenAsText) {
  ASSERT_FALSE(loader_.Init(false));
  std::u16string text, reason;
  EXPECT_EQ(Convert("data.xyz", "plain words", &text, false, &reason), CONV_ERR_UNSUPPORTED);
  EXPECT_EQ(Convert("README", "plain words", &text), CONV_ERR_UNSUPPORTED);
  // The same name and bytes succeed once asText is true, so the content was not the obstacle.
  EXPECT_GE(Convert("data.xyz", "plain words", &text, true), 0);
  EXPECT_EQ(text, u"plain words");
}

TEST_F(ConverterLoaderTest, AConverterFailureComesBackWithItsReason) {
  ASSERT_FALSE(loader_.Init(false));
  std::u16string text, reason;
  const ConverterResult r =
      Convert("broken.doc", "this is not a compound file at all", &text, false, &reason);
  EXPECT_LT(r, 0);
  // Convert treats this value as a success with output, so a negative result alone would not prove
  // a failure.
  EXPECT_NE(r, CONV_READ_ONLY);
  EXPECT_EQ(reason, DescribeConverterResult(r));
  // Nothing is left behind in the temporary folder but the document itself.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ConverterLoaderTest, WithoutConvertersOnlyTextIsRead) {
  ScratchFolder empty;
  // Looks for converters in an empty folder but writes its output to the fixture's.
  CConverterLoader none(empty.path());
  none.SetTempDir(dir_.path());
  EXPECT_TRUE(none.Init(false)) << "no converter found";
  bool onlyText = false;
  std::u16string filter;
  none.BuildOpenFilter(filter, onlyText);
  EXPECT_TRUE(onlyText);
  // A proper Word document, so that the missing converter is what makes the conversion fail.
  WriteFileBytes(dir_ / "a.doc", convgen::SimpleWordDocument(u"x\r"));
  WriteFileBytes(dir_ / "a.txt", "text");
  std::u16string out;
  EXPECT_EQ(none.ConvertFile(plat::Utf8ToU16(dir_ / "a.doc"), out, false), CONV_ERR_NO_CONVERTER);
  EXPECT_EQ(none.ConvertFile(plat::Utf8ToU16(dir_ / "a.txt"), out, false), 4)
      << "a .txt never needs a converter";
}
