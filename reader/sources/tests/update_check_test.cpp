// The update check against a real HTTPS server of the tests: the request,
// the reply readers, every outcome and what the user and the windows hear.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/testing/local_https.h"
#include "platform/testing/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/core/testing/recording_prompter.h"
#include "reader/sources/update_check.h"

namespace {

// Stands in for the update dialog and the status bar's notice, windows that
// come with the reader's windows: it answers the dialog as the test says
// and records what the check asked of them.
class RecordingUpdateUi : public CUpdateUi {
 public:
  int RunUpdateDialog(UpdateJob& job) override {
    dialogs.push_back(plat::U16ToUtf8(job.GetOfferedVersion()));
    changes = plat::U16ToUtf8(job.BuildChangeList(kReaderVersion));
    if (end == kUpdateDialogDownloaded) {
      if (!job.StartSetupDownload(job.GetOfferedVersion(), folder)) return kUpdateDialogFailed;
      plat::Event never(plat::Event::Kind::ManualReset);
      while (job.state.load() == UpdateJob::kDownloading) plat::WaitWithPump(never, 10);
      return job.state.load() == UpdateJob::kFinished ? kUpdateDialogDownloaded : kUpdateDialogFailed;
    }
    if (startThenEnd) {
      // The dialog's OK: the download begins, then is stopped.
      job.StartSetupDownload(job.GetOfferedVersion(), folder);
      job.StopDownload();
    }
    return end;
  }
  void ShowUpdateNotice(bool show, int kind) override {
    notices.push_back(show ? "show " + std::to_string(kind) : "hide");
  }
  int end = kUpdateDialogLater;
  bool startThenEnd = false;
  std::string folder;
  std::vector<std::string> dialogs, notices;
  std::string changes;
};

std::string Reply(const std::vector<std::string>& versions, const std::string& go = "") {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update><KALEMO_HOME>";
  for (const std::string& v : versions) xml += v;
  return xml + go + "</KALEMO_HOME></update>";
}
std::string Version(const std::string& ver, const std::string& url = "", int size = 0,
                    const std::string& changes = "a\nb") {
  return "<v ver=\"" + ver + "\" size=\"" + std::to_string(size) + "\" url=\"" + url + "\"><CHANGELOG>" +
         changes + "</CHANGELOG></v>";
}

// The setup folders a download left in `folder`.
std::vector<std::string> SetupFolders(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("setup-", 0) == 0) found.push_back(e.path().string());
  return found;
}

void WaitWhileDownloading(UpdateJob& job) {
  plat::test::Until([&] { return job.state.load() != UpdateJob::kDownloading; });
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new plat::test::ScratchFolder();
    server_ = new plat::test::LocalHttpsServer(folder_->path() + "/server");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }
  UpdateCheckTest()
      : registry_("TARN_REGISTRY_ROOT", dir_ / "registry"),
        clock_(std::make_shared<plat::ManualClock>()),
        main_([this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m == plat::WM_CLOSE) {
            events_.push_back("close");
            return 0;
          }
          if (m == plat::WM_COMMAND) {
            events_.push_back("command " + std::to_string(w));
            return 0;
          }
          if (m == plat::WM_TIMER) {
            events_.push_back("timer " + std::to_string(w));
            return 0;
          }
          return plat::DefWindowProc(h, m, w, l);
        }) {
    plat::SetMessageClock(clock_);
    SetHttpCaFile(server_->CaFile());
    plat::Registry::Default().SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language",
                                        u"polish");
    config_.Create(u"LECTAVO");
    memory_.Create(u"memory");
    ui_.folder = dir_.path();
    checker_ = std::make_unique<CUpdateChecker>(main_.hwnd(), &config_, &memory_, &ui_);
  }
  ~UpdateCheckTest() override {
    checker_.reset();
    SetHttpCaFile("");
    plat::SetMessageClock(nullptr);
  }

  // The service answers `reply` (at a path of its own, optionally slow).
  void Serve(const std::string& reply, const std::string& prefix = "") {
    const std::string path = "/t" + std::to_string(++served_) + "/xov/autoupdate3.php";
    server_->Put(path, reply);
    config_.GetRoot()
        .GetElement(u"autoupdate", true)
        .SetString(u"serviceUrl", plat::Utf8ToU16(server_->Url(prefix + path)));
  }
  void SetLastVer(const char16_t* v) {
    config_.GetRoot().GetElement(u"autoupdate", true).SetString(u"lastVer", v);
  }
  std::string Attr(XmlConfig& doc, const char16_t* name) {
    std::u16string s;
    return doc.GetRoot().GetElement(u"autoupdate", false).GetString(name, &s) ? plat::U16ToUtf8(s) : "<none>";
  }
  int Check(int mode) {
    EXPECT_TRUE(checker_->LaunchUpdateCheck(mode));
    checker_->Wait();
    plat::PumpWaitingMessages();
    return checker_->LastResult();
  }
  // The boxes shown, each as "string id/caption id".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const CPrompt& p : prompter_.Shown())
      boxes.push_back(std::to_string(p.textId) + "/" + std::to_string(p.captionId));
    return boxes;
  }
  // Timers due within `ms` fire (the retry is five minutes).
  void Advance(uint64_t ms) {
    clock_->Advance(ms);
    plat::PumpWaitingMessages();
  }

  static plat::test::ScratchFolder* folder_;
  static plat::test::LocalHttpsServer* server_;
  plat::test::ScratchFolder dir_;
  plat::test::ScopedEnv registry_;
  std::shared_ptr<plat::ManualClock> clock_;
  std::vector<std::string> events_;
  plat::MsgWindow main_;
  reader::test::RecordingPrompter prompter_;
  RecordingUpdateUi ui_;
  XmlConfig config_, memory_;
  std::unique_ptr<CUpdateChecker> checker_;
  int served_ = 0;
};
plat::test::ScratchFolder* UpdateCheckTest::folder_ = nullptr;
plat::test::LocalHttpsServer* UpdateCheckTest::server_ = nullptr;

TEST_F(UpdateCheckTest, TheRequestCarriesTheLanguageAndVersion) {
  config_.GetRoot()
      .GetElement(u"autoupdate", true)
      .SetString(u"serviceUrl", plat::Utf8ToU16(server_->Url("/echo-xml")));
  UpdateJob job;
  ASSERT_EQ(checker_->SendUpdateRequest(job), 0);
  EXPECT_EQ(job.GetOfferedVersion(), u"&lang=polish&version=1.5.1");
  config_.GetRoot().GetElement(u"autoupdate", true).SetString(u"serviceUrl", u"http://127.0.0.1/plain");
  EXPECT_EQ(checker_->SendUpdateRequest(job), kHttpBadAddress)
      << "the update service is asked over HTTPS only";
}

TEST_F(UpdateCheckTest, OutcomesTable) {
  struct Case {
    const char* name;
    std::string reply;  // empty: a path that answers 404
    int mode;
    const char16_t* lastVer;
    int expected;
    std::vector<std::string> dialogs, notices, boxes;
    bool trusted = true;
  } cases[] = {
      {"up to date, automatic",
       Reply({Version("1.5.0"), Version("1.5.1")}),
       0,
       u"",
       0,
       {},
       {"show 0", "hide"},
       {}},
      {"up to date, asked", Reply({Version("1.5.1")}), 1, u"", 0, {}, {"show 0", "hide"}, {"533/274"}},
      {"postponed before, automatic",
       Reply({Version("1.5.2")}),
       0,
       u"1.5.2",
       1,
       {},
       {"show 0", "show 1"},
       {}},
      {"postponed before, asked",
       Reply({Version("1.5.2")}),
       1,
       u"1.5.2",
       1,
       {"1.5.2"},
       {"show 0", "show 1"},
       {}},
      {"1.10 sorts before 1.9", Reply({Version("1.10.0")}), 1, u"", 0, {}, {"show 0", "hide"}, {"533/274"}},
      {"forced 1.5.1",
       Reply({Version("1.5.1")}, "<goUpdate on=\"1\" reason=\"fix\"/>"),
       0,
       u"",
       1,
       {"1.5.1"},
       {"show 0", "show 1", "show 1"},
       {}},
      {"no KALEMO_HOME", "<?xml version=\"1.0\"?><update/>", 1, u"", 0, {}, {"show 0", "hide"}, {"533/274"}},
      {"not XML, automatic: silent", "not xml at all", 0, u"", 4, {}, {"show 0", "hide"}, {}},
      {"not XML, asked", "<a><b></a>", 1, u"", 4, {}, {"show 0", "hide"}, {"458/274"}},
      {"a wrong status", "", 1, u"", 4, {}, {"show 0", "hide"}, {"458/274"}},
      {"an untrusted server",
       Reply({Version("9.9")}),
       1,
       u"",
       kHttpSecureChannel,
       {},
       {"show 0", "hide"},
       {"460/274"},
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_ = RecordingUpdateUi();
    prompter_.Clear();
    SetLastVer(c.lastVer);
    if (c.reply.empty()) {
      config_.GetRoot()
          .GetElement(u"autoupdate", true)
          .SetString(u"serviceUrl", plat::Utf8ToU16(server_->Url("/nothing")));
    } else {
      Serve(c.reply);
    }
    SetHttpCaFile(c.trusted ? server_->CaFile() : "");
    EXPECT_EQ(Check(c.mode), c.expected);
    EXPECT_EQ(ui_.dialogs, c.dialogs);
    EXPECT_EQ(ui_.notices, c.notices);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(prompter_.Threads(), std::vector<std::thread::id>(c.boxes.size(), std::this_thread::get_id()))
        << "the boxes are shown by the interface thread, not the check's";
    EXPECT_EQ(events_, std::vector<std::string>{}) << "nothing closes the reader";
  }
}

TEST_F(UpdateCheckTest, AFailedAutomaticCheckIsTriedAgainInFiveMinutes) {
  config_.GetRoot().GetElement(u"autoupdate", true).SetString(u"serviceUrl", u"https://127.0.0.1:1/x");
  EXPECT_EQ(Check(0), kHttpCannotConnect);
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "automatic: silent";
  Advance(kUpdateRetryMs - 10);
  EXPECT_EQ(events_, std::vector<std::string>{});
  Advance(10);
  EXPECT_EQ(events_, (std::vector<std::string>{"timer 23139"}));
  checker_->OnTimer(kTimerUpdateRetry);
  Advance(kUpdateCheckDelayMs);
  EXPECT_EQ(events_.back(), "timer 23132") << "the retry arms the start timer";
}

TEST_F(UpdateCheckTest, LaterPostponesTheVersionAndAFailedDownloadIsReported) {
  Serve(Reply({Version("1.6.0", server_->Url("/files/none.exe"))}));
  EXPECT_EQ(Check(0), kUpdatePostponed);
  EXPECT_EQ(Attr(config_, u"lastVer"), "1.6.0");
  EXPECT_EQ(Check(0), kUpdatePostponed) << "asked nothing the next time";
  EXPECT_EQ(ui_.dialogs.size(), 1u);

  ui_.end = kUpdateDialogDownloaded;
  EXPECT_EQ(Check(1), kUpdateDownloadFailed);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"461/274"}));
  EXPECT_EQ(prompter_.Threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(Attr(memory_, u"instpath"), "<none>");
}

TEST_F(UpdateCheckTest, ADownloadedSetupIsRecordedAndTheReaderCloses) {
  const std::string setup = "#!/bin/sh\n" + std::string(30000, 's');
  server_->Put("/files/setup-1.6.exe", setup);
  Serve(Reply({Version("1.5.2", "", 0, "old"),
               Version("1.6.0", server_->Url("/files/setup-1.6.exe"), int(setup.size()), "one\ntwo")}));
  ui_.end = kUpdateDialogDownloaded;
  EXPECT_EQ(Check(1), kUpdateDownloaded);
  EXPECT_EQ(ui_.changes, "Lectavo version 1.6.0\r\none\r\ntwo\r\n\r\nLectavo version 1.5.2\r\nold\r\n\r\n");
  // The setup lies in a folder of its own inside the download folder.
  const std::string path = Attr(memory_, u"instpath");
  EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), std::filesystem::path(dir_.path()));
  EXPECT_EQ(std::filesystem::path(path).filename(), "Lectavo_setup.exe");
  EXPECT_EQ(plat::test::ReadFileBytes(path), setup);
  EXPECT_EQ(Attr(config_, u"lastVer"), "0.0");
  EXPECT_EQ(events_, (std::vector<std::string>{"close"}));

  // Asked again: the setup waits for the end of the run.
  EXPECT_EQ(Check(1), kUpdateDownloaded);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"275/274"}));
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(UpdateCheckTest, OkWithTheDownloadStoppedPostponesAndKeepsTheReaderOpen) {
  server_->Put("/files/setup-ok.exe", "#!/bin/sh\n" + std::string(5000, 'o'));
  Serve(Reply({Version("1.6.1", server_->Url("/slow/3000/files/setup-ok.exe"))}));
  ui_.end = plat::IDOK;
  ui_.startThenEnd = true;
  EXPECT_EQ(Check(1), kUpdatePostponed);
  EXPECT_EQ(Attr(config_, u"lastVer"), "1.6.1");
  EXPECT_EQ(Attr(memory_, u"instpath"), "<none>");
  EXPECT_EQ(events_, std::vector<std::string>{}) << "nothing was downloaded: the reader stays";
  EXPECT_EQ(SetupFolders(dir_.path()), std::vector<std::string>{}) << "the stopped download left nothing";
}

TEST_F(UpdateCheckTest, AUsersRequestDuringAnAutomaticCheckRunsWhenItEnds) {
  const std::string reply = Reply({Version("1.5.1")});
  server_->Put("/slow-reply/xov/autoupdate3.php", reply);
  config_.GetRoot()
      .GetElement(u"autoupdate", true)
      .SetString(u"serviceUrl", plat::Utf8ToU16(server_->Url("/slow/400/slow-reply/xov/autoupdate3.php")));
  ASSERT_TRUE(checker_->LaunchUpdateCheck(0));
  EXPECT_FALSE(checker_->LaunchUpdateCheck(1));
  EXPECT_FALSE(checker_->LaunchUpdateCheck(0));
  checker_->Wait();
  plat::PumpWaitingMessages();
  EXPECT_EQ(events_, (std::vector<std::string>{"command 32810"}));
  EXPECT_TRUE(checker_->LaunchUpdateCheck(1)) << "the re-issued request starts";
  checker_->Wait();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"533/274"}));
}

TEST_F(UpdateCheckTest, SetupDownloadsAreWholeVerifiedProgramsOrNothingTable) {
  const std::string program = std::string(
                                  "\x7f"
                                  "ELF") +
                              std::string(40000, 'p');
  const std::string script = "#!/bin/sh\necho setup\n";
  const std::string page = "<html><body>Please log in to the network</body></html>";
  server_->Put("/files/program.bin", program);
  server_->Put("/files/script.sh", script);
  server_->Put("/files/page.html", page);
  // The checksum as another program computes it.
  const std::string sha =
      plat::test::CaptureOutput("sha256sum '" + server_->Root() + "/files/program.bin'").substr(0, 64);
  ASSERT_EQ(sha.size(), 64u);
  struct Case {
    const char* name;
    std::string path;
    long long size;
    std::string sha256;
    int state;
    std::string content;  // of a finished download
  } cases[] = {
      {"a program of the announced size and checksum", "/files/program.bin", (long long)program.size(), sha,
       UpdateJob::kFinished, program},
      {"the checksum in capitals", "/files/program.bin", 0,
       [&] {
         std::string upper = sha;
         for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }(),
       UpdateJob::kFinished, program},
      {"a script, no size or checksum announced", "/files/script.sh", 0, "", UpdateJob::kFinished, script},
      {"the connection ends halfway", "/truncated/files/program.bin", 0, "", UpdateJob::kFailed, ""},
      {"a size other than announced", "/files/program.bin", (long long)program.size() + 1, "",
       UpdateJob::kFailed, ""},
      {"another checksum", "/files/program.bin", 0, std::string(64, '0'), UpdateJob::kFailed, ""},
      {"an error page served as the setup", "/files/page.html", (long long)page.size(), "",
       UpdateJob::kFailed, ""},
      {"a missing file", "/files/none.bin", 0, "", UpdateJob::kFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::ScratchFolder folder;
    UpdateJob job;
    const std::string entry = "<v ver=\"2.0\" size=\"" + std::to_string(c.size) + "\" url=\"" +
                              server_->Url(c.path) + "\"" +
                              (c.sha256.empty() ? "" : " sha256=\"" + c.sha256 + "\"") + "/>";
    ASSERT_TRUE(job.ParseReply(Reply({entry})));
    ASSERT_TRUE(job.StartSetupDownload(u"2.0", folder.path()));
    WaitWhileDownloading(job);
    EXPECT_EQ(job.state.load(), c.state);
    const std::vector<std::string> left = SetupFolders(folder.path());
    if (c.state == UpdateJob::kFinished) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(job.SetupPath(), left[0] + "/Lectavo_setup.exe");
      EXPECT_EQ(plat::test::ReadFileBytes(job.SetupPath()), c.content);
      const auto perms = std::filesystem::status(job.SetupPath()).permissions();
      EXPECT_EQ(perms, std::filesystem::perms::owner_all) << "runnable by this user only";
      EXPECT_EQ(std::filesystem::status(left[0]).permissions(), std::filesystem::perms::owner_all);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{}) << "a failed download leaves no file and no folder";
    }
  }
}

TEST_F(UpdateCheckTest, StoppingASlowOrStalledDownloadEndsAtOnceAndLeavesNothing) {
  const std::string program = std::string(
                                  "\x7f"
                                  "ELF") +
                              std::string(200000, 'q');
  server_->Put("/files/big.bin", program);
  struct Case {
    const char* name;
    std::string path;
    bool waitForBytes;
  } cases[] = {
      {"bytes arrive slowly", "/trickle/150/files/big.bin", true},
      {"the server sends nothing for a long time", "/slow/20000/files/big.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::ScratchFolder folder;
    UpdateJob job;
    ASSERT_TRUE(job.ParseReply(Reply({"<v ver=\"2.1\" url=\"" + server_->Url(c.path) + "\"/>"})));
    ASSERT_TRUE(job.StartSetupDownload(u"2.1", folder.path()));
    if (c.waitForBytes) {
      ASSERT_TRUE(plat::test::Until([&] { return job.downloaded.load() > 0; }));
      ASSERT_LT(job.downloaded.load(), (long long)program.size());
      ASSERT_EQ(SetupFolders(folder.path()).size(), 1u) << "the partial file is on disk";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // A stop held until the whole trickle had come would leave the download
    // finished, and one held through the 20 s of silence failed.
    job.StopDownload();
    EXPECT_EQ(job.state.load(), UpdateJob::kDownloading)
        << "a stopped download is neither finished nor failed";
    EXPECT_EQ(SetupFolders(folder.path()), std::vector<std::string>{});
  }
}

TEST(UpdateJobReaders, SizesVersionsAndChangeListsTable) {
  UpdateJob job;
  ASSERT_TRUE(job.ParseReply(
      Reply({Version("1.5.1", "", 0), Version("1.5.1", "", 700), Version("1.5.2", "", 900, "x\ny")},
            "<goUpdate on=\"1\" reason=\"security\"/>")));
  int force = -1;
  std::u16string reason;
  EXPECT_EQ(job.GetOfferedVersion(&force, &reason), u"1.5.2");
  EXPECT_EQ(force, 1);
  EXPECT_EQ(reason, u"security");
  EXPECT_EQ(job.GetSetupSize(u"1.5.1"), 700) << "the first entry with a size";
  EXPECT_EQ(job.GetSetupSize(u"2.0"), 0);
  EXPECT_EQ(job.BuildChangeList(u"1.5.1"),
            u"Lectavo version 1.5.2\r\nx\r\ny\r\n\r\nLectavo version 1.5.1\r\na\r\nb\r\n\r\n"
            u"Lectavo version 1.5.1\r\na\r\nb\r\n\r\n")
      << "forced: the entries equal to the version too";
  EXPECT_FALSE(job.StartSetupDownload(u"9.9", "/tmp")) << "no address for that version";
  EXPECT_EQ(job.state.load(), UpdateJob::kFailed) << "the dialog ends instead of waiting for nothing";
  EXPECT_FALSE(job.ParseReply("not xml"));
}

}  // namespace
