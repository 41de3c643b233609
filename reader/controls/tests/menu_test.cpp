// The skinned menu's records, ids, item data, menu characters, theme
// selection and measuring rules, on menus of the menu store.
#include <gtest/gtest.h>

#include <string>

#include "platform/xml/xml_shape.h"
#include "reader/controls/menu_icons.h"
#include "reader/controls/menu_paint.h"
#include "reader/controls/menu_store.h"
#include "reader/controls/menu_theme.h"
#include "reader/controls/new_menu.h"
#include "reader/controls/sys_colors.h"
#include "reader/controls/tests/test_app.h"

using namespace ctl;

namespace {

// A menu bar "File | Edit" with a few commands, loaded into a CNewMenu.
constexpr char kFileEditBar[] = R"(<menus>
  <menu id="542">
    <popup text="&amp;File">
      <item id="101" text="&amp;Open...&#9;Ctrl+O"/>
      <item id="102" text="&amp;Save" grayed="1"/>
      <separator/>
      <popup text="&amp;Recent">
        <item id="201" text="one.txt"/>
        <item id="202" text="two.txt"/>
      </popup>
      <item id="103" text="E&amp;xit" default="1"/>
    </popup>
    <popup text="&amp;Edit">
      <item id="301" text="&amp;Copy" checked="1"/>
      <item id="302" text="Paste"/>
    </popup>
  </menu>
</menus>)";

struct LoadedMenu {
  CNewMenu bar;
  LoadedMenu() { EXPECT_TRUE(bar.LoadMenuFromHandle(LoadMenuFromXml(kFileEditBar, 542))); }
  CNewMenu* Sub(int pos) { return dynamic_cast<CNewMenu*>(bar.GetSubMenu(pos)); }
};

}  // namespace

TEST(SkinnedMenu, LoadingGivesEveryItemOneRecordAndOwnerDrawsIt) {
  LoadedMenu m;
  CNewMenu* file = m.Sub(0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m.bar.ItemDataCount(), 2);
  EXPECT_EQ(file->ItemDataCount(), 5);
  EXPECT_EQ(file->GetMenuItemCount(), 5);
  EXPECT_EQ(m.bar.m_bIsPopupMenu, 0);
  EXPECT_EQ(file->m_bIsPopupMenu, 1);
  EXPECT_EQ(file->m_hParent, m.bar.m_hMenu);
  for (int i = 0; i < file->GetMenuItemCount(); ++i) {
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfoW(file->m_hMenu, static_cast<UINT>(i), true, &info));
    EXPECT_TRUE(info.fType & MF_OWNERDRAW) << i;
    EXPECT_EQ(reinterpret_cast<CNewMenuItemData*>(info.dwItemData), file->ItemDataAt(i)) << i;
  }
  // Records: text without the accelerator for popups, ids, the popup's
  // handle as its id.
  EXPECT_EQ(file->ItemDataAt(0)->m_szMenuText, u"&Open...\tCtrl+O");
  EXPECT_EQ(file->ItemDataAt(0)->m_nID, 101u);
  EXPECT_TRUE(file->ItemDataAt(2)->m_nFlags & MF_SEPARATOR);
  EXPECT_EQ(file->ItemDataAt(3)->m_nID, reinterpret_cast<UINT_PTR>(GetSubMenu(file->m_hMenu, 3)));
  EXPECT_TRUE(file->ItemDataAt(3)->m_nFlags & MF_POPUP);
}

TEST(SkinnedMenu, ConversionFollowsItemsChangedBehindTheMenusBack) {
  LoadedMenu m;
  CNewMenu* edit = m.Sub(1);
  ASSERT_NE(edit, nullptr);
  CNewMenuItemData* paste = edit->ItemDataAt(1);
  // Removed through the store: the next conversion drops its record.
  ASSERT_TRUE(RemoveMenu(edit->m_hMenu, 0, MF_BYPOSITION));
  AppendMenuW(edit->m_hMenu, MF_STRING, 303, u"Again");
  AppendMenuW(edit->m_hMenu, MF_STRING, 303, u"Twice");
  edit->ConvertMenu();
  ASSERT_EQ(edit->ItemDataCount(), 3);
  EXPECT_EQ(edit->ItemDataAt(0), paste);  // recycled, not remade
  // Two items with one command keep records of their own.
  EXPECT_NE(edit->ItemDataAt(1), edit->ItemDataAt(2));
  EXPECT_EQ(edit->ItemDataAt(1)->m_szMenuText, u"Again");
  EXPECT_EQ(edit->ItemDataAt(2)->m_szMenuText, u"Twice");
}

TEST(SkinnedMenu, ItemDataBelongsToTheProgramAndIsFoundByPositionOrCommand) {
  LoadedMenu m;
  int payload = 7;
  // By command through the sub-menus, and by position.
  EXPECT_TRUE(m.bar.SetItemData(202, &payload, false));
  EXPECT_EQ(m.bar.GetItemData(202, false), &payload);
  CNewMenu* recent = dynamic_cast<CNewMenu*>(m.Sub(0)->GetSubMenu(3));
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->GetItemData(1, true), &payload);
  // Unknown items and data that is not one of the menu's records.
  EXPECT_FALSE(m.bar.SetItemData(999, &payload, false));
  EXPECT_EQ(m.bar.GetItemData(999, false), nullptr);
  EXPECT_EQ(recent->GetItemData(5, true), nullptr);
  MENUITEMINFOW foreign;
  foreign.fMask = MIIM_DATA;
  foreign.dwItemData = reinterpret_cast<ULONG_PTR>(&payload);
  SetMenuItemInfoW(recent->m_hMenu, 0, true, foreign);
  EXPECT_EQ(recent->GetItemData(0, true), nullptr);
}

TEST(SkinnedMenu, AppendInsertAndDeleteKeepRecordsAlignedWithPositions) {
  CNewMenu menu;
  ASSERT_TRUE(menu.Attach(CreatePopupMenu()));
  EXPECT_TRUE(menu.AppendMenuItem(MF_STRING, 10, u"Ten"));
  EXPECT_TRUE(menu.AppendMenuWithIcon(-1, nullptr, MF_BYPOSITION | MF_SEPARATOR, 0, -1));
  EXPECT_TRUE(menu.AppendMenuItem(MF_STRING, 30, u"Thirty"));
  EXPECT_TRUE(menu.AppendMenuWithIcon(1, u"Twenty", MF_BYPOSITION, 20, -1));
  CNewMenu* popup = menu.AppendPopup(u"More");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->AppendMenuItem(MF_STRING, 40, u"Forty"));
  const UINT ids[] = {10, 20, 0, 30};
  ASSERT_EQ(menu.GetMenuItemCount(), 5);
  ASSERT_EQ(menu.ItemDataCount(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(menu.ItemDataAt(i)->m_nID, ids[i]) << i;
  EXPECT_TRUE(menu.ItemDataAt(2)->m_nFlags & MF_SEPARATOR);
  std::u16string text;
  EXPECT_TRUE(menu.GetMenuText(40, text, MF_BYCOMMAND));
  EXPECT_EQ(text, u"Forty");
  EXPECT_FALSE(menu.GetMenuText(5, text, MF_BYPOSITION));
  EXPECT_TRUE(menu.SetMenuText(20, u"Zwanzig", MF_BYCOMMAND));
  EXPECT_TRUE(menu.GetMenuText(1, text, MF_BYPOSITION));
  EXPECT_EQ(text, u"Zwanzig");

  // Deleting the popup by position frees its menu object and its handle.
  const HMENU popupHandle = popup->m_hMenu;
  EXPECT_TRUE(menu.DeleteMenuItem(4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(popupHandle));
  EXPECT_TRUE(menu.DeleteMenuItem(20, MF_BYCOMMAND));
  EXPECT_EQ(menu.GetMenuItemCount(), 3);
  EXPECT_EQ(menu.ItemDataCount(), 3);
  EXPECT_EQ(menu.ItemDataAt(1)->m_nID, 0u);
  // Gray an item and keep it owner-drawn with its record.
  CNewMenuItemData* thirty = menu.ItemDataAt(2);
  EXPECT_TRUE(menu.ModifyMenuKeepData(30, MF_GRAYED));
  MENUITEMINFOW info;
  info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoW(menu.m_hMenu, 2, true, &info));
  EXPECT_TRUE(info.fState & MF_GRAYED);
  EXPECT_TRUE(info.fType & MF_OWNERDRAW);
  EXPECT_EQ(reinterpret_cast<CNewMenuItemData*>(info.dwItemData), thirty);
}

TEST(SkinnedMenu, RemovingACommandNoMenuHoldsFallsBackToTheSystemCall) {
  LoadedMenu m;
  EXPECT_FALSE(m.bar.RemoveMenuItem(4711, MF_BYCOMMAND));
  EXPECT_FALSE(m.bar.DeleteMenuItem(4711, MF_BYCOMMAND));
  EXPECT_FALSE(m.bar.DeleteMenuItem(9, MF_BYPOSITION));
  // A command deep in the tree is removed from the sub-menu that holds it.
  EXPECT_TRUE(m.bar.DeleteMenuItem(201, MF_BYCOMMAND));
  CNewMenu* recent = dynamic_cast<CNewMenu*>(m.Sub(0)->GetSubMenu(3));
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->GetMenuItemCount(), 1);
  EXPECT_EQ(recent->ItemDataCount(), 1);
  EXPECT_EQ(recent->ItemDataAt(0)->m_nID, 202u);
}

TEST(SkinnedMenu, MenuCharacterSearch) {
  LoadedMenu m;
  CNewMenu* file = m.Sub(0);
  struct Case {
    char16_t key;
    LRESULT expected;
  } cases[] = {
      {u'o', kMenuCharExecute + 0},  // "&Open"
      {u'O', kMenuCharExecute + 0},  // case-insensitive
      {u's', kMenuCharExecute + 1},  // "&Save", grayed or not
      {u'x', kMenuCharExecute + 4},  // "E&xit": the "&" need not be first
      {u'e', 0},                     // "E&xit" has no "&e"
      {u'q', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CNewMenu::OnMenuCharHook(c.key, 0, file), c.expected) << char(c.key);
  // Menus that are not skinned menus answer 0 (the caller's default).
  CMenu plain;
  plain.Attach(CreatePopupMenu());
  AppendMenuW(plain.m_hMenu, MF_STRING, 1, u"&Open");
  EXPECT_EQ(CNewMenu::OnMenuCharHook(u'o', 0, &plain), 0);
  plain.DestroyMenu();
}

TEST(SkinnedMenu, ShowTextWithAcceleratorTables) {
  AccelTable table;
  table.entries = {{FVIRTKEY | FCONTROL, 'O', 101},
                   {FVIRTKEY | FALT | FSHIFT, 0x73, 101},
                   {0, 'q', 101},
                   {FVIRTKEY, 0x74, 102}};
  struct Case {
    const char16_t* text;
    UINT flags;
    UINT_PTR id;
    const AccelTable* table;
    const char16_t* shown;
  } cases[] = {
      {u"&Open", 0, 101, &table, u"&Open\tCtrl+O, Alt+Shift+F4, q"},
      {u"&Open\tCtrl+O", 0, 101, &table, u"&Open\tCtrl+O"},  // a text with a tab stays
      {u"&Open\tCtrl+O", 0, 101, nullptr, u"&Open"},         // no table: cut at the tab
      {u"&Open\tCtrl+O", MF_POPUP, 101, &table, u"&Open"},   // popups: cut at the tab
      {u"&Open", 0, 101, kDefaultAccelTable, u"&Open"},      // a dialog has no default table
      {u"Reload", 0, 102, &table, u"Reload\tF5"},
      {u"Other", 0, 103, &table, u"Other"},
  };
  for (const Case& c : cases) {
    CNewMenuItemData d;
    d.m_szMenuText = c.text;
    d.m_nFlags = c.flags;
    d.m_nID = c.id;
    EXPECT_EQ(d.GetShowText(c.table), c.shown);
  }
  CNewMenuItemData d;
  d.m_szMenuText = u"Text";
  EXPECT_EQ(d.Dump(), u"MenuItem: Text");
}

TEST(MenuThemes, SelectionAnswersThePreviousCodeAndRefusesUnknownOnes) {
  SelectMenuTheme(13);
  EXPECT_EQ(SelectMenuTheme(2), 13);
  EXPECT_EQ(SelectMenuTheme(99), -1);
  EXPECT_EQ(CurrentMenuThemeCode(), 2);
  EXPECT_EQ(SelectMenuTheme(-1), -1);
  // Under Wine an even code becomes the next odd one.
  MenuSystem().wine = true;
  EXPECT_EQ(SelectMenuTheme(12), 2);
  EXPECT_EQ(CurrentMenuThemeCode(), 13);
  MenuSystem().wine = false;
  // Fourteen themes, in the order the module makes them.
  const std::vector<int> codes{6, 7, 0, 1, 2, 3, 12, 13, 8, 9, 10, 11, 4, 5};
  EXPECT_EQ(MenuThemeCodes(), codes);
  for (int code : codes) {
    SelectMenuTheme(code);
    EXPECT_EQ(CurrentMenuTheme()->HasOwnBorder(), code % 2 == 0) << code;
  }
  SelectMenuTheme(13);
}

TEST(MenuThemes, BackgroundBrushAndColourQueries) {
  ScopedSystemLook restore;
  SelectMenuTheme(13);
  const CNewBrush* b = GetMenuBackgroundBrush();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, 12);
  EXPECT_EQ(b->colour1, RGB(228, 234, 243));
  ctl::Display().highContrast = true;
  EXPECT_EQ(GetMenuBackgroundBrush()->kind, 2);
  EXPECT_EQ(GetSelectionColor(), GetSysColor(COLOR_HIGHLIGHT));
  ctl::Display().highContrast = false;
  SelectMenuTheme(0);
  EXPECT_EQ(GetMenuBackgroundBrush(), nullptr);
  SelectMenuTheme(13);
  // Selection: 70 % window + 30 % highlight with visual styles.
  EXPECT_EQ(GetSelectionColor(), Mix(GetSysColor(COLOR_WINDOW), 70, GetSysColor(COLOR_HIGHLIGHT)));
  ctl::Display().colourCount = 256;
  EXPECT_EQ(GetSelectionColor(), GetSysColor(COLOR_WINDOW));
  // Silver: background and strip from the two greys.
  const SilverColours s = SilverMenuColours();
  EXPECT_EQ(s.background, Mix(RGB(245, 245, 245), 86, RGB(215, 215, 229)));
  EXPECT_EQ(s.strip, Mix(RGB(215, 215, 229), 86, RGB(245, 245, 245)));
}

TEST(MenuThemes, ColourArithmetic) {
  EXPECT_EQ(Darken(128, RGB(200, 100, 0)), RGB(200 * 127 / 255, 100 * 127 / 255, 0));
  EXPECT_EQ(Lighten(110, RGB(100, 0, 255)), RGB(100 + 155 * 110 / 255, 110, 255));
  EXPECT_EQ(Blend(RGB(0, 0, 0), RGB(255, 255, 255), 220), RGB(219, 219, 219));  // 255 * 220 / 256
  EXPECT_EQ(Blend(RGB(1, 2, 3), CLR_NONE, 10), CLR_NONE);
  EXPECT_EQ(GlyphShadow(RGB(100, 200, 250)), RGB(70, 140, 213));  // (250 + 55) * 7 / 10
  EXPECT_TRUE(IsLight(RGB(200, 100, 100)));
  EXPECT_FALSE(IsLight(RGB(128, 128, 128)));
  EXPECT_EQ(VertexChannel(255), 65280);
  EXPECT_EQ(VertexChannel(0xEB), 0xEB * 65280 / 255);
}

TEST(MenuMeasuring, XpRules) {
  ScopedSystemLook restore;
  SelectMenuTheme(13);
  LoadedMenu m;
  CNewMenu* file = m.Sub(0);
  file->m_iconX = 16;
  file->m_iconY = 16;
  auto measure = [&](CNewMenu* menu, int pos) {
    MeasureItemStruct mis;
    CNewMenuItemData* d = menu->ItemDataAt(pos);
    mis.itemID = static_cast<UINT>(d->m_nID);
    mis.itemData = reinterpret_cast<ULONG_PTR>(d);
    menu->MeasureItem(&mis);
    return mis;
  };
  // 16-pixel icons with a menu bar 19 or more high: icon height + 7.
  for (int cyMenu : {19, 20, 24}) {
    SetSystemMetric(SM_CYMENU, cyMenu);
    EXPECT_EQ(measure(file, 0).itemHeight, 23) << cyMenu;
  }
  SetSystemMetric(SM_CYMENU, 30);
  EXPECT_EQ(measure(file, 0).itemHeight, 30);
  SetSystemMetric(SM_CYMENU, 20);
  const MeasureItemStruct sep = measure(file, 2);
  EXPECT_EQ(sep.itemWidth, 3);
  EXPECT_EQ(sep.itemHeight, 3);
  // An item opening a sub-menu is SM_CYMENU / 2 wider than a plain one with
  // the same text.
  ModifyMenuW(file->m_hMenu, 0, MF_BYPOSITION | MF_STRING, 101, u"Recent");
  file->ConvertMenu();
  file->ItemDataAt(0)->m_szMenuText = u"Recent";
  file->ItemDataAt(3)->m_szMenuText = u"Recent";
  EXPECT_EQ(measure(file, 3).itemWidth - measure(file, 0).itemWidth, 10);
  // Menu-bar items: as wide as the text, 6 less with an "&".
  CNewMenuItemData* fileTitle = m.bar.ItemDataAt(0);
  MeasureItemStruct bar;
  bar.itemID = static_cast<UINT>(fileTitle->m_nID);
  bar.itemData = reinterpret_cast<ULONG_PTR>(fileTitle);
  m.bar.MeasureItem(&bar);
  fileTitle->m_szMenuText = u"File";
  MeasureItemStruct plain = bar;
  m.bar.MeasureItem(&plain);
  EXPECT_EQ(plain.itemWidth - bar.itemWidth, 6);
  EXPECT_EQ(bar.itemHeight, 20);
}

TEST(MenuIcons, SharedListsAreCountedAndAttachFromTheLastCommand) {
  const LanguagePack* pack = test::StagedPack();
  ASSERT_NE(pack, nullptr);
  SelectMenuTheme(13);
  // 248: the menu icon strip, 16 x 16 cells; command 101 listed twice.
  const uint16_t description[] = {248, 16, 16, 101, 102, 101, 0};
  {
    LoadedMenu a, b;
    ASSERT_TRUE(a.bar.LoadToolBarIcons(description, RGB(192, 192, 192)));
    ASSERT_TRUE(b.bar.LoadToolBarIcons(description, RGB(192, 192, 192)));
    CNewMenuItemData* openA = a.Sub(0)->ItemDataAt(0);
    CNewMenuItemData* openB = b.Sub(0)->ItemDataAt(0);
    ASSERT_NE(openA->m_pMenuIcon, nullptr);
    EXPECT_EQ(openA->m_pMenuIcon, openB->m_pMenuIcon);
    EXPECT_EQ(openA->m_pMenuIcon->GetType(), 3);  // a PNG strip with theme 13
    // Two menus x two items (101, 102): four references.
    EXPECT_EQ(openA->m_pMenuIcon->m_dwRefCount, 4);
    // Attaching runs from the last command to the first: the first position
    // wins; FindIndex answers with the last one.
    EXPECT_EQ(openA->m_nMenuIconOffset, 0);
    EXPECT_EQ(openA->m_pMenuIcon->FindIndex(101), 6);
    EXPECT_EQ(a.Sub(0)->ItemDataAt(1)->m_nMenuIconOffset, 3);
    const size_t before = MenuIconLists().size();
    EXPECT_GE(before, 1u);
  }
  // The last item gone, the list is freed.
  for (CNewMenuIcons* list : MenuIconLists()) EXPECT_NE(list->m_resourceId, 248);

  // Another theme loads the same description as bitmaps.
  SelectMenuTheme(2);
  {
    LoadedMenu a;
    ASSERT_TRUE(a.bar.LoadToolBarIcons(description, RGB(192, 192, 192)));
    CNewMenuItemData* open = a.Sub(0)->ItemDataAt(0);
    ASSERT_NE(open->m_pMenuIcon, nullptr);
    EXPECT_EQ(open->m_pMenuIcon->GetType(), 1);
    // Three looks per command.
    EXPECT_EQ(open->m_pMenuIcon->ImageCount() % 3, 0);
  }
  SelectMenuTheme(13);
}

TEST(MenuIcons, BitmapListsRefuseAnotherSize) {
  CNewMenuBitmaps list;
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::red);
  QImage big(20, 20, QImage::Format_ARGB32);
  big.fill(Qt::blue);
  EXPECT_EQ(list.AddIcon(small, 5), 0);
  EXPECT_EQ(list.AddIcon(big, 6), -1);
  EXPECT_EQ(list.AddIcon(small, 7), 3);
  EXPECT_EQ(list.AddIcon(small, 5), 0);  // a listed command is replaced
  EXPECT_EQ(list.ImageCount(), 6);
}

// Menus are read with the nesting and attribute limits every XML document of
// the suite has: a menus.xml at the limits loads whole, one past either of
// them (or nested far past it, as a damaged or hostile file may be) is
// refused as a whole, with nothing left half-loaded and the stack intact.
TEST(MenuResources, NestingAndAttributesAreHeldToTheDocumentLimits) {
  // <menus><menu id="5"> and then `popups` nested popups, the innermost
  // holding one item with `attributes` attributes in all.
  auto document = [](int popups, int attributes) {
    std::string text = R"(<menus><menu id="5">)";
    text.reserve(text.size() + size_t(popups) * 30);
    for (int i = 0; i < popups; ++i) text += R"(<popup text="p">)";
    text += R"(<item id="77" text="deep")";
    for (int i = 2; i < attributes; ++i) text += " a" + std::to_string(i) + "=\"\"";
    text += "/>";
    for (int i = 0; i < popups; ++i) text += "</popup>";
    return text + "</menu></menus>";
  };
  // The root and the <menu> take two levels, the item one more.
  const int mostPopups = kMaxXmlNesting - 3;
  const struct Case {
    const char* what;
    int popups, attributes;
    bool loads;
  } cases[] = {
      {"nested to the limit", mostPopups, 2, true},
      {"one level past it", mostPopups + 1, 2, false},
      {"far past it", 200000, 2, false},
      {"attributes to the limit", 1, kMaxXmlAttributes, true},
      {"one attribute past it", 1, kMaxXmlAttributes + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HMENU menu = LoadMenuFromXml(document(c.popups, c.attributes), 5);
    EXPECT_EQ(menu != nullptr, c.loads);
    if (!menu) continue;
    // Down the chain of popups to the item.
    HMENU level = menu;
    int levels = 0;
    while (HMENU sub = GetSubMenu(level, 0)) {
      level = sub;
      ++levels;
    }
    EXPECT_EQ(levels, c.popups);
    EXPECT_EQ(GetMenuItemID(level, 0), 77u);
    DestroyMenu(menu);
  }
}
