// The commands of the reader's menus as the main dialog runs them: the
// commands do what their items say, and the menus gray and check their items
// as the commands can run. (That every item of the language packs' menus has
// a handler is checked where the menus and the dialog meet, in the program's
// tests.)
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "home_fixture.h"
#include "platform/registry.h"
#include "reader/core/desktop_open.h"
#include "reader/speech/tofile/tofile_settings.h"
#include "reader/windows/hot_keys.h"

namespace {

// True when a child process of this one has ended and is still to be reaped.
bool AChildHasEnded() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

}  // namespace

TEST_F(HomeTest, EditCommandsWorkOnTheSelectedPanel) {
  Start();
  struct Case {
    const char* name;
    std::vector<unsigned> commands;
    int selStart, selEnd;  // selection before the commands
    std::u16string text;   // text afterwards
    int afterStart, afterEnd;
  } cases[] = {
      {"select all", {kCmdSelectAll}, 2, 2, u"Ala ma kota.", 0, 12},
      {"delete the selection", {kCmdDelete}, 3, 6, u"Ala kota.", 3, 3},
      {"delete without a selection changes nothing", {kCmdDelete}, 4, 4, u"Ala ma kota.", 4, 4},
      {"undo a delete", {kCmdDelete, kCmdUndo}, 3, 6, u"Ala ma kota.", -1, -1},
      {"redo it", {kCmdDelete, kCmdUndo, kCmdRedo}, 3, 6, u"Ala kota.", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int tab = Tabs().AddTab(u"t", {}, true);
    Tabs().ActivateTab(tab);
    CReadingPanelModel* panel = Tabs().GetTabPanel(tab);
    panel->InsertText(u"Ala ma kota.", 0, true);
    panel->ResetUndo();
    panel->SetSelection(c.selStart, c.selEnd);
    for (unsigned id : c.commands) EXPECT_TRUE(Dlg().OnCommand(id, 0));
    EXPECT_EQ(panel->Text(), c.text);
    if (c.afterStart >= 0) {
      int start = -1, end = -1;
      panel->GetSelection(&start, &end);
      EXPECT_EQ(start, c.afterStart);
      EXPECT_EQ(end, c.afterEnd);
    }
  }
  // Without any panel the commands do nothing, and say they were handled.
  while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
  for (unsigned id : {kCmdUndo, kCmdRedo, kCmdCut, kCmdCopy, kCmdPaste, kCmdDelete, kCmdSelectAll})
    EXPECT_TRUE(Dlg().OnCommand(id, 0)) << id;
}

TEST_F(HomeTest, ThePopupSwitchAndTheStatusBarsToggleAgreeAndOpenInProgramNeedsADocument) {
  Start();
  ASSERT_FALSE(Dlg().Windows().Popups().IsDisabled());
  Dlg().OnCommand(kCmdPopupsOnOff, 0);
  EXPECT_TRUE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_FALSE(Dlg().Faces().Main().Status().popupEnabled) << "the status bar's switch shows it";
  Dlg().OnCommand(kCmdPopupsOnOff, 0);
  EXPECT_FALSE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_TRUE(Dlg().Faces().Main().Status().popupEnabled);

  // The status bar's toggle, checked while popups are on, agrees with the
  // switch: unchecking it turns them off, checking it on again.
  Dlg().Faces().Main().OnPopupToggleClicked(false);
  EXPECT_TRUE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_FALSE(Dlg().Faces().Main().Status().popupEnabled);
  Dlg().Faces().Main().OnPopupToggleClicked(true);
  EXPECT_FALSE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_TRUE(Dlg().Faces().Main().Status().popupEnabled);

  // A new panel has no document to open elsewhere; a document's tab has.
  const int blank = Tabs().AddTab(u"new", {}, true);
  Tabs().ActivateTab(blank);
  opened_.clear();
  Dlg().OnCommand(kCmdOpenTabFile, 0);
  EXPECT_TRUE(opened_.empty());
  const std::string doc = Write("a.txt", "Ala ma kota.");
  Open(doc);
  Settle();
  Dlg().OnCommand(kCmdOpenTabFile, 0);
  EXPECT_EQ(opened_, std::vector<std::string>{doc});
}

TEST_F(HomeTest, MenuItemsCanRunWhenTheirCommandsHaveSomethingToWorkOn) {
  Start();
  auto state = [&](unsigned id) {
    bool checked = false;
    return Dlg().CommandState(id, &checked);
  };
  // No tab at all.
  while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
  for (unsigned id :
       {kCmdCloseActiveTab, kCmdUndo, kCmdCopy, kCmdSelectAll, kCmdFind, kCmdPlayStop2, kCmdOpenTabFile})
    EXPECT_FALSE(state(id)) << id;
  EXPECT_TRUE(state(kCmdOpenDocuments)) << "opening needs nothing";

  // A panel with text, nothing selected, nothing done yet.
  const int tab = Tabs().AddTab(u"t", {}, true);
  Tabs().ActivateTab(tab);
  CReadingPanelModel* panel = Tabs().GetTabPanel(tab);
  panel->InsertText(u"Ala ma kota.", 0, true);
  panel->ResetUndo();
  panel->SetSelection(3, 3);
  struct Case {
    unsigned id;
    bool enabled;
  } cases[] = {
      {kCmdCloseActiveTab, true},
      {kCmdUndo, false},
      {kCmdRedo, false},
      {kCmdCut, false},
      {kCmdCopy, false},
      {kCmdDelete, false},
      {kCmdSelectAll, true},
      {kCmdFind, true},
      {kCmdPlayStop2, true},
      {kCmdNextSentence, true},
      {kCmdSetReadingPosition, true},
      {kCmdGoToReadingPosition, false},  // no reading position to go to yet
  };
  for (const Case& c : cases) EXPECT_EQ(state(c.id), c.enabled) << c.id;

  // A selection and an edit: cut, copy, delete and undo can run.
  panel->SetSelection(0, 3);
  EXPECT_TRUE(state(kCmdCopy));
  EXPECT_TRUE(Dlg().OnCommand(kCmdDelete, 0));
  EXPECT_TRUE(state(kCmdUndo));
  EXPECT_FALSE(state(kCmdRedo));
  EXPECT_TRUE(Dlg().OnCommand(kCmdUndo, 0));
  EXPECT_TRUE(state(kCmdRedo));
  // While the panel is read (read-only) its text cannot be edited.
  panel->SetSelection(0, 3);
  panel->SetReadOnly(true);
  EXPECT_FALSE(state(kCmdCut));
  EXPECT_FALSE(state(kCmdUndo));
  EXPECT_FALSE(state(kCmdCopy)) << "no edit command runs on a panel being read";
  panel->SetReadOnly(false);

  // The popup switch's item is checked while popups are off.
  bool checked = true;
  EXPECT_TRUE(Dlg().CommandState(kCmdPopupsOnOff, &checked));
  EXPECT_FALSE(checked);
  Dlg().OnCommand(kCmdPopupsOnOff, 0);
  EXPECT_TRUE(Dlg().CommandState(kCmdPopupsOnOff, &checked));
  EXPECT_TRUE(checked);

  // A reading position set in the panel can be gone to.
  Dlg().OnCommand(kCmdSetReadingPosition, 0);
  EXPECT_NE(panel->GetReadPosition(), -1);
  EXPECT_TRUE(state(kCmdGoToReadingPosition));
}

// The close command (the tab strip's close button and the menu item) closes
// the selected tab; a changed text is offered for saving first, and locked
// tabs stay.
TEST_F(HomeTest, TheCloseCommandClosesTheSelectedTabAndAsksBeforeAChangedOneGoes) {
  struct Row {
    const char* what;
    bool changed, locked;
    int answer;
    std::vector<std::string> titles;  // the tabs left
    size_t prompts;
  };
  const Row rows[] = {
      {"an unchanged text goes", false, false, plat::IDOK, {"first", "third"}, 0},
      {"a changed one, No: it goes unsaved", true, false, plat::IDNO, {"first", "third"}, 1},
      {"a changed one, Cancel: it stays", true, false, plat::IDCANCEL, {"first", "second", "third"}, 1},
      {"locked tabs stay", false, true, plat::IDOK, {"first", "second", "third"}, 0},
  };
  Start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Dlg().WindowProc(kMsgLockTabs, 0, 0);
    while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
    for (const char16_t* title : {u"first", u"second", u"third"}) {
      const int tab = Tabs().AddTab(title, {}, true);
      Tabs().GetTabPanel(tab)->InsertText(u"Text.", 0, true);
    }
    Tabs().ActivateTab(1);
    Tabs().GetTabPanel(1)->SetModified(row.changed);
    if (row.locked) Dlg().WindowProc(kMsgLockTabs, 1, 0);
    prompter_.Clear();
    prompter_.Answer(home::kStrSaveChanges, row.answer);
    Dlg().WindowProc(plat::WM_COMMAND, kCmdCloseActiveTab, 0);
    std::vector<std::string> titles;
    for (int i = 0; i < Tabs().GetItemCount(); ++i) titles.push_back(plat::U16ToUtf8(Tabs().GetTabTitle(i)));
    EXPECT_EQ(titles, row.titles);
    EXPECT_EQ(prompter_.Shown().size(), row.prompts);
    if (row.prompts) {
      EXPECT_EQ(prompter_.Ids(), std::vector<int>{home::kStrSaveChanges});
    }
  }
}

// File > Documents folder and the start page's link: the folder the reader
// keeps documents in is made when missing and handed to the desktop's
// opener (xdg-open: here a script of the test in its place); the user is
// told when the folder cannot be made, when no opener starts, and when the
// opener ends without having opened it.
TEST_F(HomeTest, TheDocumentsFolderIsMadeAndOpenedOrTheUserIsToldWhy) {
  const std::string folder = dir_ / "documents/Lectavo Documents";
  // With the dialog's own stand-in for the desktop: both items give it the folder, made.
  Start();
  for (unsigned command : {kCmdDocumentsFolder, kCmdDocumentsFolderStartPage}) {
    SCOPED_TRACE(command);
    std::filesystem::remove_all(folder);
    opened_.clear();
    EXPECT_TRUE(Dlg().OnCommand(command, 0));
    EXPECT_EQ(opened_, std::vector<std::string>{folder});
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "made before it is shown";
  }
  EXPECT_TRUE(prompter_.Shown().empty());
  dlg_.reset();

  // The real road: the opener is started and watched until it ends.
  deps_.openWithDesktop = nullptr;
  Start();
  const std::string given = dir_ / "opener-args.txt";
  auto opener = [&](const std::string& name, int status) {
    const std::string path = dir_ / name;
    plat::test::WriteFileBytes(
        path, "#!/bin/sh\nprintf '%s' \"$1\" > '" + given + "'\nexit " + std::to_string(status) + "\n");
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  };
  struct Case {
    const char* what;
    std::string opener;
    std::string documents;  // the user's documents folder
    int told;               // the string of the box, 0 for none
    bool started;           // the opener was given the folder
  } cases[] = {
      {"the desktop opens it", opener("opens", 0), dir_ / "documents", 0, true},
      {"the desktop has no program for folders", opener("fails", 3), dir_ / "documents",
       home::kStrFolderNotOpened, true},
      {"no opener at all", dir_ / "no-such-opener", dir_ / "documents", kStrNoDesktopOpener, false},
      {"the folder cannot be made", opener("unused", 0), dir_ / "opener-args.txt/documents",
       home::kStrFolderNotMade, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    plat::test::WriteFileBytes(given, "");
    prompter_.Clear();
    plat::test::ScopedEnv useOpener("LECTAVO_URL_OPENER", c.opener.c_str());
    plat::test::ScopedEnv documents("XDG_DOCUMENTS_DIR", c.documents.c_str());
    const std::string expected = c.documents + "/Lectavo Documents";
    EXPECT_TRUE(Dlg().OnCommand(kCmdDocumentsFolder, 0));
    // The watch looks at the opener on the dialog's timer, a limited number
    // of times: the clock moves only once the opener has ended, so that a slow
    // start of it on a busy machine cannot use the looks up.
    if (c.started) {
      EXPECT_TRUE(plat::test::Until(AChildHasEnded));
    }
    for (int i = 0; i < 200 && prompter_.Shown().empty(); ++i) {
      clock_->Advance(home::kOpenerWatchMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      plat::PumpWaitingMessages();
    }
    EXPECT_EQ(std::filesystem::is_directory(expected), c.told != home::kStrFolderNotMade);
    EXPECT_EQ(plat::test::ReadFileBytes(given), c.started ? expected : "");
    if (c.told == 0) {
      EXPECT_TRUE(prompter_.Shown().empty());
      continue;
    }
    ASSERT_EQ(prompter_.Ids(), std::vector<int>{c.told});
    EXPECT_NE(PromptText(prompter_.Shown()[0]).find(U(expected)), std::u16string::npos)
        << plat::U16ToUtf8(PromptText(prompter_.Shown()[0]));
  }

  // An opener that finds out only after a while (a busy desktop): nothing is
  // said while it runs, and its failure twenty seconds' worth of looks later
  // is still told.
  const std::string release = dir_ / "release", slow = dir_ / "slow";
  plat::test::WriteFileBytes(slow,
                             "#!/bin/sh\nwhile [ ! -e '" + release + "' ]; do sleep 0.01; done\nexit 3\n");
  ASSERT_EQ(::chmod(slow.c_str(), 0755), 0);
  prompter_.Clear();
  plat::test::ScopedEnv useOpener("LECTAVO_URL_OPENER", slow.c_str());
  plat::test::ScopedEnv documents("XDG_DOCUMENTS_DIR", (dir_ / "documents").c_str());
  EXPECT_TRUE(Dlg().OnCommand(kCmdDocumentsFolder, 0));
  for (unsigned looked = 0; looked < 20000; looked += home::kOpenerWatchMs) {
    clock_->Advance(home::kOpenerWatchMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plat::PumpWaitingMessages();
  }
  EXPECT_TRUE(prompter_.Shown().empty()) << "told while the opener still runs";
  plat::test::WriteFileBytes(release, "");
  EXPECT_TRUE(plat::test::Until(AChildHasEnded));
  for (int i = 0; i < 200 && prompter_.Shown().empty(); ++i) {
    clock_->Advance(home::kOpenerWatchMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plat::PumpWaitingMessages();
  }
  EXPECT_EQ(prompter_.Ids(), std::vector<int>{home::kStrFolderNotOpened});
}

// The commands of the Help and File menus that go outside the reader: the
// maker's pages for the interface language, the report sender beside the
// program, and the folder the sound files are saved in.
TEST_F(HomeTest, WebPagesTheReportSenderAndTheSoundFilesFolderOpenFromTheirItems) {
  plat::Registry::Default().SetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, u"language",
                                      u"polish");
  // The report sender: a script that notes how many arguments it got.
  const std::string started = dir_ / "sender.txt";
  plat::MakeDirs(dir_ / "program");
  const std::string sender = dir_ / "program/report";
  plat::test::WriteFileBytes(sender, "#!/bin/sh\necho \"$#\" > '" + started + "'\n");
  ASSERT_EQ(::chmod(sender.c_str(), 0755), 0);
  // The speak-to-file settings save into a folder not made yet.
  const std::string sounds = dir_ / "documents/Sounds of mine/";
  Start();
  SpeakToFileSettings settings = DefaultSpeakToFileSettings(dir_ / "documents");
  settings.destDir = U(sounds);
  SaveSpeakToFileDefaults(config_, settings);

  const struct {
    unsigned command;
    std::string opened;  // what the desktop was given, a prefix of it for the support page
  } cases[] = {
      {kCmdEBooksPage, "https://lectavo.example/ebooks//?lang=polish"},
      {kCmdForumPage, "https://lectavo.example/forum/?lang=polish"},
      {kCmdAddOnsPage, "https://lectavo.example/add-ons/?lang=polish"},
      {kCmdSupportPage, "https://secure.lectavo.example/support?lang=polish&version=1.5.1&os_version="},
      {kCmdSoundFilesFolder, sounds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    opened_.clear();
    EXPECT_TRUE(Dlg().OnCommand(c.command, 0));
    ASSERT_EQ(opened_.size(), 1u);
    if (c.command == kCmdSupportPage) {
      ASSERT_EQ(opened_[0].rfind(c.opened, 0), 0u) << opened_[0];
      // The system's description, percent-encoded, and readable again.
      const std::string value = opened_[0].substr(c.opened.size());
      EXPECT_TRUE(std::regex_match(value, std::regex("([0-9A-Za-z]|%[0-9A-F]{2})+"))) << value;
      std::string plain;
      for (size_t i = 0; i < value.size();) {
        if (value[i] == '%') {
          plain += char(std::stoi(value.substr(i + 1, 2), nullptr, 16));
          i += 3;
        } else {
          plain += value[i++];
        }
      }
      EXPECT_TRUE(std::regex_match(plain, std::regex(".+, \\d+\\.\\d+ \\(Build \\d+\\) \\((32|64)-bit\\)")))
          << plain;
    } else {
      EXPECT_EQ(opened_[0], c.opened);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(sounds)) << "the folder is made before it is shown";

  // The report sender starts on its own and lists the reader's own folder.
  EXPECT_TRUE(Dlg().OnCommand(kCmdProblemReport, 0));
  std::string count;
  plat::test::Until([&] {
    std::ifstream in(started);
    return std::getline(in, count) && !count.empty();
  });
  EXPECT_EQ(count, "0") << "started without a report folder";
}

// Popup reading: the menus' switch keeps its choice in the settings and
// shows it checked, message 1118 asks and sets it, and a plug-in's quiet
// time (1119) mutes popups for a while and gives the user's choice back.
TEST_F(HomeTest, PopupReadingIsMutedByItsItemAndForAPluginsQuietTime) {
  config_.GetRoot().GetElement(u"infWnd", true).SetInt(u"mute", 1);
  Start();
  CPopupStack& popups = Dlg().Windows().Popups();
  EXPECT_TRUE(popups.IsReadingMuted()) << "the choice of the last run";
  auto saved = [&] {
    int mute = -1;
    config_.GetRoot().GetElement(u"infWnd", false).GetInt(u"mute", &mute);
    return mute;
  };
  bool checked = false;
  EXPECT_TRUE(Dlg().OnCommand(kCmdPopupReadingOnOff, 0));
  EXPECT_FALSE(popups.IsReadingMuted());
  EXPECT_EQ(saved(), 0);
  EXPECT_TRUE(Dlg().CommandState(kCmdPopupReadingOnOff, &checked));
  EXPECT_FALSE(checked);
  EXPECT_TRUE(Dlg().OnCommand(kCmdPopupReadingOnOff, 0));
  EXPECT_TRUE(popups.IsReadingMuted());
  EXPECT_EQ(saved(), 1);
  EXPECT_TRUE(Dlg().CommandState(kCmdPopupReadingOnOff, &checked));
  EXPECT_TRUE(checked);

  // 1118: 0 asks, 1 sets by lParam, anything else changes nothing.
  const struct {
    plat::WPARAM w;
    plat::LPARAM l;
    plat::LRESULT answer;
    bool mutedAfter;
  } asks[] = {{0, 0, 1, true}, {1, 0, 1, false}, {0, 0, 0, false}, {2, 1, 1, false}, {1, 1, 1, true}};
  for (const auto& a : asks) {
    SCOPED_TRACE(std::to_string(a.w) + "/" + std::to_string(a.l));
    EXPECT_EQ(Dlg().WindowProc(kMsgPopupReading, a.w, a.l), a.answer);
    EXPECT_EQ(popups.IsReadingMuted(), a.mutedAfter);
  }

  // 1119: begin and end pairs, from muted and from unmuted; an end without a
  // beginning and a second end change nothing.
  const struct {
    const char* what;
    bool mutedBefore;
    std::vector<plat::WPARAM> messages;
    std::vector<bool> mutedAfterEach;
  } quiet[] = {
      {"unmuted: muted for the while, then back", false, {1, 0, 0}, {true, false, false}},
      {"muted by the user: stays muted", true, {1, 0}, {true, true}},
      {"an end with no beginning keeps the user's mute", true, {0}, {true}},
      {"a second beginning after an end", false, {1, 0, 1, 0}, {true, false, true, false}},
  };
  for (const auto& q : quiet) {
    SCOPED_TRACE(q.what);
    // A dialog that has seen no quiet time yet.
    dlg_.reset();
    Start();
    CPopupStack& stack = Dlg().Windows().Popups();
    stack.SetReadingMuted(q.mutedBefore);
    for (size_t i = 0; i < q.messages.size(); ++i) {
      EXPECT_EQ(Dlg().WindowProc(kMsgQuietMode, q.messages[i], 0), 1);
      EXPECT_EQ(stack.IsReadingMuted(), q.mutedAfterEach[i]) << "after message " << i;
    }
  }
  EXPECT_EQ(saved(), 1) << "only the user's own switch is kept";
}

// Without an "infWnd" element the switch works for the run and writes nothing.
TEST_F(HomeTest, PopupReadingSwitchCreatesNoSettingsElement) {
  Start();
  config_.GetRoot().RemoveChild(u"infWnd");
  EXPECT_TRUE(Dlg().OnCommand(kCmdPopupReadingOnOff, 0));
  EXPECT_TRUE(Dlg().Windows().Popups().IsReadingMuted());
  EXPECT_FALSE(config_.GetRoot().GetElement(u"infWnd", false).IsValid());
}

TEST_F(HomeTest, TheTaskMonitorComesAndGoesByMessageAndByItsItem) {
  Start();
  const struct {
    bool byCommand;
    plat::WPARAM w;
    bool visible;
    int shows;
  } steps[] = {{false, 1, true, 1},
               {false, 0, false, 1},
               {true, 0, true, 2},
               {false, 0, false, 2},
               {false, 7, true, 3}};
  for (const auto& s : steps) {
    if (s.byCommand)
      EXPECT_TRUE(Dlg().OnCommand(kCmdTaskMonitor, 0));
    else
      EXPECT_EQ(Dlg().WindowProc(kMsgTaskMonitor, s.w, 0), 0);
    EXPECT_EQ(road_.monitorVisible, s.visible);
    EXPECT_EQ(road_.monitorShown, s.shows);
  }
}

// A reading tab's menu acts on the tab it was opened on, which need not be
// the selected one; its close shares its number with the problem report,
// which the tab's message never starts.
TEST_F(HomeTest, ATabsMenuCommandsActOnTheTabTheMenuWasOpenedOn) {
  const std::string doc = Write("notes.txt", "Ala ma kota.");
  Start();
  Open(doc);
  const int fileTab = Tabs().GetItemCount() - 1;
  const int other = Tabs().AddTab(u"second", {}, true);
  Tabs().GetTabPanel(other)->InsertText(u"Kot ma Alę.", 0, true);
  Tabs().GetTabPanel(other)->SetModified(true);
  Tabs().ActivateTab(fileTab);

  opened_.clear();
  EXPECT_EQ(Dlg().WindowProc(kMsgTabCommand, kTabCmdOpenFile, other), 1);
  EXPECT_TRUE(opened_.empty()) << "a tab without a document opens nothing";
  EXPECT_EQ(Dlg().WindowProc(kMsgTabCommand, kTabCmdOpenFile, fileTab), 1);
  EXPECT_EQ(opened_, std::vector<std::string>{doc});

  dialogs_.save = U(dir_ / "docs/second.txt");
  EXPECT_EQ(Dlg().WindowProc(kMsgTabCommand, kTabCmdSaveAsText, other), 1);
  std::string saved;
  ASSERT_TRUE(plat::ReadWholeFile(dir_ / "docs/second.txt", saved, 1 << 20, nullptr));
  EXPECT_NE(plat::DecodeBytes(saved).find(u"Kot ma Alę."), std::u16string::npos);
  EXPECT_EQ(Tabs().GetCurSel(), fileTab) << "the selection stays";

  // Closing the changed tab asks first; Cancel keeps it, No closes it.
  Tabs().GetTabPanel(other)->SetModified(true);
  const int before = Tabs().GetItemCount();
  prompter_.Answer(home::kStrSaveChanges, plat::IDCANCEL);
  EXPECT_EQ(Dlg().WindowProc(kMsgTabCommand, kTabCmdClose, other), 1);
  EXPECT_EQ(Tabs().GetItemCount(), before);
  prompter_.Answer(home::kStrSaveChanges, plat::IDNO);
  EXPECT_EQ(Dlg().WindowProc(kMsgTabCommand, kTabCmdClose, other), 1);
  EXPECT_EQ(Tabs().GetItemCount(), before - 1);
  EXPECT_EQ(Tabs().GetTabFilePath(Tabs().GetCurSel()), U(doc));
  EXPECT_EQ(Dlg().WindowProc(kMsgTabCommand, 32777, fileTab), 0) << "not a command of the tab's menu";
}

// The recent documents in the menus: the documents with a reading position,
// the one opened last first, as many as the options say; an item opens its
// document.
TEST_F(HomeTest, TheRecentDocumentsListTheLastOpenedFirstAndTheirItemsOpenThem) {
  Start();
  int32_t now = 100;
  Dlg().Marks().Bookmarks().SetClock([&] { return now; });
  const std::string a = Write("a.txt", "Ala ma kota. Kot ma psa.");
  const std::string b = Write("b.txt", "Pies ma kość. Kość ma kota.");
  for (const std::string& path : {a, b}) {
    ASSERT_EQ(Open(path), 1);
    Tabs().GetActivePanel()->SetCaret(16);  // in the second sentence
    Dlg().Marks().SetReadingPositionAtCaret();
    now += 10;
  }
  // The items' names, and the command of each.
  auto items = [&] {
    std::vector<std::pair<std::string, unsigned>> out;
    const IMenuItems& menu = Dlg().Faces().Main().RecentMenu();
    for (int i = 0; i < menu.GetItemCount(); ++i)
      if (!menu.ItemAt(i)->separator)
        out.emplace_back(plat::U16ToUtf8(menu.ItemAt(i)->text.substr(0, 5)), menu.ItemAt(i)->id);
    return out;
  };
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& [name, id] : items()) out.push_back(name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"b.txt", "a.txt"}));

  // Opening a document again brings it to the top.
  while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
  ASSERT_EQ(Open(a), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));

  // An item opens its document.
  now += 10;
  const unsigned second = items()[1].second;
  EXPECT_TRUE(Dlg().OnCommand(second, 0));
  ASSERT_TRUE(Dlg().Jobs().WaitForLoader(plat::test::kEventDeadlineMs));
  Settle();
  EXPECT_EQ(Tabs().GetTabFilePath(Tabs().GetCurSel()), U(b));
  ASSERT_GT(Tabs().GetActivePanel()->GetReadPosition(), 0);
  EXPECT_EQ(Tabs().GetActivePanel()->Caret(), Tabs().GetActivePanel()->GetReadPosition())
      << "at its reading position";
  EXPECT_EQ(names(), (std::vector<std::string>{"b.txt", "a.txt"}));

  // As many as the options say.
  HomeOptions options;
  options.font = Tabs().GetPanelsFont();
  options.recentCount = 1;
  Dlg().ApplyOptions(&options);
  EXPECT_EQ(names(), std::vector<std::string>{"b.txt"});
}
