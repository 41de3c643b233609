// The commands of the main window's menu bar as the main dialog runs them:
// every item of the staged packs' menu bar is one the dialog handles, and
// the edit, popup and exit commands do what their items say.
#include <sys/stat.h>

#include <fstream>

#include "home_fixture.h"
#include "reader/controls/menu_store.h"
#include "reader/windows/main_menu.h"

namespace {

void CollectIds(ctl::HMENU menu, std::vector<unsigned>& ids) {
  for (int i = 0; i < ctl::GetMenuItemCount(menu); ++i) {
    if (ctl::HMENU sub = ctl::GetSubMenu(menu, i)) {
      CollectIds(sub, ids);
    } else if (const unsigned id = ctl::GetMenuItemID(menu, i); id != 0 && id != ctl::kNoMenuItem) {
      ids.push_back(id);
    }
  }
}

// The command ids of menu 503 of a staged pack, depth first, without the
// control center's update item (the window shows it only where a control
// center is installed, and none is beside this reader).
std::vector<unsigned> MenuBarCommands(const char* language) {
  auto pack = LanguagePack::Open(LECTAVO_STAGE "/lang", language);
  std::vector<unsigned> ids;
  if (!pack) return ids;
  ctl::HMENU menu = ctl::LoadMenuResource(503, pack.get());
  if (!menu) return ids;
  ctl::DeleteMenu(menu, kMainCmdControlCenterUpdate, ctl::MF_BYCOMMAND);
  CollectIds(menu, ids);
  ctl::DestroyMenu(menu);
  return ids;
}

}  // namespace

TEST_F(HomeTest, EveryCommandOfTheMenuBarIsOneTheDialogRuns) {
  // The add-ons page goes to the desktop's opener: a script that notes what
  // it was given.
  const std::string opened = dir_ / "opened.txt";
  const std::string opener = Write("opener.sh", "#!/bin/sh\necho \"$@\" >> '" + opened + "'\n");
  ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
  plat::test::ScopedEnv urlOpener("LECTAVO_URL_OPENER", opener);
  Start();
  const int tab = Tabs().AddTab(u"t", {}, true);
  Tabs().ActivateTab(tab);
  Tabs().GetTabPanel(tab)->InsertText(u"Ala ma kota. Kot ma Alę.", 0, true);
  std::vector<unsigned> ids = MenuBarCommands("english");
  ASSERT_GE(ids.size(), 40u);
  EXPECT_EQ(MenuBarCommands("polish"), ids);
  // Leaving the reader comes last.
  const auto exit = std::find(ids.begin(), ids.end(), home::kCmdExit);
  ASSERT_NE(exit, ids.end());
  ids.erase(exit);
  for (unsigned id : ids) {
    EXPECT_TRUE(Dlg().OnCommand(id, 0)) << "command " << id << " is not handled";
    Settle();
  }
  EXPECT_FALSE(Dlg().HasEnded());
  // Changed panels are not saved on the way out.
  prompter_.Answer(home::kStrSaveChanges, plat::IDNO);
  EXPECT_TRUE(Dlg().OnCommand(home::kCmdExit, 0));
  EXPECT_TRUE(Dlg().HasEnded());
  // The help page of the pack went to the desktop, and the add-ons page
  // reached the opener (it runs on its own; give it a moment).
  EXPECT_EQ(
      std::count_if(opened_.begin(), opened_.end(),
                    [](const std::string& o) { return o.find("Lectavo_en.html") != std::string::npos; }),
      1);
  std::string text;
  for (int i = 0; i < 300 && text.find("lang=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(text.find("lang="), std::string::npos) << text;
}

TEST_F(HomeTest, EditCommandsWorkOnTheSelectedPanel) {
  Start();
  struct Case {
    const char* name;
    std::vector<unsigned> commands;
    int selStart, selEnd;  // selection before the commands
    std::u16string text;   // text afterwards
    int afterStart, afterEnd;
  } cases[] = {
      {"select all", {home::kCmdSelectAll}, 2, 2, u"Ala ma kota.", 0, 12},
      {"delete the selection", {home::kCmdDelete}, 3, 6, u"Ala kota.", 3, 3},
      {"delete without a selection changes nothing", {home::kCmdDelete}, 4, 4, u"Ala ma kota.", 4, 4},
      {"undo a delete", {home::kCmdDelete, home::kCmdUndo}, 3, 6, u"Ala ma kota.", -1, -1},
      {"redo it", {home::kCmdDelete, home::kCmdUndo, home::kCmdRedo}, 3, 6, u"Ala kota.", -1, -1},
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
  for (unsigned id : {home::kCmdUndo, home::kCmdRedo, home::kCmdCut, home::kCmdCopy, home::kCmdPaste,
                      home::kCmdDelete, home::kCmdSelectAll})
    EXPECT_TRUE(Dlg().OnCommand(id, 0)) << id;
}

TEST_F(HomeTest, ThePopupSwitchAndTheStatusBarsToggleAgreeAndOpenInProgramNeedsADocument) {
  Start();
  ASSERT_FALSE(Dlg().Windows().Popups().IsDisabled());
  Dlg().OnCommand(kCmdPopupsOnOff, 0);
  EXPECT_TRUE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_FALSE(Dlg().m_mainWnd.Status().popupEnabled) << "the status bar's switch shows it";
  Dlg().OnCommand(kCmdPopupsOnOff, 0);
  EXPECT_FALSE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_TRUE(Dlg().m_mainWnd.Status().popupEnabled);

  // The status bar's toggle, checked while popups are on, agrees with the
  // switch: unchecking it turns them off, checking it on again.
  Dlg().m_mainWnd.OnPopupToggleClicked(false);
  EXPECT_TRUE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_FALSE(Dlg().m_mainWnd.Status().popupEnabled);
  Dlg().m_mainWnd.OnPopupToggleClicked(true);
  EXPECT_FALSE(Dlg().Windows().Popups().IsDisabled());
  EXPECT_TRUE(Dlg().m_mainWnd.Status().popupEnabled);

  // A new panel has no document to open elsewhere; a document's tab has.
  const int blank = Tabs().AddTab(u"new", {}, true);
  Tabs().ActivateTab(blank);
  opened_.clear();
  Dlg().OnCommand(home::kCmdOpenTabFile, 0);
  EXPECT_TRUE(opened_.empty());
  const std::string doc = Write("a.txt", "Ala ma kota.");
  Open(doc);
  Settle();
  Dlg().OnCommand(home::kCmdOpenTabFile, 0);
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
  for (unsigned id : {home::kCmdCloseActiveTab, home::kCmdUndo, home::kCmdCopy, home::kCmdSelectAll,
                      home::kCmdFind, home::kCmdPlayStop2, home::kCmdOpenTabFile})
    EXPECT_FALSE(state(id)) << id;
  EXPECT_TRUE(state(home::kCmdOpenDocuments)) << "opening needs nothing";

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
      {home::kCmdCloseActiveTab, true},
      {home::kCmdUndo, false},
      {home::kCmdRedo, false},
      {home::kCmdCut, false},
      {home::kCmdCopy, false},
      {home::kCmdDelete, false},
      {home::kCmdSelectAll, true},
      {home::kCmdFind, true},
      {home::kCmdPlayStop2, true},
      {home::kCmdNextSentence, true},
      {home::kCmdSetReadingPosition, true},
  };
  for (const Case& c : cases) EXPECT_EQ(state(c.id), c.enabled) << c.id;

  // A selection and an edit: cut, copy, delete and undo can run.
  panel->SetSelection(0, 3);
  EXPECT_TRUE(state(home::kCmdCopy));
  EXPECT_TRUE(Dlg().OnCommand(home::kCmdDelete, 0));
  EXPECT_TRUE(state(home::kCmdUndo));
  EXPECT_FALSE(state(home::kCmdRedo));
  EXPECT_TRUE(Dlg().OnCommand(home::kCmdUndo, 0));
  EXPECT_TRUE(state(home::kCmdRedo));
  // While the panel is read (read-only) its text cannot be edited.
  panel->SetSelection(0, 3);
  panel->SetReadOnly(true);
  EXPECT_FALSE(state(home::kCmdCut));
  EXPECT_FALSE(state(home::kCmdUndo));
  EXPECT_FALSE(state(home::kCmdCopy)) << "no edit command runs on a panel being read";
  panel->SetReadOnly(false);

  // The popup switch's item is checked while popups are off.
  bool checked = true;
  EXPECT_TRUE(Dlg().CommandState(kCmdPopupsOnOff, &checked));
  EXPECT_FALSE(checked);
  Dlg().OnCommand(kCmdPopupsOnOff, 0);
  EXPECT_TRUE(Dlg().CommandState(kCmdPopupsOnOff, &checked));
  EXPECT_TRUE(checked);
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
    Dlg().WindowProc(home::kMsgLockTabs, 0, 0);
    while (Tabs().GetItemCount() > 0) Tabs().RemoveTab(0);
    for (const char16_t* title : {u"first", u"second", u"third"}) {
      const int tab = Tabs().AddTab(title, {}, true);
      Tabs().GetTabPanel(tab)->InsertText(u"Text.", 0, true);
    }
    Tabs().ActivateTab(1);
    Tabs().GetTabPanel(1)->SetModified(row.changed);
    if (row.locked) Dlg().WindowProc(home::kMsgLockTabs, 1, 0);
    prompter_.Clear();
    prompter_.Answer(home::kStrSaveChanges, row.answer);
    Dlg().WindowProc(home::WM_COMMAND, home::kCmdCloseActiveTab, 0);
    std::vector<std::string> titles;
    for (int i = 0; i < Tabs().GetItemCount(); ++i) titles.push_back(plat::U16ToUtf8(Tabs().GetTabTitle(i)));
    EXPECT_EQ(titles, row.titles);
    EXPECT_EQ(prompter_.Shown().size(), row.prompts);
    if (row.prompts) {
      EXPECT_EQ(prompter_.Ids(), std::vector<int>{home::kStrSaveChanges});
    }
  }
}
