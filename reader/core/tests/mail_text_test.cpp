// Mail files as the reader reads them: encoded header words, bodies in their
// transfer encodings and charsets, and several messages joined in one file.
#include "reader/core/mail_text.h"

#include <gtest/gtest.h>

namespace {

TEST(MailText, HeaderWordsAreDecodedInTheirCharsets) {
  const struct {
    const char* raw;
    std::u16string text;
  } cases[] = {
      {"plain words", u"plain words"},
      {"=?UTF-8?Q?Za=C5=BC=C3=B3=C5=82=C4=87=3F?=", u"Zażółć?"},
      {"=?utf-8?q?=22Office_Desk=22_<desk@example.com>?=", u"\"Office Desk\" <desk@example.com>"},
      {"=?iso-8859-2?B?prPz?=", u"Śłó"},
      // A charset's name in capitals, under any locale (a Turkish tolower leaves its "I").
      {"=?ISO-8859-2?b?prPz?=", u"Śłó"},
      // Blanks between two encoded words are no text; around plain words they are.
      {"=?UTF-8?Q?one?= =?UTF-8?Q?_two?=", u"one two"},
      {"Re: =?UTF-8?Q?=C5=BC?= ok", u"Re: ż ok"},
      {"=?UTF-8*pl?Q?=C5=BC?=", u"ż"},
      // Not an encoded word: kept as it stands.
      {"=?broken", u"=?broken"},
      {"a =?UTF-8?Q?x", u"a =?UTF-8?Q?x"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeMailHeader(c.raw), c.text) << c.raw;
}

TEST(MailText, OneMessageGivesItsSenderSubjectAndDecodedBody) {
  const std::string mail =
      "From: =?UTF-8?Q?=22Ann=22_<ann@example.com>?=\r\n"
      "Subject: =?UTF-8?Q?Zaproszenie?=\r\n"
      "Content-Type: text/plain; charset=UTF-8;\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Dzie=C5=84 dobry, a=3Db=\r\n"
      " i dalej.\r\nDruga linia=20\r\n";
  EXPECT_EQ(
      MailFileText(mail),
      u"From: \"Ann\" <ann@example.com>\nSubject: Zaproszenie\n\nDzień dobry, a=b i dalej.\nDruga linia");
}

// Header names, media types, charsets and transfer encodings in capitals read as in lower case
// under any locale.
TEST(MailText, NamesInCapitalsAreReadAsInLowerCase) {
  EXPECT_EQ(MailFileText("SUBJECT: x\r\nCONTENT-TYPE: TEXT/PLAIN; CHARSET=ISO-8859-2\r\n"
                         "CONTENT-TRANSFER-ENCODING: BASE64\r\n\r\nvw==\r\n"),
            u"Subject: x\n\nż");
}

TEST(MailText, AFileOfSeveralMessagesGivesEachInTurn) {
  // As the mail client's add-in joins them: "From -" before each, CR LF between.
  const std::string one = "From: a@example.com\r\nSubject: one\r\n\r\nfirst body\r\n";
  const std::string two =
      "From: b@example.com\r\nSubject: two\r\nContent-Type: text/plain; charset=\"iso-8859-2\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nvw==\r\n";
  const std::string three =
      "Subject: three\r\nContent-Type: multipart/alternative; boundary=\"xx\"\r\n\r\n"
      "preamble\r\n--xx\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n"
      "--xx\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nthe plain one\r\n--xx--\r\n";
  const std::string file = "From -\r\n" + one + "\r\nFrom -\r\n" + two + "\r\nFrom -\r\n" + three;
  EXPECT_EQ(MailFileText(file),
            u"From: a@example.com\nSubject: one\n\nfirst body\n\n"
            u"From: b@example.com\nSubject: two\n\nż\n\n"
            u"Subject: three\n\nthe plain one");
}

TEST(MailText, OddMailStillGivesText) {
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"only HTML", "Content-Type: text/html\r\n\r\n<b>bold</b> text", u"bold text"},
      {"no headers at all", "\r\njust a body", u"just a body"},
      {"an empty file", "", u""},
      {"a multipart without its boundary", "Content-Type: multipart/mixed\r\n\r\nbody", u""},
      {"a lone From line", "From -\r\n", u""},
      {"a NUL in the body", std::string("Subject: s\r\n\r\na\0b", 17), u"Subject: s\n\na b"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailFileText(c.bytes), c.text) << c.what;
}

}  // namespace
