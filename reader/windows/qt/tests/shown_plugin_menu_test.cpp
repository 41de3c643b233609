// The plug-in menu as the main window shows it (offscreen, copied into a
// skinned menu as the window copies it): the test plug-in's submenu with its
// mute item, its actions and the key of one of them, and the mute item's
// check mark once the plug-in is muted.
// Screenshots of both states go to build/shots/.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include "platform/testing/shots.h"
#include "plugin_fixture.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/sources/reader_text_sources.h"
#include "reader/windows/qt/main_menu.h"

namespace {

using ShownPluginMenuTest = PluginManagerTest;

// The texts of a shown menu's actions, "[x] " before a checked one.
std::vector<std::string> ActionTexts(QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* a : menu.actions())
    out.push_back(a->isSeparator() ? "---" : (a->isChecked() ? "[x] " : "") + a->text().toStdString());
  return out;
}

TEST_F(ShownPluginMenuTest, TheTestPluginsSubmenuShowsItsActionsItsKeyAndTheMuteMark) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  CReaderTextSources sources(program_);
  sources.LoadPlugins({main_.hwnd(), &speech_, &config_, &memory_, nullptr, nullptr}, false);
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  sources.OnPluginMenuChanged();
  ASSERT_NE(sources.PluginMenuModel(), nullptr);

  ctl::SelectMenuTheme(13);
  QWidget owner;
  CNewMenu shown;
  ASSERT_TRUE(shown.Attach(ctl::CreatePopupMenu()));
  CopyMenuItems(*sources.PluginMenuModel(), &shown);
  ctl::CNewMenuPopup menu(&shown, &owner);
  menu.popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  ASSERT_EQ(ActionTexts(menu), (std::vector<std::string>{"---", "&Test plug-in"}));
  QMenu* submenu = menu.actions().at(1)->menu();
  ASSERT_NE(submenu, nullptr);
  submenu->popup(QPoint(40, 30));
  QCoreApplication::processEvents();
  EXPECT_EQ(ActionTexts(*submenu),
            (std::vector<std::string>{"Mute", "&Say hello", "Show &popup", "Settings"}));
  // The key is drawn after the label from the item's record.
  const CNewMenuItemData* sayHello = ctl::RecordOfAction(submenu->actions().at(1));
  ASSERT_NE(sayHello, nullptr);
  EXPECT_EQ(sayHello->m_szMenuText, u"&Say hello\tCtrl + Shift + H");
  plat::test::Shot(menu, LECTAVO_SHOT_DIR "/plugin_menu.png");
  plat::test::Shot(*submenu, LECTAVO_SHOT_DIR "/plugin_menu_test_plugin.png");
  submenu->hide();
  menu.hide();

  // Muted from its item: shown again, the item carries its check mark.
  ASSERT_TRUE(sources.ExecutePluginCommand(2024));
  CNewMenu shownAgain;
  ASSERT_TRUE(shownAgain.Attach(ctl::CreatePopupMenu()));
  CopyMenuItems(*sources.PluginMenuModel(), &shownAgain);
  ctl::CNewMenuPopup again(&shownAgain, &owner);
  again.popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  QMenu* mutedSubmenu = again.actions().at(1)->menu();
  ASSERT_NE(mutedSubmenu, nullptr);
  mutedSubmenu->popup(QPoint(40, 30));
  QCoreApplication::processEvents();
  EXPECT_EQ(ActionTexts(*mutedSubmenu).at(0), "[x] Mute");
  plat::test::Shot(*mutedSubmenu, LECTAVO_SHOT_DIR "/plugin_menu_test_plugin_muted.png");
  mutedSubmenu->hide();
  again.hide();
  sources.UnloadPlugins();
}

}  // namespace
