// The reading tabs as documents: new empty panels, the title the faces show
// for the selected one, saving a tab's text, closing tabs (offering to save
// changed text first), the edit commands on the selected panel, and the lock
// that keeps the tabs as they are while documents load.
#pragma once

#include <string>

class CHomeFaces;
class CHomeReading;
class CReadingMarks;
struct HomeDependencies;

class CDocumentTabs {
 public:
  CDocumentTabs(const HomeDependencies& deps, CHomeFaces& faces, CHomeReading& reading, CReadingMarks& marks);

  void NewEmptyPanel();
  // The title of the tab (-1: the selected one) on both faces; unchanged
  // while this dialog reads (the title shows what is being read).
  void UpdateDocumentTitle(int tab);
  // Asks for a file and saves the tab's text there as UTF-16 text with CR LF
  // line ends; false when cancelled or not written.
  bool SaveTabAsText(int tab);
  // Each changed tab in turn is offered for saving: 1 when the user
  // cancelled (nothing may close), else 0.
  int ConfirmCloseModifiedTabs();
  void CloseActiveTab();
  // Closes a tab, offering to save its changed text first; a locked tab stays.
  void CloseTab(int tab);
  // Undo, redo, cut, copy, paste, delete and select all in the selected
  // panel; false for any other command.
  bool Edit(unsigned id);

  // While documents load no tab may be closed or added by the user.
  void Lock(bool locked);
  bool IsLocked() const { return locked_; }
  // Whether the selected tab shows a document's file ("Open in program").
  bool IsDocumentOpen() const { return documentOpen_; }
  void SetDocumentOpen(bool open) { documentOpen_ = open; }

  // The tab control's notifications: a tab was added, activated, removed.
  void OnTabAdded();
  void OnTabActivated(int tab);
  void OnTabRemoved(int removed);

 private:
  // Asks whether the changed tab's text is saved, and saves it on Yes;
  // false when the tab must stay (cancelled, or not saved).
  bool OfferToSave(int tab);

  const HomeDependencies& deps_;
  CHomeFaces& faces_;
  CHomeReading& reading_;
  CReadingMarks& marks_;
  int newDocumentNumber_ = 1;
  bool documentOpen_ = false;
  bool locked_ = false;
};
