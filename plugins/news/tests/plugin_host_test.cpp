// The news plug-in as the reader runs it: the tests' build of
// plugins/RSSRadozo.so loaded by the reader's real plug-in host
// (CPluginManager) from a scratch program folder, its channel served by the
// tests' local HTTP server, popups recorded by a main window that speaks
// them through the host into a real voice writing a WAV file, and its
// windows on this thread (offscreen Qt).
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/testing/local_https.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/testing/shots.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "plugins/news/news_texts.h"
#include "reader/core/reader_ids.h"
#include "reader/core/testing/popup_window.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_manager.h"
#include "reader/sources/testing/plugin_host.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/voice_directory.h"
#include "reader/speech/voices/voice_engines.h"

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("radozo_host_tests"));

namespace radozo {
namespace {

constexpr int kId = 10;

std::string Feed(const std::string& base, const std::vector<std::string>& titles) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
      "<title>Kanał testowy</title><link>" +
      base + "/</link><language>pl</language>";
  for (const std::string& t : titles)
    x += "<item><title>" + t + "</title><description>Opis: " + t + "</description><link>" + base + "/" + t +
         "</link></item>";
  return x + "</channel></rss>";
}

class NewsHostTest : public reader::test::WithPluginHost<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(host_.Prepare(dir_.path(), RADOZO_TEST_MODULE, "RSSRadozo.so"));
    host_.alsoServe = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
    server_ = std::make_unique<plat::test::LocalHttpsServer>(dir_ / "server", true);
  }
  void TearDown() override {
    host_.Stop();
    if (speech_) speech_->Quit(5000);
  }

  // The plug-in's entry among the host's settings.
  XmlConfigElement Entry() {
    XmlConfigElement plugins = config_.GetRoot().GetElement(u"plugins", true);
    for (int i = 0; i < plugins.GetChildCount(); ++i) {
      std::u16string file;
      if (plugins.GetChild(i).GetString(u"file", &file) && file == u"RSSRadozo.so")
        return plugins.GetChild(i);
    }
    XmlConfigElement entry;
    plugins.AddChild(u"plugin", &entry);
    entry.SetString(u"file", u"RSSRadozo.so");
    entry.SetInt(u"loaded", 1);
    return entry;
  }
  // The plug-in's settings as an earlier run left them, and as it left them.
  void Preset(const std::u16string& key, const std::u16string& value) {
    Entry().GetElement(u"userData", true).SetString(key, value);
  }
  std::u16string Setting(const std::u16string& key) {
    std::u16string value;
    Entry().GetElement(u"userData", true).GetString(key, &value);
    return value;
  }
  void StartHost(uint16_t language) {
    ASSERT_NO_FATAL_FAILURE(host_.Start(main_.hwnd(), language, kId));
    hooks_ = plat::Module::Open(host_.ModulePath());
  }
  // Serves this thread's messages and Qt's events until `done` holds.
  bool Until(const std::function<bool()>& done, int seconds = int(plat::test::kEventDeadline.count())) {
    return host_.Until(done, seconds);
  }
  // The module's test exports, called on this (the interface) thread.
  std::string WindowState() { return hooks_->Function<const char* (*)()>("radozoTestWindowState")(); }
  bool Command(int command) { return hooks_->Function<bool (*)(int)>("radozoTestCommand")(command); }
  // (under the host's lock, which the plug-in's thread holds while it registers them)
  int Actions() {
    const auto hold = manager_->LockMenuList();
    return memory_.GetRoot().GetElement(u"pluginManager", false).GetChild(0).GetChildCount();
  }
  size_t Requests(const std::string& path) {
    const std::string log = server_->Requests();
    size_t n = 0;
    for (size_t p = log.find(path + "\n"); p != std::string::npos; p = log.find(path + "\n", p + 1))
      n += p == 0 || log[p - 1] == '\n';
    return n;
  }
  QWidget* NewsWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "RSS Radozo") return w;
    return nullptr;
  }

  plat::test::ScratchFolder dir_;
  std::unique_ptr<plat::test::LocalHttpsServer> server_;
  // The reader's speech, when a test speaks: it outlives the host.
  std::unique_ptr<VoiceRegistry> registry_;
  std::shared_ptr<CVTTSThread> speech_;
  CSpeechThreadSlot speechSlot_;  // the thread as the host reaches it
  std::unique_ptr<plat::Module> hooks_;
};

QImage Icon(QColor colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TEST_F(NewsHostTest, AChannelIsFetchedShownAnnouncedAndReadAloud) {
  const std::string base = server_->Url("");
  server_->Put("/feed.xml", Feed(base, {"Pierwsza", "Druga"}));
  {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Icon(QColor(200, 30, 30)).save(&buffer, "ICO");
    server_->Put("/favicon.ico", std::string(bytes.constData(), size_t(bytes.size())));
  }
  const std::u16string address = plat::U16(base + "/feed.xml");
  Preset(u"Channel", address + u";1;");

  const std::string wav = dir_ / "heard.wav";
  // Written at the pace it would be heard: a stop meets the reading under way.
  registry_ = std::make_unique<VoiceRegistry>(
      MakeVoiceEngines(std::string(LECTAVO_STAGE_DIR) + "/voices", "paced-file:" + wav));
  speech_ = std::make_shared<CVTTSThread>(*registry_);
  CVTTSThread& speech = *speech_;
  speech.SetStartParameters(nullptr, 0, 100, 0);
  ASSERT_TRUE(speech.Start());
  speechSlot_.Set(speech_);
  std::vector<std::u16string> spoken;
  // What the popup window does with a popup: its READ_TEXT is spoken
  // through the host.
  onPopup_ = [&](const std::u16string& markup) {
    const std::u16string text = reader::test::PopupReadText(markup);
    if (text.empty()) return;
    spoken.push_back(text);
    EXPECT_EQ(manager_->TtsCommand(kId, TTS_CMD_SPEAK, const_cast<char16_t*>(text.c_str())), 1);
  };
  StartHost(kLangEnglish);
  manager_->SetSpeechThread(&speechSlot_);

  // The first pass: fetched, the site icon asked for, "Show RSS feeds"
  // registered after it, and no popups for a first load.
  ASSERT_TRUE(Until([&] { return Actions() == 2; })) << server_->Requests();
  EXPECT_EQ(Requests("/feed.xml"), 1u);
  EXPECT_EQ(Requests("/favicon.ico"), 1u);
  EXPECT_TRUE(popups_.empty());

  ASSERT_TRUE(manager_->PostToPlugin(kId, 10, 0));  // "Show RSS feeds..."
  ASSERT_TRUE(Until([&] { return NewsWindow() != nullptr; }));
  EXPECT_EQ(WindowState(),
            "tab=0 row=-1\n"
            "All|-|Pierwsza;Druga;\n"
            "Kanał test...|icon|Pierwsza;Druga;\n");
  plat::test::Shot(*NewsWindow(), std::string(LECTAVO_SHOTS_DIR) + "/news_window_host_en.png");

  // Two new items: "Refresh" asks for every channel at once.
  server_->Put("/feed.xml", Feed(base, {"Trzecia", "Czwarta", "Pierwsza", "Druga"}));
  ASSERT_TRUE(Command(kCmdRefresh));
  ASSERT_TRUE(Until([&] { return popups_.size() == 2; })) << server_->Requests();
  EXPECT_NE(popups_[0].find("<TITLE text=\"Trzecia\" OnClickId=\"300\"/><EVENT OnCloseId=\"301\"/>"),
            std::string::npos)
      << popups_[0];
  EXPECT_NE(popups_[1].find("<TITLE text=\"Czwarta\" OnClickId=\"302\"/>"), std::string::npos) << popups_[1];
  EXPECT_NE(popups_[0].find("<CAPTION text=\"New RSS feed!\" />"), std::string::npos);
  ASSERT_EQ(spoken.size(), 2u);
  EXPECT_EQ(spoken[0], u"Trzecia. Opis: Trzecia");
  ASSERT_TRUE(Until([&] {
    return WindowState() ==
           "tab=0 row=-1\n"
           "All|-|Trzecia;Czwarta;Pierwsza;Druga;\n"
           "Kanał test...|icon|Trzecia;Czwarta;Pierwsza;Druga;\n";
  })) << WindowState();

  // A click on the second popup opens the item it announced.
  ASSERT_TRUE(manager_->PostToPlugin(kId, 302, 0));
  ASSERT_TRUE(Until([&] { return WindowState().rfind("tab=1 row=1\n", 0) == 0; })) << WindowState();

  // The popups' speech reaches the WAV file.
  const auto wavSize = [&] { return plat::test::ReadFileBytes(wav).size(); };
  ASSERT_TRUE(Until([&] { return !speech.HasSpeech() && wavSize() > 44u + 2 * 16000u; }))
      << "seconds of speech: " << wavSize();

  // "Read" speaks the tab: the whole of it, measured here.
  const auto quiet = [&] { return !speech.IsSpeaking() && !speech.HasSpeech(); };
  size_t beforeRead = wavSize();
  ASSERT_TRUE(Command(kCmdRead));
  ASSERT_TRUE(Until([&] { return wavSize() > beforeRead; }));
  ASSERT_TRUE(Until(quiet));
  const size_t whole = wavSize() - beforeRead;
  // Read again and "Stop" once it is heard: the reading ends before the
  // tab's end, and the file grows no more.
  beforeRead = wavSize();
  ASSERT_TRUE(Command(kCmdRead));
  ASSERT_TRUE(Until([&] { return wavSize() > beforeRead; }));
  ASSERT_TRUE(Command(kCmdStop));
  EXPECT_TRUE(Until(quiet)) << "still speaking after the stop";
  const size_t stopped = wavSize();
  Until([] { return false; }, 1);
  // (The piece of sound already on its way to the file may still come: less
  // than half a second; a reading that went on would add seconds.)
  EXPECT_LT(wavSize() - stopped, 16000u) << "speech went on after Stop";
  EXPECT_LT(wavSize() - beforeRead, whole) << "the whole tab was read, not stopped";

  // The host's settings action opens the configuration dialog; a channel
  // added there is fetched at once, and Close keeps the list.
  server_->Put("/second.xml", Feed(base, {"Piąta"}));
  const std::string second = base + "/second.xml";
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->windowTitle() != "RSS Radozo plugin configuration") return;
    driver.stop();
    plat::test::Shot(*dialog, std::string(LECTAVO_SHOTS_DIR) + "/news_config_host_en.png");
    dialog->findChild<QLineEdit*>()->setText(QString::fromStdString(second));
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "Add") b->click();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "Close") b->click();
  });
  driver.start();
  ASSERT_TRUE(manager_->PostToPlugin(kId, 3, 0));
  ASSERT_TRUE(Until([&] { return Requests("/second.xml") == 1; })) << server_->Requests();
  EXPECT_FALSE(driver.isActive()) << "the dialog was shown";
  // The request is counted when it arrives; the channel's caption and
  // language are known once its answer has been read and shown.
  EXPECT_TRUE(Until([&] { return WindowState().find("Piąta") != std::string::npos; })) << WindowState();

  // At the end the channel list is written with the channels' captions.
  manager_->UnloadAll();
  EXPECT_EQ(Setting(u"Channel"), address + u";1;" + plat::U16(second) + u";1;");
  EXPECT_EQ(Setting(u"ChannelDescs"), u"Kanał testowy;Kanał testowy;");
  EXPECT_EQ(Setting(u"ChannelLangs"), u"pl;pl;");
}

TEST_F(NewsHostTest, HostileFeedThatRenewsThousandsOfItemsIsAnnouncedInOnePopup) {
  // A feed that lists two thousand new items at every fetch (well within the
  // size cap) queued two thousand popups, each read aloud, at every refresh.
  // Past ten new items the channel is announced once, by its newest ones.
  const std::string base = server_->Url("");
  server_->Put("/flood.xml", Feed(base, {"Stara"}));
  Preset(u"Channel", plat::U16(base + "/flood.xml") + u";1;");
  StartHost(kLangEnglish);
  ASSERT_TRUE(Until([&] { return Actions() == 2; })) << server_->Requests();
  std::vector<std::string> flood;
  for (int i = 0; i < 2000; ++i) flood.push_back("n" + std::to_string(i));
  flood.push_back("Stara");
  server_->Put("/flood.xml", Feed(base, flood));
  ASSERT_TRUE(manager_->PostToPlugin(kId, 10, 0));  // "Show RSS feeds..."
  ASSERT_TRUE(Until([&] { return NewsWindow() != nullptr; }));
  ASSERT_TRUE(Command(kCmdRefresh));
  ASSERT_TRUE(Until([&] { return !popups_.empty(); })) << server_->Requests();
  Until([] { return false; }, 1);  // room for more popups, which would be wrong
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_NE(popups_[0].find("<TITLE text=\"Kanał testowy\" OnClickId=\"300\"/>"), std::string::npos)
      << popups_[0];
  EXPECT_NE(popups_[0].find("<CONTENT text=\"n0\nn1\nn2\nn3\nn4\"/>"), std::string::npos)
      << popups_[0].substr(0, 600);
  // Its click opens the channel's tab at its newest item.
  ASSERT_TRUE(manager_->PostToPlugin(kId, 300, 0));
  ASSERT_TRUE(Until([&] { return WindowState().rfind("tab=1 row=0\n", 0) == 0; }))
      << WindowState().substr(0, 200);
}

TEST_F(NewsHostTest, ADisabledChannelWithACaptionIsNotFetchedAtStart) {
  const std::string base = server_->Url("");
  server_->Put("/a.xml", Feed(base, {"A"}));
  server_->Put("/b.xml", Feed(base, {"B"}));
  Preset(u"Channel", plat::U16(base + "/a.xml;0;" + base + "/b.xml;"));
  Preset(u"ChannelDescs", u"Zapisany;;");
  Preset(u"ChannelLangs", u"pl;;");
  Preset(u"PopupOption", u"0");
  StartHost(kLangPolish);
  ASSERT_TRUE(Until([&] { return Actions() == 2; }));
  EXPECT_EQ(Requests("/a.xml"), 0u);
  EXPECT_EQ(Requests("/b.xml"), 1u);
  manager_->UnloadAll();
  EXPECT_EQ(Setting(u"ChannelDescs"), u"Zapisany;Kanał testowy;") << "the saved caption is kept";
  EXPECT_EQ(Setting(u"PopupOption"), u"0");
  EXPECT_EQ(Setting(u"ReadTitle"), u"0");
}

}  // namespace
}  // namespace radozo
