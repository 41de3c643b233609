// The update client against the local update service: the request, every
// kind of reply and fault, joined checks, the keep-alive token, approvals and
// the install state, the contract file and the hand-off's reset.
#include "center/app/update/server_communicator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "center/app/framework/files.h"
#include "center/app/framework/timer.h"
#include "center/app/update/private_folder.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/tests/update_service.h"
#include "center/app/update/update_contract.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/memory_limit.h"
#include "platform/testing/timing.h"

namespace center {
namespace {

using test::Bytes;
using test::Json;
using test::Prod;
using test::UpdateReply;
using test::WaitFor;

TEST(UpdateRequest, NamesTheCenterAndEveryOtherInstalledProduct) {
  struct Case {
    std::vector<InstalledProductVersion> installed;
    bool automatic;
    std::u16string query;
  };
  const Case cases[] = {
      {{}, false, u"&protocol=1.0&PROD-KALEMO_CENTER=1.0.5&AU=0"},
      {{{u"VOICE_X", {1, 2, 0, 7}}}, true, u"&protocol=1.0&PROD-KALEMO_CENTER=1.0.5&PROD-VOICE_X=1.2.0&AU=1"},
      {{{u"KALEMO_CENTER", {9, 9, 0, 0}}, {u"KALEMO_READER", {1, 4, 2, 0}}, {u"VOICE_LIRAE", {1, 0, 0, 0}}},
       false,
       u"&protocol=1.0&PROD-KALEMO_CENTER=1.0.5&PROD-KALEMO_READER=1.4.2&PROD-VOICE_LIRAE=1.0.0&AU=0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildUpdateRequestUrl(u"https://h/u?l=en", c.installed, c.automatic),
              u"https://h/u?l=en" + c.query);
  }
}

TEST(LauncherHandOff, NamesApprovedDownloadedInstallersInTheDownloadsFolderOwnUpdateFirst) {
  plat::test::ScratchFolder scratch;
  const std::u16string folder = plat::Utf8ToU16(scratch / "Downloads/");
  std::filesystem::create_directory(scratch / "Downloads");
  for (const char* name : {"v.TMP", "c.TMP", "d.TMP", "n.TMP", "s.TMP"})
    plat::test::WriteFileBytes(scratch / "Downloads/" + name, "x");
  plat::test::WriteFileBytes(scratch / "outside.TMP", "x");
  std::filesystem::create_symlink(scratch / "outside.TMP", scratch / "Downloads/link.TMP");

  UpdateContract contract;
  // What this run downloaded under its approvals, by label.
  std::map<std::u16string, ApprovedInstaller> approved;
  auto add = [&](const char16_t* name, bool approvedNow, bool downloaded, const std::u16string& path,
                 bool downloadedNow = true) {
    auto entry = contract.addOrUpdate(ServiceUpdateProduct(name, {1}, u"https://h/f"), approvedNow);
    entry->setDownloaded(downloaded);
    entry->setDestinationFilePath(path);
    if (downloadedNow) approved[name] = ApprovedInstaller{name, path, 1, ""};
  };
  auto arguments = [&] { return BuildLauncherArguments(InstallersToRun(contract, folder, approved), u""); };
  EXPECT_TRUE(arguments().empty());
  add(u"VOICE_A", true, true, folder + u"v.TMP");
  add(u"DECLINED", false, true, folder + u"d.TMP");
  add(u"NOT_YET", true, false, folder + u"n.TMP");
  add(u"PLANTED", true, true, plat::Utf8ToU16(scratch / "outside.TMP"));
  add(u"CLIMBING", true, true, folder + u"../outside.TMP");
  add(u"LINKED", true, true, folder + u"link.TMP");
  add(u"STALE", true, true, folder + u"s.TMP", false);
  add(u"KALEMO_CENTER", true, true, folder + u"c.TMP");
  approved[u"MOVED"] = ApprovedInstaller{u"MOVED", folder + u"v.TMP", 1, ""};
  add(u"MOVED", true, true, folder + u"d.TMP", false);
  EXPECT_EQ(arguments(),
            (std::vector<std::u16string>{folder + u"c.TMP", u"/S", u"@", folder + u"v.TMP", u"/S"}));
  EXPECT_EQ(BuildLauncherArguments(InstallersToRun(contract, folder, approved), u"/w/report"),
            (std::vector<std::u16string>{u"--report=/w/report", folder + u"c.TMP", u"/S", u"@",
                                         folder + u"v.TMP", u"/S"}));
}

TEST(LauncherHandOff, TheReportTellsWhichInstallersFailed) {
  const std::vector<ApprovedInstaller> run = {{u"KALEMO_CENTER", u"/d/c.TMP", 1, ""},
                                              {u"READER", u"/d/r.TMP", 1, ""},
                                              {u"VOICE", u"/d/v.TMP", 1, ""}};
  EXPECT_EQ(FailedInstallers(run, "0\t/d/c.TMP\n3\t/d/r.TMP\n0\t/d/v.TMP\n"),
            std::vector<std::u16string>{u"READER"});
  EXPECT_EQ(FailedInstallers(run, "0\t/d/c.TMP\n"), (std::vector<std::u16string>{u"READER", u"VOICE"}))
      << "not run at all";
  EXPECT_EQ(FailedInstallers(run, "-1\t/d/c.TMP\n137\t/d/v.TMP\n0\t/d/r.TMP"),
            (std::vector<std::u16string>{u"KALEMO_CENTER", u"VOICE"}));
  EXPECT_EQ(FailedInstallers(run, ""), (std::vector<std::u16string>{u"KALEMO_CENTER", u"READER", u"VOICE"}));
}

class CommunicatorTest : public testing::Test {
 protected:
  void SetUp() override {
    service_.putFile("c.bin", center_);
    service_.putFile("r.bin", reader_);
    service_.putFile("v.bin", voice_);
  }

  void TearDown() override {
    if (communicator_) test::EndClient(*communicator_);
  }

  UpdateClientEnvironment environment() {
    UpdateClientEnvironment environment = test::ServiceEnvironment(
        service_, work_.path() + "/", "KalemoCenter/1.0.5 (test)", work_ / "no-launcher");
    environment.installedProducts = [] {
      return std::vector<InstalledProductVersion>{{u"KALEMO_READER", {1, 4, 2, 0}}};
    };
    environment.trackCheck = [this]() -> std::shared_ptr<void> {
      auto token = std::make_shared<int>(5);
      token_ = token;
      return token;
    };
    return environment;
  }

  void create() { communicator_ = test::CountingChecks(environment(), checks_); }

  // Starts a check and waits for it to complete.
  CheckResult check(UpdateCheckFeedbackMode mode = UpdateCheckFeedbackMode::Invasive) {
    return test::FinishedCheck(*communicator_, checks_, mode);
  }

  CheckResult lastResult() const { return test::LastCheck(*communicator_); }

  std::shared_ptr<ServiceUpdate> lastReply() const {
    std::shared_ptr<ServiceUpdate> reply;
    test::LastCheck(*communicator_, &reply);
    return reply;
  }

  void offer(const std::string& prods) {
    service_.setScenario("{\"updates\": [" + Json(UpdateReply(prods)) + "]}");
  }

  std::string file(const std::string& name) const { return service_.url("/service/files/" + name); }

  std::string contractText() const { return plat::test::ReadFileBytes(work_ / "ProductUpdateContract.xml"); }

  test::LocalUpdateService service_;
  test::TrustLocalService trust_{service_};
  plat::test::ScratchFolder work_;
  std::shared_ptr<ServerCommunicator> communicator_;
  std::atomic<int> checks_{0};
  std::weak_ptr<int> token_;
  const std::string center_ = Bytes(3000, 'c');
  const std::string reader_ = Bytes(2000, 'r');
  const std::string voice_ = Bytes(1500, 'v');
};

// Every kind of reply and fault, and how the check ends.
TEST_F(CommunicatorTest, ChecksEndByTheReplyAndTheSizesOfItsFiles) {
  struct Case {
    const char* name;
    std::string updates;  // the scenario's replies
    std::string faults;
    CheckResult result;
    std::vector<int64_t> sizes;  // of the kept reply's products
    size_t heads;                // size queries made; when the check fails, at most (a few run at once
                                 // and those still open are cancelled)
  };
  const std::string three = Prod("KALEMO_CENTER", "1.0.6", file("c.bin")) +
                            Prod("KALEMO_READER", "1.4.3", file("r.bin")) +
                            Prod("VOICE_LIRAE", "1.1", file("v.bin"));
  const Case cases[] = {
      {"offers", Json(UpdateReply(three)), "{}", CheckResult::UpdatesAvailable, {3000, 2000, 1500}, 3},
      {"nothing new", Json(UpdateReply("")), "{}", CheckResult::NoUpdates, {}, 0},
      {"error document",
       Json("<error errno=\"17\" errmessage=\"Down &lt;for&gt; maintenance\"/>"),
       "{}",
       CheckResult::ServiceError,
       {},
       0},
      {"malformed", Json("<update protocol=\"1.0\"><products>"), "{}", CheckResult::Failed, {}, 0},
      {"unknown root",
       Json("<Update protocol=\"1.0\"><products/></Update>"),
       "{}",
       CheckResult::Failed,
       {},
       0},
      {"empty body", Json(""), "{}", CheckResult::Failed, {}, 0},
      {"missing required item",
       Json(UpdateReply("<prod label=\"A\" version=\"1\"/>")),
       "{}",
       CheckResult::Failed,
       {},
       0},
      {"second file without length",
       Json(UpdateReply(three)),
       "{\"r.bin\": \"nolength\"}",
       CheckResult::Failed,
       {},
       3},
      {"second file missing", Json(UpdateReply(three)), "{\"r.bin\": \"404\"}", CheckResult::Failed, {}, 3},
  };
  create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.setScenario("{\"updates\": [" + c.updates + "], \"faults\": " + c.faults + "}");
    const size_t headsBefore = service_.requests("HEAD", "/service/files/").size();
    EXPECT_EQ(check(), c.result);
    EXPECT_EQ(communicator_->checkState(), CheckState::Finished);
    const auto reply = lastReply();
    const bool kept = c.result == CheckResult::UpdatesAvailable || c.result == CheckResult::ServiceError;
    ASSERT_EQ(reply != nullptr, kept);
    if (c.result == CheckResult::ServiceError) {
      EXPECT_EQ(reply->errorNumber(), 17);
      EXPECT_EQ(reply->errorMessage(), u"Down <for> maintenance");
    }
    std::vector<int64_t> sizes;
    if (reply)
      for (const auto& p : reply->products()) sizes.push_back(p->size());
    EXPECT_EQ(sizes, c.sizes);
    const size_t heads = service_.requests("HEAD", "/service/files/").size() - headsBefore;
    if (c.result == CheckResult::UpdatesAvailable || c.heads == 0) {
      EXPECT_EQ(heads, c.heads);
    } else {
      EXPECT_GE(heads, 1u);
      EXPECT_LE(heads, c.heads);
      // A cancelled query may still reach the service a moment later.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  const auto gets = service_.requests("GET", "/service/update");
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(gets[0].path,
            "/service/update?lang=en&protocol=1.0&PROD-KALEMO_CENTER=1.0.5&PROD-KALEMO_READER=1.4.2&AU=0");
  EXPECT_EQ(gets[0].agent, "KalemoCenter/1.0.5 (test)");
  EXPECT_EQ(service_.requests("HEAD", "/service/files/")[0].agent, "KalemoCenter/1.0.5 (test)");
}

// The stalled service answers after 30 s, with no updates: the stall rule
// (2 s of silence) ends the check as a connection problem long before.
TEST_F(CommunicatorTest, ConnectionProblemsEndTheCheckAndReleaseItsToken) {
  struct Case {
    const char* name;
    std::string scenario;
    bool trusted;
  };
  const Case cases[] = {
      {"untrusted certificate", "{\"updates\": [" + Json(UpdateReply("")) + "]}", false},
      {"service missing", "{}", true},
      {"stalled service", "{\"updates\": [{\"body\": " + Json(UpdateReply("")) + ", \"stall\": 30}]}", true},
  };
  create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.setScenario(c.scenario);
    DownloadSettings settings = FileDownloadTask::settings();
    settings.caFile = c.trusted ? service_.caFile() : "";
    FileDownloadTask::setSettings(settings);
    const int before = checks_;
    communicator_->startCheck(UpdateCheckFeedbackMode::Invasive);
    EXPECT_EQ(communicator_->checkState(), CheckState::Checking);
    EXPECT_FALSE(token_.expired()) << "a running check keeps the program alive";
    ASSERT_TRUE(WaitFor([&] { return checks_ > before; }));
    EXPECT_EQ(lastResult(), CheckResult::ConnectionProblem);
    EXPECT_EQ(communicator_->checkState(), CheckState::ConnectionFailed);
    EXPECT_TRUE(token_.expired());
  }
}

TEST_F(CommunicatorTest, ALouderStartJoinsTheRunningCheck) {
  service_.setScenario("{\"updates\": [{\"body\": " + Json(UpdateReply("")) + ", \"stall\": 1}]}");
  create();
  std::atomic<int> changes{0};
  communicator_->stateChanged.connect([&] { ++changes; });
  communicator_->startCheck(UpdateCheckFeedbackMode::NonInvasive);
  communicator_->startCheck(UpdateCheckFeedbackMode::Invasive);
  communicator_->startCheck(UpdateCheckFeedbackMode::NonInvasive);
  ASSERT_TRUE(WaitFor([&] { return checks_ == 1; }));
  int mode = 0;
  CheckResult result;
  std::shared_ptr<ServiceUpdate> reply;
  communicator_->lastCheck(mode, result, reply);
  EXPECT_EQ(mode, static_cast<int>(UpdateCheckFeedbackMode::Invasive));
  EXPECT_EQ(result, CheckResult::NoUpdates);
  EXPECT_EQ(reply, nullptr);
  const auto gets = service_.requests("GET", "/service/update");
  ASSERT_EQ(gets.size(), 1u) << "no second request";
  EXPECT_NE(gets[0].path.find("&AU=1"), std::string::npos) << "sent as the automatic check it began as";
  EXPECT_EQ(changes, 2) << "one on the start, one on completion";
}

TEST_F(CommunicatorTest, ApprovalsDriveDownloadsAndTheInstallState) {
  offer(Prod("KALEMO_READER", "1.4.3", file("r.bin")) + Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  // Nothing to approve before a check found updates.
  communicator_->approveAllUpdates(true);
  EXPECT_TRUE(communicator_->contract()->entries().empty());
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);

  communicator_->registerOfferedUpdates();
  ASSERT_EQ(communicator_->contract()->entries().size(), 2u);
  EXPECT_FALSE(communicator_->contract()->entries()[0]->isApprovedForDownload());
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);

  // A partial file of an earlier try, and a label nobody offers.
  ASSERT_TRUE(communicator_->downloadManager()->ensureFolder());
  const std::string partial = work_ / "Downloads/KCD77.TMP";
  plat::test::WriteFileBytes(partial, "part");
  communicator_->approveUpdates({{u"KALEMO_READER", false}, {u"NOT_OFFERED", true}, {u"VOICE_LIRAE", false}});
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);
  EXPECT_FALSE(communicator_->contract()->contains(u"NOT_OFFERED"));
  EXPECT_FALSE(std::filesystem::exists(partial)) << "withdrawn approvals clear the downloads folder";

  communicator_->approveUpdates({{u"VOICE_LIRAE", true}});
  EXPECT_EQ(communicator_->installState(), InstallState::Downloading);
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  const auto voice = communicator_->contract()->find(u"VOICE_LIRAE");
  EXPECT_TRUE(voice->isDownloaded());
  EXPECT_EQ(plat::test::ReadFileBytes(plat::U16ToUtf8(voice->destinationFilePath())), voice_);
  EXPECT_FALSE(communicator_->contract()->find(u"KALEMO_READER")->isApprovedForDownload());
  EXPECT_NE(contractText().find("ProductName=\"VOICE_LIRAE\""), std::string::npos);
  EXPECT_NE(contractText().find("IsDownloaded=\"True\""), std::string::npos);

  // Approving a downloaded entry again fetches nothing; a failing download
  // keeps the state at Downloading.
  service_.setScenario("{\"faults\": {\"r.bin\": \"404\"}}");
  const size_t gets = service_.requests("GET", "/service/files/").size();
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return service_.requests("GET", "/service/files/").size() == gets + 1; }));
  EXPECT_EQ(service_.requests("GET", "/service/files/").back().path, "/service/files/r.bin");
  ASSERT_TRUE(WaitFor([&] {
    const auto d = communicator_->downloadManager()->snapshot();
    return !d.empty() && d.back()->state() == DownloadState::Failed;
  }));
  EXPECT_EQ(communicator_->installState(), InstallState::Downloading);
  EXPECT_FALSE(communicator_->contract()->find(u"KALEMO_READER")->isDownloaded());
  communicator_->approveAllUpdates(false);
  EXPECT_EQ(communicator_->installState(), InstallState::Downloading) << "declining all changes nothing";
  communicator_->executeUpdates();
  EXPECT_EQ(communicator_->installState(), InstallState::Downloading) << "not ready: nothing is installed";
}

TEST_F(CommunicatorTest, TheHandOffResetsEvenWithoutALauncher) {
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  const int before = checks_;
  communicator_->executeUpdates();
  communicator_->executeUpdates();
  ASSERT_TRUE(WaitFor([&] { return checks_ > before; }));
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);
  EXPECT_TRUE(communicator_->contract()->entries().empty());
  EXPECT_TRUE(std::filesystem::is_empty(work_ / "Downloads"));
  EXPECT_EQ(contractText(), "<UpdateContract />\n");
  const auto gets = service_.requests("GET", "/service/update");
  ASSERT_EQ(gets.size(), 2u) << "one new check, also after the second executeUpdates";
  EXPECT_NE(gets[1].path.find("&AU=1"), std::string::npos);
}

// Closing while a check or a download waits on a silent service: the
// transfer is cancelled and its thread waited for; nothing is reported
// afterwards and nothing holds the client any more. A partly fetched
// installer stays for a later resume. The service stays silent, and the
// stall rule waits, for longer than the close waits for the transfers: only
// the cancel ends them in time.
TEST_F(CommunicatorTest, CloseEndsTransfersThatWaitOnASilentService) {
  DownloadSettings settings = FileDownloadTask::settings();
  settings.stallSeconds = 2 * plat::test::kEventDeadline.count();
  FileDownloadTask::setSettings(settings);
  for (const bool downloading : {false, true}) {
    SCOPED_TRACE(downloading ? "a download" : "a check");
    create();
    std::atomic<int> changes{0};
    if (downloading) {
      service_.setScenario("{\"updates\": [" +
                           Json(UpdateReply(Prod("KALEMO_READER", "1.4.3", file("r.bin")))) +
                           "], \"faults\": {\"r.bin\": \"stall\"}}");
      ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
      communicator_->approveAllUpdates(true);
      ASSERT_TRUE(WaitFor([&] {
        int64_t received = 0, total = 0;
        communicator_->downloadManager()->totals(received, total);
        return received >= 100;
      }));
    } else {
      service_.setScenario("{\"updates\": [{\"body\": " + Json(UpdateReply("")) + ", \"stall\": 600}]}");
      communicator_->startCheck(UpdateCheckFeedbackMode::Invasive);
      ASSERT_TRUE(WaitFor([&] { return !service_.requests("GET", "/service/update").empty(); }));
    }
    communicator_->stateChanged.connect([&changes] { ++changes; });
    const int checks = checks_;
    EXPECT_TRUE(communicator_->close(plat::test::kEventDeadline)) << "a transfer was not cancelled";
    EXPECT_TRUE(token_.expired()) << "the check's token is given back";
    EXPECT_EQ(checks_, checks);
    EXPECT_EQ(changes, 0);
    if (downloading) {
      const auto entry = communicator_->contract()->find(u"KALEMO_READER");
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->isApprovedForDownload());
      EXPECT_EQ(plat::test::ReadFileBytes(plat::U16ToUtf8(entry->destinationFilePath())),
                reader_.substr(0, 100));
    }
    // Nothing starts once closed.
    const size_t requests = service_.requests().size();
    communicator_->startCheck(UpdateCheckFeedbackMode::Invasive);
    communicator_->approveAllUpdates(true);
    communicator_->executeUpdates();
    EXPECT_FALSE(communicator_->downloadManager()->isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(service_.requests().size(), requests);
    std::weak_ptr<ServerCommunicator> client = communicator_;
    communicator_.reset();
    EXPECT_TRUE(client.expired()) << "no thread holds the closed client";
    service_.setScenario("{}");
  }
}

TEST_F(CommunicatorTest, TheContractFileSurvivesRestartsAndBadFilesGiveAnEmptyOne) {
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  const std::string saved = contractText();
  communicator_.reset();

  create();
  ASSERT_EQ(communicator_->contract()->entries().size(), 1u);
  // The entry survives; the approval belonged to the run that made it, and
  // its installer goes with it.
  const auto kept = communicator_->contract()->entries()[0];
  EXPECT_EQ(kept->productName(), u"VOICE_LIRAE");
  EXPECT_FALSE(kept->isApprovedForDownload());
  EXPECT_FALSE(kept->isDownloaded());
  EXPECT_EQ(kept->destinationFilePath(), u"");
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);

  const std::string path = work_ / "ProductUpdateContract.xml";
  for (const std::string& bad : {std::string(""), std::string("<UpdateContract><Product/>"),
                                 std::string("<UpdateContract><Product a=\"1\"/></UpdateContract>")}) {
    SCOPED_TRACE(bad);
    plat::test::WriteFileBytes(path, bad);
    communicator_ = ServerCommunicator::create(environment());
    EXPECT_TRUE(communicator_->contract()->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(plat::test::ReadFileBytes(path + kDamagedContractSuffix), bad) << "set aside as damaged";
  }
  std::filesystem::remove(path + kDamagedContractSuffix);

  // A contract planted as a link, or a folder or a pipe in its place, is
  // neither read nor written through, and the log says so.
  const std::string target = work_ / "target.xml";
  plat::test::WriteFileBytes(target, saved);
  const std::function<void()> plants[] = {
      [&] { std::filesystem::create_symlink(target, path); },
      [&] { std::filesystem::create_directory(path); },
      [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
  };
  for (const auto& plant : plants) {
    std::filesystem::remove(path);
    plant();
    plat::test::LogCapture log;
    communicator_ = ServerCommunicator::create(environment());
    EXPECT_TRUE(communicator_->contract()->entries().empty());
    EXPECT_EQ(
        log.Lines("update: the contract file " + path + " is no plain file: it is neither read nor written")
            .size(),
        1u)
        << log.Text();
    EXPECT_FALSE(communicator_->saveContract());
    EXPECT_EQ(plat::test::ReadFileBytes(target), saved);
  }
  std::filesystem::remove(path);
}

// Automatic checks on the GUI thread's timers, driven by the platform's
// replaceable clock.
class AutomaticChecks : public CommunicatorTest {
 protected:
  void SetUp() override {
    CommunicatorTest::SetUp();
    plat::SetMessageClock(clock_);
    SetTimerWindow(window_.hwnd());
    service_.setScenario("{\"updates\": [" + Json(UpdateReply(Prod("VOICE_LIRAE", "1.1", file("v.bin")))) +
                         "]}");
  }
  void TearDown() override {
    CommunicatorTest::TearDown();
    communicator_.reset();
    SetTimerWindow(nullptr);
    plat::SetMessageClock(nullptr);
  }

  void createOnLoop(int firstDelaySeconds) {
    UpdateClientEnvironment env = environment();
    env.guiThread = &loop_;
    env.firstCheckDelaySeconds = firstDelaySeconds;
    env.checkIntervalSeconds = 60;
    communicator_ = test::CountingChecks(env, checks_);
  }

  // Moves the clock on and runs what became due on this (the GUI) thread.
  void pass(uint64_t ms) {
    plat::PumpWaitingMessages();
    clock_->Advance(ms);
    plat::PumpWaitingMessages();
  }

  size_t requests() const { return service_.requests("GET", "/service/update").size(); }

  std::shared_ptr<plat::ManualClock> clock_ = std::make_shared<plat::ManualClock>();
  MessageLoop loop_;
  plat::MsgWindow window_{plat::DefWindowProc};
};

TEST_F(AutomaticChecks, AnOverdueFirstCheckStartsWithinTenMilliseconds) {
  createOnLoop(0);
  communicator_->setAutoCheckEnabled(true);
  pass(9);
  EXPECT_EQ(communicator_->checkState(), CheckState::NotStarted);
  pass(1);
  EXPECT_EQ(communicator_->checkState(), CheckState::Checking);
  ASSERT_TRUE(WaitFor([&] { return checks_ == 1; }));
  ASSERT_EQ(requests(), 1u);
  EXPECT_NE(service_.requests("GET", "/service/update")[0].path.find("&AU=1"), std::string::npos);
  int mode = 0;
  CheckResult result;
  std::shared_ptr<ServiceUpdate> reply;
  communicator_->lastCheck(mode, result, reply);
  EXPECT_EQ(mode, static_cast<int>(UpdateCheckFeedbackMode::NonInvasive));

  // The next one an interval after the last start.
  pass(59000);
  EXPECT_EQ(requests(), 1u);
  pass(1000);
  ASSERT_TRUE(WaitFor([&] { return checks_ == 2; }));
  EXPECT_EQ(requests(), 2u);
}

TEST_F(AutomaticChecks, NoTimerChecksWhileSwitchedOffOrWhileUpdatesAreUnderWay) {
  createOnLoop(0);
  pass(5000);
  EXPECT_EQ(requests(), 0u) << "switched off";
  EXPECT_EQ(check(), CheckResult::UpdatesAvailable) << "asked for, a check still runs";

  communicator_->setAutoCheckEnabled(true);
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  pass(120000);
  EXPECT_EQ(requests(), 1u) << "downloads and installations stop the timer";

  // Withdrawing every approval returns to Idle and schedules again.
  communicator_->approveUpdates({{u"VOICE_LIRAE", false}});
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);
  pass(10);
  ASSERT_TRUE(WaitFor([&] { return checks_ == 2; }));
  EXPECT_EQ(requests(), 2u);
}

// The update service turned hostile: replies without end, too slow, with very many products,
// installers over plain http or larger than announced, an approval left from an earlier run.
// Each check or download ends at its bound and says why; the client goes on.
class HostileUpdateService : public CommunicatorTest {
 protected:
  // The names of the files set aside as damaged in the work folder.
  std::vector<std::string> damagedFiles() const {
    std::vector<std::string> kept;
    for (const auto& file : std::filesystem::directory_iterator(work_.path()))
      if (file.path().filename().string().find(kDamagedContractSuffix) != std::string::npos)
        kept.push_back(file.path().filename().string());
    return kept;
  }
  void create(int deadlineSeconds = kCheckDeadlineSeconds) {
    UpdateClientEnvironment env = environment();
    env.checkDeadlineSeconds = deadlineSeconds;
    communicator_ = test::CountingChecks(env, checks_);
  }
  // The check's result and why it failed.
  std::pair<CheckResult, CheckFailure> checked() {
    const CheckResult result = check();
    return {result, communicator_->lastCheckFailure()};
  }
  plat::test::ScopedMemoryLimit memory_;
};

// Only the bound of a reply in memory fails a check as too large: a check
// that read on until the service stopped (after 300 MiB or a minute) would
// fail otherwise, or break the test's memory limit.
TEST_F(HostileUpdateService, AnEndlessReplyFailsTheCheckAndTheClientGoesOn) {
  service_.setScenario("{\"updates\": [{\"endless\": true}, " + Json(UpdateReply("")) + "]}");
  create();
  EXPECT_EQ(checked(), std::make_pair(CheckResult::Failed, CheckFailure::ReplyTooLarge));
  EXPECT_EQ(lastReply(), nullptr);
  EXPECT_EQ(communicator_->checkState(), CheckState::Finished);
  EXPECT_TRUE(token_.expired()) << "the check let go of its token";
  EXPECT_EQ(checked(), std::make_pair(CheckResult::NoUpdates, CheckFailure::None)) << "the next check works";
}

// The reply comes a byte every 0.2 s, whole (with no updates) after 10 s,
// and never stalls: only the check's deadline fails it as too slow.
TEST_F(HostileUpdateService, ATricklingReplyFailsTheCheckAtItsDeadline) {
  service_.setScenario("{\"updates\": [{\"trickle\": " + Json(UpdateReply("")) + "}]}");
  create(2);
  EXPECT_EQ(checked(), std::make_pair(CheckResult::ConnectionProblem, CheckFailure::TooSlow));
  EXPECT_EQ(communicator_->checkState(), CheckState::ConnectionFailed);
  EXPECT_TRUE(token_.expired());
}

TEST_F(HostileUpdateService, ARepliesProductsAreCappedAndMeasuredAFewAtATime) {
  // 200 products whose size answers come slowly: 64 are taken, and measured a few at a time,
  // never one after another (64 x 0.25 s) nor all at once.
  service_.setScenario(
      "{\"updates\": [{\"many\": 200, \"file\": \"v.bin\"}], \"faults\": {\"v.bin\": \"slowhead\"}}");
  create();
  std::shared_ptr<ServiceUpdate> reply;
  EXPECT_EQ(test::FinishedCheck(*communicator_, checks_, UpdateCheckFeedbackMode::Invasive, &reply),
            CheckResult::UpdatesAvailable);
  EXPECT_GE(service_.mostSlowHeadsAtOnce(), 2) << "the size queries overlap";
  EXPECT_LE(service_.mostSlowHeadsAtOnce(), int(kSizeQueriesAtOnce));
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->products().size(), kMaxOfferedProducts);
  EXPECT_EQ(reply->productsLeftOut(), 200 - kMaxOfferedProducts);
  for (const auto& product : reply->products()) EXPECT_EQ(product->size(), 1500);
  EXPECT_EQ(service_.requests("HEAD", "/service/files/").size(), kMaxOfferedProducts);

  // A reply of 400,000 products is past the bound of what is kept: no size is asked for. (The
  // service takes a while to write it: no stall is taken for the end here.)
  DownloadSettings patient = FileDownloadTask::settings();
  patient.stallSeconds = 60;
  FileDownloadTask::setSettings(patient);
  service_.setScenario("{\"updates\": [{\"many\": 400000, \"file\": \"v.bin\"}]}");
  EXPECT_EQ(checked(), std::make_pair(CheckResult::Failed, CheckFailure::ReplyTooLarge));
  EXPECT_EQ(service_.requests("HEAD", "/service/files/").size(), kMaxOfferedProducts);
}

// The service answers none of the size queries (it holds each one open for a minute) and the
// stall rule waits longer than the test: only the check's deadline ends them. That deadline
// counts from the check's start, so the reply has to come before it: where it does not (a
// machine too slow for the deadline, or the deadline passed before a query reached the service),
// the check is made again with a deadline twice as long. Each round's installer has a name of its
// own, so that a query of an earlier round reaching the service late is not counted.
TEST_F(HostileUpdateService, SizeQueriesEndAtTheChecksDeadline) {
  DownloadSettings patient = FileDownloadTask::settings();
  patient.stallSeconds = 2 * plat::test::kEventDeadline.count();
  FileDownloadTask::setSettings(patient);
  bool queried = false;
  for (int deadline = 2; deadline <= 32 && !queried; deadline *= 2) {
    SCOPED_TRACE(deadline);
    const std::string installer = "silent" + std::to_string(deadline);
    service_.setScenario("{\"updates\": [{\"many\": 64, \"file\": \"" + installer + "\"}], \"faults\": {\"" +
                         installer + "\": \"silenthead\"}}");
    if (communicator_) test::EndClient(*communicator_);
    create(deadline);
    const auto [result, failure] = checked();
    EXPECT_EQ(failure, CheckFailure::TooSlow);
    EXPECT_EQ(lastReply(), nullptr);
    const size_t asked = service_.requests("HEAD", "/service/files/" + installer).size();
    if (asked == 0) continue;
    queried = true;
    EXPECT_EQ(result, CheckResult::Failed) << "the reply came, the sizes never did";
    EXPECT_LE(asked, kSizeQueriesAtOnce) << "none was answered: none followed the first few";
  }
  EXPECT_TRUE(queried) << "no check had its reply before its deadline";
}

TEST_F(HostileUpdateService, InstallersOverPlainHttpOrRedirectedThereAreRefused) {
  plat::test::ScratchFolder plainFolder;
  plat::test::LocalHttpsServer plain(plainFolder.path(), true);
  plain.Put("/v.bin", voice_);
  struct Case {
    const char* what;
    std::string file;
    std::string faults;
  };
  const Case cases[] = {
      {"plain address", plain.Url("/v.bin"), "{}"},
      {"redirected to plain http", file("v.bin"), "{\"v.bin\": \"to-plain\"}"},
  };
  create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_.setScenario("{\"updates\": [" + Json(UpdateReply(Prod("VOICE_LIRAE", "1.1", c.file))) +
                         "], \"faults\": " + c.faults + ", \"plain\": " + Json(plain.Url("")) + "}");
    EXPECT_EQ(checked(), std::make_pair(CheckResult::Failed, CheckFailure::InsecureInstaller));
    communicator_->approveAllUpdates(true);
    EXPECT_EQ(communicator_->installState(), InstallState::Idle) << "nothing to approve";
  }
  EXPECT_EQ(plain.Requests(), "") << "nothing asked over plain http";
}

TEST_F(HostileUpdateService, AnInstallerLargerThanAnnouncedIsStoppedRemovedAndShown) {
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  // The service measured it at its size; the download then sends without end.
  service_.setScenario("{\"faults\": {\"v.bin\": \"larger\"}}");
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return !communicator_->downloadProblems().empty(); }));
  const auto problems = communicator_->downloadProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].label, u"VOICE_LIRAE");
  EXPECT_EQ(problems[0].failure, DownloadFailure::TooLarge);
  EXPECT_EQ(communicator_->installState(), InstallState::Downloading);
  EXPECT_TRUE(std::filesystem::is_empty(work_ / "Downloads")) << "nothing of it is kept";

  // Tried again once the service is sound, it comes whole; cancelled, everything goes.
  service_.setScenario("{}");
  communicator_->retryDownloads();
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  EXPECT_TRUE(communicator_->downloadProblems().empty());
  communicator_->cancelDownloads();
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);
  EXPECT_TRUE(std::filesystem::is_empty(work_ / "Downloads"));
  EXPECT_FALSE(communicator_->contract()->find(u"VOICE_LIRAE")->isApprovedForDownload());

  // A download whose server has gone silent is cancelled at once: the
  // silence, and the stall rule, last longer than the test waits, so the
  // cancel neither waits for the server nor leaves the transfer to them.
  DownloadSettings patient = FileDownloadTask::settings();
  patient.stallSeconds = 2 * plat::test::kEventDeadline.count();
  FileDownloadTask::setSettings(patient);
  // A stopped download goes back to the queue as it ends.
  std::atomic<int> stopped{0};
  const boost::signals2::scoped_connection counting = communicator_->downloadManager()->finished.connect(
      [&stopped](const std::shared_ptr<DownloadedProduct>& product) {
        if (product->state() == DownloadState::Queued) ++stopped;
      });
  service_.setScenario("{\"faults\": {\"v.bin\": \"stall\"}}");
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] {
    int64_t received = 0, total = 0;
    communicator_->downloadManager()->totals(received, total);
    return received > 0;
  }));
  communicator_->cancelDownloads();
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);
  ASSERT_TRUE(WaitFor([&] { return stopped > 0; })) << "the cancelled transfer did not end";
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_empty(work_ / "Downloads"); }));
  patient.stallSeconds = 2;
  FileDownloadTask::setSettings(patient);

  // An installer announced larger than any installer may be fails the check.
  service_.setScenario("{\"updates\": [" + Json(UpdateReply(Prod("VOICE_LIRAE", "1.1", file("v.bin")))) +
                       "], \"faults\": {\"v.bin\": \"huge\"}}");
  EXPECT_EQ(checked(), std::make_pair(CheckResult::Failed, CheckFailure::InstallerTooLarge));
}

TEST_F(HostileUpdateService, AnApprovalLeftFromAnEarlierRunIsDroppedAndBlocksNothing) {
  // An earlier run approved a reader update that is no longer offered, and left a voice marked
  // downloaded.
  std::filesystem::create_directories(work_ / "Downloads");
  chmod((work_ / "Downloads").c_str(), 0700);
  plat::test::WriteFileBytes(work_ / "Downloads/KCD5.TMP", voice_);
  plat::test::WriteFileBytes(
      work_ / "ProductUpdateContract.xml",
      "<UpdateContract><Product DestinationFilePath=\"\" IsApprovedForDownload=\"True\" "
      "IsDownloaded=\"False\" "
      "ProductName=\"KALEMO_READER\" ProductVersion=\"1.4.9\" SourceUrl=\"" +
          file("r.bin") +
          "\"/>"
          "<Product DestinationFilePath=\"" +
          work_ / "Downloads/KCD5.TMP" +
          "\" IsApprovedForDownload=\"True\" "
          "IsDownloaded=\"True\" ProductName=\"VOICE_LIRAE\" ProductVersion=\"1.1\" SourceUrl=\"" +
          file("v.bin") + "\"/></UpdateContract>");
  plat::test::LogCapture log;
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  EXPECT_EQ(log.Lines("update: 2 approvals left from an earlier run are dropped: KALEMO_READER 1.4.9, "
                      "VOICE_LIRAE 1.1.0")
                .size(),
            1u)
      << log.Text();
  for (const auto& entry : communicator_->contract()->entries()) {
    EXPECT_FALSE(entry->isApprovedForDownload());
    EXPECT_FALSE(entry->isDownloaded());
  }
  // Dropped in the file too, and what they downloaded is gone: a restart
  // now finds nothing approved and no installer left.
  const std::string saved = contractText();
  EXPECT_EQ(saved.find("=\"True\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("ProductName=\"VOICE_LIRAE\""), std::string::npos) << saved;
  EXPECT_TRUE(std::filesystem::is_empty(work_ / "Downloads"));
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveUpdates({{u"VOICE_LIRAE", true}});
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }))
      << "the stale approval held the state at Downloading";
  // The voice's file was checked as a new download: the service was asked for it.
  EXPECT_FALSE(service_.requests("GET", "/service/files/v.bin").empty());
}

// The files of the downloads folder.
size_t FilesIn(const std::string& folder) {
  std::error_code error;
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder, error),
                                           std::filesystem::directory_iterator()));
}

// A download breaks off; the service then offers the same version at another address, and the old
// one no longer serves. Whether the user tries again, cancels and approves anew or restarts and
// approves, the next attempt takes the new address and starts its file afresh; the old address is
// not asked again (every attempt used to ask it, until a higher version came).
TEST_F(HostileUpdateService, AfterAFailedDownloadTheAddressOfferedNowIsTaken) {
  service_.putFile("v2.bin", voice_);
  for (const std::string way : {"try again", "cancel", "restart"}) {
    SCOPED_TRACE(way);
    if (communicator_) test::EndClient(*communicator_);
    communicator_.reset();
    std::filesystem::remove_all(work_ / "Downloads");
    std::filesystem::remove(work_ / "ProductUpdateContract.xml");
    service_.setScenario("{\"updates\": [" + Json(UpdateReply(Prod("VOICE_LIRAE", "1.1", file("v.bin")))) +
                         "], \"faults\": {\"v.bin\": \"short\"}}");
    create();
    ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
    communicator_->approveAllUpdates(true);
    ASSERT_TRUE(WaitFor([&] { return !communicator_->downloadProblems().empty(); }));
    EXPECT_EQ(FilesIn(work_ / "Downloads"), 0u) << "nothing of the broken download is kept";

    service_.setScenario("{\"updates\": [" + Json(UpdateReply(Prod("VOICE_LIRAE", "1.1", file("v2.bin")))) +
                         "], \"faults\": {\"v.bin\": \"404\"}}");
    const auto oldAsked = [&] {
      return service_.requests("GET", "/service/files/v.bin").size() +
             service_.requests("HEAD", "/service/files/v.bin").size();
    };
    const size_t asked = oldAsked();
    const size_t newAsked = service_.requests("GET", "/service/files/v2.bin").size();
    if (way == "cancel") communicator_->cancelDownloads();
    if (way == "restart") {
      test::EndClient(*communicator_);
      create();
    }
    ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
    if (way == "try again")
      communicator_->retryDownloads();
    else
      communicator_->approveAllUpdates(true);
    ASSERT_TRUE(WaitFor([&] {
      return communicator_->installState() == InstallState::ReadyToInstall ||
             !communicator_->downloadProblems().empty();
    }));
    EXPECT_EQ(communicator_->installState(), InstallState::ReadyToInstall);
    EXPECT_EQ(oldAsked(), asked) << "the old address was asked again";
    const auto gets = service_.requests("GET", "/service/files/v2.bin");
    EXPECT_EQ(gets.size(), newAsked + 1) << "asked once at the new address";
    if (gets.size() > newAsked) {
      EXPECT_EQ(gets.back().range, "") << "started afresh";
    }
    const auto entry = communicator_->contract()->find(u"VOICE_LIRAE");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sourceUrl(), service_.wideUrl("/service/files/v2.bin"));
    EXPECT_TRUE(plat::test::ReadFileBytes(plat::U16ToUtf8(entry->destinationFilePath())) == voice_);
    EXPECT_EQ(FilesIn(work_ / "Downloads"), 1u);
  }
}

// A server that breaks every download off and answers every range request with the whole file:
// each Try again fails again, and the downloads folder never holds more than the product's one
// file (every attempt used to leave its part behind: four after three retries).
TEST_F(HostileUpdateService, RetriesAgainstAServerThatIgnoresRangesLeaveNoPartsBehind) {
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  service_.setScenario("{\"faults\": {\"v.bin\": \"cut\"}}");
  const auto failedAttempts = [&] {
    size_t failed = 0;
    for (const auto& download : communicator_->downloadManager()->snapshot())
      if (download->state() == DownloadState::Failed) ++failed;
    return failed;
  };
  communicator_->approveAllUpdates(true);
  for (size_t attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(WaitFor([&] { return failedAttempts() == attempt; }));
    EXPECT_LE(FilesIn(work_ / "Downloads"), 1u);
    if (attempt < 4) communicator_->retryDownloads();
  }
  EXPECT_GE(service_.requests("GET", "/service/files/v.bin").size(), 4u);
  service_.setScenario("{}");
  communicator_->retryDownloads();
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  EXPECT_EQ(FilesIn(work_ / "Downloads"), 1u);
  EXPECT_EQ(plat::test::ReadFileBytes(
                plat::U16ToUtf8(communicator_->contract()->find(u"VOICE_LIRAE")->destinationFilePath())),
            voice_);
}

// A work folder and downloads folder of the user's own, left open to others (mode 0755): they
// are closed (0700) and the download comes; every download used to fail for good with "The file
// could not be written".
TEST_F(HostileUpdateService, AWorkFolderOfTheUsersOwnOpenToOthersIsClosedAndUsed) {
  std::filesystem::create_directories(work_ / "Downloads");
  for (const std::string& folder : {work_.path(), work_ / "Downloads"}) chmod(folder.c_str(), 0755);
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] {
    return communicator_->installState() == InstallState::ReadyToInstall ||
           !communicator_->downloadProblems().empty();
  }));
  EXPECT_EQ(communicator_->installState(), InstallState::ReadyToInstall);
  for (const std::string& folder : {work_.path(), work_ / "Downloads"}) {
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

// The work folder is a link to a private folder of the user's that holds a contract with an entry:
// the contract is not read through the link, as none is written through it; downloads go nowhere
// there either, and the log names the link.
TEST_F(HostileUpdateService, NoContractIsReadOrWrittenThroughALinkedWorkFolder) {
  const std::string real = work_ / "real";
  std::filesystem::create_directory(real);
  chmod(real.c_str(), 0700);
  const std::string planted =
      "<UpdateContract><Product DestinationFilePath=\"\" IsApprovedForDownload=\"False\" "
      "IsDownloaded=\"False\" ProductName=\"VOICE_LIRAE\" ProductVersion=\"1.1\" SourceUrl=\"" +
      file("v.bin") + "\"/></UpdateContract>";
  plat::test::WriteFileBytes(real + "/ProductUpdateContract.xml", planted);
  const std::string link = work_ / "linked";
  std::filesystem::create_directory_symlink(real, link);
  UpdateClientEnvironment env = environment();
  env.workFolder = plat::Utf8ToU16(link + "/");
  plat::test::LogCapture log;
  communicator_ = test::CountingChecks(env, checks_);
  EXPECT_TRUE(communicator_->contract()->entries().empty()) << "read through the link";
  EXPECT_EQ(log.Lines("update: the folder " + link + " is refused: it is a symbolic link").size(), 1u)
      << log.Text();
  EXPECT_FALSE(communicator_->saveContract());
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return !communicator_->downloadProblems().empty(); }));
  EXPECT_EQ(communicator_->downloadProblems()[0].failure, DownloadFailure::FileError);
  EXPECT_EQ(plat::test::ReadFileBytes(real + "/ProductUpdateContract.xml"), planted);
  EXPECT_FALSE(std::filesystem::exists(real + "/Downloads"));
}

// A contract file of 1.5 GB (sparse: it takes no room) is not read: it is set aside as damaged at
// once, the client starts with an empty contract and saves a real one at the next approval (the
// start used to take many seconds and gigabytes).
TEST_F(HostileUpdateService, AHugeContractFileIsSetAsideAndTheClientGoesOn) {
  const std::string path = work_ / "ProductUpdateContract.xml";
  const int64_t size = 1536LL * 1024 * 1024;
  plat::test::WriteFileBytes(path, "<UpdateContract>");
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  plat::test::LogCapture log;
  const int64_t readBefore = WholeFileBytesRead();
  const double seconds = plat::test::ThreadCpuSeconds([&] { create(); });
  EXPECT_LT(WholeFileBytesRead() - readBefore, kMaxContractBytes) << "bytes read: the huge file is not";
  plat::test::ExpectSecondsBackstop(seconds, 0.5, "the client's start");
  EXPECT_TRUE(communicator_->contract()->entries().empty());
  const std::string aside = path + kDamagedContractSuffix;
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(std::filesystem::exists(aside));
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(aside)), size);
  EXPECT_EQ(log.Lines("update: the contract file " + path + " of " + std::to_string(size) +
                      " bytes is no contract: set aside as " + aside)
                .size(),
            1u)
      << log.Text();
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  EXPECT_NE(contractText().find("ProductName=\"VOICE_LIRAE\""), std::string::npos);
  std::filesystem::remove(aside);
}

// Two damaged contracts in a row (each too large to be one): the second set aside replaces the
// first, so one damaged file is kept, the latest (they used to pile up as ".damaged-2", "-3" ...).
TEST_F(HostileUpdateService, ADamagedContractSetAsideReplacesTheOneBefore) {
  const std::string path = work_ / "ProductUpdateContract.xml";
  const std::string aside = path + kDamagedContractSuffix;
  for (const int64_t size : {kMaxContractBytes + 1, kMaxContractBytes + 2}) {
    SCOPED_TRACE(size);
    plat::test::WriteFileBytes(path, "<UpdateContract>");
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    if (communicator_) test::EndClient(*communicator_);
    create();
    EXPECT_TRUE(communicator_->contract()->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(aside)), size) << "the latest is kept";
  }
  EXPECT_EQ(damagedFiles(),
            std::vector<std::string>{"ProductUpdateContract.xml" + std::string(kDamagedContractSuffix)});
}

// A contract file under the size bound that fails to read, each way it can: cut in the middle
// (half of a contract of 18,000 entries), no XML at all, another root, an entry that does not
// read, a file that cannot be read. Each is set aside as the one damaged file with the same log
// line as a file too large (it used to be ignored without a word, its approvals lost), and the
// client goes on with an empty contract.
TEST_F(HostileUpdateService, AContractThatFailsToReadIsSetAsideWithALogLine) {
  std::string whole = "<UpdateContract>";
  for (size_t i = 0; i < 18000; ++i)
    whole +=
        "<Product DestinationFilePath=\"\" IsApprovedForDownload=\"True\" IsDownloaded=\"False\" "
        "ProductName=\"VOICE_" +
        std::to_string(i) + "\" ProductVersion=\"1.1\" SourceUrl=\"" + file("v.bin") + "\"/>";
  whole += "</UpdateContract>";
  const std::string path = work_ / "ProductUpdateContract.xml";
  const std::string aside = path + kDamagedContractSuffix;
  struct Case {
    const char* what;
    std::string text;
    bool unreadable;
  };
  const Case cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2), false},
      {"no XML", "PK\x03\x04 not a contract at all", false},
      {"another root", "<UpdateContracts><Product/></UpdateContracts>", false},
      {"an entry that does not read",
       "<UpdateContract><Product DestinationFilePath=\"\" IsApprovedForDownload=\"perhaps\" "
       "IsDownloaded=\"False\" ProductName=\"VOICE_LIRAE\" ProductVersion=\"1.1\" SourceUrl=\"\"/>"
       "</UpdateContract>",
       false},
      {"unreadable", "<UpdateContract />", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unreadable && ::geteuid() == 0) continue;  // root reads a file of mode 000 all the same
    ASSERT_LT(static_cast<int64_t>(c.text.size()), kMaxContractBytes);
    plat::test::WriteFileBytes(path, c.text);
    if (c.unreadable) {
      ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    }
    if (communicator_) test::EndClient(*communicator_);
    plat::test::LogCapture log;
    create();
    EXPECT_TRUE(communicator_->contract()->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(aside)), static_cast<int64_t>(c.text.size()));
    EXPECT_EQ(log.Lines("update: the contract file " + path + " of " + std::to_string(c.text.size()) +
                        " bytes is no contract: set aside as " + aside)
                  .size(),
              1u)
        << log.Text();
    ::chmod(aside.c_str(), 0600);
  }
  EXPECT_EQ(damagedFiles(),
            std::vector<std::string>{"ProductUpdateContract.xml" + std::string(kDamagedContractSuffix)});
  // The next approval saves a real contract again.
  offer(Prod("VOICE_LIRAE", "1.1", file("v.bin")));
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  EXPECT_NE(contractText().find("ProductName=\"VOICE_LIRAE\""), std::string::npos);
}

// A contract file of 18,000 approved entries (3 MB, within the bound of a file's size): the client
// keeps the newest of them up to the bound, says in one line how many it left out and in one more
// which approvals it dropped, and saves the contract so that the file too holds no more (it used
// to keep them all and write a log line for each).
TEST_F(HostileUpdateService, AContractOfThousandsOfEntriesKeepsItsBoundAndSaysSoInTwoLines) {
  constexpr size_t kEntries = 18000;
  std::string text = "<UpdateContract>";
  for (size_t i = 0; i < kEntries; ++i)
    text +=
        "<Product DestinationFilePath=\"\" IsApprovedForDownload=\"True\" IsDownloaded=\"False\" "
        "ProductName=\"VOICE_" +
        std::to_string(i) + "\" ProductVersion=\"1.1\" SourceUrl=\"" + file("v.bin") + "\"/>";
  text += "</UpdateContract>";
  ASSERT_LT(static_cast<int64_t>(text.size()), kMaxContractBytes);
  plat::test::WriteFileBytes(work_ / "ProductUpdateContract.xml", text);
  plat::test::LogCapture log;
  create();
  const auto& entries = communicator_->contract()->entries();
  ASSERT_EQ(entries.size(), kMaxContractEntries);
  EXPECT_EQ(entries.front()->productName(),
            plat::U16("VOICE_" + std::to_string(kEntries - kMaxContractEntries)));
  EXPECT_EQ(entries.back()->productName(), plat::U16("VOICE_" + std::to_string(kEntries - 1)));
  const std::string first = "VOICE_" + std::to_string(kEntries - kMaxContractEntries);
  EXPECT_EQ(log.Lines("update: the contract holds " + std::to_string(kEntries - kMaxContractEntries) +
                      " entries more than the " + std::to_string(kMaxContractEntries) +
                      " kept; the oldest are left out")
                .size(),
            1u)
      << log.Text();
  EXPECT_EQ(log.Lines("update: " + std::to_string(kMaxContractEntries) +
                      " approvals left from an earlier run are dropped: " + first + " 1.1.0, ")
                .size(),
            1u)
      << log.Text();
  EXPECT_EQ(log.Entries().size(), 2u) << log.Text();
  const std::string saved = contractText();
  size_t products = 0;
  for (size_t at = 0; (at = saved.find("<Product ", at)) != std::string::npos; ++at) ++products;
  EXPECT_EQ(products, kMaxContractEntries);
  EXPECT_EQ(saved.find("=\"True\""), std::string::npos);
}

}  // namespace
}  // namespace center
