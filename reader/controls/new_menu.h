// The reader's skinned menu. CNewMenu owns a menu of the menu store and
// turns every item into an owner-drawn one with a CNewMenuItemData record
// behind it (text, flags, command id, icon, and a user-data slot for the
// program). The current menu theme (menu_theme.h) measures and paints the
// items; the Qt menus that show a CNewMenu (menu_qt.h) are built from it.
#pragma once

#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "reader/controls/ctl_defs.h"
#include "reader/controls/menu_store.h"

class QWidget;
class CImageList;
class CNewMenuIcons;

namespace ctl {

// "The main window's default table": reader menus show no generated keys.
inline const AccelTable* const kDefaultAccelTable = reinterpret_cast<const AccelTable*>(intptr_t{-1});

// The records a theme's painting routines receive.
struct MeasureItemStruct {
  UINT itemID = 0;
  ULONG_PTR itemData = 0;
  int itemWidth = 0;
  int itemHeight = 0;
};
struct DrawItemStruct {
  UINT itemID = 0;
  UINT itemAction = 0x1;  // ODA_DRAWENTIRE
  UINT itemState = 0;
  HMENU hMenu = nullptr;
  QPainter* dc = nullptr;
  Rect rcItem;
  ULONG_PTR itemData = 0;
};

// Title flags of title items.
constexpr int kTitleItem = 0x01;
constexpr int kTitleVertical = 0x02;
constexpr int kTitleGradient = 0x04;
constexpr int kTitleSunken = 0x08;
constexpr int kTitleRuled = 0x10;
constexpr int kTitleRounded = 0x20;
constexpr int kTitleCentred = 0x40;

// Item flags: right-justified and right-to-left.
constexpr UINT kItemRightJustify = plat::MFT_RIGHTJUSTIFY;
constexpr UINT kItemRightOrder = plat::MFT_RIGHTORDER;

}  // namespace ctl

class CNewMenuItemData {
 public:
  CNewMenuItemData() = default;
  virtual ~CNewMenuItemData();
  CNewMenuItemData(const CNewMenuItemData&) = delete;
  CNewMenuItemData& operator=(const CNewMenuItemData&) = delete;

  // "MenuItem: " and the text.
  virtual std::u16string Dump() const;
  // The text to show: cut at the first tab for popups or without a table;
  // otherwise the table's keys for the item's command appended after a tab.
  virtual std::u16string GetShowText(const ctl::AccelTable* accel) const;
  virtual void SetText(const std::u16string& text) { m_szMenuText = text; }

  // Takes a counted reference on `icons` (null allowed) and releases the
  // previous list.
  void SetIcons(CNewMenuIcons* icons, int index);

  std::u16string m_szMenuText;
  int m_nTitleFlags = 0;
  ctl::UINT m_nFlags = 0;
  ctl::UINT_PTR m_nID = 0;
  int m_nSyncFlag = 0;
  CNewMenuIcons* m_pMenuIcon = nullptr;
  int m_nMenuIconOffset = -1;
  void* m_pData = nullptr;
};

// A title item with its own colours (CLR_DEFAULT: the theme's).
class CNewMenuItemDataTitle : public CNewMenuItemData {
 public:
  ctl::COLORREF m_clrTitle = ctl::CLR_DEFAULT;
  ctl::COLORREF m_clrLeft = ctl::CLR_DEFAULT;
  ctl::COLORREF m_clrRight = ctl::CLR_DEFAULT;
};

// The plain menu object over a handle of the store.
class CMenu {
 public:
  CMenu() = default;
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  bool Attach(ctl::HMENU menu);
  ctl::HMENU Detach();
  ctl::HMENU GetSafeHmenu() const { return m_hMenu; }
  bool DestroyMenu();
  int GetMenuItemCount() const { return ctl::GetMenuItemCount(m_hMenu); }
  ctl::UINT GetMenuItemID(int position) const { return ctl::GetMenuItemID(m_hMenu, position); }
  ctl::UINT GetMenuState(ctl::UINT item, ctl::UINT flags) const {
    return ctl::GetMenuState(m_hMenu, item, flags);
  }
  virtual CMenu* GetSubMenu(int position) const;

  // The object attached to a handle: a CNewMenu when one owns it.
  static CMenu* FromHandlePermanent(ctl::HMENU menu);
  // As above, or a lasting plain wrapper of the handle.
  static CMenu* FromHandle(ctl::HMENU menu);

  ctl::HMENU m_hMenu = nullptr;
};

class CNewMenu : public CMenu {
 public:
  explicit CNewMenu(ctl::HMENU parent = nullptr);
  ~CNewMenu() override;

  // ---- Loading ----
  virtual bool LoadMenuById(ctl::UINT id);
  // A menu named by its number as text ("542").
  virtual bool LoadMenuByName(const std::u16string& name);
  virtual bool LoadMenuFromHandle(ctl::HMENU menu);
  virtual bool DestroyItems();

  // ---- Items ----
  bool AppendMenuItem(ctl::UINT flags, ctl::UINT_PTR id, const char16_t* text, int iconResource = -1);
  bool AppendMenuWithIcon(int position, const char16_t* text, ctl::UINT flags, ctl::UINT_PTR id,
                          int iconResource);
  bool AppendMenuIcon(int position, ctl::UINT flags, ctl::UINT_PTR id, const char16_t* text,
                      int iconResource) {
    return AppendMenuWithIcon(position, text, flags, id, iconResource);
  }
  bool InsertMenuWithIcon(int position, const char16_t* text, ctl::UINT flags, ctl::UINT_PTR id,
                          const CImageList* images, int imageIndex);
  CNewMenu* AppendPopup(const char16_t* text);
  bool RemoveMenuItem(ctl::UINT item, ctl::UINT flags);
  bool DeleteMenuItem(ctl::UINT item, ctl::UINT flags);
  bool ModifyMenuKeepData(ctl::UINT item, ctl::UINT flags);
  bool SetMenuText(ctl::UINT item, const std::u16string& text, ctl::UINT flags);
  bool GetMenuText(ctl::UINT item, std::u16string& text, ctl::UINT flags) const;
  bool SetItemData(ctl::UINT item, void* data, bool byPosition);
  void* GetItemData(ctl::UINT item, bool byPosition) const;
  CMenu* GetSubMenu(int position) const override;
  // Attaches icons to the items whose commands the toolbar description
  // lists: {resource id, width, height, commands..., 0}. A key of CLR_NONE
  // takes the menu's bitmap colour key.
  bool LoadToolBarIcons(const uint16_t* description, ctl::COLORREF key = ctl::CLR_NONE);

  // ---- Owner drawing ----
  virtual void MeasureItem(ctl::MeasureItemStruct* mis);
  virtual void DrawItem(ctl::DrawItemStruct* dis);
  virtual void DrawTitle(ctl::DrawItemStruct* dis, bool isMenuBar);
  virtual bool DrawMenuBarBackground(QPainter& p, const ctl::Rect& client);
  virtual void OnBeginPopup();
  virtual bool OnEndPopup();

  // Rebuilds the record list so that it matches the menu's positions.
  void ConvertMenu();
  // Whether the item counts as a menu-bar item.
  bool IsMenuBarItem(ctl::UINT_PTR id) const;
  // Remembers a highlighted menu-bar item's rectangle (screen coordinates).
  void StoreItemRect(const ctl::Rect& screenRect);

  // ---- Records ----
  int ItemDataCount() const { return static_cast<int>(m_MenuItemList.size()); }
  CNewMenuItemData* ItemDataAt(int position) const;
  // The record of an item by position, or by command searched in this menu's
  // tree; null when unknown.
  CNewMenuItemData* FindItemData(ctl::UINT item, ctl::UINT flags, CNewMenu** owner = nullptr) const;
  // Whether `data` is one of this menu's records.
  bool OwnsItemData(const CNewMenuItemData* data) const;
  CNewMenu* ParentMenu() const;

  // ---- Static routines used by windows ----
  // A popup is about to open: remembers it, calls its OnBeginPopup and counts
  // it on its parent.
  static void OnInitMenuPopupHook(QWidget* owner, CMenu* popup);
  // The menu-character search: MAKELRESULT(position, MNC_EXECUTE) of the
  // first item whose text holds "&" + `character` (case-insensitive); 0 when
  // none (also for menus that are not CNewMenu).
  static ctl::LRESULT OnMenuCharHook(char16_t character, ctl::UINT flags, CMenu* menu);
  static CMenu* FindMenuByItemData(ctl::HMENU menu, ctl::UINT id, ctl::ULONG_PTR itemData);
  // The popup handle of the latest OnInitMenuPopupHook.
  static ctl::HMENU LastPopup();
  static void SetLastPopup(ctl::HMENU menu);

  // Fields in the design's order.
  std::vector<CNewMenuItemData*> m_MenuItemList;
  std::vector<ctl::HMENU> m_SubMenus;
  int m_iconX = 16;
  int m_iconY = 15;
  QWidget* m_hParentWnd = nullptr;
  ctl::COLORREF m_bitmapBackground = ctl::CLR_DEFAULT;
  CImageList* m_pCheckList = nullptr;
  bool m_bCheckListShared = false;
  int m_checkmaps = -1;
  int m_checkmapsshare = -1;
  int m_bIconsFromHandles = 0;
  ctl::HMENU m_hParent = nullptr;
  int m_bIsPopupMenu = 1;
  ctl::Rect m_LastActiveMenuRect;
  int m_dwOpenMenu = 0;
  int m_reserved = 0;
  const ctl::AccelTable* m_hAccelToDraw = ctl::kDefaultAccelTable;

 private:
  CNewMenuItemData* NewRecord(ctl::UINT flags, ctl::UINT_PTR id, const std::u16string& text, bool append,
                              int insertAt);
  bool AddItem(int position, const char16_t* text, ctl::UINT flags, ctl::UINT_PTR id, CNewMenuIcons* icons,
               int iconIndex);
  bool RemoveOrDelete(ctl::UINT item, ctl::UINT flags, bool destroy);
  void SwapSystemIds(bool forward);
  void AttachIcons(CNewMenuIcons* icons);
};

// ---- The toolkit's static options (each on in this program) -----------------

namespace ctl {
inline constexpr bool kMenuShowAcceleratorText = true;
inline constexpr bool kTreatEveryPopupAsSkinned = true;
inline constexpr bool kDrawDisabledHighlighted = true;
inline constexpr bool kIdleIconsSecondImage = true;
// MNC_EXECUTE in the high word of a menu-character answer.
inline constexpr LRESULT kMenuCharExecute = LRESULT(MNC_EXECUTE) << 16;
}  // namespace ctl
