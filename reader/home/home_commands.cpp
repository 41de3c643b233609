// The main dialog's commands as tables (command id -> what runs): the menus'
// and buttons' commands, the shortcuts' special commands and a reading tab's
// context menu; and the state the menus show for each command.
#include "platform/log.h"
#include "reader/core/app.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/sources/text_sources.h"
#include "reader/speech/tofile/speak_to_file_road.h"
#include "reader/windows/reader_windows.h"

using namespace home;

namespace {

using D = CKalemoHomeDlg;

// Whether every row of a table has its own number.
template <typename Row, size_t N>
constexpr bool DistinctIds(const Row (&rows)[N]) {
  // Gathers the ids into an array so that reader_ids::Distinct can compare them. The whole check
  // can run at compile time, which is what lets the tables below use it in a static_assert.
  std::array<unsigned, N> ids{};
  for (size_t i = 0; i < N; ++i) ids[i] = rows[i].id;
  return reader_ids::Distinct(ids);
}

// The row of a command in one of the dialog's tables, or null.
const D::CommandRow* FindRow(std::span<const D::CommandRow> table, unsigned id) {
  // A linear search that stops at the first match, so a second row with the same id could never
  // run. The static_assert under each table rules that case out. The pointer returned points into
  // the table itself.
  for (const D::CommandRow& row : table)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

// Offers the command to one handler after another and stops at the first that takes it: shortcuts,
// recent documents, plug-ins, then the dialog's own table. The order matters, because an id taken
// early never reaches a later step. The result says whether the command was taken, not whether it
// changed anything.
bool CKalemoHomeDlg::OnCommand(unsigned id, unsigned notifyCode) {
  // Only commands that come from an accelerator look in the shortcut table. An accelerator whose
  // id has no row there falls through to the steps below, so a key can also carry an ordinary menu
  // command.
  if (notifyCode == plat::kFromAccelerator && ExecuteShortcutCommand(id)) return true;
  if (marks_.IsRecentCommand(id)) {
    OpenRecentDocument(id);
    return true;
  }
  // Plug-ins are asked before the dialog's table, so an id that a plug-in accepts hides a row of
  // the same number. CommandState asks in the same order, which keeps the state shown and the
  // action run in step.
  if (deps_.sources->ExecutePluginCommand(id)) {
    // A plug-in's mute item changed its check mark.
    faces_.Main().MenusChanged();
    return true;
  }
  // The rows of this table ignore the tab argument, so 0 is passed merely to fill it. Rows that
  // need a tab use the current selection instead.
  if (const CommandRow* row = FindRow(CommandTable(), id)) {
    row->run(*this, id, 0);
    return true;
  }
  // Reached when no handler took the id. The number is logged and the caller is told that the
  // command is still unhandled.
  plat::LogDebug("commands", "command %u is not handled by this reader", id);
  return false;
}

// Runs a context menu command on the tab given by the caller, which need not be the selected one.
// An id without a row gives false and has no effect.
bool CKalemoHomeDlg::OnTabCommand(unsigned id, int tab) {
  const CommandRow* row = FindRow(TabCommandTable(), id);
  if (!row) return false;
  row->run(*this, id, tab);
  return true;
}

// True means that a row exists, even if its action then decides to do nothing, as closing a tab
// does without an active panel. OnCommand therefore does not try the same id again as a menu
// command.
bool CKalemoHomeDlg::ExecuteShortcutCommand(unsigned id) {
  const CommandRow* row = FindRow(ShortcutTable(), id);
  if (!row) return false;
  row->run(*this, id, 0);
  return true;
}

// Lists the ids in table order, so code that needs the set of commands can take it from the table
// instead of keeping a second list.
std::vector<unsigned> CKalemoHomeDlg::IdsOf(std::span<const CommandRow> table) {
  std::vector<unsigned> ids;
  for (const CommandRow& row : table) ids.push_back(row.id);
  return ids;
}

// Several ids may share one action, since menu, button and applet commands have separate numbers.
// The edit and web page rows pass their id on, and the called method tells the cases apart by it.
// The lambdas capture nothing and receive the dialog as an argument, so one constant table serves
// every dialog object.
std::span<const D::CommandRow> CKalemoHomeDlg::CommandTable() {
  static constexpr CommandRow table[] = {
      // File
      {kCmdOpenDocuments, [](D& d, unsigned, int) { d.requests_.OnOpenDocuments(); }},
      {kCmdOpenDocumentApplet, [](D& d, unsigned, int) { d.requests_.OnOpenDocument(); }},
      {kCmdOpenDocumentButton, [](D& d, unsigned, int) { d.requests_.OnOpenDocument(); }},
      {kCmdNewPanel, [](D& d, unsigned, int) { d.tabs_.NewEmptyPanel(); }},
      {kCmdCloseActiveTab, [](D& d, unsigned, int) { d.tabs_.CloseActiveTab(); }},
      {kCmdSaveAsText, [](D& d, unsigned, int) { d.tabs_.SaveTabAsText(d.Tabs().GetCurSel()); }},
      {kCmdOpenTabFile, [](D& d, unsigned, int) { d.desktop_.OpenTabFile(d.Tabs().GetCurSel()); }},
      {kCmdDocumentsFolder, [](D& d, unsigned, int) { d.desktop_.OpenDocumentsFolder(); }},
      {kCmdDocumentsFolderStartPage, [](D& d, unsigned, int) { d.desktop_.OpenDocumentsFolder(); }},
      {kCmdSoundFilesFolder, [](D& d, unsigned, int) { d.desktop_.OpenSoundFilesFolder(); }},
      {kCmdExit, [](D& d, unsigned, int) { d.WindowProc(plat::WM_CLOSE, 0, 0); }},
      // Edit
      {kCmdUndo, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdRedo, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdCut, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdCopy, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdPaste, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdDelete, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdSelectAll, [](D& d, unsigned id, int) { d.tabs_.Edit(id); }},
      {kCmdFind, [](D& d, unsigned, int) { d.Windows().ShowFindDialog(); }},
      // Bookmarks
      {kCmdSetReadingPosition, [](D& d, unsigned, int) { d.marks_.SetReadingPositionAtCaret(); }},
      {kCmdGoToReadingPosition, [](D& d, unsigned, int) { d.marks_.GoToReadingPosition(); }},
      {kCmdGoToReadingPositionButton, [](D& d, unsigned, int) { d.marks_.GoToReadingPosition(); }},
      {kCmdBookmarkManager, [](D& d, unsigned, int) { d.RunBookmarkManager(); }},
      // Reading
      {kCmdPlayStop, [](D& d, unsigned, int) { d.reading_.PlayStop(); }},
      {kCmdPlayStop2, [](D& d, unsigned, int) { d.reading_.PlayStop(); }},
      {kCmdPlayStopApplet, [](D& d, unsigned, int) { d.reading_.PlayStop(); }},
      {kCmdPlayStopButton, [](D& d, unsigned, int) { d.reading_.PlayStop(); }},
      {kCmdStop, [](D& d, unsigned, int) { d.reading_.Stop(); }},
      {kCmdStopButton, [](D& d, unsigned, int) { d.reading_.Stop(); }},
      {kCmdNextSentence, [](D& d, unsigned, int) { d.reading_.MoveBySentences(+1); }},
      {kCmdNextSentenceApplet, [](D& d, unsigned, int) { d.reading_.MoveBySentences(+1); }},
      {kCmdNextSentenceButton, [](D& d, unsigned, int) { d.reading_.MoveBySentences(+1); }},
      {kCmdPreviousSentence, [](D& d, unsigned, int) { d.reading_.MoveBySentences(-1); }},
      {kCmdPreviousSentenceApplet, [](D& d, unsigned, int) { d.reading_.MoveBySentences(-1); }},
      {kCmdPreviousSentenceButton, [](D& d, unsigned, int) { d.reading_.MoveBySentences(-1); }},
      {kCmdNextParagraph, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(+1); }},
      {kCmdNextParagraphApplet, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(+1); }},
      {kCmdNextParagraphButton, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(+1); }},
      {kCmdPreviousParagraph, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(-1); }},
      {kCmdPreviousParagraphApplet, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(-1); }},
      {kCmdPreviousParagraphButton, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(-1); }},
      {kCmdVolumeUp, [](D& d, unsigned, int) { d.reading_.StepVolume(+10); }},
      {kCmdVolumeDown, [](D& d, unsigned, int) { d.reading_.StepVolume(-10); }},
      {kCmdSpeedUp, [](D& d, unsigned, int) { d.reading_.StepSpeed(+1); }},
      {kCmdSpeedDown, [](D& d, unsigned, int) { d.reading_.StepSpeed(-1); }},
      {kCmdToggleReadTracking, [](D& d, unsigned, int) { d.reading_.ToggleReadTracking(); }},
      {kCmdSaveSelectionAsSpeech, [](D& d, unsigned, int) { d.reading_.SaveSelectionAsSpeech(); }},
      {kCmdSaveSelectionAsSpeechButton, [](D& d, unsigned, int) { d.reading_.SaveSelectionAsSpeech(); }},
      // Words and the dictionary
      {kCmdChangeWordMeaning,
       [](D& d, unsigned, int) { d.words_.ChangeWordMeaning(d.reading_.SpeechThread()); }},
      {kCmdSpellWord, [](D& d, unsigned, int) { d.words_.SpellWord(); }},
      {kCmdDictionaryEditor,
       [](D& d, unsigned, int) { d.words_.RunDictionaryEditor(d.reading_.SpeechThread()); }},
      // Tools
      {kCmdShowStartPage, [](D& d, unsigned, int) { d.ShowStartPage(); }},
      {kCmdClipboardMonitor, [](D& d, unsigned, int) { d.Windows().ShowClipboardMonitor(); }},
      {kCmdSelectionReader, [](D& d, unsigned, int) { d.Windows().ShowSelectionReader(); }},
      {kCmdTaskMonitor, [](D& d, unsigned, int) { d.deps_.speakToFile->ShowMonitor(); }},
      {kCmdPopupsOnOff, [](D& d, unsigned, int) { d.popups_.ToggleSwitch(); }},
      {kCmdPopupReadingOnOff, [](D& d, unsigned, int) { d.popups_.ToggleMute(); }},
      {kCmdCloseAllPopups, [](D& d, unsigned, int) { d.Windows().Popups().CloseAll(); }},
      {kCmdOptions, [](D& d, unsigned, int) { d.RunOptions(); }},
      // Help
      {kCmdHelp, [](D& d, unsigned, int) { d.desktop_.OpenHelp(); }},
      {kCmdAddOnsPage, [](D& d, unsigned id, int) { d.desktop_.OpenWebPage(id); }},
      {kCmdEBooksPage, [](D& d, unsigned id, int) { d.desktop_.OpenWebPage(id); }},
      {kCmdForumPage, [](D& d, unsigned id, int) { d.desktop_.OpenWebPage(id); }},
      {kCmdSupportPage, [](D& d, unsigned id, int) { d.desktop_.OpenWebPage(id); }},
      {kCmdProblemReport, [](D& d, unsigned, int) { d.desktop_.StartReportSender(); }},
      {kCmdCheckForUpdates, [](D& d, unsigned, int) { d.deps_.sources->LaunchUpdateCheck(1); }},
      {kCmdControlCenter, [](D& d, unsigned, int) { d.LaunchControlCenter(); }},
      {kCmdAbout, [](D& d, unsigned, int) { d.Windows().RunAbout(GetVersionText()); }},
      // Taken without doing anything.
      {kCmdNoAction, [](D&, unsigned, int) {}},
      {kCmdIgnored, [](D&, unsigned, int) {}},
  };
  // Fails the build when an id is repeated. Without it FindRow would silently run the first of the
  // two rows and leave the other dead.
  static_assert(DistinctIds(table), "two rows of the table run one command");
  // The table has static storage, so the span and the row pointers taken from it stay valid after
  // the return.
  return table;
}

std::span<const D::CommandRow> CKalemoHomeDlg::TabCommandTable() {
  static constexpr CommandRow table[] = {
      {kTabCmdSaveAsText,
       [](D& d, unsigned, int tab) {
         // With three tabs the indexes 0 to 2 are saved, while -1 or 3 does nothing. The command
         // still counts as handled in either case.
         if (tab >= 0 && tab < d.Tabs().GetItemCount()) d.tabs_.SaveTabAsText(tab);
       }},
      {kTabCmdClose, [](D& d, unsigned, int tab) { d.tabs_.CloseTab(tab); }},
      {kTabCmdOpenFile, [](D& d, unsigned, int tab) { d.desktop_.OpenTabFile(tab); }},
  };
  static_assert(DistinctIds(table), "two rows of the table run one command");
  return table;
}

// Holds the actions for keys, looked up before the menu table. Many rows do the same as their menu
// counterparts, but the volume and speed rows go through PostVolumeStep and PostSpeedStep instead
// of calling reading_ directly, and closing a tab stops speech first.
std::span<const D::CommandRow> CKalemoHomeDlg::ShortcutTable() {
  static constexpr CommandRow table[] = {
      {kShortNewPanel, [](D& d, unsigned, int) { d.tabs_.NewEmptyPanel(); }},
      {kShortCloseTab,
       [](D& d, unsigned, int) {
         // Without an active panel the key is consumed and neither speech nor tabs are touched.
         if (!d.Tabs().GetActivePanel()) return;
         // Must come before the close, while the tab being read still exists.
         d.reading_.StopIfSpeaking();
         d.tabs_.CloseActiveTab();
       }},
      {kShortOpenDocuments, [](D& d, unsigned, int) { d.requests_.OnOpenDocuments(); }},
      {kShortPreviousParagraph, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(-1); }},
      {kShortNextParagraph, [](D& d, unsigned, int) { d.reading_.MoveByParagraphs(+1); }},
      {kShortPreviousSentence, [](D& d, unsigned, int) { d.reading_.MoveBySentences(-1); }},
      {kShortNextSentence, [](D& d, unsigned, int) { d.reading_.MoveBySentences(+1); }},
      {kShortPlayStop, [](D& d, unsigned, int) { d.reading_.PlayStop(); }},
      {kShortStop, [](D& d, unsigned, int) { d.reading_.Stop(); }},
      {kShortVolumeUp, [](D& d, unsigned, int) { d.PostVolumeStep(+10); }},
      {kShortVolumeDown, [](D& d, unsigned, int) { d.PostVolumeStep(-10); }},
      {kShortSpeedUp, [](D& d, unsigned, int) { d.PostSpeedStep(+1); }},
      {kShortSpeedDown, [](D& d, unsigned, int) { d.PostSpeedStep(-1); }},
      {kShortReadTrack,
       [](D& d, unsigned, int) {
         // The same condition under which CommandState enables kCmdToggleReadTracking, so the key
         // does nothing where the menu item is disabled.
         if (d.Tabs().GetActivePanel()) d.reading_.ToggleReadTracking();
       }},
      {kShortFind, [](D& d, unsigned, int) { d.Windows().ShowFindDialog(); }},
      {kShortClipboardLatest, [](D& d, unsigned, int) { d.Windows().ClipboardMonitor().SpeakLatest(); }},
      {kShortStartPage, [](D& d, unsigned, int) { d.ShowStartPage(); }},
  };
  static_assert(DistinctIds(table), "two rows of the table run one command");
  return table;
}

// Returns whether the command is enabled and reports its check mark through checked, which may be
// null. The state is worked out afresh from the tabs, the panel and the popups at each call.
bool CKalemoHomeDlg::CommandState(unsigned id, bool* checked) {
  bool unused = false;
  // Lets the code below write the check mark without testing for null each time.
  if (!checked) checked = &unused;
  *checked = false;
  // True here means that the id belongs to a plug-in, which has then set the check mark itself.
  // Such a command is always shown enabled.
  if (deps_.sources->UpdatePluginCommandUI(id, checked)) return true;
  CReadingTabsModel& tabs = Tabs();
  const int count = tabs.GetItemCount(), sel = tabs.GetCurSel(), startTab = tabs.GetStartPageTab();
  CReadingPanelModel* panel = tabs.GetActivePanel();
  // A tab the user can edit: a selected panel other than the start page
  // whose text is not read-only.
  const bool usable = sel != -1 && sel != startTab && panel && !panel->IsReadOnly();
  // Equal defaults mean that a missing panel looks like an empty selection.
  int start = 0, end = 0;
  if (panel) panel->GetSelection(&start, &end);
  switch (id) {
    case kCmdOpenTabFile:
      return tabs_.IsDocumentOpen();
    case kCmdSaveAsText:
      // Read-only text cannot be saved this way, and neither can the start page.
      return count > 0 && sel != startTab && !(panel && panel->IsReadOnly());
    case kCmdCloseActiveTab:
      // The start page is not excluded, so it can be closed like other tabs.
      return count > 0;
    case kCmdUndo:
      return usable && panel->CanUndo();
    case kCmdRedo:
      return usable && panel->CanRedo();
    case kCmdCut:
    case kCmdCopy:
    case kCmdDelete:
      // A bare caret at 12 gives start and end 12 and disables all three; a selection from 12 to
      // 20 enables them. Copy shares the editing condition, so it is disabled in read-only text
      // too.
      return usable && start != end;
    case kCmdPaste:
      // The clipboard function may be unset, so it is tested before the call. It comes last
      // because the clipboard then is read only when the tab could accept a paste.
      return usable && deps_.clipboardText && !deps_.clipboardText().empty();
    case kCmdSelectAll:
      return usable && panel->GetTextLength() > 0;
    case kCmdFind:
      return count > 0 && sel != startTab && panel;
    case kCmdSetReadingPosition:
      return count > 0 && sel != startTab;
    case kCmdGoToReadingPosition:
      // -1 marks a panel without a reading position; 0, the start of the text, is a valid one.
      return panel && panel->GetReadPosition() != -1;
    case kCmdPlayStop:
    case kCmdSaveSelectionAsSpeech:
    case kCmdPreviousParagraph:
    case kCmdPreviousSentence:
    case kCmdPlayStop2:
    case kCmdNextSentence:
    case kCmdNextParagraph:
      // Reading needs text but no right to edit, so read-only panels qualify, unlike with the edit
      // commands.
      return panel && panel->GetTextLength() > 0;
    case kCmdToggleReadTracking:
      *checked = panel && panel->ReadTrack();
      return panel != nullptr;
    case kCmdPopupsOnOff:
      *checked = popups_.IsOff();
      // The check mark means that popups are switched off, not on. The item itself stays enabled
      // in both states so that it can be switched back.
      return true;
    case kCmdPopupReadingOnOff:
      *checked = popups_.IsMuted();
      return true;
  }
  // Ids without a case are enabled and unchecked. A new command that depends on the tab or panel
  // needs a case of its own above.
  return true;
}
