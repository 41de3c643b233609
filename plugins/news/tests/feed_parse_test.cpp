// Reading a feed into a channel: RFC 822 dates, the item list's updates
// (new, kept, dropped, newest first, stable), the failures that must leave
// the channel as it was, the unchanged-feed shortcut, the encodings a feed
// may come in (checked against Python's feedparser where it is installed),
// and which addresses are fetched at all.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/news/feed_parse.h"
#include "plugins/news/html_text.h"

namespace radozo {
namespace {

using plat::U16;

// Gives the expected time of a date as the machine's own zone counts it, so the date table holds
// in whichever zone the tests run. Month is 1 to 12 and the year is written in full; `std::tm`
// wants them counted from 0 and from 1900.
int64_t Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 leaves it to `mktime` to find whether summer time holds on that date. A fixed 0 would put
  // the October dates an hour off in zones that still have summer time then.
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm));
}

// The zone at the end of a date is read past, not applied: "23:59:59 +0100" and "13:00:00 GMT"
// both come out as that clock time in local time, and a date without a zone is accepted too. The
// refused rows fix the strictness: four-digit year, weekday present, hour up to 23, minute and
// second up to 59, day 1 to 31, exact month abbreviation.
TEST(Rfc822Date, Table) {
  const struct {
    const char16_t* text;
    bool valid;
    int64_t value;
  } cases[] = {
      {u"Wed, 02 Oct 2002 13:00:00 GMT", true, Local(2002, 10, 2, 13, 0, 0)},
      {u"Sun, 31 Dec 2006 23:59:59 +0100", true, Local(2006, 12, 31, 23, 59, 59)},
      {u"Mon, 1 Jan 1900 00:00:00 GMT", true, Local(1900, 1, 1, 0, 0, 0)},
      {u"Wed, 02 Oct 2002 13:00:00", true, Local(2002, 10, 2, 13, 0, 0)},
      {u"Wed, 02 Oct 02 13:00:00 GMT", false, 0},
      {u"02 Oct 2002 13:00:00 GMT", false, 0},
      {u"Sun, 01 Oct 2006 10:60:00 GMT", false, 0},
      {u"Sun, 01 Oct 2006 24:00:00 GMT", false, 0},
      {u"Sun, 01 Oct 2006 10:00:60 GMT", false, 0},
      {u"Sun, 32 Oct 2006 10:00:00 GMT", false, 0},
      {u"Sun, 00 Oct 2006 10:00:00 GMT", false, 0},
      {u"Wed, 02 oct 2002 13:00:00 GMT", false, 0},
      {u"Wed, 02 October 2002 13:00:00 GMT", false, 0},
      {u"Wed, 02 Oct 2002", false, 0},
      {u"", false, 0},
      {u"2002-10-02T13:00:00Z", false, 0},
  };
  for (const auto& c : cases) {
    // -7 is a value that no row expects, so a parser that writes 0 or a half-read time before
    // refusing the text is caught: a refused date must leave the output as it was.
    int64_t out = -7;
    EXPECT_EQ(ParseRfc822Date(c.text, &out), c.valid) << plat::U16ToUtf8(c.text);
    EXPECT_EQ(out, c.valid ? c.value : -7) << plat::U16ToUtf8(c.text);
  }
}

// Months count from 1, and -1 means no month. The match is exact in case and length, so "Sept" and
// "OCT" are refused, not cut or folded to fit.
TEST(Rfc822Date, MonthNames) {
  const char16_t* names[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MonthFromName(names[i]), i + 1);
  for (const char16_t* bad : {u"oct", u"OCT", u"Octo", u"", u"Sept"}) EXPECT_EQ(MonthFromName(bad), -1);
}

// An empty field stands for an element left out of the feed, not for an empty element. The text
// goes into the XML as it is, so a test that wants markup inside a title must escape it or wrap it
// in CDATA itself.
struct TestItem {
  std::string title, description, link;
};

// Builds a whole RSS document around the items. `channelHead` replaces title and link together,
// which is how a test gets a channel that lacks one of them; an empty `buildDate` writes no date
// element at all.
std::string Feed(const std::vector<TestItem>& items, const std::string& buildDate = "",
                 const std::string& channelHead = "<title>Kanał</title><link>http://site/</link>") {
  std::string x = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>" + channelHead;
  if (!buildDate.empty()) x += "<lastBuildDate>" + buildDate + "</lastBuildDate>";
  for (const TestItem& i : items) {
    x += "<item>";
    if (!i.title.empty()) x += "<title>" + i.title + "</title>";
    if (!i.description.empty()) x += "<description>" + i.description + "</description>";
    if (!i.link.empty()) x += "<link>" + i.link + "</link>";
    x += "</item>";
  }
  return x + "</channel></rss>";
}

// Puts order, number and new flags of the items into one string, so a single comparison checks all
// three. Each title is followed by a space, with a star before it when new: a new "a" and a known
// "b" give "a* b ", trailing space included.
std::string Titles(const FeedChannel& c) {
  std::string out;
  for (const FeedItem& i : c.items) out += plat::U16ToUtf8(i.title) + (i.isNew ? "* " : " ");
  return out;
}

// Each test works on one channel that lives through several `ApplyFeed` calls, so a later call is
// an update of what the earlier one left. `At` supplies the clock, which makes first-seen times
// and countdowns exact numbers.
class ApplyFeedTest : public ::testing::Test {
 protected:
  FetchContext At(int64_t now) {
    FetchContext c;
    c.now = now;
    c.spread = 42;
    c.pluginIcon = pluginIcon_;
    // The lambda reads `siteIcon_` when it is called, so a test sets the icon before applying the
    // feed. Left null, it plays a site without an icon. It holds `this`, so a context must not
    // outlive the fixture.
    c.fetchFavicon = [this](FeedChannel&) {
      ++faviconCalls_;
      return siteIcon_;
    };
    return c;
  }
  FeedChannel channel_;
  IconRef pluginIcon_ = std::make_shared<FeedIcon>(FeedIcon{"plugin"});
  IconRef siteIcon_;
  int faviconCalls_ = 0;
};

TEST_F(ApplyFeedTest, ItemsComeNewestFirstAndNewOnesAreFlagged) {
  channel_.address = u"http://site/feed";
  ASSERT_TRUE(
      ApplyFeed(channel_, Feed({{"a", "da", "http://site/a"}, {"b", "db", ""}, {"c", "dc", ""}}), At(100)));
  EXPECT_EQ(Titles(channel_), "a* b* c* ") << "one fetch keeps the feed's order";
  EXPECT_EQ(channel_.title, u"Kanał");
  EXPECT_EQ(channel_.link, u"http://site/");
  EXPECT_TRUE(channel_.loaded);
  EXPECT_TRUE(channel_.firstLoad);
  EXPECT_TRUE(channel_.hasNewItems);
  // The next fetch is due after the base time plus the context's spread, here 42.
  EXPECT_EQ(channel_.countdown, kRefetchBase + 42);
  EXPECT_EQ(channel_.lastUpdate, 100);
  EXPECT_EQ(channel_.items[0].link, u"http://site/a");
  ASSERT_EQ(faviconCalls_, 1);
  EXPECT_EQ(channel_.icon, pluginIcon_) << "no site icon: the plug-in's";
  // The items share the channel's icon object; the comparison is of pointers, not of pictures.
  for (const FeedItem& i : channel_.items) EXPECT_EQ(i.icon, channel_.icon);

  // Later: one new item on top, one gone, one with a changed description.
  channel_.ClearNewFlags();
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"new", "dn", ""}, {"a", "da", "http://site/a"}, {"c", "dc2", ""}}),
                        At(200)));
  // The feed lists new, a, c, but c comes before a: its description went from "dc" to "dc2", so it
  // counts as a new item first seen at 200, while a stays at 100. Items with equal times keep the
  // feed's order, and b, absent from the second feed, is dropped.
  EXPECT_EQ(Titles(channel_), "new* c* a ");
  EXPECT_EQ(channel_.items[2].firstSeen, 100) << "a kept item keeps its first-seen time";
  EXPECT_FALSE(channel_.firstLoad);
  EXPECT_EQ(faviconCalls_, 1) << "the channel has its icon";
}

// Item text is unescaped twice, once by the XML reader and once as HTML; the channel title only by
// the XML reader. "Line&lt;br&gt;two &amp;amp; more" becomes "Line<br>two &amp; more" and then two
// lines with a plain "&", whereas the title's "&amp;lt;b&amp;gt;" stops at "&lt;b&gt;". The
// channel description is treated like the items.
TEST_F(ApplyFeedTest, HtmlInItemsIsTextTheChannelTitleIsNot) {
  siteIcon_ = std::make_shared<FeedIcon>(FeedIcon{"site"});
  ASSERT_TRUE(ApplyFeed(channel_,
                        Feed({{"&lt;b&gt;Big&lt;/b&gt; news", "Line&lt;br&gt;two &amp;amp; more", ""},
                              {"<![CDATA[<i>x</i> y]]>", "", ""}},
                             "",
                             "<title>A &amp;lt;b&amp;gt; "
                             "c</title><link>l</link><description>&lt;p&gt;D&lt;/p&gt;</description>"),
                        At(1)));
  EXPECT_EQ(channel_.items[0].title, u"Big news");
  EXPECT_EQ(channel_.items[0].description, u"Line\r\ntwo & more");
  EXPECT_EQ(channel_.items[1].title, u"x y");
  EXPECT_EQ(channel_.title, u"A &lt;b&gt; c");
  EXPECT_EQ(channel_.description, u"D");
  EXPECT_EQ(channel_.icon->png, "site");
}

TEST_F(ApplyFeedTest, AnUnchangedBuildDateSkipsTheItems) {
  const std::string date = "Wed, 02 Oct 2002 13:00:00 GMT";
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"a", "", ""}}, date), At(1)));
  channel_.ClearNewFlags();
  // Set to 0 so that the later check shows the shortcut starting a new countdown itself; an
  // unchanged feed would otherwise still be due at once.
  channel_.countdown = 0;
  // The item differs on purpose while the date is the same: if the items were read, "other" would
  // replace "a".
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"other", "", ""}}, date), At(2)));
  EXPECT_EQ(Titles(channel_), "a ");
  EXPECT_FALSE(channel_.hasNewItems);
  EXPECT_EQ(channel_.countdown, kRefetchBase + 42);
  // A new date is read in full.
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"other", "", ""}}, "Thu, 03 Oct 2002 13:00:00 GMT"), At(3)));
  EXPECT_EQ(Titles(channel_), "other* ");
}

TEST_F(ApplyFeedTest, AFailedFetchChangesOnlyTheFailureCount) {
  // Loaded without a build date, so `lastBuildDate` is 0 and any date kept from a failed fetch
  // would show.
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"a", "", ""}, {"b", "", ""}}), At(1)));
  channel_.ClearNewFlags();
  const std::string date = "Wed, 02 Oct 2002 13:00:00 GMT";
  const struct {
    const char* what;
    std::string bytes;
  } failures[] = {
      {"not XML", "<rss><channel><title>x</title>"},
      {"empty", ""},
      {"no channel", "<?xml version=\"1.0\"?><rss/>"},
      {"no link, with a build date", Feed({{"z", "", ""}}, date, "<title>T</title>")},
      {"no title", Feed({{"z", "", ""}}, "", "<link>l</link>")},
      {"an item with neither title nor description", Feed({{"late", "", ""}, {"", "", "http://x/"}})},
      {"no items", Feed({})},
      {"too deep", std::string(5000, '<')},
  };
  int expectedFailures = 0;
  // The channel is not reset between the rows, so the count climbs from 1 to 8 and each failure
  // starts from what the one before left. The row whose first item, "late", is good and whose
  // second is empty shows that items are not put into the channel until the whole feed has been
  // accepted.
  for (const auto& f : failures) {
    EXPECT_FALSE(ApplyFeed(channel_, f.bytes, At(5))) << f.what;
    EXPECT_EQ(channel_.failures, ++expectedFailures) << f.what;
    EXPECT_EQ(channel_.lastError, FetchError{FetchFailure::kNotAFeed}) << f.what;
    // `loaded` goes false although the old items and title stay, so it tells of the last fetch and
    // not of whether there is something to show.
    EXPECT_FALSE(channel_.loaded) << f.what;
    EXPECT_EQ(Titles(channel_), "a b ") << f.what;
    EXPECT_EQ(channel_.title, u"Kanał") << f.what;
    EXPECT_EQ(channel_.lastBuildDate, 0) << f.what << ": a failed fetch commits no build date";
  }
  // So the same date later is read in full, not taken for unchanged.
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"z", "", ""}}, date), At(6)));
  // Had the row without a link left its build date behind, this feed with the same date would pass
  // for unchanged and "a b " would remain.
  EXPECT_EQ(Titles(channel_), "z* ");
  EXPECT_EQ(channel_.failures, 0);
  EXPECT_EQ(channel_.lastError, FetchError{}) << "a success forgets the failure";
  EXPECT_TRUE(channel_.firstLoad) << "loaded again after a failure";
}

// A channel already in the failing state gets `kFailingRetry` as its countdown after another
// failure. One good feed is enough to bring it back to enabled with its count at 0, whatever the
// count was.
TEST_F(ApplyFeedTest, FailingStateWaitsAndRecovers) {
  channel_.state = kStateFailing;
  channel_.failures = 4;
  EXPECT_FALSE(ApplyFeed(channel_, "junk", At(1)));
  EXPECT_EQ(channel_.countdown, kFailingRetry);
  channel_.countdown = 0;
  ASSERT_TRUE(ApplyFeed(channel_, Feed({{"a", "", ""}}), At(2)));
  EXPECT_EQ(channel_.state, kStateEnabled);
  EXPECT_EQ(channel_.failures, 0);
}

// Also fixes that the item element is recognised in either case, since "b" comes from `<ITEM>`,
// and that a repeated item keeps its first place.
TEST_F(ApplyFeedTest, CommentsAndInstructionsBetweenElementsAreSkipped) {
  const std::string feed =
      "<?xml version=\"1.0\"?><!-- top --><?style x?><rss><!-- c --><channel><!-- first -->"
      "<?pi?><title>T</title><link>l</link><!-- mid --><item><!-- i --><title>a</title></item>"
      "<ITEM><title>b</title></ITEM><item><title>a</title></item></channel></rss>";
  ASSERT_TRUE(ApplyFeed(channel_, feed, At(1)));
  EXPECT_EQ(channel_.title, u"T");
  EXPECT_EQ(Titles(channel_), "a* b* ") << "an item twice in one feed is taken once";
}

TEST_F(ApplyFeedTest, HostileFeedOfManyItemsIsReadInTimeProportionalToItsSize) {
  // A feed within the size cap holds a hundred thousand short items; when
  // each item was compared with every item before it, reading one kept the
  // worker busy for minutes, and the plug-in's unload waited for it.
  // From 1,000 to 16,000 items, read at the first fetch and again with a
  // quarter of them new. The titles share their length and their start, as
  // a generated feed's do, so no comparison ends at the first character.
  auto items = [](size_t from, size_t to) {
    std::vector<TestItem> out;
    for (size_t i = from; i < to; ++i) {
      // Starting from 1000000 keeps the number at seven digits for the sizes used here, so all
      // titles have the same length.
      const std::string n = std::to_string(1000000 + i);
      out.push_back({"Item number " + n, "", "http://site/" + n});
    }
    return out;
  };
  // The reader's count of its work (the elements gone through, the items
  // compared, the bytes of HTML looked at) and its processor time.
  plat::test::ExpectLinearWork(
      "reading a feed's items", 1000,
      [&](size_t n) {
        // The two feeds overlap by three quarters: for n = 1000 the first holds items 0 to 999 and
        // the second 250 to 1249, so 750 are kept, 250 dropped and 250 new, and the channel stays
        // at n. Both are built before the clock starts, so making them is not measured.
        const std::string first = Feed(items(0, n)), second = Feed(items(n / 4, n + n / 4));
        FeedChannel channel;
        plat::test::MeasuredWork work;
        // The counters run on through the whole process, so the work of this size is the
        // difference between two readings.
        const uint64_t before = FeedReadingSteps() + HtmlBytesLookedAt();
        work.seconds = plat::test::ThreadCpuSeconds([&] {
          // A failed ASSERT leaves only this inner lambda; the count below is still taken and
          // returned.
          ASSERT_TRUE(ApplyFeed(channel, first, At(1)));
          EXPECT_EQ(channel.items.size(), n);
          channel.ClearNewFlags();
          channel.countdown = 0;
          ASSERT_TRUE(ApplyFeed(channel, second, At(2)));
          EXPECT_EQ(channel.items.size(), n);
          size_t fresh = 0;
          for (const FeedItem& item : channel.items) fresh += item.isNew;
          EXPECT_EQ(fresh, n / 4);
        });
        work.count = FeedReadingSteps() + HtmlBytesLookedAt() - before;
        return work;
      },
      0.2, 16);
}

// Bytes of a feed whose titles hold Polish letters, in an encoding.
struct Encoded {
  const char* name;
  std::string bytes;
};

// The same document in each encoding, so that one expected text serves for all. Title and item use
// letters found in both single-byte code pages, which keeps the conversion from losing any.
std::vector<Encoded> EncodedFeeds() {
  const std::u16string title = u"Wiadomości: zażółć gęślą jaźń";
  auto feed = [&](const std::string& declaration) {
    return U16("<?xml version=\"1.0\"" + declaration + "?><rss><channel><title>") + title +
           u"</title><link>http://x/</link><item><title>Łódź ŚWIT</title></item></channel></rss>";
  };
  std::vector<Encoded> out;
  out.push_back({"windows-1250", plat::WideToNarrow(feed(" encoding=\"windows-1250\""), 1250)});
  // The declaration is in single quotes, which XML allows as well as double. The name in it
  // matters: "ą" is B9 in windows-1250 but B1 in ISO-8859-2, so reading one as the other gives
  // different letters.
  out.push_back({"ISO-8859-2", plat::WideToNarrow(feed(" encoding='ISO-8859-2'"), 28592)});
  // "UTF-16" in the declaration does not say which byte comes first; the byte order mark does.
  out.push_back({"UTF-16LE with BOM",
                 plat::EncodeBytes(feed(" encoding=\"UTF-16\""), plat::ByteEncoding::Utf16LE, true)});
  out.push_back({"UTF-16BE with BOM",
                 plat::EncodeBytes(feed(" encoding=\"UTF-16\""), plat::ByteEncoding::Utf16BE, true)});
  out.push_back({"UTF-8 with BOM", "\xEF\xBB\xBF" + plat::U16ToUtf8(feed(" encoding=\"UTF-8\""))});
  // Without a declaration or a mark, XML takes the bytes as UTF-8.
  out.push_back({"no declaration", plat::U16ToUtf8(feed(""))});
  return out;
}

TEST(FeedEncodings, EachEncodingReadsTheSameText) {
  for (const Encoded& e : EncodedFeeds()) {
    FeedChannel c;
    FetchContext context;
    ASSERT_TRUE(ApplyFeed(c, e.bytes, context)) << e.name;
    EXPECT_EQ(c.title, u"Wiadomości: zażółć gęślą jaźń") << e.name;
    ASSERT_EQ(c.items.size(), 1u) << e.name;
    EXPECT_EQ(c.items[0].title, u"Łódź ŚWIT") << e.name;
  }
  // The single-byte encodings really differ in these letters.
  EXPECT_NE(EncodedFeeds()[0].bytes, EncodedFeeds()[1].bytes);
}

TEST(FeedEncodings, FeedparserReadsTheSame) {
  // The shell command fails when either Python or the module is absent, and both cases skip the
  // test.
  if (system("/usr/bin/python3 -c 'import feedparser' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-feedparser is not installed";
  plat::test::ScratchFolder dir;
  for (const Encoded& e : EncodedFeeds()) {
    plat::test::WriteFileBytes(dir / "feed.xml", e.bytes);
    int code = 0;
    const std::string oracle = plat::test::CaptureOutput(
        std::string("/usr/bin/python3 ") + RADOZO_TESTS_DIR + "/feed_oracle.py '" + (dir / "feed.xml") + "'",
        &code);
    ASSERT_EQ(code, 0) << e.name;
    FeedChannel c;
    ASSERT_TRUE(ApplyFeed(c, e.bytes, FetchContext{})) << e.name;
    // Built in the form the script's output is compared in: the channel title, then one item title
    // a line, as UTF-8, with a newline after the last.
    std::string ours = plat::U16ToUtf8(c.title) + "\n";
    for (const FeedItem& i : c.items) ours += plat::U16ToUtf8(i.title) + "\n";
    EXPECT_EQ(ours, oracle) << e.name;
  }
}

TEST(ParseRssFeed, WhichAddressesAreFetched) {
  std::vector<std::string> asked;
  auto get = [&](const std::string& url, std::string* body) {
    asked.push_back(url);
    // An exception from the getter must not leave `ParseRssFeed`; it counts as a failed transfer.
    if (url.find("throw") != std::string::npos) throw std::runtime_error("broken");
    if (url.find("404") != std::string::npos) return 404;
    *body = Feed({{"a", "", ""}});
    return 200;
  };
  FetchContext context;
  const FetchError none, address{FetchFailure::kAddress};
  const struct {
    const char16_t* address;
    int countdown;
    bool ok;
    int failures;
    const char* asked;
    FetchError error;
  } cases[] = {
      {u"http://host:8080/feed", 0, true, 0, "http://host:8080/feed", none},
      {u"https://host/feed", 0, true, 0, "https://host/feed", none},
      {u"http://host/404", 0, false, 1, "http://host/404", {FetchFailure::kStatus, 404}},
      {u"http://host/throw", 0, false, 1, "http://host/throw", {FetchFailure::kTransfer}},
      // An address that is never fetched fails as a fetch does: counted, its
      // row says so, instead of "Loading..." for ever.
      {u"ftp://host/feed", 0, false, 1, "", address},
      {u"HTTP://host/feed", 0, false, 1, "", address},
      {u"-u", 0, false, 1, "", address},
      {u"http://host/feed", 5, true, 0, "", none},
  };
  for (const auto& c : cases) {
    asked.clear();
    // A fresh channel for each row, so `failures` is 0 or 1 from this one call.
    FeedChannel ch;
    ch.address = c.address;
    ch.countdown = c.countdown;
    EXPECT_EQ(ParseRssFeed(ch, get, context), c.ok) << plat::U16ToUtf8(c.address);
    EXPECT_EQ(ch.failures, c.failures) << plat::U16ToUtf8(c.address);
    EXPECT_EQ(ch.lastError, c.error) << plat::U16ToUtf8(c.address);
    EXPECT_EQ(asked.empty() ? "" : asked[0], c.asked);
    // With 5 left on the countdown the call returns true without asking for anything: not being
    // due is no failure. The rows that start at 0 skip this check, since a fetch sets the
    // countdown anew.
    if (c.countdown) {
      EXPECT_EQ(ch.countdown, c.countdown) << "nothing changes while the countdown runs";
    }
  }
}

}  // namespace
}  // namespace radozo
