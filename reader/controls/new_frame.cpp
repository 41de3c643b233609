/*
 * Gives windows a skinned menu bar and system menu, and carries the toolkit's menu messages to the
 * menu objects. A message enters through a window's event(), goes to OnFrameMessage and on to its
 * handler; what no handler takes falls through to the base window class. The default menu's
 * records, the bar built on them, the lit position and the hover timer are shared state, so the
 * bar has to go before its records do. Dialogs also update a popup's items before it is converted,
 * and an event filter brings similar handling to dialogs of other classes.
 */
#include "reader/controls/new_frame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMenuBar>
#include <algorithm>
#include <chrono>

#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_theme.h"
#include "reader/core/language.h"

namespace ctl {

// The caller owns the handle. The callers here attach it to a CNewMenu, which destroys it together
// with itself. The items are plain strings at first and become owner-drawn when ConvertMenu runs
// as the menu opens.
HMENU CreateSystemMenu() {
  // The window commands in the interface language; without a pack (or a
  // text missing from it) the English ones.
  struct Entry {
    UINT command;
    int stringId;
    const char16_t* english;
  };
  // Command 0 marks the separator: the loop tests the command before it looks at the text, so the
  // null text of that entry is never used.
  static constexpr Entry kEntries[] = {
      {SC_RESTORE, kStrSystemRestore, u"&Restore"},
      {SC_MOVE, kStrSystemMove, u"&Move"},
      {SC_SIZE, kStrSystemSize, u"&Size"},
      {SC_MINIMIZE, kStrSystemMinimize, u"Mi&nimize"},
      {SC_MAXIMIZE, kStrSystemMaximize, u"Ma&ximize"},
      {0, 0, nullptr},
      {SC_CLOSE, kStrSystemClose, u"&Close\tAlt+F4"},
  };
  HMENU menu = CreatePopupMenu();
  for (const Entry& e : kEntries) {
    if (e.command == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0);
      continue;
    }
    // The string has to outlive the AppendMenuW call, which is handed a pointer into it.
    const std::u16string text = LoadLanguageString(e.stringId);
    AppendMenuW(menu, MF_STRING, e.command, text.empty() ? e.english : text.c_str());
  }
  return menu;
}

}  // namespace ctl

using namespace ctl;

namespace {

// The item states of hand-made hot tracking: with the focus in the window
// plain and lit, without it inactive and inactive-lit; Windows 95 and NT 4
// draw both plain.
struct TrackStates {
  UINT normal, hot;
};
// On Windows 95 and NT 4 the lit state is 0 too, so a tracked item never carries ODS_HOTLIGHT
// there and DrawMenuBarItem leaves no hot record behind.
TrackStates StatesFor(bool focusInside) {
  const int version = MenuSystem().version;
  if (version == kWin95 || version == kWinNT4) return {0, 0};
  return focusInside ? TrackStates{0, ODS_HOTLIGHT} : TrackStates{ODS_INACTIVE, ODS_INACTIVE | ODS_HOTLIGHT};
}

// Whether the menu bar needs tracking by hand on this system.
bool TracksByHand() { return MenuSystem().version < kWin2000 || MenuSystem().remote; }

}  // namespace

// ---- The shared part ---------------------------------------------------------------

CNewFrameCore::CNewFrameCore() {
  m_SystemNewMenu.Attach(CreateSystemMenu());
  // A steady clock never runs backwards, so the span between two readings stays right when the
  // system time is set.
  clock = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
}

CNewFrameCore::~CNewFrameCore() = default;

void CNewFrameCore::SetFrameWindow(QWidget* window) { window_ = window; }

// The old bar goes first, because its actions refer to records that loading another menu destroys;
// it is therefore gone even when the load fails. After a successful load the menu object owns the
// handle, and the caller must not destroy it.
bool CNewFrameCore::AttachMenu(QWidget* window, HMENU menu) {
  delete bar_;
  bar_ = nullptr;
  if (!menu) {
    // This destroys the former handle along with the records and sub-menu objects, so a copy of it
    // kept elsewhere is dead afterwards.
    m_DefaultNewMenu.DestroyItems();
    return true;
  }
  if (!m_DefaultNewMenu.LoadMenuFromHandle(menu)) return false;
  UpdateMenuBackground(m_DefaultNewMenu.m_hMenu);
  ShowDefaultMenu(window);
  return true;
}

void CNewFrameCore::ShowDefaultMenu(QWidget* window) {
  bar_ = new CNewMenuBar(&m_DefaultNewMenu, window, window);
  // The bar tells the frame of the pointer over it (the hit test) and of
  // its menus opening and closing (the menu loop).
  QObject::connect(bar_, &QMenuBar::hovered, bar_, [this] {
    // The signal comes when the pointer is over an action of the bar, which is why the base hit is
    // given as HTMENU without a test.
    if (TracksByHand()) OnNcHitTest(QCursor::pos(), HTMENU);
  });
  bar_->onMenuLoop = [this](bool entered) {
    if (entered)
      OnEnterMenuLoop();
    else
      OnExitMenuLoop();
  };
  // A child widget added to a window that is already visible stays hidden until it is shown.
  bar_->show();
}

void CNewFrameCore::DrawMenuBar() {
  if (bar_) bar_->Rebuild();
}

bool CNewFrameCore::OnSysColorChange(uint64_t nowMs) {
  const bool refreshed = RefreshAllIcons(nowMs);
  if (IsMenu(m_DefaultNewMenu.m_hMenu)) UpdateMenuBackground(m_DefaultNewMenu.m_hMenu);
  if (bar_) bar_->update();
  return refreshed;
}

int CNewFrameCore::MenuBarHeight() const { return bar_ ? bar_->sizeHint().height() : 0; }

LRESULT CNewFrameCore::OnMenuChar(char16_t character, UINT flags, CMenu* menu) {
  // The default menu is itself a CNewMenu, so a null menu goes to the skinned search and
  // DefaultMenuChar is reached only for a menu the caller named.
  if (!menu) menu = &m_DefaultNewMenu;
  if (dynamic_cast<CNewMenu*>(menu)) return CNewMenu::OnMenuCharHook(character, flags, menu);
  return DefaultMenuChar(character, flags, menu);
}

void CNewFrameCore::OnInitMenuPopup(CMenu* popup) { CNewMenu::OnInitMenuPopupHook(window_, popup); }

void CNewFrameCore::OnEnterMenuLoop() {
  // While the flag is 1, OnNcHitTest lights nothing, even with the pointer still over the bar.
  m_bInMenuLoop = 1;
  KillHoverTimer();
  if (m_menubarItemIndex != -1) {
    DrawMenuBarItem(m_menubarItemIndex, StatesFor(window_ && window_->isActiveWindow()).normal);
    m_menubarItemIndex = -1;
  }
}

void CNewFrameCore::OnExitMenuLoop() { m_bInMenuLoop = 0; }

void CNewFrameCore::OnTimer(UINT_PTR id) {
  // m_TimerID is 0 while no timer runs, so an id of 0 has to be refused or it would count as a
  // match.
  if (id != 0 && id == m_TimerID) {
    const QPoint at = QCursor::pos();
    // The tick is what notices the pointer leaving the bar. Off the bar it reports HTCLIENT, and
    // OnNcHitTest answers that by painting the lit item plain and stopping the timer.
    const bool overBar = bar_ && bar_->isVisible() && bar_->rect().contains(bar_->mapFromGlobal(at));
    OnNcHitTest(at, overBar ? HTMENU : 1 /* HTCLIENT */);
  }
}

// Goes from the point to the bar's action, from the action to its record, and from the record to
// its index in the list. The index serves as the menu position, which holds while the list runs
// parallel to the menu, as ConvertMenu leaves it. A record of another menu gives -1.
int CNewFrameCore::MenuItemFromPoint(QPoint global) const {
  if (!bar_) return -1;
  CNewMenu* menu = nullptr;
  const CNewMenuItemData* rec = RecordOfAction(bar_->actionAt(bar_->mapFromGlobal(global)), &menu);
  if (!rec || menu != &m_DefaultNewMenu) return -1;
  for (int i = 0; i < m_DefaultNewMenu.ItemDataCount(); ++i)
    if (m_DefaultNewMenu.ItemDataAt(i) == rec) return i;
  return -1;
}

bool CNewFrameCore::DrawMenuBarItem(int position, UINT itemState) {
  // Position -1 stands for no lit item, so callers may pass m_menubarItemIndex without testing it.
  if (position == -1 || !bar_) return false;
  CNewMenuItemData* rec = m_DefaultNewMenu.ItemDataAt(position);
  if (!rec) return false;
  MENUITEMINFOW info;
  info.fMask = MIIM_TYPE;
  // ConvertMenu makes plain items, sub-menus and separators owner-drawn but leaves bitmap items as
  // they are, so a bitmap item is refused here.
  if (!GetMenuItemInfoW(m_DefaultNewMenu.m_hMenu, static_cast<UINT>(position), true, &info) ||
      !(info.fType & MF_OWNERDRAW))
    return false;
  QAction* shown = nullptr;
  for (QAction* a : bar_->actions())
    if (RecordOfAction(a) == rec) shown = a;
  // An action the bar has no room for has an empty rectangle, so there is nothing to repaint.
  if (!shown || bar_->actionGeometry(shown).isEmpty()) return false;
  HotMenuBarItem() = rec;
  bar_->SetTrackedItem(itemState & ODS_HOTLIGHT ? rec : nullptr, itemState);
  // The item is drawn as the bar paints it; an item drawn without the lit
  // state forgets the record (CNewMenu::DrawItem).
  if (!(itemState & ODS_HOTLIGHT)) HotMenuBarItem() = nullptr;
  bar_->update(bar_->actionGeometry(shown));
  return true;
}

// With item 1 lit and the pointer moving to item 2, item 1 is painted plain, item 2 is lit, and
// m_menubarItemIndex becomes 2. Later ticks find the same item still recorded as hot and change
// nothing. When the pointer leaves, item 2 is painted plain, the index returns to -1 and the timer
// stops.
int CNewFrameCore::OnNcHitTest(QPoint global, int baseHit) {
  if (!TracksByHand()) return baseHit;
  const TrackStates states = StatesFor(window_ && window_->isActiveWindow());
  if (!m_bInMenuLoop && baseHit == HTMENU && IsMenu(m_DefaultNewMenu.m_hMenu)) {
    const int item = MenuItemFromPoint(global);
    if (item != -1) {
      if (item != m_menubarItemIndex) {
        DrawMenuBarItem(m_menubarItemIndex, states.normal);
        if (!DrawMenuBarItem(item, states.hot)) {
          // The former item is plain by now and the new one could not be drawn, so no position may
          // be remembered as lit.
          m_menubarItemIndex = -1;
          return HTMENU;
        }
      } else if (HotMenuBarItem() || !DrawMenuBarItem(item, states.hot)) {
        // Either the item is still recorded as hot, or lighting it again failed; the index and the
        // timer stay as they are.
        return HTMENU;
      }
      if (!m_TimerID) {
        // The timer object is made once and kept, since KillHoverTimer merely stops it. The slot
        // reads m_TimerID at each tick, so a tick after a stop passes 0 and OnTimer ignores it.
        if (!hover_) {
          hover_ = std::make_unique<QTimer>();
          hover_->setInterval(kHoverTimerMs);
          QObject::connect(hover_.get(), &QTimer::timeout, [this] { OnTimer(m_TimerID); });
        }
        // The window runs no other timer: the first id is free.
        m_TimerID = kFirstHoverTimerId;
        hover_->start();
      }
      m_menubarItemIndex = item;
      return HTMENU;
    }
  }
  // Reached when the pointer is on no item, and also during a menu loop.
  if (m_menubarItemIndex != -1) {
    DrawMenuBarItem(m_menubarItemIndex, states.normal);
    m_menubarItemIndex = -1;
  }
  KillHoverTimer();
  return baseHit;
}

void CNewFrameCore::KillHoverTimer() {
  if (hover_) hover_->stop();
  m_TimerID = 0;
}

bool CNewFrameCore::RunSystemCommand(UINT command) {
  if (!window_) return false;
  // The system uses the low four bits of a system command itself, so they are masked off. This
  // also accepts the ids that CNewMenu::SwapSystemIds puts in: 0xF061 becomes 0xF060 and runs the
  // same command.
  switch (command & 0xFFF0u) {
    case SC_CLOSE:
      window_->close();
      return true;
    case SC_MINIMIZE:
      window_->showMinimized();
      return true;
    case SC_MAXIMIZE:
      window_->showMaximized();
      return true;
    case SC_RESTORE:
      window_->showNormal();
      return true;
  }
  return false;
}

// True ends the message here; on false CNewFrame::event hands it to the base window class. For a
// menu character, wParam holds the character in its low word and the flags in its high word.
bool CNewFrameCore::OnFrameMessage(MessageEvent& m) {
  switch (m.message) {
    case WM_MENUCHAR:
      m.result =
          OnMenuChar(char16_t(m.wParam & 0xFFFF), UINT(m.wParam >> 16), reinterpret_cast<CMenu*>(m.lParam));
      break;
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(reinterpret_cast<CMenu*>(m.wParam));
      break;
    case WM_ENTERMENULOOP:
      OnEnterMenuLoop();
      break;
    case WM_EXITMENULOOP:
      OnExitMenuLoop();
      break;
    case WM_TIMER:
      OnTimer(m.wParam);
      break;
    case WM_NCHITTEST:
      // Each coordinate is a signed 16-bit half of lParam. On a screen left of the main one 0xFFF6
      // has to become -10, not 65526.
      m.result = OnNcHitTest(QPoint(int(int16_t(m.lParam & 0xFFFF)), int(int16_t((m.lParam >> 16) & 0xFFFF))),
                             int(m.wParam));
      break;
    case WM_SYSCOLORCHANGE:
      if (clock) OnSysColorChange(clock());
      break;
    case WM_SYSCOMMAND:
    case WM_COMMAND:
      // The system menu's commands; other commands are the window's own.
      if (!RunSystemCommand(UINT(m.wParam & 0xFFFF))) return false;
      break;
    default:
      return false;
  }
  m.handled = true;
  return true;
}

// ---- The dialog --------------------------------------------------------------------

CNewDialog::CNewDialog(int templateId, QWidget* parent) : CNewFrame<CDialogBase>(templateId, parent) {}

// The bar is deleted while the records its actions refer to still exist; the base widget's own
// clean-up of children would come after the menu members are gone.
CNewDialog::~CNewDialog() {
  delete bar_;
  bar_ = nullptr;
  m_DefaultNewMenu.DestroyItems();
}

bool CNewDialog::OnInitDialog() {
  if (pendingMenu_) {
    AttachMenu(this, pendingMenu_);
    // Cleared so that a second call cannot attach the menu again or add the bar's height to the
    // margin twice.
    pendingMenu_ = nullptr;
    const QMargins m = contentsMargins();
    // Moves the contents below the bar: a top margin of 9 with a bar 20 high becomes 29. If the
    // menu did not load, the height is 0 and the margins stay.
    setContentsMargins(m.left(), m.top() + MenuBarHeight(), m.right(), m.bottom());
  }
  return true;
}

void CNewDialog::resizeEvent(QResizeEvent* e) {
  CDialogBase::resizeEvent(e);
  // A dialog without a menu has no bar to keep; with one, the bar takes the
  // menu's items again (they may have changed since it was drawn) across
  // the new width.
  if (bar_ && IsMenu(m_DefaultNewMenu.m_hMenu)) {
    UpdateMenuBackground(m_DefaultNewMenu.m_hMenu);
    DrawMenuBar();
    // The bar is placed by hand along the top edge. Its height is asked after the rebuild, since
    // changed items can change it.
    bar_->setGeometry(0, 0, width(), MenuBarHeight());
  }
}

// CNewFrameCore::OnInitMenuPopup is not virtual, so OnFrameMessage would call the core's version
// and skip the command updates. The message is therefore taken here, before the base class sees
// it.
bool CNewDialog::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto& m = *static_cast<MessageEvent*>(e);
    if (m.message == WM_INITMENUPOPUP) {
      OnInitMenuPopup(reinterpret_cast<CMenu*>(m.wParam));
      m.handled = true;
      return true;
    }
  }
  return CNewFrame<CDialogBase>::event(e);
}

void CNewDialog::OnInitMenuPopup(CMenu* popup) {
  // A menu takes the input: what a control was in the middle of ends.
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && isAncestorOf(grabber)) grabber->releaseMouse();
  for (QComboBox* combo : findChildren<QComboBox*>())
    if (combo->view() && combo->view()->isVisible()) combo->hidePopup();
  if (popup && IsMenu(popup->m_hMenu) && popup->m_hMenu != m_SystemNewMenu.m_hMenu) UpdateCommands(popup);
  // Comes after the updates: it converts the popup, so items that a handler added or removed get
  // their records right.
  CNewFrameCore::OnInitMenuPopup(popup);
}

void CNewDialog::UpdateCommands(CMenu* popup) {
  CCmdUI ui;
  ui.m_pMenu = popup;
  if (TrackingMenu() == popup->m_hMenu) {
    ui.m_pParentMenu = popup;
  } else if (auto* top = dynamic_cast<CNewFrameCore*>(window())) {
    const HMENU bar = top->GetMenu();
    for (int i = 0; i < GetMenuItemCount(bar); ++i)
      if (ctl::GetSubMenu(bar, i) == popup->m_hMenu) ui.m_pParentMenu = CMenu::FromHandle(bar);
  }
  int count = popup->GetMenuItemCount();
  for (int index = 0; index < count; ++index) {
    // The one CCmdUI serves all items, so its per-item fields are set anew in each round;
    // m_pParentMenu holds for the whole popup.
    ui.m_nIndex = index;
    ui.m_nIndexMax = count;
    ui.m_nID = popup->GetMenuItemID(index);
    ui.m_pSubMenu = nullptr;
    ui.m_bEnableChanged = false;
    if (ui.m_nID == 0) continue;  // a separator
    bool greyWithoutHandler = ui.m_nID < kFirstSystemCommand;
    if (ui.m_nID == kNoMenuItem) {
      // A sub-menu goes by its first item's command, and is never greyed
      // for want of a handler.
      ui.m_pSubMenu = popup->GetSubMenu(index);
      if (!ui.m_pSubMenu) continue;
      ui.m_nID = ui.m_pSubMenu->GetMenuItemID(0);
      if (ui.m_nID == 0 || ui.m_nID == kNoMenuItem) continue;
      greyWithoutHandler = false;
    }
    const bool handled = OnUpdateCommandUI(&ui);
    // Without a handler the item is greyed; with one that did not call Enable it is enabled. A
    // handler that did call it has the last word.
    if (greyWithoutHandler && !ui.m_bEnableChanged) ui.Enable(handled);
    // A handler that removed items: go on from where the items after this
    // one have moved to, past the items of the same command (updated just
    // now), so that none is left out.
    const int now = popup->GetMenuItemCount();
    if (now < count) {
      // With 10 items, a handler at index 4 that removes 3 leaves 7: the index drops to 1 and the
      // loop goes on at 2, so an item may be updated twice but none is missed. The lower limit of
      // -1 makes the loop go on at 0.
      index = std::max(index - (count - now), -1);
      while (index + 1 < now && popup->GetMenuItemID(index + 1) == ui.m_nID) ++index;
    }
    count = now;
  }
}

void CCmdUI::Enable(bool on) {
  if (m_pMenu && !m_pSubMenu)
    EnableMenuItem(m_pMenu->m_hMenu, UINT(m_nIndex), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  // Set for a sub-menu item too, although its state is left alone.
  m_bEnableChanged = true;
}

// Leaves m_bEnableChanged alone, so an item that was merely checked is still enabled by
// UpdateCommands.
void CCmdUI::SetCheck(bool checked) {
  if (m_pMenu && !m_pSubMenu)
    CheckMenuItem(m_pMenu->m_hMenu, UINT(m_nIndex), MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// ---- A dialog's menus by a stand-in handler ------------------------------------------

namespace {
constexpr char kTempHandlerProperty[] = "CNewMenuTempHandler";
}

CNewMenuTempHandler::CNewMenuTempHandler(QWidget* window) : window_(window) {
  // Stored as a void pointer made from this exact type; Of has to cast back to the same type.
  window->setProperty(kTempHandlerProperty, QVariant::fromValue(static_cast<void*>(this)));
  window->installEventFilter(this);
  // The window's end ends the handler (the window is gone by then).
  connect(window, &QObject::destroyed, this, [this] { delete this; });
}

CNewMenuTempHandler::~CNewMenuTempHandler() {
  // A window that has already ended has no filter or property left to take back.
  if (!window_) return;
  window_->removeEventFilter(this);
  window_->setProperty(kTempHandlerProperty, QVariant());
}

CNewMenuTempHandler* CNewMenuTempHandler::Of(const QWidget* window) {
  return window ? static_cast<CNewMenuTempHandler*>(window->property(kTempHandlerProperty).value<void*>())
                : nullptr;
}

// Refuses windows that are not dialogs, frames that handle their menus themselves, and windows
// that already have a handler, so messages are not handled twice.
CNewMenuTempHandler* CNewMenuTempHandler::OnWindowCreated(QWidget* window, UINT options) {
  if (!(options & kOptionTempHandler) || !qobject_cast<QDialog*>(window) ||
      dynamic_cast<CNewFrameCore*>(window) || Of(window))
    return nullptr;
  return new CNewMenuTempHandler(window);
}

LRESULT CNewMenuTempHandler::Previous(MessageEvent& m) {
  // QObject::event is public: the window's own handling, without this filter.
  static_cast<QObject*>(window_.data())->event(&m);
  return m.result;
}

// False passes the event on to the window unchanged. A case that calls Previous has already let
// the window handle it, so it must end in true or the window would get the message twice.
bool CNewMenuTempHandler::eventFilter(QObject* watched, QEvent* e) {
  if (watched != window_ || e->type() != MessageEvent::EventType()) return false;
  auto& m = *static_cast<MessageEvent*>(e);
  switch (m.message) {
    case WM_DESTROY:
      Previous(m);
      // No member may be touched after this.
      delete this;
      return true;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DrawItemStruct*>(m.lParam);
      auto* menu = dis ? dynamic_cast<CNewMenu*>(CMenu::FromHandlePermanent(dis->hMenu)) : nullptr;
      // A wParam of 0 means that a menu sent the message, not a control.
      if (m.wParam != 0 || !menu || !IsMenu(m_SystemNewMenu.m_hMenu)) return false;
      menu->DrawItem(dis);
      m.result = 1;
      break;
    }
    case WM_MEASUREITEM: {
      // The item's record is its data: the menu that holds it measures it.
      auto* mis = reinterpret_cast<MeasureItemStruct*>(m.lParam);
      if (m.wParam != 0 || !mis) return false;
      CMenu* owner = nullptr;
      // The popup opened last is searched first, then the system menu. IsMenu is asked because the
      // remembered popup may have been destroyed since.
      for (HMENU root : {CNewMenu::LastPopup(), m_SystemNewMenu.m_hMenu})
        if (!owner && IsMenu(root)) owner = CNewMenu::FindMenuByItemData(root, mis->itemID, mis->itemData);
      auto* menu = dynamic_cast<CNewMenu*>(owner);
      if (!menu) return false;
      menu->MeasureItem(mis);
      m.result = 1;
      break;
    }
    case WM_INITDIALOG:
      m.result = Previous(m);
      if ((kNewMenuOptions & kOptionTempSystemMenu) && !IsMenu(m_SystemNewMenu.m_hMenu))
        m_SystemNewMenu.Attach(CreateSystemMenu());
      break;
    case WM_INITMENUPOPUP:
      // The window may change the popup's items first; the hook then converts what is there.
      m.result = Previous(m);
      CNewMenu::OnInitMenuPopupHook(window_, reinterpret_cast<CMenu*>(m.wParam));
      break;
    case WM_MENUCHAR: {
      auto* menu = reinterpret_cast<CMenu*>(m.lParam);
      if (!dynamic_cast<CNewMenu*>(menu)) return false;
      m.result = CNewMenu::OnMenuCharHook(char16_t(m.wParam & 0xFFFF), UINT(m.wParam >> 16), menu);
      break;
    }
    default:
      return false;
  }
  m.handled = true;
  return true;
}

// ---- The frames made with Create -----------------------------------------------------

template <class Base>
bool CNewCreatedFrame<Base>::Create(const char16_t* /*className*/, const char16_t* title, DWORD style,
                                    const Rect& rect, QWidget* parent, const char16_t* menuName,
                                    DWORD /*exStyle*/) {
  if (menuName && !this->m_DefaultNewMenu.LoadMenuByName(menuName)) {
    // The frame may be deleted by this call, so nothing but the return may follow.
    PostNcDestroy();
    return false;
  }
  if (title) this->setWindowTitle(QString::fromStdU16String(title));
  // Passing the flags keeps the frame a window of its own, as setParent with the parent alone
  // would clear them. Changing the parent also hides the widget, so show has to come later.
  if (parent) this->setParent(parent, this->windowFlags());
  if (!rect.IsEmpty()) this->setGeometry(rect.ToQRect());
  if (IsMenu(this->m_DefaultNewMenu.m_hMenu)) {
    this->ShowDefaultMenu(this);
    // The main window takes over the bar and lays it out above its central area.
    if (auto* main = dynamic_cast<QMainWindow*>(static_cast<QWidget*>(this))) main->setMenuBar(this->bar_);
  }
  if (style & WS_VISIBLE) this->show();
  UpdateMenuBackground(this->m_DefaultNewMenu.m_hMenu);
  return true;
}

// The body of Create is in this source file, so each base class that uses it needs such a line
// here.
template class CNewCreatedFrame<QMainWindow>;

CNewFrameWnd::CNewFrameWnd(QWidget* parent) : CNewCreatedFrame<QMainWindow>(parent) {}

CNewMDIFrameWnd::CNewMDIFrameWnd(QWidget* parent)
    : CNewCreatedFrame<QMainWindow>(parent), area_(new QMdiArea(this)) {
  setCentralWidget(area_);
}

LRESULT CNewMDIFrameWnd::DefaultMenuChar(char16_t character, UINT /*flags*/, CMenu* /*menu*/) {
  // Alt and "-": the active child's system menu opens, the menu that asked
  // closes.
  QMdiSubWindow* child = area_->activeSubWindow();
  if (character != u'-' || !child) return 0;
  child->showSystemMenu();
  return kMenuCharClose;
}

CNewMDIChildWnd::CNewMDIChildWnd(QWidget* parent) : CNewFrame<QMdiSubWindow>(parent) {
  // The caption's system menu is the skinned one; its commands come back
  // to this window.
  setSystemMenu(new CNewMenuPopup(&m_SystemNewMenu, this, this));
}

CNewMiniFrameWnd::CNewMiniFrameWnd(QWidget* parent) : CNewFrame<QWidget>(parent, Qt::Tool) {}

CNewMiniDockFrameWnd::CNewMiniDockFrameWnd(QWidget* parent) : CNewFrame<QDockWidget>(parent) {
  setFloating(true);
}

// The name must match exactly. The caller owns the frame, and the virtual destructor of
// CNewFrameCore allows deleting it through this pointer.
CNewFrameCore* CreateNewFrameObject(std::string_view className) {
  if (className == "CNewFrameWnd") return new CNewFrameWnd;
  if (className == "CNewMDIFrameWnd") return new CNewMDIFrameWnd;
  if (className == "CNewMDIChildWnd") return new CNewMDIChildWnd;
  if (className == "CNewMiniFrameWnd") return new CNewMiniFrameWnd;
  if (className == "CNewMiniDockFrameWnd") return new CNewMiniDockFrameWnd;
  return nullptr;
}
