// Tips of the day: the tips file, its download from a real HTTPS server of
// the tests, the refresh draw, and the choice of tips by language.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/testing/local_https.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "reader/sources/tips.h"

namespace {

const char kTips[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tips>"
    "<group lang=\"EN-us\"><tip>English one</tip><tip>English two</tip></group>"
    "<group lang=\"pl\"><tip>Pierwsza</tip><tip>Druga</tip><tip>Trzecia</tip></group>"
    "<group><tip>For everybody</tip></group>"
    "</tips>";

class TipsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new plat::test::ScratchFolder();
    server_ = new plat::test::LocalHttpsServer(folder_->path() + "/server");
    server_->Put("/tips.php", kTips);
    server_->Put("/bad/tips.php", "<tips><unclosed></tips>");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }
  TipsTest()
      : notify_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m != kMsgTipsDownloaded) return plat::DefWindowProc(h, m, w, l);
          ++notified_;
          downloadedOk_ = tips_->OnDownloaded();
          return 0;
        }) {
    SetHttpCaFile(server_->CaFile());
    tips_ = std::make_unique<CTipsProvider>();
    tips_->SetNotifyWindow(notify_.hwnd());
  }
  ~TipsTest() override {
    tips_.reset();
    SetHttpCaFile("");
  }
  void Use(const std::string& path, int draw = 0) {
    tips_->Configure(dir_.path(), server_->Url(path));
    tips_->SetRandom([draw] { return draw; });
  }
  // Serves this thread's messages until the download has ended.
  void WaitDownload() {
    plat::Event never(plat::Event::Kind::ManualReset);
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (tips_->Downloading() && std::chrono::steady_clock::now() < end) plat::WaitWithPump(never, 10);
    plat::PumpWaitingMessages();
  }
  std::string TipsFile() const { return dir_ / "Lectavo/LectavoTips.xml"; }

  static plat::test::ScratchFolder* folder_;
  static plat::test::LocalHttpsServer* server_;
  plat::test::ScratchFolder dir_;
  plat::MsgWindow notify_;
  std::unique_ptr<CTipsProvider> tips_;
  int notified_ = 0;
  bool downloadedOk_ = false;
};
plat::test::ScratchFolder* TipsTest::folder_ = nullptr;
plat::test::LocalHttpsServer* TipsTest::server_ = nullptr;

TEST_F(TipsTest, WithoutAFileTheTipsAreDownloadedSavedAndChosenByLanguage) {
  Use("/tips.php");
  std::u16string tip;
  tips_->Load();
  EXPECT_FALSE(tips_->FirstTip(tip, u"pl")) << "nothing until the download arrives";
  WaitDownload();
  EXPECT_EQ(notified_, 1);
  EXPECT_TRUE(downloadedOk_);
  EXPECT_EQ(tips_->LastStatus(), 200);
  EXPECT_EQ(plat::test::ReadFileBytes(TipsFile()), kTips) << "saved as received";

  struct Case {
    const char16_t* language;
    std::vector<std::u16string> tips;
  } cases[] = {
      {u"pl", {u"Pierwsza", u"Druga", u"Trzecia"}},
      {u"en", {u"English one", u"English two"}},
      {u"En-U", {u"English one", u"English two"}},
      {u"ro", {u"For everybody"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> got;
    for (bool more = tips_->FirstTip(tip, c.language); more; more = tips_->NextTip(tip)) got.push_back(tip);
    EXPECT_EQ(got, c.tips);
  }
}

TEST_F(TipsTest, AnExistingFileIsRefreshedOnlyOnTheDraw) {
  plat::MakeDirs(dir_ / "Lectavo");
  plat::test::WriteFileBytes(TipsFile(), "<tips><g><tip>Stara</tip></g></tips>");
  for (int draw : {6, 37}) {
    CTipsProvider provider;
    provider.Configure(dir_.path(), server_->Url("/tips.php"));
    provider.SetRandom([draw] { return draw; });
    provider.Load();
    EXPECT_EQ(provider.Downloading() || provider.LastStatus() != 0, draw % 30 == 7) << draw;
    std::u16string tip;
    EXPECT_TRUE(provider.FirstTip(tip, u"pl"));
    EXPECT_EQ(tip, u"Stara");
  }
}

TEST_F(TipsTest, AReplyThatIsNotXmlLeavesTheOldFile) {
  plat::MakeDirs(dir_ / "Lectavo");
  const std::string old = "<tips><g><tip>Stara</tip></g></tips>";
  plat::test::WriteFileBytes(TipsFile(), old);
  Use("/bad/tips.php", 7);
  tips_->Load();
  WaitDownload();
  EXPECT_EQ(notified_, 1);
  EXPECT_FALSE(downloadedOk_);
  EXPECT_EQ(plat::test::ReadFileBytes(TipsFile()), old);
  std::u16string tip;
  EXPECT_TRUE(tips_->FirstTip(tip, u"pl"));
  EXPECT_EQ(tip, u"Stara");

  Use("/status/500/tips.php");
  tips_->StartDownload();
  WaitDownload();
  EXPECT_EQ(tips_->LastStatus(), 500);
  EXPECT_EQ(notified_, 1) << "only a 200 is announced";
}

TEST_F(TipsTest, EndingAbortsASlowDownload) {
  Use("/slow/30000/tips.php");
  tips_->StartDownload();
  EXPECT_TRUE(tips_->Downloading());
  // A download that waited for the server's 30 s would end with its tips
  // announced: ended, it announces nothing.
  tips_->End(plat::INFINITE);
  EXPECT_FALSE(tips_->Downloading());
  EXPECT_EQ(notified_, 0);
}

TEST(TextConverters, AnsiAndCodePagesTable) {
  std::unique_ptr<char16_t[]> wide(AnsiToWide("Za\xBF\xF3\xB3\xE6"));
  EXPECT_EQ(std::u16string(wide.get()), u"Zażółć");
  std::unique_ptr<char[]> utf8(WideToCodePage(u"Łódź", 65001));
  EXPECT_EQ(std::string(utf8.get()), "Łódź");
  std::unique_ptr<char[]> empty(WideToCodePage(u"", 1250));
  EXPECT_EQ(empty[0], '\0');
  char buffer[6];
  WideToAnsi(u"ą€中x", buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), std::string("\xB9\x80 x", 4) + '\0')
      << "a blank for a character without a form";
}

}  // namespace
