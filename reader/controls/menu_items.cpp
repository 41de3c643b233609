/*
 * Holds a menu's items in a vector, addressed by position, and refuses positions outside it.
 */
#include "reader/controls/menu_items.h"

// The pointer goes into the vector, so a later insert or delete can invalidate it.
const MenuItem* CMenuItemList::ItemAt(int position) const {
  return position >= 0 && position < int(items_.size()) ? &items_[size_t(position)] : nullptr;
}

bool CMenuItemList::InsertItem(int position, MenuItem item) {
  // -1 becomes the count, which on an empty list is 0 and passes.
  if (position == -1) position = int(items_.size());
  if (position < 0 || position > int(items_.size())) return false;
  items_.insert(items_.begin() + position, std::move(item));
  ++revision_;
  return true;
}

bool CMenuItemList::DeleteItemAt(int position) {
  if (position < 0 || position >= int(items_.size())) return false;
  items_.erase(items_.begin() + position);
  ++revision_;
  return true;
}

bool CMenuItemList::SetItemData(int position, void* data) {
  if (position < 0 || position >= int(items_.size())) return false;
  items_[size_t(position)].data = data;
  return true;
}
