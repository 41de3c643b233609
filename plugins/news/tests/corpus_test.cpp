// Robustness over the feed files Debian's golang-github-mmcdole-gofeed-dev
// ships with its tests (RSS, Atom, JSON and broken ones): each is read
// into a channel twice (the second time as an update) or refused, within a
// bound of processor time, and the HTML converter takes each whole file as
// text too. Run in
// the sanitizer builds, this finds memory faults and undefined behaviour
// on input nobody here wrote. Skipped when the package is absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "plugins/news/feed_parse.h"
#include "plugins/news/html_text.h"

namespace radozo {
namespace {

constexpr char kCorpus[] = "/usr/share/gocode/src/github.com/mmcdole/gofeed/testdata";

TEST(FeedCorpus, EveryFileIsReadOrRefusedInTime) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "golang-github-mmcdole-gofeed-dev is not installed";
  size_t files = 0, read = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes = plat::test::ReadFileBytes(entry.path().string());
    // The files test one feature each and few channels have the title and
    // link a channel needs here: they are given both, so that their items
    // are read.
    const size_t channelTag = bytes.find("<channel");
    const size_t tagEnd = channelTag == std::string::npos ? channelTag : bytes.find('>', channelTag);
    if (tagEnd != std::string::npos && bytes[tagEnd - 1] != '/')
      bytes.insert(tagEnd + 1, "<title>t</title><link>http://l/</link>");
    FeedChannel channel;
    bool first = false, second = false;
    // Each file is small: a parse that looked at its bytes many times over,
    // or took seconds of processor time, would be one that loops or grows out
    // of proportion on what it was given.
    const uint64_t stepsBefore = FeedReadingSteps(), bytesBefore = HtmlBytesLookedAt();
    const double seconds = plat::test::ThreadCpuSeconds([&] {
      FetchContext context;
      context.now = 1000;
      first = ApplyFeed(channel, bytes, context);
      channel.ClearNewFlags();
      channel.countdown = 0;
      context.now = 2000;
      second = ApplyFeed(channel, bytes, context);
      HtmlBytesToText(bytes);
    });
    EXPECT_LE(FeedReadingSteps() - stepsBefore, 2 * bytes.size())
        << entry.path() << ": elements and comparisons";
    EXPECT_LE(HtmlBytesLookedAt() - bytesBefore, 8 * bytes.size())
        << entry.path() << ": bytes of HTML looked at";
    plat::test::ExpectSecondsBackstop(seconds, 2.0, entry.path().string());
    EXPECT_EQ(first, second) << entry.path();
    if (second) {
      EXPECT_FALSE(channel.items.empty()) << entry.path();
      for (const FeedItem& i : channel.items)
        EXPECT_FALSE(i.isNew) << entry.path() << ": the same items again";
    }
    ++files;
    read += first;
  }
  EXPECT_GT(files, 400u);
  EXPECT_GE(read, 10u) << "the RSS 2.0 files whose items have a title or description";
  std::printf("%zu of %zu files read as channels\n", read, files);
}

}  // namespace
}  // namespace radozo
