// The MIME reader over messages of our own: header lines and continuations,
// the charset found by the parameter rules, kinds and encodings, multipart
// trees with their boundaries, embedded messages, the decoders, the failure
// without MIME-Version, and a nesting no message can push past the cap. The
// notification's sender and subject are also read by Python's email package
// from the same messages and must agree.
#include "plugins/mail/mime_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "plugins/mail/notifications.h"

namespace postolan {
namespace {

// Feeds whole messages as strings to ParseMessage and inspects the tree of MimePart it returns,
// along with the result code that tells why reading stopped. The table built from this struct
// covers what a single part takes from its headers; the tests after it cover joined header lines,
// nested parts, the nesting cap and long lines. The decoders are then called directly on short
// inputs. The last test sends its messages hex-coded through a Python script and compares the
// three fields printed for each with those of ExtractSenderAndSubject.
struct TopCase {
  const char* what;
  const char* message;
  int kind, encoding, codePage;  // codePage 0: no charset
  size_t bodyLines;
};

// Names the case in test listings.
void PrintTo(const TopCase& c, std::ostream* out) { *out << c.what; }

// Carries no state; it exists to bind the table of cases to the test below.
class TopPart : public testing::TestWithParam<TopCase> {};

TEST_P(TopPart, TakesKindEncodingAndCharsetFromItsHeaders) {
  const TopCase& c = GetParam();
  int32_t result = -1;
  const std::unique_ptr<MimePart> top = ParseMessage(c.message, &result);
  // Must stop the test on null, because the checks below look inside the part.
  ASSERT_TRUE(top) << c.what;
  EXPECT_EQ(result, kReadInputEnded) << c.what;
  EXPECT_EQ(top->kind, c.kind) << c.what;
  EXPECT_EQ(top->encoding, c.encoding) << c.what;
  // The charset is a pointer that stays null when no known charset was found, and this maps null
  // to the 0 used in the table.
  EXPECT_EQ(top->charset ? top->charset->codePage : 0, c.codePage) << c.what;
  EXPECT_EQ(top->bodyLines.size(), c.bodyLines) << c.what;
}

// The code pages are the Windows numbers: 28592 for ISO-8859-2 and 65001 for UTF-8. Text without a
// transfer encoding counts as kEncPlain, while a part with no Content-Type or an embedded message
// has kEncNone. A body holding just "." counts as one line, so the reader does not take a lone dot
// for the end of the message.
INSTANTIATE_TEST_SUITE_P(
    Table, TopPart,
    testing::Values(
        TopCase{"charset unquoted", "Content-Type: text/plain; charset=iso-8859-2\r\n\r\n.\r\n", kKindText,
                kEncPlain, 28592, 1},
        TopCase{"charset quoted", "Content-Type: text/plain; charset=\"iso-8859-2\"\r\n\r\n.\r\n", kKindText,
                kEncPlain, 28592, 1},
        TopCase{"utf-8", "Content-Type: text/plain; charset=utf-8\r\n\r\n", kKindText, kEncPlain, 65001, 0},
        TopCase{"no blank after the semicolon", "Content-Type: text/plain;charset=utf-8\r\n\r\n", kKindText,
                kEncPlain, 65001, 0},
        TopCase{"charset not preceded by a blank",
                "Content-Type: text/plain; format=flowed;charset=utf-8\r\n\r\n", kKindText, kEncPlain, 0, 0},
        TopCase{"a longer name hidden by a shorter row",
                "Content-Type: text/plain; charset=iso-8859-15\r\n\r\n", kKindText, kEncPlain, 28591, 0},
        TopCase{"unknown charset", "Content-Type: text/plain; charset=x-nothing\r\n\r\n", kKindText,
                kEncPlain, 0, 0},
        TopCase{"HTML in capitals", "Content-Type: TEXT/HTML\r\n\r\n<p>\r\n", kKindHtml, kEncPlain, 0, 1},
        // Under any locale: a Turkish tolower would leave the "I" of ENCODING and ISO.
        TopCase{
            "every name in capitals",
            "CONTENT-TYPE: TEXT/PLAIN; CHARSET=ISO-8859-2\r\nCONTENT-TRANSFER-ENCODING: QUOTED-PRINTABLE\r\n"
            "\r\n.\r\n",
            kKindText, kEncQuotedPrintable, 28592, 1},
        TopCase{"no Content-Type keeps no body", "Subject: x\r\n\r\n.\r\n", kKindOther, kEncNone, 0, 0},
        TopCase{"quoted-printable",
                "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n", kKindText,
                kEncQuotedPrintable, 0, 0},
        TopCase{"an embedded message", "Content-Type: message/rfc822\r\n\r\n", kKindMessage, kEncNone, 0,
                0}));

// Three header fields go in and two lines come out, as MIME-Version only sets the flag. The line
// break and tab of the continuation shrink to one blank, giving "a b".
TEST(MimeReader, JoinsContinuationsAndDropsTheMimeVersionLine) {
  const auto top = ParseMessage("Subject: a\r\n\tb\r\nMIME-Version: 1.0\r\nFrom: x@y\r\n\r\n");
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->mimeVersion);
  ASSERT_EQ(top->headerLines.size(), 2u);
  EXPECT_EQ(top->headerLines[0], "Subject: a b\r\n");
  EXPECT_EQ(top->headerLines[1], "From: x@y\r\n");
}

// The outer boundary is quoted and the inner one is not, and both must be stored bare. The
// preamble and epilogue lie outside the parts, so exactly three children are expected. The inner
// multipart has to end at its own closing line for the outer "--b1--" to be recognised afterwards.
TEST(MimeReader, ReadsAMultipartTreeAndDecodesItsBodies) {
  const std::string message =
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
      "preamble\r\n"
      "--b1\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Zaż=C3=B3=C5=82=\r\n"
      "=C4=87 a==b\r\n"
      "--b1\r\n"
      "Content-Type: text/html\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n"
      "PHA+QWxhPC9wPgpt\r\n"
      "YSBrb3Rh\r\n"
      "--b1\r\n"
      "Content-Type: multipart/alternative; boundary=b2\r\n\r\n"
      "--b2\r\n"
      "Content-Type: text/plain\r\n"
      "Content-Transfer-Encoding: x-uue\r\n\r\n"
      "#0V%T\r\n"
      "end\r\n"
      "--b2--\r\n"
      "--b1--\r\n"
      "epilogue\r\n";
  int32_t result = -1;
  const auto top = ParseMessage(message, &result);
  ASSERT_TRUE(top);
  EXPECT_EQ(result, kReadInputEnded);
  EXPECT_TRUE(top->hasBoundary);
  EXPECT_EQ(top->values.at(kValueBoundary), "b1");
  ASSERT_EQ(top->children.size(), 3u);
  // These references point into the tree owned by top, so they are valid only as long as top is.
  const MimePart& text = *top->children[0];
  EXPECT_TRUE(text.mimeVersion) << "inherited from the parent";
  ASSERT_EQ(text.bodyLines.size(), 1u) << "a soft line break joins the lines";
  // The raw bytes of "ż" pass through unchanged, =C3=B3, =C5=82 and =C4=87 become "ó", "ł" and
  // "ć", and "==" yields a single "=".
  EXPECT_EQ(text.bodyLines[0], "Zażółć a=b\r\n");
  const MimePart& html = *top->children[1];
  EXPECT_EQ(html.kind, kKindHtml);
  // The first coded line decodes to 12 bytes, "<p>Ala</p>", LF and "m". The "m" after the LF waits
  // and is joined by "a kota" from the second line.
  ASSERT_EQ(html.bodyLines.size(), 2u);
  EXPECT_EQ(html.bodyLines[0], "<p>Ala</p>\n") << "base64 bytes are cut into lines after LF";
  EXPECT_EQ(html.bodyLines[1], "ma kota") << "an unfinished piece is continued by the next line";
  const MimePart& inner = *top->children[2];
  EXPECT_EQ(inner.values.at(kValueBoundary), "b2");
  ASSERT_EQ(inner.children.size(), 1u);
  // Two lines were sent, but "end" decodes to nothing and adds no body line.
  ASSERT_EQ(inner.children[0]->bodyLines.size(), 1u);
  EXPECT_EQ(inner.children[0]->bodyLines[0], "Cat");
  EXPECT_EQ(inner.children[0]->parent, &inner);
}

// The child neither has a MIME-Version nor inherits one, and the input stops before a closing
// boundary. Putting the version before the outer headers is the only change in the second call.
TEST(MimeReader, FailsWhenAChildWithoutMimeVersionRunsToTheEnd) {
  const std::string message =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
  int32_t result = -1;
  EXPECT_FALSE(ParseMessage(message, &result));
  EXPECT_EQ(result, kReadFailed);
  EXPECT_TRUE(ParseMessage("MIME-Version: 1.0\r\n" + message)) << "with the version the same input is read";
}

// A line starting with "From " after a blank line begins the next message of a mailbox. Reading
// stops there, so "Subject: two" must not appear among the header lines.
TEST(MimeReader, StopsAtAMailboxSeparatorAfterABlankLine) {
  int32_t result = -1;
  const auto top =
      ParseMessage("Subject: one\r\n\r\nbody\r\n\r\nFrom someone Mon Jan 1\r\nSubject: two\r\n", &result);
  ASSERT_TRUE(top);
  EXPECT_EQ(result, kReadNextPart);
  ASSERT_EQ(top->headerLines.size(), 1u);
}

TEST(MimeReader, NestingDeeperThanTheCapIsPassedOver) {
  // Thousands of embedded messages, each in the last: the tree stops at the
  // cap and the reader neither recurses without end nor fails.
  // (The line after an embedded message's headers opens the inner message
  // and is not part of it, hence the filler line of each level.)
  std::string message = "MIME-Version: 1.0\r\n";
  // Far more levels than the cap allows, so a reader that recursed once per level would show
  // itself here.
  for (int i = 0; i < 5000; ++i) message += "Content-Type: message/rfc822\r\n\r\nfiller\r\n";
  message += "Content-Type: text/plain\r\n\r\nbottom\r\n";
  const auto top = ParseMessage(message);
  ASSERT_TRUE(top);
  int depth = 0;
  // Follows first children down to the part that has none, counting steps and not parts.
  for (const MimePart* p = top.get(); !p->children.empty(); p = p->children[0].get()) ++depth;
  // The top part itself takes up one level, so a tree of kMaxMimeNesting parts has one step fewer.
  EXPECT_EQ(depth, kMaxMimeNesting - 1);
}

TEST(MimeReader, LongLinesArriveInPiecesAndDecodersKeepWhatTheyRead) {
  const std::string longLine(10000, 'x');
  const auto top = ParseMessage("Content-Type: text/plain\r\n\r\n" + longLine + "\r\n");
  ASSERT_TRUE(top);
  // The line is 10002 bytes with its CRLF. Three pieces are right only while kMaxMimeLine lies
  // between 3334 and 5000, so changing the limit beyond that means changing this count.
  ASSERT_EQ(top->bodyLines.size(), 3u);
  EXPECT_EQ(top->bodyLines[0].size(), kMaxMimeLine);

  EXPECT_EQ(DecodeBase64("QWxh"), "Ala");
  EXPECT_EQ(DecodeBase64("QQ=="), "A");
  EXPECT_EQ(DecodeBase64("QUI=\r\n"), "AB") << "a byte that is no symbol after \"=\" ends the decoding";
  EXPECT_EQ(DecodeBase64("Q U\tJ D"), "ABC") << "bytes outside the alphabet are skipped";
  // The first character gives the length: "#" is code 35, less 32 is 3 bytes. The four characters
  // after it hold those 24 bits.
  EXPECT_EQ(DecodeUueLine("#0V%T\r\n"), "Cat");
  // The "0V" before the bad character would be enough for the "C", yet nothing comes out.
  EXPECT_EQ(DecodeUueLine("#0V\x01T\r\n"), "") << "a character outside the alphabet ends the line";
  EXPECT_EQ(DecodeUueLine("end\r\n"), "");
}

// ---- Against Python's email package ----

std::string Hex(const std::string& bytes) {
  // Two digits per byte leave no line ends or blanks in the result, so a message of several lines
  // fits on one line of the script's input.
  std::string out;
  char buffer[3];
  // The bytes are taken as unsigned because a signed char above 0x7F would widen to a negative
  // int: 0xA3 would print as "ffffffa3" and be cut to "ff".
  for (const unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  // An empty field is written as "-", since reading with >> skips blanks and would otherwise take
  // the next field in its place.
  if (hex == "-") return {};
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(MimeReader, SenderAndSubjectAgreeWithPythonsEmailPackage) {
  // Between them the messages mix encoded and plain words, put the name in a comment after the
  // address, leave the name out, and split a subject over two encoded words. In that split the
  // blank between words comes from the "_", as white space between two encoded words is dropped.
  const std::vector<std::string> messages = {
      "From: =?ISO-8859-2?Q?=A3ukasz_=AF=F3=B3w?= <lukasz@example.pl>\r\n"
      "Subject: =?ISO-8859-2?Q?Za=BF=F3=B3=E6_g=EA=B6l=B1_ja=BC=F1?=\r\n\r\n.\r\n",
      "From: =?windows-1250?B?o3VrYXN6?= <l@example.pl>\r\n"
      "Subject: =?windows-1250?Q?Spotkanie_w_=A3odzi?= jutro\r\n\r\n.\r\n",
      "From: =?UTF-8?B?UGF3ZcWC?= <pawel@example.pl>\r\n"
      "Subject: =?UTF-8?B?V2l0YWogxbvDs8WCdGEgxYLDs2TFug==?=\r\n"
      "\t=?UTF-8?Q?_dru=C5=BCe?=\r\n\r\n.\r\n",
      "From: =?koi8-r?B?8NLJ18XU?= <ivan@example.ru>\r\n"
      "Subject: =?koi8-r?B?8NLJ18XUIM3J0g==?=\r\n\r\n.\r\n",
      "From: jan@example.pl (Jan Kowalski)\r\nSubject: plain words\r\n\r\n.\r\n",
      "From: anna@example.pl\r\nSubject: Re: =?utf-8?q?=C5=81=C3=B3d=C5=BA?= i okolice\r\n\r\n.\r\n",
  };
  plat::test::ScratchFolder dir;
  std::string input;
  for (const std::string& m : messages) input += Hex(m) + "\n";
  plat::test::WriteFileBytes(dir / "messages.hex", input);
  const std::string command = std::string(plat::test::kPython) + " " + POSTOLAN_TESTS_DIR +
                              "/python_email.py " + (dir / "messages.hex");
  int exitCode = -1;
  const std::string output = plat::test::CaptureOutput(command, &exitCode);
  ASSERT_EQ(exitCode, 0) << output;
  std::istringstream lines(output);
  for (const std::string& m : messages) {
    std::string subject, sender, address;
    // The script's output is read in step with the messages: three fields each, in the order
    // subject, sender, address. Running out of fields ends the test here.
    ASSERT_TRUE(lines >> subject >> sender >> address);
    const SenderAndSubject ours = ExtractSenderAndSubject(m);
    // Both sides are compared as UTF-8, so a charset decoded wrongly shows up as differing bytes.
    EXPECT_EQ(plat::U16ToUtf8(ours.subject), FromHex(subject)) << m;
    EXPECT_EQ(plat::U16ToUtf8(ours.Sender()), FromHex(sender)) << m;
    EXPECT_EQ(plat::U16ToUtf8(ours.address), FromHex(address)) << m;
  }
}

}  // namespace
}  // namespace postolan
