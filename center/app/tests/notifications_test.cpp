// How the application reports the outcome of update checks against the
// local update service: every outcome of a check the user asked for, only
// news of an automatic one, and the offered updates shown in the main
// window or, in the updates-only mode, the classic updates window whose
// answer approves them; and the end of the application while the update
// client's threads are still at work for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "center/app/tests/application_fixture.h"
#include "center/app/update/server_communicator.h"
#include "center/app/update/tests/update_service.h"
#include "center/app/update/update_contract.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace center {
namespace {

using test::LocalUpdateService;
using test::Prod;
using test::UpdateReply;

class UpdateNotifications : public CenterApplication {
 protected:
  UpdateNotifications() {
    WriteDictionary(service_.serviceAddress());
    service_.putFile("reader.bin", test::Bytes(3000, 'r'));
    service_.putFile("voice.bin", test::Bytes(2000, 'v'));
  }

  std::string Offer() const {
    return UpdateReply(Prod("Kalemo Reader", "1.5.0", service_.url("/service/files/reader.bin")) +
                       Prod("Kalemo Lirae", "1.1", service_.url("/service/files/voice.bin")));
  }
  void Reply(const std::string& document) {
    service_.setScenario("{\"updates\": [" + test::Json(document) + "]}");
  }

  // Asks for a check as a forwarded command line would and serves the GUI
  // thread until its outcome has been handled.
  void Check(const char16_t* mode) {
    const size_t before = service_.requests("GET", "/service/update").size();
    app_->handleCommandLine(u"KalemoCenter --action=check-updates --update-check-feedback-mode=" +
                            std::u16string(mode));
    ASSERT_TRUE(test::WaitFor([&] {
      Serve();
      return service_.requests("GET", "/service/update").size() > before &&
             app_->serverCommunicator()->checkState() != CheckState::Checking;
    }));
    for (int i = 0; i < 5; ++i) Serve();
  }

  std::vector<std::u16string> BalloonTexts() {
    std::vector<std::u16string> texts;
    for (const Balloon& b : Balloons()) texts.push_back(b.title + u"|" + b.text);
    return texts;
  }
  void Forget() {
    std::lock_guard<std::mutex> guard(lock_);
    balloons_.clear();
    forms_.clear();
  }

  // Starts the updates-only mode with a check and waits until the check is
  // over and the classic window asks.
  void AskInTheClassicWindow() {
    std::filesystem::create_directories(Resources() + "/Lectavo");
    ASSERT_EQ(registry_.SetString(plat::RegRoot::LocalMachine, kCenterKeyPath, kProfileValue, u"Lectavo"),
              0u);
    Reply(Offer());
    Start(u"--action=check-updates", true);
    ASSERT_TRUE(app_->isSecondaryProfile());
    ASSERT_TRUE(test::WaitFor([&] {
      Serve();
      return headlessForms_->hasProductUpdatesForm() &&
             app_->serverCommunicator()->checkState() != CheckState::Checking;
    }));
  }

  LocalUpdateService service_;
  test::TrustLocalService trust_{service_};
};

TEST_F(UpdateNotifications, ACheckTheUserAskedForReportsEveryOutcome) {
  const struct Case {
    const char* what;
    std::string reply;  // empty: the service's address does not answer
    std::vector<std::u16string> balloons;
    std::vector<std::string> forms;
  } cases[] = {
      {"no updates", UpdateReply(""), {u"Up to date|Nothing new"}, {}},
      {"an error document",
       "<error errno=\"3\" errmessage=\"Try later\"/>",
       {u"Kalemo (test)|Try later"},
       {}},
      {"a broken reply", "<update", {u"Kalemo (test)|Check failed"}, {}},
      {"no connection", "", {u"Kalemo (test)|No connection"}, {}},
      {"updates", Offer(), {}, {"main", "main refresh", "main updates-panel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDictionary(c.reply.empty() ? u"https://127.0.0.1:1/nothing?x=1" : service_.serviceAddress());
    Reply(c.reply);
    Start(u"--action=run-stealth", true);
    if (c.reply.empty()) {
      app_->handleCommandLine(u"KalemoCenter --action=check-updates");
      ASSERT_TRUE(test::WaitFor([&] {
        Serve();
        return !Balloons().empty();
      }));
    } else {
      Check(u"invasive");
    }
    EXPECT_EQ(BalloonTexts(), c.balloons);
    // The open main window is refreshed again whenever the update client's
    // state changes.
    std::vector<std::string> forms = Forms();
    while (forms.size() > c.forms.size() && forms.back() == "main refresh") forms.pop_back();
    EXPECT_EQ(forms, c.forms);
    if (!c.balloons.empty()) {
      const BalloonIcon icon = Balloons()[0].icon;
      EXPECT_EQ(icon, c.what == std::string("no updates")          ? BalloonIcon::Information
                      : c.what == std::string("an error document") ? BalloonIcon::Error
                                                                   : BalloonIcon::Warning);
    }
  }
}

TEST_F(UpdateNotifications, AnAutomaticCheckTellsOnlyOfOffersNotDeclined) {
  Start(u"--action=run-stealth", true);
  for (const std::string& quiet : {UpdateReply(""), std::string("<error errno=\"1\" errmessage=\"x\"/>")}) {
    Reply(quiet);
    Check(u"non-invasive");
    EXPECT_TRUE(Balloons().empty()) << quiet;
  }

  Reply(Offer());
  Check(u"non-invasive");
  EXPECT_EQ(BalloonTexts(), (std::vector<std::u16string>{u"Updates|New versions"}))
      << "offers new to the contract";
  EXPECT_TRUE(Forms().empty());
  headlessTray_->finishBalloon(true);
  EXPECT_EQ(Forms(), (std::vector<std::string>{"main", "main refresh", "main updates-panel"}))
      << "a click shows the offers";
  Forget();
  headlessForms_->closeForms();

  // The user declined both: nothing more is said about them.
  app_->serverCommunicator()->registerOfferedUpdates();
  Check(u"non-invasive");
  EXPECT_TRUE(Balloons().empty());

  // One of them approved after all: it is news again.
  app_->serverCommunicator()->approveUpdates({{u"Kalemo Lirae", true}});
  Check(u"non-invasive");
  EXPECT_EQ(BalloonTexts(), (std::vector<std::u16string>{u"Updates|New versions"}));
  headlessTray_->finishBalloon(false);
  EXPECT_TRUE(Forms().empty()) << "a balloon that times out shows nothing";
}

TEST_F(UpdateNotifications, TheUpdatesOnlyModeAsksInTheClassicWindow) {
  AskInTheClassicWindow();
  EXPECT_EQ(Forms(), (std::vector<std::string>{"updates"}));
  EXPECT_EQ(app_->taskTracker()->maxLevel(), kWindowLevel);

  headlessForms_->decideUpdates(true);
  EXPECT_FALSE(headlessForms_->hasProductUpdatesForm());
  std::lock_guard<ServerCommunicator::Lock> guard(app_->serverCommunicator()->lock());
  auto contract = app_->serverCommunicator()->contract();
  ASSERT_NE(contract->find(u"Kalemo Reader"), nullptr);
  EXPECT_TRUE(contract->find(u"Kalemo Reader")->isApprovedForDownload());
  ASSERT_NE(contract->find(u"Kalemo Lirae"), nullptr);
  EXPECT_TRUE(contract->find(u"Kalemo Lirae")->isApprovedForDownload());
}

// The application ends while a download's thread is still reporting its end
// to the update client: the end waits for that thread, so nothing of the
// client runs on once the application is gone (it would reach the
// application's loop and timers).
TEST_F(UpdateNotifications, TheEndWaitsForADownloadStillReportingBack) {
  AskInTheClassicWindow();
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> reporting{false};
  // Holds the reporting thread in the client for a while: long enough for
  // an end that does not wait to be over.
  app_->serverCommunicator()->stateChanged.connect(boost::signals2::at_front, [&reporting, gui] {
    if (std::this_thread::get_id() == gui || reporting.exchange(true)) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  headlessForms_->decideUpdates(true);
  ASSERT_TRUE(test::WaitFor([&] { return reporting.load(); }));
  std::weak_ptr<ServerCommunicator> client = app_->serverCommunicator();
  Stop();
  EXPECT_TRUE(client.expired()) << "a thread of the update client outlived the application";
}

// The application ends while the launcher runs the downloaded installers:
// when the launcher is done, the client empties its contract but starts no
// check for the application that is gone.
TEST_F(UpdateNotifications, AnEndDuringTheHandOffStartsNothingAfterIt) {
  const std::string launcher = scratch_ / "launcher";
  const std::string gate = scratch_ / "gate";
  const std::string log = scratch_ / "launcher.log";
  plat::test::WriteFileBytes(launcher, "#!/bin/sh\necho \"start $#\" >> '" + log + "'\nwhile [ ! -e '" +
                                           gate + "' ]; do sleep 0.02; done\necho end >> '" + log + "'\n");
  ASSERT_EQ(chmod(launcher.c_str(), 0700), 0);
  launcherPath_ = plat::Utf8ToU16(launcher);
  AskInTheClassicWindow();
  headlessForms_->decideUpdates(true);
  ASSERT_TRUE(test::WaitFor([&] {
    Serve();
    return app_->serverCommunicator()->installState() == InstallState::ReadyToInstall;
  }));
  app_->serverCommunicator()->executeUpdates();
  ASSERT_TRUE(test::WaitFor([&] { return !plat::test::ReadFileBytes(log).empty(); }));
  EXPECT_EQ(plat::test::ReadFileBytes(log), "start 6\n")
      << "the report file, two installers, each with its switch, one separator";

  std::weak_ptr<ServerCommunicator> client = app_->serverCommunicator();
  const std::u16string contractFile = app_->serverCommunicator()->contractFilePath();
  const size_t checks = service_.requests("GET", "/service/update").size();
  Stop();
  plat::test::WriteFileBytes(gate, "");
  ASSERT_TRUE(test::WaitFor([&] { return client.expired(); })) << "the hand-off ends with its launcher";
  EXPECT_EQ(plat::test::ReadFileBytes(log), "start 6\nend\n");
  EXPECT_EQ(service_.requests("GET", "/service/update").size(), checks) << "no check after the end";
  EXPECT_EQ(plat::test::ReadFileBytes(plat::U16ToUtf8(contractFile)).find("Kalemo Reader"), std::string::npos)
      << "the installers ran: the contract is emptied all the same";
}

// The installers change what is installed under the running application: the check that follows
// them names the versions now installed, so what was just installed is not offered again.
class HostileInstalledUpdates : public UpdateNotifications {};

TEST_F(HostileInstalledUpdates, TheCheckAfterAnInstallNamesTheVersionsNowInstalled) {
  ASSERT_TRUE(test::InstallReaderAndVoice(registry_));
  service_.putFile("reader.bin", test::InstallerScript("reader", plat::U16ToUtf8(test::kReaderKey), "1.4.3",
                                                       registry_.folder(), scratch_ / "installers.log",
                                                       LECTAVO_PLATFORM_TOOL));
  launcherPath_ = plat::Utf8ToU16(STARTVANE_PROGRAM);
  Reply(UpdateReply(Prod("KALEMO_READER", "1.4.3", service_.url("/service/files/reader.bin"))));
  Start(u"--action=run-stealth", true);
  Check(u"invasive");
  auto client = app_->serverCommunicator();
  ASSERT_EQ(test::LastCheck(*client), CheckResult::UpdatesAvailable);
  client->approveAllUpdates(true);
  ASSERT_TRUE(test::WaitFor([&] {
    Serve();
    return client->installState() == InstallState::ReadyToInstall;
  }));
  client->executeUpdates();
  ASSERT_TRUE(test::WaitFor([&] {
    Serve();
    return service_.requests("GET", "/service/update").size() == 2 &&
           client->installState() == InstallState::Idle && client->checkState() != CheckState::Checking;
  }));
  EXPECT_EQ(plat::test::ReadFileBytes(scratch_ / "installers.log"), "reader start /S\nreader end\n");
  const auto gets = service_.requests("GET", "/service/update");
  EXPECT_NE(gets[0].path.find("&PROD-KALEMO_READER=1.4.2&"), std::string::npos) << gets[0].path;
  EXPECT_NE(gets[1].path.find("&PROD-KALEMO_READER=1.4.3&"), std::string::npos) << gets[1].path;
}

}  // namespace
}  // namespace center
