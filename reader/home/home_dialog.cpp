#include "reader/home/home_dialog.h"

#include <cstring>

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/core/app.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/core/language.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/windows/control_center.h"
#include "reader/windows/options/options_params.h"

using namespace home;

namespace {

unsigned LowWord(plat::WPARAM w) { return unsigned(w & 0xFFFF); }
unsigned HighWord(plat::WPARAM w) { return unsigned((w >> 16) & 0xFFFF); }

// The row of a command in one of the dialog's tables, or null.
const CKalemoHomeDlg::CommandRow* FindRow(const std::vector<CKalemoHomeDlg::CommandRow>& table, unsigned id) {
  for (const CKalemoHomeDlg::CommandRow& row : table)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

CKalemoHomeDlg::CKalemoHomeDlg(const HomeDependencies& deps)
    : m_converters(deps.converters ? deps.converters : &GetConverterManager()),
      m_recentDocs(deps.config),
      m_dictionaryBuilder(deps.languages, &m_dictionarySet, &m_abbreviations, &m_wordList),
      m_deps(deps) {
  SetPriority(kDialogPriority);
  if (!m_deps.sources) {
    m_ownSources = std::make_unique<CTextSources>();
    m_deps.sources = m_ownSources.get();
  }
  if (!m_deps.speakToFile) {
    m_ownRoad = std::make_unique<CSpeakToFileUnavailable>();
    m_deps.speakToFile = m_ownRoad.get();
  }
  if (!m_deps.dialogs) {
    m_ownDialogs = std::make_unique<CHeadlessReaderDialogs>();
    m_deps.dialogs = m_ownDialogs.get();
  }
  if (!m_deps.windows) {
    m_ownWindows = std::make_unique<CHeadlessReaderWindows>();
    m_deps.windows = m_ownWindows.get();
  }
  if (!m_deps.voices) m_deps.voices = &VoiceRegistry::Process();
}

plat::LRESULT CKalemoHomeDlg::RunOnDialogThread(const std::function<plat::LRESULT()>& fn) {
  return plat::SendMessage(m_hwnd, kMsgRunOnDialogThread, 0, reinterpret_cast<plat::LPARAM>(&fn));
}

void CKalemoHomeDlg::OnSpeechNotify(unsigned message, int offset, int length, int requestId) {
  // Called on the speaking thread: the event is handed to the dialog's own
  // thread, where the panels live.
  const plat::HWND hwnd = m_notifyHwnd.load();
  if (!hwnd) return;
  if (message == kNotifyWord) {
    auto* record = new WordRecord{offset, length};
    plat::PostMessage(hwnd, kNotifyWord, plat::WPARAM(requestId), reinterpret_cast<plat::LPARAM>(record),
                      plat::DeleteLParam<WordRecord>());
  } else if (message == kNotifyStarted || message == kNotifyFinished) {
    plat::PostMessage(hwnd, message, plat::WPARAM(requestId), 0);
  } else if (message == kNotifyFailed) {
    plat::PostMessage(hwnd, message, plat::WPARAM(offset), plat::LPARAM(requestId));
  }
}

plat::LRESULT CKalemoHomeDlg::WindowProc(unsigned message, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (message) {
    // Taken before the rest.
    case kMsgPluginModal:
      return OnPluginModal(int(wParam), lParam);
    case kMsgSpeakTab:
      return SpeakTab(int(wParam), int(lParam)) ? 1 : 0;
    case kMsgRunOnDialogThread:
      return (*reinterpret_cast<const std::function<plat::LRESULT()>*>(lParam))();

    // Reader messages.
    case plat::WM_CLOSE:
      // A cancelled save prompt keeps the reader open.
      if (ConfirmCloseModifiedTabs() != 0) return 0;
      OnClose();
      return 0;
    case kMsgSwitchFaces: {
      int visible = 0;
      m_home.GetInt(u"visibleWindow", &visible);
      ShowReaderWindow(1 - visible, true, -1, false);
      return 0;
    }
    case kMsgLockTabs:
      m_tabsLocked = wParam != 0;
      for (int i = 0; i < Tabs().GetItemCount(); ++i) Tabs().SetTabLocked(i, m_tabsLocked);
      return 0;
    case kMsgSetVolume:
      OnSetVolume(int(wParam));
      return 0;
    case kMsgSetSpeed:
      OnSetSpeed(int(int32_t(wParam)));
      return 0;
    case kMsgStatus:
      m_mainWnd.ShowStatus(int(wParam), int(lParam));
      m_applet.ShowStatus(int(wParam), int(lParam));
      return 0;
    case kMsgTabAdded:
      OnTabAdded();
      return 0;
    case kMsgTabActivated:
      OnTabActivated(int(wParam));
      return 0;
    case kMsgPluginMenuChanged:
      // The menu model is rebuilt, then the windows show it.
      if (m_deps.sources->OnPluginMenuChanged())
        Windows().PluginMenuChanged(m_deps.sources->PluginMenuModel());
      return 0;
    case kMsgPopupSwitch:
      // Popups off (1) or on (0): waiting popups go, and the status bar's
      // switch and the start page show it.
      Windows().Popups().DiscardWaiting(wParam == 1);
      m_mainWnd.SetPopupEnabled(wParam != 1);
      Windows().NotifyStartPage(0);
      return 1;
    case kMsgIsReadingOwnText:
      // The remote control asks: its texts give way to the user's own reading.
      return m_speechThread && m_speechThread->IsClientSpeaking(this, -1) ? 1 : 0;
    case kMsgPopupReading:
      return OnPopupReading(wParam, lParam);
    case kMsgQuietMode:
      return OnQuietMode(wParam);
    case kMsgTaskMonitor:
      return OnTaskMonitorRequest(wParam);
    case kMsgTabCommand:
      return OnTabCommand(unsigned(wParam), int(lParam)) ? 1 : 0;
    case kMsgPanelReadOnly:
      if (CReadingPanelModel* panel = PanelOf(int(lParam))) panel->SetReadOnly(wParam != 0);
      return 0;
    case kMsgFocusPanel:
      return 0;
    case kMsgReadFromCaret:
      if (m_speechThread && m_speechThread->IsSpeaking()) m_speechThread->Stop(this);
      SpeakCurrentTab();
      return 0;
    case kMsgStopSpeech:
      if (m_speechThread && m_speechThread->IsSpeaking()) m_speechThread->Stop(this);
      return 0;
    case kMsgPopup: {
      const bool own = lParam == kPopupFromReader;
      const int shown = wParam ? Windows().ShowPopup(reinterpret_cast<const char16_t*>(wParam), own) : 0;
      plat::LogDebug("popups", "popup %s%s", shown ? "shown" : "refused", own ? " (the reader's own)" : "");
      return shown;
    }
    case kMsgLockPanel:
      if (CReadingPanelModel* panel = PanelOf(int(wParam))) panel->LockReadOnly();
      return 0;
    case kNotifyStarted:
      OnReadingStarted(int(wParam));
      return 0;
    case kNotifyFinished:
      OnReadingFinished(int(wParam));
      return 0;
    case kNotifyFailed:
      // The reading cannot be heard (no sound output): the user is told, and
      // its "finished", which follows as usual, does not read on (no word
      // moved the reading mark, so reading on would start it over and over).
      m_failedRequestId = int(lParam);
      Prompter().Show(SpeechFailurePrompt(int(wParam)));
      return 0;
    case kNotifyWord: {
      // The record was made on the speaking thread and is freed here, applied or not.
      std::unique_ptr<WordRecord> record(reinterpret_cast<WordRecord*>(lParam));
      if (!record) return -1;
      return OnWordBeingRead(int(wParam), record->offset, record->length) ? 0 : -1;
    }
    case kMsgQueuedSpeak:
      if (m_speechThread)
        m_speechThread->OnQueuedSpeak(reinterpret_cast<SpeakRequest*>(wParam));
      else
        delete reinterpret_cast<SpeakRequest*>(wParam);
      return 0;
    case kMsgMoveReadingPoint: {
      const uint32_t bits = uint32_t(wParam);
      float percent;
      std::memcpy(&percent, &bits, sizeof percent);
      MoveReadingPoint(percent);
      return 0;
    }
    case kMsgReadTrack:
      OnReadTrack(wParam != 0);
      return 0;
    case kMsgCaretMoved:
      OnCaretMoved(int(wParam));
      return 0;
    case kMsgFaceCommand:
      OnFaceCommand(unsigned(wParam));
      return 0;
    case kMsgRemoveBookmark:
      RemoveBookmarkOfActiveTab();
      return 0;

    // The message table.
    case plat::WM_TIMER:
      OnTimer(unsigned(wParam));
      return 0;
    case plat::WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const plat::COPYDATASTRUCT*>(lParam));
    case WM_ENDSESSION:
      OnEndSession(wParam != 0);
      return 0;
    case WM_QUERYENDSESSION:
      return 1;
    case WM_HOTKEY:
      OnHotKey(int(wParam));
      return 1;
    case kMsgTabRemoved:
      return OnTabRemoved(int(wParam));
    case kMsgRemoveTab:
      Tabs().RemoveTab(int(wParam));
      return 0;
    case kMsgApplyOptions:
      return ApplyOptions(reinterpret_cast<const HomeOptions*>(wParam));
    case kMsgDocumentLoaded:
      return OnDocumentLoaded(wParam != 0, int(lParam));
    case WM_COMMAND:
      return OnCommand(LowWord(wParam), HighWord(wParam)) ? 0 : 1;
  }
  return plat::DefWindowProc(m_hwnd, message, wParam, lParam);
}

bool CKalemoHomeDlg::OnCommand(unsigned id, unsigned notifyCode) {
  if (notifyCode == kFromAccelerator && ExecuteShortcutCommand(id)) return true;
  if (m_recentDocs.IsRecentCommand(id)) {
    const int index = m_recentDocs.FindBookmarkIndex(id);
    if (index >= 0) {
      BookmarkInfo b;
      m_recentDocs.GetBookmark(index, &b);
      ReaderJob job;
      job.kind = kJobOpenInTab;
      job.path = b.pathname;
      job.mode = kOpenActivate;
      m_jobs.push_back(job);
      ProcessNextJob(false, false);
    }
    return true;
  }
  if (m_deps.sources->ExecutePluginCommand(id)) {
    // A plug-in's mute item changed its check mark.
    m_mainWnd.MenusChanged();
    return true;
  }
  if (const CommandRow* row = FindRow(CommandTable(), id)) {
    row->run(*this, id, 0);
    return true;
  }
  plat::LogDebug("commands", "command %u is not handled by this reader", id);
  return false;
}

bool CKalemoHomeDlg::OnTabCommand(unsigned id, int tab) {
  const CommandRow* row = FindRow(TabCommandTable(), id);
  if (!row) return false;
  row->run(*this, id, tab);
  return true;
}

std::vector<unsigned> CKalemoHomeDlg::IdsOf(const std::vector<CommandRow>& table) {
  std::vector<unsigned> ids;
  for (const CommandRow& row : table) ids.push_back(row.id);
  return ids;
}

const std::vector<CKalemoHomeDlg::CommandRow>& CKalemoHomeDlg::CommandTable() {
  using D = CKalemoHomeDlg;
  static const std::vector<CommandRow> table = {
      // File
      {kCmdOpenDocuments, [](D& d, unsigned, int) { d.OnOpenDocuments(); }},
      {kCmdOpenDocumentApplet, [](D& d, unsigned, int) { d.OnOpenDocument(); }},
      {kCmdOpenDocumentButton, [](D& d, unsigned, int) { d.OnOpenDocument(); }},
      {kCmdNewPanel, [](D& d, unsigned, int) { d.NewEmptyPanel(); }},
      {kCmdCloseActiveTab, [](D& d, unsigned, int) { d.CloseActiveTab(); }},
      {kCmdSaveAsText,
       [](D& d, unsigned, int) {
         int tab = d.Tabs().GetCurSel();
         d.SaveTabAsText(&tab);
       }},
      {kCmdOpenTabFile, [](D& d, unsigned, int) { d.OpenTabFile(d.Tabs().GetCurSel()); }},
      {kCmdDocumentsFolder, [](D& d, unsigned, int) { d.OpenDocumentsFolder(); }},
      {kCmdDocumentsFolderStartPage, [](D& d, unsigned, int) { d.OpenDocumentsFolder(); }},
      {kCmdSoundFilesFolder, [](D& d, unsigned, int) { d.OpenSoundFilesFolder(); }},
      {kCmdExit, [](D& d, unsigned, int) { d.WindowProc(plat::WM_CLOSE, 0, 0); }},
      // Edit
      {kCmdUndo, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdRedo, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdCut, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdCopy, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdPaste, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdDelete, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdSelectAll, [](D& d, unsigned id, int) { d.OnEditCommand(id); }},
      {kCmdFind, [](D& d, unsigned, int) { d.Windows().ShowFindDialog(); }},
      // Bookmarks
      {kCmdSetReadingPosition, [](D& d, unsigned, int) { d.SetReadingPositionAtCaret(); }},
      {kCmdGoToReadingPosition, [](D& d, unsigned, int) { d.GoToReadingPosition(); }},
      {kCmdGoToReadingPositionButton, [](D& d, unsigned, int) { d.GoToReadingPosition(); }},
      {kCmdBookmarkManager, [](D& d, unsigned, int) { d.RunBookmarkManager(); }},
      // Reading
      {kCmdPlayStop, [](D& d, unsigned, int) { d.OnPlayStop(); }},
      {kCmdPlayStop2, [](D& d, unsigned, int) { d.OnPlayStop(); }},
      {kCmdPlayStopApplet, [](D& d, unsigned, int) { d.OnPlayStop(); }},
      {kCmdPlayStopButton, [](D& d, unsigned, int) { d.OnPlayStop(); }},
      {kCmdStop, [](D& d, unsigned, int) { d.OnStop(); }},
      {kCmdStopButton, [](D& d, unsigned, int) { d.OnStop(); }},
      {kCmdNextSentence, [](D& d, unsigned, int) { d.MoveBySentences(+1); }},
      {kCmdNextSentenceApplet, [](D& d, unsigned, int) { d.MoveBySentences(+1); }},
      {kCmdNextSentenceButton, [](D& d, unsigned, int) { d.MoveBySentences(+1); }},
      {kCmdPreviousSentence, [](D& d, unsigned, int) { d.MoveBySentences(-1); }},
      {kCmdPreviousSentenceApplet, [](D& d, unsigned, int) { d.MoveBySentences(-1); }},
      {kCmdPreviousSentenceButton, [](D& d, unsigned, int) { d.MoveBySentences(-1); }},
      {kCmdNextParagraph, [](D& d, unsigned, int) { d.MoveByParagraphs(+1); }},
      {kCmdNextParagraphApplet, [](D& d, unsigned, int) { d.MoveByParagraphs(+1); }},
      {kCmdNextParagraphButton, [](D& d, unsigned, int) { d.MoveByParagraphs(+1); }},
      {kCmdPreviousParagraph, [](D& d, unsigned, int) { d.MoveByParagraphs(-1); }},
      {kCmdPreviousParagraphApplet, [](D& d, unsigned, int) { d.MoveByParagraphs(-1); }},
      {kCmdPreviousParagraphButton, [](D& d, unsigned, int) { d.MoveByParagraphs(-1); }},
      {kCmdVolumeUp, [](D& d, unsigned, int) { d.StepVolume(+10); }},
      {kCmdVolumeDown, [](D& d, unsigned, int) { d.StepVolume(-10); }},
      {kCmdSpeedUp, [](D& d, unsigned, int) { d.StepSpeed(+1); }},
      {kCmdSpeedDown, [](D& d, unsigned, int) { d.StepSpeed(-1); }},
      {kCmdToggleReadTracking, [](D& d, unsigned, int) { d.ToggleReadTracking(); }},
      {kCmdSaveSelectionAsSpeech, [](D& d, unsigned, int) { d.SaveSelectionAsSpeech(); }},
      {kCmdSaveSelectionAsSpeechButton, [](D& d, unsigned, int) { d.SaveSelectionAsSpeech(); }},
      // Words and the dictionary
      {kCmdChangeWordMeaning, [](D& d, unsigned, int) { d.OnChangeWordMeaning(); }},
      {kCmdSpellWord, [](D& d, unsigned, int) { d.OnSpellWord(); }},
      {kCmdDictionaryEditor, [](D& d, unsigned, int) { d.RunDictionaryEditor(); }},
      // Tools
      {kCmdShowStartPage,
       [](D& d, unsigned, int) {
         d.Tabs().ShowStartPage(LoadLanguageString(kStrStartPageTitle), LoadLanguageString(kStrDefaultTip));
       }},
      {kCmdClipboardMonitor, [](D& d, unsigned, int) { d.Windows().ShowClipboardMonitor(); }},
      {kCmdSelectionReader, [](D& d, unsigned, int) { d.Windows().ShowSelectionReader(); }},
      {kCmdTaskMonitor, [](D& d, unsigned, int) { d.m_deps.speakToFile->ShowMonitor(); }},
      {kCmdPopupsOnOff,
       [](D& d, unsigned, int) { d.WindowProc(kMsgPopupSwitch, d.Windows().Popups().IsDisabled() ? 0 : 1, 0); }},
      {kCmdPopupReadingOnOff, [](D& d, unsigned, int) { d.ToggleMutePopups(); }},
      {kCmdCloseAllPopups, [](D& d, unsigned, int) { d.Windows().Popups().CloseAll(); }},
      {kCmdOptions, [](D& d, unsigned, int) { d.RunOptions(); }},
      // Help
      {kCmdHelp, [](D& d, unsigned, int) { d.OpenHelp(); }},
      {kCmdAddOnsPage, [](D& d, unsigned id, int) { d.OpenWebPage(id); }},
      {kCmdEBooksPage, [](D& d, unsigned id, int) { d.OpenWebPage(id); }},
      {kCmdForumPage, [](D& d, unsigned id, int) { d.OpenWebPage(id); }},
      {kCmdSupportPage, [](D& d, unsigned id, int) { d.OpenWebPage(id); }},
      {kCmdProblemReport, [](D& d, unsigned, int) { d.StartReportSender(); }},
      {kCmdCheckForUpdates, [](D& d, unsigned, int) { d.m_deps.sources->LaunchUpdateCheck(1); }},
      {kCmdControlCenter,
       [](D& d, unsigned, int) {
         const COutcome launched = LaunchControlCenter(1, d.m_deps.runningLanguage);
         if (!launched.ok()) Prompter().Show(launched.prompt);
       }},
      {kCmdAbout, [](D& d, unsigned, int) { d.Windows().RunAbout(GetVersionText()); }},
      // Taken without doing anything.
      {kCmdNoAction1, [](D&, unsigned, int) {}},
      {kCmdNoAction2, [](D&, unsigned, int) {}},
  };
  return table;
}

const std::vector<CKalemoHomeDlg::CommandRow>& CKalemoHomeDlg::TabCommandTable() {
  using D = CKalemoHomeDlg;
  static const std::vector<CommandRow> table = {
      {kTabCmdSaveAsText,
       [](D& d, unsigned, int tab) {
         if (tab >= 0 && tab < d.Tabs().GetItemCount()) d.SaveTabAsText(&tab);
       }},
      {kTabCmdClose, [](D& d, unsigned, int tab) { d.CloseTab(tab); }},
      {kTabCmdOpenFile, [](D& d, unsigned, int tab) { d.OpenTabFile(tab); }},
  };
  return table;
}

void CKalemoHomeDlg::RunBookmarkManager() {
  const int chosen = m_deps.dialogs->RunBookmarkManager(m_recentDocs.Store());
  if (!m_hwnd) return;
  if (chosen >= 0) {
    BookmarkInfo b;
    m_recentDocs.GetBookmark(chosen, &b);
    OpenDocumentInTab(b.pathname, kOpenActivate);
  }
  for (int i = 0; i < Tabs().GetItemCount(); ++i) {
    CReadingPanelModel* panel = PanelOf(i);
    const std::u16string path = Tabs().GetTabFilePath(i);
    if (!panel || panel->GetReadPosition() == -1 || path.empty()) continue;
    if (m_recentDocs.Store().FindForFile(path) == -1) {
      panel->ClearReadPosition();
      if (panel == Tabs().GetActivePanel()) UpdateSpeakTabButton();
    }
  }
  m_mainWnd.SetRecentCount(m_recentDocs.MaxItems());
  m_recentDocs.Rebuild();
}

void CKalemoHomeDlg::HandShortcutsToSources() {
  std::vector<AccelKey> keys;
  if (const ctl::AccelTable* table = m_hotKeys.GetAccelTable())
    for (const ctl::ACCEL& a : table->entries) keys.push_back({a.fVirt, a.key, a.cmd});
  m_deps.sources->SetReaderShortcuts(std::move(keys));
}

bool CKalemoHomeDlg::CommandState(unsigned id, bool* checked) {
  bool unused = false;
  if (!checked) checked = &unused;
  *checked = false;
  if (m_deps.sources->UpdatePluginCommandUI(id, checked)) return true;
  const int count = Tabs().GetItemCount(), sel = Tabs().GetCurSel(), startTab = Tabs().GetStartPageTab();
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  // A tab the user can edit: a selected panel other than the start page
  // whose text is not read-only.
  const bool usable = sel != -1 && sel != startTab && panel && !panel->IsReadOnly();
  int start = 0, end = 0;
  if (panel) panel->GetSelection(&start, &end);
  switch (id) {
    case kCmdOpenTabFile:
      return m_documentOpen != 0;
    case kCmdSaveAsText:
      return count > 0 && sel != startTab && !(panel && panel->IsReadOnly());
    case kCmdCloseActiveTab:
      return count > 0;
    case kCmdUndo:
      return usable && panel->CanUndo();
    case kCmdRedo:
      return usable && panel->CanRedo();
    case kCmdCut:
    case kCmdCopy:
    case kCmdDelete:
      return usable && start != end;
    case kCmdPaste:
      return usable && m_deps.clipboardText && !m_deps.clipboardText().empty();
    case kCmdSelectAll:
      return usable && panel->GetTextLength() > 0;
    case kCmdFind:
      return count > 0 && sel != startTab && panel;
    case kCmdSetReadingPosition:
      return count > 0 && sel != startTab;
    case kCmdPlayStop:
    case kCmdSaveSelectionAsSpeech:
    case kCmdPreviousParagraph:
    case kCmdPreviousSentence:
    case kCmdPlayStop2:
    case kCmdNextSentence:
    case kCmdNextParagraph:
      return panel && panel->GetTextLength() > 0;
    case kCmdPopupsOnOff:
      *checked = Windows().Popups().IsDisabled();
      return true;
    case kCmdPopupReadingOnOff:
      *checked = Windows().Popups().IsReadingMuted();
      return true;
  }
  return true;
}

bool CKalemoHomeDlg::OnEditCommand(unsigned id) {
  switch (id) {
    case kCmdUndo:
    case kCmdRedo:
    case kCmdCut:
    case kCmdCopy:
    case kCmdPaste:
    case kCmdDelete:
    case kCmdSelectAll:
      break;
    default:
      return false;
  }
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return true;
  int start = 0, end = 0;
  panel->GetSelection(&start, &end);
  switch (id) {
    case kCmdUndo:
      panel->Undo();
      break;
    case kCmdRedo:
      panel->Redo();
      break;
    case kCmdCut:
      panel->RequestClipboardAction(CReadingPanelModel::kActionCut);
      break;
    case kCmdCopy:
      panel->RequestClipboardAction(CReadingPanelModel::kActionCopy);
      break;
    case kCmdPaste:
      panel->RequestClipboardAction(CReadingPanelModel::kActionPaste);
      break;
    case kCmdDelete:
      if (start != end) panel->ApplyUserEdit(EditKind::kDelete, start, end - start, u"", start, start);
      break;
    case kCmdSelectAll:
      panel->SetSelection(0, panel->GetTextLength());
      break;
  }
  return true;
}

bool CKalemoHomeDlg::TranslatePluginKey(uint8_t flags, uint16_t key) {
  const unsigned command = m_deps.sources->PluginCommandOfKey(flags, key);
  return command != 0 && m_deps.sources->ExecutePluginCommand(command);
}

bool CKalemoHomeDlg::ExecuteShortcutCommand(unsigned id) {
  const CommandRow* row = FindRow(ShortcutTable(), id);
  if (!row) return false;
  row->run(*this, id, 0);
  return true;
}

const std::vector<CKalemoHomeDlg::CommandRow>& CKalemoHomeDlg::ShortcutTable() {
  using D = CKalemoHomeDlg;
  // A missing volume or speed counts as 0; the new value is posted, and
  // taken from the queue as the bars' values are.
  static const std::vector<CommandRow> table = {
      {kShortNewPanel, [](D& d, unsigned, int) { d.NewEmptyPanel(); }},
      {kShortCloseTab,
       [](D& d, unsigned, int) {
         if (!d.Tabs().GetActivePanel()) return;
         d.StopIfSpeaking();
         d.CloseActiveTab();
       }},
      {kShortOpenDocuments, [](D& d, unsigned, int) { d.OnOpenDocuments(); }},
      {kShortPreviousParagraph, [](D& d, unsigned, int) { d.MoveByParagraphs(-1); }},
      {kShortNextParagraph, [](D& d, unsigned, int) { d.MoveByParagraphs(+1); }},
      {kShortPreviousSentence, [](D& d, unsigned, int) { d.MoveBySentences(-1); }},
      {kShortNextSentence, [](D& d, unsigned, int) { d.MoveBySentences(+1); }},
      {kShortPlayStop, [](D& d, unsigned, int) { d.OnPlayStop(); }},
      {kShortStop, [](D& d, unsigned, int) { d.OnStop(); }},
      {kShortVolumeUp,
       [](D& d, unsigned, int) {
         int value = 0;
         d.m_synth.GetInt(u"volume", &value);
         if (value < 100)
           plat::PostMessage(d.m_hwnd, kMsgSetVolume, plat::WPARAM(std::min(value + 10, 100)), 0);
       }},
      {kShortVolumeDown,
       [](D& d, unsigned, int) {
         int value = 0;
         d.m_synth.GetInt(u"volume", &value);
         if (value > 0) plat::PostMessage(d.m_hwnd, kMsgSetVolume, plat::WPARAM(std::max(value - 10, 0)), 0);
       }},
      {kShortSpeedUp,
       [](D& d, unsigned, int) {
         int value = 0;
         d.m_synth.GetInt(u"speed", &value);
         if (value < 10) plat::PostMessage(d.m_hwnd, kMsgSetSpeed, plat::WPARAM(uint32_t(value + 1)), 0);
       }},
      {kShortSpeedDown,
       [](D& d, unsigned, int) {
         int value = 0;
         d.m_synth.GetInt(u"speed", &value);
         if (value > -10) plat::PostMessage(d.m_hwnd, kMsgSetSpeed, plat::WPARAM(uint32_t(value - 1)), 0);
       }},
      {kShortReadTrack,
       [](D& d, unsigned, int) {
         if (d.Tabs().GetActivePanel()) d.ToggleReadTracking();
       }},
      {kShortFind, [](D& d, unsigned, int) { d.Windows().ShowFindDialog(); }},
      {kShortClipboardLatest, [](D& d, unsigned, int) { d.Windows().ClipboardMonitor().SpeakLatest(); }},
      {kShortStartPage,
       [](D& d, unsigned, int) {
         d.Tabs().ShowStartPage(LoadLanguageString(kStrStartPageTitle), LoadLanguageString(kStrDefaultTip));
       }},
  };
  return table;
}

void CKalemoHomeDlg::OnHotKey(int id) {
  HotKeyEntry entry;
  if (m_hotKeys.FindByHotKeyId(id, entry)) ExecuteShortcutCommand(entry.accel.cmd);
}

void CKalemoHomeDlg::OnSetVolume(int volume) {
  m_synth.SetInt(u"volume", volume);
  CSpCl* client = nullptr;
  int id = 0;
  // Handed over at once only while nobody else speaks: another client's
  // reading keeps its volume until this dialog speaks again.
  if (m_speechThread && (!m_speechThread->GetCurrentClient(&client, &id) || !client || client == this)) {
    m_speechThread->SetMasterVolume(volume, this);
    ApplyVolumeAndSpeed(false);
  }
}

void CKalemoHomeDlg::OnSetSpeed(int speed) {
  m_synth.SetInt(u"speed", speed);
  CSpCl* client = nullptr;
  int id = 0;
  if (m_speechThread && (!m_speechThread->GetCurrentClient(&client, &id) || !client || client == this)) {
    m_speechThread->SetParam(kParamSpeed, speed, this);
    ApplyVolumeAndSpeed(false);
  }
}

void CKalemoHomeDlg::OnTabAdded() {
  if (!Tabs().GetActivePanel()) return;
  const int sel = Tabs().GetCurSel();
  m_mainWnd.EnableButton(kButtonSaveAsSpeech, sel != -1 && sel != Tabs().GetStartPageTab());
  // Asking the speaking thread serves what other threads send meanwhile (a
  // loader may remove a tab): panels are looked up again afterwards.
  UpdateDocumentTitle(-1);
  CReadingPanelModel* panel = Tabs().GetActivePanel();
  if (!panel) return;
  m_mainWnd.ShowReadTrackControls(true);
  m_mainWnd.SetReadTrackPressed(panel->ReadTrack());
}

void CKalemoHomeDlg::OnTabActivated(int tab) {
  UpdateDocumentTitle(-1);
  m_documentOpen = Tabs().GetTabFilePath(tab).empty() ? 0 : 1;
  if (CReadingPanelModel* panel = Tabs().GetActivePanel()) {
    m_mainWnd.SetReadTrackPressed(panel->ReadTrack());
    int start = 0;
    panel->GetSelection(&start, nullptr);
    OnCaretMoved(start);
  }
  m_mainWnd.EnableButton(kButtonSaveAsSpeech, tab != Tabs().GetStartPageTab());
  UpdateSpeakTabButton();
}

void CKalemoHomeDlg::OnTimer(unsigned id) {
  switch (id) {
    case kTimerFirstShow:
      plat::KillTimer(m_hwnd, kTimerFirstShow);
      FirstShow();
      break;
    case kTimerBusyCursor:
      ClearBusyCursor();
      plat::KillTimer(m_hwnd, kTimerBusyCursor);
      break;
    case kTimerUpdateCheck:
      plat::KillTimer(m_hwnd, kTimerUpdateCheck);
      plat::KillTimer(m_hwnd, kTimerUpdateRetry);
      m_deps.sources->LaunchUpdateCheck(0);
      break;
    case kTimerNews:
      m_deps.sources->RunNewsCheck();
      plat::SetTimer(m_hwnd, kTimerNews, kNewsPeriodMs);
      break;
    case kTimerDaily:
    case kTimerUpdateRetry:
      plat::SetTimer(m_hwnd, kTimerUpdateCheck, kUpdateCheckMs);
      break;
  }
}

plat::LRESULT CKalemoHomeDlg::OnPluginModal(int begin, plat::LPARAM value) {
  const int blocked = m_deps.sources->CountBlockedPlugins();
  if (begin == 1 && blocked > 0) {
    m_pluginModal = value;
    m_mainWnd.Enable(false);
    m_applet.Enable(false);
  } else if (begin == 0 && blocked == 0) {
    m_pluginModal = 0;
    m_applet.Enable(true);
    m_mainWnd.Enable(true);
  }
  return 0;
}

int CKalemoHomeDlg::RunOptions() {
  OptionsDialogParams params;
  params.font = Tabs().GetPanelsFont();
  params.recentCount = m_recentDocs.MaxItems();
  params.mainWindow = m_hwnd;
  params.speechThread = &m_speechThread;
  params.config = m_deps.config;
  params.memory = m_deps.memory;
  params.data = m_deps.data;
  params.converters = m_converters;
  // The manager the text sources made when they loaded the plug-ins, unless
  // the program gave one of its own.
  params.plugins = m_deps.plugins ? m_deps.plugins : m_deps.sources->PluginManager();
  params.dictionary = &m_dictionaryBuilder;
  params.languages = m_deps.languages;
  params.languageVoices = &m_languageVoices;
  params.hotKeys = &m_hotKeys;
  params.sources = m_deps.sources;
  params.programDir = m_deps.programDir;
  params.runningLanguage = m_deps.runningLanguage;
  m_homeState.GetString(u"init_extension_list", &params.extensionList);
  const int result = m_deps.dialogs->RunOptions(params);
  // After OK the record is applied once more, as after every Apply, and the
  // converters' and voices' changes are kept in the settings.
  if (result == plat::IDOK && m_hwnd) {
    ApplyOptions(&params);
    if (m_converters) m_converters->SaveSettings(false);
  }
  return result;
}

int CKalemoHomeDlg::ApplyOptions(const HomeOptions* options) {
  if (!options) return 0;
  Tabs().SetPanelsFont(options->font);
  if (options->recentCount >= 0) {
    m_recentDocs.SetMaxItems(options->recentCount);
    XmlConfigElement bookmarks = Config().GetRoot().GetElement(u"bookmarks", false);
    if (bookmarks.IsValid()) bookmarks.SetInt(u"view", options->recentCount);
    m_mainWnd.SetRecentCount(options->recentCount);
    m_recentDocs.Rebuild();
  }
  int visible = 0;
  m_home.GetInt(u"visibleWindow", &visible);
  ShowReaderWindow(visible, false, -1, false);
  XmlConfigElement font = Config().GetRoot().GetElement(u"font", false);
  if (font.IsValid()) WriteFontElement(font, options->font);
  // The shortcuts may have changed on the options' shortcut page.
  HandShortcutsToSources();
  Windows().ShortcutsChanged();
  Config().Save();
  return 1;
}
