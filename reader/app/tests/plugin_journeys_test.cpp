// The shipped plug-ins' windows reached as a person reaches them, through
// the reader's own menus on a private desktop (journey.h), in English and
// Polish: the news plug-in's window showing a channel of the local test
// server and its configuration dialog; the messenger announcer's dialog
// with its link status and a switch that OK keeps.
#include <QJsonArray>
#include <thread>

#include "journey.h"
#include "platform/testing/local_https.h"

namespace journey {
namespace {

using namespace std::chrono_literals;

// The plug-ins' own texts in the two languages (their menus and windows
// are in the reader's interface language).
struct PluginTexts {
  const char* newsName;     // the news plug-in's submenu
  const char* showFeeds;    // its "Show RSS feeds" action
  const char* newsConfig;   // its configuration action
  const char* newsCaption;  // the configuration dialog's caption
  const char* allTab;       // the news window's first tab
  const char* noLibrary;    // its status without the messenger's library
};
constexpr PluginTexts kEnglishTexts{
    "RSS Radozo", "Show RSS feeds...",      "Configuration...", "RSS Radozo plugin configuration",
    "All",        "Skype SDK not available"};
constexpr PluginTexts kPolishTexts{"Wiadomości RSS",  "Pokaż wiadomości...",
                                   "Konfiguracja...", "Konfiguracja wtyczki RSS",
                                   "Wszystko",        "Brak SDK Skype"};

// Ids of the plug-ins' controls.
enum : int {
  kNewsChannelList = 1000,
  kNewsClose = 1,
  kSkypeAwayOnly = 2017,
  kSkypeStatus = 2007,
  kSkypeOk = 1,
  kStrIntegrationPage = 473,
};

// A menu item's text as a person reads it: without the "&" of its key and
// without the key written after a tab.
std::string Shown(const QJsonObject& item) {
  std::string text = Text(item);
  if (const size_t tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

std::string Feed(const std::string& site) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
         "<title>Kanał testowy</title><link>" +
         site +
         "/</link>"
         "<item><title>Pierwsza wiadomość dnia</title><link>" +
         site +
         "/1</link><description>Opis pierwszej</description></item>"
         "<item><title>Druga wiadomość dnia</title><link>" +
         site + "/2</link><description>Opis drugiej</description></item></channel></rss>";
}

class PluginJourneys : public ReaderJourney {
 protected:
  const PluginTexts& Texts() const { return Polish() ? kPolishTexts : kEnglishTexts; }

  // The reader's settings before its start: only `file` of the shipped
  // plug-ins runs, with `userData` as its own settings.
  void OnlyPlugin(const std::string& file, const std::string& userData) {
    std::filesystem::create_directories(std::filesystem::path(ConfigPath()).parent_path());
    std::string plugins;
    for (const char* shipped : {"Postolan.so", "Chronotal.so", "RSSRadozo.so", "Callumo.so"})
      plugins += std::string("    <plugin file=\"") + shipped + "\" loaded=\"" +
                 (file == shipped ? "1" : "0") + "\">" +
                 (file == shipped ? "<userData " + userData + " />" : "") + "</plugin>\n";
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n  <home autostart=\"0\" />\n"
                   "  <synth />\n  <plugins newPluginsAutoload=\"0\">\n" +
                       plugins + "  </plugins>\n</LECTAVO>\n");
  }

  // Chooses `action` from the plug-in submenu `plugin` of the main window's
  // menu bar, as a person does: the menu that holds the submenu, the
  // submenu, the item.
  ::testing::AssertionResult UsePluginMenu(const std::string& plugin, const std::string& action) {
    QJsonObject menu;
    const auto isPlugin = [&](const QJsonObject& item) {
      return item.value("submenu").toBool() && Shown(item) == plugin;
    };
    // The plug-in's submenu comes once the plug-in has registered its actions.
    ::testing::AssertionResult found = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
      found = UseMenuBar(isPlugin, "the submenu " + plugin, "mainWindow", &menu);
      if (!found) std::this_thread::sleep_for(500ms);
    }
    if (!found) return found;
    std::optional<QJsonObject> sub;
    for (const QJsonValue& v : menu.value("items").toArray())
      if (isPlugin(v.toObject())) sub = v.toObject();
    Click(*sub);
    std::optional<QJsonObject> item;
    Look look;
    const bool open = SeeUntil(
        [&](const Look& l) {
          // The submenu among the open menus (their order on the screen varies).
          item.reset();
          for (const QJsonObject& w : l.Windows())
            for (const QJsonValue& v : w.value("items").toArray())
              if (Shown(v.toObject()) == action) item = v.toObject();
          return item.has_value();
        },
        &look, 10s);
    if (!open) {
      Keys({"Escape", "Escape", "Escape"});
      return ::testing::AssertionFailure()
             << "the submenu " << plugin << " has no " << action << "; " << look.Describe();
    }
    if (!item->value("enabled").toBool()) return ::testing::AssertionFailure() << action << " is disabled";
    Click(*item);
    return ::testing::AssertionSuccess();
  }

  // The rows' texts of an item list.
  static std::vector<std::string> RowTexts(const QJsonObject& list) {
    std::vector<std::string> out;
    for (const QJsonValue& row : list.value("rows").toArray())
      for (const QJsonValue& t : row.toObject().value("texts").toArray())
        out.push_back(t.toString().toStdString());
    return out;
  }
};

// --- The news plug-in: "Show RSS feeds" shows the channel the local server
// serves, and the configuration dialog lists it; both reached through the
// plug-in's submenu of the reader's menu bar.
TEST_P(PluginJourneys, TheNewsWindowShowsTheServedChannelAndItsDialogListsIt) {
  Name("news");
  plat::test::LocalHttpsServer server(home_ / "http", true);
  server.Put("/feed.xml", Feed(server.Url("")));
  const std::string channel = server.Url("/feed.xml");
  OnlyPlugin("RSSRadozo.so", "Channel=\"" + channel + ";1;\" PopupOption=\"0\"");
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));

  ASSERT_TRUE(UsePluginMenu(Texts().newsName, Texts().showFeeds));
  const auto isNews = [&](const QJsonObject& w) {
    return w.value("title").toString().toStdString() == Texts().newsName;
  };
  // The window's lists show the channel's items: on the "All" tab and on
  // the channel's own.
  Look look;
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto news = l.Window(isNews);
        if (!news) return false;
        for (const QJsonObject& list : WidgetsOfClass(*news, "radozo::CRSSListBox")) {
          const std::vector<std::string> texts = RowTexts(list);
          if (std::find(texts.begin(), texts.end(), "Pierwsza wiadomość dnia") != texts.end() &&
              std::find(texts.begin(), texts.end(), "Druga wiadomość dnia") != texts.end())
            return true;
        }
        return false;
      },
      &look))
      << look.Describe() << "\n"
      << server.Requests();
  const auto news = look.Window(isNews);
  const auto tabs = FindWidget(*news, [](const QJsonObject& w) { return w.contains("tabs"); });
  ASSERT_TRUE(tabs) << look.Describe();
  std::vector<std::string> tabNames;
  for (const QJsonValue& t : tabs->value("tabs").toArray()) tabNames.push_back(Text(t.toObject()));
  ASSERT_GE(tabNames.size(), 2u) << look.Describe();
  EXPECT_EQ(tabNames[0], Texts().allTab);
  EXPECT_EQ(tabNames[1].rfind("Kana", 0), 0u) << tabNames[1];
  Picture("1-news-window");

  // The configuration dialog, from the same submenu: its list holds the
  // channel's address.
  ASSERT_TRUE(UsePluginMenu(Texts().newsName, Texts().newsConfig));
  const auto isConfig = [&](const QJsonObject& w) {
    return w.value("title").toString().toStdString() == Texts().newsCaption;
  };
  auto config = WaitWindow(isConfig);
  ASSERT_TRUE(config) << See().Describe();
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto c = l.Window(isConfig);
        const auto list = c ? WidgetWithId(*c, kNewsChannelList) : std::nullopt;
        if (!list) return false;
        for (const QJsonValue& row : list->value("rows").toArray())
          for (const QJsonValue& cell : row.toObject().value("cells").toArray())
            if (cell.toString().toStdString().find("/feed.xml") != std::string::npos) return true;
        return false;
      },
      &look))
      << look.Describe();
  Picture("2-news-configuration");
  config = WaitWindow(isConfig);
  ASSERT_TRUE(config);
  const auto close = WidgetWithId(*config, kNewsClose);
  ASSERT_TRUE(close) << look.Describe();
  Click(*close);
  ASSERT_TRUE(WaitGone(isConfig));
  Keys({"Escape"});
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- The messenger announcer has no actions of its own and is an
// integration plug-in: its configuration dialog is reached through the
// reader's options, the integration page and the plug-in's "configure" link. The dialog says that the
// messenger's library is missing; a switch changed there is kept by OK in the reader's settings.
TEST_P(PluginJourneys, TheMessengerDialogShowsItsStatusAndOkKeepsASwitch) {
  Name("messenger");
  OnlyPlugin("Callumo.so", "silentmode=\"0\"");
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  ASSERT_TRUE(OpenOptionsPage(kStrIntegrationPage));
  const auto isOptions = IsOptions;
  // The announcer's row and its link.
  std::optional<QJsonObject> link;
  Look look;
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto o = l.Window(isOptions);
        for (const QJsonObject& list : o ? WidgetsOfClass(*o, "COptionsList") : std::vector<QJsonObject>())
          for (const QJsonValue& v : list.value("rows").toArray()) {
            const QJsonObject row = v.toObject();
            const QJsonArray texts = row.value("texts").toArray();
            const QJsonArray links = row.value("links").toArray();
            if (texts.isEmpty() || links.isEmpty() || !texts[0].toString().startsWith("Skype - ")) continue;
            link = links[0].toObject();
            return link->value("enabled").toBool();
          }
        return false;
      },
      &look))
      << look.Describe();
  Picture("1-integration-page");
  Click(*link);
  const auto isDialog = [&](const QJsonObject& w) {
    for (const QJsonValue& v : w.value("widgets").toArray())
      if (v.toObject().value("id").toInt() == kSkypeAwayOnly) return true;
    return false;
  };
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto d = l.Window(isDialog);
        const auto status = d ? WidgetWithId(*d, kSkypeStatus) : std::nullopt;
        return status && Text(*status) == Texts().noLibrary;
      },
      &look))
      << look.Describe();
  auto dialog = look.Window(isDialog);
  const auto away = WidgetWithId(*dialog, kSkypeAwayOnly);
  ASSERT_TRUE(away);
  EXPECT_FALSE(away->value("checked").toBool());
  Picture("2-configuration");
  Click(*away);
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto d = l.Window(isDialog);
        const auto box = d ? WidgetWithId(*d, kSkypeAwayOnly) : std::nullopt;
        return box && box->value("checked").toBool();
      },
      &look))
      << look.Describe();
  Picture("3-switched");
  const auto ok = WidgetWithId(*look.Window(isDialog), kSkypeOk);
  ASSERT_TRUE(ok);
  Click(*ok);
  ASSERT_TRUE(WaitGone(isDialog));
  // The plug-in keeps the switch in the reader's settings.
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone(isOptions));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  EXPECT_NE(Config().find("silentmode=\"1\""), std::string::npos) << Config();
}

INSTANTIATE_TEST_SUITE_P(Languages, PluginJourneys, testing::Values(kEnglish, kPolish), PrintLanguage);

}  // namespace
}  // namespace journey
