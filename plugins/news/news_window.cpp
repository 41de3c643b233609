/*
 * Shows the channels as tabs with a list of items each, and gives the plug-in's threads a way to
 * reach that window and the settings dialog. Rebuild copies the channels from the store, has
 * BuildTabs make the wanted tabs and changes the shown ones step by step to match. The lists,
 * tabs, image numbers and tooltips are kept side by side under the same index, so they must grow
 * and shrink together, as InsertTab and RemoveTab do. Buttons and the command menu both end in
 * OnCommand. The QtNewsWindows methods pass their work to the interface thread, the only one that
 * may touch the widgets.
 */
#include "plugins/news/news_window.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <optional>

#include "platform/log.h"
#include "platform/ui/ui_thread.h"
#include "plugins/news/news_texts.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/new_menu.h"

namespace radozo {
namespace {

constexpr char kLog[] = "radozo";
constexpr ctl::COLORREF kWhite = 0xFFFFFF;
constexpr ctl::COLORREF kBlack = 0;
// COLORREF is 0x00BBGGRR.
constexpr ctl::COLORREF Rgb(int r, int g, int b) { return ctl::COLORREF(r | (g << 8) | (b << 16)); }
constexpr ctl::COLORREF kSelectedBack = Rgb(227, 227, 227);
constexpr ctl::COLORREF kDescription = Rgb(2, 52, 103);
constexpr int kWindowWidth = 520, kWindowHeight = 420;
// The row of command buttons under the tabs.
constexpr int kButtonMargin = 6, kButtonGap = 6;
constexpr int kNewsTemplate = 102;
// The commands of the tab menu: this + the tab's index.
constexpr int kTabMenuFirst = 6573;

QImage IconImage(const IconRef& icon) {
  // Stays a null image when there is no icon or its data cannot be read.
  QImage image;
  if (icon)
    image.loadFromData(reinterpret_cast<const uchar*>(icon->png.data()), int(icon->png.size()), "PNG");
  return image;
}

// The speak button: a small loudspeaker drawn by us.
QImage SpeakImage() {
  QImage image(15, 15, QImage::Format_ARGB32_Premultiplied);
  // Clears the undefined pixels of the new image, so that only the drawn shape shows over the
  // row's colour.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(2, 52, 103));
  p.drawRect(QRectF(2, 5, 3, 5));
  p.drawPolygon(QPolygonF({QPointF(5, 5), QPointF(9, 2), QPointF(9, 13), QPointF(5, 10)}));
  p.setPen(QPen(QColor(2, 52, 103), 1.2));
  p.setBrush(Qt::NoBrush);
  // In sixteenths of a degree: from 60 below the horizontal over 120 upwards, which makes the
  // sound wave to the right of the cone.
  p.drawArc(QRectF(7, 4, 6, 7), -60 * 16, 120 * 16);
  return image;
}

}  // namespace

// Answers tooltip requests itself, because the text depends on the tab under the mouse. Other
// events go on to the base class.
bool CRSSTabCtrl::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    for (int i = 0; i < GetItemCount(); ++i) {
      const ctl::Rect r = GetItemRect(i);
      if (help->pos().x() >= r.left && help->pos().x() < r.right && help->pos().y() >= r.top &&
          help->pos().y() < r.bottom) {
        // A tab whose caption is whole has an empty tooltip; hiding then removes the text of the
        // neighbour the mouse came from. The size test covers the moment in InsertTab when the tab
        // exists but its tooltip does not.
        if (size_t(i) < tooltips.size() && !tooltips[size_t(i)].isEmpty())
          QToolTip::showText(help->globalPos(), tooltips[size_t(i)], this);
        else
          QToolTip::hideText();
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }
  return CSkinTabCtrl::event(e);
}

CRSSListBox::CRSSListBox(RadozoApp& app, uint16_t language, QWidget* parent)
    : CItemsListBox(parent), app_(app), language_(language), speak_(SpeakImage()) {
  setFont(ctl::MessageFont());
  // The fonts are members because the row controls keep pointers to them; they have to live as
  // long as the rows.
  underlined_ = font();
  underlined_.setUnderline(true);
  bold_ = font();
  bold_.setBold(true);
  SetColors(kWhite, kWhite, kWhite, kBlack, kSelectedBack, kDescription);
}

// Replaces all rows. Failed channels come first and items after them, so list row = number of
// failed channels + item index. ItemRow, SelectItemRow and OnItemNotify convert by this rule and
// must change with it.
void CRSSListBox::FillItems(const NewsTab& tab) {
  tab_ = tab;
  ResetContent();
  // The cache is keyed by the bare address of an icon. The copy above may have released the old
  // icons, and a new one at the same address would otherwise get the old picture.
  icons_.clear();
  // Each failed channel: its name in bold, why its last fetch failed and,
  // under a title, its address.
  for (const FailedChannel& failed : tab_.failed) {
    std::vector<CILB_Control*> row;
    auto* name = new CILB_Text(this);
    name->m_text = Q(failed.name);
    name->m_pFont = &bold_;
    name->m_bAutoSize = true;
    name->m_nId = ids::kFailedName;
    row.push_back(name);
    auto* why = new CILB_Text(this);
    why->m_text = Q(FetchErrorText(failed.error, language_));
    why->m_bAutoSize = true;
    why->m_nId = ids::kFailedError;
    why->PlaceBelow(name);
    row.push_back(why);
    // A channel without a title already has its address as name, so a third line would repeat it.
    if (failed.name != failed.address) {
      auto* address = new CILB_Text(this);
      address->m_text = Q(failed.address);
      address->m_bAutoSize = true;
      address->m_nId = ids::kFailedAddress;
      address->PlaceBelow(why);
      row.push_back(address);
    }
    ItemsListRowInfo info;
    // A failed channel is no item, so there is nothing to select in its row.
    info.selectable = false;
    AddRow(row.data(), int(row.size()), &info);
  }
  for (const FeedItem& item : tab_.items) {
    std::vector<CILB_Control*> row;
    CILB_Icon* icon = nullptr;
    if (item.icon) {
      icon = new CILB_Icon(this);
      // Items of one channel can share an icon; only the first of them finds a fresh entry and
      // decodes the PNG, the rest take the finished picture.
      auto [picture, fresh] = icons_.try_emplace(item.icon.get());
      if (fresh) picture->second = QIcon(QPixmap::fromImage(IconImage(item.icon)));
      icon->m_icon = picture->second;
      icon->m_rc = ctl::Rect(0, 0, 16, 16);
      row.push_back(icon);
    }
    auto* title = new CILB_Hyperlink(this);
    title->m_text = Q(item.title);
    title->m_pFont = &underlined_;
    title->m_nId = ids::kItemTitle;
    title->m_bAutoSize = true;
    // Without an icon the title gets no left neighbour and starts the row itself.
    if (icon) title->PlaceRightOf(icon);
    row.push_back(title);
    auto* speak = new CILB_PngButton(this);
    speak->m_pImage = &speak_;
    speak->m_rc = ctl::Rect(0, 0, 15, 15);
    speak->m_nId = ids::kItemSpeak;
    speak->PlaceRightOf(title);
    row.push_back(speak);
    auto* text = new CILB_Text(this);
    text->m_text = Q(item.description);
    text->m_color = kDescription;
    text->m_bAutoSize = true;
    text->m_nId = ids::kItemTitle + 3;
    if (icon) text->PlaceRightOf(icon);
    text->PlaceBelow(title);
    row.push_back(text);
    auto* more = new CILB_Hyperlink(this);
    more->m_text = Q(Text(kStrMore, language_));
    more->m_pFont = &underlined_;
    more->m_nId = ids::kItemMore;
    more->m_bAutoSize = true;
    more->SetUrl(item.link.c_str());
    more->PlaceBelow(text);
    more->PlaceBelow(speak);
    more->SetAnchor(CILB_Control::kAnchorRightEdge);
    row.push_back(more);
    AddRow(row.data(), int(row.size()));
  }
  RecalcRows(true);
}

int CRSSListBox::ItemRow() const {
  // With two failed channels, list row 5 is item 3, while row 1 and no selection both give -1.
  const int item = GetCurSel() - int(tab_.failed.size());
  return GetCurSel() >= 0 && item >= 0 ? item : -1;
}

void CRSSListBox::SelectItemRow(int item) {
  // Takes the -1 that FindItemRow returns for an item that is gone, and then leaves the selection
  // alone.
  if (item >= 0 && size_t(item) < tab_.items.size()) SelectRow(item + int(tab_.failed.size()));
}

void CRSSListBox::OnItemNotify(int row, int id) {
  const int item = row - int(tab_.failed.size());
  // Rows of failed channels give a negative index here and are ignored.
  if (item < 0 || size_t(item) >= tab_.items.size()) return;
  if (id == ids::kItemSpeak) app_.Speak(ReadItemText(tab_.items[size_t(item)]));
}

Crss_radozoDlg::Crss_radozoDlg(RadozoApp& app, uint16_t language)
    : CGradDialog(kNewsTemplate, nullptr), app_(app), language_(language) {
  setWindowTitle(Q(WithoutMnemonic(Text(kStrPluginName, language))));
  setWindowIcon(QIcon(QPixmap::fromImage(NewsIcon(32))));
  tabCtrl_ = new CRSSTabCtrl(this);
  ctl::SetCtlId(tabCtrl_, ids::kTabs);
  tabCtrl_->InitFonts();
  // Has to be the first image added, as TabImage gives tab 0 the image number 0 without looking.
  images_.Add(NewsIcon(16));
  tabCtrl_->SetImageList(&images_);
  // The commands of the window's menu as buttons too, so that a person
  // finds them without knowing the menu.
  for (int command : kNewsCommands) {
    // A zero in the command list stands for a separator in the menu and gets no button.
    if (command == 0) continue;
    auto* button = new QPushButton(Q(MenuText(command, language_)), this);
    ctl::SetCtlId(button, command);
    button->setFont(ctl::MessageFont());
    // In a Qt dialog an auto-default button can be pressed by Enter while the focus is elsewhere;
    // this keeps Enter from starting a command that way.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
    buttons_.push_back(button);
  }
  resize(kWindowWidth, kWindowHeight);
  setMinimumSize(kWindowWidth * 3 / 4, kWindowHeight * 3 / 4);
  tabCtrl_->onChange = [this] { ShowTab(CurrentTab()); };
  // Comes last because it fills the tab control, which needs its fonts and image list by then.
  Rebuild();
}

QPushButton* Crss_radozoDlg::Button(int command) const {
  for (QPushButton* b : buttons_)
    if (ctl::CtlId(b) == command) return b;
  return nullptr;
}

CRSSListBox* Crss_radozoDlg::List(int tab) const {
  // Also takes the -1 of a tab control without a selection, so callers need only test for null.
  return tab >= 0 && size_t(tab) < lists_.size() ? lists_[size_t(tab)] : nullptr;
}

int Crss_radozoDlg::CurrentTab() const { return tabCtrl_->GetCurSel(); }

int Crss_radozoDlg::CurrentRow() const {
  const CRSSListBox* list = List(CurrentTab());
  return list ? list->ItemRow() : -1;
}

namespace {

// Whether two lists show the same rows: the same items with the same icons.
bool SameRows(const std::vector<FeedItem>& a, const std::vector<FeedItem>& b) {
  if (a.size() != b.size()) return false;
  // Compares position by position, so the same items in another order count as different. The icon
  // is compared apart because a site icon can arrive after its items are shown.
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].SameAs(b[i]) || a[i].icon != b[i].icon) return false;
  return true;
}

}  // namespace

int Crss_radozoDlg::TabImage(const NewsTab& tab, size_t index) {
  if (index == 0) return 0;
  // Adds a new image at each call, which is why UpdateTab calls it only when the icon has changed.
  // -1 means a tab without a picture.
  return tab.icon ? images_.Add(IconImage(tab.icon)) : -1;
}

// Puts the tab at `index` in the control and in all the parallel lists; `index` may be at most the
// present number of tabs.
void Crss_radozoDlg::InsertTab(size_t index, const NewsTab& tab) {
  const int image = TabImage(tab, index);
  tabCtrl_->InsertItem(int(index), Q(tab.caption), image);
  tabCtrl_->tooltips.insert(tabCtrl_->tooltips.begin() + std::ptrdiff_t(index),
                            Q(tab.fullTitle.substr(0, kTabTooltipLength)));
  auto* list = new CRSSListBox(app_, language_, tabCtrl_);
  list->FillItems(tab);
  // Stays hidden until ShowTab gives it a place and size.
  list->hide();
  lists_.insert(lists_.begin() + std::ptrdiff_t(index), list);
  tabs_.insert(tabs_.begin() + std::ptrdiff_t(index), tab);
  tabImages_.insert(tabImages_.begin() + std::ptrdiff_t(index), image);
}

void Crss_radozoDlg::RemoveTab(size_t index) {
  tabCtrl_->DeleteItem(int(index));
  tabCtrl_->tooltips.erase(tabCtrl_->tooltips.begin() + std::ptrdiff_t(index));
  lists_[index]->hide();
  // Deletion waits for the event loop, so an event handler of this list that is still running can
  // finish first.
  lists_[index]->deleteLater();
  lists_.erase(lists_.begin() + std::ptrdiff_t(index));
  tabs_.erase(tabs_.begin() + std::ptrdiff_t(index));
  tabImages_.erase(tabImages_.begin() + std::ptrdiff_t(index));
}

// Expects the tab at `index` to belong to the same channel already; Rebuild sees to that. It
// touches only what differs, so an unchanged tab does not flicker or lose its place.
void Crss_radozoDlg::UpdateTab(size_t index, const NewsTab& tab) {
  NewsTab& shown = tabs_[index];
  if (shown.caption != tab.caption || shown.icon != tab.icon) {
    // Must come before SetItem, which passes the stored number on even when only the caption
    // changed.
    if (shown.icon != tab.icon) tabImages_[index] = TabImage(tab, index);
    tabCtrl_->SetItem(int(index), Q(tab.caption), tabImages_[index]);
  }
  tabCtrl_->tooltips[index] = Q(tab.fullTitle.substr(0, kTabTooltipLength));
  CRSSListBox* list = lists_[index];
  if (!SameRows(shown.items, tab.items) || shown.failed != tab.failed) {
    // New rows: the selected item stays selected where it is now, and the
    // list stays scrolled where it was.
    const int row = list->ItemRow();
    // Read before the refill, while the list's row numbers still match the old items. The item
    // itself is kept, not its number, because new items on top move it down.
    const std::optional<FeedItem> selected = row >= 0 && size_t(row) < shown.items.size()
                                                 ? std::optional<FeedItem>(shown.items[size_t(row)])
                                                 : std::nullopt;
    const int scrolled = list->verticalScrollBar()->value();
    list->FillItems(tab);
    if (selected) {
      // When the item is gone from the feed, the row is -1 and nothing gets selected.
      list->SelectItemRow(FindItemRow(tab, *selected));
    }
    // After the selection, which may itself scroll the list. Qt limits the value to the new range,
    // so a shorter list ends at its bottom.
    list->verticalScrollBar()->setValue(scrolled);
  }
  // Stored last, since the comparisons above need the old state.
  shown = tab;
}

void Crss_radozoDlg::Rebuild() {
  std::vector<FeedChannel> channels;
  // Works on a copy, so the store can go on changing while the window is rebuilt.
  app_.Store().CopyChannels(channels);
  const int old = CurrentTab();
  // Empty when tab 0 was shown or when there was no tab yet, as in the constructor.
  const std::u16string oldAddress = old >= 0 && size_t(old) < tabs_.size() ? tabs_[size_t(old)].address : u"";
  const std::vector<NewsTab> fresh = BuildTabs(channels, Text(kStrAll, language_));
  // The tabs are brought up to date in place: a channel's tab keeps its list
  // (with its selected row and scroll position) while the channel stays;
  // tabs of channels gone are removed and those of new ones inserted.
  for (size_t i = 0; i < fresh.size(); ++i) {
    // Tabs before i are settled, so the search starts at i. Shown All, A, B, C and wanted All, C,
    // A: C is found at 3, A and B are removed to bring it to 1, then A is inserted anew at 2. A
    // channel that changes its place can thus lose its selected row.
    size_t found = tabs_.size();
    for (size_t j = i; j < tabs_.size(); ++j)
      if (tabs_[j].address == fresh[i].address) {
        found = j;
        break;
      }
    if (found == tabs_.size()) {
      InsertTab(i, fresh[i]);
      continue;
    }
    while (found-- > i) RemoveTab(i);
    UpdateTab(i, fresh[i]);
  }
  while (tabs_.size() > fresh.size()) RemoveTab(tabs_.size() - 1);
  // Inserting and removing shifts the lists, so the control ids are given out again by position.
  for (size_t i = 0; i < lists_.size(); ++i) ctl::SetCtlId(lists_[i], ids::kFirstList + int(i));
  int select = oldAddress.empty() ? (old > 0 ? old - 1 : 0) : FindTabByAddress(tabs_, oldAddress);
  // The shown channel is gone: the tab before it is chosen. From tab 3 that is tab 2, or the last
  // tab when fewer are left; tab 0 is always there, so the result is valid.
  if (select < 0) select = old > 0 ? std::min(old - 1, int(tabs_.size()) - 1) : 0;
  tabCtrl_->SetCurSel(select);
  // Called directly, so the right list is shown even if the control reports no change of
  // selection.
  ShowTab(select);
}

void Crss_radozoDlg::ShowTab(int index) {
  // Only the shown list gets the new area. The others receive theirs when their turn comes, which
  // is why resizing ends in a call of this method.
  const ctl::Rect area = tabCtrl_->DisplayRect();
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (int(i) == index) {
      lists_[i]->setGeometry(area.left, area.top, area.Width(), area.Height());
      lists_[i]->show();
      lists_[i]->raise();
    } else {
      lists_[i]->hide();
    }
  }
}

void Crss_radozoDlg::OnFeedsUpdated() { Rebuild(); }

void Crss_radozoDlg::SelectItem(const std::u16string* address, const FeedItem* item) {
  // Without an address the window stays on its present tab, as it does when no tab has that
  // address. An empty address, in contrast, selects tab 0.
  if (!address) return;
  const int tab = FindTabByAddress(tabs_, *address);
  if (tab < 0) return;
  tabCtrl_->SetCurSel(tab);
  ShowTab(tab);
  if (item) {
    // Looks the item up in the stored tab, which has to match the list's rows; OpenNewsWindow
    // therefore updates the window first.
    lists_[size_t(tab)]->SelectItemRow(FindItemRow(tabs_[size_t(tab)], *item));
  }
}

void Crss_radozoDlg::OnCommand(int command) {
  const int tab = CurrentTab();
  // Null without a selected tab; reading then does nothing and refreshing takes in all channels.
  const NewsTab* shown = tab >= 0 && size_t(tab) < tabs_.size() ? &tabs_[size_t(tab)] : nullptr;
  switch (command) {
    case kCmdRead:
      if (shown) app_.Speak(ReadTabText(shown->items));
      break;
    case kCmdStop:
      app_.StopSpeaking();
      break;
    case kCmdRefresh:
      // Tab 0 has no address of its own, so refreshing from it asks for all channels.
      app_.Refresh(shown && !shown->address.empty() ? shown->address : std::u16string(kRefreshAll));
      break;
    case kCmdConfiguration:
      app_.OnEvent(-1, 0, kSettingsAction);
      break;
  }
}

void Crss_radozoDlg::resizeEvent(QResizeEvent* e) {
  CGradDialog::resizeEvent(e);
  const ctl::Rect client = ClientRect();
  // The buttons in a row along the bottom: reading at the left, the
  // channels' commands at the right; the tabs above them.
  int height = 0;
  for (QPushButton* b : buttons_) height = std::max(height, b->sizeHint().height());
  // With the client area ending at 420 and buttons 24 high, the buttons start at 390 and the tabs
  // end at 384.
  const int top = client.bottom - kButtonMargin - height;
  int left = client.left + kButtonMargin, right = client.right - kButtonMargin;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    QPushButton* b = buttons_[i];
    const int width = std::max(b->sizeHint().width(), 80);
    const int command = ctl::CtlId(b);
    if (command == kCmdRead || command == kCmdStop) {
      b->setGeometry(left, top, width, height);
      left += width + kButtonGap;
    }
  }
  // Goes backwards because it places from the right edge inwards; the buttons then read from left
  // to right in the order of the command list.
  for (size_t i = buttons_.size(); i-- > 0;) {
    QPushButton* b = buttons_[i];
    const int command = ctl::CtlId(b);
    if (command == kCmdRead || command == kCmdStop) continue;
    const int width = std::max(b->sizeHint().width(), 80);
    right -= width;
    b->setGeometry(right, top, width, height);
    right -= kButtonGap;
  }
  tabCtrl_->setGeometry(client.left, client.top, client.Width(),
                        std::max(0, top - kButtonMargin - client.top));
  // Fits the visible list to the new page area.
  ShowTab(CurrentTab());
}

void Crss_radozoDlg::contextMenuEvent(QContextMenuEvent* e) {
  const QPoint inTabs = tabCtrl_->mapFrom(this, e->pos());
  const ctl::Rect row = tabCtrl_->GetItemRect(0);
  // Only the height is compared, so the free space beside the last tab belongs to the row too. A
  // keyboard request is kept out because its position says nothing about what the user means.
  if (e->reason() != QContextMenuEvent::Keyboard && inTabs.y() >= row.top && inTabs.y() < row.bottom) {
    // In the row of tabs: one entry per tab, the shown one checked.
    CNewMenu menu;
    menu.Attach(ctl::CreatePopupMenu());
    for (size_t i = 0; i < tabs_.size(); ++i) {
      const NewsTab& tab = tabs_[i];
      QString text = Q(!tab.fullTitle.empty() ? tab.fullTitle
                       : !tab.address.empty() ? tab.address
                                              : Text(kStrAll, language_));
      // A title's "&" is shown as it is.
      text.replace(QLatin1Char('&'), QLatin1String("&&"));
      menu.AppendMenuItem(ctl::MF_STRING | (int(i) == CurrentTab() ? ctl::MF_CHECKED : 0),
                          ctl::UINT_PTR(kTabMenuFirst + int(i)), text.toStdU16String().c_str());
    }
    const unsigned chosen =
        ctl::TrackPopupMenu(&menu, ctl::TPM_RETURNCMD, e->globalPos().x(), e->globalPos().y(), this);
    // Undoes the offset added above: 6575 is tab 2. Zero means the menu was closed without a
    // choice, and the range is tested against the tabs as they are now.
    const int tab = int(chosen) - kTabMenuFirst;
    if (chosen && tab >= 0 && tab < int(tabs_.size())) {
      tabCtrl_->SetCurSel(tab);
      ShowTab(tab);
    }
    return;
  }
  // From the keyboard the menu opens at the top left corner of the tabs' page.
  const ctl::Rect page = tabCtrl_->DisplayRect();
  ShowCommandMenu(e->reason() == QContextMenuEvent::Keyboard
                      ? tabCtrl_->mapToGlobal(QPoint(page.left, page.top))
                      : e->globalPos());
}

void Crss_radozoDlg::ShowCommandMenu(const QPoint& global) {
  CNewMenu menu;
  menu.Attach(ctl::CreatePopupMenu());
  for (int command : kNewsCommands) {
    if (command == 0)
      menu.AppendMenuItem(ctl::MF_SEPARATOR, 0, nullptr);
    else
      menu.AppendMenuItem(ctl::MF_STRING, ctl::UINT_PTR(command), MenuText(command, language_).c_str());
  }
  // The menu returns the chosen command instead of sending it, so the focus can be put back before
  // the command runs.
  const unsigned chosen = ctl::TrackPopupMenu(&menu, ctl::TPM_RETURNCMD, global.x(), global.y(), this);
  // The shown tab's list takes the focus back.
  if (CRSSListBox* list = List(CurrentTab())) list->setFocus();
  if (chosen) OnCommand(int(chosen));
}

void Crss_radozoDlg::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (e->modifiers() & Qt::ControlModifier)) {
    // Qt reports Shift+Tab as Backtab, so either form means going back.
    const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
    const int cur = CurrentTab();
    const int next = back ? cur - 1 : cur + 1;
    // Stops at the first and last tab without wrapping round; the key is used up even then and
    // does not move the focus.
    if (next >= 0 && next < tabCtrl_->GetItemCount()) {
      tabCtrl_->SetCurSel(next);
      ShowTab(next);
    }
    return;
  }
  CGradDialog::keyPressEvent(e);
}

// ---- Reaching the windows from the plug-in's threads ----

void QtNewsWindows::OpenNewsWindow(const std::u16string* address, const FeedItem* item) {
  const bool ran = plat::ui::RunOnUiThread([&] {
    if (!window_) {
      window_ = new Crss_radozoDlg(app_, app_.Language());
      // Closing only hides the window, so window_ stays valid and the next opening finds the same
      // window again.
      window_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // A hidden window is passed over by FeedsUpdated, so it may be out of date. It is updated
    // before SelectItem, which could otherwise miss a new channel or item.
    window_->OnFeedsUpdated();
    window_->SelectItem(address, item);
    window_->show();
    window_->raise();
    window_->activateWindow();
  });
  if (!ran) plat::LogWarning(kLog, "the news window cannot be shown: no interface thread");
}

bool QtNewsWindows::RunConfigDialog() {
  bool ok = false;
  const bool ran = plat::ui::RunOnUiThread([&] {
    // The dialog lives on the stack of this call, and dialog_ points to it just while DoModal
    // runs. That lets DialogUpdated reach it and keeps the pointer from outliving it.
    CCfgDlg dialog(app_, app_.Language(), window_);
    dialog_ = &dialog;
    ok = dialog.DoModal() == 1;
    dialog_ = nullptr;
  });
  if (!ran) plat::LogWarning(kLog, "the configuration cannot be shown: no interface thread");
  // `ok` is written by the lambda through a reference, so this relies on RunOnUiThread returning
  // only after the lambda has finished. Without an interface thread the answer is false, as for a
  // cancelled dialog.
  return ran && ok;
}

void QtNewsWindows::FeedsUpdated(bool) {
  plat::ui::RunOnUiThread([this] {
    // Skips the work for a closed window; OpenNewsWindow catches up when it is shown again.
    if (window_ && window_->isVisible()) window_->OnFeedsUpdated();
  });
}

void QtNewsWindows::DialogUpdated() {
  plat::ui::RunOnUiThread([this] {
    // Does nothing unless the settings are open at this moment.
    if (dialog_) dialog_->FillChannelList(true);
  });
}

void QtNewsWindows::DestroyAll() {
  plat::ui::RunOnUiThread([this] {
    if (dialog_) dialog_->EndDialog(2);
    delete window_;
    // The null pointer makes later updates do nothing and a later OpenNewsWindow create a new
    // window.
    window_ = nullptr;
  });
}

}  // namespace radozo
