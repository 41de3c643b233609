/*
 * Keeps three things in step: the reading mark in a tab's panel, the bookmark store behind
 * recent_, and the recent-documents menu built from that store. A mark is an offset into the
 * panel's text, and -1 means there is none. Code that changes the store calls recent_.Rebuild()
 * afterwards so that the menu follows. Start attaches the menu, so it comes before the other
 * calls.
 */
#include "reader/home/home_marks.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/md5.h"
#include "reader/core/prompter.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/home/home_internal.h"
#include "reader/home/home_reading.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/windows/reader_dialogs.h"

using namespace home;

// The three arguments are held by reference and must outlive this object.
CReadingMarks::CReadingMarks(const HomeDependencies& deps, CHomeFaces& faces, CHomeReading& reading)
    : deps_(deps), faces_(faces), reading_(reading), recent_(deps.config) {}

void CReadingMarks::Start() {
  // Damaged bookmarks are dealt with before the menu is first built from the store; an empty aside
  // path skips this step.
  const std::u16string aside = KeepAsideFile(deps_.settingsDir, "bookmarks");
  std::string keptAs;
  if (!aside.empty() && recent_.Store().KeepDamagedAside(plat::ToNativePath(aside), &keptAs) > 0)
    Prompter().Show(CPrompt::String(kStrDamagedKeptAside, plat::MB_OK | plat::MB_ICONWARNING,
                                    plat::FromNativePath(keptAs)));
  // The view stays 0 when the setting is absent.
  int view = 0;
  deps_.config->GetRoot().GetElement(u"bookmarks", false).GetInt(u"view", &view);
  recent_.SetMaxItems(view);
  recent_.Attach(&faces_.Main().RecentMenu(), true, -1);
  faces_.Main().SetRecentCount(recent_.MaxItems());
  recent_.Rebuild();
}

void CReadingMarks::SetRecentCount(int count) {
  recent_.SetMaxItems(count);
  // The element is looked up, not created: without it the count reaches the menu and the window,
  // but is not written here.
  XmlConfigElement bookmarks = deps_.config->GetRoot().GetElement(u"bookmarks", false);
  if (bookmarks.IsValid()) bookmarks.SetInt(u"view", count);
  faces_.Main().SetRecentCount(count);
  recent_.Rebuild();
}

void CReadingMarks::RemoveRecentItems() { recent_.RemoveItems(); }

std::optional<std::u16string> CReadingMarks::DocumentOfRecentCommand(unsigned id) const {
  const int index = recent_.FindBookmarkIndex(id);
  if (index < 0) return std::nullopt;
  BookmarkInfo b;
  recent_.GetBookmark(index, &b);
  return b.pathname;
}

void CReadingMarks::SetReadingPositionAtCaret() {
  CReadingTabsModel& tabs = faces_.Tabs();
  CReadingPanelModel* panel = tabs.GetActivePanel();
  if (!panel) return;
  const int tab = tabs.GetCurSel();
  int start = 0;
  panel->GetSelection(&start, nullptr);
  const std::u16string path = tabs.GetTabFilePath(tab);
  // The old mark goes before the text is looked at, so an empty panel ends up with no mark.
  panel->ClearReadPosition();
  const std::u16string text = panel->Text();
  if (text.empty()) return;
  const CTextSegments& s = reading_.Segments(text);
  int i;
  if (panel->LineLength(-1) < 1) {
    // An empty line: the next sentence.
    i = s.FindSentence(start) + 1;
  } else {
    const int line = panel->LineFromChar(start);
    // The line break is put back on each line but the last, so that a line of blanks can be told
    // to end in one.
    std::u16string lineText = panel->GetLine(line);
    if (line < panel->GetLineCount() - 1) lineText.push_back(u'\r');
    size_t blanks = 0;
    while (blanks < lineText.size() && speech::IsSpaceChar(lineText[blanks])) ++blanks;
    // With the caret at offset 40 at the start of a line with two leading blanks, the search
    // starts at 42. If the line holds only those blanks, its break counts too: 43, stepped back to
    // 42, and the sentence after the one found there is taken.
    start += int(blanks);
    if (blanks > 0 && lineText[blanks - 1] == u'\r') --start;
    i = s.FindSentence(start) + (blanks == lineText.size() ? 1 : 0);
  }
  // The index can lie one past the sentence found, even at the end of the text, so the mark is
  // capped at the text length.
  const int position = s.GetSentenceStart(i);
  panel->SetReadPosition(std::min(position, panel->GetTextLength()));
  panel->SetCaret(position);
  // A tab without a file keeps its mark in the panel only.
  if (!path.empty()) SaveReadingMark(recent_, path, position, text);
  reading_.UpdateSpeakTabButton();
  faces_.Main().SetRecentCount(recent_.MaxItems());
  recent_.Rebuild();
}

void CReadingMarks::GoToReadingPosition() {
  CReadingPanelModel* panel = faces_.Tabs().GetActivePanel();
  if (!panel) return;
  if (panel->GetReadPosition() != -1) panel->SetCaret(panel->GetReadPosition());
}

// The mark leaves the panel first; the bookmark is then sought by file name and MD5 of the file as
// it is on disk now. If the content has changed since the bookmark was made, nothing matches and
// the bookmark stays.
void CReadingMarks::RemoveMarkOfActiveTab() {
  CReadingTabsModel& tabs = faces_.Tabs();
  const int tab = tabs.GetCurSel();
  CReadingPanelModel* panel = tabs.GetTabPanel(tab);
  if (!panel || panel->GetReadPosition() == -1) return;
  panel->ClearReadPosition();
  const std::u16string path = tabs.GetTabFilePath(tab);
  std::u16string digest;
  // A file that cannot be read keeps its bookmark; only the mark goes.
  if (path.empty() || !MD5OfFile(path, digest)) return;
  const std::u16string name = FileNamePart(path);
  BookmarkStore& store = recent_.Store();
  for (int i = 0; i < store.GetCount(); ++i) {
    BookmarkInfo b;
    store.GetAt(i, &b);
    if (b.filename == name && b.md5sum == digest) {
      store.RemoveAt(i);
      // Only the first match goes, and leaving the loop avoids walking on over shifted indexes.
      break;
    }
  }
  recent_.Rebuild();
}

void CReadingMarks::KeepMarkOfSavedFile(const std::u16string& path, int mark, const std::u16string& text) {
  // A mark the store already has for this path wins over the one passed in.
  if (mark == -1 || recent_.Store().FindForFile(path) != -1) return;
  SaveReadingMark(recent_, path, mark, text);
  recent_.Rebuild();
}

// The loader calls this on the dialog's thread once the text is in the panel, because the mark is
// an offset into that text.
void CReadingMarks::OnDocumentLoaded(CReadingPanelModel& panel, const std::u16string& path) {
  int bookmark = -1;
  const int mark = recent_.Store().FindForFile(path, &bookmark);
  if (bookmark >= 0) {
    // The document opened comes first among the recent documents.
    recent_.Store().Touch(bookmark);
    recent_.Rebuild();
  }
  // A mark the panel does not accept is treated like no mark: the caret goes to the start.
  if (mark >= 0 && panel.SetReadPosition(mark) >= 0) {
    panel.SetCaret(mark);
    reading_.UpdateSpeakTabButton();
  } else {
    panel.SetCaret(0);
  }
}

void CReadingMarks::RunBookmarkManager(plat::HWND dialog,
                                       const std::function<void(const std::u16string&)>& open) {
  const int chosen = deps_.dialogs->RunBookmarkManager(recent_.Store());
  if (!dialog) return;
  // The chosen index is resolved before open runs, as loading a document can reorder the store
  // through Touch.
  if (chosen >= 0) {
    BookmarkInfo b;
    recent_.GetBookmark(chosen, &b);
    open(b.pathname);
  }
  CReadingTabsModel& tabs = faces_.Tabs();
  for (int i = 0; i < tabs.GetItemCount(); ++i) {
    CReadingPanelModel* panel = tabs.GetTabPanel(i);
    const std::u16string path = tabs.GetTabFilePath(i);
    // Tabs without a file are passed over: their marks have no bookmark to lose.
    if (!panel || panel->GetReadPosition() == -1 || path.empty()) continue;
    if (recent_.Store().FindForFile(path) == -1) {
      panel->ClearReadPosition();
      if (panel == tabs.GetActivePanel()) reading_.UpdateSpeakTabButton();
    }
  }
  faces_.Main().SetRecentCount(recent_.MaxItems());
  recent_.Rebuild();
}
