// Skinned menus shown by Qt: keys, mnemonics and clicks reach the owner as
// posted WM_COMMAND; the style measures and paints items from their records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "reader/controls/ctl_message.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

namespace {

constexpr char kPopupMenu[] = R"(<menus><menu id="7">
  <item id="201" text="&amp;Open"/>
  <item id="202" text="&amp;Print" grayed="1"/>
  <separator/>
  <item id="203" text="E&amp;xit"/>
</menu></menus>)";

struct ShownPopup {
  QWidget owner;
  MessageLog* log = new MessageLog(&owner);
  CNewMenu menu;
  std::unique_ptr<CNewMenuPopup> popup;
  ShownPopup() {
    SelectMenuTheme(13);
    menu.LoadMenuFromHandle(LoadMenuFromXml(kPopupMenu, 7));
    menu.m_bIsPopupMenu = 1;
    popup = std::make_unique<CNewMenuPopup>(&menu, &owner);
    popup->popup(QPoint(10, 10));
    test::Drain();
  }
  std::vector<WPARAM> Commands() const {
    std::vector<WPARAM> ids;
    for (const auto& e : log->Of(WM_COMMAND)) ids.push_back(e.wParam);
    return ids;
  }
};

}  // namespace

TEST(SkinnedMenuWidgets, KeysAndMnemonicsReachTheOwner) {
  struct Case {
    std::vector<int> keys;
    std::vector<WPARAM> commands;
  } cases[] = {
      {{Qt::Key_Down, Qt::Key_Return}, {201}},
      {{Qt::Key_X}, {203}},
      {{Qt::Key_O}, {201}},
      {{Qt::Key_P}, {}},  // a grayed item does not run
      {{Qt::Key_Escape}, {}},
  };
  for (const Case& c : cases) {
    ShownPopup shown;
    ASSERT_TRUE(shown.popup->isVisible());
    for (int key : c.keys) QTest::keyClick(shown.popup.get(), static_cast<Qt::Key>(key));
    test::Drain();
    EXPECT_EQ(shown.Commands(), c.commands) << c.keys.front();
  }
}

TEST(SkinnedMenuWidgets, AClickRunsTheItemUnderTheMouse) {
  ShownPopup shown;
  const QList<QAction*> actions = shown.popup->actions();
  ASSERT_EQ(actions.size(), 4);
  const QRect exit = shown.popup->actionGeometry(actions[3]);
  QTest::mouseClick(shown.popup.get(), Qt::LeftButton, {}, exit.center());
  test::Drain();
  EXPECT_EQ(shown.Commands(), std::vector<WPARAM>{203});
}

TEST(SkinnedMenuWidgets, ItemsAreMeasuredByTheThemeAndPaintedFromTheirRecords) {
  ShownPopup shown;
  const QList<QAction*> actions = shown.popup->actions();
  CNewMenu* owner = nullptr;
  CNewMenuItemData* rec = RecordOfAction(actions[0], &owner);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(owner, &shown.menu);
  EXPECT_EQ(rec->m_nID, 201u);
  // 16-pixel icon space, menu bar 20 high: items 16 + 7 high, separators 3.
  EXPECT_EQ(shown.popup->actionGeometry(actions[0]).height(), shown.menu.m_iconY + 7);
  EXPECT_EQ(shown.popup->actionGeometry(actions[2]).height(), 3);
  // The highlighted item is filled with the silver selection colour.
  shown.popup->setActiveAction(actions[0]);
  test::Drain();
  const QImage image = shown.popup->grab().toImage();
  const QRect open = shown.popup->actionGeometry(actions[0]);
  EXPECT_EQ(image.pixelColor(open.center().x(), open.top() + 2), QColor(199, 199, 202));
  // A record that its menu no longer holds is not used any more.
  shown.menu.DeleteMenuItem(0, MF_BYPOSITION);
  EXPECT_EQ(RecordOfAction(actions[0]), nullptr);
}

namespace {

constexpr char kBarMenus[] = R"(<menus><menu id="8">
  <popup text="&amp;File">
    <item id="301" text="&amp;Open"/>
    <popup text="&amp;Recent">
      <item id="302" text="&amp;1 a.txt"/>
    </popup>
    <item id="303" text="E&amp;xit"/>
  </popup>
</menu></menus>)";

// The window a command destroys: its owner takes the command and deletes the
// window with the menu bar that sent it, as the reader's exit does.
struct ClosingOwner : QWidget {
  std::vector<WPARAM> commands;
  QPointer<QWidget> victim;
  bool event(QEvent* e) override {
    if (e->type() == MessageEvent::EventType()) {
      auto* m = static_cast<MessageEvent*>(e);
      if (m->message == WM_COMMAND) {
        commands.push_back(m->wParam);
        delete victim.data();
        m->handled = true;
        return true;
      }
    }
    return QWidget::event(e);
  }
};

}  // namespace

TEST(SkinnedMenuWidgets, AChosenCommandRunsAfterItsMenuHasReturnedAndMayDestroyIt) {
  struct Case {
    const char* path;
    std::vector<Qt::Key> keys;  // in the File menu
    WPARAM command;
  } cases[] = {
      {"File > Exit", {Qt::Key_X}, 303},
      {"File > Recent > 1", {Qt::Key_R, Qt::Key_1}, 302},
  };
  SelectMenuTheme(13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ClosingOwner owner;
    auto* window = new QWidget;
    owner.victim = window;
    CNewMenu menu;
    menu.LoadMenuFromHandle(LoadMenuFromXml(kBarMenus, 8));
    auto* bar = new CNewMenuBar(&menu, &owner, window);
    window->show();
    test::Drain();
    QPointer<QMenu> file = bar->actions().at(0)->menu();
    ASSERT_TRUE(file);
    file->popup(QPoint(10, 10));
    test::Drain();
    for (Qt::Key key : c.keys) {
      QWidget* shown = QApplication::activePopupWidget();
      ASSERT_NE(shown, nullptr);
      QTest::keyClick(shown, key);
    }
    // Nothing has run while the menu's action was being delivered.
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_FALSE(owner.victim.isNull());
    test::Drain();
    EXPECT_EQ(owner.commands, std::vector<WPARAM>{c.command});
    EXPECT_TRUE(owner.victim.isNull());
    EXPECT_TRUE(file.isNull());
  }
}
