// The four converter modules as the host sees them: loaded with dlopen,
// exactly two exports, their information records, and the Convert frame
// over real files (paths, byte-order mark, CR LF, result codes).
#include <gtest/gtest.h>

#include "platform/module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <set>
#include <string>

#include "converters/testgen/compound_builder.h"
#include "converters/testgen/sample_documents.h"
#include "converters/tests/test_support.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace {

using convtest::LoadedConverter;
using convtest::OutputText;
using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

// One row for each converter module. The tests loop over these rows and put m.module into their
// failure messages, so a module added here gets the shared checks without new test code. The names
// are kept as UTF-8 and compared with the module's UTF-16 strings after Text() has converted them.
struct ModuleCase {
  const char* module;
  const char* formatName;  // in English
  const char* polishName;
  const char* romanianName;
  const char* extensions;
  // The result expected for zero bytes of input, whether they come from an empty file or from a
  // pipe without a writer. The two modules that read ZIP packages give a read failure, because no
  // bytes are no archive; the other two give unsupported.
  int emptyInputResult;
};
const ModuleCase kModules[] = {
    {"rtfverto", "RTF", "Dokument RTF", "Document RTF", "rtf", CONV_ERR_UNSUPPORTED},
    {"docverto", "Word Document", "Dokument Word", "Document Word", "doc", CONV_ERR_UNSUPPORTED},
    {"odtverto", "Open Document Text", "Tekst OpenDocument", "Text OpenDocument", "odt", CONV_ERR_READ},
    {"sxwverto", "StarOffice XML Writer", "Dokument StarOffice Writer (XML)",
     "Document StarOffice Writer (XML)", "sxw", CONV_ERR_READ},
};

// Converts a string of the information record for comparison. A null pointer becomes "(null)", so
// a field that was not filled in fails its comparison instead of crashing the test.
std::string Text(const char16_t* s) { return s ? plat::U16ToUtf8(s) : std::string("(null)"); }

TEST(ConverterModules, ExportExactlyGetInfoAndConvertWithAVersionNote) {
  for (const ModuleCase& m : kModules) {
    std::string path = convtest::StagePath(m.module);
    // With --defined-only, nm leaves out the symbols the module imports. Each remaining line is
    // address, type and name, so awk's third column is the name.
    std::string exported = plat::test::CaptureOutput("nm -D --defined-only " + path + " | awk '{print $3}'");
    std::set<std::string> names;
    size_t at = 0;
    // Splits the output into lines. If the last line has no newline, end is npos: substr then
    // takes the rest of the text, and at is set to the size so that the loop ends.
    while (at < exported.size()) {
      size_t end = exported.find('\n', at);
      std::string name = exported.substr(at, end - at);
      if (!name.empty()) names.insert(name);
      at = end == std::string::npos ? exported.size() : end + 1;
    }
    // Whole sets are compared, so a helper symbol that becomes visible fails the test just as a
    // missing export does. The order in which nm lists them does not matter.
    EXPECT_EQ(names, (std::set<std::string>{"Convert", "GetInfo"})) << m.module;
    std::string error;
    auto version = plat::GetFileVersion(path, &error);
    // This must stop the test, since the next line dereferences version.
    ASSERT_TRUE(version) << error;
    ASSERT_NE(version->Find("FileVersion"), nullptr) << m.module;
  }
}

// The host shows the format's name in its Open dialog and on the options'
// converters page: it comes in the interface language the host passes.
TEST(ConverterModules, InformationRecordsNameTheFormatInTheInterfaceLanguage) {
  for (const ModuleCase& m : kModules) {
    SCOPED_TRACE(m.module);
    LoadedConverter c(m.module);
    ASSERT_TRUE(c.ok());
    // The first three rows pair a language with its own name. The last two check the fallback: a
    // language without names and the value 0 both give the English one.
    const struct {
      uint16_t language;
      const char* name;
    } languages[] = {{0x0409, m.formatName},
                     {0x0415, m.polishName},
                     {0x0418, m.romanianName},
                     {0x0407, m.formatName},  // a language without names: English
                     {0, m.formatName}};
    for (const auto& l : languages) {
      const ConverterInfo* info = c.Info(l.language);
      ASSERT_NE(info, nullptr);
      // This compares addresses, not contents: a second call for the same language must return the
      // very same record, so a pointer from an earlier call still matches.
      EXPECT_EQ(info, c.Info(l.language)) << "one record per language, kept";
      EXPECT_EQ(Text(info->formatName), l.name) << l.language;
      EXPECT_EQ(Text(info->extensions), m.extensions);
      EXPECT_EQ(Text(info->version), "1.1");
      EXPECT_EQ(Text(info->author), "Tarn Software");
      EXPECT_EQ(Text(info->rightsHolder), "Tarn Software");
      EXPECT_EQ(info->reserved, nullptr);
    }
  }
}

TEST(ConverterModules, PathsThatCannotBeUsed) {
  ScratchFolder dir;
  std::string in = dir / "in.rtf", out = dir / "out.txt";
  // The odt and sxw modules get this RTF file as well. For the last case below they must still
  // answer CONV_ERR_OUTPUT, so an output that cannot be opened is reported before the content is
  // judged.
  WriteFileBytes(in, "{\\rtf1 x}");
  for (const ModuleCase& m : kModules) {
    LoadedConverter c(m.module);
    ASSERT_TRUE(c.ok());
    std::u16string out16 = plat::Utf8ToU16(out), in16 = plat::Utf8ToU16(in);
    EXPECT_EQ(c.Convert(nullptr, out16.c_str()), CONV_ERR_INPUT) << m.module;
    // No step of this test may create the output file. As the path is shared by all rounds, this
    // check also catches a file left by the folder case of the module before.
    EXPECT_FALSE(std::filesystem::exists(out)) << m.module;
    EXPECT_EQ(c.Convert(in16.c_str(), nullptr), CONV_ERR_OUTPUT) << m.module;
    EXPECT_EQ(c.ConvertFiles(dir / "missing", out), CONV_ERR_INPUT) << m.module;
    EXPECT_FALSE(std::filesystem::exists(out)) << m.module;
    EXPECT_EQ(c.ConvertFiles(dir.path(), out), CONV_ERR_INPUT) << m.module;  // a folder
    // The input is a readable file here, so the failure can only come from the output path, whose
    // parent folder does not exist.
    EXPECT_EQ(c.ConvertFiles(in, dir / "no/such/folder.txt"), CONV_ERR_OUTPUT) << m.module;
  }
}

// A named pipe with a document's name reads as an empty document: the
// module does not wait in its open for a writer that never comes.
TEST(ConverterModules, HostilePipeNamedLikeADocumentReadsAsEmpty) {
  ScratchFolder dir;
  const std::string out = dir / "out.txt";
  for (const ModuleCase& m : kModules) {
    // The extension differs from row to row, so each round makes a pipe with a new name; mkfifo
    // fails on a name that exists.
    const std::string pipe = dir / (std::string("pipe.") + m.extensions);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
    LoadedConverter c(m.module);
    ASSERT_TRUE(c.ok());
    // The conversion runs on its own thread so that this one can give up waiting. The launch
    // policy has to be async: a deferred call would not start until get(), and wait_for would
    // never report it ready. The lambda holds c, pipe and out by reference, which is fine because
    // get() returns before they go out of scope.
    auto result = std::async(std::launch::async, [&] { return c.ConvertFiles(pipe, out); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << m.module << " waits for a writer";
      // A writer comes, so that the conversion ends and the test can too.
      const int writer = open(pipe.c_str(), O_WRONLY);
      // Closing without having written anything gives the reader an end of file, so the stuck
      // conversion ends as it would for an empty document, and get() below can return.
      if (writer >= 0) close(writer);
    }
    EXPECT_EQ(result.get(), m.emptyInputResult) << m.module;
    EXPECT_EQ(ReadFileBytes(out), "\xFF\xFE") << m.module;
  }
}

TEST(ConverterModules, EmptyInputLeavesOnlyTheByteOrderMark) {
  ScratchFolder dir;
  std::string in = dir / "empty", out = dir / "out.txt";
  WriteFileBytes(in, "");
  for (const ModuleCase& m : kModules) {
    LoadedConverter c(m.module);
    EXPECT_EQ(c.ConvertFiles(in, out), m.emptyInputResult) << m.module;
    // The two bytes are U+FEFF in little-endian UTF-16, written even though the result is an
    // error. All rounds use the same output path, so this also shows that the file is replaced: a
    // module that appended would leave four bytes in the second round.
    EXPECT_EQ(ReadFileBytes(out), "\xFF\xFE") << m.module;
  }
}

TEST(ConverterModules, OutputIsUtf16LeWithCrLfAndTheResultIsTheCount) {
  ScratchFolder dir;
  std::string in = dir / "in.rtf", out = dir / "out.txt";
  WriteFileBytes(in, "{\\rtf1\\ansi a\\par b}");
  LoadedConverter rtf("rtfverto");
  // The count takes a paragraph end as one, although two units are written for it: a, the
  // paragraph end and b make 3, while the file holds a, CR, LF and b.
  EXPECT_EQ(rtf.ConvertFiles(in, out), 3);
  // The length is given because the text contains NUL bytes: 2 for the mark and 4 units of 2 bytes
  // make 10. The literal is split after \xFE because the a that follows would be read as another
  // hex digit.
  EXPECT_EQ(ReadFileBytes(out), std::string("\xFF\xFE"
                                            "a\0\r\0\n\0b\0",
                                            10));
  // docverto converts RTF content too, and Word documents.
  LoadedConverter doc("docverto");
  // The input keeps the name in.rtf for both the RTF and the Word content below, so docverto has
  // to tell them apart by their bytes.
  EXPECT_EQ(doc.ConvertFiles(in, out), 3);
  WriteFileBytes(
      in, convgen::SimpleWordDocument(u"Za\u017c\u00f3\u0142\u0107\rg\u0119\u015bl\u0105 ja\u017a\u0144\r"));
  // Six letters and a paragraph end make 7, then five letters, a space, four letters and the last
  // paragraph end make 11 more: 18.
  EXPECT_EQ(doc.ConvertFiles(in, out), 18);
  EXPECT_EQ(OutputText(out),
            "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87\r\ng\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84\r\n");
  WriteFileBytes(in, convtest::MakeOdt("<text:p>One</text:p><text:p>Two</text:p>"));
  EXPECT_EQ(LoadedConverter("odtverto").ConvertFiles(in, out), 8);
  EXPECT_EQ(OutputText(out), "One\r\nTwo\r\n");
  WriteFileBytes(in, convtest::MakeSxw("<text:p>a<text:tab-stop/>b</text:p>"));
  EXPECT_EQ(LoadedConverter("sxwverto").ConvertFiles(in, out), 4);
  EXPECT_EQ(OutputText(out), "a\tb\r\n");
}

TEST(ConverterModules, ConversionFailuresKeepWhatWasWritten) {
  ScratchFolder dir;
  std::string in = dir / "in.doc", out = dir / "out.txt";
  convgen::WordDocSpec s;
  s.pieces = {{u"Secret\r", false}};
  // The count covers the six letters of "Secret" and the paragraph mark after them.
  s.ccpText = 7;
  s.extraFlags = 0x0100;
  WriteFileBytes(in, convgen::BuildWordDocument(s));
  EXPECT_EQ(LoadedConverter("docverto").ConvertFiles(in, out), CONV_ERR_READ);
  // The whole output is compared, so the document's own text must not appear beside the notice.
  EXPECT_EQ(OutputText(out), "This version is not supported!\r\n");
  WriteFileBytes(in, "{\\rtf1 abc");
  // The group is never closed. The text read up to the end of the file stays in the output, and
  // only the result tells the host that the document was incomplete.
  EXPECT_EQ(LoadedConverter("rtfverto").ConvertFiles(in, out), CONV_ERR_UNSUPPORTED);
  EXPECT_EQ(OutputText(out), " abc");
  WriteFileBytes(in, "not a zip archive");
  EXPECT_EQ(LoadedConverter("odtverto").ConvertFiles(in, out), CONV_ERR_READ);
  EXPECT_EQ(ReadFileBytes(out), "\xFF\xFE");
}

// A file named .doc that is no Word document is refused as one that cannot
// be read (the host names the reason and offers nothing as text), unless it
// may be text saved with that name: that one is refused as unsupported, and
// the host asks whether to open it as text. Nothing but the mark is written.
TEST(ConverterModules, HostileFilesNamedDocThatAreNoWordDocument) {
  ScratchFolder dir;
  const std::string in = dir / "in.doc", out = dir / "out.txt";
  // When sample is set, the bytes come from the generator and the bytes field is ignored; when it
  // is null, the bytes field is the file.
  const struct {
    const char* sample;  // a generated document, or the bytes themselves
    std::string bytes;
    int result;
  } cases[] = {
      {"random", "", CONV_ERR_READ},
      {"cutheader", "", CONV_ERR_READ},
      {"workbook", "", CONV_ERR_READ},
      {nullptr, "Ala ma kota.\r\n", CONV_ERR_UNSUPPORTED},
  };
  LoadedConverter doc("docverto");
  ASSERT_TRUE(doc.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample ? c.sample : c.bytes);
    std::string bytes = c.bytes;
    if (c.sample) {
      // An unknown sample name must stop the test here. Otherwise an empty file could be
      // converted, and the failure would point at the module instead of the table.
      ASSERT_TRUE(convgen::SampleDocument(c.sample, bytes));
    }
    WriteFileBytes(in, bytes);
    EXPECT_EQ(doc.ConvertFiles(in, out), c.result);
    EXPECT_EQ(ReadFileBytes(out), "\xFF\xFE");
  }
}

TEST(ConverterModules, BytesLeftPendingByOneConversionDoNotReachTheNext) {
  // The first document ends inside a two-byte character of code page 932;
  // the next conversion by the same loaded module starts clean.
  ScratchFolder dir;
  std::string first = dir / "first.rtf", second = dir / "second.rtf", out = dir / "out.txt";
  WriteFileBytes(first, "{\\rtf1\\ansicpg932 a\\'82}");
  // The bytes 82 A0 are one character, U+3042, so with b the count is 2. If the 82 left over from
  // the first document were still pending, it would pair with this 82 and leave A0 without its
  // lead byte.
  WriteFileBytes(second, "{\\rtf1\\ansicpg932 \\'82\\'a0b}");
  LoadedConverter rtf("rtfverto");
  EXPECT_EQ(rtf.ConvertFiles(first, out), 2);
  // The unfinished character is not dropped: it becomes U+FFFD and is counted, which gives 2.
  EXPECT_EQ(OutputText(out), "a\xef\xbf\xbd");
  EXPECT_EQ(rtf.ConvertFiles(second, out), 2);
  EXPECT_EQ(OutputText(out),
            "\xe3\x81\x82"
            "b");
}

TEST(ConverterModules, FullDiskIsAWriteFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ScratchFolder dir;
  std::string in = dir / "in.rtf";
  // On /dev/full the open succeeds and the writes fail. A text of this length can fail while the
  // conversion is still running, whereas the short documents below may sit in a buffer until the
  // final flush, so the result of that flush has to be checked too.
  WriteFileBytes(in, "{\\rtf1 " + std::string(200000, 'x') + "}");
  EXPECT_EQ(LoadedConverter("rtfverto").ConvertFiles(in, "/dev/full"), CONV_ERR_WRITE);
  WriteFileBytes(in, convgen::SimpleWordDocument(u"short\r"));
  EXPECT_EQ(LoadedConverter("docverto").ConvertFiles(in, "/dev/full"), CONV_ERR_WRITE);
  WriteFileBytes(in, convtest::MakeOdt("<text:p>short</text:p>"));
  EXPECT_EQ(LoadedConverter("odtverto").ConvertFiles(in, "/dev/full"), CONV_ERR_WRITE);
}

TEST(Convtool, PrintsTheInformationAndTheResult) {
  ScratchFolder dir;
  std::string out = dir / "out.txt";
  std::string tool = std::string(CONV_TOOLS_DIR) + "/convtool ";
  // The captured text includes the line echoed by the shell, which is how the test gets at the
  // tool's exit status.
  std::string printed = plat::test::CaptureOutput(tool + convtest::StagePath("rtfverto") + " /dev/null " +
                                                  out + "; echo status=$?");
  EXPECT_NE(printed.find("formatName: RTF\n"), std::string::npos) << printed;
  // /dev/null reads as an empty document, so this is the number behind the emptyInputResult of
  // rtfverto. The space after it keeps a longer number such as -50 from matching.
  EXPECT_NE(printed.find("result: -5 "), std::string::npos) << printed;
  EXPECT_NE(printed.find("status=1"), std::string::npos) << printed;
  EXPECT_EQ(ReadFileBytes(out), "\xFF\xFE");
  std::string in = dir / "in.rtf";
  WriteFileBytes(in, "{\\rtf1\\ansi ok}");
  printed = plat::test::CaptureOutput(tool + convtest::StagePath("rtfverto") + " " + in + " " + out +
                                      "; echo status=$?");
  EXPECT_NE(printed.find("result: 2 "), std::string::npos) << printed;
  EXPECT_NE(printed.find("status=0"), std::string::npos) << printed;
  // The module path does not exist, so nothing can be loaded. The tool must still print a result,
  // with a number of its own, and exit with 1.
  printed = plat::test::CaptureOutput(tool + dir / "none.so" + " " + in + " " + out +
                                      " 2>/dev/null; echo status=$?");
  EXPECT_NE(printed.find("result: -7 "), std::string::npos) << printed;
  EXPECT_NE(printed.find("status=1"), std::string::npos) << printed;
}

}  // namespace
