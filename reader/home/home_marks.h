// Where the user stopped reading: the reading mark of the document in each
// tab, kept among the bookmarks, and the recent documents the bookmarks
// make in the main window's menu. A document that opens gets the mark of its
// bookmark back; the bookmark manager opens a bookmark's document and takes
// the marks of the bookmarks it removed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/messages.h"
#include "reader/windows/bookmarks.h"

class CHomeFaces;
class CHomeReading;
class CReadingPanelModel;
struct HomeDependencies;

class CReadingMarks {
 public:
  CReadingMarks(const HomeDependencies& deps, CHomeFaces& faces, CHomeReading& reading);

  const RecentDocsMenu& Recent() const { return recent_; }
  BookmarkStore& Bookmarks() { return recent_.Store(); }

  // The start: bookmarks that cannot be matched any more are kept aside
  // (and the user told where), and the recent documents join the menu.
  void Start();
  // The number of recent documents the menu shows (the options).
  void SetRecentCount(int count);
  // The shutdown: the menu's items go.
  void RemoveRecentItems();

  // Whether `id` is a command of the recent documents; the document it
  // names, when its bookmark is there.
  bool IsRecentCommand(unsigned id) const { return recent_.IsRecentCommand(id); }
  std::optional<std::u16string> DocumentOfRecentCommand(unsigned id) const;

  // The mark at the sentence the caret is in (the next one on an empty
  // line), kept for the tab's file.
  void SetReadingPositionAtCaret();
  void GoToReadingPosition();
  // The active tab's mark goes, and with it its bookmark (message 1107).
  void RemoveMarkOfActiveTab();
  // A document saved under a new name keeps its mark for that file.
  void KeepMarkOfSavedFile(const std::u16string& path, int mark, const std::u16string& text);
  // A document was loaded into `panel`: it comes first among the recent
  // documents, and the caret goes to its mark (or the start).
  void OnDocumentLoaded(CReadingPanelModel& panel, const std::u16string& path);
  // The bookmark manager: the chosen bookmark's document is handed to
  // `open`; marks of bookmarks removed there go.
  void RunBookmarkManager(plat::HWND dialog, const std::function<void(const std::u16string&)>& open);

 private:
  const HomeDependencies& deps_;
  CHomeFaces& faces_;
  CHomeReading& reading_;
  RecentDocsMenu recent_;
};
