// The classic updates window's steps: the view of each state, the way
// through the five states, the progress text and the list lines. The update
// client is a fake recording what the window asks of it.
#include "center/app/updates_window.h"

#include <gtest/gtest.h>

#include "center/app/configuration.h"
#include "center/app/framework/xml_object.h"
#include "center/app/products.h"
#include "center/app/tests/fake_updates_source.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/update_contract.h"
#include "platform/registry.h"
#include "platform/testing/scratch.h"
#include "platform/text.h"

namespace center {
namespace {

// Wraps the key in angle brackets, so an expected text shows which phrase was asked for: the key A
// comes out as <A>.
std::u16string Phrase(const char16_t* phrase) { return std::u16string(u"<") + phrase + u">"; }

class UpdatesWindowTest : public ::testing::Test {
 protected:
  // The answers land in a vector, so a test sees both their values and how often one was given.
  // steps is declared last, so the source and the vector it uses are built before it.
  UpdatesWindowTest() : steps(source, Phrase, [this](bool a) { answers.push_back(a); }) {}
  FakeUpdatesSource source;
  std::vector<bool> answers;
  UpdatesWindowSteps steps;
};

TEST_F(UpdatesWindowTest, OffersDownloadsInstallsAndFinishes) {
  struct Expect {
    UpdatesWindowState state;
    bool stretched, progress, mainEnabled, cancelEnabled, marquee, timer;
    const char16_t* mainPhrase;
    const char16_t* status;
  };
  // Reads the view anew at each call, so one row can be checked after each step. A null main
  // phrase compares as an empty text, so u"" in a row stands for both.
  auto check = [&](const Expect& e) {
    const UpdatesWindowView& v = steps.view();
    EXPECT_EQ(steps.state(), e.state);
    EXPECT_EQ(v.listStretched, e.stretched);
    EXPECT_EQ(v.statusShown, !e.stretched);
    EXPECT_EQ(v.progressShown, e.progress);
    EXPECT_EQ(v.mainEnabled, e.mainEnabled);
    EXPECT_EQ(v.cancelEnabled, e.cancelEnabled);
    EXPECT_EQ(v.marquee, e.marquee);
    EXPECT_EQ(steps.timerRunning(), e.timer);
    EXPECT_EQ(std::u16string(v.mainPhrase ? v.mainPhrase : u""), e.mainPhrase);
    EXPECT_EQ(v.status, e.status);
  };
  steps.open();
  EXPECT_TRUE(steps.showsSizes());
  check({UpdatesWindowState::Offered, true, false, true, true, false, false, u"", u""});

  // The result says whether the window closes. Consent is answered with true and moves the window
  // to Downloading at once, without a tick.
  EXPECT_FALSE(steps.mainButton());
  EXPECT_EQ(answers, std::vector<bool>{true});
  check({UpdatesWindowState::Downloading, false, true, false, true, false, true, u"",
         u"<RerizadOdizuzForm.UpdateStatus.Downloading>"});
  EXPECT_FALSE(steps.mainButton()) << "the disabled button does nothing";
  EXPECT_EQ(steps.state(), UpdatesWindowState::Downloading);

  // What the client does reaches the window at the next tick. The timer stops here, since the next
  // step is the user's press.
  source.state = InstallState::ReadyToInstall;
  steps.tick();
  check({UpdatesWindowState::ReadyToInstall, false, true, true, true, false, false,
         u"ProductUpdatesForm.Install", u"<RerizadOdizuzForm.UpdateStatus.ClickToExecuteAgreement>"});

  // The press asks the client to execute and leaves the window open. In the Installing phase that
  // follows, both buttons are off and the bar is a marquee.
  EXPECT_FALSE(steps.mainButton());
  EXPECT_EQ(source.calls, std::vector<std::string>{"execute"});
  source.state = InstallState::Installing;
  steps.tick();
  check({UpdatesWindowState::Installing, false, true, false, false, true, true, u"ProductUpdatesForm.Install",
         u"<RerizadOdizuzForm.UpdateStatus.ExecutingBinaries>"});

  // Idle after Installing means the work is over, whereas Idle at opening means an offer.
  source.state = InstallState::Idle;
  steps.tick();
  check({UpdatesWindowState::Done, false, true, true, false, false, false, u"ProductUpdatesForm.Finish",
         u"<ProductUpdatesForm.UpdateStatus.Done>"});
  EXPECT_TRUE(steps.mainButton()) << "finish closes the window";
  EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(UpdatesWindowTest, OpensWhereTheClientStands) {
  struct Case {
    InstallState install;
    UpdatesWindowState state;
    bool sizes, timer;
    std::vector<std::string> calls;
  };
  // Idle and Installing both open as an offer with sizes. Only a running download makes the window
  // call the client at opening, with start, and run the timer; ReadyToInstall waits for the user.
  const Case cases[] = {
      {InstallState::Idle, UpdatesWindowState::Offered, true, false, {}},
      {InstallState::Downloading, UpdatesWindowState::Downloading, false, true, {"start"}},
      {InstallState::ReadyToInstall, UpdatesWindowState::ReadyToInstall, false, false, {}},
      {InstallState::Installing, UpdatesWindowState::Offered, true, false, {}},
  };
  for (const Case& c : cases) {
    FakeUpdatesSource src;
    src.state = c.install;
    UpdatesWindowSteps s(src, Phrase, nullptr);
    s.open();
    EXPECT_EQ(s.state(), c.state) << int(c.install);
    EXPECT_EQ(s.showsSizes(), c.sizes);
    EXPECT_EQ(s.timerRunning(), c.timer);
    EXPECT_EQ(src.calls, c.calls);
  }
}

TEST_F(UpdatesWindowTest, ProgressTextAndRange) {
  source.state = InstallState::Downloading;
  steps.open();
  struct Tick {
    int64_t received, total;
    std::u16string status;
    int64_t max;
  };
  // The percentage is cut, not rounded: 2047 of 2048 KB is 99.95 and shows as 99. The first row's
  // total of 0 sets the range to 1, and it stays 1 in the later rows although the total is then
  // known.
  const Tick ticks[] = {
      {0, 0, u"<RerizadOdizuzForm.UpdateStatus.Downloading> 0% (0 / 0 KB)",
       1},  // nothing known: no division by 0
      {512 * 1024, 2048 * 1024, u"<RerizadOdizuzForm.UpdateStatus.Downloading> 25% (512 / 2048 KB)", 1},
      {2047 * 1024, 2048 * 1024, u"<RerizadOdizuzForm.UpdateStatus.Downloading> 99% (2047 / 2048 KB)", 1},
  };
  for (const Tick& t : ticks) {
    source.received = t.received;
    source.total = t.total;
    steps.tick();
    EXPECT_EQ(steps.view().status, t.status);
    EXPECT_EQ(steps.view().progressValue, t.received);
    EXPECT_EQ(steps.view().progressMax, t.max) << "the range is set once per download phase";
  }
  // A new phase (after consent) takes the range anew.
  FakeUpdatesSource fresh;
  UpdatesWindowSteps offered(fresh, Phrase, nullptr);
  offered.open();
  // Consent starts the download phase, and the first tick in it finds a total of 4096, which
  // becomes the range.
  offered.mainButton();
  fresh.received = 10;
  fresh.total = 4096;
  offered.tick();
  EXPECT_EQ(offered.view().progressMax, 4096);
}

TEST_F(UpdatesWindowTest, CancelDeclinesOnceOrStopsTheDownloads) {
  steps.open();
  steps.cancel();
  // The second press finds the offer already declined and must not answer again.
  steps.cancel();
  EXPECT_EQ(answers, std::vector<bool>{false}) << "the decline is given exactly once";
  EXPECT_TRUE(source.calls.empty());

  source.state = InstallState::Downloading;
  UpdatesWindowSteps downloading(source, Phrase, [this](bool a) { answers.push_back(a); });
  downloading.open();
  downloading.cancel();
  // The start comes from opening on a running download, the stop from cancel. The answers still
  // hold only the decline of the first window: stopping downloads is not an answer.
  EXPECT_EQ(source.calls, (std::vector<std::string>{"start", "stop"}));
  EXPECT_FALSE(downloading.timerRunning());
  EXPECT_EQ(answers, std::vector<bool>{false});
}

// The texts that name a product, as the dictionary words them; any other
// phrase by its name.
std::u16string NamingPhrase(const char16_t* phrase) {
  const std::u16string name = phrase;
  if (name == u"RerizadOdizuzForm.UpdateStatus.DownloadFailed") return u"The download of %1 failed.";
  if (name == u"RerizadOdizuzForm.Updates.InstallFailed") return u"%1 could not be installed.";
  return Phrase(phrase);
}

TEST(UpdatesWindowFailures, AFailedDownloadIsShownAsFailedAndTheMainButtonTriesItAgain) {
  FakeUpdatesSource source;
  // Only this label has a name; VOICE_HALDOR has none and is shown by its label.
  source.names[u"KALEMO_READER"] = u"Kalemo Reader";
  source.state = InstallState::Downloading;
  UpdatesWindowSteps steps(source, NamingPhrase, nullptr);
  steps.open();
  source.received = 100 * 1024;
  source.total = 200 * 1024;
  steps.tick();
  ASSERT_EQ(steps.view().status, u"<RerizadOdizuzForm.UpdateStatus.Downloading> 50% (100 / 200 KB)");

  // Each status is the failure text with the product put in for %1, a space, and the phrase of the
  // reason.
  const struct Case {
    DownloadProblem problem;
    std::u16string status;
  } cases[] = {
      {{u"KALEMO_READER", DownloadFailure::Connection},
       u"The download of Kalemo Reader failed. <RerizadOdizuzForm.DownloadFailure.Connection>"},
      {{u"VOICE_HALDOR", DownloadFailure::Checksum},
       u"The download of VOICE_HALDOR failed. <RerizadOdizuzForm.DownloadFailure.Checksum>"},
      {{u"KALEMO_READER", DownloadFailure::TooLarge},
       u"The download of Kalemo Reader failed. <RerizadOdizuzForm.DownloadFailure.TooLarge>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.status));
    // The rows share one source and one window, so the retry recorded by the row before is cleared
    // first.
    source.calls.clear();
    source.problems = {c.problem};
    steps.tick();
    EXPECT_EQ(steps.state(), UpdatesWindowState::Downloading);
    EXPECT_EQ(steps.view().status, c.status) << "a failed download is not shown as still going";
    EXPECT_TRUE(steps.view().mainEnabled) << "the main button tries again";
    EXPECT_TRUE(steps.view().cancelEnabled);
    steps.tick();
    EXPECT_EQ(steps.view().status, c.status) << "the failure stays until the user acts";

    // On a failed download the main button asks for a retry, and the view goes back to downloading
    // without waiting for a tick.
    EXPECT_FALSE(steps.mainButton());
    EXPECT_EQ(source.calls, std::vector<std::string>{"retry"});
    EXPECT_TRUE(steps.timerRunning());
    EXPECT_FALSE(steps.view().mainEnabled) << "downloading again";
    source.received += 10 * 1024;
    steps.tick();
    // rfind with position 0 matches only at the very start, so 0 means the status begins with the
    // phrase. The numbers after it differ by row: 110, 120, then 130 of 200 KB.
    EXPECT_EQ(steps.view().status.rfind(u"<RerizadOdizuzForm.UpdateStatus.Downloading> ", 0), 0u)
        << plat::U16ToUtf8(steps.view().status);
  }
}

TEST(UpdatesWindowFailures, FailedInstallersAreNamedInPlaceOfDone) {
  const struct Case {
    std::vector<std::u16string> failed;
    std::u16string status;
  } cases[] = {
      {{}, u"<ProductUpdatesForm.UpdateStatus.Done>"},
      {{u"KALEMO_READER"}, u"Kalemo Reader could not be installed."},
      {{u"KALEMO_READER", u"VOICE_HALDOR"},
       u"Kalemo Reader could not be installed.\nVOICE_HALDOR could not be installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::U16ToUtf8(c.status));
    FakeUpdatesSource source;
    source.names[u"KALEMO_READER"] = u"Kalemo Reader";
    source.state = InstallState::ReadyToInstall;
    UpdatesWindowSteps steps(source, NamingPhrase, nullptr);
    // Opened on finished downloads, the window goes straight to ReadyToInstall, so no consent is
    // needed and the answer callback can be empty.
    steps.open();
    EXPECT_FALSE(steps.mainButton());
    source.state = InstallState::Installing;
    steps.tick();
    source.failedInstalls = c.failed;
    source.state = InstallState::Idle;
    steps.tick();
    EXPECT_EQ(steps.state(), UpdatesWindowState::Done);
    // Each failed installer takes one line, with a newline between two and none at the end;
    // without a failure the Done phrase stays.
    EXPECT_EQ(steps.view().status, c.status) << "a failed installer is not shown as installed";
    EXPECT_TRUE(steps.mainButton()) << "finish closes the window";
  }
}

TEST(UpdatesWindowLines, InstalledNamesVersionsAndSizes) {
  plat::test::ScratchFolder scratch;
  plat::Registry registry(scratch / "registry");
  ASSERT_TRUE(OpenRerizadOdizuzKey(registry));
  // Version 1.4 is installed, yet the line below names 1.5.2: the list shows the version on offer.
  // NEW_VOICE has no entry here and appears by its label.
  ASSERT_EQ(
      registry.SetString(plat::RegRoot::LocalMachine, u"Software\\Kalemo\\Kalemo Reader", u"Version", u"1.4"),
      0u);
  InstalledProductList installed(registry);
  RegisterUpdateReaders();
  XmlParseResult result;
  const std::string text =
      "<update protocol=\"1.0\"><products>"
      "<prod label=\"KALEMO_READER\" version=\"1.5.2\" file=\"https://h/r.bin\"/>"
      "<prod label=\"NEW_VOICE\" version=\"2.0\" file=\"https://h/v.bin\"/>"
      "</products></update>";
  auto reply = ReadXmlObject<ServiceUpdate>(ParseXml(MemoryView(text), &result), nullptr);
  ASSERT_TRUE(reply);
  // The XML gives no sizes, so they are set here: 5 * 1024 * 1024 bytes read as 5.0 MB and 2048 as
  // 2 KB. Version 2.0 is padded to 2.0.0.
  reply->products()[0]->setSize(5 * 1024 * 1024);
  reply->products()[1]->setSize(2048);
  EXPECT_EQ(UpdatesWindowSteps::OfferLines(*reply, &installed, true),
            (std::vector<std::u16string>{u"Kalemo Reader (v1.5.2) (5.0 MB)", u"NEW_VOICE (v2.0.0) (2 KB)"}));
  EXPECT_EQ(UpdatesWindowSteps::OfferLines(*reply, &installed, false),
            (std::vector<std::u16string>{u"Kalemo Reader (v1.5.2)", u"NEW_VOICE (v2.0.0)"}));
}

}  // namespace
}  // namespace center
