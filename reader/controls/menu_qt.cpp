/*
 * Builds Qt menus and menu bars from CNewMenu item records and hands their measuring and painting
 * back to the skinned menu. Rebuild makes an action for each usable item and tags it with the menu
 * handle and the record's address. initStyleOption then passes the action to CMenuStyle, which
 * resolves the tags through RecordOfAction before it calls MeasureItem or DrawItem. A chosen
 * command climbs to the outermost popup, which tells the owner window first and its onCommand
 * callback second. Records can vanish between building and painting, so the tags are checked again
 * at each use.
 */
#include "reader/controls/menu_qt.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QVariant>
#include <utility>

#include "reader/controls/ctl_message.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/sys_colors.h"

namespace ctl {

namespace {

// An action counts as a skinned item only when it carries both properties; any other action is
// left to the Fusion base style.
constexpr char kMenuProperty[] = "lectavo_hmenu";
constexpr char kRecordProperty[] = "lectavo_menu_record";

// Stores the menu's handle rather than its CNewMenu pointer, so that a menu destroyed later is
// found missing by the handle lookup instead of being followed.
void Tag(QAction* action, const CNewMenu* menu, const CNewMenuItemData* rec) {
  action->setProperty(kMenuProperty,
                      QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(menu->m_hMenu)));
  action->setProperty(kRecordProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(rec)));
}

// Owner-drawn items get a check-mark's width more than they ask for, as the
// system gives them.
int OwnerDrawExtra() { return GetSystemMetrics(SM_CXMENUCHECK) - 1; }
// Pixels a menu bar adds to an item's width, shared by both sides.
constexpr int kMenuBarItemPadding = 10;

// Mixes two sources: selection and enabling come from Qt's option, while the check mark and the
// default item are read from the menu store at paint time.
UINT PopupItemState(const QStyleOptionMenuItem* mi, const CNewMenu* menu, const CNewMenuItemData* rec) {
  UINT state = 0;
  if (mi->state & QStyle::State_Selected) state |= ODS_SELECTED;
  if (!(mi->state & QStyle::State_Enabled)) state |= ODS_GRAYED | ODS_DISABLED;
  const UINT flags = GetMenuState(menu->m_hMenu, static_cast<UINT>(rec->m_nID), MF_BYCOMMAND);
  // kNoMenuItem reports a failed lookup and is not a set of flags, so it is ruled out before the
  // checked bit is read.
  if (flags != kNoMenuItem && (flags & MF_CHECKED) && !(rec->m_nFlags & MF_POPUP)) state |= ODS_CHECKED;
  const UINT def = GetMenuDefaultItem(menu->m_hMenu, false);
  if (def != kNoMenuItem && def == rec->m_nID && !(rec->m_nFlags & (MF_POPUP | MF_SEPARATOR)))
    state |= ODS_DEFAULT;
  return state;
}

// The skinned menu of a sub-menu; one that no skinned menu wraps yet is
// adopted by its parent menu.
CNewMenu* SubMenuObject(CNewMenu* owner, HMENU sub) {
  // Reusing the wrapper already registered for the handle keeps repeated rebuilds from making
  // another one for the same sub-menu.
  if (auto* child = dynamic_cast<CNewMenu*>(CMenu::FromHandlePermanent(sub))) return child;
  auto* child = new CNewMenu(owner->m_hMenu);
  child->LoadMenuFromHandle(sub);
  child->m_bIsPopupMenu = 1;
  owner->m_SubMenus.push_back(sub);
  return child;
}

}  // namespace

// Succeeds only if both tags are present, the handle still leads to a CNewMenu and that menu still
// owns the record. menuOut is written on success alone, so callers test the result before they use
// it.
CNewMenuItemData* RecordOfAction(const QAction* action, CNewMenu** menuOut) {
  if (!action) return nullptr;
  const QVariant h = action->property(kMenuProperty), r = action->property(kRecordProperty);
  if (!h.isValid() || !r.isValid()) return nullptr;
  auto* menu =
      dynamic_cast<CNewMenu*>(CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(h.value<quintptr>())));
  // The address may be stale at this point, so it is only cast and then handed to OwnsItemData
  // before anything reads through it.
  auto* rec = reinterpret_cast<CNewMenuItemData*>(r.value<quintptr>());
  // The menu may have been changed or destroyed since the action was made.
  if (!menu || !menu->OwnsItemData(rec)) return nullptr;
  if (menuOut) *menuOut = menu;
  return rec;
}

// Cuts the text at its first tab: "&Open\tCtrl+O" becomes "&Open". The ampersand stays in, because
// Qt takes the mnemonic from it.
QString ActionText(const CNewMenu* menu, const CNewMenuItemData* data) {
  const std::u16string shown = data->GetShowText(kMenuShowAcceleratorText ? menu->m_hAccelToDraw : nullptr);
  const size_t tab = shown.find(u'\t');
  return QString::fromStdU16String(tab == std::u16string::npos ? shown : shown.substr(0, tab));
}

// ---- The style --------------------------------------------------------------

CMenuStyle::CMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Created on first use and kept until the process ends. QWidget::setStyle takes no ownership, so
// all the menu widgets can share this one object.
CMenuStyle* CMenuStyle::Instance() {
  static CMenuStyle* style = new CMenuStyle;
  return style;
}

void CMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  // CNewMenuPopup::paintEvent has already painted the whole window, so filling the empty area here
  // would cover the theme's background.
  if (element == CE_MenuEmptyArea && dynamic_cast<const CNewMenuPopup*>(widget)) return;
  if (element == CE_MenuBarEmptyArea) {
    if (auto* bar = dynamic_cast<const CNewMenuBar*>(widget)) {
      bar->Model()->DrawMenuBarBackground(*painter, Rect::FromQRect(option->rect));
      return;
    }
  }
  if ((element == CE_MenuItem || element == CE_MenuBarItem) && mi) {
    CNewMenu* menu = nullptr;
    CNewMenuItemData* rec = RecordOfAction(qobject_cast<QAction*>(mi->styleObject), &menu);
    if (rec) {
      DrawItemStruct dis;
      dis.itemID = static_cast<UINT>(rec->m_nID);
      dis.hMenu = menu->m_hMenu;
      dis.dc = painter;
      dis.rcItem = Rect::FromQRect(mi->rect);
      dis.itemData = reinterpret_cast<ULONG_PTR>(rec);
      if (element == CE_MenuBarItem) {
        // The bar's background goes down before DrawItem runs; in the other order it would cover
        // the finished item.
        if (auto* bar = dynamic_cast<const CNewMenuBar*>(widget))
          bar->Model()->DrawMenuBarBackground(*painter, dis.rcItem);
        if (mi->state & QStyle::State_Selected) dis.itemState |= ODS_SELECTED;
        // A sunken bar item is treated as one whose menu is open, so it gets the selected state as
        // well, even if Qt did not mark it selected.
        if (mi->state & QStyle::State_Sunken) dis.itemState |= ODS_SELECTED | ODS_MENUOPEN;
        if (!(mi->state & QStyle::State_Enabled)) dis.itemState |= ODS_GRAYED | ODS_DISABLED;
        // The hand-set states are added to the item's own. The match is by record address, so the
        // tracked item has to be the very record that the action resolves to.
        if (auto* bar = dynamic_cast<const CNewMenuBar*>(widget); bar && bar->TrackedItem() == rec)
          dis.itemState |= bar->TrackedState();
      } else {
        dis.itemState = PopupItemState(mi, menu, rec);
      }
      menu->DrawItem(&dis);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

// A popup's panel and frame are left out because its paintEvent draws them through the theme. A
// bar's panel gets the same background routine as its items, so the two match.
void CMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  if ((element == PE_PanelMenu || element == PE_FrameMenu) && dynamic_cast<const CNewMenuPopup*>(widget))
    return;
  if (element == PE_PanelMenuBar) {
    if (auto* bar = dynamic_cast<const CNewMenuBar*>(widget)) {
      bar->Model()->DrawMenuBarBackground(*painter, Rect::FromQRect(option->rect));
      return;
    }
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Ignores the size Qt proposes for skinned items. If MeasureItem gives 100 and the check mark is
// 15 wide, a popup item becomes 100 + 14 = 114 wide and a bar item 124, while a popup separator
// keeps its 100.
QSize CMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
  const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if ((type == CT_MenuItem || type == CT_MenuBarItem) && mi) {
    CNewMenu* menu = nullptr;
    if (CNewMenuItemData* rec = RecordOfAction(qobject_cast<QAction*>(mi->styleObject), &menu)) {
      MeasureItemStruct mis;
      mis.itemID = static_cast<UINT>(rec->m_nID);
      mis.itemData = reinterpret_cast<ULONG_PTR>(rec);
      menu->MeasureItem(&mis);
      int extra = (rec->m_nFlags & MF_SEPARATOR) ? 0 : OwnerDrawExtra();
      // Menu-bar items also get the bar's own spacing around their text.
      if (type == CT_MenuBarItem) extra += kMenuBarItemPadding;
      return QSize(mis.itemWidth + extra, mis.itemHeight);
    }
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int CMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    // The theme's frame is already reserved through the contents margins in ApplyThemeGeometry, so
    // Qt margins other than zero would be added on top of it.
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuBarPanelWidth:
    case PM_MenuBarItemSpacing:
    case PM_MenuBarHMargin:
    case PM_MenuBarVMargin:
    case PM_MenuDesktopFrameWidth:
      return 0;
    case PM_SubMenuOverlap:
      return 2;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int CMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_Menu_AllowActiveAndDisabled:
      // Disabled items are highlighted too, so keyboard users see where
      // they are.
      return kDrawDisabledHighlighted ? 1 : 0;
    case SH_UnderlineShortcut:
      return 1;
    case SH_Menu_MouseTracking:
    case SH_MenuBar_MouseTracking:
      return 1;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

// ---- Popups -----------------------------------------------------------------

CNewMenuPopup::CNewMenuPopup(CNewMenu* menu, QWidget* owner, QWidget* parent)
    : QMenu(parent), menu_(menu), owner_(owner) {
  setStyle(CMenuStyle::Instance());
  // Lets the pixels that the theme leaves transparent show what lies behind the popup.
  setAttribute(Qt::WA_TranslucentBackground);
  connect(this, &QMenu::aboutToShow, this, &CNewMenuPopup::OnAboutToShow);
  connect(this, &QMenu::aboutToHide, this, &CNewMenuPopup::OnAboutToHide);
  Rebuild();
}

// A popup destroyed while still open runs the closing step here, so that the theme's OnInitWnd
// gets its matching OnUnInitWnd.
CNewMenuPopup::~CNewMenuPopup() {
  if (open_) OnAboutToHide();
}

void CNewMenuPopup::ApplyThemeGeometry() {
  CMenuTheme* theme = CurrentMenuTheme();
  const Rect m = theme ? theme->NcMargins() : Rect(3, 3, 3, 3);
  setContentsMargins(m.left, m.top, m.right, m.bottom);
}

void CNewMenuPopup::Rebuild() {
  // clear() does not delete the sub-menu widgets, which would pile up as children with each
  // rebuild. They go through deleteLater because a rebuild may run while one of their signals is
  // still being delivered.
  for (QAction* a : actions())
    if (QMenu* sub = a->menu()) sub->deleteLater();
  clear();
  ApplyThemeGeometry();
  if (!menu_ || !IsMenu(menu_->m_hMenu)) return;
  // The loop uses one position for both the records and the stored items, so differing counts are
  // reconciled first.
  if (menu_->GetMenuItemCount() != menu_->ItemDataCount()) menu_->ConvertMenu();
  for (int pos = 0; pos < menu_->ItemDataCount(); ++pos) {
    CNewMenuItemData* rec = menu_->ItemDataAt(pos);
    const UINT state = GetMenuState(menu_->m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
    if (!rec || state == kNoMenuItem) continue;
    QAction* action = nullptr;
    if (state & MF_SEPARATOR) {
      action = addSeparator();
    } else if (HMENU sub = ctl::GetSubMenu(menu_->m_hMenu, pos)) {
      CNewMenu* child = SubMenuObject(menu_, sub);
      // The child's constructor calls Rebuild itself, so building the outer popup builds the whole
      // cascade below it.
      auto* popup = new CNewMenuPopup(child, owner_, this);
      popup->parentPopup_ = this;
      popup->setTitle(ActionText(menu_, rec));
      action = addMenu(popup);
    } else {
      action = addAction(ActionText(menu_, rec));
      const UINT id = static_cast<UINT>(rec->m_nID);
      // The lambda keeps the id by value and not the record, which may no longer exist when the
      // action fires.
      connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    }
    action->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    // Qt ignores setChecked on an action that is not checkable, so the order matters. The painted
    // mark does not depend on this; PopupItemState reads it from the store.
    if (state & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    Tag(action, menu_, rec);
  }
}

void CNewMenuPopup::Dispatch(UINT id) {
  CNewMenuPopup* outermost = this;
  while (outermost->parentPopup_) outermost = outermost->parentPopup_;
  // A menu of a window's menu bar posts its command, as a menu's WM_COMMAND
  // is posted: it runs once the action's signal has returned and the menu
  // has closed, so a command that rebuilds or destroys this menu (or the
  // window it belongs to) never does so under the menu's own feet. A menu
  // that TrackPopupMenu shows belongs to that call alone, which waits for the
  // command: it is handed over at once.
  const std::function<void(UINT)> notify = outermost->onCommand;
  if (outermost->sendCommands_) {
    if (outermost->tracked_)
      SendCtlMessage(outermost->owner_, WM_COMMAND, id, 0);
    else
      PostCtlMessage(outermost->owner_, WM_COMMAND, id, 0);
  }
  // Calls the local copy of the callback, since a command sent directly may have destroyed the
  // popup by now. Nothing after the send reads the popup's members.
  if (notify) notify(id);
}

// The order counts: the owner or the fallback hook updates the items first, the theme prepares
// next, and Rebuild comes last so that the new actions show those updates.
void CNewMenuPopup::OnAboutToShow() {
  MessageEvent init(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(static_cast<CMenu*>(menu_)), 0);
  if (owner_ && menu_) QCoreApplication::sendEvent(owner_, &init);
  if (!init.handled) CNewMenu::OnInitMenuPopupHook(owner_, menu_);
  if (CMenuTheme* theme = CurrentMenuTheme()) theme->OnInitWnd();
  open_ = true;
  Rebuild();
}

void CNewMenuPopup::OnAboutToHide() {
  // Limits the theme's closing call to one per opening, as both the aboutToHide signal and the
  // destructor lead here.
  if (!open_) return;
  open_ = false;
  if (CMenuTheme* theme = CurrentMenuTheme())
    theme->OnUnInitWnd(dynamic_cast<CNewMenu*>(CMenu::FromHandlePermanent(menu_ ? menu_->m_hMenu : nullptr)));
}

void CNewMenuPopup::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  // The style finds the item's record through the action.
  option->styleObject = const_cast<QAction*>(action);
}

void CNewMenuPopup::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QMenu::paintEvent opens its own, as a widget can
    // have only one active painter at a time.
    QPainter p(this);
    // Source mode replaces the old pixels with transparent ones; blending a transparent colour
    // over them would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (CMenuTheme* theme = CurrentMenuTheme())
      theme->PaintPopupWindow(p, width(), height(), menu_ ? menu_->m_hMenu : nullptr);
  }
  QMenu::paintEvent(event);
}

// ---- Menu bars --------------------------------------------------------------

CNewMenuBar::CNewMenuBar(CNewMenu* menu, QWidget* owner, QWidget* parent)
    : QMenuBar(parent), menu_(menu), owner_(owner) {
  setStyle(CMenuStyle::Instance());
  // A native menu bar would be drawn by the platform and bypass CMenuStyle.
  setNativeMenuBar(false);
  if (menu_) menu_->m_bIsPopupMenu = 0;
  Rebuild();
}

// Separators get no action on a bar, so action indexes and menu positions can differ: File,
// separator, Help gives actions 0 and 1 for positions 0 and 2. Find an item by its record, not by
// its index.
void CNewMenuBar::Rebuild() {
  for (QAction* a : actions())
    if (QMenu* sub = a->menu()) sub->deleteLater();
  clear();
  if (!menu_ || !IsMenu(menu_->m_hMenu)) return;
  if (menu_->GetMenuItemCount() != menu_->ItemDataCount()) menu_->ConvertMenu();
  for (int pos = 0; pos < menu_->ItemDataCount(); ++pos) {
    CNewMenuItemData* rec = menu_->ItemDataAt(pos);
    const UINT state = GetMenuState(menu_->m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
    if (!rec || state == kNoMenuItem || (state & MF_SEPARATOR)) continue;
    QAction* action = nullptr;
    if (HMENU sub = ctl::GetSubMenu(menu_->m_hMenu, pos)) {
      CNewMenu* child = SubMenuObject(menu_, sub);
      auto* popup = new CNewMenuPopup(child, owner_, this);
      popup->setTitle(ActionText(menu_, rec));
      // The popup has no parentPopup_, so Dispatch stops at it and this callback carries the
      // command on to the bar. The QPointer turns the call into nothing once the bar is gone.
      popup->onCommand = [bar = QPointer<CNewMenuBar>(this)](UINT id) {
        if (bar && bar->onCommand) bar->onCommand(id);
      };
      // Only the bar's direct popups are connected, so opening a nested sub-menu does not report
      // another menu loop.
      connect(popup, &QMenu::aboutToShow, this, [this] {
        if (onMenuLoop) onMenuLoop(true);
      });
      connect(popup, &QMenu::aboutToHide, this, [this] {
        if (onMenuLoop) onMenuLoop(false);
      });
      action = addMenu(popup);
    } else {
      action = addAction(ActionText(menu_, rec));
      const UINT id = static_cast<UINT>(rec->m_nID);
      connect(action, &QAction::triggered, this, [this, id] {
        // Posted, as the popups' commands are.
        PostCtlMessage(owner_, WM_COMMAND, id, 0);
        if (onCommand) onCommand(id);
      });
    }
    action->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    Tag(action, menu_, rec);
  }
}

// Only stores the values; they show at the bar's next paint, which the caller has to bring about.
void CNewMenuBar::SetTrackedItem(const CNewMenuItemData* item, UINT state) {
  tracked_ = item;
  trackedState_ = state;
}

void CNewMenuBar::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenuBar::initStyleOption(option, action);
  // Without the action in styleObject the style finds no record and draws the item in the plain
  // Fusion look.
  option->styleObject = const_cast<QAction*>(action);
}

namespace {
HMENU& TrackingHandle() {
  static HMENU handle = nullptr;
  return handle;
}
}  // namespace

HMENU TrackingMenu() { return TrackingHandle(); }

// exec blocks until the menu closes, so the popup and the captured `chosen` can live on the stack.
// Choosing command 120 returns 120 with TPM_RETURNCMD and 1 without it. As 0 means that nothing
// was chosen, a command with id 0 cannot be told from a cancelled menu.
UINT TrackPopupMenu(CNewMenu* menu, UINT flags, int x, int y, QWidget* owner) {
  if (!menu || !IsMenu(menu->m_hMenu)) return 0;
  CNewMenuPopup popup(menu, owner);
  // A menu shown from within another one's command puts the outer one back.
  const HMENU outer = std::exchange(TrackingHandle(), menu->m_hMenu);
  UINT chosen = 0;
  // These fields are set before exec, because Dispatch reads them while the menu is still running.
  popup.sendCommands_ = !(flags & TPM_RETURNCMD);
  popup.tracked_ = true;
  popup.onCommand = [&chosen](UINT id) { chosen = id; };
  popup.exec(QPoint(x, y));
  TrackingHandle() = outer;
  if (flags & TPM_RETURNCMD) return chosen;
  return chosen != 0 ? 1 : 0;
}

}  // namespace ctl
