/*
 * Keeps a menu as a vector of items, where an item may own a further list as its submenu. Calls
 * with a position outside the list change nothing and report false or null. Each list counts its
 * own revisions, so a change inside a submenu does not raise its parent's.
 */
#include "reader/core/menu_items.h"

// The pointer goes stale once an item is inserted or deleted, as the vector may move its items.
const MenuItem* CMenuItemList::ItemAt(int position) const {
  return Valid(position) ? &items_[size_t(position)] : nullptr;
}

bool CMenuItemList::InsertItem(int position, MenuItem item) {
  if (position == -1) position = int(items_.size());
  if (position < 0 || position > int(items_.size())) return false;
  items_.insert(items_.begin() + position, std::move(item));
  ++revision_;
  return true;
}

bool CMenuItemList::DeleteItemAt(int position) {
  if (!Valid(position)) return false;
  items_.erase(items_.begin() + position);
  ++revision_;
  return true;
}

// Leaves revision_ alone, unlike the setters of text and check mark.
bool CMenuItemList::SetItemData(int position, void* data) {
  if (!Valid(position)) return false;
  items_[size_t(position)].data = data;
  return true;
}

bool CMenuItemList::SetItemText(int position, std::u16string text) {
  if (!Valid(position)) return false;
  items_[size_t(position)].text = std::move(text);
  ++revision_;
  return true;
}

bool CMenuItemList::SetItemChecked(int position, bool checked) {
  if (!Valid(position)) return false;
  items_[size_t(position)].checked = checked;
  ++revision_;
  return true;
}

CMenuItemList* CMenuItemList::AppendSubmenu(std::u16string text) {
  MenuItem item;
  item.text = std::move(text);
  item.submenu = std::make_shared<CMenuItemList>();
  // Fetched before item is moved from. The list lives on the heap, so its address holds while the
  // parent's vector grows.
  CMenuItemList* submenu = item.submenu.get();
  InsertItem(-1, std::move(item));
  return submenu;
}

CMenuItemList* CMenuItemList::SubmenuAt(int position) const {
  return Valid(position) ? items_[size_t(position)].submenu.get() : nullptr;
}

bool CMenuItemList::FindCommand(unsigned id, CMenuItemList** owner, int* position) {
  for (int i = 0; i < GetItemCount(); ++i) {
    const MenuItem& item = items_[size_t(i)];
    // A submenu's own id is never compared, only those of the items inside it.
    if (item.submenu) {
      if (item.submenu->FindCommand(id, owner, position)) return true;
    } else if (!item.separator && item.id == id) {
      if (owner) *owner = this;
      if (position) *position = i;
      return true;
    }
  }
  return false;
}
