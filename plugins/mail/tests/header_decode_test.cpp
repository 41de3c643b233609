// Header texts as popups show them: RFC 2047 words in the charsets mail
// really uses (ISO-8859-2, Windows-1250, UTF-8, KOI8-R), the white space
// rules between words, malformed words kept as bytes, and "From:" values
// split into a name and an address in every RFC 822 form.
#include "plugins/mail/header_decode.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/text.h"

namespace postolan {
namespace {

struct DecodeCase {
  const char* what;
  std::string input;
  // Used for bytes outside encoded words and for words whose charset is not known.
  int defaultCodePage;
  const char* expected;  // UTF-8
};

// Names the case in test listings.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

class HeaderWords : public testing::TestWithParam<DecodeCase> {};

TEST_P(HeaderWords, DecodeToTheTextTheSenderWrote) {
  const DecodeCase& c = GetParam();
  // The result is compared as UTF-8 so that a failure prints readable text.
  EXPECT_EQ(plat::U16ToUtf8(DecodeHeaderWords(c.input, c.defaultCodePage)), c.expected) << c.what;
}

// Several inputs are traps for the search for a word's end. After "?q?" an escape such as =C5
// forms "?=" with the question mark before it, so the search must start behind the encoding. In
// the UTF-8 B word the padding sign stands directly before the end mark and still belongs to the
// data. An underscore is a blank within the word, so "Ala_" keeps its blank while the one between
// two words is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderWords,
    testing::Values(
        DecodeCase{"Q in ISO-8859-2", "=?ISO-8859-2?Q?Za=BF=F3=B3=E6_g=EA=B6l=B1_ja=BC=F1?=", 1252,
                   "Zażółć gęślą jaźń"},
        DecodeCase{"Q in Windows-1250, lower-case hex",
                   "=?windows-1250?q?Za=bf=f3=b3=e6_g=ea=9cl=b9_ja=9f=f1?=", 1252, "Zażółć gęślą jaźń"},
        DecodeCase{"B in UTF-8, last character included",
                   "=?UTF-8?B?WmHFvMOzxYLEhyBnxJnFm2zEhSBqYcW6xYQ=?=", 1252, "Zażółć gęślą jaźń"},
        DecodeCase{"B in KOI8-R", "=?koi8-r?B?8NLJ18XUIM3J0g==?=", 1252, "Привет мир"},
        DecodeCase{"B in ISO-8859-2", "=?iso-8859-2?b?r/OzdGEgs/NkvA==?=", 1252, "Żółta łódź"},
        DecodeCase{"two words: the blank between them goes", "=?utf-8?q?Ala_?= =?utf-8?q?ma_kota?=", 1252,
                   "Ala ma kota"},
        DecodeCase{"a word before plain text keeps the blank", "=?utf-8?q?Ala?= ma kota", 1252,
                   "Ala ma kota"},
        DecodeCase{"plain text before a word", "Re: =?utf-8?q?=C5=81=C3=B3d=C5=BA?=", 1252, "Re: Łódź"},
        DecodeCase{"no words: the default code page",
                   "Gr\xB9\xBF"
                   "ka",
                   1250, "Grążka"},
        DecodeCase{"an unknown encoding", "=?utf-8?x?abc?=", 1252, "<unknown>"},
        DecodeCase{"a word without its end is plain text", "=?utf-8?q?abc", 1252, "=?utf-8?q?abc"},
        DecodeCase{"a word without an encoding is plain text", "=?utf-8??abc?=", 1252, "=?utf-8??abc?="},
        DecodeCase{"a bad escape keeps its bytes", "=?utf-8?q?a=ZZb?=", 1252, "a=ZZb"},
        DecodeCase{"an unknown charset uses the default", "=?x-unknown?q?caf=E9?=", 28591, "café"},
        DecodeCase{"a charset name found by its prefix", "=?iso-8859-15?q?caf=E9?=", 1250, "café"},
        DecodeCase{"an encoded zero byte ends the text", "=?utf-8?q?ab=00cd?=", 1252, "ab"}));

// A nullptr means that SplitAddress must return no value at all, which is not the same as an empty
// string.
struct AddressCase {
  const char* input;
  const char* name;     // nullptr: none
  const char* address;  // nullptr: none
};

// Names the case in test listings.
void PrintTo(const AddressCase& c, std::ostream* out) {
  // Line breaks in the input are printed as \r and \n so that a case stays on one line in the
  // listing.
  for (const char* p = c.input; *p; ++p)
    *out << (*p == '\r' ? "\\r" : *p == '\n' ? "\\n" : std::string(1, *p));
}

class FromValues : public testing::TestWithParam<AddressCase> {};

TEST_P(FromValues, SplitIntoNameAndAddress) {
  const AddressCase& c = GetParam();
  const SplitAddressResult r = SplitAddress(plat::Utf8ToU16(c.input));
  // These two are ASSERT checks because the code below dereferences the optionals; going on after
  // a mismatch could read a value that is not there.
  ASSERT_EQ(r.name.has_value(), c.name != nullptr) << c.input;
  ASSERT_EQ(r.address.has_value(), c.address != nullptr) << c.input;
  if (c.name) {
    EXPECT_EQ(plat::U16ToUtf8(*r.name), c.name) << c.input;
  }
  if (c.address) {
    EXPECT_EQ(plat::U16ToUtf8(*r.address), c.address) << c.input;
  }
}

// An address alone serves as the name too, so a popup has something to show. A comment in
// parentheses gives the name when no other is present, and alone it leaves the address unset. With
// angle brackets the address is taken from inside them, even if the text before looks like another
// address. Runs of blanks in a name shrink to one, and blank input gives neither part.
INSTANTIATE_TEST_SUITE_P(
    Table, FromValues,
    testing::Values(AddressCase{" Jan Kowalski <jan@example.pl>\r\n", "Jan Kowalski", "jan@example.pl"},
                    AddressCase{"\"Kowalski, Jan\" <jan@example.pl>", "Kowalski, Jan", "jan@example.pl"},
                    AddressCase{"jan@example.pl (Jan Kowalski)", "Jan Kowalski", "jan@example.pl"},
                    AddressCase{"jan@example.pl", "jan@example.pl", "jan@example.pl"},
                    AddressCase{"<jan@example.pl>", "jan@example.pl", "jan@example.pl"},
                    AddressCase{"(Jan)", "Jan", nullptr},
                    AddressCase{"jan@a.pl <jan@b.pl>", "jan@a.pl", "jan@b.pl"},
                    AddressCase{"Łukasz   Żółw <l@example.pl>", "Łukasz Żółw", "l@example.pl"},
                    AddressCase{"\"A \\\"quoted\\\" name\" <a@b.pl>", "A \"quoted\" name", "a@b.pl"},
                    AddressCase{"   ", nullptr, nullptr}));

}  // namespace
}  // namespace postolan
