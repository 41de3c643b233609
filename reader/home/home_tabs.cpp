/*
 * Turns commands on the reading tabs into calls on the tabs model and keeps the main and compact
 * windows in step with the selected tab. Closing a tab and closing the reader share one path: a
 * changed text is offered for saving, and a cancelled or failed save stops the close. The tab
 * notifications refresh title, buttons and reading state from the model's current selection. A
 * lock flag, set while documents load, turns away new panels and closes. Dialogs here run loops of
 * their own, so a panel pointer taken before one must be fetched again after it.
 */
#include "reader/home/home_tabs.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_marks.h"
#include "reader/home/home_reading.h"
#include "reader/windows/reader_dialogs.h"

using namespace home;

namespace {

// In UTF-16 code units; it bounds the title of a new panel and the file name suggested for saving.
constexpr size_t kTitleMax = 256;
// A title longer than 80 characters is shown cut: 60 in the main window,
// 25 of those in the compact window.
constexpr size_t kTitleLong = 80;
constexpr size_t kTitleMainCut = 60;
constexpr size_t kTitleAppletCut = 25;

}  // namespace

CDocumentTabs::CDocumentTabs(const HomeDependencies& deps, CHomeFaces& faces, CHomeReading& reading,
                             CReadingMarks& marks)
    : deps_(deps), faces_(faces), reading_(reading), marks_(marks) {}

// The number rises with each panel made and is not reused after a close; a call turned away by the
// lock uses none up.
void CDocumentTabs::NewEmptyPanel() {
  if (locked_) return;
  const std::u16string title =
      (LoadLanguageString(kStrNewDocument) + plat::Utf8ToU16(std::to_string(newDocumentNumber_++)))
          .substr(0, kTitleMax);
  CReadingTabsModel& tabs = faces_.Tabs();
  const int tab = tabs.AddTab(title, {}, true);
  tabs.ActivateTab(tab);
  UpdateDocumentTitle(tab);
  documentOpen_ = false;
}

void CDocumentTabs::UpdateDocumentTitle(int tab) {
  // The title names the selected tab, also while a document is read: the
  // person sees which text is in front, and the tab being read shows its
  // reading marks. A tab that is not the selected one changes nothing.
  CReadingTabsModel& tabs = faces_.Tabs();
  const int selected = tabs.GetCurSel();
  // Callers that want a refresh whatever the selection is pass -1, which always gets past this
  // test.
  if (tab != -1 && tab != selected) return;
  tab = selected;
  if (tab == -1) {
    faces_.Main().SetDocumentTitle({});
    faces_.Applet().SetDocumentName({});
    return;
  }
  const std::u16string title = tabs.GetTabTitle(tab);
  if (title.size() > kTitleLong) {
    // A title of 80 characters is shown whole; one of 81 becomes 60 plus the dots, 63 in all, and
    // the compact window gets the first 25 of those plus dots, 28 in all.
    const std::u16string main = title.substr(0, kTitleMainCut) + u"...";
    faces_.Main().SetDocumentTitle(main);
    faces_.Applet().SetDocumentName(main.substr(0, kTitleAppletCut) + u"...");
  } else {
    faces_.Main().SetDocumentTitle(title);
    faces_.Applet().SetDocumentName(title);
  }
}

bool CDocumentTabs::SaveTabAsText(int tab) {
  CReadingTabsModel& tabs = faces_.Tabs();
  CReadingPanelModel* panel = tabs.GetTabPanel(tab);
  if (!panel) return false;
  // A tab with a file suggests that file's name with the extension replaced, so notes.rtf gives
  // notes.txt; a tab without one suggests its title.
  const std::u16string docPath = tabs.GetTabFilePath(tab);
  const std::u16string base =
      docPath.empty() ? tabs.GetTabTitle(tab)
                      : plat::Utf8ToU16(plat::WithoutExtension(plat::BaseName(plat::ToNativePath(docPath))));
  const std::u16string defaultName = (base + u".txt").substr(0, kTitleMax);
  std::u16string chosen;
  if (!deps_.dialogs->SaveFile(defaultName, u"txt", LoadLanguageString(kStrTextFilter), chosen)) return false;
  // The dialog ran a loop of its own: the panel is looked up again.
  panel = tabs.GetTabPanel(tab);
  if (!panel) return false;

  // Position and text are taken together, before line ends are widened, because the mark kept
  // below is an offset into this text and not into the written file.
  const int mark = panel->GetReadPosition();
  const std::u16string text = panel->Text();
  tabs.SetTabTitleAndPath(tab, plat::Utf8ToU16(plat::BaseName(plat::ToNativePath(chosen))), chosen);
  // A text file for other programs: UTF-16 with its mark and CR LF line ends.
  std::u16string lines;
  // Room for one added line feed per 32 characters; a text with shorter lines merely makes the
  // string grow.
  lines.reserve(text.size() + text.size() / 32);
  for (char16_t c : text) {
    lines.push_back(c);
    if (c == u'\r') lines.push_back(u'\n');
  }
  std::string error;
  if (!plat::WriteFileAtomic(plat::ToNativePath(chosen),
                             plat::EncodeBytes(lines, plat::ByteEncoding::Utf16LE, true), &error)) {
    plat::LogError("main dialog", "%s", error.c_str());
    return false;
  }
  documentOpen_ = true;
  // Reached only once the file is written: after a failed write the text still counts as changed,
  // and the false result keeps a closing tab open.
  panel->SetModified(false);
  marks_.KeepMarkOfSavedFile(chosen, mark, text);
  UpdateDocumentTitle(tab);
  return true;
}

bool CDocumentTabs::OfferToSave(int tab) {
  CPrompt p = CPrompt::String(kStrSaveChanges, plat::MB_YESNOCANCEL | plat::MB_ICONWARNING,
                              faces_.Tabs().GetTabTitle(tab));
  p.captionId = kStrSaveChangesCaption;
  const int answer = Prompter().Show(p);
  if (answer == plat::IDCANCEL) return false;
  // No lets the tab go without saving; Yes lets it go only if the save succeeds, so cancelling the
  // file dialog also keeps it.
  return answer != plat::IDYES || SaveTabAsText(tab);
}

// Works from the last tab to the first and closes nothing itself. Each changed tab is brought to
// the front, so the user sees which text the question is about. After a cancel that tab stays
// selected; otherwise the earlier selection comes back.
int CDocumentTabs::ConfirmCloseModifiedTabs() {
  CReadingTabsModel& tabs = faces_.Tabs();
  const int selected = tabs.GetCurSel();
  for (int tab = tabs.GetItemCount() - 1; tab >= 0; --tab) {
    CReadingPanelModel* panel = tabs.GetTabPanel(tab);
    // Tabs locked as read-only are passed over even when marked as changed, as in CloseTab.
    if (!panel || !panel->IsModified() || panel->IsReadOnlyLocked()) continue;
    tabs.ActivateTab(tab);
    faces_.OnFaceCommand(plat::SC_RESTORE);
    if (!OfferToSave(tab)) return 1;
  }
  if (selected != -1) tabs.ActivateTab(selected);
  return 0;
}

// With nothing selected the index is -1, and CloseTab returns when it finds no panel.
void CDocumentTabs::CloseActiveTab() { CloseTab(faces_.Tabs().GetCurSel()); }

void CDocumentTabs::CloseTab(int tab) {
  if (locked_) return;
  CReadingPanelModel* panel = faces_.Tabs().GetTabPanel(tab);
  if (!panel) return;
  if (panel->IsModified() && !panel->IsReadOnlyLocked() && !OfferToSave(tab)) return;
  faces_.Tabs().RemoveTab(tab);
}

bool CDocumentTabs::Edit(unsigned id) {
  // Sorting out foreign commands first keeps the two results apart: false means the command
  // belongs elsewhere, true that it was dealt with, even when no panel is there to act on.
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
  CReadingPanelModel* panel = faces_.Tabs().GetActivePanel();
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
      // An empty selection deletes nothing. With 3 to 7 selected, four characters go and the caret
      // lands at 3.
      if (start != end) panel->ApplyUserEdit(EditKind::kDelete, start, end - start, u"", start, start);
      break;
    case kCmdSelectAll:
      panel->SetSelection(0, panel->GetTextLength());
      break;
  }
  return true;
}

void CDocumentTabs::Lock(bool locked) {
  locked_ = locked;
  CReadingTabsModel& tabs = faces_.Tabs();
  for (int i = 0; i < tabs.GetItemCount(); ++i) tabs.SetTabLocked(i, locked_);
}

void CDocumentTabs::OnTabAdded() {
  CReadingTabsModel& tabs = faces_.Tabs();
  if (!tabs.GetActivePanel()) return;
  const int sel = tabs.GetCurSel();
  faces_.Main().EnableButton(kCmdSaveSelectionAsSpeechButton, sel != -1 && sel != tabs.GetStartPageTab());
  // Asking the speaking thread serves what other threads send meanwhile (a
  // loader may remove a tab): panels are looked up again afterwards.
  UpdateDocumentTitle(-1);
  CReadingPanelModel* panel = tabs.GetActivePanel();
  if (!panel) return;
  faces_.Main().ShowReadTrackControls(true);
  faces_.Main().SetReadTrackPressed(panel->ReadTrack());
}

void CDocumentTabs::OnTabActivated(int tab) {
  CReadingTabsModel& tabs = faces_.Tabs();
  UpdateDocumentTitle(-1);
  // A tab without a file path, such as a new empty panel, does not count as an open document.
  documentOpen_ = !tabs.GetTabFilePath(tab).empty();
  if (CReadingPanelModel* panel = tabs.GetActivePanel()) {
    faces_.Main().SetReadTrackPressed(panel->ReadTrack());
    int start = 0;
    panel->GetSelection(&start, nullptr);
    // The reading side learns the caret of the newly selected panel, taken as the start of its
    // selection.
    reading_.OnCaretMoved(start);
  }
  faces_.Main().EnableButton(kCmdSaveSelectionAsSpeechButton, tab != tabs.GetStartPageTab());
  reading_.UpdateSpeakTabButton();
}

void CDocumentTabs::OnTabRemoved(int removed) {
  reading_.OnTabRemoved(removed);
  CReadingTabsModel& tabs = faces_.Tabs();
  // The index passed in names the tab that went; what follows uses the selection as it stands now,
  // -1 when none is left.
  const int sel = tabs.GetCurSel();
  documentOpen_ = !tabs.GetTabFilePath(sel).empty();
  faces_.Main().EnableButton(kCmdSetReadingPosition, sel != -1 && sel != tabs.GetStartPageTab());
  if (CReadingPanelModel* panel = tabs.GetActivePanel())
    faces_.Main().SetReadTrackPressed(panel->ReadTrack());
  if (tabs.GetItemCount() == 0) faces_.Main().ShowReadTrackControls(false);
  // Without a selected tab there is no caret, so its share of the text is reset to 0.
  if (sel == -1) faces_.PostStatus(kStatusCaretShare, 0);
  reading_.UpdateSpeakTabButton();
  UpdateDocumentTitle(-1);
}
