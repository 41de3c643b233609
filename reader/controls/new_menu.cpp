/*
 * Wraps menu handles in objects and keeps a record per item with its text, icon and flags, so that
 * a theme can measure and draw the items. ConvertMenu brings records and handle into step: it
 * makes items owner-drawn and stores the record's address as their item data. It runs on loading
 * and whenever a popup opens, and afterwards a record's index equals its item's position. Two maps
 * shared by all menus lead from a handle to its object, and sub-menus and their parents find each
 * other through them.
 */
#include "reader/controls/new_menu.h"

#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>

#include "reader/controls/image_list.h"
#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_paint.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/sys_colors.h"
#include "reader/core/key_names.h"

using namespace ctl;

namespace {

// The objects attached to menu handles.
std::map<HMENU, CMenu*>& Permanent() {
  static std::map<HMENU, CMenu*> map;
  return map;
}

// Lasting wrappers of handles that no object owns.
std::map<HMENU, std::unique_ptr<CMenu>>& Temporary() {
  // The map owns these wrappers; one lives until an object attaches to its handle.
  static std::map<HMENU, std::unique_ptr<CMenu>> map;
  return map;
}

// The popup opened last, whether skinned or not. Destroying that menu does not clear the handle,
// so it has to be tested with IsMenu before use.
HMENU& LastPopupHandle() {
  static HMENU handle = nullptr;
  return handle;
}

// Works on single UTF-16 units, so the length stays the same.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s) c = static_cast<char16_t>(QChar(c).toLower().unicode());
  return s;
}

}  // namespace

// ---- CNewMenuItemData -------------------------------------------------------

CNewMenuItemData::~CNewMenuItemData() { MenuIconsRelease(m_pMenuIcon); }

std::u16string CNewMenuItemData::Dump() const { return u"MenuItem: " + m_szMenuText; }

// Gives the text as drawn. A sub-menu, or any item without a table, loses the part from the tab
// on: "&Open\tCtrl+O" becomes "&Open". With a table, a text that has its own tab is kept whole;
// otherwise the keys of each entry with this command are added after a tab, joined by commas.
std::u16string CNewMenuItemData::GetShowText(const AccelTable* accel) const {
  std::u16string text = m_szMenuText;
  if ((m_nFlags & MF_POPUP) || !accel) {
    const size_t tab = text.find(u'\t');
    return tab == std::u16string::npos ? text : text.substr(0, tab);
  }
  if (text.find(u'\t') != std::u16string::npos) return text;
  // The reader's main window is a dialog: it has no default table.
  if (accel == kDefaultAccelTable) return text;
  std::u16string keys;
  for (const ACCEL& a : accel->entries) {
    if (a.cmd != m_nID) continue;
    if (!keys.empty()) keys += u", ";
    keys += KeyCombinationText(a, u"+");
  }
  return keys.empty() ? text : text + u"\t" + keys;
}

// The new set is taken before the old one is released; with the same set given again, releasing
// first could drop its last reference. The index is -1 whenever there is no set.
void CNewMenuItemData::SetIcons(CNewMenuIcons* icons, int index) {
  MenuIconsAddRef(icons);
  MenuIconsRelease(m_pMenuIcon);
  m_pMenuIcon = icons;
  m_nMenuIconOffset = icons && index >= 0 ? index : -1;
}

// ---- CMenu ------------------------------------------------------------------

CMenu::~CMenu() {
  // The handle itself is not destroyed here. The entry is removed only if it still names this
  // object, since another may have attached to the same handle later.
  if (m_hMenu) {
    auto& map = Permanent();
    auto it = map.find(m_hMenu);
    if (it != map.end() && it->second == this) map.erase(it);
  }
}

// Fails for a dead handle and for an object that already has one; Detach or DestroyMenu has to
// come first.
bool CMenu::Attach(HMENU menu) {
  if (!IsMenu(menu) || m_hMenu) return false;
  m_hMenu = menu;
  Permanent()[menu] = this;
  // Ends the wrapper that FromHandle may have given out for this handle, so pointers to it must
  // not be kept across an Attach.
  Temporary().erase(menu);
  return true;
}

// The caller gets the handle and with it the duty to destroy it.
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  if (h) {
    auto& map = Permanent();
    auto it = map.find(h);
    if (it != map.end() && it->second == this) map.erase(it);
  }
  m_hMenu = nullptr;
  return h;
}

bool CMenu::DestroyMenu() {
  // Detached first, so that the map never leads from a destroyed handle to this object.
  HMENU h = Detach();
  return h && ctl::DestroyMenu(h);
}

CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(ctl::GetSubMenu(m_hMenu, position)); }

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  auto& map = Permanent();
  auto it = map.find(menu);
  return it == map.end() ? nullptr : it->second;
}

// Prefers the attached object and makes a wrapper only when there is none. The result belongs to
// the map or to its owner, so the caller must not delete it.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (!IsMenu(menu)) return nullptr;
  if (CMenu* m = FromHandlePermanent(menu)) return m;
  auto& temp = Temporary();
  auto& slot = temp[menu];
  if (!slot) {
    // Attach is not used here: it would enter the wrapper as the handle's object and erase the
    // very slot being filled.
    slot = std::make_unique<CMenu>();
    slot->m_hMenu = menu;  // not entered in the permanent map
  }
  return slot.get();
}

// ---- CNewMenu: life ---------------------------------------------------------

CNewMenu::CNewMenu(HMENU parent) : m_hParent(parent) {}

CNewMenu::~CNewMenu() {
  DestroyItems();
  // DestroyItems has already destroyed the handle, so this finds none and does nothing.
  CMenu::DestroyMenu();
}

bool CNewMenu::LoadMenuById(UINT id) { return LoadMenuFromHandle(LoadMenuResource(static_cast<int>(id))); }

// The name has to be a number in decimal digits: "128" loads menu 128, while a name made of
// letters fails.
bool CNewMenu::LoadMenuByName(const std::u16string& name) {
  const QString n = QString::fromStdU16String(name);
  bool ok = false;
  const int id = n.toInt(&ok);
  return ok && LoadMenuById(static_cast<UINT>(id));
}

bool CNewMenu::LoadMenuFromHandle(HMENU menu) {
  if (!IsMenu(menu)) return false;
  // Loading the handle already held keeps the records. Another handle first destroys the old menu
  // with everything in it.
  if (m_hMenu != menu) {
    DestroyItems();
    if (!Attach(menu)) return false;
  }
  m_bIsPopupMenu = 0;
  const int count = GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    HMENU sub = ctl::GetSubMenu(m_hMenu, i);
    // A sub-menu that already has an object is left alone, so loading twice makes no second one.
    if (!sub || FromHandlePermanent(sub)) continue;
    auto* child = new CNewMenu(m_hMenu);
    m_SubMenus.push_back(sub);
    child->LoadMenuFromHandle(sub);
    // Set after the child is loaded, because loading marks a menu as a bar by setting this to 0.
    child->m_bIsPopupMenu = 1;
  }
  ConvertMenu();
  return true;
}

bool CNewMenu::DestroyItems() {
  // The sub-menu objects (last first); their handles go with this menu.
  for (size_t i = m_SubMenus.size(); i-- > 0;) {
    // A handle whose object is already gone gives null here and is passed over.
    if (auto* child = dynamic_cast<CNewMenu*>(FromHandlePermanent(m_SubMenus[i]))) {
      // This goes down through the child's own sub-menus and ends by destroying its handle, so
      // Detach finds nothing left.
      child->DestroyItems();
      child->Detach();
      delete child;
    }
  }
  m_SubMenus.clear();
  for (size_t i = m_MenuItemList.size(); i-- > 0;) delete m_MenuItemList[i];
  m_MenuItemList.clear();
  // A child made by AppendPopup borrows its parent's list, and only the menu that owns the list
  // deletes it. The children are gone by this point, so none still points to it.
  if (!m_bCheckListShared) delete m_pCheckList;
  m_pCheckList = nullptr;
  return CMenu::DestroyMenu();
}

// ---- Records ----------------------------------------------------------------

CNewMenuItemData* CNewMenu::ItemDataAt(int position) const {
  if (position < 0 || position >= ItemDataCount()) return nullptr;
  return m_MenuItemList[static_cast<size_t>(position)];
}

// Compares addresses and never reads through the pointer, so item data that is not a record can be
// tested too.
bool CNewMenu::OwnsItemData(const CNewMenuItemData* data) const {
  return data && std::find(m_MenuItemList.begin(), m_MenuItemList.end(), data) != m_MenuItemList.end();
}

CNewMenu* CNewMenu::ParentMenu() const { return dynamic_cast<CNewMenu*>(FromHandlePermanent(m_hParent)); }

// By position just this menu is asked; by command the sub-menus are searched as well, and the
// owner is the menu that holds the item. The record is taken from the item's data in the handle,
// not from the list index, so it is found even when the list is out of step.
CNewMenuItemData* CNewMenu::FindItemData(UINT item, UINT flags, CNewMenu** owner) const {
  if (flags & MF_BYPOSITION) {
    if (owner) *owner = const_cast<CNewMenu*>(this);
    MENUITEMINFOW info;
    info.fMask = MIIM_DATA;
    if (!GetMenuItemInfoW(m_hMenu, item, true, &info)) return nullptr;
    auto* data = reinterpret_cast<CNewMenuItemData*>(info.dwItemData);
    return OwnsItemData(data) ? data : nullptr;
  }
  HMENU at = nullptr;
  int pos = -1;
  if (!FindMenuItem(m_hMenu, item, &at, &pos)) return nullptr;
  auto* menu = dynamic_cast<CNewMenu*>(FromHandlePermanent(at));
  if (!menu) return nullptr;
  if (owner) *owner = menu;
  return menu->FindItemData(static_cast<UINT>(pos), MF_BYPOSITION, nullptr);
}

// Matches records to items and drops the rest. Each item takes the first unused record with its
// id, or gets a new one, so items sharing an id take theirs in list order. From the records 100,
// separator, 101, after item 100 was removed from the handle, the separator and 101 are taken
// again and the record of 100 is deleted.
void CNewMenu::ConvertMenu() {
  if (!IsMenu(m_hMenu)) return;
  for (CNewMenuItemData* d : m_MenuItemList) d->m_nSyncFlag = 0;
  std::vector<CNewMenuItemData*> ordered;
  auto takeUnused = [&](UINT_PTR id) -> CNewMenuItemData* {
    for (CNewMenuItemData* d : m_MenuItemList)
      if (!d->m_nSyncFlag && d->m_nID == id) return d;
    return nullptr;
  };
  const int count = GetMenuItemCount();
  for (int pos = 0; pos < count; ++pos) {
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_DATA;
    if (!GetMenuItemInfoW(m_hMenu, static_cast<UINT>(pos), true, &info)) break;
    UINT flags = info.fType | info.fState;
    if (!(info.fState & kItemRightOrder)) {
      if (info.fType & MFT_RIGHTJUSTIFY) flags |= kItemRightJustify;
      if (info.fType & MFT_RIGHTORDER) flags |= kItemRightOrder;
    }
    std::u16string text;
    GetMenuStringW(m_hMenu, static_cast<UINT>(pos), text, MF_BYPOSITION);
    CNewMenuItemData* rec = nullptr;
    // A bitmap item gets a record to keep the list parallel, but is not made owner-drawn and does
    // not carry the record as its data.
    if (flags & MF_BITMAP) {
      rec = takeUnused(info.wID);
      if (!rec) {
        rec = new CNewMenuItemData;
        rec->m_nFlags = flags;
        rec->m_nID = info.wID;
      }
    } else if (info.hSubMenu) {
      // A sub-menu has no command of its own, so its handle serves as the record's id.
      const UINT_PTR id = reinterpret_cast<UINT_PTR>(info.hSubMenu);
      rec = takeUnused(id);
      if (rec) {
        // Once converted, the item is stored without text, so an empty answer must not wipe out
        // the text the record holds. Plain items below follow the same rule.
        if (!text.empty()) rec->SetText(text);
      } else {
        rec = new CNewMenuItemData;
        rec->m_nFlags =
            (flags & ~(MF_SEPARATOR | MF_USECHECKBITMAPS)) | MF_POPUP | MF_OWNERDRAW | MF_BYPOSITION;
        rec->m_nID = id;
        rec->SetText(text);
      }
      // The state is passed along, because the change would otherwise lose a greyed or checked
      // item's look.
      ModifyMenuW(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW | info.fState, id,
                  nullptr, reinterpret_cast<ULONG_PTR>(rec));
      // Corrects the parent of a sub-menu that was made under another menu.
      if (auto* child = dynamic_cast<CNewMenu*>(FromHandlePermanent(info.hSubMenu)))
        child->m_hParent = m_hMenu;
    } else if (flags & MF_SEPARATOR) {
      // Separators all have id 0, so any unused separator record will do.
      rec = takeUnused(0);
      if (!rec) rec = new CNewMenuItemData;
      rec->m_nFlags = flags | MF_OWNERDRAW | MF_BYPOSITION;
      rec->m_nID = 0;
      ModifyMenuW(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW, 0, nullptr,
                  reinterpret_cast<ULONG_PTR>(rec));
    } else {
      rec = takeUnused(info.wID);
      if (rec) {
        rec->m_nFlags = flags | MF_OWNERDRAW;
        if (!text.empty()) rec->SetText(text);
      } else {
        rec = new CNewMenuItemData;
        rec->m_nFlags = flags | MF_OWNERDRAW;
        rec->m_nID = info.wID;
        rec->SetText(text);
      }
      ModifyMenuW(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION | MF_OWNERDRAW | info.fState, info.wID,
                  nullptr, reinterpret_cast<ULONG_PTR>(rec));
    }
    rec->m_nSyncFlag = 1;
    ordered.push_back(rec);
  }
  // Runs before the new list replaces the old one, which is the last place that still knows the
  // unmarked records.
  for (CNewMenuItemData* d : m_MenuItemList)
    if (!d->m_nSyncFlag) delete d;
  m_MenuItemList = std::move(ordered);
}

// ---- Items ------------------------------------------------------------------

bool CNewMenu::AddItem(int position, const char16_t* text, UINT flags, UINT_PTR id, CNewMenuIcons* icons,
                       int iconIndex) {
  if (!IsMenu(m_hMenu)) return false;
  const std::u16string label = text ? text : u"";
  // An id of 0 without MF_POPUP always makes a separator, whatever flags were passed.
  if (!(flags & MF_POPUP) && id == 0) {
    flags = MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW;
  } else {
    flags |= MF_OWNERDRAW;
  }
  // For a sub-menu the id is its handle, and its object learns its parent here.
  if (flags & MF_POPUP)
    if (auto* child = dynamic_cast<CNewMenu*>(FromHandlePermanent(reinterpret_cast<HMENU>(id))))
      child->m_hParent = m_hMenu;
  const int count = GetMenuItemCount();
  // In a menu of 5 items, -1, 5 or anything higher appends at 5, while 2 inserts before the third
  // item.
  const bool append = position < 0 || position >= count;
  const int at = append ? count : position;
  // First a plain item, then made owner-drawn with its record.
  const UINT plain = (flags & ~MF_OWNERDRAW) | MF_BYPOSITION;
  bool ok = append ? AppendMenuW(m_hMenu, plain & ~MF_BYPOSITION, id, label.c_str())
                   : InsertMenuW(m_hMenu, static_cast<UINT>(at), plain, id, label.c_str());
  if (!ok) return false;
  auto* rec = new CNewMenuItemData;
  rec->SetText(label);
  rec->SetIcons(icons, iconIndex);
  rec->m_nFlags = flags;
  rec->m_nID = id;
  // The index is limited to the list's size, since the list can be shorter than the menu when
  // items were added to the handle directly.
  m_MenuItemList.insert(m_MenuItemList.begin() + std::min<long>(at, static_cast<long>(m_MenuItemList.size())),
                        rec);
  // The menu keeps the largest icon size met so far; nothing here makes it smaller again.
  if (icons && rec->m_nMenuIconOffset >= 0) {
    int cx = 0, cy = 0;
    icons->GetIconSize(cx, cy);
    m_iconX = std::max(m_iconX, cx);
    m_iconY = std::max(m_iconY, cy);
  }
  return ModifyMenuW(m_hMenu, static_cast<UINT>(at), flags | MF_BYPOSITION, id, nullptr,
                     reinterpret_cast<ULONG_PTR>(rec));
}

bool CNewMenu::AppendMenuItem(UINT flags, UINT_PTR id, const char16_t* text, int iconResource) {
  return AppendMenuWithIcon(-1, text, flags, id, iconResource);
}

bool CNewMenu::AppendMenuWithIcon(int position, const char16_t* text, UINT flags, UINT_PTR id,
                                  int iconResource) {
  CNewMenuIcons* icons = nullptr;
  int index = -1;
  // Sub-menus, separators and a negative resource number get no icon.
  if (iconResource >= 0 && !(flags & MF_POPUP) && id != 0) {
    // A toolbar of that number that lists the command, else a bitmap.
    CNewMenuIcons* toolbar = FindOrLoadToolbarIconsByResource(this, iconResource, nullptr);
    if (toolbar && toolbar->FindIndex(static_cast<UINT>(id)) >= 0) {
      icons = toolbar;
      index = toolbar->FindIndex(static_cast<UINT>(id));
    } else {
      icons = FindOrAddBitmapIcon(this, iconResource, &index);
    }
  }
  return AddItem(position, text, flags, id, icons, index);
}

bool CNewMenu::InsertMenuWithIcon(int position, const char16_t* text, UINT flags, UINT_PTR id,
                                  const CImageList* images, int imageIndex) {
  int index = -1;
  CNewMenuIcons* icons = FindOrAddImageListIcon(this, static_cast<UINT>(id), images, imageIndex, &index);
  return AddItem(position, text, flags, id, icons, index);
}

CNewMenu* CNewMenu::AppendPopup(const char16_t* text) {
  auto* child = new CNewMenu(m_hMenu);
  if (!child->Attach(CreatePopupMenu())) {
    delete child;
    return nullptr;
  }
  // The child uses the same check list but does not own it. The pointer is copied as it is now, so
  // a list this menu gets later does not reach the child.
  child->m_pCheckList = m_pCheckList;
  child->m_bCheckListShared = true;
  child->m_checkmaps = m_checkmaps;
  child->m_checkmapsshare = m_checkmapsshare;
  child->m_bIconsFromHandles = m_bIconsFromHandles;
  if (!AddItem(-1, text, MF_POPUP, reinterpret_cast<UINT_PTR>(child->m_hMenu), nullptr, -1)) {
    delete child;
    return nullptr;
  }
  // From here this menu owns the child and deletes it in DestroyItems; the caller may use the
  // returned pointer but not delete it.
  m_SubMenus.push_back(child->m_hMenu);
  return child;
}

bool CNewMenu::RemoveOrDelete(UINT item, UINT flags, bool destroy) {
  if (!(flags & MF_BYPOSITION)) {
    HMENU at = nullptr;
    int pos = -1;
    if (FindMenuItem(m_hMenu, item, &at, &pos)) {
      auto* owner = dynamic_cast<CNewMenu*>(FromHandlePermanent(at));
      // The item lies in a sub-menu, so that menu's own list has to lose the record.
      if (owner && owner != this) return owner->RemoveOrDelete(item, flags, destroy);
      if (owner) {
        // By command: every record with the id (delete) or the first (remove).
        const UINT state = ctl::GetMenuState(m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION);
        // A sub-menu item needs the handling by position, which also takes care of m_SubMenus.
        if (state & MF_POPUP) return RemoveOrDelete(static_cast<UINT>(pos), flags | MF_BYPOSITION, destroy);
        for (size_t i = 0; i < m_MenuItemList.size();) {
          if (m_MenuItemList[i]->m_nID == item) {
            delete m_MenuItemList[i];
            m_MenuItemList.erase(m_MenuItemList.begin() + static_cast<long>(i));
            if (!destroy) break;
          } else {
            ++i;
          }
        }
      }
    }
    return destroy ? ctl::DeleteMenu(m_hMenu, item, flags) : ctl::RemoveMenu(m_hMenu, item, flags);
  }
  const UINT state = ctl::GetMenuState(m_hMenu, item, MF_BYPOSITION);
  // There is no item at this position.
  if (state == kNoMenuItem) return false;
  if (state & MF_POPUP) {
    HMENU sub = ctl::GetSubMenu(m_hMenu, static_cast<int>(item));
    const auto it = std::find(m_SubMenus.begin(), m_SubMenus.end(), sub);
    const bool ours = it != m_SubMenus.end();
    // Out of this list, DestroyItems no longer deletes the sub-menu. When it is removed and not
    // destroyed, its object lives on and whoever removed it has to look after it.
    if (ours) m_SubMenus.erase(it);
    const UINT_PTR id = reinterpret_cast<UINT_PTR>(sub);
    for (size_t i = 0; i < m_MenuItemList.size(); ++i)
      if (m_MenuItemList[i]->m_nID == id) {
        delete m_MenuItemList[i];
        m_MenuItemList.erase(m_MenuItemList.begin() + static_cast<long>(i));
        break;
      }
    if (destroy && ours) {
      if (auto* child = dynamic_cast<CNewMenu*>(FromHandlePermanent(sub))) {
        // The system call below destroys the handle itself.
        child->DestroyItems();
        delete child;
        return ctl::RemoveMenu(m_hMenu, item, flags);
      }
    }
  } else if (item < m_MenuItemList.size()) {
    // A plain item or separator: the record at the same index.
    delete m_MenuItemList[item];
    m_MenuItemList.erase(m_MenuItemList.begin() + item);
  }
  return destroy ? ctl::DeleteMenu(m_hMenu, item, flags) : ctl::RemoveMenu(m_hMenu, item, flags);
}

bool CNewMenu::RemoveMenuItem(UINT item, UINT flags) { return RemoveOrDelete(item, flags, false); }
bool CNewMenu::DeleteMenuItem(UINT item, UINT flags) { return RemoveOrDelete(item, flags, true); }

// Changes nothing but the state: bits outside kMenuStateFlags are dropped, and the type, id and
// record stay as they were. Returns false when there is no such item.
bool CNewMenu::ModifyMenuKeepData(UINT item, UINT flags) {
  HMENU at = m_hMenu;
  UINT pos = item;
  if (!(flags & MF_BYPOSITION)) {
    int p = -1;
    if (!FindMenuItem(m_hMenu, item, &at, &p)) return false;
    pos = static_cast<UINT>(p);
  }
  MENUITEMINFOW info;
  info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
  if (!GetMenuItemInfoW(at, pos, true, &info)) return false;
  // Keep the type, change the state as asked, and stay owner-drawn with the
  // same record.
  MENUITEMINFOW change;
  change.fMask = MIIM_STATE;
  change.fState = flags & kMenuStateFlags;
  return SetMenuItemInfoW(at, pos, true, change);
}

// The text changes in the record alone. The handle keeps none for an owner-drawn item, so the next
// conversion leaves the new text in place.
bool CNewMenu::SetMenuText(UINT item, const std::u16string& text, UINT flags) {
  CNewMenu* owner = nullptr;
  CNewMenuItemData* rec = FindItemData(item, flags, &owner);
  if (!rec) return false;
  rec->SetText(text);
  // The store's item stays owner-drawn with the same record and state.
  return true;
}

bool CNewMenu::GetMenuText(UINT item, std::u16string& text, UINT flags) const {
  text.clear();
  if ((flags & MF_BYPOSITION) && item >= m_MenuItemList.size()) return false;
  CNewMenuItemData* rec = FindItemData(item, flags);
  if (!rec) return false;
  // Without accelerator texts the answer ends before the tab, so it can be shorter than what
  // SetMenuText was given.
  text = rec->GetShowText(kMenuShowAcceleratorText ? m_hAccelToDraw : nullptr);
  return true;
}

// The handle's item data is taken by the record, so the caller's pointer is kept inside it.
// Nothing here frees that pointer.
bool CNewMenu::SetItemData(UINT item, void* data, bool byPosition) {
  CNewMenuItemData* rec = FindItemData(item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!rec) return false;
  rec->m_pData = data;
  return true;
}

void* CNewMenu::GetItemData(UINT item, bool byPosition) const {
  CNewMenuItemData* rec = FindItemData(item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  return rec ? rec->m_pData : nullptr;
}

CMenu* CNewMenu::GetSubMenu(int position) const {
  return CMenu::FromHandle(ctl::GetSubMenu(m_hMenu, position));
}

bool CNewMenu::LoadToolBarIcons(const uint16_t* description, COLORREF key) {
  if (!description) return false;
  // CLR_NONE stands for this menu's own bitmap background colour.
  if (key == CLR_NONE) key = m_bitmapBackground;
  CNewMenuIcons* icons = FindOrLoadToolbarIcons(description, key);
  if (!icons) return false;
  AttachIcons(icons);
  return true;
}

void CNewMenu::AttachIcons(CNewMenuIcons* icons) {
  int cx = 0, cy = 0;
  icons->GetIconSize(cx, cy);
  for (size_t p = icons->m_IDs.size(); p-- > 0;) {
    const UINT cmd = icons->m_IDs[p];
    bool found = false;
    // Every item of the tree with that command.
    std::vector<CNewMenu*> stack{this};
    while (!stack.empty()) {
      CNewMenu* m = stack.back();
      stack.pop_back();
      for (CNewMenuItemData* d : m->m_MenuItemList) {
        if (!(d->m_nFlags & MF_POPUP) && d->m_nID == cmd) {
          // The offset goes up by three per command: the command at position 2 gets 6.
          d->SetIcons(icons, static_cast<int>(3 * p));
          d->m_nFlags = (d->m_nFlags & ~MF_BYPOSITION) | MF_OWNERDRAW;
          // The size is noted in the menu that holds the item, which need not be this one.
          m->m_iconX = std::max(m->m_iconX, cx);
          m->m_iconY = std::max(m->m_iconY, cy);
          found = true;
        }
      }
      for (int i = 0; i < m->GetMenuItemCount(); ++i)
        if (auto* child = dynamic_cast<CNewMenu*>(FromHandlePermanent(ctl::GetSubMenu(m->m_hMenu, i))))
          stack.push_back(child);
    }
    if (!found) {
      // Kept until the next conversion, which drops records without items.
      auto* rec = new CNewMenuItemData;
      rec->m_nID = cmd;
      rec->m_nFlags = MF_OWNERDRAW;
      rec->SetIcons(icons, static_cast<int>(3 * p));
      // Put at the end, so the positions of the other records stay valid. An item with this
      // command that enters the handle before the next conversion takes this record and so gets
      // its icon.
      m_MenuItemList.push_back(rec);
    }
  }
}

// ---- Drawing ----------------------------------------------------------------

bool CNewMenu::IsMenuBarItem(UINT_PTR id) const {
  HMENU at = nullptr;
  int pos = -1;
  // The item is in this menu or below it. It counts as a bar item when this menu has no parent and
  // is not a popup.
  if (FindMenuItem(m_hMenu, static_cast<UINT>(id), &at, &pos)) return !m_hParent && !m_bIsPopupMenu;
  if (!m_hParent) return !m_bIsPopupMenu;
  // The id is not found from here, so it is taken to be an item of the parent, and what counts is
  // whether the parent is the bar.
  const CNewMenu* parent = ParentMenu();
  return parent && !parent->m_bIsPopupMenu;
}

void CNewMenu::MeasureItem(MeasureItemStruct* mis) {
  CMenuTheme* theme = CurrentMenuTheme();
  if (!theme || !mis) return;
  const bool bar = IsMenuBarItem(mis->itemID);
  CNewMenu* target = this;
  HMENU at = nullptr;
  int pos = -1;
  // A popup can be asked about an item that belongs to its parent; the parent is then measured, so
  // that its own icon sizes apply.
  if (!bar && m_hParent && !FindMenuItem(m_hMenu, mis->itemID, &at, &pos))
    if (CNewMenu* parent = ParentMenu()) target = parent;
  theme->m_pMeasureItem(target, mis, bar);
}

void CNewMenu::DrawItem(DrawItemStruct* dis) {
  CMenuTheme* theme = CurrentMenuTheme();
  if (!theme || !dis) return;
  const bool bar = !m_hParent && !m_bIsPopupMenu;
  if (bar) {
    // Drawing a bar item without the lit state ends its hot tracking, which OnNcHitTest sees as a
    // sign to light it again.
    if (!(dis->itemState & ODS_HOTLIGHT)) HotMenuBarItem() = nullptr;
    // This changes the caller's structure, so drawing twice with the same one would move the item
    // down twice.
    dis->rcItem.top += 1;
  }
  theme->m_pDrawItem(this, dis, bar);
}

void CNewMenu::DrawTitle(DrawItemStruct* dis, bool isMenuBar) {
  if (CMenuTheme* theme = CurrentMenuTheme()) theme->m_pDrawTitle(this, dis, isMenuBar);
}

bool CNewMenu::DrawMenuBarBackground(QPainter& p, const Rect& client) {
  if (auto brush = GetMenuBackground(m_hMenu))
    p.fillRect(client.ToQRect(), *brush);
  else
    p.fillRect(client.ToQRect(), ToQColor(GetMenuBarBackgroundColor(m_hMenu)));
  return true;
}

void CNewMenu::StoreItemRect(const Rect& screenRect) {
  // Popups are ignored, so the rectangle kept is one of the menu bar.
  if (!m_hParent && !m_bIsPopupMenu) m_LastActiveMenuRect = screenRect;
}

// Going forward turns 0xF060 into 0xF061, and going back restores it; ids that are not in the menu
// are skipped. Each call with true needs one with false after it, or the other ids stay in the
// menu.
void CNewMenu::SwapSystemIds(bool forward) {
  static const UINT pairs[][2] = {{0xF120, 0xF121}, {0xF060, 0xF061}, {0xF020, 0xF021}};
  for (const auto& pr : pairs) {
    const UINT from = forward ? pr[0] : pr[1], to = forward ? pr[1] : pr[0];
    HMENU at = nullptr;
    int pos = -1;
    if (!FindMenuItem(m_hMenu, from, &at, &pos)) continue;
    MENUITEMINFOW change;
    change.fMask = MIIM_ID;
    change.wID = to;
    SetMenuItemInfoW(at, static_cast<UINT>(pos), true, change);
    // The record's id has to follow, since ConvertMenu finds records by it and would otherwise
    // replace this one and lose its icon.
    if (auto* owner = dynamic_cast<CNewMenu*>(FromHandlePermanent(at)))
      if (CNewMenuItemData* rec = owner->ItemDataAt(pos)) rec->m_nID = to;
  }
}

void CNewMenu::OnBeginPopup() {
  m_bIsPopupMenu = 1;
  // Converted before the ids are swapped, because the swap finds the record by its position.
  ConvertMenu();
  if (MenuSystem().version == kWinXP) SwapSystemIds(true);
}

bool CNewMenu::OnEndPopup() {
  if (MenuSystem().version == kWinXP) SwapSystemIds(false);
  if (CNewMenu* parent = ParentMenu()) {
    // Never drops below 0, even when a popup ends without having been counted. When the parent is
    // the menu bar, the count is cleared altogether.
    parent->m_dwOpenMenu = std::max(0, parent->m_dwOpenMenu - 1);
    if (!parent->m_hParent && !parent->m_bIsPopupMenu) parent->m_dwOpenMenu = 0;
  }
  return true;
}

// ---- Static routines --------------------------------------------------------

HMENU CNewMenu::LastPopup() { return LastPopupHandle(); }
void CNewMenu::SetLastPopup(HMENU menu) { LastPopupHandle() = menu; }

// The popup is remembered even when it is not skinned; the rest is for a CNewMenu. The count
// raised here is lowered again by OnEndPopup.
void CNewMenu::OnInitMenuPopupHook(QWidget* owner, CMenu* popup) {
  if (!popup || !IsMenu(popup->m_hMenu)) return;
  LastPopupHandle() = popup->m_hMenu;
  auto* menu = dynamic_cast<CNewMenu*>(popup);
  if (!menu) return;
  menu->m_hParentWnd = owner;
  menu->OnBeginPopup();
  if (CNewMenu* parent = menu->ParentMenu()) ++parent->m_dwOpenMenu;
}

LRESULT CNewMenu::OnMenuCharHook(char16_t character, UINT /*flags*/, CMenu* menu) {
  auto* m = dynamic_cast<CNewMenu*>(menu);
  if (!m) return 0;
  // A different count shows that items came or went without the list, and the index returned below
  // would be wrong.
  if (m->GetMenuItemCount() != m->ItemDataCount()) m->ConvertMenu();
  const std::u16string key = Lower(std::u16string{u'&', character});
  for (int i = 0; i < m->ItemDataCount(); ++i) {
    const std::u16string text = Lower(m->ItemDataAt(i)->GetShowText(m->m_hAccelToDraw));
    // The answer carries the position in its lower part: with "&Copy" at position 2, the character
    // c gives kMenuCharExecute + 2. The first item that matches wins.
    if (text.find(key) != std::u16string::npos) return kMenuCharExecute + i;
  }
  return 0;
}

// Searches the menu and its sub-menus in depth. The id alone could occur in several menus, so the
// item data has to match as well. The result may be a plain wrapper, and callers that need a
// CNewMenu have to cast and test it.
CMenu* CNewMenu::FindMenuByItemData(HMENU menu, UINT id, ULONG_PTR itemData) {
  const int count = ctl::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), true, &info)) continue;
    if (info.wID == id && info.dwItemData == itemData) return CMenu::FromHandle(menu);
    if (info.hSubMenu)
      if (CMenu* found = FindMenuByItemData(info.hSubMenu, id, itemData)) return found;
  }
  return nullptr;
}
