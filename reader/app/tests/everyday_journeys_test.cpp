// The reader in a person's everyday use, on its private desktop in English
// and in Polish (journey.h): a shortcut made global works while another
// program has the keyboard, and a key another program holds is reported and
// kept global; "To file" divides by paragraphs as the settings say; typed
// text lands in the document after File > New, File > Open, a tab chosen and
// a dialog closed; the Open dialog offers text files and refuses a .docx with
// the formats it does read; File > Documents folder and the start page's
// link open the folder in the desktop's file manager, or say why not; the
// desktop's end asks nothing about text never saved.
#include <QJsonArray>
#include <regex>
#include <set>

#include "converters/testgen/compound_builder.h"
#include "converters/testgen/zip_builder.h"
#include "journey.h"
#include "platform/testing/process.h"
#include "platform/text.h"

namespace journey {
namespace {

using namespace std::chrono_literals;

// The dialogs' templates this journey meets.
enum : int {
  kTemplateTaskMonitor = 489,
  kTemplateToFileSettings = 1248,
  kTemplateEditShortcut = 543,
};

// The packs' strings this journey looks for.
enum : int {
  kStrHotKeysPage = 474,
  kStrOpenPanelCommand = 348,
  kStrGlobalKind = 503,
  kStrGlobalBox = 744,
  kStrOk = 617,
  kStrWav = 665,
  kStrFileForEachParagraph = 672,
  kStrAllDocuments = 506,
  kStrTextFiles = 909,
  kStrDocumentsLink = 603,
  kStrFolderNotOpened = 1205,
  kStrAskForEveryFile = 692,
};

// Paragraphs of the journey's documents, in the interface's language.
std::vector<std::string> Paragraphs(const Language& lang, int count) {
  const std::vector<std::string> polish = {"Pierwszy akapit opowiada o kocie.", "Drugi akapit mówi o psie.",
                                           "Trzeci akapit kończy opowieść."};
  const std::vector<std::string> english = {"The first paragraph tells of a cat.",
                                            "The second paragraph speaks of a dog.",
                                            "The third paragraph ends the story."};
  const auto& all = std::string(lang.pack) == "polish" ? polish : english;
  return {all.begin(), all.begin() + count};
}

class EverydayJourneys : public ReaderJourney {
 protected:
  void TearDown() override {
    ReaderJourney::TearDown();
    ExpectNoSanitizerReports();
  }

  std::string Documents() const { return home_ / "Documents"; }

  // A text file of `count` paragraphs, one a line, in the documents folder.
  std::string WriteText(const std::string& name, int count) {
    std::string text;
    for (const std::string& p : Paragraphs(Lang(), count)) text += p + "\n";
    const std::string path = Documents() + "/" + name;
    WriteFileBytes(path, text);
    return path;
  }
  // A Word document of `count` paragraphs.
  std::string WriteDoc(const std::string& name, int count) {
    std::u16string text;
    for (const std::string& p : Paragraphs(Lang(), count)) text += plat::Utf8ToU16(p) + u"\r";
    const std::string path = Documents() + "/" + name;
    WriteFileBytes(path, convgen::SimpleWordDocument(text));
    return path;
  }

  std::optional<QJsonObject> Main() { return WaitWindowNamed("mainWindow"); }

  // The number of reading tabs of the main window (-1 without one).
  int TabCount() {
    const auto main = See().Named("mainWindow");
    const auto tabs = main ? WidgetOfClass(*main, "CRichEditTabCtrl") : std::nullopt;
    return tabs ? int(tabs->value("tabs").toArray().size()) : -1;
  }

  // The reading tabs' names, in their order on the strip.
  std::vector<std::string> TabNames() {
    const auto main = See().Named("mainWindow");
    const auto tabs = main ? WidgetOfClass(*main, "CRichEditTabCtrl") : std::nullopt;
    std::vector<std::string> names;
    for (const QJsonValue& t : tabs ? tabs->value("tabs").toArray() : QJsonArray())
      names.push_back(Text(t.toObject()));
    return names;
  }

  // The volume bar's slider value (-1 without one).
  int Volume() {
    const auto main = See().Named("mainWindow");
    const auto slider = main ? FindWidget(*main,
                                          [](const QJsonObject& w) {
                                            return w.contains("max") && w.value("max").toInt() == 100 &&
                                                   w.value("min").toInt() == 0 && !w.contains("id");
                                          })
                             : std::nullopt;
    return slider ? slider->value("value").toInt() : -1;
  }

  // The widget that has the keyboard, by its class ("" for none).
  std::string FocusClass() {
    return See().json().value("focus").toObject().value("class").toString().toStdString();
  }

  // Types into whatever has the keyboard and waits until the reading view
  // shows the letters; false (with what it shows) when it never does.
  ::testing::AssertionResult TypedIntoTheText(const std::string& letters) {
    Type(letters);
    std::string shown;
    if (SeeUntil(
            [&](const Look& l) {
              const auto main = l.Named("mainWindow");
              const auto view = main ? ReadingView(*main) : std::nullopt;
              shown = view ? Text(*view) : "(no reading view)";
              return shown.find(letters) != std::string::npos;
            },
            nullptr))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "typed \"" << letters << "\" with the focus on " << FocusClass()
                                         << "; the text shows \"" << shown << "\"";
  }

  // Presses the arrow `keys` in the text and types `marker` after them: the
  // keys reach the reader in order, so once the marker shows in the text
  // the reader has handled the keys before it.
  ::testing::AssertionResult ArrowsHandled(const std::vector<std::string>& keys, const std::string& marker) {
    Keys(keys);
    return TypedIntoTheText(marker);
  }

  // Chooses File > Open and the file typed into the dialog.
  ::testing::AssertionResult OpenThroughTheDialog(const std::string& path) {
    if (auto used = UseMenuBar(kCmdOpen); !used) return used;
    if (!WaitWindowNamed("QFileDialog")) return ::testing::AssertionFailure() << "no Open dialog";
    if (auto typed = TypeInFocus(path); !typed) return typed;
    Keys({"Return"});
    if (!WaitGone([](const QJsonObject& w) { return w.value("class").toString() == "QFileDialog"; }))
      return ::testing::AssertionFailure() << "the Open dialog stays";
    return ::testing::AssertionSuccess();
  }

  // Waits until the log has `count` finished speak-to-file jobs in all.
  bool JobsFinished(int count) {
    return SeeUntil([&](const Look&) { return Occurrences(ReaderLog(), ": finished (") >= count; }, nullptr,
                    180s);
  }

  // The files of a folder (and its sub-folders) with an extension, by name.
  static std::set<std::string> FilesIn(const std::string& folder, const std::string& extension) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
      if (e.path().extension() == extension) names.insert(e.path().filename());
    return names;
  }
};

// --- A shortcut made global through the options works while another
// program has the keyboard; a key another program holds is reported at the
// next start and stays global in the settings.
TEST_P(EverydayJourneys, AGlobalShortcutWorksInAnotherProgramAndAHeldOneIsReportedAndKept) {
  Name("global-keys");
  RecordLanguage();
  ASSERT_TRUE(StartReader({WriteText("notes.txt", 1), "-l", "-nosplash"}));
  ASSERT_TRUE(MainWindowShowing(Paragraphs(Lang(), 1)[0]));
  // Options > Hot keys: "Open the panel" gets Ctrl+Alt+J, global.
  auto options = OpenOptionsPage(kStrHotKeysPage);
  ASSERT_TRUE(options);
  std::optional<QJsonObject> row;
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto o = l.Window(IsOptions);
    const auto list = o ? WidgetOfClass(*o, "CColorListCtrl") : std::nullopt;
    if (!list) return false;
    for (const QJsonValue& r : list->value("rows").toArray())
      if (Text(r.toObject()).find(Str(kStrOpenPanelCommand)) != std::string::npos) row = r.toObject();
    return row.has_value();
  })) << See().Describe();
  Click(*row, 1, 2);
  auto edit =
      WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateEditShortcut; });
  ASSERT_TRUE(edit) << See().Describe();
  const auto keysField = WidgetOfClass(*edit, "CHotKeyEdit");
  ASSERT_TRUE(keysField) << See().Describe();
  Click(*keysField);
  Keys({"ctrl+alt+j"});
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto e =
        l.Window([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateEditShortcut; });
    const auto f = e ? WidgetOfClass(*e, "CHotKeyEdit") : std::nullopt;
    return f && Text(*f).find("J") != std::string::npos;
  })) << See().Describe();
  const auto global = FindWidget(*edit, [&](const QJsonObject& w) { return Text(w) == Str(kStrGlobalBox); });
  ASSERT_TRUE(global) << See().Describe();
  if (!global->value("checked").toBool()) Click(*global);
  Picture("1-shortcut-made-global");
  const auto ok = FindWidget(*edit, [&](const QJsonObject& w) { return Text(w) == Str(kStrOk); });
  ASSERT_TRUE(ok);
  Click(*ok);
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) {
    return w.value("template").toInt() == kTemplateEditShortcut;
  })) << See().Describe()
      << "\n"
      << ReaderLog();
  // The list shows it global (that it stays so, the settings saved at the
  // end show).
  const auto shownGlobal = [&](const Look& l) {
    const auto o = l.Window(IsOptions);
    const auto list = o ? WidgetOfClass(*o, "CColorListCtrl") : std::nullopt;
    bool global = false;
    for (const QJsonValue& r : list ? list->value("rows").toArray() : QJsonArray()) {
      const QJsonArray cells = r.toObject().value("cells").toArray();
      if (Text(r.toObject()).find(Str(kStrOpenPanelCommand)) != std::string::npos && cells.size() == 3)
        global =
            cells[2].toString().toStdString() == Str(kStrGlobalKind) && cells[1].toString().contains("J");
    }
    return global;
  };
  EXPECT_TRUE(SeeUntil(shownGlobal)) << "the shortcut's row does not show a global Ctrl+Alt+J";
  options = WaitWindow(IsOptions);
  ASSERT_TRUE(options);
  Picture("2-options-list");
  const auto optionsOk = FindWidget(*options, [&](const QJsonObject& w) { return Text(w) == Str(kStrOk); });
  ASSERT_TRUE(optionsOk);
  Click(*optionsOk);
  ASSERT_TRUE(WaitGone(IsOptions));

  // Another program has the keyboard; the key still reaches the reader.
  {
    plat::test::OtherXProgram other(desktop_.display());
    ASSERT_TRUE(other.connected());
    const unsigned long window = other.ShowWindow("Another program");
    ASSERT_NE(window, 0u);
    desktop_.Activate(window);
    ASSERT_TRUE(SeeUntil([](const Look& l) {
      const auto main = l.Named("mainWindow");
      return main && !main->value("active").toBool();
    })) << "the reader keeps the keyboard";
    const int tabs = TabCount();
    Picture("3-another-program-focused");
    Keys({"ctrl+alt+j"});
    EXPECT_TRUE(SeeUntil([&](const Look&) { return TabCount() == tabs + 1; }))
        << "the global key did not open a panel; tabs " << TabCount() << "\n"
        << ReaderLog();
    Picture("4-panel-opened-from-another-program");
  }
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  std::string config = Config();
  EXPECT_TRUE(
      std::regex_search(config, std::regex("<accel[^>]*key=\"74\"[^>]*cmd=\"Open Panel\"[^>]*global=\"1\"")))
      << config;

  // Another program takes Ctrl+Alt+K, which the settings give the reader as
  // a global key: the reader says so at its start and keeps it global.
  plat::test::OtherXProgram holder(desktop_.display());
  ASSERT_TRUE(holder.GrabKey("ctrl+alt+k"));
  config = std::regex_replace(config, std::regex("key=\"74\""), "key=\"75\"");
  WriteFileBytes(ConfigPath(), config);
  ASSERT_TRUE(StartReader({"-nosplash"}));
  EXPECT_TRUE(LogSays("hot keys: told the user")) << ReaderLog();
  const std::string told = ReaderLog().substr(ReaderLog().find("hot keys: told the user"));
  EXPECT_NE(told.substr(0, told.find('\n')).find("K"), std::string::npos) << told.substr(0, told.find('\n'));
  const auto popup = WaitWindowNamed("popup");
  EXPECT_TRUE(popup) << "no notice of the held key; " << See().Describe();
  Picture("5-held-key-reported");
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  EXPECT_TRUE(std::regex_search(Config(),
                                std::regex("<accel[^>]*key=\"75\"[^>]*cmd=\"Open Panel\"[^>]*global=\"1\"")))
      << "the held key is kept global for the next start\n"
      << Config();
}

// --- "To file" with "A file for each paragraph": one file per paragraph,
// for each of two documents, as the developer's tool divides the same text.
TEST_P(EverydayJourneys, ToFileWritesAFileForEachParagraphOfEachDocument) {
  Name("to-file-paragraphs");
  RecordLanguage();
  const std::string three = WriteText(Polish() ? "trzy.txt" : "three.txt", 3);
  const std::string two = WriteDoc(Polish() ? "dwa.doc" : "two.doc", 2);
  ASSERT_TRUE(StartReader({three, "-l", "-nosplash"}));
  ASSERT_TRUE(MainWindowShowing(Paragraphs(Lang(), 3)[2]));
  // The task monitor's settings: WAV files, one for each paragraph, into a folder of the user's.
  ASSERT_TRUE(UseMenuBar(kCmdTaskMonitor));
  const auto monitor =
      WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateTaskMonitor; });
  ASSERT_TRUE(monitor) << See().Describe();
  const auto buttons = WidgetsOfClass(*monitor, "CToolButton");
  ASSERT_FALSE(buttons.empty());
  Click(buttons.back());
  const auto settings =
      WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateToFileSettings; });
  ASSERT_TRUE(settings) << See().Describe();
  const auto byParagraph =
      FindWidget(*settings, [&](const QJsonObject& w) { return Text(w) == Str(kStrFileForEachParagraph); });
  ASSERT_TRUE(byParagraph) << See().Describe();
  Click(*byParagraph);
  const auto wav = FindWidget(*settings, [&](const QJsonObject& w) { return Text(w) == Str(kStrWav); });
  ASSERT_TRUE(wav) << See().Describe();
  Click(*wav);
  const auto folder = FindWidget(*settings, [](const QJsonObject& w) {
    return w.value("qtClass").toString() == "QLineEdit" &&
           w.value("name").toString() != "qt_spinbox_lineedit";
  });
  ASSERT_TRUE(folder);
  Click(*folder);
  Keys({"ctrl+a"});
  const std::string spoken = home_ / "Spoken/";
  std::filesystem::create_directories(spoken);
  ASSERT_TRUE(TypeInFocus(spoken));
  Picture("1-a-file-for-each-paragraph");
  Keys({"Return"});
  ASSERT_TRUE(
      WaitGone([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateToFileSettings; }));
  EXPECT_NE(Config().find("divMode=\"1\""), std::string::npos) << "the choice is not saved";

  // The first document: three paragraphs, three files.
  auto main = Main();
  ASSERT_TRUE(main);
  const auto toFile = WidgetWithId(*main, kButtonToFile);
  ASSERT_TRUE(toFile);
  Click(*toFile);
  ASSERT_TRUE(JobsFinished(1)) << ReaderLog();
  EXPECT_EQ(FilesIn(spoken, ".wav").size(), 3u) << "files of the first document\n" << ReaderLog();
  Picture("2-first-document-spoken");

  // The second, a Word document opened through the Open dialog: two more.
  ASSERT_TRUE(OpenThroughTheDialog(two));
  main = MainWindowShowing(Paragraphs(Lang(), 2)[1]);
  ASSERT_TRUE(main);
  const auto again = WidgetWithId(*main, kButtonToFile);
  ASSERT_TRUE(again);
  Click(*again);
  ASSERT_TRUE(JobsFinished(2)) << ReaderLog();
  std::set<std::string> all = FilesIn(spoken, ".wav");
  EXPECT_EQ(all.size(), 5u) << "three files and two";
  const std::string base2 = std::filesystem::path(two).stem().string() + "_";
  EXPECT_EQ(
      std::count_if(all.begin(), all.end(), [&](const std::string& f) { return f.rfind(base2, 0) == 0; }), 2);
  Picture("3-second-document-spoken");
  EXPECT_EQ(StopReader(), 0) << ReaderLog();

  // The developer's tool divides the same text file the same way.
  const std::string tool = home_ / "Tool/";
  std::filesystem::create_directories(tool);
  int code = -1;
  const std::string out = plat::test::CaptureOutput(
      std::string(LECTAVO_STAGE "/../bin/lectavo-dev") +
          " speak2file --type wav --division paragraphs --dest '" + tool + "' '" + three + "'",
      &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(Occurrences(out, "output "), 3) << out;
  EXPECT_EQ(FilesIn(tool, ".wav").size(), 3u);
}

// --- "Ask for the settings of every new file" checked in the task monitor:
// "To file" opens the settings window named after the document before the
// job is queued, and the job is made as the window was left (WAV, into a
// folder of the user's). The box once changed nothing: the job was queued at
// once with the saved settings.
TEST_P(EverydayJourneys, ToFileAsksForTheSettingsWhenTheMonitorSaysSo) {
  Name("to-file-ask");
  RecordLanguage();
  const std::string name = Polish() ? "pytaj.txt" : "ask.txt";
  ASSERT_TRUE(StartReader({WriteText(name, 2), "-l", "-nosplash"}));
  ASSERT_TRUE(MainWindowShowing(Paragraphs(Lang(), 2)[1]));
  ASSERT_TRUE(UseMenuBar(kCmdTaskMonitor));
  const auto monitor =
      WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateTaskMonitor; });
  ASSERT_TRUE(monitor) << See().Describe();
  const auto ask =
      FindWidget(*monitor, [&](const QJsonObject& w) { return Text(w) == Str(kStrAskForEveryFile); });
  ASSERT_TRUE(ask) << See().Describe();
  EXPECT_FALSE(ask->value("checked").toBool());
  Click(*ask);
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto m =
        l.Window([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateTaskMonitor; });
    const auto box =
        m ? FindWidget(*m, [&](const QJsonObject& w) { return Text(w) == Str(kStrAskForEveryFile); })
          : std::nullopt;
    return box && box->value("checked").toBool();
  })) << See().Describe();
  Picture("1-ask-for-every-file");

  const auto main = Main();
  ASSERT_TRUE(main);
  const auto toFile = WidgetWithId(*main, kButtonToFile);
  ASSERT_TRUE(toFile);
  Click(*toFile);
  const auto settings =
      WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateToFileSettings; });
  ASSERT_TRUE(settings) << "no settings window after To file\n" << See().Describe() << ReaderLog();
  EXPECT_TRUE(FindWidget(
      *settings,
      [&](const QJsonObject& w) { return w.value("qtClass").toString() == "QLineEdit" && Text(w) == name; }))
      << "the window names the document\n"
      << See().Describe();
  EXPECT_EQ(Count(ReaderLog(), ": queued, into"), 0) << "queued before the settings were chosen\n"
                                                     << ReaderLog();
  const auto wav = FindWidget(*settings, [&](const QJsonObject& w) { return Text(w) == Str(kStrWav); });
  ASSERT_TRUE(wav) << See().Describe();
  Click(*wav);
  const auto folder = FindWidget(*settings, [](const QJsonObject& w) {
    return w.value("qtClass").toString() == "QLineEdit" &&
           w.value("name").toString() != "qt_spinbox_lineedit" && w.value("text").toString().contains("/");
  });
  ASSERT_TRUE(folder) << See().Describe();
  Click(*folder);
  Keys({"ctrl+a"});
  const std::string spoken = home_ / "Asked/";
  std::filesystem::create_directories(spoken);
  ASSERT_TRUE(TypeInFocus(spoken));
  Picture("2-settings-of-the-new-file");
  Keys({"Return"});
  ASSERT_TRUE(
      WaitGone([](const QJsonObject& w) { return w.value("template").toInt() == kTemplateToFileSettings; }));
  ASSERT_TRUE(JobsFinished(1)) << ReaderLog();
  EXPECT_FALSE(FilesIn(spoken, ".wav").empty()) << "the job did not take the window's settings\n"
                                                << ReaderLog();
  Picture("3-spoken-as-asked");
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- Typed text lands in the document: after File > New (Ctrl+N), after
// File > Open, after choosing a tab and after a dialog has closed; the
// arrow keys move in the text and leave the volume alone.
TEST_P(EverydayJourneys, TypedTextLandsInTheDocumentAfterNewOpenATabChosenAndADialogClosed) {
  Name("focus");
  RecordLanguage();
  const std::string story = WriteText(Polish() ? "historia.txt" : "story.txt", 2);
  ASSERT_TRUE(StartReader({"-nosplash"}));
  ASSERT_TRUE(Main());
  const int volume = Volume();
  ASSERT_GE(volume, 0);
  // Ctrl+N: a new panel, typed into at once.
  Keys({"ctrl+n"});
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto m = l.Named("mainWindow");
    return m && ReadingView(*m);
  }));
  EXPECT_TRUE(TypedIntoTheText("abc")) << ReaderLog();
  EXPECT_TRUE(ArrowsHandled({"Up", "Down", "Up"}, "#1")) << ReaderLog();
  EXPECT_EQ(Volume(), volume) << "the arrow keys changed the volume";
  Picture("1-typed-after-new");

  // File > Open: the document shows, and typing goes into it.
  ASSERT_TRUE(OpenThroughTheDialog(story));
  ASSERT_TRUE(MainWindowShowing(Paragraphs(Lang(), 2)[1]));
  EXPECT_TRUE(TypedIntoTheText("xyz")) << ReaderLog();
  EXPECT_TRUE(ArrowsHandled({"Down", "Down"}, "#2")) << ReaderLog();
  EXPECT_EQ(Volume(), volume) << "the arrow keys changed the volume";
  Picture("2-typed-after-open");

  // The first tab chosen on the strip.
  auto main = Main();
  ASSERT_TRUE(main);
  const auto strip = WidgetOfClass(*main, "CRichEditTabCtrl");
  ASSERT_TRUE(strip);
  const QJsonArray tabs = strip->value("tabs").toArray();
  ASSERT_GE(tabs.size(), 2);
  Click(tabs[tabs.size() - 2].toObject());
  // Typed into once the strip shows the tab chosen and its text has the
  // keyboard (keys that came before the switch went to the tab left).
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto m = l.Named("mainWindow");
    const auto s = m ? WidgetOfClass(*m, "CRichEditTabCtrl") : std::nullopt;
    const QJsonObject focus = l.json().value("focus").toObject();
    return s && s->value("value").toInt() == tabs.size() - 2 &&
           focus.value("class").toString() == "CTextSelRichEdit" &&
           Text(focus).find("abc") != std::string::npos;
  })) << "the tab chosen does not show; "
      << See().Describe();
  EXPECT_TRUE(TypedIntoTheText("tab")) << ReaderLog();
  Picture("3-typed-after-a-tab-chosen");

  // A dialog opened and closed (the options, Escape).
  ASSERT_TRUE(UseMenuBar(kCmdOptions));
  ASSERT_TRUE(WaitWindow(IsOptions));
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone(IsOptions));
  EXPECT_TRUE(TypedIntoTheText("back")) << ReaderLog();
  EXPECT_EQ(Volume(), volume);
  Picture("4-typed-after-a-dialog");
  // The typed texts are not kept: every question to save one is answered No.
  ASSERT_TRUE(UseMenuBar(kCmdExit));
  for (int round = 0; round < 10 && ReaderRunning(); ++round) {
    const auto box = WaitWindowNamed("QMessageBox", 5s);
    if (!box) continue;
    const auto no = FindWidget(*box, [](const QJsonObject& w) {
      QString text = w.value("text").toString();
      text.remove('&');
      return w.value("qtClass").toString() == "QPushButton" && (text == "No" || text == "Nie");
    });
    ASSERT_TRUE(no) << See().Describe();
    Click(*no);
    WaitGone([](const QJsonObject& w) { return w.value("qtClass").toString() == "QMessageBox"; }, 5s);
  }
  EXPECT_EQ(WaitReaderEnd(), 0) << ReaderLog();
}

// --- The desktop's end (SIGTERM) with text never saved, in a new tab and in
// a changed document: nothing is asked, the reader ends with status 0 and
// its session keeps the document; the next start shows the document as its
// file holds it, and the new tab's text is gone.
TEST_P(EverydayJourneys, TheDesktopsEndAsksNothingAboutUnsavedTextAndKeepsTheDocumentsFile) {
  Name("desktop-end");
  RecordLanguage();
  const std::string story = WriteText(Polish() ? "historia.txt" : "story.txt", 2);
  const std::string saved = ReadFileBytes(story);
  ASSERT_TRUE(StartReader({"-nosplash", "-l", "-o", story}));
  ASSERT_TRUE(MainWindowShowing(Paragraphs(Lang(), 2)[1]));
  EXPECT_TRUE(TypedIntoTheText("qqq")) << ReaderLog();
  const std::vector<std::string> tabsBefore = TabNames();
  Keys({"ctrl+n"});
  ASSERT_TRUE(SeeUntil([&](const Look&) { return TabNames().size() == tabsBefore.size() + 1; }))
      << See().Describe();
  const std::string newTab = TabNames().back();
  EXPECT_TRUE(TypedIntoTheText("zzz")) << ReaderLog();
  Picture("1-unsaved");
  EXPECT_EQ(StopReader(), 0) << "a question keeps the reader from ending\n"
                             << See().Describe() << ReaderLog();
  EXPECT_EQ(ReadFileBytes(story), saved);
  EXPECT_NE(Config().find("file=\"" + story + "\""), std::string::npos) << Config();

  ASSERT_TRUE(StartReader({"-nosplash"}));
  ASSERT_TRUE(MainWindowShowing(Paragraphs(Lang(), 2)[1]));
  const std::vector<std::string> tabsAgain = TabNames();
  EXPECT_EQ(std::count(tabsAgain.begin(), tabsAgain.end(), newTab), 0) << "the new tab is not kept";
  EXPECT_EQ(tabsAgain, tabsBefore);
  const auto main = Main();
  const auto view = main ? ReadingView(*main) : std::nullopt;
  ASSERT_TRUE(view);
  EXPECT_EQ(Text(*view).find("qqq"), std::string::npos) << Text(*view);
  Picture("2-started-again");
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- The Open dialog lists text files among the documents and on their own;
// a .docx (a zip archive the reader has no converter for) is refused with
// the formats the reader does open, and no tab of archive bytes is left.
TEST_P(EverydayJourneys, TheOpenDialogOffersTextFilesAndRefusesADocxNamingTheFormatsItReads) {
  Name("open-dialog");
  RecordLanguage();
  const std::string docx = Documents() + "/" + (Polish() ? "list.docx" : "letter.docx");
  WriteFileBytes(docx, convgen::MakeDocx(Paragraphs(Lang(), 1)[0]));
  WriteText("notes.txt", 1);
  ASSERT_TRUE(StartReader({"-nosplash"}));
  const int tabs = TabCount();
  ASSERT_TRUE(UseMenuBar(kCmdOpen));
  const auto dialog = WaitWindowNamed("QFileDialog");
  ASSERT_TRUE(dialog) << See().Describe();
  std::vector<std::string> filters;
  for (const QJsonObject& combo : WidgetsOfClass(*dialog, "QComboBox"))
    for (const QJsonValue& r : combo.value("rows").toArray())
      if (r.toString().contains("*.")) filters.push_back(r.toString().toStdString());
  ASSERT_FALSE(filters.empty()) << See().Describe();
  EXPECT_EQ(filters.front().rfind(Str(kStrAllDocuments), 0), 0u) << filters.front();
  EXPECT_NE(filters.front().find("*.txt"), std::string::npos) << filters.front();
  EXPECT_NE(std::find(filters.begin(), filters.end(), Str(kStrTextFiles) + " (*.txt)"), filters.end())
      << "no entry of its own for text files";
  Picture("1-open-dialog-filters");
  ASSERT_TRUE(TypeInFocus(docx));
  Keys({"Return"});
  const auto box = WaitWindowNamed("QMessageBox");
  ASSERT_TRUE(box) << See().Describe() << "\n" << ReaderLog();
  std::string said;
  for (const QJsonValue& w : box->value("widgets").toArray()) said += Text(w.toObject()) + "\n";
  EXPECT_NE(said.find(std::filesystem::path(docx).filename().string()), std::string::npos) << said;
  EXPECT_NE(said.find(".doc, .odt, .rtf, .sxw, .txt"), std::string::npos) << said;
  // Behind the box the refused file is gone already, not shown as loading.
  const auto main = See().Named("mainWindow");
  ASSERT_TRUE(main) << See().Describe();
  EXPECT_FALSE(WidgetOfClass(*main, "CLoadingFileInProgressDlg"))
      << "the refused file is shown as still loading";
  EXPECT_EQ(TabCount(), tabs) << "the refused file's tab stays behind the box";
  Picture("2-docx-refused");
  Keys({"Return"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("qtClass").toString() == "QMessageBox"; }));
  EXPECT_TRUE(SeeUntil([&](const Look&) { return TabCount() == tabs; }))
      << "a tab was left for the refused file";
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- File > Documents folder and the start page's Documents link: the
// folder is made and shown by the desktop's file manager (a program of the
// test, registered for folders as a desktop registers one, through the
// real xdg-open); without a file manager the reader says it cannot. The
// reader writes no file of another system into the user's folders.
TEST_P(EverydayJourneys, TheDocumentsFolderIsMadeAndShownInTheFileManagerOrTheReaderSaysItCannot) {
  Name("documents-folder");
  RecordLanguage();
  const std::string shown = home_ / "file-manager-shows.txt";
  const std::string manager = home_ / "file-manager";
  WriteFileBytes(manager, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + shown + "'\n");
  std::filesystem::permissions(manager, std::filesystem::perms::owner_all);
  WriteFileBytes(
      folders_.Data() + "/applications/test-files.desktop",
      "[Desktop Entry]\nType=Application\nName=Files\nExec=" + manager + " %f\nMimeType=inode/directory;\n");
  WriteFileBytes(folders_.Config() + "/mimeapps.list",
                 "[Default Applications]\ninode/directory=test-files.desktop\n");
  extraEnv_.emplace_back("XDG_CURRENT_DESKTOP", "");
  const std::string folder = Documents() + "/Lectavo Documents";
  std::filesystem::create_directories(Documents());
  ASSERT_FALSE(std::filesystem::exists(folder));
  ASSERT_TRUE(StartReader({"-nosplash"}));
  ASSERT_TRUE(UseMenuBar(kCmdDocumentsFolder));
  EXPECT_TRUE(SeeUntil([&](const Look&) { return ReadFileBytes(shown) == folder + "\n"; }))
      << "the file manager shows \"" << ReadFileBytes(shown) << "\"\n"
      << ReaderLog();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  Picture("1-documents-folder-shown");

  // The start page's link does the same, making the folder again.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(UseMenuBar(kCmdStartPage));
  std::optional<QJsonObject> link;
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto m = l.Named("mainWindow");
    const auto page = m ? WidgetOfClass(*m, "startPage") : std::nullopt;
    if (!page) return false;
    for (const QJsonValue& v : page->value("links").toArray())
      if (Text(v.toObject()) == Str(kStrDocumentsLink)) link = v.toObject();
    return link.has_value();
  })) << See().Describe();
  Picture("2-start-page");
  Click(*link);
  EXPECT_TRUE(SeeUntil([&](const Look&) { return ReadFileBytes(shown) == folder + "\n" + folder + "\n"; }))
      << "the file manager shows \"" << ReadFileBytes(shown) << "\"\n"
      << ReaderLog();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  // The podcasts folder the settings make holds no other system's file.
  const std::string podcasts = Documents() + "/Lectavo Podcasts";
  EXPECT_TRUE(std::filesystem::is_directory(podcasts));
  EXPECT_FALSE(std::filesystem::exists(podcasts + "/desktop.ini"));

  // A desktop without a file manager (and no browser to fall back on): the
  // reader says it cannot show the folder.
  std::filesystem::remove(folders_.Config() + "/mimeapps.list");
  std::filesystem::remove(folders_.Data() + "/applications/test-files.desktop");
  extraEnv_.emplace_back("BROWSER", "false");
  ASSERT_TRUE(StartReader({"-nosplash"}));
  ASSERT_TRUE(UseMenuBar(kCmdDocumentsFolder));
  const auto box = WaitWindowNamed("QMessageBox");
  ASSERT_TRUE(box) << See().Describe() << "\n"
                   << ReaderLog() << "\nthe file manager was given:\n"
                   << ReadFileBytes(shown);
  std::string said;
  for (const QJsonValue& w : box->value("widgets").toArray()) said += Text(w.toObject()) + "\n";
  const std::string expected = Str(kStrFolderNotOpened);
  EXPECT_NE(said.find(expected.substr(0, expected.find("%s"))), std::string::npos) << said;
  EXPECT_NE(said.find(folder), std::string::npos) << said;
  Picture("3-no-file-manager");
  Keys({"Return"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("qtClass").toString() == "QMessageBox"; }));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

INSTANTIATE_TEST_SUITE_P(Languages, EverydayJourneys, testing::Values(kEnglish, kPolish), PrintLanguage);

}  // namespace
}  // namespace journey
