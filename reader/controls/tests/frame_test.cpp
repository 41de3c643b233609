// The skinned dialog: its system menu is a skinned menu of the standard
// window commands, colour changes keep the menu's background and icon looks
// in step (the icons at most once every 2000 ms), and the menu bar takes the
// menu's items again when it is drawn anew (DrawMenuBar, a resize).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/new_frame.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

namespace {

constexpr char kMenus[] = R"(<menus><menu id="3">
  <popup text="&amp;File"><item id="301" text="&amp;Open"/></popup>
  <popup text="&amp;Reading"><item id="311" text="&amp;Read aloud"/></popup>
</menu></menus>)";

// A skinned dialog shown offscreen, with the test's menu unless told not to.
struct Dialog {
  CNewDialog d{200, nullptr};
  explicit Dialog(bool withMenu = true) {
    test::StagedPack();
    if (withMenu) d.SetMenu(LoadMenuFromXml(kMenus, 3));
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.resize(320, 200);
    d.show();
    test::Drain();
  }
  // The titles the bar shows, "!" in front of a disabled one.
  std::vector<std::string> BarTitles() const {
    std::vector<std::string> titles;
    if (!d.MenuBar()) return titles;
    for (QAction* a : d.MenuBar()->actions())
      titles.push_back((a->isEnabled() ? "" : "!") + a->text().toStdString());
    return titles;
  }
};

// Keeps a menu theme selected while it lives.
struct ThemeScope {
  int before;
  explicit ThemeScope(int code) : before(SelectMenuTheme(code)) {}
  ~ThemeScope() { SelectMenuTheme(before >= 0 ? before : 13); }
};

}  // namespace

// The system menu is a skinned menu of its own (not the menu bar's) with the
// window commands in their usual order; shown as a popup, its mnemonics
// choose them.
TEST(SkinnedDialog, TheSystemMenuIsASkinnedMenuOfTheWindowCommands) {
  Dialog dlg;
  CNewMenu* system = dlg.d.GetSystemMenu();
  ASSERT_NE(system, nullptr);
  ASSERT_TRUE(IsMenu(system->m_hMenu));
  EXPECT_NE(system->m_hMenu, dlg.d.GetMenu());
  EXPECT_EQ(CMenu::FromHandlePermanent(system->m_hMenu), system) << "the handle belongs to the skinned menu";
  std::vector<UINT> ids;
  for (int i = 0; i < system->GetMenuItemCount(); ++i) ids.push_back(system->GetMenuItemID(i));
  EXPECT_EQ(ids, (std::vector<UINT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE}));
  EXPECT_NE(system->GetMenuState(5, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  struct Case {
    Qt::Key key;
    UINT command;
  } cases[] = {{Qt::Key_C, SC_CLOSE}, {Qt::Key_N, SC_MINIMIZE}, {Qt::Key_M, SC_MOVE}, {Qt::Key_Escape, 0}};
  for (const Case& c : cases) {
    UINT chosen = 0xFFFF;
    EXPECT_TRUE(test::ChooseInNextPopup(c.key, [&] {
      chosen = TrackPopupMenu(system, TPM_RETURNCMD, 20, 20, &dlg.d);
    })) << c.key;
    // As with every system command, the low four bits are the system's own
    // (the open popup carries some commands under a neighbouring id).
    EXPECT_EQ(chosen & 0xFFF0u, c.command) << c.key;
    EXPECT_EQ(system->GetMenuItemID(6), SC_CLOSE) << "the ids are the plain ones again once it closed";
  }
}

// A dialog without a menu keeps an empty default menu and no bar, before and
// after a resize; one with a menu shows its popups on a bar above the
// dialog's contents, as wide as the dialog.
TEST(SkinnedDialog, TheMenuBarShowsTheMenuAndOnlyWhenThereIsOne) {
  Dialog plain(false);
  EXPECT_FALSE(IsMenu(plain.d.GetMenu()));
  EXPECT_EQ(plain.d.MenuBar(), nullptr);
  EXPECT_EQ(plain.d.MenuBarHeight(), 0);
  EXPECT_EQ(plain.d.contentsMargins().top(), 0);
  plain.d.resize(400, 260);
  test::Drain();
  EXPECT_EQ(plain.d.MenuBar(), nullptr);

  Dialog dlg;
  ASSERT_NE(dlg.d.MenuBar(), nullptr);
  EXPECT_EQ(dlg.BarTitles(), (std::vector<std::string>{"&File", "&Reading"}));
  EXPECT_GT(dlg.d.MenuBarHeight(), 0);
  EXPECT_EQ(dlg.d.contentsMargins().top(), dlg.d.MenuBarHeight());
  dlg.d.resize(420, 240);
  test::Drain();
  EXPECT_EQ(dlg.d.MenuBar()->geometry(), QRect(0, 0, 420, dlg.d.MenuBarHeight()));
}

// Items added, renamed or greyed in the menu reach the bar when it is drawn
// anew: by DrawMenuBar, or by a resize of the dialog.
TEST(SkinnedDialog, TheMenuBarTakesChangedItemsWhenItIsDrawnAgain) {
  Dialog dlg;
  CNewMenu& menu = dlg.d.m_DefaultNewMenu;
  const struct Case {
    const char* what;
    std::function<void()> change;
    bool byResize;
    std::vector<std::string> titles;
  } cases[] = {
      {"a popup added",
       [&] { ASSERT_NE(menu.AppendPopup(u"&Tools"), nullptr); },
       false,
       {"&File", "&Reading", "&Tools"}},
      {"a popup greyed",
       [&] { EnableMenuItem(menu.m_hMenu, 1, MF_BYPOSITION | MF_GRAYED); },
       true,
       {"&File", "!&Reading", "&Tools"}},
      {"a popup renamed",
       [&] { ASSERT_TRUE(menu.SetMenuText(0, u"&Document", MF_BYPOSITION)); },
       false,
       {"&Document", "!&Reading", "&Tools"}},
      {"a popup removed",
       [&] { ASSERT_TRUE(menu.DeleteMenuItem(2, MF_BYPOSITION)); },
       true,
       {"&Document", "!&Reading"}},
  };
  int width = 320;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = dlg.BarTitles();
    c.change();
    test::Drain();
    EXPECT_EQ(dlg.BarTitles(), before) << "the bar is not drawn again by itself";
    if (c.byResize) {
      width += 20;
      dlg.d.resize(width, 200);
    } else {
      dlg.d.DrawMenuBar();
    }
    test::Drain();
    EXPECT_EQ(dlg.BarTitles(), c.titles);
  }
}

// A colour change sets the menu's background to the new colours every time;
// the shared icon lists make their derived looks again at most once every
// 2000 ms, so a burst of changes costs one regeneration.
TEST(SkinnedDialog, AColourChangeKeepsTheMenuInStepIconsAtMostEveryTwoSeconds) {
  ThemeScope theme(2);  // the classic theme: the menu is the button face colour
  Dialog dlg;
  uint64_t now = uint64_t(1) << 40;  // far from any time an earlier change used
  dlg.d.clock = [&] { return now; };
  // An icon list of the process, with one picture in its three looks.
  CImageList images(14, 14);
  QImage picture(14, 14, QImage::Format_ARGB32);
  picture.fill(QColor(40, 90, 200));
  images.Add(picture);
  int index = -1;
  CNewMenuIcons* icons = FindOrAddImageListIcon(&dlg.d.m_DefaultNewMenu, 399, &images, 0, &index);
  ASSERT_NE(icons, nullptr);
  MenuIconsAddRef(icons);
  ASSERT_GE(index, 0);
  const QImage plainLook = icons->ImageAt(index + 1);
  const struct Case {
    uint64_t after;  // ms since the previous change
    COLORREF face;
    bool iconsMadeAgain;
  } cases[] = {
      {0, RGB(200, 180, 140), true}, {1500, RGB(120, 160, 120), false}, {499, RGB(120, 160, 120), false},
      {1, RGB(120, 160, 120), true}, {100, RGB(230, 230, 230), false},  {5000, RGB(230, 230, 230), true},
  };
  QImage shaded = icons->ImageAt(index + 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "+" << c.after << " ms");
    now += c.after;
    SetSysColor(COLOR_BTNFACE, c.face);
    // The system's colours changed: the dialog hears it as every window does.
    QEvent changed(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(&dlg.d, &changed);
    test::Drain();
    EXPECT_EQ(GetMenuBackgroundColor(dlg.d.GetMenu()), c.face) << "the background follows every change";
    const QImage nowShaded = icons->ImageAt(index + 2);
    EXPECT_EQ(nowShaded != shaded, c.iconsMadeAgain);
    EXPECT_EQ(icons->ImageAt(index + 1), plainLook) << "the plain look does not depend on the colours";
    shaded = nowShaded;
  }
  // The direct call answers whether the icons were made again.
  now += 10;
  EXPECT_FALSE(dlg.d.OnSysColorChange(now));
  now += 2000;
  EXPECT_TRUE(dlg.d.OnSysColorChange(now));
  MenuIconsRelease(icons);
  ResetSysColors();
}
