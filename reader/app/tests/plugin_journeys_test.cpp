// The shipped plug-ins' windows reached as a person reaches them, through
// the reader's own menus on a private desktop (journey.h), in English and
// Polish: the news plug-in's window showing a channel of the local test
// server and its configuration dialog; the messenger announcer's dialog
// with its link status and a switch that OK keeps. Also how the reader's
// windows look and place themselves: the options' drop-down lists under
// their boxes, popups stacked without covering each other, the window's
// title and the selection popup, the news window's buttons and menu, the
// messenger in the plug-in menu and page, and one look for every dialog.
#include <QJsonArray>
#include <QRect>
#include <cmath>
#include <ctime>
#include <map>
#include <thread>

#include "journey.h"
#include "platform/testing/local_https.h"
#include "platform/testing/local_pop3.h"
#include "platform/testing/timing.h"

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
  // Why a news channel failed: a status 404, a refused connection, an
  // answer that is no feed.
  const char* failed404;
  const char* failedRefused;
  const char* failedNoFeed;
};
constexpr PluginTexts kEnglishTexts{"RSS Radozo",
                                    "Show RSS feeds...",
                                    "Configuration...",
                                    "RSS Radozo plugin configuration",
                                    "All",
                                    "Skype SDK not available",
                                    "Load error: The server answered with error 404",
                                    "Load error: The server cannot be reached",
                                    "Load error: The address gives no RSS feed"};
constexpr PluginTexts kPolishTexts{"Wiadomości RSS",
                                   "Pokaż wiadomości...",
                                   "Konfiguracja...",
                                   "Konfiguracja wtyczki RSS",
                                   "Wszystko",
                                   "Brak SDK Skype",
                                   "Błąd ładowania kanału: Serwer odpowiedział błędem 404",
                                   "Błąd ładowania kanału: Nie można połączyć się z serwerem",
                                   "Błąd ładowania kanału: Pod tym adresem nie ma kanału RSS"};
constexpr PluginTexts kRomanianTexts{
    "Știri RSS",
    "Afișează știrea...",
    "Configurarea...",
    "Configurarea pluginului RSS",
    "Totul",
    "SDK Skype indisponibil",
    "Eroare de încărcare a canalului: Serverul a răspuns cu eroarea 404",
    "Eroare de încărcare a canalului: Serverul nu poate fi contactat",
    "Eroare de încărcare a canalului: La această adresă nu se află un flux RSS"};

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
  const PluginTexts& Texts() const {
    if (std::string(Lang().pack) == "romanian") return kRomanianTexts;
    return Polish() ? kPolishTexts : kEnglishTexts;
  }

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
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (!found && std::chrono::steady_clock::now() < end) {
      found = UseMenuBar(isPlugin, "the submenu " + plugin, "mainWindow", &menu);
      if (!found) std::this_thread::sleep_for(500ms);  // the poll of a bounded wait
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
        &look);
    if (!open) {
      Keys({"Escape", "Escape", "Escape"});
      return ::testing::AssertionFailure()
             << "the submenu " << plugin << " has no " << action << "; " << look.Describe();
    }
    if (!item->value("enabled").toBool()) return ::testing::AssertionFailure() << action << " is disabled";
    Click(*item);
    return ::testing::AssertionSuccess();
  }

  // The reader's settings before its start with several of the shipped
  // plug-ins running, each with its own settings ("" for none); the others
  // are listed, not loaded.
  void OnlyPlugins(const std::vector<std::pair<std::string, std::string>>& running) {
    std::filesystem::create_directories(std::filesystem::path(ConfigPath()).parent_path());
    std::string plugins;
    for (const char* shipped : {"Postolan.so", "Chronotal.so", "RSSRadozo.so", "Callumo.so"}) {
      const auto it =
          std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.first == shipped; });
      plugins += std::string("    <plugin file=\"") + shipped + "\" loaded=\"" +
                 (it != running.end() ? "1" : "0") + "\">" +
                 (it != running.end() && !it->second.empty() ? "<userData " + it->second + " />" : "") +
                 "</plugin>\n";
    }
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<LECTAVO>\n  <home autostart=\"0\" />\n"
                   "  <synth />\n  <plugins newPluginsAutoload=\"0\">\n" +
                       plugins + "  </plugins>\n</LECTAVO>\n");
  }

  // The popups on the screen.
  static std::vector<QJsonObject> Popups(const Look& look) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& w : look.Windows())
      if (w.value("name").toString() == "popup") out.push_back(w);
    return out;
  }
  // A popup's title and text as it shows them.
  static std::string PopupText(const QJsonObject& popup) {
    const auto content = WidgetOfClass(popup, "CPredefinedPopupDlg");
    return content ? Text(*content) + "\n" + content->value("body").toString().toStdString() : std::string();
  }
  // The part ("title", "text", "options") of a popup's content.
  static QRect PopupPart(const QJsonObject& popup, const char* name) {
    const auto content = WidgetOfClass(popup, "CPredefinedPopupDlg");
    for (const QJsonValue& v : content ? content->value("parts").toArray() : QJsonArray())
      if (v.toObject().value("name").toString() == QLatin1String(name)) return Rect(v.toObject());
    return {};
  }
  // Waits until the popups on the screen stand still (the same places in
  // two looks in a row: their slides have ended); the last look in `look`.
  bool PopupsStill(Look* look) {
    std::vector<QRect> before;
    bool first = true;
    return SeeUntil(
        [&](const Look& l) {
          std::vector<QRect> now;
          for (const QJsonObject& p : Popups(l)) now.push_back(Rect(p));
          const bool still = !first && !now.empty() && now == before;
          before = now;
          first = false;
          return still;
        },
        look);
  }
  static QRect Rect(const QJsonObject& thing) {
    const QJsonObject r = thing.value("rect").toObject();
    return QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("w").toInt(), r.value("h").toInt());
  }
  // The number of times `text` is in the reader's log.
  int LogCount(const std::string& text) {
    const std::string log = ReaderLog();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // How loud what the sound server emitted from byte `from` on is.
  double LoudnessSince(size_t from) {
    const std::vector<uint8_t> samples = pulse_->Heard();
    double sum = 0;
    size_t n = 0;
    for (size_t i = from & ~size_t(1); i + 1 < samples.size(); i += 2) {
      const int16_t v = int16_t(samples[i] | (samples[i + 1] << 8));
      sum += double(v) * v;
      ++n;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
  }

  // Opens the news window from its plug-in's submenu and waits until one of
  // its lists shows every title of `titles`; the last look in `look`.
  ::testing::AssertionResult ShowNewsWith(const std::vector<std::string>& titles, Look* look) {
    const ::testing::AssertionResult opened = UsePluginMenu(Texts().newsName, Texts().showFeeds);
    if (!opened) return opened;
    const bool shown = SeeUntil(
        [&](const Look& l) {
          const auto news = l.Window([&](const QJsonObject& w) { return IsNews(w); });
          // (shown by the X server too: on a busy machine it maps the window
          // well after the plug-in showed it, over whatever is used then)
          if (!news || !desktop_.Viewable(news->value("xid").toVariant().toULongLong())) return false;
          for (const QJsonObject& list : WidgetsOfClass(*news, "radozo::CRSSListBox")) {
            const std::vector<std::string> texts = RowTexts(list);
            if (std::all_of(titles.begin(), titles.end(), [&](const std::string& t) {
                  return std::find(texts.begin(), texts.end(), t) != texts.end();
                }))
              return true;
          }
          return false;
        },
        look);
    if (!shown) return ::testing::AssertionFailure() << "the news window shows not all of its items";
    return ::testing::AssertionSuccess();
  }
  bool IsNews(const QJsonObject& w) const {
    return w.value("title").toString().toStdString() == Texts().newsName;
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

  const auto isNews = [&](const QJsonObject& w) { return IsNews(w); };
  // The window's lists show the channel's items: on the "All" tab and on
  // the channel's own.
  Look look;
  ASSERT_TRUE(ShowNewsWith({"Pierwsza wiadomość dnia", "Druga wiadomość dnia"}, &look))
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

// --- The news window when channels fail: each failed channel stands on the
// "All" tab with why (a status, a refused connection, an answer that is no
// feed) above the items of the channel that works; in English, Polish and
// Romanian, whose texts are the longest.
using NewsFailures = PluginJourneys;

TEST_P(NewsFailures, TheNewsWindowShowsEachFailedChannelWithWhy) {
  Name("news-failed");
  plat::test::LocalHttpsServer server(home_ / "http", true);
  server.Put("/feed.xml", Feed(server.Url("")));
  server.Put("/page.html", "<html><body>No feed here</body></html>");
  const std::string channels = server.Url("/feed.xml") + ";1;" + server.Url("/status/404/rss.xml") +
                               ";1;http://127.0.0.1:1/rss.xml;1;" + server.Url("/page.html") + ";1;";
  OnlyPlugin("RSSRadozo.so", "Channel=\"" + channels + "\" PopupOption=\"0\"");
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  Look look;
  ASSERT_TRUE(ShowNewsWith({"Pierwsza wiadomość dnia", Texts().failed404, Texts().failedRefused,
                            Texts().failedNoFeed, "http://127.0.0.1:1/rss.xml"},
                           &look))
      << look.Describe() << "\n"
      << server.Requests();
  // The window comes to the front, where a person sees it.
  const auto activeTitle = [&] {
    const unsigned long active = desktop_.ActiveWindow();
    std::vector<unsigned long> others;
    for (unsigned long w : desktop_.ClientList())
      if (w != active) others.push_back(w);
    const std::vector<std::string> titles = desktop_.ClientTitles(others);
    return titles.empty() ? std::string() : titles.front();
  };
  EXPECT_TRUE(SeeUntil([&](const Look&) { return activeTitle() == Texts().newsName; })) << activeTitle();
  Picture("1-failed-channels");
  const auto news = look.Window([&](const QJsonObject& w) { return IsNews(w); });
  ASSERT_TRUE(news);
  // The list's rows: the three failed channels in their order, then the items.
  std::map<int, std::vector<std::string>> rows;
  for (const QJsonObject& list : WidgetsOfClass(*news, "radozo::CRSSListBox")) {
    const std::vector<std::string> texts = RowTexts(list);
    if (std::find(texts.begin(), texts.end(), Texts().failed404) == texts.end()) continue;
    for (const QJsonValue& row : list.value("rows").toArray())
      for (const QJsonValue& t : row.toObject().value("texts").toArray())
        rows[row.toObject().value("row").toInt()].push_back(t.toString().toStdString());
  }
  const auto rowHas = [&](int row, const std::string& text) {
    return std::find(rows[row].begin(), rows[row].end(), text) != rows[row].end();
  };
  EXPECT_TRUE(rowHas(0, Texts().failed404)) << look.Describe();
  EXPECT_TRUE(rowHas(1, Texts().failedRefused)) << look.Describe();
  EXPECT_TRUE(rowHas(2, Texts().failedNoFeed)) << look.Describe();
  EXPECT_TRUE(rowHas(3, "Pierwsza wiadomość dnia")) << look.Describe();
  Keys({"Escape"});
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

INSTANTIATE_TEST_SUITE_P(Languages, NewsFailures, testing::Values(kEnglish, kPolish, kRomanian),
                         PrintLanguage);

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
  // Clicked once it is shown where it stays (a busy window manager may still
  // be placing it).
  auto dialog = WaitWindow(isDialog);
  ASSERT_TRUE(dialog) << See().Describe();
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

// --- The options' drop-down lists open under their boxes: at the first
// opening of the options in a session and at the next.
TEST_P(PluginJourneys, TheOptionsDropDownListsOpenUnderTheirBoxesEveryTime) {
  Name("options-lists");
  OnlyPlugins({});
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  const auto isList = [](const QJsonObject& w) {
    return w.value("qtClass").toString() == "QComboBoxPrivateContainer";
  };
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(UseMenuBar(kCmdOptions));
    ASSERT_TRUE(WaitWindow(IsOptions)) << See().Describe();
    // The window page, the first shown, with its list of languages.
    std::optional<QJsonObject> box;
    Look look;
    ASSERT_TRUE(SeeUntil(
        [&](const Look& l) {
          const auto o = l.Window(IsOptions);
          box = o ? WidgetOfClass(*o, "QComboBox") : std::nullopt;
          return box.has_value();
        },
        &look))
        << look.Describe();
    Click(*box);
    std::optional<QJsonObject> list;
    ASSERT_TRUE(SeeUntil(
        [&](const Look& l) {
          list = l.Window(isList);
          return list.has_value();
        },
        &look))
        << "the list does not open; " << look.Describe();
    Picture(std::to_string(opening) + "-list-open");
    const QRect at = Rect(*box), shown = Rect(*list);
    EXPECT_LE(std::abs(shown.left() - at.left()), 8)
        << "the list opens at x " << shown.left() << ", its box is at x " << at.left();
    EXPECT_TRUE(shown.top() <= at.bottom() + 8 && shown.bottom() >= at.top())
        << "the list spans y " << shown.top() << ".." << shown.bottom() << ", its box " << at.top() << ".."
        << at.bottom();
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone(isList));
    Keys({"Escape"});
    ASSERT_TRUE(WaitGone(IsOptions));
  }
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- A reminder waits for its snooze click; a mail check the user asks for
// against a server that is not there shows its "checking" popup, which goes
// once the check is over; its one failure is one report. No popup covers
// another.
TEST_P(PluginJourneys, ThePopupsOfAMailCheckStackAboveAReminderAndGoWithTheirCheck) {
  Name("popups");
  const int port = plat::test::LocalPop3Server::FreePort();
  ASSERT_GT(port, 0);
  std::filesystem::create_directories(home_ / "config/Lectavo");
  WriteFileBytes(home_ / "config/Lectavo/PostolanCfg.xml",
                 "<?xml version=\"1.0\" ?><PostolanCfg><periodOfReadingMails value=\"60\"/>"
                 "<informAboutErrorInPopup value=\"1\"/><lastAccountID value=\"1\"/>"
                 "<account AccountID=\"0\" accountName=\"Zamknięte\" serverName=\"127.0.0.1\" login=\"ala\" "
                 "password=\"\" connType=\"0\" port=\"" +
                     std::to_string(port) +
                     "\" read=\"1\" first=\"0\" useCommonMessages=\"1\" nrOfCommonMessages=\"3\"/>"
                     "</PostolanCfg>");
  // A reminder due a little after the start. The alarm clock's last look
  // at its alarms is now: should the start take longer, the reminder rings
  // at the start as one that fell due while the reader was starting.
  const long now = long(std::time(nullptr));
  const long due = now + 5;
  WriteFileBytes(home_ / "config/Lectavo/tasklist.xml",
                 "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<TaskList><TaskCategory name=\"Dom\" "
                 "active=\"1\" imported=\"0\" location=\"\" updateCyclic=\"0\" updateInterval=\"0\" "
                 "color=\"255\" removeOldAfter=\"0\"><Task text=\"Dentysta o dziesiątej\" time=\"" +
                     std::to_string(due) +
                     "\" mode=\"0\" intervalTime=\"0\" after=\"0\"><RRule count=\"0\" untilTime=\"0\" "
                     "freq=\"0\" interval=\"1\" rkind=\"0\"/></Task></TaskCategory></TaskList>\n");
  // The mail monitor's key of an earlier run: its settings are taken as they are.
  ASSERT_EQ(Run({LECTAVO_STAGE "/../bin/lectavo-platform", "reg", "set", "HKCU",
                 "SOFTWARE\\tarn\\Lectavo\\Postolan", "journey", "1"}),
            0);
  OnlyPlugins({{"Postolan.so", ""}, {"Chronotal.so", "recentAlarm=\"" + std::to_string(now) + "\""}});
  extraEnv_.emplace_back("POSTOLAN_START_DELAY_MS", "0");
  // The popups' channel too: it says which popups went by name.
  for (auto& [name, value] : extraEnv_)
    if (name == "LECTAVO_LOG") value += ",popups";
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  const std::string failed = "check of Zamknięte failed";
  ASSERT_TRUE(LogSays(failed)) << "the first check of the start\n" << ReaderLog();
  // The reminder comes and stays.
  std::optional<QJsonObject> reminder;
  Look look;
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        reminder.reset();
        for (const QJsonObject& p : Popups(l))
          if (PopupText(p).find("Dentysta o dziesiątej") != std::string::npos) reminder = p;
        return reminder.has_value();
      },
      &look))
      << look.Describe();
  // The reminder's turn comes once the popups before it (the failed first
  // check's) have gone; from then on it stays longer than a popup's
  // lifetime: the reminder waits for the user.
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        for (const QJsonObject& p : Popups(l))
          if (PopupText(p).find("Dentysta o dziesiątej") == std::string::npos) return false;
        return true;
      },
      &look))
      << look.Describe();
  // The time is the point here: longer than a popup's lifetime (8 s), the
  // reminder still shows.
  std::this_thread::sleep_for(12s);
  reminder.reset();
  look = See();
  for (const QJsonObject& p : Popups(look))
    if (PopupText(p).find("Dentysta o dziesiątej") != std::string::npos) reminder = p;
  ASSERT_TRUE(reminder) << "the reminder went without the user; " << look.Describe();
  Picture("1-reminder");
  const int failuresBefore = LogCount(failed);
  const std::string checkingClosed = "1 popup(s) of ";
  const int closedBefore = LogCount(checkingClosed);
  // The check of every account, from the mail plug-in's menu.
  ASSERT_TRUE(UsePluginMenu("Postolan", Polish() ? "Sprawdź pocztę" : "Check e-mail"));
  const std::string errorCaption = Polish() ? "Błąd" : "Error";
  std::optional<QJsonObject> error;
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        error.reset();
        for (const QJsonObject& p : Popups(l))
          if (p.value("caption").toString().toStdString() == errorCaption) error = p;
        return error.has_value();
      },
      &look))
      << look.Describe() << "\n"
      << ReaderLog();
  // The check is over: its "checking" popup is closed by its name (not left
  // to its own lifetime), and the popups left cover nothing of each other.
  EXPECT_TRUE(plat::test::Until([&] { return LogCount(checkingClosed) > closedBefore; }))
      << "the checking popup outlives its check\n"
      << ReaderLog();
  const std::string checkingCaption = Polish() ? "Sprawdzanie poczty" : "Mail check";
  EXPECT_TRUE(SeeUntil(
      [&](const Look& l) {
        for (const QJsonObject& p : Popups(l))
          if (p.value("caption").toString().toStdString() == checkingCaption) return false;
        return true;
      },
      &look))
      << "the checking popup stays; " << look.Describe();
  ASSERT_TRUE(PopupsStill(&look)) << look.Describe();
  Picture("2-checked");
  const std::vector<QJsonObject> popups = Popups(look);
  ASSERT_GE(popups.size(), 2u) << look.Describe();
  for (size_t i = 0; i < popups.size(); ++i)
    for (size_t j = i + 1; j < popups.size(); ++j)
      EXPECT_FALSE(Rect(popups[i]).intersects(Rect(popups[j])))
          << PopupText(popups[i]) << " and " << PopupText(popups[j]) << " overlap";
  // The reminder's snooze line is there to be clicked.
  bool snoozeFree = false;
  for (const QJsonObject& p : popups)
    if (PopupText(p).find("Dentysta o dziesiątej") != std::string::npos) {
      const QRect snooze = PopupPart(p, "text");
      snoozeFree = !snooze.isEmpty();
      for (const QJsonObject& other : popups)
        if (&other != &p && Rect(other).intersects(snooze)) snoozeFree = false;
    }
  EXPECT_TRUE(snoozeFree) << "the reminder or its snooze line is gone or covered";
  // One check, one failure in the log.
  EXPECT_EQ(LogCount(failed), failuresBefore + 1) << ReaderLog();
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- The window's title names the tab in front, also while a document is
// read; the selection popup's "Read panel" button shows a picture of its own.
TEST_P(PluginJourneys, TheTitleFollowsTheTabWhileADocumentIsRead) {
  Name("title");
  OnlyPlugins({});
  const std::string document = home_ / "opowiadanie.rtf";
  std::string text = "{\\rtf1\\ansi ";
  for (int i = 0; i < 40; ++i) text += "Ala ma kota, a kot ma psa. ";
  WriteFileBytes(document, text + "}");
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash", "-o", document, "-l"}));
  const auto title = [&](const Look& l) {
    const auto main = l.Named("mainWindow");
    return main ? main->value("title").toString().toStdString() : std::string();
  };
  Look look;
  ASSERT_TRUE(
      SeeUntil([&](const Look& l) { return title(l).find("opowiadanie.rtf") != std::string::npos; }, &look))
      << title(look);
  // Some of the text selected with the mouse (the selection the popup
  // takes), the document read; meanwhile the selection popup puts the
  // selected text into the temporary panel.
  std::optional<QJsonObject> view;
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto main = l.Named("mainWindow");
        view = main ? ReadingView(*main) : std::nullopt;
        return view && Text(*view).find("Ala ma kota") != std::string::npos;
      },
      &look))
      << look.Describe();
  const QRect area = Rect(*view);
  ASSERT_TRUE(desktop_.Drag(area.left() + 30, area.top() + 12, area.left() + 400, area.top() + 50));
  Picture("1-selected");
  ASSERT_TRUE(UseMenuBar(kCmdReadStop));
  ASSERT_TRUE(LogSays("message 1073")) << ReaderLog();
  ASSERT_TRUE(UseMenuBar(kCmdSelectionReader));
  const auto isPopup = [](const QJsonObject& w) { return w.value("template").toInt() == 577; };
  const auto popup = WaitWindow(isPopup);
  ASSERT_TRUE(popup) << See().Describe();
  Picture("2-selection-popup");
  const auto add = WidgetWithId(*popup, 1125);
  ASSERT_TRUE(add);
  Click(*add);
  const std::string temporary = Str(426);
  EXPECT_TRUE(SeeUntil([&](const Look& l) { return title(l).find(temporary) != std::string::npos; }, &look))
      << "the title names \"" << title(look) << "\" with the temporary panel in front";
  EXPECT_EQ(LogCount("message 1074"), 0) << "the document is still read";
  Picture("3-temporary-panel");
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- The news window: its Read, Stop, Refresh and Configuration buttons
// and the same commands in its menu do their work; a channel added by hand
// announces its items in a popup.
TEST_P(PluginJourneys, TheNewsWindowsButtonsAndMenuWorkAndAFeedAddedByHandIsAnnounced) {
  Name("news-commands");
  plat::test::LocalHttpsServer server(home_ / "http", true);
  server.Put("/feed.xml", Feed(server.Url("")));
  std::string second = Feed(server.Url(""));
  second.replace(second.find("Kanał testowy"), std::string("Kanał testowy").size(), "Drugi kanał");
  second.replace(second.find("Pierwsza wiadomość dnia"), std::string("Pierwsza wiadomość dnia").size(),
                 "Nowy most otwarty");
  server.Put("/second.xml", second);
  OnlyPlugins({{"RSSRadozo.so", "Channel=\"" + server.Url("/feed.xml") + ";1;\" PopupOption=\"1\""}});
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  const auto isNews = [&](const QJsonObject& w) { return IsNews(w); };
  Look look;
  ASSERT_TRUE(ShowNewsWith({"Pierwsza wiadomość dnia"}, &look)) << look.Describe();
  auto news = WaitWindow(isNews);
  ASSERT_TRUE(news);
  for (int command : {32794, 32800, 32795, 32796}) {
    const auto button = WidgetWithId(*news, command);
    ASSERT_TRUE(button) << "no button " << command << "; " << look.Describe();
    EXPECT_TRUE(button->value("enabled").toBool());
  }
  Picture("1-buttons");
  // Read: the tab is heard; Stop: silence. (The sound is looked at every
  // 200 ms: each look copies all of it.)
  const auto soundUntil = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(200ms);
    return done();
  };
  size_t from = pulse_->Heard().size();
  Click(*WidgetWithId(*news, 32794));
  EXPECT_TRUE(soundUntil([&] { return LoudnessSince(from) > 50; })) << "Read is not heard";
  const size_t stopped = pulse_->Heard().size();
  Click(*WidgetWithId(*news, 32800));
  // The stop is heard as a silence longer than the pauses between the
  // items, once it has reached the sound server; the silence then lasts.
  constexpr size_t kLongSilence = 3 * 16000;  // bytes: a second and a half
  EXPECT_TRUE(soundUntil([&] {
    const size_t now = pulse_->Heard().size();
    return now >= stopped + kLongSilence && LoudnessSince(now - kLongSilence) < 20;
  })) << "Stop does not stop the reading";
  from = pulse_->Heard().size();
  // The time is the point here: two more seconds of the sound stay silent.
  std::this_thread::sleep_for(2s);
  EXPECT_LT(LoudnessSince(from), 20) << "the reading goes on after the stop";
  // Refresh: the channel is asked for again.
  const auto asked = [&] {
    const std::string requests = server.Requests();
    int n = 0;
    for (size_t at = requests.find("/feed.xml"); at != std::string::npos;
         at = requests.find("/feed.xml", at + 1))
      ++n;
    return n;
  };
  const int before = asked();
  Click(*WidgetWithId(*news, 32795));
  EXPECT_TRUE(plat::test::Until([&] { return asked() > before; })) << server.Requests();
  // The right button on the list: the same commands in a menu; its
  // Configuration opens the dialog.
  news = WaitWindow(isNews);
  ASSERT_TRUE(news);
  const auto list = WidgetOfClass(*news, "radozo::CRSSListBox");
  ASSERT_TRUE(list);
  Click(*list, 3);
  Look menuLook;
  ASSERT_TRUE(SeeUntil([](const Look& l) { return l.OpenMenu().has_value(); }, &menuLook))
      << "no menu on the right button; " << menuLook.Describe();
  for (int command : {32794, 32800, 32795, 32796})
    EXPECT_TRUE(MenuItem(*menuLook.OpenMenu(), command)) << command << "; " << menuLook.Describe();
  Picture("2-menu");
  ASSERT_TRUE(UseOpenMenu(32796));
  const auto isConfig = [&](const QJsonObject& w) {
    return w.value("title").toString().toStdString() == Texts().newsCaption;
  };
  auto config = WaitWindow(isConfig);
  ASSERT_TRUE(config) << See().Describe();
  // A channel added by hand: its items are announced in a popup.
  const auto edit = WidgetWithId(*config, 1001);
  ASSERT_TRUE(edit);
  Click(*edit);
  ASSERT_TRUE(TypeInFocus(server.Url("/second.xml")));
  config = WaitWindow(isConfig);
  const auto add = WidgetWithId(*config, 1006);
  ASSERT_TRUE(add);
  Click(*add);
  std::optional<QJsonObject> announced;
  EXPECT_TRUE(SeeUntil(
      [&](const Look& l) {
        for (const QJsonObject& p : Popups(l))
          if (PopupText(p).find("Nowy most otwarty") != std::string::npos) announced = p;
        return announced.has_value();
      },
      &look))
      << "no popup announces the added channel; " << look.Describe();
  if (announced) {
    EXPECT_NE(PopupText(*announced).find("Drugi kanał"), std::string::npos) << PopupText(*announced);
  }
  EXPECT_TRUE(PopupsStill(&look)) << look.Describe();
  Picture("3-added-channel");
  config = WaitWindow(isConfig);
  ASSERT_TRUE(config);
  Click(*WidgetWithId(*config, kNewsClose));
  ASSERT_TRUE(WaitGone(isConfig));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- The messenger announcer is where the other plug-ins are: in the
// Plug-ins menu and on the Plug-ins page; it says once that its messenger is
// missing here; its dialog's Connect cannot be pressed (it says why) and
// Apply waits for a change; its message boxes look as the reader's dialogs.
TEST_P(PluginJourneys, TheMessengerIsWithTheOtherPluginsAndItsDialogShowsWhatWorks) {
  Name("messenger-place");
  OnlyPlugins({{"Callumo.so", ""}});
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  const std::string missing =
      Polish() ? "Skype nie jest dostępny w tym systemie" : "Skype is not available on this system";
  Look look;
  EXPECT_TRUE(SeeUntil(
      [&](const Look& l) {
        for (const QJsonObject& p : Popups(l))
          if (PopupText(p).find(missing) != std::string::npos) return true;
        return false;
      },
      &look))
      << "nobody says the messenger is missing; " << look.Describe();
  Picture("1-said-once");
  // The Plug-ins page lists it.
  ASSERT_TRUE(OpenOptionsPage(470));
  EXPECT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto o = l.Window(IsOptions);
        for (const QJsonObject& list : o ? WidgetsOfClass(*o, "COptionsList") : std::vector<QJsonObject>())
          for (const QJsonValue& row : list.value("rows").toArray())
            for (const QJsonValue& t : row.toObject().value("texts").toArray())
              if (t.toString().startsWith("Skype")) return true;
        return false;
      },
      &look))
      << "the Plug-ins page does not list it; " << look.Describe();
  Picture("2-plugins-page");
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone(IsOptions));
  // Its configuration from the Plug-ins menu.
  ASSERT_TRUE(UsePluginMenu("Skype", Polish() ? "Konfiguracja..." : "Configuration..."));
  const auto isDialog = [&](const QJsonObject& w) {
    for (const QJsonValue& v : w.value("widgets").toArray())
      if (v.toObject().value("id").toInt() == kSkypeAwayOnly) return true;
    return false;
  };
  auto dialog = WaitWindow(isDialog);
  ASSERT_TRUE(dialog) << See().Describe();
  const auto connect = WidgetWithId(*dialog, 2010);
  ASSERT_TRUE(connect);
  EXPECT_FALSE(connect->value("enabled").toBool()) << "Connect can do nothing here";
  EXPECT_EQ(connect->value("tip").toString().toStdString(), missing);
  const auto apply = WidgetWithId(*dialog, 2020);
  ASSERT_TRUE(apply);
  EXPECT_FALSE(apply->value("enabled").toBool()) << "nothing changed yet";
  Click(*WidgetWithId(*dialog, kSkypeAwayOnly));
  EXPECT_TRUE(SeeUntil([&](const Look& l) {
    const auto d = l.Window(isDialog);
    const auto a = d ? WidgetWithId(*d, 2020) : std::nullopt;
    return a && a->value("enabled").toBool();
  })) << "a change enables Apply";
  Picture("3-dialog");
  // Help: a message box in the reader's look.
  dialog = WaitWindow(isDialog);
  Click(*WidgetWithId(*dialog, 3));
  const auto box = WaitWindowNamed("QMessageBox");
  ASSERT_TRUE(box) << See().Describe();
  Picture("4-message-box");
  EXPECT_TRUE(box->value("frameless").toBool()) << "the box wears a frame of the window manager";
  EXPECT_TRUE(box->value("skinned").toBool()) << "the box wears no caption of the reader's";
  Keys({"Return"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("qtClass").toString() == "QMessageBox"; }));
  dialog = WaitWindow(isDialog);
  Click(*WidgetWithId(*dialog, 2));
  ASSERT_TRUE(WaitGone(isDialog));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- The Open dialog's list of files shows each file's type and date whole.
TEST_P(PluginJourneys, TheOpenDialogShowsTheTypesAndDatesOfItsFilesWhole) {
  Name("open-details");
  OnlyPlugins({});
  const std::string folder = home_ / "dokumenty";
  std::filesystem::create_directories(folder);
  for (const char* name : {"Bardzo długi tytuł dokumentu.doc", "a.txt", "b.rtf", "c.odt"})
    WriteFileBytes(folder + "/" + name, "x");
  RecordLanguage();
  ASSERT_TRUE(StartReader({"-nosplash"}));
  ASSERT_TRUE(UseMenuBar(kCmdOpen));
  ASSERT_TRUE(WaitWindowNamed("QFileDialog")) << See().Describe();
  // The folder, typed into the file name box, is shown.
  ASSERT_TRUE(TypeInFocus(folder));
  Keys({"Return"});
  std::optional<QJsonObject> list;
  Look look;
  ASSERT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto dialog = l.OfClass("QFileDialog");
        list = dialog ? FindWidget(*dialog,
                                   [](const QJsonObject& w) {
                                     // The documents the filter lists (text files, too, once it takes them).
                                     return w.contains("columns") && w.value("rows").toArray().size() >= 3;
                                   })
                      : std::nullopt;
        return list.has_value();
      },
      &look))
      << look.Describe();
  // The view sizes its columns after it has filled them: the look is taken
  // once they are as wide as their texts need (the checks below say which
  // one cuts its texts when that never comes).
  const auto fitting = [](const QJsonObject& view) {
    const QJsonArray columns = view.value("columns").toArray();
    for (int c = 1; c < columns.size(); ++c)
      if (columns[c].toObject().value("width").toInt() < columns[c].toObject().value("needed").toInt())
        return false;
    return true;
  };
  SeeUntil(
      [&](const Look& l) {
        const auto dialog = l.OfClass("QFileDialog");
        list = dialog ? FindWidget(*dialog, [](const QJsonObject& w) { return w.contains("columns"); })
                      : std::nullopt;
        return list && fitting(*list);
      },
      &look);
  ASSERT_TRUE(list) << look.Describe();
  Picture("1-details");
  const QJsonArray columns = list->value("columns").toArray();
  ASSERT_EQ(columns.size(), 4) << "name, size, type, date";
  for (int c = 1; c < columns.size(); ++c) {
    const QJsonObject column = columns[c].toObject();
    EXPECT_GE(column.value("width").toInt(), column.value("needed").toInt())
        << "the column " << column.value("title").toString().toStdString() << " cuts its texts";
  }
  // Escape closes the file name's completion list where it shows, else the
  // dialog: it is pressed again once what it closed has gone, until the
  // dialog is gone.
  const auto isDialog = [](const QJsonObject& w) { return w.value("class").toString() == "QFileDialog"; };
  const auto isCompletion = [](const QJsonObject& w) { return w.value("qtClass").toString() == "QListView"; };
  for (int press = 0; press < 3 && See().Window(isDialog); ++press) {
    const bool completing = See().Window(isCompletion).has_value();
    Keys({"Escape"});
    SeeUntil([&](const Look& l) {
      return completing ? !l.Window(isCompletion) : !l.Window(isDialog) || l.Window(isCompletion);
    });
  }
  ASSERT_TRUE(WaitGone(isDialog)) << See().Describe();
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

INSTANTIATE_TEST_SUITE_P(Languages, PluginJourneys, testing::Values(kEnglish, kPolish), PrintLanguage);

}  // namespace
}  // namespace journey
