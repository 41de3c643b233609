/*
 * Keeps the ordered list of tabs, each owning its reading panel, and which one is selected. A tab
 * is known by its index in tabs_, which shifts when an earlier tab is removed. Methods change the
 * list first and then call Tell; adding, activating and removing also message owner_ when there is
 * one. AddTab leaves the selection alone, while ShowStartPage also activates its tab.
 * selectionChanged_ stays set until TakeSelectionChange reads and clears it.
 */
#include "reader/windows/reading_tabs.h"

#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr size_t kLabelLength = 20;
constexpr size_t kMaxFaceName = 31;
constexpr int kMaxFontHeight = 1000;
constexpr int kMaxFontWeight = 1000;

}  // namespace

// A negative height is allowed but 0 is not. The height limits are exclusive and the weight limits
// inclusive: a height of -16 passes, -1000 does not, and a weight of 1000 does.
bool LogFontRecord::IsUsable() const {
  return !facename.empty() && facename.size() <= kMaxFaceName && height != 0 && height > -kMaxFontHeight &&
         height < kMaxFontHeight && weight >= 0 && weight <= kMaxFontWeight && width >= 0;
}

// The tab owns the panel, so the pointer lasts only until RemoveTab takes that tab away.
CReadingPanelModel* CReadingTabsModel::GetTabPanel(int tab) const {
  return Valid(tab) ? tabs_[size_t(tab)].panel.get() : nullptr;
}

std::u16string CReadingTabsModel::GetTabFilePath(int tab) const {
  return Valid(tab) ? tabs_[size_t(tab)].path : std::u16string();
}

std::u16string CReadingTabsModel::GetTabTitle(int tab) const {
  return Valid(tab) ? tabs_[size_t(tab)].title : std::u16string();
}

void CReadingTabsModel::SetTabTitleAndPath(int tab, const std::u16string& title, const std::u16string& path) {
  if (!Valid(tab)) return;
  tabs_[size_t(tab)].title = title;
  tabs_[size_t(tab)].path = path;
  Tell(IReadingTabsObserver::kRetitled, tab);
}

std::u16string TabLabelOf(const std::u16string& title) {
  return title.size() > kLabelLength ? title.substr(0, kLabelLength) + u"..." : title;
}

std::u16string CReadingTabsModel::GetTabLabel(int tab) const { return TabLabelOf(GetTabTitle(tab)); }

std::u16string CReadingTabsModel::GetTabIconKey(int tab) const {
  const std::string ext = plat::Extension(plat::ToNativePath(GetTabTitle(tab)));
  return ext.empty() ? std::u16string() : plat::Utf8ToU16(ext.substr(1));
}

int CReadingTabsModel::AddTab(const std::u16string& title, const std::u16string& path, bool shown) {
  Tab t;
  t.title = title;
  t.path = path;
  t.shown = shown;
  // A tab needs its panel before it enters tabs_: FindTemporaryPanel and GetStartPageTab use it
  // without a null test.
  t.panel = std::make_unique<CReadingPanelModel>();
  t.panel->SetReadOnly(false);
  tabs_.push_back(std::move(t));
  const int index = int(tabs_.size()) - 1;
  Tell(IReadingTabsObserver::kAdded, index);
  // The reader selects a new tab itself (ActivateTab), which tells its owner.
  if (owner_) plat::PostMessage(owner_, kMsgTabAdded, plat::WPARAM(index), 0);
  return index;
}

// Returns the tab selected before, or -1 when there was none or `tab` is invalid. Activating the
// current tab again returns it and only calls Tell, with no message to the owner.
int CReadingTabsModel::ActivateTab(int tab) {
  if (!Valid(tab)) return -1;
  if (tab == selected_) {
    Tell(IReadingTabsObserver::kSelected, tab);
    return tab;
  }
  const int previous = selected_;
  selectionChanged_ = true;
  selected_ = tab;
  Tell(IReadingTabsObserver::kSelected, tab);
  if (owner_) plat::PostMessage(owner_, kMsgTabActivated, plat::WPARAM(tab), 0);
  return previous;
}

int CReadingTabsModel::FocusTabPanel(int tab) {
  if (!Valid(tab)) return -1;
  Tell(IReadingTabsObserver::kFocus, tab);
  return 0;
}

bool CReadingTabsModel::SelectAdjacent(int step) {
  const int tab = selected_ + step;
  // Without the test of selected_, -1 plus a step of 1 would pass as tab 0. There is no wrapping
  // at either end.
  if (selected_ < 0 || !Valid(tab)) return false;
  ActivateTab(tab);
  return true;
}

void CReadingTabsModel::SetTabShown(int tab, bool shown) {
  if (!Valid(tab)) return;
  tabs_[size_t(tab)].shown = shown;
  Tell(IReadingTabsObserver::kShown, tab);
}

bool CReadingTabsModel::IsTabHidden(int tab) const { return Valid(tab) && !tabs_[size_t(tab)].shown; }

int CReadingTabsModel::SetTabLocked(int tab, bool locked) {
  if (!Valid(tab)) return -1;
  tabs_[size_t(tab)].locked = locked;
  return 0;
}

bool CReadingTabsModel::IsTabLocked(int tab) const { return Valid(tab) && tabs_[size_t(tab)].locked; }

bool CReadingTabsModel::RemoveTab(int tab) {
  if (!Valid(tab) || tabs_[size_t(tab)].locked) return false;
  const bool wasSelected = tab == selected_;
  // The panel lives until its view has let go of it.
  std::unique_ptr<CReadingPanelModel> panel = std::move(tabs_[size_t(tab)].panel);
  // The entry must go before Tell, since its panel pointer is already null.
  tabs_.erase(tabs_.begin() + tab);
  Tell(IReadingTabsObserver::kRemoved, tab);
  panel.reset();
  // The selection stays on the same tab when one before it went; when the
  // selected one went, the tab now at its place is selected, or the one
  // before it when it was the last.
  if (tabs_.empty()) {
    selected_ = -1;
  } else if (wasSelected) {
    // Forgetting the selection first keeps ActivateTab off its already-selected path: removing
    // selected tab 1 of 0..3 asks for index 1 again, which is now another tab. Removing selected
    // tab 3 gives min(3, 2) = 2.
    selected_ = -1;
    ActivateTab(std::min(tab, int(tabs_.size()) - 1));
  } else if (tab < selected_) {
    --selected_;
  }
  selectionChanged_ = true;
  if (owner_) plat::SendMessage(owner_, kMsgTabRemoved, plat::WPARAM(tab), 0);
  return true;
}

int CReadingTabsModel::FindTemporaryPanel() const {
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].panel->IsTemporaryPanel()) return int(i);
  return -1;
}

bool CReadingTabsModel::TakeSelectionChange() {
  bool changed = selectionChanged_;
  selectionChanged_ = false;
  // TakeTextChange stands first so that it runs in any case; behind `changed ||` it could be
  // skipped, and its flag would be reported again at the next call.
  if (CReadingPanelModel* panel = GetActivePanel()) changed = panel->TakeTextChange() || changed;
  return changed;
}

int CReadingTabsModel::GetStartPageTab() const {
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].panel->HasEmbeddedPage()) return int(i);
  return -1;
}

int CReadingTabsModel::ShowStartPage(const std::u16string& title, const std::u16string& tip) {
  int tab = GetStartPageTab();
  if (tab < 0) {
    // The panel is a start page before anyone hears of the new tab.
    Tab t;
    t.title = title;
    t.panel = std::make_unique<CReadingPanelModel>();
    t.panel->SetEmbeddedPage(tip);
    tabs_.push_back(std::move(t));
    tab = int(tabs_.size()) - 1;
    Tell(IReadingTabsObserver::kAdded, tab);
    if (owner_) plat::PostMessage(owner_, kMsgTabAdded, plat::WPARAM(tab), 0);
  }
  ActivateTab(tab);
  return tab;
}

void CReadingTabsModel::SetPanelsFont(const LogFontRecord& font) {
  // The modified flags stay as they are: a new font changes no text.
  font_ = font;
  // One font serves all the panels, so -1 stands where a tab index would.
  Tell(IReadingTabsObserver::kFont, -1);
}
