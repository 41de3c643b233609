// The popups and the start page as windows (offscreen), over the staged
// language pack's pictures: popups stack on the screen with at most three
// shown and their texts escaped; the start page shows its buttons and tip
// and answers its links, and the tips it downloads from a real HTTPS server
// of the test reach it. Pictures of both go to the shots folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/testing/local_https.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/testing/shown_boxes.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/controls/tests/test_app.h"
#include "reader/core/desktop_open.h"
#include "reader/core/language.h"
#include "reader/core/testing/language.h"
#include "reader/core/xml_config.h"
#include "reader/sources/http.h"
#include "reader/sources/tips.h"
#include "reader/speech/tofile/task_monitor.h"
#include "reader/windows/qt/popup_windows.h"
#include "reader/windows/qt/splash_windows.h"
#include "reader/windows/qt/start_page_view.h"
#include "reader/windows/qt/status_bar.h"
#include "reader/windows/qt/tray_dialog.h"
#include "reader/windows/qt/window_util.h"
#include "reader/windows/reading_panel.h"

namespace {

void Shot(const QImage& image, const char* name) {
  QDir().mkpath(QStringLiteral(LECTAVO_SHOT_DIR));
  ASSERT_TRUE(
      image.save(QStringLiteral(LECTAVO_SHOT_DIR "/") + QString::fromUtf8(name) + QStringLiteral(".png")));
}

// The tips provider of a start page test: the user's application-data
// folder in a scratch folder, the local server's certificate trusted, and
// a provider made afresh for the test and ended after it.
class TipsHome {
 public:
  explicit TipsHome(const std::string& caFile = {}) {
    GetTipsProvider(true);
    SetHttpCaFile(caFile);
  }
  ~TipsHome() {
    GetTipsProvider(true);
    SetHttpCaFile("");
  }
  std::string TipsFile() const { return folder_ / "Lectavo/LectavoTips.xml"; }

 private:
  plat::test::ScratchFolder folder_;
  plat::test::ScopedEnv appData_{"XDG_CONFIG_HOME", folder_.path()};
};

}  // namespace

// A window is placed within the free part of its screen: a place or size
// meant for a larger screen (or for one pixel a point, as at 200 %) would
// leave its caption out of reach.
TEST(WindowPlacement, AWindowIsKeptWithinTheFreePartOfItsScreen) {
  const QRect area(0, 24, 640, 488);  // a 640 x 512 screen with a 24-pixel panel on top
  const struct {
    const char* why;
    QRect wanted;
    QSize minimum;
    QRect placed;
  } cases[] = {
      {"fits: stays", QRect(10, 40, 300, 200), {}, QRect(10, 40, 300, 200)},
      {"taller than the screen, centred above it", QRect(5, -89, 635, 690), QSize(630, 250),
       QRect(5, 24, 635, 488)},
      {"off the right and bottom edges", QRect(600, 480, 300, 200), {}, QRect(340, 312, 300, 200)},
      {"off the left edge", QRect(-50, 100, 300, 200), {}, QRect(0, 100, 300, 200)},
      {"below its minimum: grown to it", QRect(10, 40, 100, 100), QSize(200, 150), QRect(10, 40, 200, 150)},
      {"a minimum the screen cannot hold: the whole area", QRect(0, 0, 700, 600), QSize(700, 600), area},
  };
  for (const auto& c : cases) EXPECT_EQ(FitIntoArea(c.wanted, area, c.minimum), c.placed) << c.why;
  EXPECT_EQ(FitIntoArea(QRect(5, 6, 7, 8), QRect()), QRect(5, 6, 7, 8)) << "no screen known: as wanted";
}

TEST(PopupWindows, FourPopupsShowThreeStackedAndTheirTextAsGiven) {
  ctl::test::StagedPack();
  CPopupStack stack;
  ReaderWindowsContext context;
  CPopupWindows windows(stack, context);
  const char16_t* titles[] = {u"New mail", u"Reminder: <b>call</b> Ola & Ala", u"News", u"Fourth"};
  for (const char16_t* t : titles)
    EXPECT_EQ(windows.Show(u"<TITLE text=\"" + plat::EscapeMarkup(t) + u"\"/><CONTENT text=\"" +
                           plat::EscapeMarkup(u"Kot ma Alę. A text long enough to wrap onto a second line.") +
                           u"\"/>"),
              1);
  ASSERT_EQ(stack.OnScreen().size(), size_t(kPopupsOnScreen));
  ASSERT_EQ(stack.Waiting().size(), 1u);
  // The windows slide into their places.
  ASSERT_TRUE(plat::test::SettleUntil([&] {
    for (const auto& f : stack.OnScreen())
      if (f->IsSliding()) return false;
    return true;
  }));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QImage picture(screen.size(), QImage::Format_ARGB32);
  picture.fill(QColor(58, 110, 165));
  QPainter p(&picture);
  int lastTop = screen.height() + 1;
  for (const auto& frame : stack.OnScreen()) {
    CPopupWnd* w = windows.WindowOf(frame.get());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_LT(w->y() + w->height(), lastTop) << "each newer popup above the one before";
    lastTop = w->y();
    p.drawImage(w->pos(), w->grab().toImage());
  }
  p.end();
  // The title with markup characters comes back as written, not as markup.
  EXPECT_EQ(stack.OnScreen()[1]->Content().Markup().title.text, std::u16string(titles[1]));
  Shot(picture, "popups");
}

// A title or a text cut to its lines with "..." after it must still fit
// them: the dots wrapped onto a line of their own when the last line was
// nearly full, and the title, centred on its two lines, lost its first line
// under the caption and its last under the text (a news item's long title).
TEST(PopupWindows, HostileLongTitlesAndTextsCutToTheirLinesStillFitThem) {
  ctl::test::StagedPack();
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(12);
  QFont text = title;
  title.setBold(true);
  std::vector<std::u16string> texts;
  const char16_t* words[] = {u"word", u"a", u"Government", u"of", u"reforms", u"WWWWWW", u"ii"};
  for (size_t first = 0; first < std::size(words); ++first) {
    std::u16string t;
    for (size_t i = 0; t.size() < 400; ++i) {
      t += words[(first + i * (first + 1)) % std::size(words)];
      t += u' ';
      texts.push_back(t);
    }
  }
  size_t cut = 0;
  for (const std::u16string& t : texts) {
    CPopupStack stack;
    ReaderWindowsContext context;
    CPopupWindows windows(stack, context);
    ASSERT_EQ(windows.Show(u"<TITLE text=\"" + t + u"\"/><CONTENT text=\"" + t + t + t + u"\"/>"), 1);
    CPopupWnd* window = windows.WindowOf(stack.OnScreen().back().get());
    ASSERT_NE(window, nullptr);
    auto* content = window->findChild<CPredefinedPopupDlg*>();
    ASSERT_NE(content, nullptr);
    cut += content->TitleText().endsWith(QStringLiteral("..."));
    const auto fits = [](const QFont& font, const QRect& box, const QString& shown) {
      return QFontMetrics(font)
                 .boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                               shown)
                 .height() <= box.height();
    };
    EXPECT_TRUE(fits(title, content->TitleRect(), content->TitleText()))
        << "title: " << content->TitleText().toStdString();
    EXPECT_TRUE(fits(text, content->TextRect(), content->BodyText()))
        << "text: " << content->BodyText().toStdString();
  }
  EXPECT_GT(cut, texts.size() / 2) << "most titles are cut";
}

// A start page's settings, panel and windows' context; nothing answers at
// its tips address (port 1 of this machine).
struct StartPageHome {
  explicit StartPageHome(const std::string& programDir) {
    config.ParseWide(u"<config><home startPage=\"1\" tipsUrl=\"https://127.0.0.1:1/tips.php\"/></config>");
    memory.Create(u"memory");
    context.config = &config;
    context.memory = &memory;
    context.programDir = programDir;
  }
  XmlConfig config, memory;
  CReadingPanelModel panel;
  ReaderWindowsContext context;
};

// Runs `check` on a start page in each interface language (the pack loaded
// while it runs).
void OnAStartPageInEachLanguage(
    const std::string& programDir,
    const std::function<void(const char*, StartPageHome&, CStartPageView&)>& check) {
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE_LANG, language);
    ASSERT_TRUE(pack.ok());
    StartPageHome home(programDir);
    CStartPageView view(&home.panel, home.context);
    check(language, home, view);
  }
}

TEST(StartPageView, ShowsItsButtonsAndTipAndTurnsToTheNextTip) {
  ctl::test::StagedPack();
  plat::test::ScratchFolder folder;
  TipsHome tipsHome;
  StartPageHome home(folder.path());
  CReadingPanelModel& panel = home.panel;
  CStartPageView view(&panel, home.context);
  view.Model().SetTips({u"Press F5 to read.", u"Copied text is read aloud."});
  view.Refresh(false);
  view.resize(640, 420);
  const std::u16string first = view.Model().CurrentTip();
  EXPECT_NE(view.toPlainText().toStdU16String().find(first), std::u16string::npos);
  EXPECT_EQ(panel.EmbeddedTip(), first) << "the play command reads the tip shown";
  Shot(view.grab().toImage(), "start_page");
  view.OnLink(QUrl(QStringLiteral("action:nexttip")));
  EXPECT_NE(view.Model().CurrentTip(), first);
  EXPECT_NE(view.toPlainText().toStdU16String().find(view.Model().CurrentTip()), std::u16string::npos);
  EXPECT_EQ(panel.EmbeddedTip(), view.Model().CurrentTip());
}

// A link of the start page on a desktop without an opener: the user is
// told, in a box naming the address, that nothing could open it.
TEST(StartPageView, ALinkWithoutTheDesktopsOpenerTellsTheUserWhatItWouldOpen) {
  plat::test::ScratchFolder folder;
  plat::test::ScopedEnv noOpener("LECTAVO_URL_OPENER", "/nonexistent/xdg-open");
  OnAStartPageInEachLanguage(folder.path(), [](const char* language, StartPageHome&, CStartPageView& view) {
    plat::test::ShownBoxes shown(std::string(LECTAVO_SHOT_DIR "/no_opener_") + language + ".png");
    view.OnLink(QUrl(QStringLiteral("action:voice_upgrade_more")));
    // Once the click is handled.
    const std::vector<plat::MessageBoxRequest>& boxes = shown.boxes();
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(plat::test::SettleUntil([&] { return !boxes.empty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].textId, kStrNoDesktopOpener);
    const std::string text = plat::U16ToUtf8(boxes[0].text);
    EXPECT_NE(text.find("https://shop.lectavo.example/index.php?upgrade=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("%s"), std::string::npos) << text;
  });
}

// The tips of the day come from the address in the settings ("home"
// "tipsUrl"), a real HTTPS server here: without a tips file the page's
// provider downloads them at once, with one it refreshes it on the draw
// (forced here). The downloaded tips follow the program folder's own, the
// tip shown keeps its place or, when the list became shorter, the last
// place of the new list, and the file is kept.
TEST(StartPageView, DownloadedTipsReachThePageAndTheTipShownStaysInTheList) {
  ctl::test::StagedPack();
  const std::u16string code = GetUiLanguageCode();
  ASSERT_FALSE(code.empty());
  plat::test::ScratchFolder serverFolder;
  plat::test::LocalHttpsServer server(serverFolder.path());
  const auto group = [&](const std::string& lang, std::vector<std::string> tips) {
    std::string xml = lang.empty() ? "<group>" : "<group lang=\"" + lang + "\">";
    for (const std::string& t : tips) xml += "<tip>" + t + "</tip>";
    return xml + "</group>";
  };
  const std::string ours = plat::U16ToUtf8(code);

  struct Case {
    const char* name;
    std::vector<std::u16string> localTips;  // the program folder's file
    std::string oldFile;                    // the tips file before, or none
    const char* path;                       // on the server
    std::string body;                       // what the server answers there
    int moveBy;                             // "nexttip" clicks before the download
    std::vector<std::u16string> before, after;
    int indexAfter;
  } cases[] = {
      {"no file: downloaded at once",
       {u"Local one", u"Local two"},
       "",
       "/three.php",
       "<tips>" + group("zz", {"Not ours"}) +
           group(ours, {"Downloaded one", "Downloaded two", "Downloaded three"}) + "</tips>",
       1,
       {u"Local one", u"Local two"},
       {u"Local one", u"Local two", u"Downloaded one", u"Downloaded two", u"Downloaded three"},
       1},
      {"a file refreshed with fewer tips",
       {},
       "<tips>" + group("", {"Old 1", "Old 2", "Old 3", "Old 4", "Old 5"}) + "</tips>",
       "/two.php",
       "<tips>" + group("", {"New one", "New two"}) + "</tips>",
       4,
       {u"Old 1", u"Old 2", u"Old 3", u"Old 4", u"Old 5"},
       {u"New one", u"New two"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TipsHome tipsHome(server.CaFile());
    server.Put(c.path, c.body);
    plat::test::ScratchFolder program;
    if (!c.localTips.empty()) {
      std::u16string text = u"\xFEFF";
      for (const std::u16string& t : c.localTips) text += t + u"\r\n";
      plat::test::WriteFileBytes(program / ("tipofday_" + ours + ".txt"),
                                 std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    }
    if (!c.oldFile.empty()) {
      plat::MakeDirs(plat::DirName(tipsHome.TipsFile()));
      plat::test::WriteFileBytes(tipsHome.TipsFile(), c.oldFile);
      // The one-in-thirty refresh comes up.
      GetTipsProvider()->SetRandom([] { return kTipsRefreshDraw; });
    }
    XmlConfig config, memory;
    config.ParseWide(u"<config><home startPage=\"1\"/></config>");
    config.GetRoot()
        .GetElement(u"home", false)
        .SetString(kTipsUrlSetting, plat::Utf8ToU16(server.Url(c.path)));
    memory.Create(u"memory");
    CReadingPanelModel panel;
    ReaderWindowsContext context;
    context.config = &config;
    context.memory = &memory;
    context.programDir = program.path();
    CStartPageView view(&panel, context);
    view.resize(640, 420);
    EXPECT_EQ(view.Model().Tips(), c.before) << "the page shows what it has until the download arrives";
    for (int i = 0; i < c.moveBy; ++i) view.OnLink(QUrl(QStringLiteral("action:nexttip")));
    ASSERT_EQ(view.Model().TipIndex(), c.moveBy);

    QElapsedTimer t;
    t.start();
    while (view.Model().Tips() == c.before && t.elapsed() < plat::test::kEventDeadlineMs)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(view.Model().Tips(), c.after);
    EXPECT_EQ(GetTipsProvider()->LastStatus(), 200);
    EXPECT_EQ(view.Model().TipIndex(), c.indexAfter);
    const std::u16string shown = view.Model().CurrentTip();
    EXPECT_NE(view.toPlainText().toStdU16String().find(shown), std::u16string::npos)
        << "the page was rebuilt";
    EXPECT_EQ(panel.EmbeddedTip(), shown);
    EXPECT_EQ(plat::test::ReadFileBytes(tipsHome.TipsFile()), c.body) << "the downloaded tips are kept";
    if (c.oldFile.empty()) {
      view.OnLink(QUrl(QStringLiteral("action:nexttip")));
      EXPECT_EQ(view.Model().CurrentTip(), u"Downloaded one");
      Shot(view.grab().toImage(), "start_page_downloaded_tip");
    }
  }
}

// Popups taken down while they slide (the reader closing with popups on the
// screen): their windows go later, through the toolkit's loop, and their
// timers must not reach the frames already gone in the meantime.
TEST(PopupWindows, PopupsTakenDownWhileSlidingLeaveNoTimerBehind) {
  ctl::test::StagedPack();
  CPopupStack stack;
  ReaderWindowsContext context;
  QPointer<CPopupWnd> window;
  {
    CPopupWindows windows(stack, context);
    ASSERT_EQ(windows.Show(u"<TITLE text=\"Sliding\"/><CONTENT text=\"Taken down at once.\"/>"), 1);
    ASSERT_EQ(stack.OnScreen().size(), 1u);
    ASSERT_TRUE(stack.OnScreen()[0]->IsSliding());
    window = windows.WindowOf(stack.OnScreen()[0].get());
    ASSERT_NE(window, nullptr);
  }
  EXPECT_TRUE(stack.OnScreen().empty());
  // The time is the point here: the slide's timer is due before the loop
  // runs again; under the address checker a tick reaching the freed frame
  // ends the test here.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(plat::test::Until([&] {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.isNull() || !window->isVisible();
  }));
}

namespace {

// A face window that draws nothing of its own.
class BareFace : public CIconTrayDialog {
 public:
  explicit BareFace(CReaderFaceModel* face) : CIconTrayDialog(face, ReaderWindowsContext{}) {
    resize(200, 80);
  }

 protected:
  void ApplyFace(unsigned) override {}
};

}  // namespace

// A face brought to the front takes the focus, unless a plug-in's modal
// dialog disables it or it is minimised: it is shown without being activated.
TEST(FaceWindows, AFaceBroughtToTheFrontTakesTheFocusOnlyWhenEnabledAndNotMinimised) {
  CAppletModel first, second;
  BareFace firstWindow(&first), secondWindow(&second);
  first.Show(FaceShow::Normal);
  second.Show(FaceShow::Normal);
  struct Row {
    const char* what;
    bool enabled;
    FaceShow show;
    bool active;
  };
  const Row rows[] = {
      {"disabled", false, FaceShow::Normal, false},
      {"minimised", true, FaceShow::Minimized, false},
      {"enabled and shown", true, FaceShow::Normal, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    second.Enable(row.enabled);
    second.Show(row.show);
    first.RaiseToFront();
    ASSERT_TRUE(plat::test::SettleUntil([&] { return QApplication::activeWindow() == &firstWindow; }));
    second.RaiseToFront();
    // An activation comes as an event; one that should not come has had
    // its chance once the loop has run a while.
    if (row.active) {
      EXPECT_TRUE(plat::test::SettleUntil([&] { return QApplication::activeWindow() == &secondWindow; }));
    } else {
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
      EXPECT_NE(QApplication::activeWindow(), &secondWindow);
    }
    EXPECT_TRUE(secondWindow.isVisible());
  }
}

// A click on a finished speech job's popup opens the job's folder with the
// desktop's opener (here a script that notes what it was given) when the
// popup came by the reader's own route; the same markup from elsewhere
// opens nothing.
TEST(PopupWindows, TheReadersOwnFinishPopupOpensItsFolderWithTheDesktop) {
  ctl::test::StagedPack();
  plat::test::ScratchFolder folder;
  const std::string out = folder / "speech files";
  plat::MakeDirs(out);
  const std::string opened = folder / "opened.txt";
  const std::string opener = folder / "opener.sh";
  plat::test::WriteFileBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  plat::test::ScopedEnv useOpener("LECTAVO_URL_OPENER", opener.c_str());
  const std::u16string markup = FinishedJobPopup(u"Speech to files", u"Chapter 1", plat::Utf8ToU16(out));
  CPopupStack stack;
  ReaderWindowsContext context;
  CPopupWindows windows(stack, context);
  for (const bool fromReader : {false, true}) {
    SCOPED_TRACE(fromReader ? "the reader's own" : "other markup");
    ASSERT_EQ(windows.Show(markup, fromReader), 1);
    CPopupWnd* window = windows.WindowOf(stack.OnScreen().back().get());
    ASSERT_NE(window, nullptr);
    auto* content = window->findChild<CPredefinedPopupDlg*>();
    ASSERT_NE(content, nullptr);
    QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, content->TextRect().center());
  }
  // The opener runs on its own: the reader's click reaches it, the other none.
  ASSERT_TRUE(plat::test::SettleUntil([&] { return !plat::test::ReadFileBytes(opened).empty(); }));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(plat::test::ReadFileBytes(opened), out + "\n");
}

namespace {

// A picture's name with the scale it was taken at ("-200" at 200 %), so the
// pictures of a run with QT_SCALE_FACTOR=2 sit beside those at 100 %.
std::string Scaled(const std::string& name) { return qApp->devicePixelRatio() > 1.5 ? name + "-200" : name; }

// Every text a start page shows, as its words: the tables' buttons, the tip
// and the switches.
std::string PageText(CStartPageView& view) { return view.toPlainText().toStdString(); }

}  // namespace

// The start page in each language: every text it shows is the pack's (in
// Polish none of the English texts is left), the shortcuts have pictures of
// their own, "do not show" is a check box drawn as the style draws one, and
// without any tip the page says that none could be fetched.
TEST(StartPageView, ShowsThePacksTextsAPictureEachAndARealCheckBox) {
  plat::test::ScratchFolder folder;
  TipsHome tipsHome;
  const char* english[] = {"Open a document",
                           "Speak-to-file tasks",
                           "Check for updates",
                           "Sound files",
                           "Documents",
                           "Popups are on",
                           "Next tip",
                           "Previous tip",
                           "Tip of the day",
                           "Do not show this page at start-up",
                           "No tip could be fetched"};
  const char* polish[] = {"Otwórz dokument",
                          "Zadania zapisu mowy do plików",
                          "Sprawdź aktualizacje",
                          "Pliki dźwiękowe",
                          "Dokumenty",
                          "Powiadomienia są włączone",
                          "Następna porada",
                          "Poprzednia porada",
                          "Porada dnia",
                          "Nie pokazuj tej strony przy uruchomieniu",
                          "Nie udało się pobrać porady"};
  OnAStartPageInEachLanguage(folder.path(), [&](const char* language, StartPageHome& home,
                                                CStartPageView& view) {
    view.resize(640, 480);
    ASSERT_EQ(view.Model().Tips(), std::vector<std::u16string>{u"-"}) << "no tips here";
    const std::string text = PageText(view);
    const bool pl = std::string(language) == "polish";
    for (size_t i = 0; i < std::size(english); ++i) {
      EXPECT_NE(text.find(pl ? polish[i] : english[i]), std::string::npos) << (pl ? polish[i] : english[i]);
      if (pl) {
        EXPECT_EQ(text.find(english[i]), std::string::npos) << english[i] << " in Polish";
      }
    }
    EXPECT_EQ(text.find("\u2610"), std::string::npos) << "no check box made of a character";
    EXPECT_EQ(home.panel.EmbeddedTip(), view.Model().ShownTip()) << "the play command reads the text shown";
    // One picture for each kind of shortcut.
    std::set<int> pictures;
    int shortcuts = 0;
    for (const StartPageButton& b : view.Model().Buttons())
      if (b.table == kTableShortcuts && b.image != 570) {
        pictures.insert(b.image);
        ++shortcuts;
      }
    EXPECT_EQ(int(pictures.size()), shortcuts) << "shortcuts that share a picture";
    // The switch's picture is the style's check box, and a click turns it.
    const QImage checked = view.loadResource(QTextDocument::ImageResource,
                                             QUrl(QString::fromStdU16String(kDontShowCheckedImage)))
                               .value<QImage>();
    const QImage clear =
        view.loadResource(QTextDocument::ImageResource, QUrl(QString::fromStdU16String(kDontShowClearImage)))
            .value<QImage>();
    ASSERT_FALSE(checked.isNull());
    EXPECT_NE(checked, clear);
    EXPECT_FALSE(view.Model().DontShow());
    view.OnLink(QUrl(QStringLiteral("action:dontshow")));
    EXPECT_TRUE(view.Model().DontShow());
    view.OnLink(QUrl(QStringLiteral("action:dontshow")));
    Shot(view.grab().toImage(), Scaled(std::string("start_page_") + language).c_str());
  });
}

// The start-up splash gives way to a dialog the user opens (it closes, so it
// neither covers the dialog nor takes its clicks) but stays over an ordinary
// window such as the main window showing behind it.
TEST(SplashWindow, AtStartUpItGivesWayToADialogButNotToAWindow) {
  ctl::test::StagedPack();
  QPointer<CSplashDlg> splash = new CSplashDlg(nullptr);
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->Model().SetMode(0);
  // No time-out of its own: only what the test does ends it.
  splash->SetTimeout(-1);
  splash->show();
  QWidget main;
  main.resize(300, 200);
  main.show();
  QApplication::processEvents();
  // The time is the point here: for two seconds of the loop the splash stays.
  EXPECT_FALSE(plat::test::SettleUntil([&] { return splash.isNull() || !splash->isVisible(); }, 2000))
      << "the main window does not end the splash";
  QDialog open;
  open.setModal(true);
  open.show();
  EXPECT_TRUE(plat::test::SettleUntil([&] { return splash.isNull() || !splash->isVisible(); }))
      << "the splash still covers the dialog";
  open.close();
}

// The About box shows the tagline in the interface's language and a link to
// the credits and licences of the libraries; the licences window lists every
// library with its holder, licence and the file on this system that holds the
// licence's text.
TEST(SplashWindow, TheAboutBoxCreditsTheLibrariesInTheInterfacesLanguage) {
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    reader::test::ScopedLanguage pack(LECTAVO_STAGE_LANG, language);
    ASSERT_TRUE(pack.ok());
    CSplashDlg about;
    about.Model().SetMode(1);
    about.SetText(u"Lectavo " + LoadLanguageString(449) + u": 1.5.1");
    about.SetTimeout(-1);
    Shot(ctl::test::Render(&about), Scaled(std::string("about_") + language).c_str());
    CLicencesDlg licences;
    licences.resize(560, 640);
    const std::string list = licences.ListText().toStdString();
    for (const LibraryCredit& c : LibraryCredits()) {
      EXPECT_NE(list.find(c.name), std::string::npos) << c.name;
      EXPECT_NE(list.find(c.licence), std::string::npos) << c.name;
      EXPECT_NE(list.find(LicenceTextPath(c)), std::string::npos) << c.name;
    }
    EXPECT_NE(list.find(plat::U16ToUtf8(LoadLanguageString(865))), std::string::npos);
    Shot(ctl::test::Render(&licences), Scaled(std::string("licences_") + language).c_str());
  }
}

// The credits tell the truth of this system: each library's licence text is
// where the list says, and names the holder the list names.
TEST(SplashWindow, EachCreditsLicenceFileIsThereAndNamesItsHolder) {
  for (const LibraryCredit& c : LibraryCredits()) {
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(LicenceTextPath(c), text)) << LicenceTextPath(c);
    const QString copyright = QString::fromStdString(text);
    EXPECT_TRUE(copyright.contains(QString::fromUtf8(c.holder), Qt::CaseInsensitive))
        << c.name << ": " << c.holder << " not in " << LicenceTextPath(c);
  }
}

// The status bar at the start shows no sound-file job (no animation) and the
// popups as on, the way the start page tells them; a job shows the animation
// while it runs.
TEST(StatusBarWindow, TheBusyAnimationShowsOnlyWhileAJobRunsAndPopupsStartOn) {
  ctl::test::StagedPack();
  CMainWindowModel model;
  CTarnMainStatusBar bar(&model, nullptr);
  bar.resize(600, bar.height());
  bar.setAttribute(Qt::WA_DontShowOnScreen);
  bar.show();
  EXPECT_FALSE(bar.BusyAnimation()->isVisible());
  EXPECT_TRUE(bar.PopupToggle()->GetCheck() == 1) << "popups are on";
  Shot(bar.grab().toImage(), Scaled("status_bar_idle").c_str());
  model.SetBusy(true);
  bar.Apply();
  EXPECT_TRUE(bar.BusyAnimation()->isVisible());
  EXPECT_TRUE(bar.BusyAnimation()->IsPlaying());
  model.SetBusy(false);
  bar.Apply();
  EXPECT_FALSE(bar.BusyAnimation()->isVisible());
}
