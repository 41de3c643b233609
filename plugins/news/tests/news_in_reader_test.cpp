// The news plug-in in the staged reader, run as a real process with its own
// settings folder: the staged plugins/RSSRadozo.so is loaded, fetches its
// channel from the local server and writes the channel's caption with the
// list when the reader ends; and a reader told to end (SIGTERM) while a
// feed still trickles in ends cleanly without waiting for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/testing/local_https.h"
#include "platform/testing/timing.h"
#include "plugins/news/news_http.h"
#include "reader/app/tests/reader_process.h"

namespace {

std::string Feed(const std::string& site) {
  std::string x =
      "<?xml version=\"1.0\"?><rss><channel><title>Kanał z czytnika</title><link>" + site + "/</link>";
  for (int i = 0; i < 200; ++i) x += "<item><title>Wiadomość " + std::to_string(i) + "</title></item>";
  return x + "</channel></rss>";
}

class NewsInReaderTest : public ReaderProcessTest {
 protected:
  void SetUp() override {
    ReaderProcessTest::SetUp();
    fs::create_directories(fs::path(ConfigPath()).parent_path());
    extraEnv_.push_back({"LECTAVO_AUDIO", "file:" + std::string(home_ / "speech.wav")});
  }
  void WriteConfig(const std::string& channel) {
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n  <home autostart=\"0\" />\n"
                   "  <synth />\n  <plugins newPluginsAutoload=\"1\">\n"
                   "    <plugin file=\"RSSRadozo.so\" loaded=\"1\"><userData Channel=\"" +
                       channel + ";1;\" /></plugin>\n  </plugins>\n</LECTAVO>\n");
  }
  // Ends the reader with SIGTERM: within `within`, status 0, no sanitizer report.
  void Terminate(plat::Process& reader, const std::string& log,
                 std::chrono::milliseconds within = plat::test::kEventDeadline) {
    ASSERT_EQ(kill(reader.pid(), SIGTERM), 0);
    const auto code = reader.Wait(within);
    if (!code) reader.Kill();
    ASSERT_TRUE(code) << "the reader did not end within " << within.count() << " ms of SIGTERM\n" << Log(log);
    EXPECT_EQ(*code, 0) << Log(log);
    const std::string text = Log(log);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "pure virtual"})
      EXPECT_EQ(text.find(report), std::string::npos) << text;
  }
  bool Asked(plat::test::LocalHttpsServer& server, const std::string& path) {
    return plat::test::Until([&] { return server.Requests().find(path) != std::string::npos; });
  }
};

TEST_F(NewsInReaderTest, TheStagedPluginFetchesItsChannelAndSavesItsCaption) {
  plat::test::LocalHttpsServer server(home_ / "http", true);
  server.Put("/feed.xml", Feed(server.Url("")));
  WriteConfig(server.Url("/feed.xml"));
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "fetch.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(Asked(server, "/feed.xml\n")) << Log("fetch.log");
  // After the feed, the site's page and icon are asked for.
  ASSERT_TRUE(Asked(server, "/favicon.ico\n")) << server.Requests();
  Terminate(*reader, "fetch.log");
  const std::string saved = ReadFileBytes(ConfigPath());
  EXPECT_NE(saved.find("ChannelDescs=\"Kanał z czytnika;\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("PopupOption=\"1\""), std::string::npos) << saved;
}

// The feed comes in 20 pieces 5 s apart: only the plug-in's own time-out
// (a minute) would end the transfer, long after the reader's end is waited
// for (half of that), unless the reader's stop ends it.
TEST_F(NewsInReaderTest, SigtermWhileAFeedTricklesInEndsTheReaderWithoutWaitingForIt) {
  plat::test::LocalHttpsServer server(home_ / "http", true);
  server.Put("/feed.xml", Feed(server.Url("")));
  WriteConfig(server.Url("/trickle/5000/feed.xml"));
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "trickle.log");
  ASSERT_TRUE(reader);
  // The server has the request: the transfer is under way.
  ASSERT_TRUE(Asked(server, "/trickle/5000/feed.xml\n")) << Log("trickle.log");
  Terminate(*reader, "trickle.log", std::chrono::milliseconds(radozo::kTotalTimeoutMs / 2));
  const std::string saved = ReadFileBytes(ConfigPath());
  EXPECT_NE(saved.find("/trickle/5000/feed.xml;1;"), std::string::npos) << saved;
}

}  // namespace
