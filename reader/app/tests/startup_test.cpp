// Start-up of the staged reader, run as real processes with their own
// settings folder, registry and runtime folder.
#include <map>

#include "platform/registry.h"
#include "platform/testing/timing.h"
#include "platform/testing/x_server.h"

#include "reader_process.h"

using ReaderStartup = ReaderProcessTest;

TEST_F(ReaderStartup, HelpShowsTheHelpBoxAndEnds) {
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h"}), 0);
  EXPECT_NE(Log().find("message box 257 \"Lectavo\" \"Lectavo reads text aloud."), std::string::npos)
      << Log();
  // The settings were loaded (rebuilt from the defaults) before the help box.
  EXPECT_EQ(ReadFileBytes(ConfigPath()), ReadFileBytes(LECTAVO_STAGE "/defaults_en.xml"));
}

TEST_F(ReaderStartup, AStartNoInstallerPreparedTakesTheLanguageOfTheLocaleAndRecordsIt) {
  // No registry at all: the language comes from the user's locale.
  fs::remove_all(home_ / "registry");
  extraEnv_ = {{"LC_ALL", ""}, {"LC_MESSAGES", "pl_PL.UTF-8"}, {"LANG", "en_US.UTF-8"}};
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "first.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("first.log", "running")) << Log("first.log");
  EXPECT_EQ(Log("first.log").find("message box"), std::string::npos) << Log("first.log");
  // Recorded as the installer records it, said in the log, and the settings
  // made from the defaults (the running reader adds its own values to them at
  // any moment, so the file is compared by what the defaults put there).
  plat::Registry registry(home_ / "registry");
  std::u16string language;
  EXPECT_EQ(
      registry.GetString(plat::RegRoot::LocalMachine, u"SOFTWARE\\tarn\\Lectavo", u"language", language), 0u);
  EXPECT_EQ(language, u"polish");
  EXPECT_NE(Log("first.log").find("\"polish\" taken from the locale and recorded"), std::string::npos)
      << Log("first.log");
  EXPECT_NE(ReadFileBytes(ConfigPath()).find("<communication enableSocket=\"0\" enableDDE=\"1\""),
            std::string::npos);
  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("first.log");
}

TEST_F(ReaderStartup, ARejectedCommandLineShowsUsageAndStartsWithoutARequest) {
  auto first = Start({LECTAVO_PROGRAM, "-x", "-z"}, "first.log");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor("first.log", "running")) << Log("first.log");
  EXPECT_NE(Log("first.log").find("message box 256 \"Lectavo\" \"The command line was not understood."),
            std::string::npos);
  ASSERT_TRUE(first->Kill(SIGTERM));
  EXPECT_EQ(first->Wait(plat::test::kEventDeadline), 0) << "SIGTERM closes the reader cleanly";
  EXPECT_NE(Log("first.log").find("closed"), std::string::npos);
}

// Without a display nobody sees the usage box: the usage is said on
// standard error (a file here, not a terminal), and the start ends as it
// ends wherever no window opens, before it takes the single-instance lock,
// so the next start is a reader of its own and no request goes astray.
TEST_F(ReaderStartup, WithoutADisplayARejectedCommandLineIsSaidOnStandardErrorAndTheStartEnds) {
  const struct {
    std::vector<std::string> args;
    std::string display;  // "" for none named
  } cases[] = {
      {{"--bogus-option"}, ""},
      {{"-z"}, ""},
      {{"-p", "x.txt"}, ""},
      {{"-z"}, plat::test::UnusedDisplay()},  // named, but no server answers there
  };
  const std::string usage = "The command line was not understood.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " with DISPLAY \"" + c.display + "\"");
    qtPlatform_ = "";
    extraEnv_ = {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}};
    std::vector<std::string> argv{LECTAVO_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(argv, "rejected.log"), 1) << Log("rejected.log");
    const std::string err = Log("rejected.log");
    const size_t said = err.find(usage), ended = err.find("Lectavo: cannot open a window: ");
    EXPECT_NE(said, std::string::npos) << err;
    EXPECT_NE(ended, std::string::npos) << err;
    EXPECT_LT(said, ended) << err;
    EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
    EXPECT_EQ(err.find("message box"), std::string::npos) << err;
    EXPECT_EQ(err.find("running"), std::string::npos) << err;
  }
  // The lock is free: a start after them is the one reader, not a hand-over.
  qtPlatform_ = "offscreen";
  extraEnv_.clear();
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "after.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("after.log", "running")) << Log("after.log");
  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("after.log");
}

TEST_F(ReaderStartup, ASecondInstanceHandsItsRecordToTheFirst) {
  auto first = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "first.log");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor("first.log", "running")) << Log("first.log");
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-o", "a.txt", "-l", "-q"}, "second.log"), 0);
  ASSERT_TRUE(WaitFor("first.log", "received:")) << Log("first.log") << Log("second.log");
  EXPECT_NE(Log("first.log").find("received: -q -l -request file=\"" + home_ / "a.txt" + "\""),
            std::string::npos)
      << Log("first.log");
  // A rejected command line of a second instance is not sent.
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-p", "x.txt"}, "third.log"), 0);
  EXPECT_NE(Log("third.log").find("message box 256"), std::string::npos);
  first->Kill(SIGTERM);
  EXPECT_EQ(first->Wait(plat::test::kEventDeadline), 0);
  EXPECT_EQ(Log("first.log").find("received:", Log("first.log").find("received:") + 1), std::string::npos);
}

TEST_F(ReaderStartup, ABrokenConfigurationIsRebuiltWithQAndKeptAside) {
  const std::string good = ReadFileBytes(LECTAVO_STAGE "/defaults_en.xml");
  fs::create_directories(home_ / "config/Lectavo");
  const std::string half = good.substr(0, good.size() / 2);
  WriteFileBytes(ConfigPath(), half);
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h", "-q"}), 0);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), good);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(home_ / "config/Lectavo"))
    if (e.path().filename().string().rfind("LectavoCfg.xml.broken-", 0) == 0) {
      ++kept;
      EXPECT_EQ(ReadFileBytes(e.path().string()), half);
    }
  EXPECT_EQ(kept, 1);
}

// A configuration that is a symbolic link to a file kept elsewhere: the
// damaged file is kept beside itself and the rebuilt one written in its
// place, through the link, which stays.
TEST_F(ReaderStartup, ABrokenLinkedConfigurationIsKeptBesideItsFileAndTheLinkStays) {
  const std::string good = ReadFileBytes(LECTAVO_STAGE "/defaults_en.xml");
  fs::create_directories(home_ / "config/Lectavo");
  fs::create_directories(home_ / "dotfiles");
  const std::string file = home_ / "dotfiles/LectavoCfg.xml";
  WriteFileBytes(file, "<LECTAVO><home>");
  fs::create_symlink(file, ConfigPath());
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h", "-q"}), 0) << Log();
  EXPECT_TRUE(fs::is_symlink(ConfigPath()));
  EXPECT_EQ(ReadFileBytes(file), good);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(home_ / "dotfiles"))
    if (e.path().filename().string().rfind("LectavoCfg.xml.broken-", 0) == 0) {
      ++kept;
      EXPECT_EQ(ReadFileBytes(e.path().string()), "<LECTAVO><home>");
    }
  EXPECT_EQ(kept, 1);
}

TEST_F(ReaderStartup, ABrokenConfigurationIsLeftAloneWhenTheUserSaysNo) {
  fs::create_directories(home_ / "config/Lectavo");
  WriteFileBytes(ConfigPath(), "<LECTAVO><home>");
  answers_ = "444:no,*:ok";
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h"}), 0);
  EXPECT_NE(Log().find("message box 444"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("message box 257"), std::string::npos) << "No ends start-up";
  EXPECT_EQ(ReadFileBytes(ConfigPath()), "<LECTAVO><home>");
}

TEST_F(ReaderStartup, InstallInformationIsWrittenAtEveryStart) {
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h"}), 0);
  auto value = [&](const char* name) {
    std::string out;
    auto p = plat::Process::Start(
        {"/bin/sh", "-c", "\"$0\" reg get HKLM 'SOFTWARE\\tarn\\Lectavo' \"$1\" > \"$2\"",
         LECTAVO_STAGE "/../bin/lectavo-platform", name, home_ / "value.txt"},
        Options(home_ / "reg.log"));
    EXPECT_TRUE(p && p->Wait() == 0);
    return ReadFileBytes(home_ / "value.txt");
  };
  EXPECT_EQ(value("exe-path"), fs::canonical(LECTAVO_PROGRAM).string() + "\n");
  EXPECT_EQ(value("root-path"), fs::canonical(LECTAVO_STAGE).string() + "/\n");
}

TEST_F(ReaderStartup, IntegrationSwitchesRunTheToolWithoutAReader) {
  // The machine's Mozilla folders of a tool run by root: in the test's home.
  extraEnv_ = {{"LECTAVO_MOZILLA_EXTENSIONS", home_ / "machine-mozilla"}};
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-i", "255"}), 0);
  EXPECT_EQ(Log().find("The integration tool"), std::string::npos) << Log();
  EXPECT_TRUE(fs::exists(folders_.Data() + "/nautilus/scripts/Lectavo")) << Log();
  EXPECT_TRUE(fs::exists(folders_.Data() + "/applications/lectavo-open.desktop")) << Log();
  EXPECT_EQ(Log().find("running"), std::string::npos) << "no main dialog for an integration request";
  EXPECT_TRUE(fs::exists(ConfigPath())) << "the configuration is saved afterwards";
  // And "-u" takes them away again.
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-u"}), 0);
  EXPECT_FALSE(fs::exists(folders_.Data() + "/nautilus/scripts/Lectavo")) << Log();
  EXPECT_FALSE(fs::exists(folders_.Data() + "/applications/lectavo-open.desktop")) << Log();
}

TEST_F(ReaderStartup, DeeplyNestedSettingsAreKeptAsideAndRebuiltNeverOverwritingEarlierKeptFiles) {
  // Nested far deeper than the parser's stack allows: refused as damaged
  // instead of crashing every start.
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  fs::create_directories(home_ / "config/Lectavo");
  const std::string dataPath = home_ / "config/Lectavo/LectavoData.xml";
  WriteFileBytes(ConfigPath(), deep);
  WriteFileBytes(dataPath, deep);
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h", "-q"}), 0) << Log();
  EXPECT_EQ(ReadFileBytes(ConfigPath()), ReadFileBytes(LECTAVO_STAGE "/defaults_en.xml"));
  EXPECT_EQ(ReadFileBytes(dataPath), ReadFileBytes(LECTAVO_STAGE "/defaultData.xml"));
  // A second damaged configuration at once: kept beside the first, which stays.
  WriteFileBytes(ConfigPath(), deep + "second");
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-h", "-q"}), 0) << Log();
  auto which = [&](const std::string& bytes) {
    return bytes == deep ? " first" : bytes == deep + "second" ? " second" : " ?";
  };
  std::map<std::string, int> kept;
  for (const auto& e : fs::directory_iterator(home_ / "config/Lectavo")) {
    const std::string name = e.path().filename().string();
    const size_t at = name.find(".broken-");
    if (at != std::string::npos) ++kept[name.substr(0, at) + which(ReadFileBytes(e.path().string()))];
  }
  const std::map<std::string, int> expected = {
      {"LectavoCfg.xml first", 1}, {"LectavoCfg.xml second", 1}, {"LectavoData.xml first", 1}};
  EXPECT_EQ(kept, expected);
}

TEST_F(ReaderStartup, SighupEndsTheReaderAndItsSettingsAreSaved) {
  // The terminal going away ends the reader as the session's end does,
  // which saves the configuration.
  fs::create_directories(home_ / "config/Lectavo");
  WriteFileBytes(ConfigPath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><LECTAVO><home autostart=\"0\"/></LECTAVO>");
  auto first = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "first.log");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitFor("first.log", "running")) << Log("first.log");
  ASSERT_TRUE(first->Kill(SIGHUP));
  EXPECT_EQ(first->Wait(plat::test::kEventDeadline), 0) << Log("first.log");
  EXPECT_NE(Log("first.log").find("closed"), std::string::npos) << Log("first.log");
  // Written back, with what the settings check completed.
  const std::string saved = ReadFileBytes(ConfigPath());
  EXPECT_EQ(
      saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n    <home autostart=\"0\"", 0), 0u)
      << saved;
  EXPECT_NE(saved.find("volume=\"100\""), std::string::npos) << saved;
}

// A caller whose own folders are named in its environment (as a desktop
// session names them): the readers a test starts, the integration tool among
// them, write into the test's home and never into the caller's folders.
TEST_F(ReaderStartup, HostileCallersFoldersStayAsTheyWere) {
  ScratchFolder caller;
  const plat::test::UserFolders callers(caller.path());
  const auto named = callers.Environment();
  std::vector<std::unique_ptr<plat::test::ScopedEnv>> set;
  for (const auto& [name, value] : named)
    set.push_back(std::make_unique<plat::test::ScopedEnv>(name.c_str(), value));
  auto listing = [&] {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(caller.path()))
      entries.push_back(fs::relative(e.path(), caller.path()).string());
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  const std::vector<std::string> before = listing();

  extraEnv_ = {{"LECTAVO_MOZILLA_EXTENSIONS", home_ / "machine-mozilla"}};
  EXPECT_EQ(Run({LECTAVO_PROGRAM, "-i", "255"}), 0) << Log();
  auto reader = Start({LECTAVO_PROGRAM, "-t", "-nosplash"}, "start.log");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(WaitFor("start.log", "running")) << Log("start.log");
  ASSERT_TRUE(reader->Kill(SIGTERM));
  EXPECT_EQ(reader->Wait(plat::test::kEventDeadline), 0) << Log("start.log");

  EXPECT_EQ(listing(), before);
  // What they wrote is in the test's home.
  EXPECT_TRUE(fs::exists(folders_.Data() + "/applications/lectavo-open.desktop")) << Log();
  EXPECT_TRUE(fs::exists(ConfigPath()));
}
