// The whole update road against the local update service: an installed
// reader 1.4.2 and a voice 1.0 in a scratch registry store, a check, the
// approval, the downloads into the private folder, Startvane running the two
// installers (scripts that write their new versions into the store) and the
// new check after them; then the same road with its faults, as a table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "center/app/framework/path.h"
#include "center/app/products.h"
#include "center/app/update/private_folder.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/server_communicator.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/tests/update_service.h"
#include "center/app/update/update_contract.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/testing/memory_limit.h"

namespace center {
namespace {

using test::Bytes;
using test::Json;
using test::Prod;
using test::UpdateReply;
using test::WaitFor;

using test::kReaderKey;
constexpr const char16_t* kVoiceKey = test::kLiraeKey;
// Kept narrow because it is pasted into the text of the shell script; version() takes 16-bit text,
// so the tests convert this key before they ask for it.
constexpr char kCenterKey[] = "Software\\Kalemo\\Kalemo RerizadOdizuz";
// Compared whole with the agent field of the service's request log. That log is split at tabs, so
// this text must hold none.
constexpr char kUserAgent[] = "KalemoCenter/1.0.5.0 (Linux; test)";

// The fixture holds one scratch folder, one service and one client at a time. A test prepares the
// work folder, the contract and the scenario first, then calls create(), then check(), and only
// then approves and executes.
class UpdateRoad : public testing::Test {
 protected:
  // Stores versions for the reader and the voice only; the control center's Version is first
  // written by its own installer. The file names served here are the ones offers() puts into its
  // addresses.
  void SetUp() override {
    plat::Registry registry(registryFolder());
    ASSERT_TRUE(test::InstallReaderAndVoice(registry));
    service_.putFile("center-setup", installer("center", kCenterKey, "1.0.6"));
    service_.putFile("reader-setup", installer("reader", "Software\\Kalemo\\Kalemo Reader", "1.4.3"));
  }

  // Runs before the members are destroyed, so the client's threads end while the service, the
  // folders and checks_ still exist.
  void TearDown() override { settle(); }

  // Lets every transfer and hand-off of the communicator end.
  void settle() {
    // There is no client yet when SetUp fails, or when the first row of the fault table calls
    // settle() before create().
    if (communicator_) test::EndClient(*communicator_);
  }

  std::string registryFolder() const { return scratch_ / "registry"; }
  std::string log() const { return scratch_ / "installers.log"; }
  // Does not follow workFolder_: a test that moves the work folder has to build its own downloads
  // path.
  std::string downloads() const { return scratch_ / "work/Downloads"; }

  // An installer: notes how it was run and writes its product's new version.
  std::string installer(const std::string& name, const std::string& key, const std::string& version) const {
    // The script is a pure function of these values, so calling this again yields the very bytes
    // that were served, which the tests use for their comparisons. It writes into the same store
    // that version() reads.
    return test::InstallerScript(name, key, version, registryFolder(), log(), LECTAVO_PLATFORM_TOOL);
  }

  // Takes workFolder_ as it stands now, so a test that changes it must do so before this call.
  // checks_ is not set back for a new client; waits therefore compare it with a count taken just
  // before.
  void create() {
    UpdateClientEnvironment environment =
        test::ServiceEnvironment(service_, workFolder_, kUserAgent, STARTVANE_PROGRAM);
    // Reads the store anew on each call instead of keeping a list, so the check after an
    // installation can report the versions the installers have just written.
    environment.installedProducts = [this] {
      plat::Registry registry(registryFolder());
      InstalledProductList list(registry);
      std::vector<InstalledProductVersion> installed;
      for (const InstalledProduct* product : list.products())
        installed.push_back({product->code(), product->version()});
      return installed;
    };
    communicator_ = test::CountingChecks(environment, checks_);
  }

  // Blocks until the check has ended and replaces reply_ with the reply that check kept, which may
  // be null. A check that never ends is recorded as a failure, but the test goes on with the last
  // known result.
  CheckResult check() {
    return test::FinishedCheck(*communicator_, checks_, UpdateCheckFeedbackMode::Invasive, &reply_);
  }

  // Opens the store afresh because the value is changed by another process, the platform tool that
  // the installer script runs.
  std::u16string version(const std::u16string& key) const {
    plat::Registry registry(registryFolder());
    std::u16string text;
    registry.GetString(plat::RegRoot::LocalMachine, key, u"Version", text);
    return text;
  }

  // The reader's update listed before the control center's own.
  std::string offers() const {
    return Prod("KALEMO_READER", "1.4.3", service_.url("/service/files/reader-setup")) +
           Prod("KALEMO_CENTER", "1.0.6", service_.url("/service/files/center-setup"));
  }

  // Must stay the first member: the work folder and both environment variables below are built
  // from it, and it has to outlive the service and the client.
  plat::test::ScratchFolder scratch_;
  std::string workFolder_ = scratch_ / "work/";
  plat::test::ScopedEnv registryEnv_{"TARN_REGISTRY_ROOT", registryFolder().c_str()};
  // The run-time folder is the work folder itself, which is why the tests create it and give it
  // mode 0700: the XDG rules want that folder open to its owner alone.
  plat::test::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", (scratch_ / "work").c_str()};
  test::LocalUpdateService service_;
  // Needs service_ constructed before it, as it reads the service's certificate file. The settings
  // it changes are static ones, shared by all transfers, and its destructor puts the defaults
  // back.
  test::TrustLocalService trust_{service_};
  std::shared_ptr<ServerCommunicator> communicator_;
  std::shared_ptr<ServiceUpdate> reply_;
  // Raised from the client's checkFinished slot through a reference. Being declared last it is
  // destroyed first, before communicator_, so the client has to be closed in TearDown.
  std::atomic<int> checks_{0};
};

TEST_F(UpdateRoad, FromCheckToInstalledUpdatesAndTheNextCheck) {
  std::filesystem::create_directories(scratch_ / "work");
  // The mode create_directories gives depends on the umask, so it is set explicitly.
  chmod((scratch_ / "work").c_str(), 0700);
  // Two replies in the order of the checks: the first offers both updates, the second offers
  // nothing, so that the road ends with an empty contract.
  service_.setScenario("{\"updates\": [" + Json(UpdateReply(offers())) + ", " + Json(UpdateReply("")) + "]}");
  create();

  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  auto gets = service_.requests("GET", "/service/update");
  ASSERT_EQ(gets.size(), 1u);
  // The whole query is compared, order included. The voice's stored 1.0 goes out as 1.0.0, and the
  // control center is listed as 1.0.5 although SetUp stores no version for it.
  EXPECT_EQ(gets[0].path,
            "/service/update?lang=en&protocol=1.0&PROD-KALEMO_CENTER=1.0.5&PROD-KALEMO_READER=1.4.2"
            "&PROD-VOICE_LIRAE=1.0.0&AU=0");
  EXPECT_EQ(gets[0].agent, kUserAgent);
  ASSERT_EQ(reply_->products().size(), 2u);
  // In the order of offers(), reader first, so that index i fits the reply's products and the
  // contract's entries alike.
  const std::string served[] = {installer("reader", "Software\\Kalemo\\Kalemo Reader", "1.4.3"),
                                installer("center", kCenterKey, "1.0.6")};
  EXPECT_EQ(reply_->products()[0]->size(), static_cast<int64_t>(served[0].size())) << "measured by HEAD";
  EXPECT_EQ(reply_->products()[1]->size(), static_cast<int64_t>(served[1].size()));
  // The offers carry no size, so each of the two installers is asked for once.
  EXPECT_EQ(service_.requests("HEAD", "/service/files/").size(), 2u);

  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(WaitFor([&] { return communicator_->installState() == InstallState::ReadyToInstall; }));
  const auto entries = communicator_->contract()->entries();
  ASSERT_EQ(entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(entries[i]->isApprovedForDownload() && entries[i]->isDownloaded());
    const std::string path = plat::U16ToUtf8(entries[i]->destinationFilePath());
    // parent_path() leaves no trailing slash, and downloads() has none either, so the two compare
    // equal.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), downloads());
    EXPECT_EQ(plat::test::ReadFileBytes(path), served[i]) << "byte-identical";
  }
  const std::string contract = plat::test::ReadFileBytes(scratch_ / "work/ProductUpdateContract.xml");
  EXPECT_NE(contract.find(plat::U16ToUtf8(entries[1]->destinationFilePath())), std::string::npos);
  // Writing to the log is the first thing an installer script does, so a missing log shows that
  // none has started.
  EXPECT_FALSE(std::filesystem::exists(log())) << "nothing runs before the user says so";

  // Read before the hand-off; read later, it could already include the check that the wait is for.
  const int before = checks_;
  communicator_->executeUpdates();
  // Each script sleeps 0.1 seconds, so the two in turn last at least 0.2 seconds, which leaves
  // time to see this state.
  EXPECT_EQ(communicator_->installState(), InstallState::Installing);
  ASSERT_TRUE(WaitFor([&] { return checks_ > before; }));
  // The order of the lines proves the waiting: run side by side, "reader start" would land before
  // "center end". The offers list the reader first, so the order here is not simply theirs.
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "center start /S\ncenter end\nreader start /S\nreader end\n")
      << "the control center's own update first, each waited for";
  EXPECT_EQ(version(kReaderKey), u"1.4.3");
  EXPECT_EQ(version(plat::Utf8ToU16(kCenterKey)), u"1.0.6");
  EXPECT_EQ(version(kVoiceKey), u"1.0");
  EXPECT_EQ(communicator_->installState(), InstallState::Idle);
  EXPECT_TRUE(communicator_->contract()->entries().empty());
  // The emptied contract must reach the disk as well, or a later client would read the finished
  // entries again.
  EXPECT_EQ(plat::test::ReadFileBytes(scratch_ / "work/ProductUpdateContract.xml"), "<UpdateContract />\n");
  EXPECT_TRUE(std::filesystem::is_empty(downloads()));
  gets = service_.requests("GET", "/service/update");
  ASSERT_EQ(gets.size(), 2u);
  // The "&" on both sides makes the match exact; a version such as 1.4.30 would not pass.
  EXPECT_NE(gets[1].path.find("&PROD-KALEMO_READER=1.4.3&"), std::string::npos) << gets[1].path;
  // "&AU=1" is five characters long, so this compares the very end of the query. The first check
  // ended in AU=0.
  EXPECT_EQ(gets[1].path.substr(gets[1].path.size() - 5), "&AU=1");
}

// The road with one thing wrong at a time.
TEST_F(UpdateRoad, FaultsOnTheRoad) {
  struct Case {
    const char* name;
    // A JSON object from file name to fault, pasted into the scenario unchanged; "{}" means no
    // fault.
    std::string faults;
    int partialBytes;  // of the reader's installer, recorded in the contract beforehand
    bool trusted;
    // Pasted in as one element of the scenario's list, so it must already be JSON: a string
    // literal made by Json(), or an object with body and stall.
    std::string updates;  // empty: the two offers
    CheckResult result;
    bool installed;
    // An empty string and null differ: empty expects a GET that asked for no range, null expects
    // no GET at all.
    const char* firstReaderRange;  // of the first GET of the reader's installer; null: none
  };
  // A missing installer already ends the check as Failed, before any GET, whereas a short body
  // shows only during the download, after a good check. The stall of 30 outlasts the two seconds
  // that TrustLocalService allows.
  const Case cases[] = {
      {"resume", "{}", 1000, true, "", CheckResult::UpdatesAvailable, true, "bytes=1000-"},
      {"range ignored", "{\"reader-setup\": \"norange\"}", 1000, true, "", CheckResult::UpdatesAvailable,
       true, "bytes=1000-"},
      {"untrusted certificate", "{}", 0, false, "", CheckResult::ConnectionProblem, false, nullptr},
      {"installer missing", "{\"reader-setup\": \"404\"}", 0, true, "", CheckResult::Failed, false, nullptr},
      {"short body", "{\"reader-setup\": \"short\"}", 0, true, "", CheckResult::UpdatesAvailable, false, ""},
      {"error document", "{}", 0, true, Json("<error errno=\"3\" errmessage=\"No service today\"/>"),
       CheckResult::ServiceError, false, nullptr},
      {"stalled service", "{}", 0, true, "{\"body\": " + Json(UpdateReply("")) + ", \"stall\": 30}",
       CheckResult::ConnectionProblem, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old client must be closed and dropped before its folder is removed, or a running
    // transfer could still write there.
    settle();
    communicator_.reset();
    // Takes the downloads and the contract along. The registry store is not reset, so from the
    // second row on it already holds 1.4.3 and 1.0.6; that is why the rows look at the log and not
    // at version().
    std::filesystem::remove_all(scratch_ / "work");
    // Does nothing when there is no log. A log left by an installed row would make a later row
    // look as if something had run.
    std::filesystem::remove(log());
    std::filesystem::create_directories(downloads());
    chmod((scratch_ / "work").c_str(), 0700);
    chmod(downloads().c_str(), 0700);
    // Twice the longer script, so that the first 1000 bytes are a real part.
    std::string readerBytes = installer("reader", "Software\\Kalemo\\Kalemo Reader", "1.4.3");
    // The added 1203 bytes alone exceed the 1000 of the recorded part. Neighbouring bytes of
    // Bytes() differ, so a part joined at a wrong offset would show in the byte comparison.
    readerBytes += "\n#" + Bytes(1200, 'p') + "\n";
    service_.putFile("reader-setup", readerBytes);
    if (c.partialBytes > 0) {
      // A part recorded for an entry that is not approved (an approval left
      // from an earlier run is dropped, and its files with it).
      const std::string partial = downloads() + "/KCD3E8.TMP";
      // Holds bytes 0 to 999, so the first byte still needed is number 1000 and the expected range
      // is "bytes=1000-".
      plat::test::WriteFileBytes(partial, readerBytes.substr(0, c.partialBytes));
      // Name, version and address repeat the reader's offer, so that the recorded part belongs to
      // the update about to be offered.
      plat::test::WriteFileBytes(
          scratch_ / "work/ProductUpdateContract.xml",
          "<UpdateContract><Product DestinationFilePath=\"" + partial +
              "\" IsApprovedForDownload=\"False\" IsDownloaded=\"False\" ProductName=\"KALEMO_READER\" "
              "ProductVersion=\"1.4.3\" SourceUrl=\"" +
              service_.url("/service/files/reader-setup") + "\"/></UpdateContract>");
    }
    service_.setScenario("{\"updates\": [" + (c.updates.empty() ? Json(UpdateReply(offers())) : c.updates) +
                         "], \"faults\": " + c.faults + "}");
    // Changes only caFile in a copy of the current settings and so keeps the short stall limit. It
    // is set in each row, so the untrusted row does not spoil the rows after it.
    DownloadSettings settings = FileDownloadTask::settings();
    settings.caFile = c.trusted ? service_.caFile() : "";
    FileDownloadTask::setSettings(settings);
    // The request log grows over all rows, so this count is also the index of this row's first
    // GET.
    const size_t readerGets = service_.requests("GET", "/service/files/reader-setup").size();
    create();

    EXPECT_EQ(check(), c.result);
    if (c.result == CheckResult::ServiceError) {
      ASSERT_NE(reply_, nullptr);
      EXPECT_EQ(reply_->errorMessage(), u"No service today");
    }
    // Called after failed checks too: approving must then start no download, which the count of
    // GETs below confirms.
    communicator_->approveAllUpdates(true);
    if (c.result == CheckResult::UpdatesAvailable) {
      // A finished download reaches the contract and the install state after
      // its own state: the installed cases wait for the install state itself.
      ASSERT_TRUE(WaitFor([&] {
        // The short-body row never becomes ready to install, so it waits until no transfer is
        // queued or running. An empty snapshot counts as finished as well.
        if (c.installed) return communicator_->installState() == InstallState::ReadyToInstall;
        for (const auto& d : communicator_->downloadManager()->snapshot())
          if (d->state() == DownloadState::Queued || d->state() == DownloadState::Downloading) return false;
        return true;
      }));
    }
    const auto gets = service_.requests("GET", "/service/files/reader-setup");
    if (c.firstReaderRange) {
      ASSERT_GT(gets.size(), readerGets);
      EXPECT_EQ(gets[readerGets].range, c.firstReaderRange);
    } else {
      EXPECT_EQ(gets.size(), readerGets) << "nothing downloaded";
    }
    const auto reader = communicator_->contract()->find(u"KALEMO_READER");
    if (c.installed) {
      ASSERT_EQ(communicator_->installState(), InstallState::ReadyToInstall);
      EXPECT_EQ(plat::test::ReadFileBytes(plat::U16ToUtf8(reader->destinationFilePath())), readerBytes);
      // Only here must the finished installer keep the part's file name; the row with the ignored
      // range leaves the name open.
      if (std::string(c.name) == "resume") {
        EXPECT_EQ(reader->destinationFilePath(), plat::Utf8ToU16(downloads() + "/KCD3E8.TMP"));
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads()),
                              std::filesystem::directory_iterator()),
                2)
          << "the two installers, no part left beside them";
    }
    const int before = checks_;
    communicator_->executeUpdates();
    if (c.installed) {
      ASSERT_TRUE(WaitFor([&] { return checks_ > before; }));
      EXPECT_EQ(plat::test::ReadFileBytes(log()),
                "center start /S\ncenter end\nreader start /S\nreader end\n");
    } else {
      // In the short-body row only the reader's file is at fault, yet the control center's
      // installer must not run either. The pause gives a script started by mistake time to write
      // its first log line.
      EXPECT_NE(communicator_->installState(), InstallState::Installing);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(std::filesystem::exists(log())) << "nothing executed";
    }
  }
}

// The road against what an attacker or an earlier run left behind, and installers that fail.
class HostileUpdateRoad : public UpdateRoad {
 protected:
  // The text goes into the XML without escaping, so name and path must hold no quotes, "&" or "<".
  // Version 9.9.9 matches neither offer.
  std::string contractEntry(const std::string& name, const std::string& path) const {
    return "<Product DestinationFilePath=\"" + path +
           "\" IsApprovedForDownload=\"True\" IsDownloaded=\"True\" ProductName=\"" + name +
           "\" ProductVersion=\"9.9.9\" SourceUrl=\"" + service_.url("/service/files/reader-setup") + "\"/>";
  }
  plat::test::ScopedMemoryLimit memory_;
};

TEST_F(HostileUpdateRoad, PlantedAndStaleContractEntriesNeverRun) {
  std::filesystem::create_directories(downloads());
  chmod((scratch_ / "work").c_str(), 0700);
  chmod(downloads().c_str(), 0700);
  // A file planted in the downloads folder and an installer an earlier run downloaded, both
  // approved and downloaded by the contract.
  for (const char* name : {"planted", "stale"}) {
    // Gives KCD1.TMP for "planted" and KCD2.TMP for "stale", the same paths the contract below
    // names.
    const std::string path = downloads() + "/KCD" + (name[0] == 'p' ? "1" : "2") + ".TMP";
    plat::test::WriteFileBytes(path, "#!/bin/sh\necho " + std::string(name) + " >> '" + log() + "'\n");
    // Made executable so that the scripts could really run; each would then leave its name in the
    // log.
    chmod(path.c_str(), 0700);
  }
  plat::test::WriteFileBytes(scratch_ / "work/ProductUpdateContract.xml",
                             "<UpdateContract>" + contractEntry("KALEMO_PLANTED", downloads() + "/KCD1.TMP") +
                                 contractEntry("KALEMO_READER", downloads() + "/KCD2.TMP") +
                                 "</UpdateContract>");
  service_.setScenario("{\"updates\": [" + Json(UpdateReply(offers())) + "]}");
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  // The planted product is not offered at all, and the reader is offered but refused, so neither
  // old entry has an approval from this run.
  communicator_->approveUpdates({{u"KALEMO_CENTER", true}, {u"KALEMO_READER", false}});
  ASSERT_TRUE(test::InstallApproved(*communicator_, checks_));
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "center start /S\ncenter end\n")
      << "only what was approved now";
  EXPECT_EQ(version(kReaderKey), u"1.4.2");
}

TEST_F(HostileUpdateRoad, ALinkedDownloadsFolderTakesNoInstaller) {
  std::filesystem::create_directories(scratch_ / "work");
  std::filesystem::create_directories(scratch_ / "elsewhere");
  chmod((scratch_ / "work").c_str(), 0700);
  chmod((scratch_ / "elsewhere").c_str(), 0700);
  // The target exists and is private, so the link itself is the only thing wrong with the folder.
  std::filesystem::create_directory_symlink(scratch_ / "elsewhere", downloads());
  service_.setScenario("{\"updates\": [" + Json(UpdateReply(offers())) + "]}");
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  // One problem for each of the two offers. The check itself succeeds, since asking for sizes
  // writes no file.
  ASSERT_TRUE(WaitFor([&] { return communicator_->downloadProblems().size() == 2; }));
  for (const auto& problem : communicator_->downloadProblems())
    EXPECT_EQ(problem.failure, DownloadFailure::FileError);
  EXPECT_TRUE(std::filesystem::is_empty(scratch_ / "elsewhere")) << "nothing written through the link";
  // The folder is refused before any request for an installer goes out.
  EXPECT_TRUE(service_.requests("GET", "/service/files/").empty());
  EXPECT_NE(communicator_->installState(), InstallState::ReadyToInstall);
}

TEST_F(HostileUpdateRoad, AFailingInstallerIsReportedAndItsUpdateStaysOffered) {
  std::filesystem::create_directories(scratch_ / "work");
  chmod((scratch_ / "work").c_str(), 0700);
  // Replaces the script from SetUp by one that neither stores a version nor logs an end, and then
  // exits with 3.
  service_.putFile("reader-setup", "#!/bin/sh\necho \"reader start $*\" >> '" + log() + "'\nexit 3\n");
  service_.setScenario("{\"updates\": [" + Json(UpdateReply(offers())) + "]}");
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  // Succeeds in spite of the failing installer, because a check follows the installation either
  // way.
  ASSERT_TRUE(test::InstallApproved(*communicator_, checks_));
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "center start /S\ncenter end\nreader start /S\n");
  EXPECT_EQ(communicator_->installFailures(), std::vector<std::u16string>{u"KALEMO_READER"});
  EXPECT_EQ(version(kReaderKey), u"1.4.2");
  // The check after it offers the reader's update again.
  EXPECT_EQ(test::LastCheck(*communicator_, &reply_), CheckResult::UpdatesAvailable);
  // This reply belongs to the check that InstallApproved waited for; no further check is started
  // here.
  ASSERT_NE(reply_, nullptr);
  EXPECT_NE(reply_->findProduct(u"KALEMO_READER"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "work/InstallReport.txt"))
      << "the report is not left behind";
}

// A folder's name is bytes: a work folder whose name is no UTF-8 (as a temporary folder of a
// system in a Latin code page has) takes the downloads, and the installers run from it.
TEST_F(HostileUpdateRoad, AWorkFolderWhoseNameIsNoUtf8TakesTheInstallers) {
  // No UTF-8 text contains the bytes ff or fe, and e9 would need continuation bytes where a space
  // follows. The folder is not created here; the client has to make it.
  const std::string work = scratch_ / "caf\xe9 \xff\xfe";
  workFolder_ = work + "/";
  std::filesystem::create_directories(scratch_ / "work");  // the run-time folder of the launcher
  chmod((scratch_ / "work").c_str(), 0700);
  service_.setScenario("{\"updates\": [" + Json(UpdateReply(offers())) + "]}");
  create();
  ASSERT_EQ(check(), CheckResult::UpdatesAvailable);
  communicator_->approveAllUpdates(true);
  ASSERT_TRUE(test::InstallApproved(*communicator_, checks_)) << "the downloads failed";
  // The launcher can only have started these scripts if the folder's bytes survived the way
  // through 16-bit text and back.
  EXPECT_EQ(plat::test::ReadFileBytes(log()), "center start /S\ncenter end\nreader start /S\nreader end\n");
  EXPECT_EQ(version(kReaderKey), u"1.4.3");
  EXPECT_EQ(service_.requests("GET", "/service/files/").size(), 2u);
  struct stat st {};
  // Asks the system with the raw bytes, so a folder made under a converted name would not be
  // found.
  ASSERT_EQ(::stat((work + "/Downloads").c_str(), &st), 0) << "made under another name";
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The temporary folder's name is kept as the bytes it is, to the work folder made in it. The
// folder is read once per process: the test runs in a process of its own.
TEST(HostileTemporaryFolder, ANameThatIsNoUtf8IsKeptToTheWorkFolder) {
  // In this style the child starts the test program anew and runs this test from its beginning, so
  // no temporary folder read earlier by this process is carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  plat::test::ScratchFolder scratch;
  const std::string temporary = scratch / "tmp \xff\xe9";
  ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
  // The block runs in the child alone, so TMPDIR stays unchanged here; it must be set before the
  // folder is first read. The exit code is 0 only if all three conditions hold, and the printed
  // line tells which one did not.
  EXPECT_EXIT(
      {
        setenv("TMPDIR", temporary.c_str(), 1);
        const std::string folder = plat::ToNativePath(GetTempFolderText());
        const bool inside = folder.rfind(temporary + "/", 0) == 0 && folder.back() == '/';
        const bool made = EnsurePrivateFolder(DefaultWorkFolder());
        struct stat st {};
        const bool there = ::stat((folder + "KalemoCenter").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        std::fprintf(stderr, "temporary folder %s: inside %d, work folder made %d and there %d\n",
                     folder.c_str(), inside, made, there);
        std::exit(inside && made && there ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace center
