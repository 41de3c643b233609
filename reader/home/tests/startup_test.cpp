// The main dialog's start sequence and shutdown, with the real speaking
// thread over the scripted engine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "home_fixture.h"
#include "platform/registry.h"
#include "platform/testing/timing.h"
#include "reader/sources/update_check.h"

using namespace std::chrono_literals;

// The fallback has to reach three places: the speaking thread, the configuration and the engine
// itself. Reading a short text at the end shows that the thread is still usable after the failed
// selection.
TEST_F(HomeTest, AStartVoiceThatCannotBeSelectedIsReplacedByVoiceZero) {
  config_.GetRoot().GetElement(u"synth", true).SetInt(u"no", 5);  // the engine has voices 0 and 1
  // Must exist before the start, since the message about the voice is logged while the dialog
  // starts.
  LogCapture log;
  Start();
  ASSERT_NE(Dlg().Reading().SpeechThread(), nullptr);
  EXPECT_EQ(Dlg().Reading().SpeechThread()->VoiceIndex(), 0);
  int no = -1;
  config_.GetRoot().GetElement(u"synth", false).GetInt(u"no", &no);
  EXPECT_EQ(no, 0) << "the configuration follows";
  EXPECT_GE(state_->Calls("select 0"), 1);
  EXPECT_EQ(log.Lines("main dialog: voice 5 could not be selected").size(), 1u);
  // The reader works with the new voice.
  const int tab = Tabs().AddTab(u"t", {}, true);
  Tabs().ActivateTab(tab);
  Tabs().GetTabPanel(tab)->InsertText(u"Tak.", 0, true);
  // Reading goes from the caret, so it is put before the inserted text.
  Tabs().GetTabPanel(tab)->SetCaret(0);
  EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), 0);
  // The text reaches the engine through the speaking thread, so a return of 0 above does not yet
  // mean it has arrived; the wait covers that gap.
  EXPECT_TRUE(WaitHanded(1));
}

// Compares the complete list of calls made to the text sources, so an extra call or a changed
// order fails as surely as a missing one.
TEST_F(HomeTest, StartUpBringsUpThePartsInOrderAndMakesTheSettingsWhole) {
  MenuRecordingWindows windows;
  // The dialog takes its windows from deps_, so the recording ones must be set before the start.
  deps_.windows = &windows;
  Start({u"-r", u"-nosplash"});
  ASSERT_NE(Dlg().HotKeys().GetAccelTable(), nullptr);
  // The count comes from the live table, so adding a shortcut to the reader does not break this
  // test.
  const std::string shortcuts =
      "shortcuts " + std::to_string(Dlg().HotKeys().GetAccelTable()->entries.size());
  EXPECT_EQ(sources_.calls, (std::vector<std::string>{shortcuts, "load plug-ins reset",
                                                      "start remote control", "start news"}))
      << "the plug-in host knows the reader's keys before a plug-in registers one";
  EXPECT_EQ(sources_.context.dialog, Dlg().GetSafeHwnd());
  EXPECT_EQ(sources_.context.speechThread->Get().get(), Dlg().Reading().SpeechThread())
      << "the plug-ins see the dialog's thread pointer";
  EXPECT_EQ(road_.copied, 1);
  EXPECT_TRUE(Tabs().IsReady());
  EXPECT_EQ(windows.splashes, 0);
  std::u16string extensions;
  // The extension list is looked for in the in-memory document, not in the saved configuration.
  memory_.GetRoot().GetElement(u"home", false).GetString(u"init_extension_list", &extensions);
  EXPECT_NE(extensions.find(u"rtf"), std::u16string::npos);
  // The settings check ran before anything read them.
  int volume = -1;
  config_.GetRoot().GetElement(u"synth", false).GetInt(u"volume", &volume);
  EXPECT_EQ(volume, 100);
  EXPECT_EQ(Dlg().Faces().Main().Volume(), 100) << "the windows show the volume";
  EXPECT_EQ(Dlg().Marks().Recent().MaxItems(), 5);
}

// The automatic update check: one second after the start, then once a day
// (the daily timer arms the same one-second timer again), never more often.
TEST_F(HomeTest, TheUpdateCheckRunsASecondAfterTheStartAndThenDaily) {
  Start();
  // Delivers the timer messages that are due before counting. The result is the total since the
  // start, so the expected numbers below add up: 1, 2, 3.
  const auto checks = [this] {
    plat::PumpWaitingMessages();
    return std::count(sources_.calls.begin(), sources_.calls.end(), "update check 0");
  };
  const auto advance = [this](uint64_t ms) {
    // In steps, so that each timer due meanwhile gets its tick.
    for (uint64_t done = 0; done < ms;) {
      const uint64_t step = std::min<uint64_t>(ms - done, 60000);
      clock_->Advance(step);
      plat::PumpWaitingMessages();
      done += step;
    }
  };
  EXPECT_EQ(checks(), 0);
  advance(kUpdateCheckDelayMs - 10);
  EXPECT_EQ(checks(), 0) << "not before its second";
  advance(10);
  EXPECT_EQ(checks(), 1) << "a second after the start, automatically (mode 0)";
  advance(60000);
  EXPECT_EQ(checks(), 1) << "once";
  // The clock already stands one delay and 60000 ms after the start, so this brings it to exactly
  // one day. The daily timer is due at that moment, but the short timer it arms is not.
  advance(kUpdateDailyMs - 60000 - kUpdateCheckDelayMs);
  EXPECT_EQ(checks(), 1) << "nothing more within the day";
  // Two delays take the clock past one day plus one delay, the moment of the second check.
  advance(kUpdateCheckDelayMs + kUpdateCheckDelayMs);
  EXPECT_EQ(checks(), 2) << "a day later, a second after the daily timer";
  // The extra minute allows for the step size: the daily tick may be noticed up to one step late,
  // and the short timer it arms then needs a further step to fire.
  advance(kUpdateDailyMs + 60000);
  EXPECT_EQ(checks(), 3) << "and every day after";
}

// Commands, window messages and plug-in keys all end up as calls to the text sources, and one list
// checks them together. The second half follows the answer the dialog gives about its own reading,
// from 0 when idle to 1 once the engine has started.
TEST_F(HomeTest, TheTextSourcesHearTheirCommandsAndTheRemoteControlGivesWayToReading) {
  Start();
  // Drops the calls made during the start, so the list holds only what the commands below cause.
  sources_.calls.clear();
  // A check asked for by the user is passed on with mode 1, while the timer's check uses mode 0.
  EXPECT_TRUE(Dlg().OnCommand(kCmdCheckForUpdates, 0));
  Dlg().WindowProc(kMsgPluginMenuChanged, 0, 0);
  EXPECT_TRUE(Dlg().OnCommand(2024, 0));
  // The fixture's host answers this key with command 2030, the last entry in the list; the key
  // tried next is refused and adds no call.
  EXPECT_TRUE(Dlg().TranslatePluginKey(plat::FVIRTKEY | plat::FCONTROL, 'K'));
  EXPECT_FALSE(Dlg().TranslatePluginKey(plat::FVIRTKEY | plat::FCONTROL, 'J')) << "no plug-in has that key";
  EXPECT_EQ(sources_.calls, (std::vector<std::string>{"update check 1", "plug-in menu changed",
                                                      "plug-in command 2024", "plug-in command 2030"}));

  EXPECT_EQ(Dlg().WindowProc(kMsgIsReadingOwnText, 0, 0), 0) << "nothing is read";
  const int tab = Tabs().AddTab(u"t", {}, true);
  Tabs().ActivateTab(tab);
  Tabs().GetTabPanel(tab)->InsertText(u"Tak.", 0, true);
  Tabs().GetTabPanel(tab)->SetCaret(0);
  EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), 0);
  ASSERT_TRUE(WaitHanded(1));
  // Handing over a text does not start it: the scripted engine begins only when told to. The
  // dialog may hear of that a little later, hence the polling below.
  ASSERT_TRUE(state_->StartNext());
  EXPECT_TRUE(plat::test::Until([&] { return Dlg().WindowProc(kMsgIsReadingOwnText, 0, 0) == 1; }))
      << "the dialog's own reading is under way";
}

TEST_F(HomeTest, ThePluginHostGetsTheReaderKeysAndThePluginMenuReachesTheWindows) {
  MenuRecordingWindows windows;
  deps_.windows = &windows;
  Start();
  // The shortcut table's keys, as they are.
  const plat::AccelTable* table = Dlg().HotKeys().GetAccelTable();
  ASSERT_NE(table, nullptr);
  ASSERT_FALSE(table->entries.empty());
  ASSERT_EQ(sources_.shortcuts.size(), table->entries.size());
  for (size_t i = 0; i < table->entries.size(); ++i) {
    EXPECT_EQ(sources_.shortcuts[i].flags, table->entries[i].fVirt) << i;
    EXPECT_EQ(sources_.shortcuts[i].key, table->entries[i].key) << i;
    EXPECT_EQ(sources_.shortcuts[i].command, table->entries[i].cmd) << i;
  }
  // Compares addresses, so the windows must be given the host's own menu object and not a copy.
  EXPECT_EQ(windows.shown, (std::vector<const CMenuItemList*>{&sources_.menu})) << "the menu built at start";

  // 1048: shown again when the plug-ins marked a change, not otherwise.
  Dlg().WindowProc(kMsgPluginMenuChanged, 0, 0);
  EXPECT_EQ(windows.shown.size(), 2u);
  // With the mark taken away the same message must leave the count at 2, which shows that the mark
  // decides and not the message.
  sources_.menuMarked = false;
  Dlg().WindowProc(kMsgPluginMenuChanged, 0, 0);
  EXPECT_EQ(windows.shown.size(), 2u);

  // Options applied: the keys are handed over again (the shortcut page may
  // have changed them).
  sources_.calls.clear();
  HomeOptions options;
  // Carries over the font the panels already have, so applying the options asks for no other one.
  options.font = Tabs().GetPanelsFont();
  EXPECT_EQ(Dlg().ApplyOptions(&options), 1);
  // The list holds this one call, so applying options neither loads the plug-ins again nor
  // restarts the other sources.
  EXPECT_EQ(sources_.calls, (std::vector<std::string>{"shortcuts " + std::to_string(table->entries.size())}));
  dlg_.reset();  // before the windows it uses
}

TEST_F(HomeTest, TheStartPageIsShownWhenNoSessionComesBack) {
  config_.GetRoot().GetElement(u"home", true).SetInt(u"startPage", 1);
  Start();
  ASSERT_EQ(Tabs().GetItemCount(), 1);
  EXPECT_EQ(Tabs().GetStartPageTab(), 0);
  // The start page has a reading path of its own: the call returns -1 here, where a document tab
  // gives 0, and still a text is handed to the engine. The -1 is therefore not a sign of failure.
  EXPECT_FALSE(Dlg().Jobs().HasPendingJobs());
  // Reading the start page reads its tip, with the shortest pause.
  EXPECT_EQ(Dlg().Reading().SpeakCurrentTab(), -1);
  ASSERT_TRUE(WaitHanded(1));
  EXPECT_EQ(state_->Texts()[0], plat::U16ToUtf8(LoadLanguageString(home::kStrDefaultTip)) + " ");
}

// The log lines fix the order of the steps, and the calls to the sources, read from the back, fix
// the end of theirs: tips, then remote control, then plug-ins.
TEST_F(HomeTest, ShutdownSavesInItsOrderAndEndsTheDialog) {
  Start();
  const std::string a = Write("a.txt", "Ala ma kota.");
  ASSERT_EQ(Open(a), 1);
  // Opened after the document, so only lines logged from here on are compared.
  LogCapture log;
  Dlg().Shutdown(false);
  EXPECT_EQ(
      log.Lines("startup: shutdown"),
      (std::vector<std::string>{
          "startup: shutdown: shortcuts", "startup: shutdown: speech stopped",
          "startup: shutdown: voices saved", "startup: shutdown: plug-ins unloaded, converter settings saved",
          "startup: shutdown: speaking thread ended", "startup: shutdown: toolbar layout saved",
          "startup: shutdown: window positions saved", "startup: shutdown: session saved"}));
  EXPECT_EQ(sources_.calls.back(), "unload plug-ins");
  EXPECT_EQ(sources_.calls.at(sources_.calls.size() - 2), "stop remote control")
      << "remote clients end before the speaking thread";
  EXPECT_EQ(sources_.calls.at(sources_.calls.size() - 3), "end tips")
      << "the tips' download ends with the popups";
  EXPECT_EQ(road_.shutdowns, 1);
  EXPECT_EQ(Dlg().Reading().SpeechThread(), nullptr);
  EXPECT_TRUE(Dlg().HasEnded());
  // The window is gone but the dialog object remains, which is why it can still be questioned
  // here.
  EXPECT_FALSE(plat::IsWindow(Dlg().GetSafeHwnd()));
  EXPECT_FALSE(Dlg().Faces().Main().IsVisible());
  const XmlConfigElement home = config_.GetRoot().GetElement(u"home", false);
  std::u16string types;
  EXPECT_TRUE(home.GetElement(u"mainWindow\\toolBar", false).GetString(u"typeSequence", &types));
  EXPECT_EQ(types, u"1;2;3;4");
  std::u16string file;
  EXPECT_TRUE(config_.GetRoot().GetElement(u"saveState\\panel", false).GetString(u"file", &file));
  EXPECT_EQ(file, U(a));
  // The loop ends with the quit the shutdown posted.
  EXPECT_EQ(plat::RunMessageLoop(), 0);
}

TEST_F(HomeTest, TheSpeakingThreadGetsOneSecondToEndAndIsThenLeftToFinish) {
  Start();
  // Fetched now because the dialog gives up its thread during the shutdown, and the log sink below
  // needs the window to post to.
  const plat::HWND speaking = Dlg().Reading().SpeechThread()->Window();
  // Once the dialog's speech has stopped, the speaking thread is made to
  // hang in an engine call until the shutdown has returned: a helper holds
  // the engine's lock and the thread is asked to set a parameter.
  std::thread holder;
  // The first event reports that the helper has the lock, the second tells it to let go.
  plat::Event locked(plat::Event::Kind::ManualReset), release(plat::Event::Kind::ManualReset);
  std::atomic<bool> held{false};
  std::vector<std::string> said;
  // The sink runs inside the logging call, so the shutdown stands still at the chosen line until
  // the helper and the posted message are in place. The text compared must match the logged one
  // exactly, or no helper is started.
  const plat::LogSink old =
      plat::SetLogSink([&](plat::LogLevel, std::string_view component, std::string_view text) {
        if (text == "shutdown: speech stopped") {
          holder = std::thread([&] {
            std::lock_guard<std::mutex> hold(state_->lock);
            held = true;
            locked.Set();
            // The wait is limited so that a failure cannot block the run for good. If it ran out,
            // held would turn false and the expectation on stillHeld would report it.
            release.Wait(plat::test::kEventDeadlineMs);
            held = false;
          });
          // The lock must be taken before the message is posted; otherwise the speaking thread
          // could finish its engine call first and end in time.
          locked.Wait();
          plat::PostMessage(speaking, kMsgSetParam, kParamVolume, 50);
        }
        // Keeps the dialog's own messages only; the shutdown steps are logged under another
        // component.
        if (component == "main dialog") said.push_back(std::string(text));
      });
  const auto began = std::chrono::steady_clock::now();
  Dlg().Shutdown(false);
  const auto took = std::chrono::steady_clock::now() - began;
  // Read before the release, because the helper clears the flag as soon as it is let go.
  const bool stillHeld = held.load();
  // Must come before the dialog is destroyed: the destruction waits for the speaking thread, which
  // cannot go on while the helper holds the engine's lock.
  release.Set();
  // The sink refers to local variables of this test, so it has to be taken out before they go.
  plat::SetLogSink(old);
  // The thread could not end before the shutdown returned: the shutdown gave
  // up on it after its wait, and did not wait for the thread to finish.
  EXPECT_TRUE(stillHeld) << "shutdown does not wait for the thread beyond its second";
  // Slightly less than the full second, to leave room for the coarseness of timers.
  EXPECT_GE(took, 900ms) << "the thread was given its second";
  EXPECT_EQ(said, std::vector<std::string>{"the speaking thread did not end within 1000 ms"});
  EXPECT_EQ(Dlg().Reading().SpeechThread(), nullptr);
  // The dialog's destruction waits for the thread it forgot.
  dlg_.reset();
  holder.join();
}

// The first half needs the registry values to be absent, so they are written only after it.
TEST_F(HomeTest, TheControlCenterCommandStartsItOrSaysItIsNotInstalled) {
  Start();
  prompter_.Clear();
  EXPECT_TRUE(Dlg().OnCommand(kCmdControlCenter, 0));
  EXPECT_EQ(prompter_.Ids(), std::vector<int>{615}) << "not installed: the user is told";
  // Installed: a program of ours that notes how it was started.
  const std::string center = dir_ / "center.sh", args = dir_ / "center.args";
  plat::test::WriteFileBytes(center, "#!/bin/sh\necho \"$@\" > \"" + args + "\"\n");
  // A newly written file has no execute permission, and without it the script could not be
  // started.
  chmod(center.c_str(), 0755);
  plat::Registry& reg = plat::Registry::Default();
  const std::u16string key = u"Software\\Kalemo\\Kalemo RerizadOdizuz";
  // In spite of its name, the value holds the full path of the program here, not a folder.
  reg.SetString(plat::RegRoot::LocalMachine, key, u"install_dir", plat::Utf8ToU16(center));
  reg.SetString(plat::RegRoot::LocalMachine, key, u"version", u"1.0.2");
  prompter_.Clear();
  EXPECT_TRUE(Dlg().OnCommand(kCmdControlCenter, 0));
  EXPECT_TRUE(prompter_.Shown().empty());
  std::string started;
  // The program runs on its own, so its output is polled for. The shell creates the file before
  // echo fills it, hence the test for content and not for existence.
  plat::test::Until([&] { return !(started = plat::test::ReadFileBytes(args)).empty(); });
  EXPECT_EQ(started, "action=check-updates\n");
}

TEST_F(HomeTest, TheTaskMonitorCommandShowsTheSpeakToFileMonitor) {
  Start();
  // Only the increase counts, so the start may have shown the monitor already.
  const int before = road_.monitorShown;
  EXPECT_TRUE(Dlg().OnCommand(kCmdTaskMonitor, 0));
  EXPECT_EQ(road_.monitorShown, before + 1);
}

// Both rounds use one good and two damaged bookmarks. When the copy can be written, the damaged
// ones move into it and the good one stays; when it cannot, all three stay, so nothing is lost.
TEST_F(HomeTest, DamagedBookmarksAreKeptAsideAtStartUpAndReported) {
  struct Case {
    const char* what;
    bool asideWritable;  // false: the settings folder is a file, so nothing can be kept there
  };
  for (const Case c : {Case{"kept aside", true}, Case{"aside cannot be written", false}}) {
    SCOPED_TRACE(c.what);
    // Clears what the previous round left in the shared configuration, which would change the
    // counts below.
    config_.GetRoot().RemoveChild(u"bookmarks");
    prompter_.Clear();
    const std::string settings = dir_ / (std::string("settings-") + (c.asideWritable ? "ok" : "file"));
    if (c.asideWritable)
      plat::MakeDirs(settings);
    else
      plat::test::WriteFileBytes(settings, "not a folder");
    deps_.settingsDir = settings;
    const std::string good = Write("good.txt", "Dobry dokument.");
    // Written straight into the configuration before the dialog exists. Position 3 fits the text
    // saved with it: \"Dobry dokument.\" from index 3 on reads \"ry dokument.\"
    BookmarkStore(&config_).Save(U(good), 3, u"ry dokument.", 20);
    XmlConfigElement root = config_.GetRoot().GetElement(u"bookmarks", true);
    XmlConfigElement bad;
    root.AddChild(u"bookmark", &bad);
    bad.SetString(u"filename", u"zgubiony.txt");
    bad.SetString(u"md5sum", u"not a digest");
    // The handle is reused: AddChild points it at the new element, so the digest below goes to the
    // second bookmark and leaves the first as it was.
    root.AddChild(u"bookmark", &bad);
    bad.SetString(u"md5sum", u"0123456789abcdef0123456789abcdef");  // no file name

    dlg_.reset();
    Start();
    const BookmarkStore& store = Dlg().Marks().Bookmarks();
    if (!c.asideWritable) {
      EXPECT_TRUE(prompter_.Shown().empty()) << "nothing was kept aside, so nothing is reported";
      // The good bookmark and the two damaged ones.
      EXPECT_EQ(store.GetCount(), 3) << "bookmarks that could not be kept aside stay";
      continue;
    }
    ASSERT_EQ(prompter_.Ids(), std::vector<int>{home::kStrDamagedKeptAside});
    const std::string shown = plat::U16ToUtf8(prompter_.Shown()[0].text);
    EXPECT_NE(prompter_.Shown()[0].type & plat::MB_ICONWARNING, 0u);
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(settings)) kept.push_back(e.path());
    // Both damaged bookmarks share a single file, and nothing else is written to the folder.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].string(), shown) << "the user is told where the bookmarks are";
    // A search limited to position 0 returns 0 only when the name begins with this text.
    EXPECT_EQ(kept[0].filename().string().rfind("bookmarks.damaged-", 0), 0u) << kept[0];
    XmlConfig aside;
    ASSERT_TRUE(aside.Load(U(kept[0].string())));
    ASSERT_EQ(aside.GetRoot().GetChildCount(), 2);
    std::u16string name;
    aside.GetRoot().GetChild(0).GetString(u"filename", &name);
    EXPECT_EQ(name, u"zgubiony.txt");
    ASSERT_EQ(store.GetCount(), 1) << "the good bookmark stays";
    BookmarkInfo b;
    store.GetAt(0, &b);
    EXPECT_EQ(b.pathname, FullPathName(U(good)));
    EXPECT_EQ(store.FindForFile(U(good)), 3);
    EXPECT_EQ(Dlg().Faces().Main().RecentMenu().GetItemCount(), 2) << "a separator and the good bookmark";

    // The next start finds nothing more to keep aside.
    dlg_.reset();
    prompter_.Clear();
    Start();
    EXPECT_TRUE(prompter_.Shown().empty());
    EXPECT_EQ(Dlg().Marks().Bookmarks().GetCount(), 1);
  }
}
