// The reader's menus as windows show them: the main window's menu bar (menu
// 503 of each staged language pack, the recent documents and the plug-ins'
// submenus put into it, every item's command reaching the main dialog,
// plug-in keys after the reader's own shortcuts), and the context menus of
// menu 546 opened the way the user opens them (the tray icon, the compact
// window's menu button, the reading text, the bars, a tab, a popup's
// options) with their items grayed, checked and labelled and the chosen
// command reaching the main dialog. Pictures of the bar and of the open
// menus (English and Polish) go to the shots folder, to be looked at.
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
#include "platform/testing/shots.h"
#include "platform/text.h"
#include "reader/controls/tests/test_app.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/testing/language.h"
#include "reader/core/xml_config.h"
#include "reader/sources/plugin_menu.h"
#include "reader/windows/dialogs/tests/shown_menu.h"
#include "reader/windows/hot_keys.h"
#include "reader/windows/qt/compact_window.h"
#include "reader/windows/qt/main_menu.h"
#include "reader/windows/qt/main_window.h"
#include "reader/windows/qt/panel_view.h"
#include "reader/windows/qt/popup_windows.h"
#include "reader/windows/qt/tabs_view.h"
#include "reader/windows/qt/text_view.h"

namespace {

using plat::WM_COMMAND;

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

// The same for a list of items as the reader's logic keeps them.
std::string Describe(const IMenuItems& menu) {
  std::string out;
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    const MenuItem* m = menu.ItemAt(i);
    std::string item;
    if (m->separator) {
      item = "---";
    } else if (m->submenu) {
      item = "[" + plat::U16ToUtf8(m->text) + ": " + Describe(*m->submenu) + "]";
    } else {
      item = std::to_string(m->id) + " " + plat::U16ToUtf8(m->text);
      if (m->grayed) item += " (grayed)";
      if (m->checked) item += " (checked)";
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
  CMenuItemList menu;
  PluginMenu plugins;
  PluginMenuModel() {
    memory.Create(u"memory");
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
  std::vector<plat::LPARAM> receivedL;
  plat::MsgWindow dialog{[this](plat::HWND, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    received.emplace_back(m, w);
    receivedL.push_back(l);
    return 0;
  }};
  CMainWindowModel model;
  CAppletModel appletModel;
  ReaderWindowsContext context;
  HotKeyManager hotKeys;
  PluginMenuModel plugins;
  std::vector<std::pair<uint8_t, uint16_t>> pluginKeys;
  // What the main dialog answers for each command: grayed ones, checked ones.
  std::set<unsigned> grayed, checked;
  std::unique_ptr<CMainWndDlg> window;

  ShownMainWindow() {
    const ctl::ACCEL own[] = {{ctl::FVIRTKEY | ctl::FCONTROL, 'O', 32879},
                              {ctl::FVIRTKEY, 0x74, 32884},               // F5: play and stop
                              {ctl::FVIRTKEY | ctl::FALT, 0x26, 32880}};  // Alt + Up: previous paragraph
    hotKeys.LoadFromAccelEntries(own, 3);
    hotKeys.BuildAccelTable();
    plugins.Set(kTwoPlugins);
    context.dialog = dialog.hwnd();
    context.main = &model;
    context.applet = &appletModel;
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
    receivedL.clear();
    return ids;
  }
  // The compact window beside it, shown, with the same plug-ins.
  CKHAppletDlg& Compact() {
    if (!compact) {
      compact = std::make_unique<CKHAppletDlg>(&appletModel, context);
      compact->SetPluginMenu(&plugins.menu);
      appletModel.Show(FaceShow::Normal);
      EXPECT_TRUE(QTest::qWaitForWindowExposed(compact.get()));
    }
    return *compact;
  }
  void Show() {
    model.Show(FaceShow::Normal);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The recent documents, put in item by item as the reader does.
  void PutRecentDocuments() {
    const CMenuItemList recent = RecentDocuments();
    for (int i = 0; i < recent.GetItemCount(); ++i) model.RecentMenu().InsertItem(-1, *recent.ItemAt(i));
    ctl::test::Drain();
  }
  // The user's ways to the context menus.
  void RightClickTrayIcon() { Q_EMIT window->TrayIcon()->activated(QSystemTrayIcon::Context); }
  void ClickCompactMenuButton() {
    CToolButton* button = Compact().MenuButton();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  }
  void RightClickTab(int tab) {
    CRichEditTabCtrl* tabs = window->TabCtrl();
    const ctl::Rect r = tabs->GetItemRect(tab);
    menutest::RightClick(tabs, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  std::unique_ptr<CKHAppletDlg> compact;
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
  ASSERT_TRUE(image.save(dir + QLatin1Char('/') + QString::fromStdString(name + plat::test::ScaleSuffix()) +
                         QStringLiteral(".png")));
}

// The colours of a picture's rectangle: a painted menu has its face, its
// frame and the letters of its items.
int ColoursIn(const QImage& picture, const QRect& r) {
  std::set<QRgb> colours;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) colours.insert(picture.pixel(x, y));
  return int(colours.size());
}

// The window with the menu bar's menu at `position` open (and, when
// `subPosition` >= 0, that menu's submenu open beside it), as one picture.
// What the open menus show while the picture is taken goes to `shown`, and
// where they are in the picture's pixels to `drawn`. The picture has the
// screen's pixels (twice the window's units each way at 200 %), as the
// window and its menus are grabbed.
QImage WindowWithOpenMenu(CMainWndDlg& window, int position, int subPosition, menutest::ShownMenu* shown,
                          std::vector<QRect>* drawn) {
  window.show();
  ctl::test::Drain();
  const qreal ratio = window.devicePixelRatio();
  QImage picture(QSize(window.width() + 420, window.height() + 120) * ratio, QImage::Format_ARGB32);
  picture.setDevicePixelRatio(ratio);
  picture.fill(QColor(58, 110, 165));
  auto inPixels = [ratio](QPoint at, const QImage& grabbed) {
    return QRect((QPointF(at) * ratio).toPoint(), grabbed.size());
  };
  QPainter p(&picture);
  p.drawImage(0, 0, window.grab().toImage());
  QMenuBar* bar = window.MenuBar();
  QAction* top = bar->actions().value(position);
  if (!top || !top->menu()) return picture;
  const QPoint at = bar->mapTo(&window, bar->actionGeometry(top).bottomLeft());
  QMenu* menu = top->menu();
  menu->popup(window.mapToGlobal(at));
  ctl::test::Drain();
  QAction* chosen = nullptr;
  menutest::RecordItems(menu, 0, 0, *shown, chosen);
  const QImage menuPicture = menu->grab().toImage();
  p.drawImage(at, menuPicture);
  drawn->push_back(inPixels(at, menuPicture));
  if (subPosition >= 0) {
    QList<QAction*> items = menu->actions();
    if (subPosition < items.size() && items[subPosition]->menu()) {
      QMenu* sub = items[subPosition]->menu();
      const QRect r = menu->actionGeometry(items[subPosition]);
      const QPoint subAt = at + QPoint(menu->width() - 4, r.top());
      sub->popup(window.mapToGlobal(subAt));
      ctl::test::Drain();
      const QImage subPicture = sub->grab().toImage();
      p.drawImage(subAt, subPicture);
      drawn->push_back(inPixels(subAt, subPicture));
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
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kCmdControlCenter), 0) << "no control center is installed";
    // Every command a shortcut can be shown for has its item, so the item
    // shows the user's key.
    const HotKeyCommand* rows = GetHotKeyCommandTable();
    for (int r = 0; r < kHotKeyCommandCount; ++r) {
      if (rows[r].menuCommand) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), rows[r].menuCommand), 1)
            << plat::U16ToUtf8(rows[r].name);
      }
    }
    if (english.empty())
      english = sorted;
    else
      EXPECT_EQ(sorted, english) << "a translated menu runs the same commands";

    CMainMenuModel withCenter;
    ASSERT_TRUE(withCenter.Load(true));
    const std::vector<unsigned> all = withCenter.CommandIds();
    EXPECT_EQ(std::count(all.begin(), all.end(), kCmdControlCenter), 1);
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
  CMenuItemList from;
  CNewMenu to;
  ASSERT_TRUE(to.Attach(ctl::CreatePopupMenu()));
  MenuItem mute;
  mute.id = 2024;
  mute.text = u"Mute";
  mute.checked = true;
  from.InsertItem(-1, mute);
  MenuItem later;
  later.id = 2025;
  later.text = u"&Later\tAlt + L";
  later.grayed = true;
  from.InsertItem(-1, later);
  MenuItem separator;
  separator.separator = true;
  from.InsertItem(-1, separator);
  CMenuItemList* inner = from.AppendSubmenu(u"&More");
  ASSERT_NE(inner, nullptr);
  MenuItem deep;
  deep.id = 2026;
  deep.text = u"Deep";
  inner->InsertItem(-1, deep);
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
    const bool shouldGray = grayed.count(id) || id == kCmdNoAction;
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
  EXPECT_NE(flagsOf(kCmdNoAction) & ctl::MF_GRAYED, 0u);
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

// Each picture shows what the user would see: the bar in the pack's
// language, each menu open with the pack's items, the recent documents and
// the plug-ins put in, items grayed and checked as the dialog answers and
// the user's keys beside them; and the menus are painted into the picture.
TEST(MainWindowMenuBar, PicturesOfTheBarAndOpenMenusInEnglishAndPolish) {
  ctl::test::StagedPack();
  struct Shown {
    unsigned id;
    const char16_t* text;
    bool enabled, checked;
  };
  struct Language {
    const char* name;
    std::vector<std::string> bar;
    // The items each menu must show, by the bar's position; the previous
    // paragraph's key is named in the pack's words.
    Shown open, undo, read, previous, popupsOff, recent, plugin, help;
  } languages[] = {
      {"english",
       {"&File", "&Edit", "&Bookmarks", "&Reading", "&Plug-ins", "&Tools", "&Help"},
       {32771, u"&Open...\tCtrl + O", true, false},
       {32836, u"&Undo\tCtrl + Z", false, false},
       {32788, u"&Read / Stop\tF5", true, false},
       {32786, u"Previous p&aragraph\tAlt + Up", true, false},
       {32942, u"Turn &popups off", true, true},
       {40001, u"notes.txt (0%) \"Shopping ...\"", true, false},
       {2025, u"&Say the time\tCtrl + K", true, false},
       {32798, u"&Help", true, false}},
      {"polish",
       {"&Plik", "&Edycja", "&Zak\u0142adki", "&Czytanie", "&Wtyczki", "&Narz\u0119dzia", "P&omoc"},
       {32771, u"&Otw\u00f3rz...\tCtrl + O", true, false},
       {32836, u"&Cofnij\tCtrl + Z", false, false},
       {32788, u"&Czytaj / zatrzymaj\tF5", true, false},
       {32786, u"Poprzedni &akapit\tAlt + Strza\u0142ka w g\u00f3r\u0119", true, false},
       {32942, u"&Wy\u0142\u0105cz powiadomienia", true, true},
       {40001, u"notes.txt (0%) \"Shopping ...\"", true, false},
       {2025, u"&Say the time\tCtrl + K", true, false},
       {32798, u"&Pomoc", true, false}},
  };
  for (const Language& l : languages) {
    SCOPED_TRACE(l.name);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", l.name);
    ASSERT_TRUE(pack.ok());
    ShownMainWindow shown;
    shown.PutRecentDocuments();
    shown.grayed = {32836};
    shown.checked = {32942};
    const std::string name = l.name;
    std::vector<std::string> bar;
    for (QAction* a : shown.window->MenuBar()->actions()) bar.push_back(a->text().toStdString());
    EXPECT_EQ(bar, l.bar);
    SaveShot(shown.window->grab().toImage(), name + "_menu_bar");
    const struct {
      const char* picture;
      int position, subPosition;
      std::vector<Shown> items;  // items the open menu shows
      int depth;                 // in the menu (0) or in its submenu (1)
    } menus[] = {
        {"_bookmarks", kMainSubMenuRecent, -1, {l.recent}, 0},
        {"_file", 0, -1, {l.open}, 0},
        {"_edit", 1, -1, {l.undo}, 0},
        {"_reading", 3, -1, {l.read, l.previous}, 0},
        {"_plugins", kMainSubMenuPlugins, 0, {l.plugin}, 1},
        {"_tools", 5, -1, {l.popupsOff}, 0},
        {"_help", 6, -1, {l.help}, 0},
    };
    for (const auto& m : menus) {
      SCOPED_TRACE(m.picture);
      menutest::ShownMenu open;
      std::vector<QRect> drawn;
      const QImage picture = WindowWithOpenMenu(*shown.window, m.position, m.subPosition, &open, &drawn);
      SaveShot(picture, name + m.picture);
      for (const Shown& want : m.items) {
        const menutest::ShownItem* item = open.Find(want.id);
        ASSERT_NE(item, nullptr) << want.id;
        EXPECT_EQ(plat::U16ToUtf8(item->text), plat::U16ToUtf8(want.text));
        EXPECT_EQ(item->enabled, want.enabled);
        EXPECT_EQ(item->checked, want.checked);
        EXPECT_EQ(item->depth, m.depth);
      }
      // Every other item of the menu can run, none is checked.
      for (const menutest::ShownItem& other : open.items) {
        if (other.id == m.items[0].id) continue;
        EXPECT_TRUE(other.enabled || other.id == kCmdNoAction) << other.id;
        EXPECT_FALSE(other.checked) << other.id;
      }
      ASSERT_EQ(drawn.size(), m.subPosition < 0 ? 1u : 2u) << "the menu (and its submenu) opened";
      for (const QRect& r : drawn) {
        EXPECT_TRUE(picture.rect().contains(r));
        EXPECT_GT(ColoursIn(picture, r), 3) << "a menu painted with its items, not a blank";
      }
    }
    shown.window->hide();
  }
}

namespace {

// The item of a command in what a menu showed (null when it showed none).
const menutest::ShownItem* Item(const menutest::ShownMenu& shown, unsigned id) { return shown.Find(id); }

// The open popup's picture with its `nth` submenu (counting from 0) opened
// beside it.
QImage WithSubmenu(QMenu* popup, int nth) {
  QMenu* sub = nullptr;
  QRect at;
  int seen = 0;
  for (QAction* a : popup->actions())
    if (a->menu() && seen++ == nth) {
      sub = a->menu();
      at = popup->actionGeometry(a);
    }
  const QImage main = popup->grab().toImage();
  if (!sub) return main;
  sub->popup(popup->mapToGlobal(QPoint(popup->width() - 4, at.top())));
  ctl::test::Drain();
  const QImage side = sub->grab().toImage();
  sub->hide();
  QImage both(main.width() + side.width() - 4, std::max(main.height(), at.top() + side.height()),
              QImage::Format_ARGB32);
  both.fill(QColor(58, 110, 165));
  QPainter p(&both);
  p.drawImage(0, 0, main);
  p.drawImage(main.width() - 4, at.top(), side);
  return both;
}

std::string ShotPath(const std::string& name) { return LECTAVO_SHOT_DIR "/menus/" + name + ".png"; }

// A text view's point over character `position` (viewport coordinates).
QPoint PointOf(CTextSelRichEdit* view, int position) {
  QTextCursor c(view->document());
  c.setPosition(position);
  return view->cursorRect(c).center() + QPoint(2, 0);
}

}  // namespace

TEST(ContextMenus, TheTrayMenuOpensFromTheIconAndTheCompactWindowWithPluginsAndRecentDocuments) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  shown.PutRecentDocuments();
  shown.checked = {32942};
  shown.grayed = {1015};
  shown.Commands();

  // The tray icon's context click.
  const menutest::ShownMenu fromIcon = menutest::ChooseInMenu([&] { shown.RightClickTrayIcon(); }, 40001);
  ASSERT_TRUE(fromIcon.opened);
  for (unsigned id :
       {32771u, 32803u, 32788u, 32936u, 33033u, 32951u, 33025u, 33021u, 32773u, 32798u, 32776u}) {
    ASSERT_NE(Item(fromIcon, id), nullptr) << id;
    EXPECT_EQ(Item(fromIcon, id)->depth, 0) << id;
  }
  // The plug-ins' submenus (each plug-in its own) and the recent documents.
  for (unsigned id : {2024u, 2025u, 2026u, 2027u, 2028u}) {
    ASSERT_NE(Item(fromIcon, id), nullptr) << id;
    EXPECT_EQ(Item(fromIcon, id)->depth, 2) << id;
  }
  ASSERT_NE(Item(fromIcon, 40001), nullptr);
  EXPECT_EQ(Item(fromIcon, 40001)->depth, 1);
  EXPECT_EQ(Item(fromIcon, 40001)->text, u"notes.txt (0%) \"Shopping ...\"");
  // Grayed, checked and labelled as the dialog and the shortcuts say.
  EXPECT_FALSE(Item(fromIcon, 1015)->enabled);
  EXPECT_TRUE(Item(fromIcon, 32942)->checked);
  EXPECT_FALSE(Item(fromIcon, 33025)->checked);
  EXPECT_EQ(Item(fromIcon, 32788)->text, u"&Read / Stop\tF5");
  EXPECT_EQ(Item(fromIcon, 32771)->text, u"&Open...\tCtrl + O");
  EXPECT_EQ(shown.Commands(), std::vector<unsigned>{40001});

  // The compact window's menu button opens the same menu.
  const menutest::ShownMenu fromButton =
      menutest::ChooseInMenu([&] { shown.ClickCompactMenuButton(); }, 2025);
  ASSERT_TRUE(fromButton.opened);
  EXPECT_EQ(fromButton.Ids(), fromIcon.Ids());
  EXPECT_EQ(shown.Commands(), std::vector<unsigned>{2025});

  // Without recent documents and plug-ins both places say they have nothing.
  while (shown.model.RecentMenu().GetItemCount() > 0) shown.model.RecentMenu().DeleteItemAt(0);
  shown.Compact().SetPluginMenu(nullptr);
  const menutest::ShownMenu empty = menutest::ChooseInMenu([&] { shown.ClickCompactMenuButton(); }, 0);
  int nothing = 0;
  for (const menutest::ShownItem& item : empty.items)
    if (item.id == kCmdNoAction) {
      ++nothing;
      EXPECT_FALSE(item.enabled);
      EXPECT_EQ(item.depth, 1);
    }
  EXPECT_EQ(nothing, 2);
  EXPECT_TRUE(shown.Commands().empty());
}

TEST(ContextMenus, TheReadingTextShowsAWordsMenuOverAWordAndTheTextsMenuElsewhere) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  const int tab = shown.model.Tabs().AddTab(u"Notes", u"", true);
  shown.model.Tabs().ActivateTab(tab);
  CReadingPanelModel* panel = shown.model.Tabs().GetTabPanel(tab);
  panel->InsertText(u"Ala ma kota. Znak R&D tu.", 0, true);
  shown.Show();
  CTextSelRichEdit* text = shown.window->TabCtrl()->ActivePanelView()->Text();
  shown.grayed = {32836};
  shown.Commands();
  struct Row {
    const char* what;
    int position;             // the character under the pointer
    int selStart, selEnd;     // a selection, or none
    const char16_t* word;     // the word the menu is for (null: the text's menu)
    const char16_t* shownAs;  // how the word's item shows it
  } rows[] = {
      {"a word under the pointer", 8, -1, -1, u"kota", u"kota"},
      {"a blank", 3, -1, -1, nullptr, nullptr},
      {"a selected word with an ampersand", 19, 18, 21, u"R&D", u"R&&D"},
      {"a selection of two words", 1, 0, 6, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.selStart >= 0) {
      QTextCursor c(text->document());
      c.setPosition(row.selStart);
      c.setPosition(row.selEnd, QTextCursor::KeepAnchor);
      text->setTextCursor(c);
    } else {
      QTextCursor c(text->document());
      c.setPosition(0);
      text->setTextCursor(c);
    }
    const menutest::ShownMenu menu = menutest::ChooseInMenu(
        [&] { menutest::RightClick(text->viewport(), PointOf(text, row.position)); }, row.word ? 33011 : 0);
    ASSERT_TRUE(menu.opened);
    for (unsigned id : {32836u, 32838u, 32839u, 32841u, 32788u, 32940u})
      EXPECT_NE(Item(menu, id), nullptr) << id;
    EXPECT_FALSE(Item(menu, 32836)->enabled) << "grayed as the dialog says";
    EXPECT_EQ(Item(menu, 32836)->text, u"&Undo\tCtrl + Z") << "the edit items keep their own labels";
    if (!row.word) {
      EXPECT_EQ(Item(menu, 33011), nullptr);
      EXPECT_TRUE(shown.Commands().empty());
      continue;
    }
    ASSERT_NE(Item(menu, 33011), nullptr);
    ASSERT_NE(Item(menu, 33013), nullptr);
    EXPECT_NE(Item(menu, 33011)->text.find(std::u16string(u"\u201C") + row.shownAs + u"\u201D"),
              std::u16string::npos)
        << plat::U16ToUtf8(Item(menu, 33011)->text);
    EXPECT_NE(Item(menu, 33013)->text.find(row.shownAs), std::u16string::npos);
    EXPECT_NE(Item(menu, 32900), nullptr) << "the dictionary is at hand";
    EXPECT_EQ(shown.Commands(), std::vector<unsigned>{33011});
    EXPECT_EQ(panel->CurrentWord(), row.word) << "the command works on the word the menu showed";
  }
}

TEST(ContextMenus, TheBarsMenuShowsTheBandsAndSwitchesThem) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  shown.Show();
  CContextMenuReBar* rebar = shown.window->ReBar();
  auto open = [&](unsigned command) {
    return menutest::ChooseInMenu([&] { rebar->OnContextMenu(rebar->mapToGlobal(QPoint(20, 5))); }, command);
  };
  const menutest::ShownMenu first = open(kCmdToggleVolumeBar);
  ASSERT_TRUE(first.opened);
  for (unsigned id : CMainWindowModel::RebarCommands()) {
    ASSERT_NE(Item(first, id), nullptr) << id;
    EXPECT_TRUE(Item(first, id)->checked) << id << ": every band shows, the buttons with captions";
  }
  EXPECT_FALSE(shown.model.Bars().IsVisible(kBandVolume));
  const menutest::ShownMenu second = open(kCmdButtonsCaptions);
  EXPECT_FALSE(Item(second, kCmdToggleVolumeBar)->checked);
  EXPECT_TRUE(Item(second, kCmdToggleSpeedBar)->checked);
  EXPECT_EQ(shown.model.GetButtonsBarStyle(), 2);
  EXPECT_FALSE(Item(open(0), kCmdButtonsCaptions)->checked);
  EXPECT_TRUE(shown.Commands().empty()) << "the bars' commands stay in the window";
}

TEST(ContextMenus, ATabsMenuSendsItsCommandWithTheTabItWasOpenedOn) {
  ctl::test::StagedPack();
  ShownMainWindow shown;
  shown.model.Tabs().AddTab(u"one.txt", u"/tmp/one.txt", true);
  shown.model.Tabs().AddTab(u"Two", u"", true);
  shown.model.Tabs().ActivateTab(0);
  shown.Show();
  shown.Commands();
  const menutest::ShownMenu menu = menutest::ChooseInMenu([&] { shown.RightClickTab(1); }, kTabCmdClose);
  ASSERT_TRUE(menu.opened);
  ASSERT_NE(Item(menu, kTabCmdSaveAsText), nullptr);
  ASSERT_NE(Item(menu, kTabCmdOpenFile), nullptr);
  EXPECT_FALSE(Item(menu, kTabCmdOpenFile)->enabled) << "the tab has no document";
  EXPECT_TRUE(Item(menu, kTabCmdActivateFirst + 1)->checked) << "the tab under the pointer";
  plat::PumpWaitingMessages();
  ASSERT_EQ(shown.received.size(), 1u);
  EXPECT_EQ(shown.received[0].first, kMsgTabCommand);
  EXPECT_EQ(shown.received[0].second, kTabCmdClose);
  EXPECT_EQ(shown.receivedL[0], 1) << "for the tab the menu was opened on, not the selected one";
}

TEST(ContextMenus, APopupsOptionsShowItsSwitchesAndCloseAllEndsThePopupSafely) {
  ctl::test::StagedPack();
  CPopupStack stack;
  std::vector<unsigned> commands;
  // The main dialog as the popups meet it: it closes them all on 32945.
  plat::MsgWindow dialog([&](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m != WM_COMMAND) return plat::DefWindowProc(h, m, w, l);
    commands.push_back(unsigned(w));
    if (w == kCmdCloseAllPopups) stack.CloseAll();
    return 0;
  });
  stack.SetOwner(dialog.hwnd());
  stack.SetReadingMuted(true);
  ReaderWindowsContext context;
  context.dialog = dialog.hwnd();
  CPopupWindows windows(stack, context);
  for (unsigned command : {kCmdPopupsOnOff, kCmdCloseAllPopups}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(windows.Show(u"<TITLE text=\"Mail\"/><CONTENT text=\"A new letter.\"/>"), 1);
    CPopupFrameModel* frame = stack.OnScreen().back().get();
    const menutest::ShownMenu menu = menutest::ChooseInMenu([&] { frame->ShowOptionsMenu(); }, command);
    ASSERT_TRUE(menu.opened);
    ASSERT_NE(Item(menu, kCmdPopupsOnOff), nullptr);
    ASSERT_NE(Item(menu, kCmdPopupReadingOnOff), nullptr);
    EXPECT_FALSE(Item(menu, kCmdPopupsOnOff)->checked);
    EXPECT_TRUE(Item(menu, kCmdPopupReadingOnOff)->checked);
    // The choice arrives once the click is done; closing every popup then
    // takes the one whose menu it was.
    plat::PumpWaitingMessages();
    ctl::test::Drain();
  }
  EXPECT_EQ(commands, (std::vector<unsigned>{kCmdPopupsOnOff, kCmdCloseAllPopups}));
  EXPECT_TRUE(stack.OnScreen().empty());
}

TEST(ContextMenus, PicturesOfTheOpenMenusInEnglishAndPolish) {
  ctl::test::StagedPack();
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", language);
    ASSERT_TRUE(pack.ok());
    ShownMainWindow shown;
    shown.PutRecentDocuments();
    shown.checked = {33025};
    const int tab = shown.model.Tabs().AddTab(u"czytanka.rtf", u"", true);
    shown.model.Tabs().ActivateTab(tab);
    shown.model.Tabs().GetTabPanel(tab)->InsertText(u"Ala ma kota. Kot ma Alę.", 0, true);
    shown.Show();
    CTextSelRichEdit* text = shown.window->TabCtrl()->ActivePanelView()->Text();
    CContextMenuReBar* rebar = shown.window->ReBar();
    CPopupStack stack;
    stack.SetOwner(shown.dialog.hwnd());
    stack.SetReadingMuted(true);
    CPopupWindows windows(stack, shown.context);
    ASSERT_EQ(windows.Show(u"<TITLE text=\"Mail\"/><CONTENT text=\"A new letter.\"/>"), 1);
    const struct {
      const char* name;
      std::function<void()> open;
      int submenu;  // the submenu shown opened beside it, or -1
    } menus[] = {
        {"tray_plugins", [&] { shown.RightClickTrayIcon(); }, 0},
        {"tray_recent", [&] { shown.RightClickTrayIcon(); }, 1},
        {"compact", [&] { shown.ClickCompactMenuButton(); }, -1},
        {"word", [&] { menutest::RightClick(text->viewport(), PointOf(text, 8)); }, -1},
        {"text", [&] { menutest::RightClick(text->viewport(), PointOf(text, 3)); }, -1},
        {"bars", [&] { rebar->OnContextMenu(rebar->mapToGlobal(QPoint(20, 5))); }, -1},
        {"tab", [&] { shown.RightClickTab(tab); }, -1},
        {"popup_options", [&] { stack.OnScreen().back()->ShowOptionsMenu(); }, -1},
    };
    for (const auto& m : menus) {
      SCOPED_TRACE(m.name);
      const std::string path = ShotPath(std::string(language) + "_" + m.name);
      const int submenu = m.submenu;
      EXPECT_TRUE(menutest::ChooseInMenu(m.open, 0, {}, [&](QMenu* popup) {
                    EXPECT_TRUE(plat::test::SavePicture(
                        submenu < 0 ? popup->grab().toImage() : WithSubmenu(popup, submenu), path));
                  }).opened);
    }
  }
}
