// The problem report's signature, its name and the text-mode reading both
// the signer and the report sender use.
#include "reader/core/report_sign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "reader/core/crash_handler.h"
#include "reader/core/text_mode_file.h"

namespace {

using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;
using plat::test::WriteFileBytes;

// The independent check: a Python script with the private key.
int CheckSignature(const std::string& report) {
  auto check =
      plat::Process::Start({plat::test::kPython, LECTAVO_SIGNATURE_CHECK, LECTAVO_SIGNING_KEY, report});
  // Start gives a false value when the script cannot be launched. That becomes -1, which matches
  // neither the 0 of an accepted signature nor the 1 of a refused one, so a missing interpreter
  // fails both kinds of check.
  return check ? check->Wait() : -1;
}

TEST(TextModeFile, LineEndsAndTheEndOfTextMarkAsATextStreamReadsThem) {
  ScratchFolder scratch;
  const std::string path = scratch / "a.txt";
  // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
  // and the "a" of "after" is one.
  WriteFileBytes(path, std::string("one\r\ntwo\rthree\r\n\r\nlast\x1a"
                                   "after the mark\r\n"));
  std::string text;
  ASSERT_TRUE(ReadTextModeFile(path, text));
  // CR LF shrinks to LF, the CR after "two" has no LF behind it and stays, and 0x1A ends the text,
  // itself not included.
  EXPECT_EQ(text, "one\ntwo\rthree\n\nlast");
  EXPECT_FALSE(ReadTextModeFile(scratch / "missing.txt", text));
}

TEST(TextModeFile, PiecesEndAtLineFeedsOrTheBufferSize) {
  ScratchFolder scratch;
  const std::string path = scratch / "a.txt";
  WriteFileBytes(path, "short\r\n" + std::string(1500, 'x') + "\r\n\r\nend");
  std::vector<std::string> pieces;
  ASSERT_TRUE(ReadTextModePieces(path, 1024, [&](std::string_view p) { pieces.emplace_back(p); }));
  // A size of 1024 yields at most 1023 characters, as if one place were kept for a terminator. The
  // 1500 x's split into 1023 and 477, the line feed goes with the second part, and the empty line
  // is a piece of its own.
  const std::vector<std::string> expected = {"short\n", std::string(1023, 'x'), std::string(477, 'x') + "\n",
                                             "\n", "end"};
  EXPECT_EQ(pieces, expected);
}

TEST(ReportName, TenDigitsOfTheSecondsAsASigned32BitNumber) {
  EXPECT_EQ(ReportFileName(999999999), "0999999999.rpt");
  EXPECT_EQ(ReportFileName(1234567890), "1234567890.rpt");
  EXPECT_EQ(ReportFileName(0), "0000000000.rpt");
  // Only the low 32 bits count: 2^32 + 5 becomes 5, padded with zeros to ten digits.
  EXPECT_EQ(ReportFileName((int64_t(1) << 32) + 5), "0000000005.rpt");
}

TEST(ReportSignature, BlanksAndLineEndsDoNotChangeIt) {
  const std::string a = "LANG:en\r\nVERSION:1.5.1 \r\nCPU num:4\r\n";
  // Against the first text this one lacks the CRs, has a tab, a form feed and a vertical tab in
  // place of blanks and the last line end, and gains an empty line; the other characters are the
  // same.
  const std::string b = "LANG:en\nVERSION:1.5.1\t\n\n  CPU\fnum:4\v";
  EXPECT_EQ(ReportDigestHex(a), ReportDigestHex(b));
  EXPECT_EQ(ReportSignatureHex(a), ReportSignatureHex(b));
  EXPECT_NE(ReportSignatureHex(a), ReportSignatureHex("LANG:en\nVERSION:1.5.2\nCPU num:4\n"));
  // Bytes above 0x7F are part of the text, not white space.
  EXPECT_NE(ReportDigestHex("a\xa0"
                            "b"),
            ReportDigestHex("ab"));
}

TEST(ReportSignature, TheSignedFilePassesTheCheckWithThePrivateKey) {
  ScratchFolder scratch;
  const std::string path = scratch / "1234567890.rpt";
  const std::string report = "LANG:pl\r\nVERSION:1.5.1 \r\nUnhandled exception: 01/02/2024 10:11:12\r\n\r\n";
  WriteFileBytes(path, report);
  ASSERT_TRUE(SignReportFile(path));
  const std::string signed_ = ReadFileBytes(path);
  // Signing appends: the original report, CRs included, must remain as the first bytes.
  ASSERT_EQ(signed_.compare(0, report.size(), report), 0);
  // Each line end here is CR CR LF, the bytes a text-mode write makes of "\r\n" when it puts a CR
  // before the LF.
  EXPECT_EQ(signed_.substr(signed_.size() - 6), "\r\r\n\r\r\n");
  EXPECT_EQ(CheckSignature(path), 0);

  // A changed report fails the check.
  std::string edited = signed_;
  // The first "pl" is the language, so "LANG:pl" becomes "LANG:el": one letter differs, while the
  // length and the appended signature stay as they were.
  edited[edited.find("pl")] = 'e';
  WriteFileBytes(path, edited);
  EXPECT_EQ(CheckSignature(path), 1);
}

TEST(ReportSignature, ASmallSignatureHasNoLeadingZeros) {
  // About one text in sixteen signs below 16^255; find one.
  ScratchFolder scratch;
  std::string text, signature;
  // With a chance of 1 in 16 for each text, 2000 tries all miss with a probability of
  // (15/16)^2000, about 10^-56.
  for (int i = 0; i < 2000 && signature.size() != 255; ++i) {
    text = "report " + std::to_string(i) + "\r\n";
    signature = ReportSignatureHex(text);
  }
  ASSERT_EQ(signature.size(), 255u);
  EXPECT_NE(signature[0], '0');
  const std::string path = scratch / "short.rpt";
  WriteFileBytes(path, text);
  ASSERT_TRUE(SignReportFile(path));
  EXPECT_EQ(CheckSignature(path), 0);
}

TEST(ReportSignature, AMissingReportIsNotSigned) {
  ScratchFolder scratch;
  std::string error;
  EXPECT_FALSE(SignReportFile(scratch / "none.rpt", &error));
  EXPECT_NE(error.find("none.rpt"), std::string::npos);
}

TEST(ReportNames, CallStackNamesAreDemangledAndNothingElse) {
  // The part of a frame line before its symbol, ending in the blank that separates the two; the
  // row for a frame without a name cuts that blank off again.
  const std::string head = "0000000000401136\t00007FFC2A1B0D40\t0002:0000000000000136 /usr/bin/lectavo ";
  struct Row {
    std::string report, expected;
  };
  // The line "Address\tFrame" opens a stack, and the symbol is the text between the last blank and
  // "+0x". The third row lacks that line, so its valid name stays mangled; the last row has bare
  // LFs and no final line end, and both are kept.
  const Row rows[] = {
      {"Address\tFrame\r\n" + head + "_ZN12_GLOBAL__N_112CrashByAbortEv+0x6\r\n\r\n",
       "Address\tFrame\r\n" + head + "(anonymous namespace)::CrashByAbort()+0x6\r\n\r\n"},
      // A compiler's split-off part of a function, and a module path with blanks.
      {"Address\tFrame\r\n" + head + "main+0x58d\r\n" +
           "0000000000401136\t00007FFC2A1B0D40\t0002:0000000000000136 /opt/my lib/x.so _Z3runi.cold+0xa\r\n",
       "Address\tFrame\r\n" + head + "main+0x58d\r\n" +
           "0000000000401136\t00007FFC2A1B0D40\t0002:0000000000000136 /opt/my lib/x.so run(int) [clone "
           ".cold]+0xa\r\n"},
      // Lines outside a call stack, names that do not demangle and frames
      // without a name stay as they are.
      {"C++ exception: _ZN3foo3barEv+0x1\r\n" + head + "_ZN3foo3barEv+0x1\r\n",
       "C++ exception: _ZN3foo3barEv+0x1\r\n" + head + "_ZN3foo3barEv+0x1\r\n"},
      {"Address\tFrame\r\n" + head + "_ZN12_GLOBAL__N_1+0x6\r\n" + head.substr(0, head.size() - 1) + "\r\n",
       "Address\tFrame\r\n" + head + "_ZN12_GLOBAL__N_1+0x6\r\n" + head.substr(0, head.size() - 1) + "\r\n"},
      // An empty line ends the stack.
      {"Address\tFrame\r\n\r\n" + head + "_ZN3foo3barEv+0x1\r\n",
       "Address\tFrame\r\n\r\n" + head + "_ZN3foo3barEv+0x1\r\n"},
      {"Address\tFrame\n" + head + "_ZNSt6thread4joinEv+0x17",
       "Address\tFrame\n" + head + "std::thread::join()+0x17"},
  };
  for (const Row& r : rows) EXPECT_EQ(DemangleCallStacks(r.report), r.expected) << r.report;
}

TEST(ReportNames, TheReportFileIsRewrittenInPlace) {
  plat::test::ScratchFolder scratch;
  const std::string report = scratch / "1234567890.rpt";
  const std::string frame = "0000000000401136\t00007FFC2A1B0D40\t0002:0000000000000136 /x ";
  plat::test::WriteFileBytes(report,
                             "LANG:en\r\nAddress\tFrame\r\n" + frame + "_ZNSt6thread4joinEv+0x17\r\n\r\n");
  std::string error;
  ASSERT_TRUE(MakeReportReadable(report, &error)) << error;
  EXPECT_EQ(plat::test::ReadFileBytes(report),
            "LANG:en\r\nAddress\tFrame\r\n" + frame + "std::thread::join()+0x17\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(report + ".part"));
  EXPECT_FALSE(MakeReportReadable(scratch / "missing.rpt", &error));
}

}  // namespace
