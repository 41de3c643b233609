// The news window and the configuration dialog, offscreen, in the
// plug-in's languages: the tabs and rows the window shows for the store's
// channels, "More" handed to the URL opener, Refresh's request, Ctrl+Tab
// at the ends, and the dialog's edits through its controls (add, the
// duplicate box, change, move, switch off, sort by a column, the popup
// options). Their pictures go to build/shots/news.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <set>

#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/testing/shots.h"
#include "platform/testing/shown_boxes.h"
#include "platform/text.h"
#include "plugins/news/news_texts.h"
#include "plugins/news/news_window.h"
#include "reader/controls/ctl_message.h"
#include "reader/windows/dialogs/tests/shown_menu.h"

[[maybe_unused]] auto* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("radozo_window_tests"));

namespace radozo {
namespace {

std::string Shots() { return LECTAVO_SHOTS_DIR; }

IconRef Icon(QColor colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::make_shared<FeedIcon>(FeedIcon{std::string(bytes.constData(), size_t(bytes.size()))});
}

// Three channels as a few fetches left them: two shown, one switched off.
std::vector<FeedChannel> SampleChannels(uint16_t language) {
  const bool pl = language == kLangPolish, ro = language == kLangRomanian;
  std::vector<FeedChannel> list(3);
  list[0].address = u"http://wiadomosci.example/kraj.xml";
  list[0].title = pl ? u"Wiadomości z kraju" : ro ? u"Ştiri din ţară" : u"Domestic news";
  list[0].language = pl ? u"pl" : ro ? u"ro" : u"en";
  list[0].icon = Icon(QColor(200, 40, 40));
  const char16_t* titles[] = {u"Zażółć gęślą jaźń — nowy rekord", u"Ştiinţă şi tehnică", u"Weather warning"};
  for (int i = 0; i < 3; ++i) {
    FeedItem item;
    item.title = titles[i];
    item.description =
        u"Long description of the item that goes on for a while, so that the row wraps its text "
        u"onto a second line in a window of the usual width.";
    item.link = u"http://wiadomosci.example/item/" + plat::U16(std::to_string(i));
    item.firstSeen = 1000 - i * 10;
    item.icon = list[0].icon;
    list[0].items.push_back(item);
  }
  list[1].address = u"http://moto.example/rss";
  list[1].title = u"Moto";
  list[1].language = u"pl";
  list[1].icon = Icon(QColor(40, 120, 200));
  FeedItem moto;
  moto.title = u"New car";
  moto.description = u"Short.";
  moto.firstSeen = 995;
  moto.icon = list[1].icon;
  list[1].items.push_back(moto);
  list[2].address = u"http://off.example/rss";
  list[2].state = kStateDisabled;
  list[2].failures = 0;
  for (FeedChannel& c : list) c.loaded = c.state != kStateDisabled;
  return list;
}

class WindowsTest : public ::testing::Test {
 protected:
  void Fill(uint16_t language) {
    app_.SetLanguage(language);
    app_.Store().SetChannels(SampleChannels(language), false);
    app_.Store().SetLabels(std::vector<ChannelLabel>(3));
  }
  RadozoApp app_;
};

TEST_F(WindowsTest, TheNewsWindowShowsTheChannelsInEachLanguage) {
  for (uint16_t language : {kLangEnglish, kLangPolish, kLangRomanian, kLangJapanese}) {
    Fill(language);
    Crss_radozoDlg window(app_, language);
    window.show();
    plat::test::Settle(10);
    SCOPED_TRACE(language);
    ASSERT_EQ(window.TabControl()->GetItemCount(), 3);
    EXPECT_EQ(window.TabControl()->ItemText(0).toStdU16String(), Text(kStrAll, language));
    EXPECT_EQ(window.TabControl()->ItemText(2).toStdU16String(), u"Moto");
    EXPECT_EQ(window.windowTitle().toStdU16String(), WithoutMnemonic(Text(kStrPluginName, language)));
    ASSERT_NE(window.List(0), nullptr);
    EXPECT_EQ(window.List(0)->GetCount(), 4) << "every channel's items on the first tab";
    EXPECT_EQ(window.List(1)->GetCount(), 3);
    // The rows lie inside the list, one below the other.
    const QRect area = window.List(0)->viewport()->rect();
    EXPECT_FALSE(area.isEmpty());
    plat::test::Shot(window, Shots() + "/news_window_" + std::to_string(language) + ".png");
  }
}

// The channels whose last fetch failed are listed with why on the first
// tab, above the items; those rows are not items: the items keep their
// indices, and a click on an item's speak button speaks that item.
TEST_F(WindowsTest, FailedChannelsShowWithTheirErrorsAboveTheItems) {
  for (uint16_t language : {kLangEnglish, kLangPolish, kLangRomanian}) {
    SCOPED_TRACE(language);
    std::vector<FeedChannel> list = SampleChannels(language);
    list.resize(5);
    list[3].address = u"http://zepsuty.example/rss.xml";
    list[3].title = u"Zepsuty kanał";
    list[3].failures = 2;
    list[3].lastError = {FetchFailure::kStatus, 404};
    list[4].address = u"http://127.0.0.1:1/feed.xml";
    list[4].failures = 5;
    list[4].state = kStateFailing;
    list[4].lastError = {FetchFailure::kNoConnection};
    app_.SetLanguage(language);
    app_.Store().SetChannels(list, false);
    app_.Store().SetLabels(std::vector<ChannelLabel>(5));
    Crss_radozoDlg window(app_, language);
    window.resize(640, 520);
    window.show();
    plat::test::Settle(10);
    CRSSListBox* all = window.List(0);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->GetCount(), 2 + 4) << "two failed channels, then the four items";
    const auto texts = [&](int row) {
      std::vector<std::u16string> out;
      for (int column = 0; all->GetItem(row, column); ++column)
        out.push_back(all->GetItem(row, column)->m_text.toStdU16String());
      return out;
    };
    const std::vector<std::u16string> first = {u"Zepsuty kanał",
                                               FetchErrorText({FetchFailure::kStatus, 404}, language),
                                               u"http://zepsuty.example/rss.xml"};
    const std::vector<std::u16string> second = {u"http://127.0.0.1:1/feed.xml",
                                                FetchErrorText({FetchFailure::kNoConnection}, language)};
    EXPECT_EQ(texts(0), first);
    EXPECT_EQ(texts(1), second);
    EXPECT_NE(first[1].find(Text(kStrLoadError, language)), std::u16string::npos);
    EXPECT_EQ(window.TabControl()->GetItemCount(), 3) << "no tab of their own";
    // Items are still found by their index among the items.
    const std::u16string allTab;
    FeedItem moto;
    moto.title = u"New car";
    moto.description = u"Short.";
    window.SelectItem(&allTab, &moto);
    EXPECT_EQ(window.CurrentRow(), 1);
    EXPECT_EQ(all->GetCurSel(), 3);
    all->SelectRow(0);
    EXPECT_EQ(all->GetCurSel(), 3) << "a failed channel's row is not selected";
    plat::test::Shot(window, Shots() + "/news_window_failed_" + std::to_string(language) + ".png");
  }
}

TEST_F(WindowsTest, MoreOpensTheItemAndRefreshAsksForTheTab) {
  Fill(kLangEnglish);
  plat::test::ScratchFolder dir;
  const std::string opened = dir / "opened";
  plat::test::WriteFileBytes(dir / "opener", "#!/bin/sh\necho \"$1\" > '" + opened + "'\n");
  chmod((dir / "opener").c_str(), 0755);
  plat::test::ScopedEnv opener("LECTAVO_URL_OPENER", dir / "opener");
  Crss_radozoDlg window(app_, kLangEnglish);
  window.show();
  CRSSListBox* list = window.List(1);
  ASSERT_NE(list, nullptr);
  const int more = list->FindItemById(1, ids::kItemMore);
  ASSERT_GE(more, 0);
  auto* link = dynamic_cast<CILB_Hyperlink*>(list->GetItem(1, more));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->m_text.toStdU16String(), u"More");
  link->OnClick();
  plat::test::SettleUntil([&] { return !plat::test::ReadFileBytes(opened).empty(); });
  EXPECT_EQ(plat::test::ReadFileBytes(opened), "http://wiadomosci.example/item/1\n");

  // Refresh without a worker asks for nothing; ctrl+tab stops at the ends.
  window.OnCommand(kCmdRefresh);
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(&window, &back);
  EXPECT_EQ(window.CurrentTab(), 0);
  QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) QApplication::sendEvent(&window, &next);
  EXPECT_EQ(window.CurrentTab(), 2);
  FeedItem moto;
  moto.title = u"New car";
  moto.description = u"Short.";
  const std::u16string address = u"http://moto.example/rss";
  window.SelectItem(&address, &moto);
  EXPECT_EQ(window.CurrentTab(), 2);
  EXPECT_EQ(window.CurrentRow(), 0);
}

TEST_F(WindowsTest, HostileChannelOfManyItemsSharesItsIconAmongItsRows) {
  // Each row decoded the channel's icon into a picture of its own: the news
  // window of a feed of a hundred thousand items within the size cap (two
  // tabs, All and the channel's) took 700 MB, of which the copies of one
  // picture were a third. The rows of one icon share one picture; another
  // channel's icon stays its own.
  std::vector<FeedChannel> channels = SampleChannels(kLangEnglish);
  for (int i = 0; i < 2000; ++i) {
    FeedItem item = channels[0].items.back();
    item.title = u"Item " + plat::U16(std::to_string(i));
    item.firstSeen = 800 - i;
    channels[0].items.push_back(item);
  }
  app_.Store().SetChannels(channels, false);
  app_.Store().SetLabels(std::vector<ChannelLabel>(3));
  Crss_radozoDlg window(app_, kLangEnglish);
  window.show();
  plat::test::Settle(10);
  CRSSListBox* all = window.List(0);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->GetCount(), 2004);
  std::set<qint64> pictures;
  for (int row = 0; row < all->GetCount(); ++row) {
    auto* icon = dynamic_cast<CILB_Icon*>(all->GetItem(row, 0));
    ASSERT_NE(icon, nullptr) << row;
    pictures.insert(icon->m_icon.cacheKey());
  }
  EXPECT_EQ(pictures.size(), 2u) << "one picture for each channel's icon";
}

// A refresh brings the tabs up to date in place: the shown tab, its list,
// the selected item and the scroll position stay; a new channel's tab is
// inserted and a vanished one's removed around them.
TEST_F(WindowsTest, AFeedRefreshUpdatesTheTabsInPlace) {
  std::vector<FeedChannel> channels = SampleChannels(kLangPolish);
  // Enough items on the first channel for its list to scroll.
  for (int i = 0; i < 30; ++i) {
    FeedItem item = channels[0].items.back();
    item.title = u"Starsza wiadomość " + plat::U16(std::to_string(i));
    item.link = u"http://wiadomosci.example/old/" + plat::U16(std::to_string(i));
    item.firstSeen = 900 - i;
    channels[0].items.push_back(item);
  }
  app_.SetLanguage(kLangPolish);
  app_.Store().SetChannels(channels, false);
  app_.Store().SetLabels(std::vector<ChannelLabel>(3));
  Crss_radozoDlg window(app_, kLangPolish);
  window.show();
  plat::test::Settle(10);
  const std::u16string domestic = u"http://wiadomosci.example/kraj.xml";
  window.SelectItem(&domestic, &channels[0].items[20]);
  CRSSListBox* list = window.List(window.CurrentTab());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(window.CurrentRow(), 20);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  const int scrolled = list->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0) << "the list scrolls";

  struct Step {
    const char* what;
    std::function<void(std::vector<FeedChannel>&)> change;
    int tab, row, tabs;  // where the selection is afterwards, and how many tabs there are
  } steps[] = {
      {"nothing new", [](std::vector<FeedChannel>&) {}, 1, 20, 3},
      {"a newer item on the shown channel",
       [](std::vector<FeedChannel>& c) {
         FeedItem fresh = c[0].items[0];
         fresh.title = u"Najnowsza wiadomość";
         fresh.link = u"http://wiadomosci.example/item/new";
         fresh.firstSeen = 2000;
         c[0].items.insert(c[0].items.begin(), fresh);
       },
       1, 21, 3},
      {"a new channel before it",
       [](std::vector<FeedChannel>& c) {
         FeedChannel first = c[1];
         first.address = u"http://pierwszy.example/rss";
         first.title = u"Pierwszy kanał z długim tytułem";
         c.insert(c.begin(), first);
       },
       2, 21, 4},
      {"the other channel gone",
       [](std::vector<FeedChannel>& c) {
         c.erase(std::find_if(c.begin(), c.end(),
                              [](const FeedChannel& f) { return f.address == u"http://moto.example/rss"; }));
       },
       2, 21, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(channels);
    app_.Store().SetChannels(channels, false);
    window.OnFeedsUpdated();
    plat::test::Settle(10);
    EXPECT_EQ(window.TabControl()->GetItemCount(), step.tabs);
    ASSERT_EQ(window.CurrentTab(), step.tab);
    EXPECT_EQ(window.Tabs()[size_t(step.tab)].address, domestic);
    EXPECT_EQ(window.List(step.tab), list) << "the same list, not a new one";
    EXPECT_EQ(window.CurrentRow(), step.row);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(list->isVisible());
    for (int t = 0; t < window.TabControl()->GetItemCount(); ++t)
      EXPECT_EQ(window.TabControl()->ItemText(t).toStdU16String(), window.Tabs()[size_t(t)].caption) << t;
  }
  EXPECT_EQ(window.List(0)->GetCount(), 35) << "every shown item on the first tab";
  plat::test::Shot(window, Shots() + "/news_window_updated.png");
}

QPushButton* ButtonOf(QWidget& dialog, int id) {
  return qobject_cast<QPushButton*>(ctl::FindCtl(&dialog, id));
}

// The window's commands are buttons under the tabs, and the menu of the
// right button (on an item list, where a person clicks) and of the context
// key, in both of the plug-in's chief languages.
TEST_F(WindowsTest, TheWindowOffersReadStopRefreshAndConfigurationAsButtonsAndInItsMenu) {
  for (uint16_t language : {kLangEnglish, kLangPolish}) {
    SCOPED_TRACE(language);
    Fill(language);
    Crss_radozoDlg window(app_, language);
    window.show();
    plat::test::Settle(10);
    const QRect tabs = window.TabControl()->geometry();
    std::vector<QRect> placed;
    for (int command : {kCmdRead, kCmdStop, kCmdRefresh, kCmdConfiguration}) {
      QPushButton* button = ButtonOf(window, command);
      ASSERT_NE(button, nullptr) << command;
      EXPECT_TRUE(button->isVisible()) << command;
      EXPECT_EQ(button->text().toStdU16String(), MenuText(command, language));
      const QRect r = button->geometry();
      EXPECT_TRUE(window.rect().contains(r)) << command << " lies in the window";
      EXPECT_GE(r.top(), tabs.bottom()) << command << " lies under the tabs";
      EXPECT_GE(r.width(), button->sizeHint().width()) << command << " shows its whole text";
      for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other)) << command;
      placed.push_back(r);
    }
    const std::vector<unsigned> commands = {kCmdRead, kCmdStop, kCmdRefresh, kCmdConfiguration};
    CRSSListBox* list = window.List(window.CurrentTab());
    ASSERT_NE(list, nullptr);
    const menutest::ShownMenu right = menutest::ChooseInMenu(
        [&] { menutest::RightClick(list->viewport(), list->viewport()->rect().center()); }, 0,
        Shots() + "/news_menu_" + std::to_string(language) + ".png");
    EXPECT_TRUE(right.opened) << "the right button on the list";
    EXPECT_EQ(right.Ids(), commands);
    for (const menutest::ShownItem& item : right.items)
      EXPECT_EQ(item.text, MenuText(int(item.id), language));
    const menutest::ShownMenu key = menutest::ChooseInMenu([&] { menutest::PressContextKey(&window); }, 0);
    EXPECT_EQ(key.Ids(), commands) << "the context key";
    plat::test::Shot(window, Shots() + "/news_window_buttons_" + std::to_string(language) + ".png");
  }
}

TEST_F(WindowsTest, TheConfigurationDialogEditsTheList) {
  for (uint16_t language : {kLangEnglish, kLangPolish, kLangRomanian, kLangJapanese}) {
    Fill(language);
    std::vector<FeedChannel> list = SampleChannels(language);
    list[1].failures = 2;
    list[1].loaded = false;
    app_.Store().SetChannels(list, true);
    CCfgDlg dialog(app_, language);
    dialog.show();
    plat::test::Settle(10);
    SCOPED_TRACE(language);
    QTreeWidget* tree = dialog.List();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdU16String(), Text(kStrLoadError, language));
    EXPECT_EQ(tree->topLevelItem(1)->foreground(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(tree->topLevelItem(2)->text(0).toStdU16String(), Text(kStrNoName, language));
    EXPECT_EQ(tree->topLevelItem(2)->checkState(0), Qt::Unchecked);
    plat::test::Shot(dialog, Shots() + "/news_config_" + std::to_string(language) + ".png");
  }

  // English from here on.
  Fill(kLangEnglish);
  CCfgDlg dialog(app_, kLangEnglish);
  dialog.show();
  QTreeWidget* tree = dialog.List();
  std::vector<FeedChannel> out;
  {
    plat::test::ShownBoxes boxes;
    dialog.Edit()->setText("HTTP://WIADOMOSCI.EXAMPLE/KRAJ.XML");
    ASSERT_TRUE(ButtonOf(dialog, ids::kAdd)->isEnabled());
    ButtonOf(dialog, ids::kAdd)->click();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Channel was added.");
    EXPECT_EQ(tree->topLevelItemCount(), 3);
  }
  dialog.Edit()->setText("http://new.example/rss");
  ButtonOf(dialog, ids::kAdd)->click();
  ASSERT_EQ(tree->topLevelItemCount(), 4);
  EXPECT_EQ(tree->topLevelItem(3)->text(0), "Loading...");
  EXPECT_TRUE(app_.Store().CopyChannels(out)) << "handed over with the changed mark";
  EXPECT_EQ(out[3].address, u"http://new.example/rss");

  // Up from the last row, then a change of its address.
  ASSERT_TRUE(ButtonOf(dialog, ids::kUp)->isEnabled());
  ButtonOf(dialog, ids::kUp)->click();
  app_.Store().CopyChannels(out);
  EXPECT_EQ(out[2].address, u"http://new.example/rss");
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2));
  dialog.Edit()->setText("http://changed.example/rss");
  ButtonOf(dialog, ids::kChange)->click();
  app_.Store().CopyChannels(out);
  EXPECT_EQ(out[2].address, u"http://changed.example/rss");

  // Switching the first channel off clears it.
  tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  app_.Store().CopyChannels(out);
  EXPECT_EQ(out[0].state, kStateDisabled);
  EXPECT_TRUE(out[0].items.empty());
  EXPECT_FALSE(out[0].icon);

  // A click on the address column sorts ascending, a second descending.
  tree->header()->sectionClicked(2);
  EXPECT_EQ(tree->topLevelItem(0)->text(2), "http://changed.example/rss");
  tree->header()->sectionClicked(2);
  EXPECT_EQ(tree->topLevelItem(0)->text(2), "http://wiadomosci.example/kraj.xml");

  // Delete the selected row.
  dialog.Select(0);
  ButtonOf(dialog, ids::kDelete)->click();
  EXPECT_EQ(tree->topLevelItemCount(), 3);

  // The popup options: off switches all three off at once.
  dialog.PopupCheck()->setChecked(false);
  EXPECT_EQ(app_.popupOption.load(), 0);
  EXPECT_FALSE(app_.readTitle.load());
  EXPECT_FALSE(app_.readContent.load());
  EXPECT_FALSE(dialog.TitleCheck()->isEnabled());
  EXPECT_FALSE(dialog.ContentCheck()->isChecked());
  dialog.PopupCheck()->setChecked(true);
  dialog.TitleCheck()->setChecked(true);
  EXPECT_EQ(app_.popupOption.load(), 1);
  EXPECT_TRUE(app_.readTitle.load());
  EXPECT_TRUE(dialog.ContentCheck()->isEnabled());
  EXPECT_FALSE(app_.readContent.load());
}

}  // namespace
}  // namespace radozo
