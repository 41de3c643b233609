// The framework's small helpers: paths, versions, size texts, text
// conversions and thread names.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <stdexcept>
#include <thread>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/path.h"
#include "center/app/framework/text.h"
#include "center/app/framework/thread_name.h"
#include "center/app/framework/version.h"
#include "platform/text.h"

namespace center {
namespace {

// Feeds the helpers texts and numbers and compares what comes back, mostly through tables whose
// rows pair an input with its expected result. Utf8 narrows UTF-16 texts so that a failure prints
// readably and the trace names the failing row. Bad input shows itself in different ways: a Path
// becomes empty, ParseVersionString throws FormatException, and the text conversions throw
// std::runtime_error.
std::string Utf8(std::u16string_view text) { return plat::U16ToUtf8(text); }

TEST(Path, TextsNormaliseOrFail) {
  struct Case {
    std::u16string_view text;
    std::u16string_view normalised;  // empty: an invalid path
    bool file;
  };
  // In the first row the drive letter is raised, slashes become backslashes, "." vanishes and ".."
  // takes x away. In the second, the first ".." cancels a, while the next has nothing left to
  // cancel and stays, which only a path without drive or root allows. An ending separator, "." or
  // ".." makes a folder, whose text then ends in a backslash.
  const Case cases[] = {
      {u"c:/Temp/./x/../y.txt", u"C:\\Temp\\y.txt", true},
      {u"a\\..\\..\\b\\", u"..\\b\\", false},
      {u"z:\\", u"Z:\\", false},
      {u"A:\\", u"A:\\", false},
      {u"C:", u"C:\\", false},
      {u"\\x\\y", u"\\x\\y", true},
      {u"a\\..", u".\\", false},
      {u".", u".\\", false},
      {u"..\\..\\a", u"..\\..\\a", true},
      {u"a\\C:\\b", u"C:\\b", true},   // a drive starts the path anew
      {u"a\\b\\\\..\\c", u"", false},  // two separators in a row
      {u"C:\\..", u"", false},         // above the drive
      {u"\\..", u"", false},           // above the root
      {u"C:\\a\\\\b", u"", false},     //
      {u"\\\\server\\share", u"", false},
      {u"a<b", u"", false},
      {u"a|b", u"", false},
      {u"a\tb", u"", false},
      {u" a", u"", false},
      {u"a \\b", u"", false},
      {u"ab:\\c", u"", false},
      {u"1:\\c", u"", false},
      {u"a\\b:c", u"", false},
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    const Path path(c.text);
    EXPECT_EQ(Utf8(path.text()), Utf8(c.normalised));
    EXPECT_EQ(path.isEmpty(), c.normalised.empty());
    EXPECT_EQ(path.isFilePath(), c.file);
    // An invalid path is neither a file nor a folder, so the two queries are not each other's
    // opposite.
    EXPECT_EQ(path.isFolderPath(), !c.normalised.empty() && !c.file);
    if (path.isFolderPath()) {
      EXPECT_EQ(path.text().back(), u'\\');
    }
  }
}

TEST(Path, ElementsPointIntoTheText) {
  const Path path(u"c:/Temp/x/../y.txt");
  // Each element is offset, length and kind, counted in the normalised text C:\Temp\y.txt and not
  // in the input: y.txt starts at 8 because x\.. is gone. Separators belong to no element.
  const std::vector<PathElement> expected = {
      {0, 2, PathElementKind::Drive},
      {3, 4, PathElementKind::FolderName},
      {8, 5, PathElementKind::FileName},
  };
  EXPECT_EQ(path.elements(), expected);
  EXPECT_EQ(path.text().substr(8, 5), u"y.txt");
  EXPECT_EQ(Utf8(Path(u"\\a\\").nativeText()), "/a/");
}

TEST(Path, Combining) {
  struct Case {
    std::u16string_view base, relative, combined;
  };
  const Case cases[] = {
      {u"C:\\Program Files\\App\\", u"Resources\\", u"C:\\Program Files\\App\\Resources\\"},
      {u"C:\\Program Files\\App\\", u"\\x", u"C:\\x"},
      {u"C:\\Program Files\\App\\", u"..\\..\\b.txt", u"C:\\b.txt"},
      {u"C:\\App\\", u"..\\..\\b.txt", u""},  // above the drive
      {u"C:\\App\\", u"D:\\z", u"D:\\z"},
      {u"\\a\\b\\", u"\\c", u"\\c"},
      {u"a\\b\\", u"\\c", u"\\c"},
      {u".", u"x", u"x"},  // the trailing "." is dropped first
      {u"a\\", u"..", u".\\"},
      {u"a\\", u"x<y", u""},
      {u"a\\file.txt", u"x", u""},  // a file path cannot be a base
      {u"", u"x", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.base) + " + " + Utf8(c.relative));
    EXPECT_EQ(Utf8(Path(c.base).combine(c.relative).text()), Utf8(c.combined));
    // Parsing the relative part first must make no difference: leading ".." elements survive in a
    // Path, and an invalid text becomes an empty Path that combines to an empty one.
    EXPECT_EQ(Utf8(Path(c.base).combine(Path(c.relative)).text()), Utf8(c.combined));
  }
}

TEST(Path, CachedFoldersOfTheProcess) {
  const std::u16string& temp = GetTempFolderText();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'/');
  struct stat st {};
  ASSERT_EQ(stat(Utf8(temp).c_str(), &st), 0);
  // Only the owner may read, write or enter the temporary folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(GetTempFolderPath().isFolderPath());
  EXPECT_EQ(GetTempFolderPath().nativeText(), temp);
  EXPECT_EQ(&GetTempFolderText(), &temp);  // computed once

  const std::u16string& program = GetProgramFileText();
  const std::u16string& folder = GetProgramFolderText();
  // Tied to the name of the test executable; renaming it breaks this check and the combine below.
  EXPECT_TRUE(program.ends_with(u"center_framework_tests"));
  EXPECT_EQ(folder.back(), u'/');
  EXPECT_EQ(program.substr(0, folder.size()), folder);
  EXPECT_TRUE(GetProgramFilePath().isFilePath());
  EXPECT_EQ(GetProgramFolderPath().combine(u"center_framework_tests").nativeText(), program);
}

TEST(Version, ParsingAndPrinting) {
  struct Case {
    std::u16string_view text;
    VersionNumber version;
    std::u16string_view full, trimmed;
  };
  const Case cases[] = {
      {u"1.2", {1, 2, 0, 0}, u"1.2.0.0", u"1.2"},
      {u"1.0.2.0", {1, 0, 2, 0}, u"1.0.2.0", u"1.0.2"},
      {u"0", {0, 0, 0, 0}, u"0.0.0.0", u""},
      {u"10.0.2147483647.7", {10, 0, 2147483647, 7}, u"10.0.2147483647.7", u"10.0.2147483647.7"},
      {u"007.1", {7, 1, 0, 0}, u"7.1.0.0", u"7.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    const VersionNumber v = ParseVersionString(c.text);
    EXPECT_EQ(v, c.version);
    EXPECT_EQ(v.toString(), c.full);
    EXPECT_EQ(v.toTrimmedString(), c.trimmed);
  }
  EXPECT_EQ(VersionNumber({1, 5, 1, 0}).toString(2), u"1.5");
}

TEST(Version, BadTextsThrowFormatException) {
  // 4294967296 is 2^32, one more than 32 unsigned bits hold, so an overflowing part has to be
  // refused and not wrap round to 0.
  for (std::u16string_view text : {u"", u"1..2", u"1.2.3.4.5", u"1.-2", u"1.x", u"1.2 ", u" 1", u"+1", u"1.",
                                   u"4294967296", u"1.2.3.99999999999"}) {
    SCOPED_TRACE(Utf8(text));
    EXPECT_THROW(ParseVersionString(text), FormatException);
  }
}

TEST(Version, ComparisonsGoPartByPart) {
  EXPECT_GT(ParseVersionString(u"10.0"), ParseVersionString(u"9.9.9.9"));
  EXPECT_LT(ParseVersionString(u"1.2.3.4"), ParseVersionString(u"1.2.4"));
  EXPECT_EQ(ParseVersionString(u"1.2"), ParseVersionString(u"1.2.0.0"));
  EXPECT_NE(ParseVersionString(u"1.2"), ParseVersionString(u"1.2.0.1"));
  EXPECT_FALSE(ParseVersionString(u"2") > ParseVersionString(u"2.0"));
}

TEST(FormatByteSize, SizeTexts) {
  // The KB rows fit adding 1023 and dividing by 1024 with truncation towards zero: 1536 gives 2,
  // -5 gives 0 and -4096 gives -3. MB show one decimal below 10485760 bytes, exactly 10 MB, and
  // none from there on; GB show one again. The unit is chosen before rounding, hence 1024 KB and
  // 1024 MB just under the next unit.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1, "1 KB"},
      {1536, "2 KB"},
      {1048575, "1024 KB"},
      {-5, "0 KB"},
      {-4096, "-3 KB"},
      {1048576, "1.0 MB"},
      {5 * 1048576LL, "5.0 MB"},
      {10485759, "10.0 MB"},
      {10485760, "10 MB"},
      {20 * 1048576LL, "20 MB"},
      {1073741823, "1024 MB"},
      {3 * 1073741824LL, "3.0 GB"},
      {5000LL * 1073741824LL, "5000.0 GB"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Utf8(FormatByteSize(bytes)), text);
  }
}

TEST(Text, NarrowConversions) {
  EXPECT_EQ(ToNarrow(u"a\u65E5b", kAnsi), "a_b");  // outside the ANSI code page
  EXPECT_EQ(ToNarrow(u"za\u017C\u00F3\u0142\u0107", kUtf8), "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
  // The explicit length keeps the zero inside the string, so it is the conversion that cuts there
  // and not the constructor.
  EXPECT_EQ(ToNarrow(std::u16string(u"ab\0cd", 5), kUtf8), "ab");  // ends at the first zero
  EXPECT_EQ(ToNarrow(u"", kAnsi), "");
  EXPECT_THROW(ToNarrow(u"x", kUtf16), std::runtime_error);
  try {
    ToNarrow(u"x", kUtf16);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Conversion failed.");
  }
}

TEST(Text, WideConversions) {
  // The six bytes reach one z past the zero; that z must not appear in the result.
  EXPECT_EQ(ToWide(std::string_view("za\xC5\xBC\0zz", 6), kUtf8), u"za\u017C");
  EXPECT_EQ(ToWide(std::string_view(), kUtf8), u"");
  const char16_t units[] = {u'a', 0, u'b'};
  EXPECT_EQ(ToWide(units, sizeof units, kUtf16), std::u16string(u"a\0b", 3));  // UTF-16 keeps its zeros
  // Five bytes are two units and a half; the odd byte is dropped without an error.
  EXPECT_EQ(ToWide(units, 5, kUtf16), std::u16string(u"a\0", 2));              // whole units only
  EXPECT_EQ(ToWide(std::string_view("\xEF\xBF\xBD"), kUtf8), u"\uFFFD");       // a real U+FFFD is kept
  EXPECT_EQ(ToWide(plat::WideToNarrow(u"\u0141\u00F3d\u017A", plat::CP_ACP), kAnsi), u"\u0141\u00F3d\u017A");
  // In order: a lead byte with nothing after it, a byte that UTF-8 never uses, an overlong zero,
  // and an encoded surrogate.
  for (std::string_view bad : {"\xC5", "a\xFF", "\xC0\x80", "\xED\xA0\x80"}) {
    SCOPED_TRACE(bad);
    try {
      ToWide(bad, kUtf8);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid characters detected.");
    }
  }
}

TEST(Text, TrimCaseAndReplace) {
  EXPECT_EQ(Trim(u" \r\n a b \n"), u"a b");
  EXPECT_EQ(Trim(u"\ta\t"), u"\ta\t");  // tab is not trimmed
  EXPECT_EQ(Trim(u" \r\n "), u"");
  EXPECT_EQ(TrimLeft(u"\n x "), u"x ");

  std::u16string text = u"\u0141\u00D3D\u0179 Run-Full";
  // Both conversions work in place, so ToUpper below starts from the lowered text. The Polish
  // letters show that the mapping reaches beyond ASCII.
  ToLower(text);
  EXPECT_EQ(text, u"\u0142\u00F3d\u017A run-full");
  ToUpper(text);
  EXPECT_EQ(text, u"\u0141\u00D3D\u0179 RUN-FULL");
  EXPECT_EQ(ToLowerCopy(u"ACTION"), u"action");

  // Matches do not overlap, so "aaaa" holds "aa" twice. An empty needle leaves the text as it is,
  // though it would match at every position.
  const std::tuple<std::u16string_view, std::u16string_view, std::u16string_view, std::u16string_view>
      cases[] = {
          {u"a-b-c", u"-", u"+", u"a+b+c"},
          {u"aaa", u"a", u"aa", u"aaaaaa"},  // goes on after each
                                             // replacement
          {u"aaaa", u"aa", u"b", u"bb"},
          {u"abc", u"", u"x", u"abc"},
          {u"abc", u"d", u"x", u"abc"},
      };
  for (const auto& [in, needle, replacement, out] : cases)
    EXPECT_EQ(ReplaceAll(in, needle, replacement), out);
}

TEST(ThreadName, NamesTheCallingThread) {
  // Runs on a thread of its own so that the test runner's thread keeps its name.
  std::thread([] {
    SetThreadName("Registry Change Watcher Thread");
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // Linux allows 15 characters and the closing zero, and pthread_setname_np refuses longer names
    // outright, so the name has to be cut before it is set.
    EXPECT_STREQ(name, "Registry Change");
  }).join();
}

}  // namespace
}  // namespace center
