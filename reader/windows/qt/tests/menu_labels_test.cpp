// The shortcut texts of the skinned menus' items: each shortcut's keys
// after its item, old labels gone where a shortcut went, and the items the
// pack labels itself left alone.
#include <gtest/gtest.h>

#include "reader/controls/menu_store.h"
#include "reader/windows/qt/menu_labels.h"

TEST(HotKeys, MenuItemsShowTheirShortcutsAndLoseStaleOnes) {
  CNewMenu menu;
  ASSERT_TRUE(menu.Attach(ctl::CreatePopupMenu()));
  menu.AppendMenuItem(ctl::MF_STRING, 32771, u"&Open...");
  menu.AppendMenuItem(ctl::MF_STRING, 32801, u"&Close\tOld+Key");  // no shortcut now: the label goes
  menu.AppendMenuItem(ctl::MF_STRING, 32836, u"&Undo\tCtrl+Z");    // skipped: keeps its label
  menu.AppendMenuItem(ctl::MF_STRING, 40000, u"&Other");           // not in the table
  const std::vector<plat::ACCEL> table = {plat::ACCEL{uint8_t(plat::FVIRTKEY | plat::FCONTROL), 'O', 32879}};
  MenuShortcutLabels labels;
  labels.SetAccelEntries(table.data(), int(table.size()));
  labels.Attach(&menu, {}, {32836});
  labels.Refresh();
  std::u16string text;
  menu.GetMenuText(0, text, ctl::MF_BYPOSITION);
  EXPECT_EQ(text, u"&Open...\tCtrl + O");
  menu.GetMenuText(1, text, ctl::MF_BYPOSITION);
  EXPECT_EQ(text, u"&Close");
  menu.GetMenuText(2, text, ctl::MF_BYPOSITION);
  EXPECT_EQ(text, u"&Undo\tCtrl+Z");
  menu.GetMenuText(3, text, ctl::MF_BYPOSITION);
  EXPECT_EQ(text, u"&Other");
}
