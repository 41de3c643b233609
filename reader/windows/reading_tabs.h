// The reading tabs as the reader's logic works with them: the list of tabs,
// each with its title, document path, shown and locked states and its panel;
// the selected tab; the start page; the panels' font. The tab control window
// shows this model. Like the control it stands for, the model tells the main
// dialog's window about new (1045), removed (1046) and activated (1047) tabs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "reader/core/reader_ids.h"
#include "reader/windows/reading_panel.h"

// The tabs send kMsgTabAdded, kMsgTabRemoved and kMsgTabActivated to their
// owner, and a tab's context menu its commands with kMsgTabCommand.

// A tab's label: its title, cut to 20 characters followed by "...".
std::u16string TabLabelOf(const std::u16string& title);

// What a view of the tabs hears.
class IReadingTabsObserver {
 public:
  virtual ~IReadingTabsObserver() = default;
  // A tab was added (its index), removed (the index it had), selected, its
  // title or its shown state changed, or the panels' font did (-1); or the
  // tab's panel is to take the keyboard focus (kFocus). A selected tab's
  // panel takes the focus too, once it shows.
  enum Change { kAdded, kRemoved, kSelected, kRetitled, kShown, kFont, kFocus };
  virtual void OnTabsChanged(Change change, int tab) = 0;
};

// The fields of a font as the settings keep them (a Windows LOGFONT).
struct LogFontRecord {
  int height = -16;
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = 400;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeout = 0;
  uint8_t charset = 1;  // the default character set
  uint8_t outprecision = 0;
  uint8_t clipprecision = 0;
  uint8_t quality = 0;
  uint8_t pitchandfamily = 0;
  std::u16string facename = u"DejaVu Sans";

  bool operator==(const LogFontRecord&) const = default;
  // A font can be made of it: a face name within the 31 characters a face
  // name may have, a height and weight a font can have.
  bool IsUsable() const;
};

class CReadingTabsModel {
 public:
  CReadingTabsModel() = default;
  CReadingTabsModel(const CReadingTabsModel&) = delete;
  CReadingTabsModel& operator=(const CReadingTabsModel&) = delete;

  // The main dialog's window, told about added, removed and activated tabs.
  void SetOwner(plat::HWND owner) { owner_ = owner; }
  // The control has been created: command-line jobs may start.
  void SetReady(bool ready) { ready_ = ready; }
  bool IsReady() const { return ready_; }

  int GetItemCount() const { return int(tabs_.size()); }
  int GetCurSel() const { return selected_; }

  CReadingPanelModel* GetActivePanel() const { return GetTabPanel(selected_); }
  CReadingPanelModel* GetTabPanel(int tab) const;
  // Copies; empty outside the tabs.
  std::u16string GetTabFilePath(int tab) const;
  std::u16string GetTabTitle(int tab) const;
  // Title (the tool tip), the label (the title cut to 20 characters and
  // "...") and the icon's file type.
  void SetTabTitleAndPath(int tab, const std::u16string& title, const std::u16string& path);
  std::u16string GetTabLabel(int tab) const;
  std::u16string GetTabIconKey(int tab) const;

  // Adds a tab with a new panel at the end; returns its index.
  int AddTab(const std::u16string& title, const std::u16string& path, bool shown);
  // Selects the tab; the previous selection, or -1 (also for a bad index).
  // Selecting the selected tab again tells nobody and answers that tab.
  int ActivateTab(int tab);
  // Gives the keyboard focus to the tab's panel (when it shows, for a tab
  // still loading): 0, or -1 outside the tabs.
  int FocusTabPanel(int tab);
  // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous tab, no wrap-around.
  // False when there is none that way.
  bool SelectAdjacent(int step);
  void SetTabShown(int tab, bool shown);
  bool IsTabHidden(int tab) const;
  // -1 outside the tabs, else 0. A locked tab cannot be removed.
  int SetTabLocked(int tab, bool locked);
  bool IsTabLocked(int tab) const;
  // Removes the tab unless it is locked; tells the owner (1046) afterwards.
  bool RemoveTab(int tab);

  // The first tab whose panel is the temporary panel, or -1.
  int FindTemporaryPanel() const;
  // True when the selected tab changed since the last call or its panel's
  // text did (both read and cleared).
  bool TakeSelectionChange();

  // The start page: the tab whose panel shows the start page, or -1; shows
  // it (created when missing, with the tip of the day given).
  int GetStartPageTab() const;
  int ShowStartPage(const std::u16string& title, const std::u16string& tip);

  void SetPanelsFont(const LogFontRecord& font);
  const LogFontRecord& GetPanelsFont() const { return font_; }

  void SetObserver(IReadingTabsObserver* observer) { observer_ = observer; }

 private:
  struct Tab {
    std::u16string title, path;
    bool shown = true;
    bool locked = false;
    std::unique_ptr<CReadingPanelModel> panel;
  };
  bool Valid(int tab) const { return tab >= 0 && tab < int(tabs_.size()); }

  std::vector<Tab> tabs_;
  int selected_ = -1;
  bool selectionChanged_ = false;
  void Tell(IReadingTabsObserver::Change change, int tab) {
    if (observer_) observer_->OnTabsChanged(change, tab);
  }

  plat::HWND owner_ = nullptr;
  bool ready_ = false;
  LogFontRecord font_;
  IReadingTabsObserver* observer_ = nullptr;
};
