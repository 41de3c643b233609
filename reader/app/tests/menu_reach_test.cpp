// Where the language packs' menus meet the main dialog: every item of the
// packs' menus (loaded as the reader loads them) has a handler in the
// dialog's command tables, every handler is reached from a menu, a key or a
// button or is listed as internal, and the packs agree on their menus.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "reader/controls/menu_store.h"
#include "reader/core/language_pack.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/reader_faces.h"
#include "reader/windows/start_page.h"

namespace {

constexpr const char* kLanguages[] = {"english", "polish", "romanian"};
constexpr int kListsMenuId = 542;

// The command ids of a menu and its submenus, depth first.
void CollectIds(ctl::HMENU menu, std::vector<unsigned>& ids) {
  for (int i = 0; i < ctl::GetMenuItemCount(menu); ++i) {
    if (ctl::HMENU sub = ctl::GetSubMenu(menu, i)) {
      CollectIds(sub, ids);
    } else if (const unsigned id = ctl::GetMenuItemID(menu, i); id != 0 && id != ctl::kNoMenuItem) {
      ids.push_back(id);
    }
  }
}

std::vector<unsigned> IdsIn(ctl::HMENU menu) {
  std::vector<unsigned> ids;
  if (menu) CollectIds(menu, ids);
  return ids;
}

// A menu's shape without its texts: ids, "-" for separators, submenus in brackets.
std::string ShapeOf(ctl::HMENU menu) {
  std::string out;
  for (int i = 0; i < ctl::GetMenuItemCount(menu); ++i) {
    if (i) out += ' ';
    if (ctl::HMENU sub = ctl::GetSubMenu(menu, i))
      out += "[" + ShapeOf(sub) + "]";
    else if (ctl::GetMenuState(menu, ctl::UINT(i), ctl::MF_BYPOSITION) & ctl::MF_SEPARATOR)
      out += "-";
    else
      out += std::to_string(ctl::GetMenuItemID(menu, i));
  }
  return out;
}

// Every item of every popup of a menu: a text, and "&" keys that differ
// within the popup. `where` names the popup in the messages.
void CheckTexts(ctl::HMENU menu, const std::string& where) {
  std::set<char16_t> keys;
  for (int i = 0; i < ctl::GetMenuItemCount(menu); ++i) {
    if (ctl::GetMenuState(menu, ctl::UINT(i), ctl::MF_BYPOSITION) & ctl::MF_SEPARATOR) continue;
    std::u16string text;
    ctl::GetMenuStringW(menu, ctl::UINT(i), text, ctl::MF_BYPOSITION);
    const std::string shown = plat::U16ToUtf8(text);
    EXPECT_FALSE(text.empty()) << where << ", item " << i << " has no text";
    const size_t amp = text.find(u'&');
    if (amp != std::u16string::npos && amp + 1 < text.size()) {
      const char16_t key = char16_t(std::towlower(wint_t(text[amp + 1])));
      EXPECT_TRUE(keys.insert(key).second)
          << where << ": \"" << shown << "\" takes the key of an item before it";
    }
    if (ctl::HMENU sub = ctl::GetSubMenu(menu, i)) CheckTexts(sub, where + " > " + shown);
  }
}

bool Has(const std::vector<unsigned>& ids, unsigned id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::set<unsigned> SetOf(const std::vector<unsigned>& ids) { return {ids.begin(), ids.end()}; }

// The menus of one staged pack, loaded through the language-pack loader.
struct PackMenus {
  explicit PackMenus(const char* language) : name(language) {
    pack = LanguagePack::Open(LECTAVO_STAGE "/lang", language);
    if (!pack) return;
    bar = ctl::LoadMenuResource(kMainMenuId, pack.get());
    lists = ctl::LoadMenuResource(kListsMenuId, pack.get());
    context = ctl::LoadMenuResource(kContextMenuId, pack.get());
  }
  ~PackMenus() {
    for (ctl::HMENU m : {bar, lists, context})
      if (m) ctl::DestroyMenu(m);
  }
  ctl::HMENU Context(int sub) const { return context ? ctl::GetSubMenu(context, sub) : nullptr; }
  std::string name;
  std::unique_ptr<LanguagePack> pack;
  ctl::HMENU bar = nullptr, lists = nullptr, context = nullptr;
};

// What the start page's buttons send to the main dialog (WM_COMMAND wParams).
std::vector<unsigned> StartPageCommands() {
  std::vector<unsigned> sent;
  CStartPageModel page([] { return 0; });
  StartPageHost host;
  host.sendCommand = [&](unsigned wParam) { sent.push_back(wParam); };
  host.popupsDisabled = [] { return false; };
  page.SetHost(host);
  for (const StartPageButton& b : page.Buttons())
    if (b.id.rfind(kStartPageTarget, 0) == 0) page.OnClick(b.id);
  return sent;
}

}  // namespace

// Each window's context menu is a sub-menu of menu 546 with the commands
// that window runs from it; the tray menu has its plug-ins' and recent
// documents' submenus where the reader fills them; the menu bar has the
// items that show the shortcuts' keys and those the dialog grays or checks.
TEST(MenuReach, EveryPackOffersTheNamedMenusWithTheirCommands) {
  const struct {
    const char* what;
    int sub;
    std::vector<unsigned> ids;
  } named[] = {
      {"the text's menu", kSubMenuText, {32836, 32844, 32837, 32838, 32839, 32840, 32841}},
      {"the bars' menu", kSubMenuBars, {32872, 32919, 32920, 32874, 32904}},
      {"a reading tab's menu", kSubMenuTab, {32929, 32930, 32931}},
      {"a popup's options", kSubMenuPopup, {32942, 33025, 32945}},
      {"a word's menu", kSubMenuWord, {33011, 33013}},
  };
  // Items of the menu bar: each command a shortcut shows its key at, and
  // each command whose item the dialog grays or checks.
  std::vector<unsigned> barIds = {32772, 32775, 32777, 32785, 32786, 32787, 32788, 32791,
                                  32792, 32801, 32836, 32837, 32838, 32839, 32840, 32841,
                                  32844, 32850, 32940, 32942, 32930, 32773};
  const HotKeyCommand* rows = GetHotKeyCommandTable();
  for (int r = 0; r < kHotKeyCommandCount; ++r)
    if (rows[r].menuCommand) barIds.push_back(rows[r].menuCommand);
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    PackMenus menus(language);
    ASSERT_TRUE(menus.pack);
    ASSERT_NE(menus.bar, nullptr) << "menu 503";
    ASSERT_NE(menus.context, nullptr) << "menu 546";
    ASSERT_EQ(ctl::GetMenuItemCount(menus.context), kContextSubMenuCount);
    for (const auto& n : named) {
      ASSERT_NE(menus.Context(n.sub), nullptr) << n.what;
      const std::vector<unsigned> ids = IdsIn(menus.Context(n.sub));
      for (unsigned id : n.ids) EXPECT_TRUE(Has(ids, id)) << n.what << " lacks " << id;
    }
    // The word's two items show the word.
    for (unsigned id : {33011u, 33013u}) {
      std::u16string text;
      ASSERT_TRUE(ctl::GetMenuStringW(menus.Context(kSubMenuWord), id, text, ctl::MF_BYCOMMAND));
      EXPECT_NE(text.find(u"%s"), std::u16string::npos) << id;
      EXPECT_EQ(text.find(u"%s"), text.rfind(u'%')) << id << ": one place for the word, nothing else";
    }
    // The tray menu's generated submenus, where the reader puts them.
    ctl::HMENU tray = menus.Context(kSubMenuTray);
    ASSERT_NE(tray, nullptr);
    EXPECT_NE(ctl::GetSubMenu(tray, kTraySubMenuPlugins), nullptr) << "the plug-ins' place";
    EXPECT_NE(ctl::GetSubMenu(tray, kTraySubMenuRecent), nullptr) << "the recent documents' place";
    const std::vector<unsigned> bar = IdsIn(menus.bar);
    for (unsigned id : barIds) EXPECT_TRUE(Has(bar, id)) << "the menu bar lacks " << id;
  }
}

TEST(MenuReach, EveryItemHasAHandlerAndEveryHandlerIsReachedOrListedAsInternal) {
  const std::set<unsigned> commands = SetOf(CKalemoHomeDlg::IdsOf(CKalemoHomeDlg::CommandTable()));
  const std::set<unsigned> shortcuts = SetOf(CKalemoHomeDlg::IdsOf(CKalemoHomeDlg::ShortcutTable()));
  const std::set<unsigned> tabCommands = SetOf(CKalemoHomeDlg::IdsOf(CKalemoHomeDlg::TabCommandTable()));
  const std::set<unsigned> rebarCommands = SetOf(CMainWindowModel::RebarCommands());
  std::map<unsigned, std::string> internal;
  for (const home::InternalCommand& c : home::kInternalCommands) internal[c.id] = c.why;

  // The keys: the shortcut table's rows and the packs' default table.
  std::set<unsigned> keys;
  const HotKeyCommand* rows = GetHotKeyCommandTable();
  for (int r = 0; r < kHotKeyCommandCount; ++r) keys.insert(rows[r].command);
  // The buttons: the two windows' and the start page's (one sends a
  // shortcut's command, as a key would).
  std::set<unsigned> buttons(std::begin(kButtonsBarCommands), std::end(kButtonsBarCommands));
  buttons.insert(std::begin(kAppletPlayerCommands), std::end(kAppletPlayerCommands));
  for (unsigned wParam : StartPageCommands()) {
    if ((wParam >> 16) == plat::kFromAccelerator)
      keys.insert(wParam & 0xFFFF);
    else
      buttons.insert(wParam);
  }

  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    PackMenus menus(language);
    ASSERT_TRUE(menus.pack && menus.bar);
    // Without the context menus the rest is still checked, so every command
    // they would have reached is named.
    EXPECT_NE(menus.context, nullptr) << "menu 546";
    for (const ctl::ACCEL& a : LoadAcceleratorResource(kDefaultAcceleratorTable, menus.pack.get()))
      keys.insert(a.cmd);

    // Menus whose commands go to the main dialog, and those with handlers of their own.
    std::set<unsigned> dialogMenus = SetOf(IdsIn(menus.bar));
    for (int sub : {kSubMenuText, kSubMenuTray, kSubMenuPopup, kSubMenuWord})
      for (unsigned id : IdsIn(menus.Context(sub))) dialogMenus.insert(id);
    const std::set<unsigned> rebarMenu = SetOf(IdsIn(menus.Context(kSubMenuBars)));
    const std::set<unsigned> tabMenu = SetOf(IdsIn(menus.Context(kSubMenuTab)));

    for (unsigned id : dialogMenus) EXPECT_TRUE(commands.count(id)) << "item " << id << " runs nothing";
    for (unsigned id : rebarMenu)
      EXPECT_TRUE(rebarCommands.count(id)) << "the bars' item " << id << " runs nothing";
    for (unsigned id : tabMenu)
      EXPECT_TRUE(tabCommands.count(id)) << "the tab's item " << id << " runs nothing";
    for (unsigned id : keys)
      EXPECT_TRUE(shortcuts.count(id) || commands.count(id))
          << "the key of command " << id << " runs nothing";
    for (unsigned id : buttons) EXPECT_TRUE(commands.count(id)) << "button " << id << " runs nothing";

    // A key's command arrives as an accelerator's: the shortcut table takes
    // it first, the command table when the shortcut table has no row.
    auto reached = [&](unsigned id) { return dialogMenus.count(id) || keys.count(id) || buttons.count(id); };
    for (unsigned id : commands) {
      if (internal.count(id)) {
        EXPECT_FALSE(reached(id)) << id << " is listed as internal but reached: " << internal[id];
        continue;
      }
      EXPECT_TRUE(reached(id)) << "command " << id << " is reached from no menu, key or button";
    }
    for (unsigned id : shortcuts) {
      if (internal.count(id)) {
        EXPECT_FALSE(keys.count(id)) << id << " is listed as internal but a key sends it: " << internal[id];
        continue;
      }
      EXPECT_TRUE(keys.count(id)) << "shortcut command " << id << " has no key";
    }
    for (unsigned id : rebarCommands) EXPECT_TRUE(rebarMenu.count(id)) << "the bars' command " << id;
    for (unsigned id : tabCommands) EXPECT_TRUE(tabMenu.count(id)) << "the tab's command " << id;
  }
  // Every internal entry names a command some table runs.
  for (const auto& [id, why] : internal)
    EXPECT_TRUE(commands.count(id) || shortcuts.count(id)) << id << ": " << why;
}

TEST(MenuReach, ThePacksShareTheirMenusShapesAndGiveEveryItemATextAndItsOwnKey) {
  std::map<int, std::string> english;
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    PackMenus menus(language);
    ASSERT_TRUE(menus.pack);
    const std::pair<int, ctl::HMENU> all[] = {
        {kMainMenuId, menus.bar}, {kListsMenuId, menus.lists}, {kContextMenuId, menus.context}};
    for (const auto& [id, menu] : all) {
      ASSERT_NE(menu, nullptr) << "menu " << id;
      const std::string shape = ShapeOf(menu);
      if (english.count(id))
        EXPECT_EQ(shape, english[id]) << "menu " << id << " differs from the English one";
      else
        english[id] = shape;
    }
    CheckTexts(menus.bar, std::string(language) + " menu bar");
    for (int sub = 0; sub < ctl::GetMenuItemCount(menus.context); ++sub)
      CheckTexts(menus.Context(sub), std::string(language) + " menu 546/" + std::to_string(sub));
  }
}
