// The main window's menu bar: menu 503 of each staged language pack, the
// recent documents and the plug-ins' submenus put into it, every item's
// command reaching the main dialog, and plug-in keys after the reader's own
// shortcuts. Pictures of the bar and of open menus (English and Polish) go
// to the shots folder, to be looked at.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <set>

#include "platform/messages.h"
#include "platform/text.h"
#include "reader/controls/tests/test_app.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/language.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_menu.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/main_menu.h"
#include "reader/windows/qt/main_window.h"

namespace {

constexpr unsigned WM_COMMAND = 0x0111;

std::u16string TextAt(const CNewMenu& menu, int position) {
  std::u16string text;
  menu.GetMenuText(ctl::UINT(position), text, ctl::MF_BYPOSITION);
  return text;
}

// "id text" of each item of a submenu, a nested submenu as "[caption: ...]".
std::string Describe(const CNewMenu& menu) {
  std::string out;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const ctl::UINT state = menu.GetMenuState(ctl::UINT(i), ctl::MF_BYPOSITION);
    std::string item;
    if (state & ctl::MF_SEPARATOR) {
      item = "---";
    } else if (state & ctl::MF_POPUP) {
      item = "[" + plat::U16ToUtf8(TextAt(menu, i)) + ": " +
             Describe(*dynamic_cast<const CNewMenu*>(menu.GetSubMenu(i))) + "]";
    } else {
      item = std::to_string(menu.GetMenuItemID(i)) + " " + plat::U16ToUtf8(TextAt(menu, i));
      if (state & ctl::MF_GRAYED) item += " (grayed)";
      if (state & ctl::MF_CHECKED) item += " (checked)";
    }
    out += (out.empty() ? "" : " | ") + item;
  }
  return out;
}

// The letters marked with "&" in the items of one popup (lower case).
void CheckMnemonics(const CNewMenu& menu, const std::string& where) {
  std::set<char16_t> seen;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const std::u16string text = TextAt(menu, i);
    const size_t amp = text.find(u'&');
    if (amp == std::u16string::npos || amp + 1 >= text.size()) continue;
    const char16_t letter = QChar(text[amp + 1]).toLower().unicode();
    EXPECT_TRUE(seen.insert(letter).second)
        << where << ": \"" << plat::U16ToUtf8(text) << "\" repeats the key of an item before it";
  }
}

// A plug-in list as the plug-in host keeps it in the in-memory document:
// each plug-in with actions (name, id, key "virtualKey,alt,shift,ctrl" or "").
struct PluginEntry {
  int id;
  const char16_t* name;
  std::vector<std::tuple<const char16_t*, int, std::string>> actions;
};

void WritePluginList(XmlConfig& memory, const std::vector<PluginEntry>& plugins) {
  XmlConfigElement root = memory.GetRoot();
  root.RemoveChild(u"pluginManager");
  XmlConfigElement list = root.GetElement(u"pluginManager", true);
  for (const PluginEntry& p : plugins) {
    XmlConfigElement plugin;
    list.AddChild(u"plugin", &plugin);
    plugin.SetInt(u"id", p.id);
    plugin.SetString(u"nameMenu", p.name);
    plugin.SetString(u"name", p.name);
    for (const auto& [name, actionId, key] : p.actions) {
      XmlConfigElement action, k;
      plugin.AddChild(u"action", &action);
      action.SetString(u"name", name);
      action.SetInt(u"id", actionId);
      if (key.empty()) continue;
      action.AddChild(u"key", &k);
      int values[4] = {0, 0, 0, 0};
      std::sscanf(key.c_str(), "%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3]);
      const char16_t* names[] = {u"virtualKey", u"alt", u"shift", u"ctrl"};
      for (int i = 0; i < 4; ++i) k.SetInt(names[i], values[i]);
    }
  }
}

// The plug-ins' menu model as the reader's text sources keep it: the real
// plug-in menu over a plug-in list (no plug-in manager: nothing is run).
struct PluginMenuModel {
  XmlConfig memory;
  CNewMenu menu;
  PluginMenu plugins;
  PluginMenuModel() {
    memory.Create(u"memory");
    menu.Attach(ctl::CreatePopupMenu());
    plugins.SetSources(&memory, nullptr);
    plugins.Attach(&menu, true);
  }
  void Set(const std::vector<PluginEntry>& list) {
    WritePluginList(memory, list);
    plugins.Rebuild();
  }
};

const std::vector<PluginEntry> kTwoPlugins = {
    {10, u"&Clock", {{u"&Say the time", 1, "75,0,0,1"}, {u"&Reminders...", 2, ""}}},
    {11, u"&News", {{u"&Read the news", 1, ""}}},
};

// The recent documents as the reader puts them in: a separator, then one
// item per document.
CMenuItemList RecentDocuments() {
  CMenuItemList recent;
  MenuItem separator;
  separator.separator = true;
  recent.InsertItem(-1, separator);
  MenuItem first, second;
  first.id = 40000;
  first.text = u"czytanka.rtf (12%) \"Ala ma kota ...\"";
  second.id = 40001;
  second.text = u"notes.txt (0%) \"Shopping ...\"";
  recent.InsertItem(-1, first);
  recent.InsertItem(-1, second);
  return recent;
}

CNewMenu* SubMenu(CNewMenu& menu, int position) { return dynamic_cast<CNewMenu*>(menu.GetSubMenu(position)); }

// The main window over a recording stand-in for the main dialog's window:
// every message it receives is kept.
struct ShownMainWindow {
  std::vector<std::pair<unsigned, plat::WPARAM>> received;
  plat::MsgWindow dialog{[this](plat::HWND, plat::UINT m, plat::WPARAM w, plat::LPARAM) -> plat::LRESULT {
    received.emplace_back(m, w);
    return 0;
  }};
  CMainWindowModel model;
  HotKeyManager hotKeys;
  PluginMenuModel plugins;
  std::vector<std::pair<uint8_t, uint16_t>> pluginKeys;
  // What the main dialog answers for each command: grayed ones, checked ones.
  std::set<unsigned> grayed, checked;
  std::unique_ptr<CMainWndDlg> window;

  ShownMainWindow() {
    const ctl::ACCEL own[] = {{ctl::FVIRTKEY | ctl::FCONTROL, 'O', 32879},
                              {ctl::FVIRTKEY, 0x74, 32884}};  // F5: play and stop
    hotKeys.LoadFromAccelEntries(own, 2);
    hotKeys.BuildAccelTable();
    plugins.Set(kTwoPlugins);
    ReaderWindowsContext context;
    context.dialog = dialog.hwnd();
    context.main = &model;
    context.hotKeys = &hotKeys;
    context.commandState = [this](unsigned id, bool* on) {
      *on = checked.count(id) > 0;
      return grayed.count(id) == 0;
    };
    context.translatePluginKey = [this](uint8_t flags, uint16_t key) {
      pluginKeys.emplace_back(flags, key);
      return plugins.plugins.CommandOfKey(flags, key) != 0;
    };
    window = std::make_unique<CMainWndDlg>(&model, context);
    window->resize(760, 460);
    window->SetPluginMenu(&plugins.menu);
    window->RebuildMenus();
  }
  // The commands the dialog received: the windows post them, so the posted
  // events and messages are delivered first.
  std::vector<unsigned> Commands() {
    ctl::test::Drain();
    plat::PumpWaitingMessages();
    std::vector<unsigned> ids;
    for (const auto& [m, w] : received)
      if (m == WM_COMMAND) ids.push_back(unsigned(w));
    received.clear();
    return ids;
  }
};

// Triggers every enabled item of the Qt menus under `menu`, depth first.
void TriggerAll(QMenu* menu, int* triggered) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (QMenu* sub = a->menu()) {
      TriggerAll(sub, triggered);
    } else if (a->isEnabled()) {
      a->trigger();
      ++*triggered;
    }
  }
}

void SaveShot(const QImage& image, const std::string& name) {
  const QString dir = QStringLiteral(LECTAVO_SHOT_DIR "/menus");
  QDir().mkpath(dir);
  ASSERT_TRUE(image.save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png")));
}

// The window with the menu bar's menu at `position` open (and, when
// `subPosition` >= 0, that menu's submenu open beside it), as one picture.
QImage WindowWithOpenMenu(CMainWndDlg& window, int position, int subPosition) {
  window.show();
  ctl::test::Drain();
  QImage picture(window.width() + 420, window.height() + 120, QImage::Format_ARGB32);
  picture.fill(QColor(58, 110, 165));
  QPainter p(&picture);
  p.drawImage(0, 0, window.grab().toImage());
  QMenuBar* bar = window.MenuBar();
  QAction* top = bar->actions().value(position);
  if (!top || !top->menu()) return picture;
  const QPoint at = bar->mapTo(&window, bar->actionGeometry(top).bottomLeft());
  QMenu* menu = top->menu();
  menu->popup(window.mapToGlobal(at));
  ctl::test::Drain();
  p.drawImage(at, menu->grab().toImage());
  if (subPosition >= 0) {
    QList<QAction*> items = menu->actions();
    if (subPosition < items.size() && items[subPosition]->menu()) {
      QMenu* sub = items[subPosition]->menu();
      const QRect r = menu->actionGeometry(items[subPosition]);
      const QPoint subAt = at + QPoint(menu->width() - 4, r.top());
      sub->popup(window.mapToGlobal(subAt));
      ctl::test::Drain();
      p.drawImage(subAt, sub->grab().toImage());
      sub->hide();
    }
  }
  menu->hide();
  ctl::test::Drain();
  return picture;
}

}  // namespace

TEST(MainMenu, EveryPackHasTheSameCommandsWithDistinctKeysAndEveryShortcutsItem) {
  ctl::test::StagedPack();
  std::vector<unsigned> english;
  for (const char* language : {"english", "polish", "romanian"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    CMainMenuModel menu;
    ASSERT_TRUE(menu.Load(false)) << "menu 503 of the " << language << " pack";
    ASSERT_EQ(menu.Menu().GetMenuItemCount(), 7);
    CheckMnemonics(menu.Menu(), std::string(language) + " menu bar");
    for (int i = 0; i < 7; ++i) {
      ASSERT_NE(SubMenu(menu.Menu(), i), nullptr) << "menu " << i;
      CheckMnemonics(*SubMenu(menu.Menu(), i), plat::U16ToUtf8(TextAt(menu.Menu(), i)));
    }
    std::vector<unsigned> ids = menu.CommandIds();
    std::vector<unsigned> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a command shown twice";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kMainCmdControlCenterUpdate), 0)
        << "no control center is installed";
    // Every command a shortcut can be shown for has its item, so the item
    // shows the user's key.
    const HotKeyCommand* rows = GetHotKeyCommandTable();
    for (int r = 0; r < kHotKeyCommandCount; ++r) {
      if (rows[r].menuCommand)
        EXPECT_EQ(std::count(ids.begin(), ids.end(), rows[r].menuCommand), 1)
            << plat::U16ToUtf8(rows[r].name);
    }
    if (english.empty())
      english = sorted;
    else
      EXPECT_EQ(sorted, english) << "a translated menu runs the same commands";

    CMainMenuModel withCenter;
    ASSERT_TRUE(withCenter.Load(true));
    const std::vector<unsigned> all = withCenter.CommandIds();
    EXPECT_EQ(std::count(all.begin(), all.end(), kMainCmdControlCenterUpdate), 1);
  }
}

TEST(MainMenu, RecentDocumentsAndPluginsFollowThePacksOwnItemsAndFollowTheirChanges) {
  ctl::test::StagedPack();
  CMainMenuModel menu;
  ASSERT_TRUE(menu.Load(false));
  const std::string bookmarksOwn = Describe(*SubMenu(menu.Menu(), kMainSubMenuRecent));
  PluginMenuModel plugins;
  plugins.Set(kTwoPlugins);
  const CMenuItemList recent = RecentDocuments();

  // Twice: a rebuild replaces what the one before put in.
  for (int round = 0; round < 2; ++round) menu.Rebuild(recent, &plugins.menu);
  EXPECT_EQ(
      Describe(*SubMenu(menu.Menu(), kMainSubMenuRecent)),
      bookmarksOwn +
          " | --- | 40000 czytanka.rtf (12%) \"Ala ma kota ...\" | 40001 notes.txt (0%) \"Shopping ...\"");
  EXPECT_EQ(Describe(*SubMenu(menu.Menu(), kMainSubMenuPlugins)),
            "[&Clock: 2024 Mute | 2025 &Say the time\tCtrl + K | 2026 &Reminders...] | "
            "[&News: 2027 Mute | 2028 &Read the news]");

  // A plug-in loses its actions, the other gets new command ids, and the
  // menu bar follows; the recent documents go too.
  plugins.Set({{11, u"&News", {{u"&Read the news", 1, ""}, {u"&Sources...", 2, ""}}}});
  menu.Rebuild(CMenuItemList(), &plugins.menu);
  EXPECT_EQ(Describe(*SubMenu(menu.Menu(), kMainSubMenuRecent)), bookmarksOwn);
  EXPECT_EQ(Describe(*SubMenu(menu.Menu(), kMainSubMenuPlugins)),
            "[&News: 2029 Mute | 2030 &Read the news | 2031 &Sources...]");

  // No plug-ins loaded: the menu says it has nothing, and runs nothing.
  menu.Rebuild(CMenuItemList(), nullptr);
  EXPECT_EQ(Describe(*SubMenu(menu.Menu(), kMainSubMenuPlugins)), "32797 (none) (grayed)");
}

TEST(MainMenu, CopiedItemsKeepTheirStateAndNestedSubmenus) {
  CNewMenu from, to;
  ASSERT_TRUE(from.Attach(ctl::CreatePopupMenu()));
  ASSERT_TRUE(to.Attach(ctl::CreatePopupMenu()));
  from.AppendMenuItem(ctl::MF_STRING | ctl::MF_CHECKED, 2024, u"Mute");
  from.AppendMenuItem(ctl::MF_STRING | ctl::MF_GRAYED, 2025, u"&Later\tAlt + L");
  from.AppendMenuItem(ctl::MF_SEPARATOR, 0, nullptr);
  CNewMenu* inner = from.AppendPopup(u"&More");
  ASSERT_NE(inner, nullptr);
  inner->AppendMenuItem(ctl::MF_STRING, 2026, u"Deep");
  CopyMenuItems(from, &to);
  EXPECT_EQ(Describe(to), Describe(from));
  EXPECT_EQ(Describe(to), "2024 Mute (checked) | 2025 &Later\tAlt + L (grayed) | --- | [&More: 2026 Deep]");
}

TEST(MainWindowMenuBar, EveryItemSendsItsCommandToTheMainDialog) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  ctl::CNewMenuBar* bar = shown.window->MenuBar();
  ASSERT_NE(bar, nullptr) << "the window shows menu 503";
  ASSERT_EQ(bar->actions().size(), 7);
  shown.Commands();
  int triggered = 0;
  for (QAction* top : bar->actions())
    if (top->menu()) TriggerAll(top->menu(), &triggered);
  std::vector<unsigned> sent = shown.Commands();
  std::vector<unsigned> items = shown.window->MenuModel().CommandIds();
  ASSERT_EQ(int(items.size()), triggered);
  EXPECT_EQ(sent, items) << "each item once, in menu order";
  // The plug-ins' items are among them, under the plug-ins' menu.
  for (unsigned id : {2024u, 2025u, 2026u, 2027u, 2028u})
    EXPECT_EQ(std::count(sent.begin(), sent.end(), id), 1) << id;
}

TEST(MainWindowMenuBar, PluginMenusChangeWithTheirModelAndShortcutsShowTheUsersKeys) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  CNewMenu& menu = shown.window->Menu();
  // The File menu's open item shows the user's key for opening.
  CNewMenu* file = SubMenu(menu, 0);
  ASSERT_NE(file, nullptr);
  int openAt = -1;
  for (int i = 0; i < file->GetMenuItemCount(); ++i)
    if (file->GetMenuItemID(i) == 32771) openAt = i;
  ASSERT_GE(openAt, 0);
  EXPECT_EQ(TextAt(*file, openAt), u"&Open...\tCtrl + O");

  // Message 1048's road: the plug-in list changed, the menu model was
  // rebuilt and handed to the window, which builds its menus again once
  // the reader is done.
  shown.plugins.Set({{12, u"&Mail", {{u"&Check now", 1, ""}}}});
  shown.window->SetPluginMenu(&shown.plugins.menu);
  shown.model.MenusChanged();
  ctl::test::Drain();
  EXPECT_EQ(Describe(*SubMenu(menu, kMainSubMenuPlugins)), "[&Mail: 2029 Mute | 2030 &Check now]");
  QAction* pluginsAction = shown.window->MenuBar()->actions().value(kMainSubMenuPlugins);
  ASSERT_TRUE(pluginsAction && pluginsAction->menu());
  const QList<QAction*> shownItems = pluginsAction->menu()->actions();
  ASSERT_EQ(shownItems.size(), 1);
  ASSERT_TRUE(shownItems[0]->menu());
  EXPECT_EQ(shownItems[0]->menu()->actions().size(), 2) << "the bar shows the new submenu";
}

TEST(MainWindowMenuBar, PluginKeysRunAfterTheReadersOwnShortcuts) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<unsigned> commands;  // WM_COMMAND wParams at the dialog
    size_t pluginAsks;               // keys handed to the plug-ins
  } cases[] = {
      {Qt::Key_O, Qt::ControlModifier, {32879u | (1u << 16)}, 0},  // the reader's own key
      {Qt::Key_F5, Qt::NoModifier, {32884u | (1u << 16)}, 0},
      {Qt::Key_K, Qt::ControlModifier, {}, 1},  // the clock plug-in's key
      {Qt::Key_J, Qt::ControlModifier, {}, 1},  // nobody's key: asked, not run
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    shown.pluginKeys.clear();
    shown.Commands();
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QApplication::sendEvent(shown.window.get(), &press);
    EXPECT_EQ(shown.Commands(), c.commands);
    ASSERT_EQ(shown.pluginKeys.size(), c.pluginAsks);
    if (c.pluginAsks) {
      EXPECT_EQ(shown.pluginKeys[0].second, uint16_t(c.key == Qt::Key_K ? 'K' : 'J'));
      EXPECT_EQ(shown.pluginKeys[0].first, uint8_t(ctl::FVIRTKEY | ctl::FCONTROL));
    }
  }
}

TEST(MainMenu, ItemsAreGrayedAndCheckedAsTheDialogAnswers) {
  ctl::test::StagedPack();
  CMainMenuModel menu;
  ASSERT_TRUE(menu.Load(false));
  menu.Rebuild(CMenuItemList(), nullptr);  // the plug-ins' menu says "(none)"
  std::set<unsigned> grayed = {32836, 32844, 32839}, checked = {32942};
  auto state = [&](unsigned id, bool* on) {
    *on = checked.count(id) > 0;
    return grayed.count(id) == 0;
  };
  for (int i = 0; i < menu.Menu().GetMenuItemCount(); ++i)
    CMainMenuModel::ApplyCommandStates(SubMenu(menu.Menu(), i), state);
  auto flagsOf = [&](unsigned id) {
    ctl::HMENU owner = nullptr;
    int position = -1;
    EXPECT_TRUE(ctl::FindMenuItem(menu.Menu().m_hMenu, id, &owner, &position)) << id;
    return ctl::GetMenuState(owner, ctl::UINT(position), ctl::MF_BYPOSITION);
  };
  for (unsigned id : menu.CommandIds()) {
    SCOPED_TRACE(id);
    const bool shouldGray = grayed.count(id) || id == kMainCmdNoAction;
    EXPECT_EQ((flagsOf(id) & ctl::MF_GRAYED) != 0, shouldGray);
    EXPECT_EQ((flagsOf(id) & ctl::MF_CHECKED) != 0, checked.count(id) > 0);
  }
  // The answers change: the items follow, the "(none)" item stays grayed.
  grayed.clear();
  checked.clear();
  CMainMenuModel::ApplyCommandStates(SubMenu(menu.Menu(), 1), state);
  CMainMenuModel::ApplyCommandStates(SubMenu(menu.Menu(), 5), state);
  CMainMenuModel::ApplyCommandStates(SubMenu(menu.Menu(), kMainSubMenuPlugins), state);
  EXPECT_EQ(flagsOf(32836) & ctl::MF_GRAYED, 0u);
  EXPECT_EQ(flagsOf(32942) & ctl::MF_CHECKED, 0u);
  EXPECT_NE(flagsOf(kMainCmdNoAction) & ctl::MF_GRAYED, 0u);
}

TEST(MainWindowMenuBar, AMenuShowsItsItemsAsTheDialogAnswersWhenItOpens) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  shown.window->show();
  ctl::test::Drain();
  QMenu* edit = shown.window->MenuBar()->actions().value(1)->menu();
  ASSERT_NE(edit, nullptr);
  auto actionOf = [&](const char* text) -> QAction* {
    for (QAction* a : edit->actions())
      if (a->text().startsWith(QString::fromUtf8(text))) return a;
    return nullptr;
  };
  for (int round = 0; round < 2; ++round) {
    // Undo cannot run, then it can.
    shown.grayed = round == 0 ? std::set<unsigned>{32836} : std::set<unsigned>{};
    edit->popup(shown.window->mapToGlobal(QPoint(40, 40)));
    ctl::test::Drain();
    ASSERT_NE(actionOf("&Undo"), nullptr);
    EXPECT_EQ(actionOf("&Undo")->isEnabled(), round == 1);
    EXPECT_TRUE(actionOf("&Redo")->isEnabled());
    if (round == 0) SaveShot(edit->grab().toImage(), "english_edit_undo_grayed");
    edit->hide();
    ctl::test::Drain();
  }
  shown.window->hide();
}

TEST(MainWindowMenuBar, PicturesOfTheBarAndOpenMenusInEnglishAndPolish) {
  ctl::test::StagedPack();
  for (const char* language : {"english", "polish"}) {
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    ShownMainWindow shown;
    // The recent documents, put in item by item as the reader does.
    const CMenuItemList recent = RecentDocuments();
    for (int i = 0; i < recent.GetItemCount(); ++i)
      shown.model.RecentMenu().InsertItem(-1, *recent.ItemAt(i));
    ctl::test::Drain();
    const std::string l = language;
    SaveShot(shown.window->grab().toImage(), l + "_menu_bar");
    SaveShot(WindowWithOpenMenu(*shown.window, kMainSubMenuRecent, -1), l + "_bookmarks");
    SaveShot(WindowWithOpenMenu(*shown.window, 0, -1), l + "_file");
    SaveShot(WindowWithOpenMenu(*shown.window, 1, -1), l + "_edit");
    SaveShot(WindowWithOpenMenu(*shown.window, 3, -1), l + "_reading");
    SaveShot(WindowWithOpenMenu(*shown.window, kMainSubMenuPlugins, 0), l + "_plugins");
    SaveShot(WindowWithOpenMenu(*shown.window, 5, -1), l + "_tools");
    SaveShot(WindowWithOpenMenu(*shown.window, 6, -1), l + "_help");
    shown.window->hide();
  }
}
