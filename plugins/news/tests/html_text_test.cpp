// HTML to text: the conversions of feed texts as a table, the malformed
// input it must survive, numeric references beyond 16 bits and the invalid
// ones, the process locale left alone, and agreement in words with w3m on
// well-formed fragments (skipped without w3m).
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "plugins/news/html_text.h"

namespace radozo {
namespace {

// Turns the UTF-16 result back into UTF-8, so the expected column below can hold plain literals
// and a mismatch prints as readable text.
std::string Conv(const std::string& html) { return plat::U16ToUtf8(HtmlBytesToText(html)); }

// Breaks come from opening tags: "<div>one</div><div>two</div>" gives "\r\none\r\ntwo", with
// nothing written for the closing tags. A "<p>" at the start writes nothing, while one between two
// texts leaves an empty line. After a head, text counts as content once a body opens, and what
// follows "</body>" is dropped. A finished but unknown name such as "&copy;" vanishes, whereas an
// unfinished "&amp" or an overlong name stays as text.
TEST(HtmlToText, Table) {
  const struct {
    const char *html, *text;
  } cases[] = {
      {"a<br>b", "a\r\nb"},
      {"<p>one</p><p>two</p>", "one\r\n\r\ntwo"},
      {"<ul><li>x</li><li>y</li></ul>", "\r\n  - x\r\n  - y"},
      {"<head><title>t</title></head>text", ""},
      {"<head><title>t</title></head><body>text</body>after", "text"},
      {"x<script>var a=1;</script>y", "xy"},
      {"a<select><option>o</option></select>b", "ab"},
      {"&lt;b&gt;", "<b>"},
      {"&#65;&#x42;", "AB"},
      {"&copy;", ""},
      {"&AMP; &Quot;q&quot; &apos;", "& \"q\" '"},
      {"a&nbsp;b", "a b"},
      {"a   b\r\n c", "a b c"},
      {"&#65; b", "A b"},
      {"a<br/>b", "a\r\nb"},
      {"a<br />b", "a\r\nb"},
      {"<div>one</div><div>two</div>", "\r\none\r\ntwo"},
      {"a</td><td>b", "a b"},
      {"<a href=\"x>y\">link</a>", "link"},
      {"<!-- note -->t", "t"},
      {"<![CDATA[x]]>y", "y"},
      {"<?xml version=\"1.0\"?>t", "t"},
      {"<!DOCTYPE html>t", "t"},
      {"trailing  \r\n ", "trailing"},
      // Words on both sides of a tag stay apart.
      {"<b>x</b> y", "x y"},
      {"one <i>two</i> three", "one two three"},
      {"x<b>y</b>", "xy"},
      // A bare "&" or "<" is text.
      {"Fish & chips", "Fish & chips"},
      {"AT&T rocks", "AT&T rocks"},
      {"a < b and 1<2", "a < b and 1<2"},
      {"&amp", "&amp"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&abcdefghijklmnopqrstuvwxyzabcdefgh;", "&abcdefghijklmnopqrstuvwxyzabcdefgh;"},
      // Unfinished constructs are dropped; a "<" ends an unfinished tag.
      {"x<b", "x"},
      {"x<!-- open", "x"},
      {"a<b c<d>e", "ae"},
      // Charset declarations are ignored: the text is UTF-8.
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">zażółć", "zażółć"},
      {"<?xml version=\"1.0\" encoding=\"windows-1250\"?>łódź", "łódź"},
  };
  for (const auto& c : cases) EXPECT_EQ(Conv(c.html), c.text) << c.html;
}

// Compares UTF-16 directly, so a number above 0xFFFF has to come out as a surrogate pair: 0x1F600
// becomes D83D DE00. Zero, the surrogate range (57343 is 0xDFFF) and values past 0x10FFFF become
// U+FFFD. The long run of nines must end there too instead of wrapping round to some valid
// character.
TEST(HtmlToText, NumericReferences) {
  const struct {
    const char* html;
    std::u16string text;
  } cases[] = {
      {"&#x1F600;", u"\U0001F600"},
      {"&#128512;", u"\U0001F600"},
      {"&#x10FFFF;", u"\U0010FFFF"},
      {"&#xFFFF;", u"\uFFFF"},
      {"&#0;", u"\uFFFD"},
      {"&#xD800;", u"\uFFFD"},
      {"&#57343;", u"\uFFFD"},
      {"&#x110000;", u"\uFFFD"},
      {"&#99999999999999999999;", u"\uFFFD"},
      {"&#233;t&#xE9;", u"\u00E9t\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlBytesToText(c.html), c.text) << c.html;
}

TEST(HtmlToText, WideTextInAndTheLocaleLeftAlone) {
  // A null locale argument queries without setting. The name is copied into a string because a
  // later setlocale call may overwrite the returned buffer.
  const std::string before = setlocale(LC_CTYPE, nullptr);
  // The input is already UTF-16, so the windows-1250 declaration in it must not lead to a second
  // decoding of the letters.
  EXPECT_EQ(HtmlToText(u"<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1250\">Żółw"),
            u"Żółw");
  EXPECT_EQ(before, setlocale(LC_CTYPE, nullptr));
}

// Splits at whitespace, so that line breaks, indents and table spacing, which the two converters
// lay out differently, don't count as differences.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(HtmlToText, AgreesWithW3mInWords) {
  if (!plat::test::HaveProgram("w3m")) GTEST_SKIP() << "w3m is not installed";
  const char* fragments[] = {
      "<p>Hello <b>world</b>, and <i>more</i>.</p>",
      "x &lt; y &amp; z &gt; w &quot;q&quot;",
      "Caf&#233; &#x263A; na&#239;ve",
      "<div>one</div><div>two</div>",
      "Fish &amp; chips <script>var x = 1;</script>done",
      "<p>first</p><p>second <a href=\"http://x/\">link</a> end</p>",
      "tab<br>break<br/>again",
      "<table><tr><td>a</td><td>b</td></tr></table>",
      "Zażółć <em>gęślą</em> jaźń",
  };
  plat::test::ScratchFolder dir;
  for (const char* html : fragments) {
    plat::test::WriteFileBytes(dir / "f.html", std::string("<html><body>") + html + "</body></html>");
    int code = 0;
    // Both charsets are fixed to UTF-8, so the dump doesn't depend on the locale the tests run
    // under.
    const std::string w3m = plat::test::CaptureOutput(
        "w3m -dump -T text/html -I UTF-8 -O UTF-8 -cols 400 '" + (dir / "f.html") + "'", &code);
    // A failed run ends the test here; its output would otherwise be compared as if it were a
    // conversion.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Words(Conv(html)), Words(w3m)) << html;
  }
}

}  // namespace
}  // namespace radozo
