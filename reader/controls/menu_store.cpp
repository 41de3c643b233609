/*
 * Holds menus as plain data behind HMENU handles, offers calls in the style of the Win32 menu
 * functions and loads menus from XML. A handle is a key into one process-wide map, and a popup
 * item stores its sub-menu's handle, which links the menus into a tree. Calls that name an item by
 * position or command id go through Locate to get the owning menu and index. The pointers that
 * Find and Locate give out last only until that menu is destroyed or its items are added or
 * removed. The map has no lock, so calls must not overlap between threads.
 */
#include "reader/controls/menu_store.h"

#include <QFile>
#include <QXmlStreamReader>
#include <map>
#include <memory>

#include "platform/log.h"
#include "platform/xml/xml_shape.h"
#include "reader/core/language.h"

namespace ctl {

namespace {

// Type and state are kept apart so that one can be replaced without the other. A non-null `sub` is
// what makes an item a popup. The two bitmap fields record only whether a bitmap is set, not the
// picture.
struct Item {
  UINT type = 0;   // MF_ type flags
  UINT state = 0;  // MF_ state flags
  // MakeItem stores kNoMenuItem here for popups and 0 for separators.
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;
  bool checkedBmp = false, uncheckedBmp = false;
};

struct Menu {
  bool popup = true;
  std::vector<Item> items;
  // Empty until SetMenuBackground is called.
  std::optional<QBrush> background;
};

struct Store {
  // A std::map keeps its elements in place when others are added or erased, so a Menu pointer
  // stays valid while other menus come and go.
  std::map<uintptr_t, Menu> menus;
  // Above every 16-bit command id, so a popup's handle used as its id never
  // matches a command.
  uintptr_t next = 0x100001;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Returns null for a null handle as well, since handles start far above zero.
Menu* Find(HMENU h) {
  auto& m = TheStore().menus;
  auto it = m.find(reinterpret_cast<uintptr_t>(h));
  return it == m.end() ? nullptr : &it->second;
}

// Handles count upward, 0x100001 and then 0x100002, and are not given out again. The handle of a
// destroyed menu is therefore not found, rather than naming a newer menu.
HMENU Create(bool popup) {
  Store& s = TheStore();
  const uintptr_t h = s.next++;
  s.menus[h].popup = popup;
  return reinterpret_cast<HMENU>(h);
}

// The menu and position an item argument names: a position with
// MF_BYPOSITION, else a command id searched through the tree.
bool Locate(HMENU menu, UINT item, UINT flags, Menu** owner, size_t* index) {
  Menu* m = Find(menu);
  if (!m) return false;
  // A position refers to this menu alone: with three items, 0 to 2 are accepted and 3 fails. A
  // command id may instead lead to an item in a sub-menu, so callers must go on with *owner and
  // not with the menu they passed.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *owner = m;
    *index = item;
    return true;
  }
  HMENU at = nullptr;
  int pos = -1;
  if (!FindMenuItem(menu, item, &at, &pos)) return false;
  *owner = Find(at);
  *index = static_cast<size_t>(pos);
  return *owner != nullptr;
}

// For a popup, idNewItem carries the sub-menu's handle, not a command id. An owner-drawn item
// keeps `data` and drops the text; other items drop `data`, and separators keep no text either.
Item MakeItem(UINT flags, UINT_PTR idNewItem, const char16_t* text, ULONG_PTR data) {
  Item it;
  it.type = flags & kMenuTypeFlags;
  it.state = flags & kMenuStateFlags;
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(idNewItem);
    it.id = kNoMenuItem;
  } else {
    it.id = static_cast<UINT>(idNewItem);
  }
  if (flags & MF_OWNERDRAW)
    it.data = data;
  else if (text && !(flags & MF_SEPARATOR))
    it.text = text;
  // Comes after the id was set above, so a separator has id 0 whatever the caller passed.
  if (flags & MF_SEPARATOR) it.id = 0;
  return it;
}

}  // namespace

HMENU CreateMenu() { return Create(false); }
HMENU CreatePopupMenu() { return Create(true); }

bool DestroyMenu(HMENU menu) {
  Menu* m = Find(menu);
  if (!m) return false;
  // The sub-menu handles are copied out first because erasing the menu frees its items. Erasing
  // before the recursion also ends it if a menu can be reached from itself, as the second visit
  // finds nothing.
  std::vector<HMENU> subs;
  for (const Item& it : m->items)
    if (it.sub) subs.push_back(it.sub);
  TheStore().menus.erase(reinterpret_cast<uintptr_t>(menu));
  for (HMENU s : subs) DestroyMenu(s);
  return true;
}

bool IsMenu(HMENU menu) { return Find(menu) != nullptr; }

bool IsPopupMenu(HMENU menu) {
  const Menu* m = Find(menu);
  return m && m->popup;
}

bool AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, const char16_t* text, ULONG_PTR data) {
  Menu* m = Find(menu);
  if (!m) return false;
  // Refuses a popup whose sub-menu is not in the store. The item keeps only the handle, so later
  // changes to the sub-menu show through it.
  if ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idNewItem))) return false;
  m->items.push_back(MakeItem(flags, idNewItem, text, data));
  return true;
}

// Inserts in front of the named item; kNoMenuItem as position appends. With three items, position
// 1 moves the old item 1 to 2, and position 9 puts the new item at 3. A command id found in a
// sub-menu inserts into that sub-menu.
bool InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char16_t* text,
                 ULONG_PTR data) {
  if ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idNewItem))) return false;
  Menu* m = Find(menu);
  if (!m) return false;
  Menu* owner = m;
  size_t index = m->items.size();
  if (position != kNoMenuItem) {
    if (!Locate(menu, position, flags, &owner, &index)) {
      // A position past the end appends, as the system does.
      if (!(flags & MF_BYPOSITION)) return false;
      owner = m;
      index = m->items.size();
    }
  }
  // MF_BYPOSITION only says how to look up the place, so it is removed before the flags are stored
  // in the item.
  owner->items.insert(owner->items.begin() + static_cast<long>(index),
                      MakeItem(flags & ~MF_BYPOSITION, idNewItem, text, data));
  return true;
}

// Replaces the whole item, state included: a checked item modified without MF_CHECKED loses its
// mark. Only the bitmaps carry over, and the old text when a string item is given a null text.
bool ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, const char16_t* text,
                 ULONG_PTR data) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return false;
  if ((flags & MF_POPUP) && !Find(reinterpret_cast<HMENU>(idNewItem))) return false;
  Item& it = owner->items[index];
  Item made = MakeItem(flags & ~MF_BYPOSITION, idNewItem, text, data);
  made.checkedBmp = it.checkedBmp;
  made.uncheckedBmp = it.uncheckedBmp;
  if (!(flags & MF_OWNERDRAW) && !(flags & MF_SEPARATOR) && !text) made.text = it.text;
  // A sub-menu that the item no longer opens is destroyed, as the system does.
  const HMENU dropped = (it.sub && it.sub != made.sub) ? it.sub : nullptr;
  it = made;
  // Runs after the item was overwritten, so no item is left here with the handle of the destroyed
  // menu.
  if (dropped) DestroyMenu(dropped);
  return true;
}

// Takes the item out but leaves its sub-menu in the store, so the caller remains responsible for
// that handle. DeleteMenu destroys the sub-menu too.
bool RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return false;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  return true;
}

bool DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return false;
  // Read before the erase, which destroys the item that holds it.
  const HMENU sub = owner->items[index].sub;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  if (sub) DestroyMenu(sub);
  return true;
}

// Gives -1 for an unknown menu, so that it differs from an empty one, which gives 0.
int GetMenuItemCount(HMENU menu) {
  const Menu* m = Find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// kNoMenuItem stands for a popup item as well as for a bad menu or position; GetSubMenu tells them
// apart.
UINT GetMenuItemID(HMENU menu, int position) {
  const Menu* m = Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return kNoMenuItem;
  const Item& it = m->items[static_cast<size_t>(position)];
  return it.sub ? kNoMenuItem : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  const Menu* m = Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return kNoMenuItem;
  const Item& it = owner->items[index];
  // MF_POPUP is derived from `sub`, so it is right even for an item that gained its sub-menu
  // through SetMenuItemInfoW.
  return it.type | it.state | (it.sub ? MF_POPUP : 0);
}

bool GetMenuStringW(HMENU menu, UINT item, std::u16string& text, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  // Cleared before the lookup, so a failed call leaves an empty string and not the caller's old
  // text.
  text.clear();
  if (!Locate(menu, item, flags, &owner, &index)) return false;
  text = owner->items[index].text;
  return true;
}

bool GetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, MENUITEMINFOW* info) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!info || !Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index)) return false;
  const Item& it = owner->items[index];
  // Fills only the fields that fMask asks for, except that asking for either type or state returns
  // both.
  if (info->fMask & (MIIM_TYPE | MIIM_STATE)) {
    info->fType = it.type | (it.sub ? MF_POPUP : 0);
    info->fState = it.state;
  }
  // A popup reports its sub-menu's handle as its id, the same value by which FindMenuItem finds
  // it.
  if (info->fMask & MIIM_ID)
    info->wID = it.sub ? static_cast<UINT>(reinterpret_cast<uintptr_t>(it.sub)) : it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checkedBmp;
    info->hbmpUnchecked = it.uncheckedBmp;
  }
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & (MIIM_TYPE | MIIM_STRING)) info->text = it.text;
  return true;
}

bool SetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, const MENUITEMINFOW& info) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index)) return false;
  Item& it = owner->items[index];
  // MF_POPUP is masked out because `sub` alone decides whether the item is a popup.
  if (info.fMask & MIIM_TYPE) it.type = info.fType & kMenuTypeFlags & ~MF_POPUP;
  if (info.fMask & MIIM_STATE) it.state = info.fState & kMenuStateFlags;
  // Ignored for a popup, which is addressed by its sub-menu's handle. This is tested before
  // MIIM_SUBMENU is applied, so what counts is what the item was before the call.
  if ((info.fMask & MIIM_ID) && !it.sub) it.id = info.wID;
  // A handle that names no menu leaves the item without a sub-menu. The former sub-menu stays in
  // the store, whereas ModifyMenuW would destroy it.
  if (info.fMask & MIIM_SUBMENU) it.sub = IsMenu(info.hSubMenu) ? info.hSubMenu : nullptr;
  if (info.fMask & MIIM_CHECKMARKS) {
    it.checkedBmp = info.hbmpChecked;
    it.uncheckedBmp = info.hbmpUnchecked;
  }
  if (info.fMask & MIIM_DATA) it.data = info.dwItemData;
  if (info.fMask & (MIIM_TYPE | MIIM_STRING)) it.text = info.text;
  return true;
}

// Takes only the MF_CHECKED bit from flags and returns the earlier one, so 0 means it was
// unchecked and -1 that the item was not found.
int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return -1;
  Item& it = owner->items[index];
  const int before = static_cast<int>(it.state & MF_CHECKED);
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return before;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return -1;
  Item& it = owner->items[index];
  const int before = static_cast<int>(it.state & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together: flags with neither of them enable the item, whichever one had
  // disabled it.
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return before;
}

// Keeps at most one default item per menu. The item must lie directly in this menu: a command
// found in a sub-menu is refused, and the present default then stays as it was.
bool SetMenuDefaultItem(HMENU menu, UINT item, bool byPosition) {
  Menu* m = Find(menu);
  if (!m) return false;
  if (item == kNoMenuItem) {
    for (Item& it : m->items) it.state &= ~MF_DEFAULT;
    return true;
  }
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index) || owner != m)
    return false;
  for (Item& it : m->items) it.state &= ~MF_DEFAULT;
  m->items[index].state |= MF_DEFAULT;
  return true;
}

UINT GetMenuDefaultItem(HMENU menu, bool byPosition) {
  const Menu* m = Find(menu);
  if (!m) return kNoMenuItem;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MF_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return kNoMenuItem;
}

bool SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, bool checked, bool unchecked) {
  Menu* owner = nullptr;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return false;
  owner->items[index].checkedBmp = checked;
  owner->items[index].uncheckedBmp = unchecked;
  return true;
}

bool SetMenuBackground(HMENU menu, const QBrush& brush) {
  Menu* m = Find(menu);
  if (!m) return false;
  m->background = brush;
  return true;
}

// An unknown menu and a menu without a brush both give an empty result.
std::optional<QBrush> GetMenuBackground(HMENU menu) {
  const Menu* m = Find(menu);
  return m ? m->background : std::nullopt;
}

// Searches depth first in item order and stops at the first match. If a sub-menu at position 0
// holds id 5 and position 1 is also id 5, the one in the sub-menu is found. The outputs are
// written only on success.
bool FindMenuItem(HMENU menu, UINT id, HMENU* owner, int* position) {
  const Menu* m = Find(menu);
  if (!m) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.sub) {
      // A popup item answers to its sub-menu's handle as its id.
      if (reinterpret_cast<uintptr_t>(it.sub) == id) {
        *owner = menu;
        *position = static_cast<int>(i);
        return true;
      }
      if (FindMenuItem(it.sub, id, owner, position)) return true;
    } else if (it.id == id) {
      *owner = menu;
      *position = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

// ---- Menu resources ---------------------------------------------------------

namespace {

// <popup text=".."> children </popup>, <item id="n" text=".." grayed="1"
// checked="1" default="1"/>, <separator/>. Reads the children of the current
// element, which lies `depth` elements deep in the document (the root is 1),
// into `menu`. Popups are read by recursion, so the menus' nesting is held to
// the limits every XML document of the suite is held to: a damaged or hostile
// file is refused before it could exhaust the stack.
bool ReadMenuItems(QXmlStreamReader& xml, HMENU menu, int depth) {
  // Stops at the end tag of the current element, so each branch below must consume its element
  // entirely, by recursion or by skipping. Otherwise the loop would lose its place in the
  // document.
  while (xml.readNextStartElement()) {
    // The child lies one level below `depth`: the items of a <menu> at depth 2 are checked as
    // level 3.
    if (depth + 1 > kMaxXmlNesting) {
      xml.raiseError(QStringLiteral("menus nested deeper than %1 elements").arg(kMaxXmlNesting));
      return false;
    }
    const auto attrs = xml.attributes();
    if (attrs.size() > kMaxXmlAttributes) {
      xml.raiseError(QStringLiteral("an element with more than %1 attributes").arg(kMaxXmlAttributes));
      return false;
    }
    UINT state = 0;
    if (attrs.value(QLatin1String("grayed")) == u"1") state |= MF_GRAYED;
    if (attrs.value(QLatin1String("checked")) == u"1") state |= MF_CHECKED;
    const std::u16string text = attrs.value(QLatin1String("text")).toString().toStdU16String();
    if (xml.name() == u"popup") {
      HMENU sub = CreatePopupMenu();
      if (!ReadMenuItems(xml, sub, depth + 1)) {
        // The sub-menu is not attached to `menu` yet, so the caller's DestroyMenu would miss it
        // and it has to be destroyed here.
        DestroyMenu(sub);
        return false;
      }
      AppendMenuW(menu, MF_POPUP | state, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else if (xml.name() == u"item") {
      bool ok = false;
      const UINT id = attrs.value(QLatin1String("id")).toUInt(&ok);
      // A missing id attribute fails here as well, since an empty text does not convert to a
      // number.
      if (!ok) {
        xml.raiseError(QStringLiteral("menu item without a number"));
        return false;
      }
      AppendMenuW(menu, MF_STRING | state, id, text.c_str());
      // The item just appended is named by its position, because its id might also occur earlier
      // in the tree.
      if (attrs.value(QLatin1String("default")) == u"1")
        SetMenuDefaultItem(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), true);
      xml.skipCurrentElement();
    } else if (xml.name() == u"separator") {
      AppendMenuW(menu, MF_SEPARATOR, 0);
      xml.skipCurrentElement();
    } else {
      // Unknown elements are passed over with everything inside them and do not make the menu
      // fail.
      xml.skipCurrentElement();
    }
  }
  // The loop ends on malformed XML just as it does at a normal end tag; only the error state tells
  // the two apart.
  return !xml.hasError();
}

}  // namespace

// Loads the first <menu> whose id matches and hands it to the caller, who has to destroy it. The
// result is null if the root is not <menus>, if no id matches or if reading fails.
HMENU LoadMenuFromXml(const std::string& text, int id) {
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  if (!xml.readNextStartElement() || xml.name() != u"menus") return nullptr;
  while (xml.readNextStartElement()) {
    if (xml.name() == u"menu" && xml.attributes().value(QLatin1String("id")).toInt() == id) {
      HMENU menu = CreateMenu();
      // <menus> is the root (1), <menu> lies inside it (2).
      if (!ReadMenuItems(xml, menu, 2)) {
        plat::LogWarning("controls", "menu %d: %s", id, xml.errorString().toUtf8().constData());
        // Removes the part that was read before the error, along with the sub-menus already
        // attached to it, so a caller does not receive half a menu.
        DestroyMenu(menu);
        return nullptr;
      }
      return menu;
    }
    xml.skipCurrentElement();
  }
  return nullptr;
}

// Uses the current language pack when none is given and returns null if there is no pack, path or
// readable file. The file is read again on each call, so each result is a new, independent menu.
HMENU LoadMenuResource(int id, const LanguagePack* pack) {
  if (!pack) pack = CurrentLanguagePack();
  if (!pack) return nullptr;
  const std::string path = pack->FilePath("menus.xml");
  if (path.empty()) return nullptr;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return LoadMenuFromXml(file.readAll().toStdString(), id);
}

}  // namespace ctl
