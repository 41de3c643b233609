// The plug-in's requests against the tests' local HTTP and HTTPS server:
// the result of each kind of answer (a feed, a status, an empty body, a
// refused port, a stall cut by the low-speed limit, a body over the cap,
// redirects, an untrusted and a trusted certificate), the user agent and
// header sent, a stop during a slow transfer, and the site icons found
// through a page's head (decoded by Qt's image readers).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <chrono>
#include <thread>

#include "platform/testing/local_https.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/news/favicon.h"
#include "plugins/news/feed_parse.h"
#include "plugins/news/news_http.h"
#include "plugins/news/news_window.h"

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("radozo_fetch_tests"));

namespace radozo {
namespace {

using Clock = std::chrono::steady_clock;

const char kFeed[] =
    "<?xml version=\"1.0\"?><rss><channel><title>T</title><link>l</link><item><title>a</title></item>"
    "</channel></rss>";

// The addresses are asked for directly, whatever proxy the environment
// names (a name that does not resolve would read as a refused proxy).
struct NoProxy {
  plat::test::ScopedEnv names[5] = {{"all_proxy", nullptr},
                                    {"ALL_PROXY", nullptr},
                                    {"http_proxy", nullptr},
                                    {"HTTPS_PROXY", nullptr},
                                    {"https_proxy", nullptr}};
};

// The limits a fetch of `url` is made with: the plug-in's own, which a
// busy machine never reaches with this server's answers, but for a stall,
// whose low-speed cut is shortened to 2 s, and whose total time-out is set
// far past an event's deadline, so that a stall the low-speed cut missed
// shows in the time the fetch took.
FetchLimits LimitsFor(const std::string& url) {
  FetchLimits limits;
  if (url.find("/stall/") != std::string::npos) {
    limits.lowSpeedSeconds = 2;
    limits.totalTimeoutMs = 3 * plat::test::kEventDeadlineMs;
  }
  return limits;
}

class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_ = std::make_unique<plat::test::LocalHttpsServer>(dir_ / "plain", true);
    secure_ = std::make_unique<plat::test::LocalHttpsServer>(dir_ / "secure");
    for (auto* s : {plain_.get(), secure_.get()}) s->Put("/feed.xml", kFeed);
  }
  void TearDown() override { SetHttpCaFile(""); }

  plat::test::ScratchFolder dir_;
  std::unique_ptr<plat::test::LocalHttpsServer> plain_, secure_;
};

TEST_F(FetchTest, ResultsOfEachKindOfAnswer) {
  const struct {
    std::string url;
    size_t cap;
    int status;
    std::string body;
  } cases[] = {
      {plain_->Url("/feed.xml"), kMaxFeedBytes, 200, kFeed},
      {plain_->Url("/status/404/x"), kMaxFeedBytes, 404, "status 404 page"},
      {plain_->Url("/empty"), kMaxFeedBytes, 200, ""},
      {"http://127.0.0.1:" + std::to_string(plain_->port()), kMaxFeedBytes, 404, "no such page"},
      {"http://127.0.0.1:1/feed.xml", kMaxFeedBytes, kHttpCannotConnect, ""},
      {"http://name.invalid/feed.xml", kMaxFeedBytes, kHttpNameNotResolved, ""},
      {plain_->Url("/stall/feed.xml"), kMaxFeedBytes, kHttpOtherError, ""},
      {plain_->Url("/big/" + std::to_string(kMaxFeedBytes)), kMaxFeedBytes, 200,
       std::string(kMaxFeedBytes, 'x')},
      {plain_->Url("/big/" + std::to_string(kMaxFeedBytes + 1)), kMaxFeedBytes, kHttpOtherError, ""},
      {plain_->Url("/redirect/5/feed.xml"), kMaxFeedBytes, 200, kFeed},
      {plain_->Url("/redirect/6/feed.xml"), kMaxFeedBytes, kHttpOtherError, ""},
      {secure_->Url("/feed.xml"), kMaxFeedBytes, kHttpSecureChannel, ""},
  };
  const NoProxy direct;
  for (const auto& c : cases) {
    std::string body = "old";
    const auto t0 = Clock::now();
    EXPECT_EQ(HttpFetch(c.url, c.cap, nullptr, &body, LimitsFor(c.url)), c.status) << c.url;
    EXPECT_TRUE(body == c.body) << c.url << ": " << body.substr(0, 80);
    EXPECT_LT(Clock::now() - t0, plat::test::kEventDeadline)
        << c.url << ": ended by no limit but the total time-out";
  }
  SetHttpCaFile(secure_->CaFile());
  std::string body;
  EXPECT_EQ(HttpFetch(secure_->Url("/feed.xml"), kMaxFeedBytes, nullptr, &body), 200);
  EXPECT_EQ(body, kFeed);
}

// Servers that fail a feed each their own way: every channel keeps why its
// fetch failed, and a later good answer forgets it.
TEST_F(FetchTest, HostileAnswersLeaveEachChannelWithItsOwnError) {
  plain_->Put("/page.html", "<html><body>No feed here</body></html>");
  const FeedGetter get = [&](const std::string& url, std::string* body) {
    return HttpFetch(url, kMaxFeedBytes, nullptr, body, LimitsFor(url));
  };
  const NoProxy direct;
  const struct {
    std::string url;
    FetchError error;
  } cases[] = {
      {plain_->Url("/status/404/feed.xml"), {FetchFailure::kStatus, 404}},
      {plain_->Url("/status/500/feed.xml"), {FetchFailure::kStatus, 500}},
      {"http://127.0.0.1:1/feed.xml", {FetchFailure::kNoConnection}},
      {secure_->Url("/feed.xml"), {FetchFailure::kSecureChannel}},
      {plain_->Url("/stall/feed.xml"), {FetchFailure::kTransfer}},
      {plain_->Url("/page.html"), {FetchFailure::kNotAFeed}},
      {plain_->Url("/empty"), {FetchFailure::kNotAFeed}},
  };
  for (const auto& c : cases) {
    FeedChannel channel;
    channel.address = plat::Utf8ToU16(c.url);
    EXPECT_FALSE(ParseRssFeed(channel, get, FetchContext())) << c.url;
    EXPECT_EQ(channel.failures, 1) << c.url;
    EXPECT_TRUE(channel.lastError == c.error)
        << c.url << ": " << int(channel.lastError.failure) << " " << channel.lastError.status;
  }
  FeedChannel channel;
  channel.address = plat::Utf8ToU16(plain_->Url("/status/404/feed.xml"));
  ASSERT_FALSE(ParseRssFeed(channel, get, FetchContext()));
  channel.address = plat::Utf8ToU16(plain_->Url("/feed.xml"));
  ASSERT_TRUE(ParseRssFeed(channel, get, FetchContext()));
  EXPECT_TRUE(channel.lastError == FetchError{});
  EXPECT_EQ(channel.failures, 0);
}

TEST_F(FetchTest, SendsTheUserAgentAndTheFormHeader) {
  std::string body;
  ASSERT_EQ(HttpFetch(plain_->Url("/echo"), kMaxFeedBytes, nullptr, &body), 200);
  EXPECT_EQ(body, "GET\n/echo\nTarn XOV\napplication/x-www-form-urlencoded\n");
}

// A stop while the transfer is under way ends it: the fetch fails with
// nothing, where the whole answer would have come in pieces (a stop that
// waited for the transfer would give it).
TEST_F(FetchTest, AStopEndsASlowTransfer) {
  plain_->Put("/long.xml", std::string(20000, ' ') + kFeed);
  HttpAbort abort;
  std::thread stopper([&] {
    // Once the server has the request: the transfer is under way.
    EXPECT_TRUE(plat::test::Until([&] { return plain_->Requests().find("/trickle/") != std::string::npos; }));
    abort.Abort();
  });
  std::string body;
  EXPECT_EQ(HttpFetch(plain_->Url("/trickle/1000/long.xml"), kMaxFeedBytes, &abort, &body), kHttpOtherError);
  stopper.join();
  EXPECT_TRUE(body.empty());
}

std::string Picture(const char* format, QColor colour, int size = 32) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return std::string(bytes.constData(), size_t(bytes.size()));
}

QColor ColourOf(const IconRef& icon) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(icon->png.data()), int(icon->png.size()), "PNG");
  EXPECT_EQ(image.size(), QSize(16, 16));
  return image.pixelColor(8, 8);
}

TEST(IconAddresses, Table) {
  EXPECT_EQ(SiteBase("http://site.example/news/rss"), "http://site.example");
  EXPECT_EQ(SiteBase("http://site.example"), "http://site.example");
  EXPECT_EQ(SiteBase("https://h:81/a/b"), "https://h:81");
  const struct {
    const char *page, *reference;
  } pages[] = {
      {"<html><head><LiNk ReL=\"Shortcut Icon\" hReF=\"/img/X.ico\"></head>", "/img/X.ico"},
      {"<HTML><HEAD><link rel=\"icon\" href=\"fav.png\"></HEAD><body>", "fav.png"},
      {"<head><link rel=\"icon\" href=\"a.png\"><link rel=\"shortcut icon\" href=\"b.ico\"></head>", "b.ico"},
      {"<head><title>x</title></head><link rel=\"icon\" href=\"late.png\">", ""},
      {"<head><link rel=\"icon\" href=\"no-end.png\">", ""},
      {"<head><link rel=\"icon\" href=\"unclosed></head>", ""},
      {"", ""},
  };
  for (const auto& p : pages) EXPECT_EQ(FindIconReference(p.page), p.reference) << p.page;
  EXPECT_EQ(IconAddress("http://h", ""), "http://h/favicon.ico");
  EXPECT_EQ(IconAddress("http://h", "/img/x.ico"), "http://h//img/x.ico");
  EXPECT_EQ(IconAddress("http://h", "HTTP://cdn/x.ico"), "HTTP://cdn/x.ico");
}

TEST_F(FetchTest, SiteIconsThroughThePagesHead) {
  plain_->Put("/img/x.ico", Picture("ICO", Qt::red));
  plain_->Put("/favicon.ico", Picture("BMP", Qt::green));
  plain_->Put("/abs.png", Picture("PNG", Qt::blue));
  plain_->Put("/text.ico", "this is not a picture");
  const std::string base = plain_->Url("");
  const struct {
    const char* what;
    std::string page;  // "" serves no page at the site base
    bool found;
    QColor colour;
    std::string iconRequest;
  } cases[] = {
      // The address has two slashes after the host; libcurl sends the path
      // with one.
      {"a head link", "<html><head><link rel=\"SHORTCUT ICON\" href=\"/img/x.ico\"></head></html>", true,
       Qt::red, "/img/x.ico"},
      {"no link", "<html><head><title>t</title></head></html>", true, Qt::green, "/favicon.ico"},
      {"an absolute link", "<head><link rel=\"icon\" href=\"" + base + "/abs.png\"></head>", true, Qt::blue,
       "/abs.png"},
      {"not an icon", "<head><link rel=\"icon\" href=\"text.ico\"></head>", false, Qt::black, "/text.ico"},
  };
  const PageGetter get = [](const std::string& url, size_t max, std::string* body) {
    return HttpFetch(url, max, nullptr, body);
  };
  for (const auto& c : cases) {
    plain_->Put("/index.html", c.page);
    FeedChannel channel;
    channel.loaded = true;
    channel.link = plat::U16(base + "/news/rss.xml");
    const std::string before = plain_->Requests();
    // The test server has no page at "/": the site's page is its
    // "/index.html".
    const PageGetter site = [&](const std::string& url, size_t max, std::string* body) {
      return get(url == base ? base + "/index.html" : url, max, body);
    };
    const IconRef icon = FetchFavicon(channel, site, DecodeIcon);
    EXPECT_EQ(bool(icon), c.found) << c.what;
    if (icon) {
      EXPECT_EQ(ColourOf(icon), c.colour) << c.what;
    }
    EXPECT_EQ(channel.faviconAttempts, 1) << c.what;
    const std::string asked = plain_->Requests().substr(before.size());
    EXPECT_EQ(asked, "/index.html\n" + c.iconRequest + "\n") << c.what;
  }
  // A channel without a link asks for nothing.
  FeedChannel none;
  none.loaded = true;
  const std::string before = plain_->Requests();
  EXPECT_FALSE(FetchFavicon(none, get, DecodeIcon));
  EXPECT_EQ(none.faviconAttempts, 0);
  EXPECT_EQ(plain_->Requests(), before);
}

}  // namespace
}  // namespace radozo
