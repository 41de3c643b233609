// The plug-in menu as the main window shows it (offscreen, copied into a
// skinned menu as the window copies it): the test plug-in's submenu with its
// mute item, its actions and the key of one of them, and the mute item's
// check mark once the plug-in is muted, also in the menu rebuilt after it.
// Screenshots of both states go to build/shots/.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QWidget>
#include <memory>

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

// The plug-in menu copied into a skinned menu and shown as the main window
// shows it, with the first plug-in's submenu (after the separator) open.
class ShownPluginMenu {
 public:
  ShownPluginMenu(const CMenuItemList& model, QWidget* owner) {
    EXPECT_TRUE(items_.Attach(ctl::CreatePopupMenu()));
    CopyMenuItems(model, &items_);
    popup_ = std::make_unique<ctl::CNewMenuPopup>(&items_, owner);
    popup_->onCommand = [this](ctl::UINT id) { chosen_ = id; };
    popup_->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    if (popup_->actions().size() > 1) submenu_ = popup_->actions().at(1)->menu();
    if (!submenu_) return;
    submenu_->popup(QPoint(40, 30));
    QCoreApplication::processEvents();
  }
  ~ShownPluginMenu() {
    if (submenu_) submenu_->hide();
    popup_->hide();
  }

  QMenu& Menu() { return *popup_; }
  QMenu* Submenu() { return submenu_; }
  // Chooses the submenu's item at `position` as a click does: the command
  // the menu hands to its window (0 when none).
  ctl::UINT Choose(int position) {
    chosen_ = 0;
    submenu_->actions().at(position)->trigger();
    return chosen_;
  }

 private:
  CNewMenu items_;
  std::unique_ptr<ctl::CNewMenuPopup> popup_;
  QMenu* submenu_ = nullptr;
  ctl::UINT chosen_ = 0;
};

// The mute item is run by the command its shown item carries, never by an
// id known beforehand: the plug-in registers its actions on its own thread,
// so the menu may be built once or twice while it starts, and every build
// hands out new ids.
TEST_F(ShownPluginMenuTest, TheTestPluginsSubmenuShowsItsActionsItsKeyAndTheMuteMark) {
  PluginProbe& test = Add("testplugin", "B_test.so");
  CReaderTextSources sources(program_);
  sources.LoadPlugins({main_.hwnd(), &speech_, &config_, &memory_, nullptr, nullptr}, false);
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  sources.OnPluginMenuChanged();
  ASSERT_NE(sources.PluginMenuModel(), nullptr);

  ctl::SelectMenuTheme(13);
  QWidget owner;
  ctl::UINT mute = 0;
  {
    ShownPluginMenu shown(*sources.PluginMenuModel(), &owner);
    ASSERT_EQ(ActionTexts(shown.Menu()), (std::vector<std::string>{"---", "&Test plug-in"}));
    QMenu* submenu = shown.Submenu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(ActionTexts(*submenu),
              (std::vector<std::string>{"Mute", "&Say hello", "Show &popup", "Settings"}));
    // The key is drawn after the label from the item's record.
    const CNewMenuItemData* sayHello = ctl::RecordOfAction(submenu->actions().at(1));
    ASSERT_NE(sayHello, nullptr);
    EXPECT_EQ(sayHello->m_szMenuText, u"&Say hello\tCtrl + Shift + H");
    plat::test::Shot(shown.Menu(), LECTAVO_SHOT_DIR "/plugin_menu.png");
    plat::test::Shot(*submenu, LECTAVO_SHOT_DIR "/plugin_menu_test_plugin.png");
    mute = shown.Choose(0);
  }

  // Muted from its item: shown again, the item carries its check mark.
  ASSERT_NE(mute, 0u);
  const int notices = changes_;
  ASSERT_TRUE(sources.ExecutePluginCommand(mute));
  EXPECT_TRUE(sources.Plugins()->IsMuted(10));
  {
    ShownPluginMenu shown(*sources.PluginMenuModel(), &owner);
    ASSERT_NE(shown.Submenu(), nullptr);
    EXPECT_EQ(ActionTexts(*shown.Submenu()).at(0), "[x] Mute");
    plat::test::Shot(*shown.Submenu(), LECTAVO_SHOT_DIR "/plugin_menu_test_plugin_muted.png");
  }

  // The mute tells the main window that the plug-in menu changed; the menu
  // it rebuilds then (with new ids) keeps the mark, and its mute item
  // switches the same plug-in back.
  EXPECT_EQ(changes_, notices + 1);
  ASSERT_TRUE(sources.OnPluginMenuChanged());
  {
    ShownPluginMenu shown(*sources.PluginMenuModel(), &owner);
    ASSERT_NE(shown.Submenu(), nullptr);
    EXPECT_EQ(ActionTexts(*shown.Submenu()).at(0), "[x] Mute");
    const ctl::UINT unmute = shown.Choose(0);
    EXPECT_NE(unmute, mute) << "a rebuild hands out new ids";
    ASSERT_TRUE(sources.ExecutePluginCommand(unmute));
  }
  EXPECT_FALSE(sources.Plugins()->IsMuted(10));
  sources.UnloadPlugins();
}

}  // namespace
