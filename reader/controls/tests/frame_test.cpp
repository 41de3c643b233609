// The skinned dialog and frames: the system menu is a skinned menu of the
// standard window commands, colour changes keep the menu's background and
// icon looks in step (the icons at most once every 2000 ms), and the menu
// bar takes the menu's items again when it is drawn anew (DrawMenuBar, a
// resize). The frame family: each class made by its name with both menus;
// Create loads the menu by name or deletes the frame; menu characters go to
// the skinned menu's search or to the window (the MDI frame opens its active
// child's system menu on "-"); the menu bar is hot-tracked by hand only on
// the systems that need it, and a menu loop forgets the lit item; the MDI
// child's skinned system menu acts on it. Pictures of a frame with the
// reader's menu bar and of an MDI child's system menu, in English and
// Polish, are saved (build/shots/frames).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <string>
#include <vector>

#include "platform/testing/shots.h"
#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_qt.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/new_frame.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/tests/test_app.h"
#include "reader/core/testing/language.h"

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

namespace {

// Keeps the menu system's version and remote-session flags while it lives.
struct SystemScope {
  SystemFlags before = MenuSystem();
  SystemScope(int version, bool remote) {
    MenuSystem().version = version;
    MenuSystem().remote = remote;
  }
  ~SystemScope() { MenuSystem() = before; }
};

// The test's menus as menu resource 3 of a pack of the test's own.
const std::vector<std::pair<std::string, std::string>> kPackMenus = {{"menus.xml", kMenus}};

// The titles a menu bar shows.
std::vector<std::string> Titles(const QMenuBar* bar) {
  std::vector<std::string> titles;
  if (bar)
    for (QAction* a : bar->actions()) titles.push_back(a->text().toStdString());
  return titles;
}

// The centre of the menu bar's item `position` on the screen.
QPoint ItemCentre(CNewMenuBar* bar, int position) {
  return bar->mapToGlobal(bar->actionGeometry(bar->actions().at(position)).center());
}

}  // namespace

// Each frame class is made by its name, as the window of its kind, with an
// empty default menu, its own skinned system menu and no menu loop, lit item
// or timer; a name of no frame class makes nothing.
TEST(SkinnedFrames, EveryFrameClassIsMadeByItsNameWithBothMenus) {
  test::StagedPack();
  const struct Case {
    const char* name;
    std::function<bool(QWidget*)> isItsKind;
  } cases[] = {
      {"CNewFrameWnd",
       [](QWidget* w) { return dynamic_cast<CNewFrameWnd*>(w) && qobject_cast<QMainWindow*>(w); }},
      {"CNewMDIFrameWnd",
       [](QWidget* w) {
         auto* f = dynamic_cast<CNewMDIFrameWnd*>(w);
         return f && f->centralWidget() == f->MdiArea();
       }},
      {"CNewMDIChildWnd",
       [](QWidget* w) { return dynamic_cast<CNewMDIChildWnd*>(w) && qobject_cast<QMdiSubWindow*>(w); }},
      {"CNewMiniFrameWnd",
       [](QWidget* w) { return dynamic_cast<CNewMiniFrameWnd*>(w) && w->windowType() == Qt::Tool; }},
      {"CNewMiniDockFrameWnd",
       [](QWidget* w) {
         auto* d = qobject_cast<QDockWidget*>(w);
         return dynamic_cast<CNewMiniDockFrameWnd*>(w) && d && d->isFloating();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CNewFrameCore> frame(CreateNewFrameObject(c.name));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(c.isItsKind(dynamic_cast<QWidget*>(frame.get())));
    EXPECT_FALSE(IsMenu(frame->GetMenu()));
    EXPECT_EQ(frame->MenuBar(), nullptr);
    CNewMenu* system = frame->GetSystemMenu();
    ASSERT_TRUE(IsMenu(system->m_hMenu));
    EXPECT_EQ(CMenu::FromHandlePermanent(system->m_hMenu), system);
    EXPECT_EQ(system->GetMenuItemID(6), SC_CLOSE);
    EXPECT_EQ(frame->m_bInMenuLoop, 0);
    EXPECT_EQ(frame->m_TimerID, 0u);
    EXPECT_EQ(frame->m_menubarItemIndex, -1);
  }
  EXPECT_EQ(CreateNewFrameObject("CNewDialog"), nullptr) << "a dialog is made from its template";
  EXPECT_EQ(CreateNewFrameObject("CFrameWnd"), nullptr);
}

// Create loads the default menu by its name and shows it on the window's
// menu bar, with the title, the place and the menu theme's background; a
// menu that cannot be loaded deletes the frame and answers false.
TEST(SkinnedFrames, CreateShowsTheMenuItNamesOrDeletesTheFrame) {
  test::ScratchPack pack(kPackMenus);
  ThemeScope theme(2);
  SetSysColor(COLOR_BTNFACE, RGB(210, 190, 150));
  const struct Case {
    const char* what;
    std::function<CNewCreatedFrame<QMainWindow>*()> make;
    const char16_t* menuName;
    bool made;
    std::vector<std::string> titles;
  } cases[] = {
      {"a frame with menu 3", [] { return new CNewFrameWnd; }, u"3", true, {"&File", "&Reading"}},
      {"an MDI frame with menu 3", [] { return new CNewMDIFrameWnd; }, u"3", true, {"&File", "&Reading"}},
      {"a frame without a menu", [] { return new CNewFrameWnd; }, nullptr, true, {}},
      {"a frame with a menu the pack lacks", [] { return new CNewFrameWnd; }, u"77", false, {}},
      {"an MDI frame with a name that is no number", [] { return new CNewMDIFrameWnd; }, u"main", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<QMainWindow> frame = c.make();
    auto* made = dynamic_cast<CNewCreatedFrame<QMainWindow>*>(frame.data());
    frame->setAttribute(Qt::WA_DontShowOnScreen);
    const bool created = made->Create(u"LectavoFrame", u"Frame \u0142\u0105ka", WS_VISIBLE,
                                      Rect(40, 30, 40 + 360, 30 + 220), nullptr, c.menuName);
    EXPECT_EQ(created, c.made);
    test::Drain();
    if (!c.made) {
      EXPECT_TRUE(frame.isNull()) << "the frame deleted itself";
      delete frame.data();
      continue;
    }
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf16(u"Frame \u0142\u0105ka"));
    EXPECT_EQ(frame->geometry(), QRect(40, 30, 360, 220));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(Titles(made->MenuBar()), c.titles);
    if (!c.titles.empty()) {
      EXPECT_EQ(frame->menuBar(), made->MenuBar()) << "the window's own menu bar";
      EXPECT_EQ(GetMenuBackgroundColor(made->GetMenu()), RGB(210, 190, 150));
    }
    delete frame.data();
  }
  ResetSysColors();
}

// A menu character is looked for among a skinned menu's items (the
// window's menu when none is named); for another menu the window answers:
// nothing, except that the MDI frame opens its active child's system menu
// on "-" and closes the menu that asked.
TEST(SkinnedFrames, MenuCharactersGoToTheSkinnedSearchOrToTheWindow) {
  test::ScratchPack pack(kPackMenus);
  CNewMDIFrameWnd frame;
  frame.setAttribute(Qt::WA_DontShowOnScreen);
  ASSERT_TRUE(frame.Create(nullptr, u"Frame", WS_VISIBLE, Rect(0, 0, 400, 300), nullptr, u"3"));
  auto* child = new CNewMDIChildWnd;
  child->setWidget(new QLabel(QStringLiteral("child")));
  frame.MdiArea()->addSubWindow(child);
  child->show();
  frame.MdiArea()->setActiveSubWindow(child);
  test::Drain();
  CMenu plain;
  plain.Attach(CreateSystemMenu());
  const struct Case {
    char16_t character;
    CMenu* menu;  // null: the window's menu
    LRESULT answer;
    bool systemMenuOpens;
  } cases[] = {
      {u'r', nullptr, kMenuCharExecute + 1, false},  // "&Reading"
      {u'F', nullptr, kMenuCharExecute + 0, false}, {u'q', nullptr, 0, false}, {u'm', &plain, 0, false},
      {u'-', &plain, kMenuCharClose, true},         {u'-', nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << char(c.character) << (c.menu ? " in a plain menu" : ""));
    EXPECT_EQ(SendCtlMessage(&frame, WM_MENUCHAR, c.character, reinterpret_cast<LPARAM>(c.menu)), c.answer);
    test::Drain();
    QWidget* open = QApplication::activePopupWidget();
    EXPECT_EQ(open != nullptr, c.systemMenuOpens);
    if (open) {
      auto* popup = dynamic_cast<CNewMenuPopup*>(open);
      ASSERT_NE(popup, nullptr);
      EXPECT_EQ(popup->Model(), child->GetSystemMenu()) << "the child's skinned system menu";
      open->close();
      test::Drain();
    }
  }
  plain.DestroyMenu();
}

// The menu bar is lit by hand under the pointer only before Windows 2000 or
// in a remote session, with a 100 ms hover timer (id 31) while the pointer
// is on it; a menu loop paints the lit item plain and forgets it, and the
// pointer off the bar (or the timer finding it gone) ends the tracking.
TEST(SkinnedFrames, TheMenuBarIsTrackedByHandOnlyWhereTheSystemNeedsIt) {
  test::ScratchPack pack(kPackMenus);
  const struct Case {
    const char* what;
    int version;
    bool remote;
    bool byHand;
  } cases[] = {
      {"Windows XP", kWinXP, false, false},     {"Windows XP, remote", kWinXP, true, true},
      {"Windows 2000", kWin2000, false, false}, {"Windows 98", kWin98, false, true},
      {"Windows 95", kWin95, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemScope system(c.version, c.remote);
    CNewFrameWnd frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    ASSERT_TRUE(frame.Create(nullptr, u"Frame", WS_VISIBLE, Rect(0, 0, 400, 300), nullptr, u"3"));
    test::Drain();
    CNewMenuBar* bar = frame.MenuBar();
    ASSERT_NE(bar, nullptr);
    auto hit = [&](QPoint at, int base) {
      return SendCtlMessage(&frame, WM_NCHITTEST, WPARAM(base),
                            LPARAM((at.x() & 0xFFFF) | ((at.y() & 0xFFFF) << 16)));
    };
    auto lit = [&]() -> int {
      for (int i = 0; i < frame.m_DefaultNewMenu.ItemDataCount(); ++i)
        if (bar->TrackedItem() && bar->TrackedItem() == frame.m_DefaultNewMenu.ItemDataAt(i)) return i;
      return -1;
    };
    // Over the first item, then the second.
    for (int item : {0, 1}) {
      EXPECT_EQ(hit(ItemCentre(bar, item), HTMENU), HTMENU);
      EXPECT_EQ(frame.m_menubarItemIndex, c.byHand ? item : -1);
      EXPECT_EQ(frame.m_TimerID, c.byHand ? CNewFrameCore::kFirstHoverTimerId : 0u);
      // Windows 95 draws the lit item plain.
      EXPECT_EQ(lit(), c.byHand && c.version != kWin95 ? item : -1);
    }
    // A menu opened from the keyboard: the lit item goes, and stays gone
    // while the menu is open.
    SendCtlMessage(&frame, WM_ENTERMENULOOP, 0, 0);
    EXPECT_EQ(frame.m_bInMenuLoop, 1);
    EXPECT_EQ(frame.m_menubarItemIndex, -1);
    EXPECT_EQ(frame.m_TimerID, 0u);
    EXPECT_EQ(lit(), -1);
    hit(ItemCentre(bar, 0), HTMENU);
    EXPECT_EQ(frame.m_menubarItemIndex, -1);
    SendCtlMessage(&frame, WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(frame.m_bInMenuLoop, 0);
    // Lit again, then the pointer elsewhere in the window.
    hit(ItemCentre(bar, 1), HTMENU);
    EXPECT_EQ(frame.m_menubarItemIndex, c.byHand ? 1 : -1);
    EXPECT_EQ(hit(frame.mapToGlobal(QPoint(200, 200)), 1), 1) << "the window's own answer";
    EXPECT_EQ(frame.m_menubarItemIndex, -1);
    EXPECT_EQ(frame.m_TimerID, 0u);
    EXPECT_EQ(lit(), -1);
    if (!c.byHand) continue;
    // The hover timer finds the pointer gone from the bar.
    hit(ItemCentre(bar, 0), HTMENU);
    ASSERT_NE(frame.m_TimerID, 0u);
    QCursor::setPos(frame.mapToGlobal(QPoint(300, 250)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.m_TimerID == 0; }, 1000));
    EXPECT_EQ(frame.m_menubarItemIndex, -1);
    EXPECT_EQ(lit(), -1);
  }
}

// The MDI child's system menu is the skinned one; its commands act on the
// child: maximise, restore, minimise, close.
TEST(SkinnedFrames, TheMdiChildsSkinnedSystemMenuActsOnIt) {
  test::StagedPack();
  CNewMDIFrameWnd frame;
  frame.setAttribute(Qt::WA_DontShowOnScreen);
  ASSERT_TRUE(frame.Create(nullptr, u"Frame", WS_VISIBLE, Rect(0, 0, 500, 360)));
  QPointer<CNewMDIChildWnd> child = new CNewMDIChildWnd;
  child->setWidget(new QLabel(QStringLiteral("child")));
  child->setAttribute(Qt::WA_DeleteOnClose);
  frame.MdiArea()->addSubWindow(child);
  child->resize(200, 150);
  child->show();
  test::Drain();
  auto choose = [&](Qt::Key key) {
    return test::ChooseInNextPopup(key, [&] {
      child->showSystemMenu();
      QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2500);
    });
  };
  const struct Step {
    Qt::Key key;
    std::function<bool()> done;
  } steps[] = {
      {Qt::Key_X, [&] { return child->isMaximized(); }},
      {Qt::Key_R, [&] { return !child->isMaximized() && !child->isMinimized(); }},
      {Qt::Key_N, [&] { return child->isMinimized(); }},
      {Qt::Key_C, [&] { return child.isNull(); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    ASSERT_FALSE(child.isNull());
    EXPECT_EQ(dynamic_cast<CNewMenuPopup*>(child->systemMenu())->Model(), child->GetSystemMenu());
    EXPECT_TRUE(choose(s.key));
    EXPECT_TRUE(QTest::qWaitFor(s.done, 1000));
  }
  EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());
}

// Pictures: a frame with the reader's own menu bar (menu 503) and an MDI
// child whose system menu is open, in English and Polish.
TEST(SkinnedFrames, PicturesOfAFrameWithTheReadersMenuAndAChildsSystemMenu) {
  test::StagedPack();
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE_LANG, language);
    CNewMDIFrameWnd frame;
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    ASSERT_TRUE(frame.Create(nullptr, u"Lectavo", WS_VISIBLE, Rect(0, 0, 560, 380), nullptr, u"503"));
    EXPECT_EQ(frame.MenuBar()->actions().size(), 7);
    auto* child = new CNewMDIChildWnd;
    auto* text = new QLabel(QStringLiteral("Ala ma kota."));
    text->setAutoFillBackground(true);
    child->setWidget(text);
    child->setWindowTitle(QStringLiteral("czytanka.txt"));
    frame.MdiArea()->addSubWindow(child);
    child->setGeometry(30, 20, 300, 200);
    child->show();
    test::Drain();
    child->showSystemMenu();
    test::Drain();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // The frame with the open menu drawn over it where it shows.
    QImage withMenu = frame.grab().toImage();
    {
      QPainter p(&withMenu);
      p.drawImage(frame.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab().toImage());
    }
    popup->close();
    test::Drain();
    EXPECT_TRUE(
        plat::test::SavePicture(withMenu, LECTAVO_SHOT_DIR "/frames/mdi_" + std::string(language) + ".png"));
  }
}
