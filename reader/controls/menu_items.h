// The items of a menu as the reader's logic sees them: what the recent-
// documents part and the plug-in menu insert, find and remove, each item with
// a data slot the program owns. The skinned menu implements this interface;
// CMenuItemList is the plain in-memory list that runs without a display (and
// that the skinned menu can draw from).
#pragma once

#include <string>
#include <vector>

struct MenuItem {
  unsigned id = 0;  // command id; 0 for a separator
  std::u16string text;
  bool separator = false;
  bool grayed = false;
  std::u16string iconKey;  // which icon the item shows: a file type ("rtf") or a picture's name; empty: none
  void* data = nullptr;    // the program's data; the menu never frees it
};

class IMenuItems {
 public:
  virtual ~IMenuItems() = default;
  virtual int GetItemCount() const = 0;
  // Null for a position outside the menu.
  virtual const MenuItem* ItemAt(int position) const = 0;
  // Inserts before `position`; -1 (or the count) appends. False outside the menu.
  virtual bool InsertItem(int position, MenuItem item) = 0;
  // Removes the item at `position`; its data is the caller's to free first.
  virtual bool DeleteItemAt(int position) = 0;
  virtual bool SetItemData(int position, void* data) = 0;
};

class CMenuItemList : public IMenuItems {
 public:
  int GetItemCount() const override { return int(items_.size()); }
  const MenuItem* ItemAt(int position) const override;
  bool InsertItem(int position, MenuItem item) override;
  bool DeleteItemAt(int position) override;
  bool SetItemData(int position, void* data) override;

  // Grows with every change, so a drawn menu knows when to rebuild.
  unsigned Revision() const { return revision_; }

 private:
  std::vector<MenuItem> items_;
  unsigned revision_ = 0;
};
