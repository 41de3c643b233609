// Menus as the reader's logic sees them: items by position (a command with
// its text, a separator, or a submenu with items of its own), each with a
// data slot its owner keeps. The recent documents and the plug-in menu are
// built as such lists; the windows show them through the skinned menus of
// the control toolkit, which copy them when they open.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CMenuItemList;

struct MenuItem {
  unsigned id = 0;  // command id; 0 for a separator or a submenu
  std::u16string text;
  bool separator = false;
  bool grayed = false;
  bool checked = false;
  std::u16string iconKey;  // which icon the item shows: a file type ("rtf") or a picture's name; empty: none
  void* data = nullptr;    // the owner's data; the menu never frees it
  // The items of a submenu; null for a command or a separator.
  std::shared_ptr<CMenuItemList> submenu;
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
  virtual bool SetItemText(int position, std::u16string text) = 0;
  virtual bool SetItemChecked(int position, bool checked) = 0;
};

class CMenuItemList : public IMenuItems {
 public:
  int GetItemCount() const override { return int(items_.size()); }
  const MenuItem* ItemAt(int position) const override;
  bool InsertItem(int position, MenuItem item) override;
  bool DeleteItemAt(int position) override;
  bool SetItemData(int position, void* data) override;
  bool SetItemText(int position, std::u16string text) override;
  bool SetItemChecked(int position, bool checked) override;

  // Appends a submenu with `text` and returns its (empty) list.
  CMenuItemList* AppendSubmenu(std::u16string text);
  // The submenu at `position`; null for any other item.
  CMenuItemList* SubmenuAt(int position) const;
  // Finds the item with command `id` in this list or its submenus (depth
  // first): the list that holds it and its position there. False when none does.
  bool FindCommand(unsigned id, CMenuItemList** owner, int* position);

  // Grows with every change, so a drawn menu knows when to rebuild.
  unsigned Revision() const { return revision_; }

 private:
  bool Valid(int position) const { return position >= 0 && position < int(items_.size()); }

  std::vector<MenuItem> items_;
  unsigned revision_ = 0;
};
