// The reader as a person uses it, walked through its real windows on a
// private desktop in English and in Polish (journey.h): the first start and
// a document opened through the Open dialog and read with the highlight
// following the words; voices, speed and volume; speaking to an MP3 file;
// recent documents, bookmarks and the dictionary; options kept over a
// restart; the tray menu, the compact window and minimising with and
// without a tray; File > Exit.
#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <regex>
#include <set>
#include <thread>

#include "converters/testgen/compound_builder.h"
#include "journey.h"
#include "platform/testing/process.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/windows/dialogs/list_menus.h"

namespace journey {
namespace {

using namespace std::chrono_literals;

// A document spoken into a file through the task monitor is a job of many
// steps (the text spoken, the sound encoded, the file written): it may take
// twice an event's deadline on a busy machine.
constexpr auto kSpokenToFileDeadline = 2 * plat::test::kEventDeadline;

// The packs' strings of the voice bar's language box: its first entry (the
// Voices page's filter has one of its own), the
// entry of the voices without a known language, and the languages' names
// (one per row of the language table, from 1400 on; English and Polish
// among them).
enum : int {
  kStrAllLanguages = 944,
  kStrAllVoices = 621,
  kStrOtherLanguages = 1390,
  kStrLanguageNames = 1400,
  kStrEnglish = 1413,
  kStrPolish = 1452,
};

// The bars' sliders: the volume (0 to 100; the status bar's reading position
// has the same range but a control id) and the speed (a range around 0).
bool IsVolumeSlider(const QJsonObject& w) {
  return w.contains("max") && w.value("min").toInt() == 0 && w.value("max").toInt() == 100 &&
         !w.contains("id");
}
bool IsSpeedSlider(const QJsonObject& w) { return w.contains("max") && w.value("min").toInt() < 0; }

// The document of a journey: a Word file in the user's documents folder, in
// the interface's language.
struct Story {
  std::u16string text;
  std::string start;  // its first words, to know it on the screen
};

Story StoryIn(const Language& lang) {
  if (std::string(lang.pack) == "polish")
    return {u"Ala ma kota i psa. Kot lubi mleko, a pies kości. Wieczorem wszyscy śpią w ciepłym domu.",
            "Ala ma kota"};
  return {
      u"The quick brown fox jumps over the lazy dog. A second sentence follows the first one. The third "
      u"sentence ends the story.",
      "The quick brown fox"};
}

// The words of a text with their offsets.
std::vector<std::pair<int, std::u16string>> WordsOf(const std::u16string& text) {
  std::vector<std::pair<int, std::u16string>> out;
  size_t i = 0;
  auto letter = [](char16_t c) { return std::iswalnum(wint_t(c)) != 0; };
  while (i < text.size()) {
    while (i < text.size() && !letter(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && letter(text[i])) ++i;
    if (i > start) out.emplace_back(int(start), text.substr(start, i - start));
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What one reading sounded like: how long its speech lasts, how loud it
// was, and how many word events came. Both are taken from the sound heard,
// not from the clock: the sound server fills in silence (zero samples)
// wherever the reader's stream ran late on a busy machine, and those gaps
// are left out, so the numbers are the speech's own.
struct Heard {
  double speechSeconds = 0;  // the samples that are not silence, at 16000 a second
  double rms = 0;            // over those samples
  int words = 0;
};

double Rms(const std::vector<uint8_t>& samples, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from & ~size_t(1); i + 1 < to && i + 1 < samples.size(); i += 2) {
    const int16_t s = int16_t(samples[i] | (samples[i + 1] << 8));
    sum += double(s) * s;
    ++n;
  }
  return n ? std::sqrt(sum / double(n)) : 0;
}

// The samples of `samples` from `from` on that are not silence: their count
// and their loudness.
Heard Sounded(const std::vector<uint8_t>& samples, size_t from) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from & ~size_t(1); i + 1 < samples.size(); i += 2) {
    const int16_t s = int16_t(samples[i] | (samples[i + 1] << 8));
    if (s == 0) continue;
    sum += double(s) * s;
    ++n;
  }
  Heard heard;
  heard.speechSeconds = double(n) / 16000;
  heard.rms = n ? std::sqrt(sum / double(n)) : 0;
  return heard;
}

class Journeys : public ReaderJourney {
 protected:
  void TearDown() override {
    ReaderJourney::TearDown();
    // On every path: no fault of the heap and no undefined behaviour was
    // reported, and no problem report was written.
    for (int n = 1; n <= 9; ++n) {
      const std::string log = Log("reader-" + std::to_string(n) + ".log");
      for (const char* fault : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(log.find(fault), std::string::npos) << "start " << n << ": " << log;
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path(), ec))
      EXPECT_NE(e.path().extension(), ".rpt") << "a problem report: " << e.path() << "\n"
                                              << ReadFileBytes(e.path()).substr(0, 6000);
  }

  // Writes the journey's document as `name` in the documents folder.
  std::string WriteStory(const std::string& name) {
    const std::string path = home_ / ("Documents/" + name);
    WriteFileBytes(path, convgen::SimpleWordDocument(StoryIn(Lang()).text + u"\r"));
    return path;
  }
  std::string StoryName() const { return Polish() ? "opowieść.doc" : "story.doc"; }

  // The reader as the file manager starts it on the journey's document
  // (the interface language recorded as the installer does), its main
  // window showing the document.
  ::testing::AssertionResult StartOnTheStory() {
    RecordLanguage();
    if (auto started = StartReader({WriteStory(StoryName()), "-l", "-nosplash"}); !started) return started;
    if (!MainWindowShowing(StoryIn(Lang()).start))
      return ::testing::AssertionFailure() << "the story is not shown";
    return ::testing::AssertionSuccess();
  }

  std::optional<QJsonObject> MainWidget(int id) {
    const auto main = WaitWindowNamed("mainWindow");
    return main ? WidgetWithId(*main, id) : std::nullopt;
  }

  // Reads the document with the Read button and waits for its end: what
  // was heard from the click on (nothing plays before it).
  Heard ReadToTheEnd() {
    const std::string before = ReaderLog();
    const int started = Count(before, "message 1073"), finished = Count(before, "message 1074");
    const auto read = MainWidget(kButtonRead);
    EXPECT_TRUE(read) << See().Describe();
    if (!read) return Heard();
    const size_t heard0 = pulse_->Heard().size();
    Click(*read);
    const auto until = [&](const std::string& what, int count) {
      const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
      while (Count(ReaderLog(), what) <= count && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
      return Count(ReaderLog(), what) > count;
    };
    EXPECT_TRUE(until("message 1073", started)) << ReaderLog();
    EXPECT_TRUE(until("message 1074", finished)) << ReaderLog();
    Heard heard = Sounded(pulse_->Heard(), heard0);
    const std::string log = ReaderLog();
    heard.words = Count(log.substr(before.size()), "words: word at ");
    std::printf("reading: %.2f s of speech, loudness %.0f, %d words\n", heard.speechSeconds, heard.rms,
                heard.words);
    return heard;
  }

  // Opens the combo box and picks the first row that `wanted` accepts, with
  // the keyboard as a person does in a long list.
  ::testing::AssertionResult Choose(const QJsonObject& combo,
                                    const std::function<bool(const std::string&)>& wanted) {
    const QJsonArray rows = combo.value("rows").toArray();
    int index = -1;
    for (int i = 0; i < rows.size() && index < 0; ++i)
      if (wanted(rows[i].toString().toStdString())) index = i;
    if (index < 0) {
      std::string all;
      for (const QJsonValue& r : rows) all += " [" + r.toString().toStdString() + "]";
      return ::testing::AssertionFailure() << "no such row in the combo box:" << all;
    }
    Click(combo);
    if (!WaitWindowNamed("QComboBoxPrivateContainer"))
      return ::testing::AssertionFailure() << "the list did not open";
    std::vector<std::string> keys = {"Home"};
    for (int i = 0; i < index; ++i) keys.push_back("Down");
    keys.push_back("Return");
    Keys(keys);
    return ::testing::AssertionSuccess();
  }

  // Picks the voice bar's language that shows as one of `names`.
  ::testing::AssertionResult ChooseLanguage(const std::vector<std::string>& names) {
    const auto main = WaitWindowNamed("mainWindow");
    if (!main) return ::testing::AssertionFailure() << "no main window";
    const std::vector<QJsonObject> combos = WidgetsOfClass(*main, "QComboBox");
    if (combos.size() != 2u)
      return ::testing::AssertionFailure() << "not the voice bar's language and voice lists";
    return Choose(combos[0], [&](const std::string& row) {
      return std::find(names.begin(), names.end(), row) != names.end();
    });
  }
  // Waits until the voice bar's voice list shows a voice named `voice`.
  bool VoiceShown(const char* voice, Look* last = nullptr,
                  std::chrono::milliseconds within = plat::test::kEventDeadline) {
    return SeeUntil(
        [&](const Look& l) {
          const auto m = l.Named("mainWindow");
          const auto list = m ? WidgetsOfClass(*m, "QComboBox") : std::vector<QJsonObject>();
          return list.size() == 2 && Text(list[1]).rfind(voice, 0) == 0;
        },
        last, within);
  }

  // Where the caret of the main window's reading view is (-1: no view).
  int CaretAt() {
    const auto m = See().Named("mainWindow");
    const auto v = m ? ReadingView(*m) : std::nullopt;
    return v ? v->value("cursor").toInt() : -1;
  }
  ::testing::AssertionResult CaretIs(int position) {
    if (SeeUntil(
            [&](const Look& l) {
              const auto m = l.Named("mainWindow");
              const auto v = m ? ReadingView(*m) : std::nullopt;
              return v && v->value("cursor").toInt() == position;
            },
            nullptr))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the caret is at " << CaretAt() << ", not at " << position;
  }

  // Clicks the control `id` of the window (failing the test without one).
  void ClickControl(const QJsonObject& window, int id) {
    const auto control = WidgetWithId(window, id);
    ASSERT_TRUE(control) << "no control " << id << "; " << See().Describe();
    Click(*control);
  }
  // Clicks the widget of the window that shows string `id` of the pack.
  void ClickText(const QJsonObject& window, int id) {
    const auto control = FindWidget(window, [&](const QJsonObject& w) { return Text(w) == Str(id); });
    ASSERT_TRUE(control) << "nothing shows \"" << Str(id) << "\"; " << See().Describe();
    Click(*control);
  }

  // The voice bar of a first start: the interface language and its voice
  // chosen; after "All languages" the languages with voices, each by its
  // name in the pack, in the interface language's order, then "Other
  // languages" when some voice has a language the reader does not know.
  void ExpectTheChoosersOfAFirstStart(const QJsonObject& main) {
    const std::vector<QJsonObject> combos = WidgetsOfClass(main, "QComboBox");
    ASSERT_EQ(combos.size(), 2u) << "the voice bar's language and voice lists";
    EXPECT_EQ(Text(combos[0]), Str(Polish() ? kStrPolish : kStrEnglish));
    const std::string voice = Text(combos[1]);
    EXPECT_EQ(voice.rfind(Polish() ? "Lirae" : "Sorelle", 0), 0u) << "the first voice is " << voice;
    std::vector<std::string> rows;
    for (const QJsonValue& row : combos[0].value("rows").toArray())
      rows.push_back(row.toString().toStdString());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front(), Str(kStrAllLanguages));
    if (rows.back() == Str(kStrOtherLanguages)) rows.pop_back();
    std::set<std::string> names;
    for (int id = kStrLanguageNames; !Str(id).empty(); ++id) names.insert(Str(id));
    ASSERT_GT(names.size(), 50u) << "the pack names the table's languages";
    QCollator order{QLocale(QString::fromLatin1(Lang().locale).section('.', 0, 0))};
    order.setCaseSensitivity(Qt::CaseInsensitive);
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_TRUE(names.count(rows[i])) << "\"" << rows[i] << "\" is not a language's name in the pack";
      if (i > 1) {
        EXPECT_LE(order.compare(QString::fromStdString(rows[i - 1]), QString::fromStdString(rows[i])), 0)
            << "\"" << rows[i - 1] << "\" is listed before \"" << rows[i] << "\"";
      }
    }
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), Str(kStrEnglish)) != rows.end());
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), Str(kStrPolish)) != rows.end());
  }

  // Drags the slider's thumb to `fraction` of its width (0 left, 1 right).
  void Slide(const QJsonObject& slider, double fraction) {
    const QJsonObject r = slider.value("rect").toObject();
    const int y = r.value("y").toInt() + r.value("h").toInt() / 2;
    const int x = r.value("x").toInt() + 2 + int((r.value("w").toInt() - 4) * fraction);
    ASSERT_TRUE(desktop_.Click(x, y));
  }
};

// --- 1. First start, a .doc through the Open dialog, read with the
// highlight following the words, stop.
TEST_P(Journeys, FirstStartOpensADocThroughTheOpenDialogAndReadsItWithTheHighlightFollowingTheWords) {
  Name("first-start");
  const Story story = StoryIn(Lang());
  const std::string doc = WriteStory(StoryName());
  // Nothing recorded yet: no settings, no interface language. The user's
  // locale decides the language, which is recorded as the installer would.
  ASSERT_TRUE(StartReader({}));
  Picture("1-started");
  EXPECT_EQ(RegistryValue("language"), std::optional<std::string>(Lang().pack)) << ReaderLog();
  auto main = WaitWindowNamed("mainWindow");
  ASSERT_TRUE(main);
  EXPECT_NE(main->value("title").toString().toStdString().find("Lectavo"), std::string::npos);
  // The start page is the first tab, titled in the interface's language.
  const auto tabs = WidgetOfClass(*main, "CRichEditTabCtrl");
  ASSERT_TRUE(tabs) << See().Describe();
  ASSERT_FALSE(tabs->value("tabs").toArray().isEmpty());
  EXPECT_EQ(tabs->value("tabs").toArray()[0].toObject().value("text").toString().toStdString(), Str(911));
  // The voice bar: the first start reads with a voice of the interface's
  // language, and the language box lists the languages that have voices by
  // their names in that language, in its alphabetical order.
  ExpectTheChoosersOfAFirstStart(*main);

  // File > Open: the Open dialog, offering Word documents.
  ASSERT_TRUE(UseMenuBar(kCmdOpen));
  const auto dialog = WaitWindowNamed("QFileDialog");
  ASSERT_TRUE(dialog) << See().Describe() << "\n" << ReaderLog();
  // The first start's splash gives way to the dialog: it never covers it
  // (it goes as the dialog shows, before the looks that found the dialog).
  const Look afterDialog = See();
  EXPECT_FALSE(afterDialog.Named("splash"))
      << "the splash covers the Open dialog; " << afterDialog.Describe();
  Picture("2-open-dialog");
  // Word documents are offered under the format's name in the interface's language.
  const QString wordName = std::string(Lang().pack) == "polish" ? QStringLiteral("Dokument Word")
                                                                : QStringLiteral("Word Document");
  bool offersDoc = false;
  for (const QJsonObject& combo : WidgetsOfClass(*dialog, "QComboBox"))
    for (const QJsonValue& row : combo.value("rows").toArray())
      offersDoc = offersDoc || row.toString() == wordName + QStringLiteral(" (*.doc)");
  EXPECT_TRUE(offersDoc) << "the dialog's filters offer no " << wordName.toStdString() << "; "
                         << See().Describe();
  // The path typed into the dialog's file name box.
  ASSERT_TRUE(TypeInFocus(doc));
  Keys({"Return"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("class").toString() == "QFileDialog"; }));
  main = MainWindowShowing(story.start);
  ASSERT_TRUE(main);
  EXPECT_NE(main->value("title").toString().toStdString().find(StoryName()), std::string::npos)
      << main->value("title").toString().toStdString();
  Picture("3-opened");
  // The Reading menu: its commands with their icons, and "Follow the text
  // being read" ticked as the status bar's button shows it (a document
  // opened from the menu is not followed until the user says so).
  const auto trackButton = FindWidget(*main, [](const QJsonObject& w) {
    return w.contains("checked") && w.value("id").toInt() == kReadTrackButton;
  });
  ASSERT_TRUE(trackButton) << See().Describe();
  const bool follows = trackButton->value("checked").toBool();
  QJsonObject readingMenu;
  ASSERT_TRUE(
      UseMenuBar([](const QJsonObject& item) { return item.value("id").toInt() == kCmdFollowReading; },
                 "follow the reading", "mainWindow", &readingMenu));
  Picture("3-reading-menu");
  int icons = 0;
  for (const QJsonValue& v : readingMenu.value("items").toArray()) {
    const QJsonObject item = v.toObject();
    icons += item.value("icon").toBool() ? 1 : 0;
    if (item.value("id").toInt() == kCmdFollowReading) {
      EXPECT_EQ(item.value("checked").toBool(), follows) << Text(item);
    }
    if (item.value("id").toInt() == kCmdReadStop) {
      EXPECT_TRUE(item.value("icon").toBool()) << Text(item);
    }
  }
  EXPECT_GE(icons, 3) << "the menu's commands show no icons";
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.contains("items"); }));
  // Nothing read yet: the status bar shows 0 %.
  EXPECT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto m = l.Named("mainWindow");
        return m && FindWidget(*m, [](const QJsonObject& w) { return Text(w) == "0 %"; });
      },
      nullptr))
      << See().Describe();

  // Read: the highlight goes from word to word, in order, each a word of the text.
  const auto read = WidgetWithId(*main, kButtonRead);
  ASSERT_TRUE(read);
  Click(*read);
  const std::vector<std::pair<int, std::u16string>> words = WordsOf(story.text);
  std::vector<int> highlighted;
  bool pictured = false;
  SeeUntil(
      [&](const Look& l) {
        const auto m = l.Named("mainWindow");
        const auto view = m ? ReadingView(*m) : std::nullopt;
        if (!view) return false;
        for (const QJsonValue& h : view->value("highlights").toArray()) {
          const int start = h.toArray()[0].toInt();
          if (highlighted.empty() || highlighted.back() != start) highlighted.push_back(start);
        }
        if (highlighted.size() >= 2 && !pictured) {
          Picture("4-reading");
          pictured = true;
        }
        return highlighted.size() >= 4;
      },
      nullptr);
  ASSERT_GE(highlighted.size(), 4u) << "the highlight did not follow the words\n" << ReaderLog();
  for (size_t i = 0; i < highlighted.size(); ++i) {
    EXPECT_TRUE(
        std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.first == highlighted[i]; }))
        << "the highlight at " << highlighted[i] << " is not on a word";
    if (i > 0) {
      EXPECT_GT(highlighted[i], highlighted[i - 1]) << "the highlight went back";
    }
  }
  // The view's highlights are the words the speech announced, in order.
  const std::regex shown("highlight: view highlights (\\d+)\\.\\.(\\d+)");
  const std::string log = ReaderLog();
  int last = -1, count = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), shown); it != std::sregex_iterator();
       ++it, ++count) {
    const int start = std::stoi((*it)[1]);
    EXPECT_GT(start, last) << "highlights out of order";
    last = start;
  }
  EXPECT_GE(count, 4) << log;
  const std::vector<uint8_t> samples = pulse_->Heard();
  EXPECT_GT(Rms(samples, 0, samples.size()), 50) << "nothing was heard";
  const auto playing = MainWidget(kButtonRead);
  ASSERT_TRUE(playing);
  EXPECT_TRUE(playing->value("checked").toBool()) << "the Read button shows no reading";

  // Stop, with the same button: the reading ends, the button shows it, and
  // the highlight stays still.
  Click(*playing);
  EXPECT_TRUE(LogSays("message 1074")) << ReaderLog();
  EXPECT_TRUE(SeeUntil([](const Look& l) {
    const auto m = l.Named("mainWindow");
    const auto button = m ? WidgetWithId(*m, kButtonRead) : std::nullopt;
    return button && !button->value("checked").toBool();
  })) << "the Read button still shows a reading";
  const int highlightsAtStop = Count(ReaderLog(), "view highlights");
  // The time is the point here: a reading that went on would move the
  // highlight several times within a second and a half.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Count(ReaderLog(), "view highlights"), highlightsAtStop)
      << "the highlight goes on after the stop";
  Picture("5-stopped");

  // Read again once nothing covers the main window (the first start's
  // popups go in their time): the highlight is back on the words. The window
  // alone, a word highlighted, is the picture the README shows
  // (scripts/pictures copies it).
  std::optional<QJsonObject> uncovered;
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    uncovered = l.Named("mainWindow");
    return uncovered && !l.Overlapped(*uncovered);
  })) << "the main window stays covered; "
      << See().Describe();
  const auto readAgain = WidgetWithId(*uncovered, kButtonRead);
  ASSERT_TRUE(readAgain);
  Click(*readAgain);
  std::optional<QJsonObject> reading;
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    reading = l.Named("mainWindow");
    const auto view = reading ? ReadingView(*reading) : std::nullopt;
    return view && !view->value("highlights").toArray().isEmpty() && !l.Overlapped(*reading);
  })) << "the highlight does not come back when the reading goes on\n"
      << ReaderLog();
  WindowPicture("6-reading-again", *reading);
  const auto stopAgain = WidgetWithId(*reading, kButtonRead);
  ASSERT_TRUE(stopAgain);
  Click(*stopAgain);
  EXPECT_TRUE(SeeUntil([](const Look& l) {
    const auto m = l.Named("mainWindow");
    const auto button = m ? WidgetWithId(*m, kButtonRead) : std::nullopt;
    return button && !button->value("checked").toBool();
  })) << "the Read button still shows a reading";
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- 2. Voices (Polish, English), speed and volume, read again.
TEST_P(Journeys, ChangedVoicesSpeedAndVolumeAreHeardInTheNextReadingAndKept) {
  Name("voices");
  ASSERT_TRUE(StartOnTheStory());
  struct VoiceChoice {
    const char* step;
    std::vector<std::string> languageNames;  // as the list may show them
    const char* voice;
  };
  const VoiceChoice choices[] = {
      {"1-polish-voice", {"polish", "polski", "Polish", "Polski"}, "Lirae"},
      {"2-english-voice", {"english", "angielski", "English", "Angielski"}, "Sorelle"}};
  Heard normal;
  for (const VoiceChoice& c : choices) {
    SCOPED_TRACE(c.step);
    ASSERT_TRUE(ChooseLanguage(c.languageNames));
    // The voice list now holds that language's voices.
    Look look;
    ASSERT_TRUE(SeeUntil(
        [&](const Look& l) {
          const auto m = l.Named("mainWindow");
          if (!m) return false;
          const auto list = WidgetsOfClass(*m, "QComboBox");
          if (list.size() != 2) return false;
          for (const QJsonValue& row : list[1].value("rows").toArray())
            if (row.toString().startsWith(QLatin1String(c.voice))) return true;
          return false;
        },
        &look))
        << look.Describe();
    const std::vector<QJsonObject> combos = WidgetsOfClass(*look.Named("mainWindow"), "QComboBox");
    ASSERT_TRUE(Choose(combos[1], [&](const std::string& row) { return row.rfind(c.voice, 0) == 0; }));
    ASSERT_TRUE(VoiceShown(c.voice)) << "the voice list does not show " << c.voice;
    Picture(c.step);
    normal = ReadToTheEnd();
    EXPECT_GE(normal.words, 5) << ReaderLog();
    EXPECT_GT(normal.rms, 50) << "the voice " << c.voice << " was not heard";
    // Read to the end: the status bar says the whole text was read.
    EXPECT_TRUE(SeeUntil(
        [&](const Look& l) {
          const auto m = l.Named("mainWindow");
          return m && FindWidget(*m, [](const QJsonObject& w) { return Text(w) == "100 %"; });
        },
        nullptr))
        << "the status bar does not show 100 % after a reading to the end";
  }
  // Each language chosen again comes back with the voice last used in it.
  for (const VoiceChoice& c : choices) {
    SCOPED_TRACE(std::string("again ") + c.step);
    ASSERT_TRUE(ChooseLanguage(c.languageNames));
    Look look;
    EXPECT_TRUE(VoiceShown(c.voice, &look))
        << "the language's last voice " << c.voice << " did not come back; " << look.Describe();
    Picture(std::string(c.step) + "-again");
  }

  // Faster: the speed-up shortcut until the speed is at its top; the same
  // text takes clearly less time.
  auto main = WaitWindowNamed("mainWindow");
  ASSERT_TRUE(main);
  const auto speed = FindWidget(*main, IsSpeedSlider);
  ASSERT_TRUE(speed) << See().Describe();
  // (pressed again while the slider is not at its top: a press the reader's
  // busy window missed is pressed again, as a person does; one too many
  // leaves the speed at its top)
  const auto speedAtTop = [&](const Look& l) {
    const auto m = l.Named("mainWindow");
    const auto s = m ? FindWidget(*m, IsSpeedSlider) : std::nullopt;
    return s && s->value("value").toInt() == s->value("max").toInt();
  };
  Keys(std::vector<std::string>(size_t(speed->value("max").toInt()), "ctrl+F8"));
  for (int press = 0; press < 3 && !SeeUntil(speedAtTop, nullptr, 5s); ++press) Keys({"ctrl+F8"});
  ASSERT_TRUE(SeeUntil(speedAtTop)) << "the speed is not at its top";
  Picture("3-faster");
  const Heard fast = ReadToTheEnd();
  EXPECT_LT(fast.speechSeconds, normal.speechSeconds * 0.85)
      << "normal " << normal.speechSeconds << " s, fast " << fast.speechSeconds << " s of speech";

  // Quieter: the volume slider to a fifth; the speech is clearly less loud.
  main = WaitWindowNamed("mainWindow");
  ASSERT_TRUE(main);
  const auto volume = FindWidget(*main, IsVolumeSlider);
  ASSERT_TRUE(volume) << See().Describe();
  Slide(*volume, 0.2);
  Picture("4-quieter");
  const Heard quiet = ReadToTheEnd();
  EXPECT_LT(quiet.rms, fast.rms * 0.6) << "loud " << fast.rms << ", quiet " << quiet.rms;

  // The choices are the reader's settings from now on.
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  const std::string config = Config();
  EXPECT_NE(config.find("speed=\"10\""), std::string::npos) << config;
  std::smatch volumeValue;
  ASSERT_TRUE(std::regex_search(config, volumeValue, std::regex("volume=\"(\\d+)\""))) << config;
  EXPECT_LT(std::stoi(volumeValue[1]), 40) << config;
}

// --- 3. Speaking the document to an MP3 through the speak-to-file window.
TEST_P(Journeys, TheDocumentIsSpokenIntoAnMp3FileThroughTheSpeakToFileWindow) {
  Name("to-file");
  ASSERT_TRUE(StartOnTheStory());
  const auto toFile = MainWidget(kButtonToFile);
  ASSERT_TRUE(toFile);
  ASSERT_TRUE(toFile->value("enabled").toBool());
  Click(*toFile);
  // The task monitor shows; its default settings say MP3, into a folder of our own.
  auto monitor = WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 489; });
  ASSERT_TRUE(monitor) << See().Describe();
  Picture("1-task-monitor");
  ASSERT_TRUE(LogSays("speak2file: ")) << ReaderLog();
  const auto settingsButton = FindWidget(*monitor, [&](const QJsonObject& w) {
    return w.value("text").toString().endsWith("...") && w.value("enabled").toBool() &&
           Text(w) != Text(*monitor);
  });
  ASSERT_TRUE(SeeUntil(
      [&](const Look&) {
        return Count(ReaderLog(), ": finished (") + Count(ReaderLog(), ": stopped (") >= 1;
      },
      nullptr, kSpokenToFileDeadline))
      << ReaderLog();
  // The first file, made with the defaults: an MP3 that ffprobe reads.
  const std::regex finished("speak2file: .*: finished \\(\\d+\\):\\s*(.*)");
  std::smatch m;
  const std::string log = ReaderLog();
  ASSERT_TRUE(std::regex_search(log, m, finished)) << log;
  const std::string first = m[1];
  ASSERT_NE(first.find(".mp3"), std::string::npos) << first;
  const std::string mp3 = first.substr(0, first.find(".mp3") + 4);
  int code = -1;
  const std::string duration = plat::test::CaptureOutput(
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + mp3 + "'", &code);
  EXPECT_EQ(code, 0) << mp3;
  EXPECT_GT(plat::ParseDoubleC(duration), 1.0) << duration;
  EXPECT_LT(plat::ParseDoubleC(duration), 60.0) << duration;
  Picture("2-first-file");

  // The settings window: MP3 chosen, the folder changed to one of the user's.
  const auto buttons = WidgetsOfClass(*monitor, "CToolButton");
  ASSERT_FALSE(buttons.empty()) << See().Describe();
  Click(buttons.back());  // the default settings, the bar's last button
  const auto settings = WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 1248; });
  ASSERT_TRUE(settings) << See().Describe();
  const auto mp3Choice = FindWidget(*settings, [&](const QJsonObject& w) { return Text(w) == Str(663); });
  ASSERT_TRUE(mp3Choice) << "no choice \"" << Str(663) << "\"; " << See().Describe();
  EXPECT_TRUE(mp3Choice->value("checked").toBool());
  const auto folder = FindWidget(*settings, [](const QJsonObject& w) {
    return w.value("qtClass").toString() == "QLineEdit" &&
           w.value("name").toString() != "qt_spinbox_lineedit";
  });
  ASSERT_TRUE(folder) << See().Describe();
  EXPECT_NE(Text(*folder).find("Lectavo Podcasts"), std::string::npos) << Text(*folder);
  Click(*folder);
  Keys({"ctrl+a"});
  const std::string spoken = home_ / "Spoken/";
  std::filesystem::create_directories(spoken);
  ASSERT_TRUE(TypeInFocus(spoken));
  Picture("3-settings");
  Keys({"Return"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("template").toInt() == 1248; }));
  // Spoken again: the file lands in the chosen folder.
  const auto again = MainWidget(kButtonToFile);
  ASSERT_TRUE(again);
  Click(*again);
  ASSERT_TRUE(SeeUntil(
      [&](const Look&) {
        return Count(ReaderLog(), ": finished (") + Count(ReaderLog(), ": stopped (") >= 2;
      },
      nullptr, kSpokenToFileDeadline))
      << ReaderLog();
  ASSERT_EQ(Count(ReaderLog(), ": finished ("), 2) << ReaderLog();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(spoken))
    if (e.path().extension() == ".mp3") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << ReaderLog();
  const std::string seconds = plat::test::CaptureOutput(
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + files[0] + "'", &code);
  EXPECT_EQ(code, 0);
  EXPECT_GT(plat::ParseDoubleC(seconds), 1.0) << seconds;
  Picture("4-second-file");
  (void)settingsButton;
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- 4. Recent documents, a bookmark set and used, a word of the user's
// dictionary that changes what is spoken.
TEST_P(Journeys, BookmarksRecentDocumentsAndTheDictionaryEditorChangeWhereAndWhatIsRead) {
  Name("bookmarks");
  RecordLanguage();
  const Story story = StoryIn(Lang());
  const std::string doc = WriteStory(StoryName());
  ASSERT_TRUE(StartReader({doc, "-l", "-nosplash"}));
  auto main = MainWindowShowing(story.start);
  ASSERT_TRUE(main);
  // The caret into the second sentence, with the keyboard.
  const auto view = ReadingView(*main);
  ASSERT_TRUE(view);
  Click(*view);
  const size_t second = story.text.find(u". ") + 2;
  Keys({"ctrl+Home"});
  for (int moves = 0; moves < 40 && CaretAt() < int(second); ++moves) Keys({"ctrl+Right"});
  Keys({"Right", "Right"});
  ASSERT_GT(CaretAt(), int(second)) << "the caret did not get into the second sentence";
  // Bookmarks > Set the reading position here: the mark goes to the sentence's start.
  ASSERT_TRUE(UseMenuBar(kCmdSetReadingPosition));
  EXPECT_TRUE(CaretIs(int(second)));
  Picture("1-reading-position");
  // Elsewhere, then Bookmarks > Go to the reading position.
  Keys({"ctrl+Home"});
  ASSERT_TRUE(CaretIs(0));
  ASSERT_TRUE(UseMenuBar(kCmdGoToReadingPosition));
  EXPECT_TRUE(CaretIs(int(second)));

  // Another document opened from the file manager, the first one's tab closed.
  const std::string other = home_ / "Documents/other.doc";
  WriteFileBytes(other, convgen::SimpleWordDocument(u"Another document.\r"));
  EXPECT_EQ(Run({LECTAVO_PROGRAM, other}, "second.log"), 0);
  ASSERT_TRUE(MainWindowShowing("Another document"));
  main = WaitWindowNamed("mainWindow");
  const auto tabs = WidgetOfClass(*main, "CRichEditTabCtrl");
  ASSERT_TRUE(tabs);
  for (const QJsonValue& t : tabs->value("tabs").toArray())
    if (t.toObject().value("text").toString().toStdString().find(StoryName().substr(0, 5)) == 0)
      Click(t.toObject());
  ASSERT_TRUE(MainWindowShowing(story.start));
  ASSERT_TRUE(UseMenuBar(kCmdClosePanel));
  ASSERT_TRUE(MainWindowShowing("Another document"));
  Picture("2-closed");
  // The recent documents of the Bookmarks menu bring it back, at its bookmark.
  ASSERT_TRUE(UseMenuBar(
      [&](const QJsonObject& item) {
        return item.value("id").toInt() >= kFirstRecentDocument &&
               Text(item).find(StoryName()) != std::string::npos;
      },
      "the recent document " + StoryName()));
  ASSERT_TRUE(MainWindowShowing(story.start));
  EXPECT_TRUE(CaretIs(int(second)));
  Picture("3-recent-document");

  // The dictionary editor, opened from the interface: a word of the text
  // gets a long replacement.
  const Heard before = ReadToTheEnd();
  ASSERT_TRUE(UseMenuBar(kCmdDictionary));
  const auto sheet =
      WaitWindow([](const QJsonObject& w) { return w.value("class").toString() == "CDictionarySheet"; });
  ASSERT_TRUE(sheet) << See().Describe();
  const auto add = FindWidget(*sheet, [&](const QJsonObject& w) { return Text(w) == Str(973); });
  ASSERT_TRUE(add) << See().Describe();
  Click(*add);
  const std::string word = Polish() ? "kota" : "fox";
  const std::string replacement = Polish() ? "bardzo dużego rudego kota sąsiadów z trzeciego piętra"
                                           : "very big red fox from the dark forest behind the old mill";
  ASSERT_TRUE(TypeInFocus(word));
  Keys({"Tab"});
  ASSERT_TRUE(TypeInFocus(replacement));
  Keys({"Return"});
  Picture("4-dictionary");
  const auto ok = FindWidget(*sheet, [&](const QJsonObject& w) { return Text(w) == Str(617); });
  ASSERT_TRUE(ok);
  Click(*ok);
  ASSERT_TRUE(
      WaitGone([](const QJsonObject& w) { return w.value("class").toString() == "CDictionarySheet"; }));
  // The same text now takes clearly longer to say.
  const Heard after = ReadToTheEnd();
  EXPECT_GT(after.speechSeconds, before.speechSeconds * 1.25)
      << "before " << before.speechSeconds << " s, after " << after.speechSeconds << " s of speech";
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  // Kept: the bookmark in the settings, the word in the language's dictionary.
  EXPECT_NE(Config().find("filename=\"" + StoryName() + "\""), std::string::npos) << Config();
  // (the dictionary of the voice's language, which a first start picks)
  std::string dictionaries;
  for (const auto& e : std::filesystem::directory_iterator(home_ / "config/Lectavo"))
    if (e.path().filename().string().rfind("LectavoDictionary_", 0) == 0)
      dictionaries += ReadFileBytes(e.path());
  EXPECT_NE(dictionaries.find(replacement), std::string::npos) << dictionaries;
}

// --- 5. Options changed and applied, the reader restarted, the change kept.
TEST_P(Journeys, OptionsChangedAndAppliedAreKeptOverARestart) {
  Name("options");
  RecordLanguage();
  // The reader's pictures of its windows as they show: the splash's says it
  // showed, which a look may come too late to see on a busy machine (it goes
  // by itself three seconds after it showed, while the start may take longer).
  extraEnv_.emplace_back("LECTAVO_SHOT_DIR", home_ / "reader-shots");
  ASSERT_TRUE(StartReader({}));
  // The splash shows on a start, as the options say by default.
  EXPECT_TRUE(LogSays("picture of the shown window saved: " + home_ / "reader-shots/splash.png"))
      << ReaderLog();
  const auto splashWindow = See().Named("splash");
  Picture("1-splash");
  // A click sends it away (it would take the clicks meant for the windows below).
  if (splashWindow) Click(*splashWindow);
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("name").toString() == "splash"; }));
  ASSERT_TRUE(UseMenuBar(kCmdOptions));
  auto options = WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 478; });
  ASSERT_TRUE(options) << See().Describe();
  auto byText = [&](const QJsonObject& window, int id) {
    return FindWidget(window, [&](const QJsonObject& w) { return Text(w) == Str(id); });
  };
  auto splash = byText(*options, 627);
  ASSERT_TRUE(splash) << "no check box \"" << Str(627) << "\"";
  EXPECT_TRUE(splash->value("checked").toBool());
  Click(*splash);
  const auto recent = WidgetOfClass(*options, "QLineEdit");
  ASSERT_TRUE(recent);
  EXPECT_EQ(Text(*recent), "5");
  Click(*recent);
  Keys({"ctrl+a"});
  ASSERT_TRUE(TypeInFocus("3"));
  Picture("2-options-changed");
  auto apply = byText(*options, 619);
  ASSERT_TRUE(apply);
  Click(*apply);
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto o = l.Window([](const QJsonObject& w) { return w.value("template").toInt() == 478; });
    const auto a = o ? byText(*o, 619) : std::nullopt;
    return a && !a->value("enabled").toBool();
  })) << "Apply stays enabled after applying";
  options = WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 478; });
  ASSERT_TRUE(options);
  const auto ok = byText(*options, 617);
  ASSERT_TRUE(ok);
  Click(*ok);
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("template").toInt() == 478; }));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();

  // Started again: no splash, and the options show what was chosen.
  ASSERT_TRUE(StartReader({}));
  EXPECT_FALSE(See().Named("splash")) << "the splash shows though it was switched off";
  Picture("3-restarted");
  ASSERT_TRUE(UseMenuBar(kCmdOptions));
  options = WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 478; });
  ASSERT_TRUE(options);
  splash = byText(*options, 627);
  ASSERT_TRUE(splash);
  EXPECT_FALSE(splash->value("checked").toBool());
  const auto kept = WidgetOfClass(*options, "QLineEdit");
  ASSERT_TRUE(kept);
  EXPECT_EQ(Text(*kept), "3");
  Picture("4-options-kept");
  // The Voices page, the tree's second: its filter names the languages that
  // have voices as the voice bar does, after "All languages".
  const auto tree = WidgetOfClass(*options, "CPngTreeCtrl");
  ASSERT_TRUE(tree) << See().Describe();
  const QJsonArray pages = tree->value("rows").toArray();
  ASSERT_GE(pages.size(), 2);
  Click(pages[1].toObject());
  std::vector<std::string> filter;
  Look look;
  EXPECT_TRUE(SeeUntil(
      [&](const Look& l) {
        const auto o = l.Window([](const QJsonObject& w) { return w.value("template").toInt() == 478; });
        for (const QJsonObject& combo : o ? WidgetsOfClass(*o, "QComboBox") : std::vector<QJsonObject>()) {
          const QJsonArray rows = combo.value("rows").toArray();
          if (rows.isEmpty() || rows[0].toString().toStdString() != Str(kStrAllVoices)) continue;
          filter.clear();
          for (const QJsonValue& row : rows) filter.push_back(row.toString().toStdString());
          return true;
        }
        return false;
      },
      &look))
      << "no voices page with its filter; " << look.Describe();
  EXPECT_NE(std::find(filter.begin(), filter.end(), Str(kStrEnglish)), filter.end());
  EXPECT_NE(std::find(filter.begin(), filter.end(), Str(kStrPolish)), filter.end());
  Picture("5-voices-page");
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("template").toInt() == 478; }));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  EXPECT_NE(Config().find("view=\"3\""), std::string::npos) << Config();
}

// --- The integration page: the file actions and the SendTo entry ticked and
// applied through the staged integration tool, the page showing what the
// tool left; cleared and applied again, they are gone.
TEST_P(Journeys, TheIntegrationPageAddsAndRemovesTheDesktopEntriesThroughTheTool) {
  Name("integration");
  // A tool run by root serves the machine's Mozilla folders too: here, the test's.
  extraEnv_.emplace_back("LECTAVO_MOZILLA_EXTENSIONS", home_ / "machine-mozilla");
  ASSERT_TRUE(StartReader({"-nosplash"}));
  auto options = OpenOptionsPage(473);
  ASSERT_TRUE(options);
  const auto isOptions = IsOptions;
  const std::string sendToTitle = Str(313), shellTitle = Str(312);
  // The two rows as the page shows them now: checked, and their check boxes.
  // The page's list: the one whose rows name Firefox (other pages have lists too).
  auto integrationList = [&](const Look& l) -> std::optional<QJsonObject> {
    const auto o = l.Window(isOptions);
    for (const QJsonObject& list : o ? WidgetsOfClass(*o, "COptionsList") : std::vector<QJsonObject>())
      for (const QJsonValue& row : list.value("rows").toArray())
        for (const QJsonValue& text : row.toObject().value("texts").toArray())
          if (text.toString() == "Firefox") return list;
    return std::nullopt;
  };
  auto rows = [&](const Look& l, std::optional<QJsonObject>* sendTo, std::optional<QJsonObject>* shell) {
    const auto list = integrationList(l);
    if (!list) return false;
    const QJsonObject area = list->value("rect").toObject();
    for (const QJsonValue& v : list->value("rows").toArray()) {
      const QJsonObject row = v.toObject();
      const QJsonArray texts = row.value("texts").toArray();
      // Only a row wholly in view can be clicked.
      const QJsonObject at = row.value("rect").toObject();
      if (texts.isEmpty() ||
          at.value("y").toInt() + at.value("h").toInt() > area.value("y").toInt() + area.value("h").toInt())
        continue;
      if (texts[0].toString().toStdString() == sendToTitle) *sendTo = row;
      if (texts[0].toString().toStdString() == shellTitle) *shell = row;
    }
    return sendTo->has_value() && shell->has_value();
  };
  auto applyEnabled = [&](const Look& l) {
    const auto o = l.Window(isOptions);
    const auto a =
        o ? FindWidget(*o, [&](const QJsonObject& w) { return Text(w) == Str(619); }) : std::nullopt;
    return a && a->value("enabled").toBool();
  };
  std::optional<QJsonObject> sendTo, shell;
  Look look;
  // The two rows are the list's last: the wheel scrolls them into view.
  std::optional<QJsonObject> list;
  ASSERT_TRUE(SeeUntil([&](const Look& l) { return (list = integrationList(l)).has_value(); }));
  Click(*list, 5, 10);
  ASSERT_TRUE(SeeUntil([&](const Look& l) { return rows(l, &sendTo, &shell); }, &look)) << look.Describe();
  EXPECT_FALSE(sendTo->value("checked").toBool());
  EXPECT_FALSE(shell->value("checked").toBool());
  ASSERT_TRUE(sendTo->value("checkEnabled").toBool() && shell->value("checkEnabled").toBool());
  Picture("1-integration-page");
  const std::string script = folders_.Data() + "/nautilus/scripts/Lectavo";
  const std::string entry = folders_.Data() + "/applications/lectavo-open.desktop";
  for (bool on : {true, false}) {
    // The rows as they are now (the page is filled again after an apply, the
    // wheel's scrolling may still go on): the same place in two looks.
    QJsonValue before;
    ASSERT_TRUE(SeeUntil(
        [&](const Look& l) {
          if (!rows(l, &sendTo, &shell)) return false;
          const QJsonValue now = sendTo->value("checkBox");
          const bool settled = now == before;
          before = now;
          return settled;
        },
        &look))
        << look.Describe();
    // The boxes are ticked by a click on each (where the list draws it and
    // takes its clicks, wherever the dialog stands on the screen), and
    // cleared through each row's own menu (the context key on the selected
    // row).
    for (const std::string& title : {sendToTitle, shellTitle}) {
      std::optional<QJsonObject> target;
      ASSERT_TRUE(SeeUntil([&](const Look& l) {
        std::optional<QJsonObject> a, b;
        if (!rows(l, &a, &b)) return false;
        target = title == sendToTitle ? a : b;
        return true;
      }));
      if (on) {
        const QJsonObject box = target->value("checkBox").toObject().value("rect").toObject();
        const QJsonObject row = target->value("rect").toObject();
        // The box lies inside its row.
        ASSERT_GE(box.value("x").toInt(), row.value("x").toInt())
            << QJsonDocument(*target).toJson().toStdString();
        ASSERT_GE(box.value("y").toInt(), row.value("y").toInt())
            << QJsonDocument(*target).toJson().toStdString();
        ASSERT_LE(box.value("y").toInt() + box.value("h").toInt(),
                  row.value("y").toInt() + row.value("h").toInt())
            << QJsonDocument(*target).toJson().toStdString();
        Click(QJsonObject{{"rect", box}});
        ASSERT_TRUE(SeeUntil([&](const Look& l) {
          std::optional<QJsonObject> a, b;
          return rows(l, &a, &b) && (title == sendToTitle ? a : b)->value("checked").toBool();
        })) << "the click on the box did not tick it; "
            << See().Describe();
        continue;
      }
      Click(QJsonObject{{"rect", target->value("rect")}});
      Keys({"Menu"});
      std::optional<QJsonObject> item;
      ASSERT_TRUE(SeeUntil([&](const Look& l) {
        const auto menu = l.OpenMenu();
        for (const QJsonValue& v : menu ? menu->value("items").toArray() : QJsonArray())
          if (v.toObject().value("id").toInt() == kCmdIntegrate) item = v.toObject();
        return item.has_value();
      })) << See().Describe();
      Click(*item);
      ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.contains("items"); }));
    }
    ASSERT_TRUE(SeeUntil([&](const Look& l) {
      return rows(l, &sendTo, &shell) && sendTo->value("checked").toBool() == on &&
             shell->value("checked").toBool() == on && applyEnabled(l);
    })) << See().Describe();
    Picture(on ? "2-ticked" : "4-cleared");
    options = WaitWindow(isOptions);
    ASSERT_TRUE(options);
    const auto apply = FindWidget(*options, [&](const QJsonObject& w) { return Text(w) == Str(619); });
    ASSERT_TRUE(apply);
    const int applied = Count(ReaderLog(), "integration applied");
    Click(*apply);
    // Applied (both copies of the tool ended): Apply is disabled and the rows
    // show what the tool left.
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (Count(ReaderLog(), "integration applied") == applied && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(25ms);
    ASSERT_GT(Count(ReaderLog(), "integration applied"), applied) << ReaderLog();
    EXPECT_TRUE(SeeUntil(
        [&](const Look& l) {
          return !applyEnabled(l) && rows(l, &sendTo, &shell) && sendTo->value("checked").toBool() == on &&
                 shell->value("checked").toBool() == on;
        },
        &look))
        << look.Describe() << ReaderLog();
    Picture(on ? "3-applied" : "5-removed");
    EXPECT_EQ(fs::exists(script), on);
    EXPECT_EQ(fs::exists(entry), on);
    if (on) {
      // The open action is named in the interface's language.
      EXPECT_NE(ReadFileBytes(entry).find("\nName=" + Str(425) + "\n"), std::string::npos)
          << ReadFileBytes(entry);
    }
  }
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone(isOptions));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- 6. The tray menu and the compact window's menu; minimising and
// restoring with a tray, without one, and when a tray comes late.
TEST_P(Journeys, TrayMenuCompactWindowMenuAndMinimisingWithAndWithoutATray) {
  Name("tray");
  ASSERT_TRUE(desktop_.StartTray());
  ASSERT_TRUE(StartOnTheStory());
  const auto isTrayIcon = [](const QJsonObject& w) {
    return w.value("class").toString() == "QSystemTrayIconSys";
  };
  const auto isMonitor = [](const QJsonObject& w) { return w.value("template").toInt() == 489; };

  // The tray icon's menu: the speak-to-file tasks.
  auto icon = WaitWindow(isTrayIcon);
  ASSERT_TRUE(icon) << "no tray icon; " << See().Describe();
  EXPECT_TRUE(desktop_.Embedded(icon->value("xid").toVariant().toULongLong()))
      << "the icon is not in the tray";
  Click(*icon, 3);
  ASSERT_TRUE(SeeUntil([](const Look& l) { return l.OpenMenu().has_value(); }))
      << "the tray menu did not open";
  Picture("1-tray-menu");
  ASSERT_TRUE(UseOpenMenu(kCmdTaskMonitor));
  ASSERT_TRUE(WaitWindow(isMonitor)) << See().Describe();
  Keys({"Escape"});
  ASSERT_TRUE(WaitGone(isMonitor));

  // The compact window, by a double click on the main window's caption.
  auto main = WaitWindowNamed("mainWindow");
  ASSERT_TRUE(main);
  const QJsonObject frame = main->value("rect").toObject();
  ASSERT_TRUE(desktop_.Click(frame.value("x").toInt() + frame.value("w").toInt() / 2,
                             frame.value("y").toInt() + 14, 1, 2));
  auto compact = WaitWindowNamed("compactWindow");
  ASSERT_TRUE(compact) << See().Describe();
  EXPECT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("name").toString() == "mainWindow"; }));
  // Its menu: read, then stop.
  auto menuButton = WidgetWithId(*compact, kCompactMenu);
  ASSERT_TRUE(menuButton);
  Click(*menuButton);
  ASSERT_TRUE(SeeUntil([](const Look& l) { return l.OpenMenu().has_value(); })) << "the menu did not open";
  Picture("2-compact-menu");
  ASSERT_TRUE(UseOpenMenu(kCmdReadStop));
  EXPECT_TRUE(LogSays("message 1073")) << ReaderLog();
  Click(*menuButton);
  ASSERT_TRUE(UseOpenMenu(kCmdStop));
  EXPECT_TRUE(LogSays("message 1074")) << ReaderLog();

  // Minimised with a tray: the icon stays; a click on it brings the window back.
  const auto reachable = [this](const QJsonObject& w) {
    const unsigned long xid = w.value("xid").toVariant().toULongLong();
    const std::vector<unsigned long> clients = desktop_.ClientList();
    const std::vector<std::string> state = desktop_.NetWmState(xid);
    // A taskbar shows the window manager's clients of the normal type that
    // do not ask to be left out.
    // (the first of its types that is a standard one; a toolkit may name a
    // desktop's own type before it)
    std::string type = "_NET_WM_WINDOW_TYPE_NORMAL";
    for (const std::string& t : desktop_.WindowType(xid))
      if (t.rfind("_NET_WM_WINDOW_TYPE_", 0) == 0) {
        type = t;
        break;
      }
    return desktop_.WmState(xid) == 3 && std::find(clients.begin(), clients.end(), xid) != clients.end() &&
           std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR") == state.end() &&
           type == "_NET_WM_WINDOW_TYPE_NORMAL";
  };
  const unsigned long xid = compact->value("xid").toVariant().toULongLong();
  ClickControl(*compact, kCompactMinimize);
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) {
    return w.value("name").toString() == "compactWindow" && !w.value("minimized").toBool();
  }));
  icon = WaitWindow(isTrayIcon);
  ASSERT_TRUE(icon) << "the tray icon went with the window";
  Picture("3-minimised-to-tray");
  Click(*icon);
  compact = WaitWindowNamed("compactWindow");
  ASSERT_TRUE(compact) << "the tray icon did not bring the window back; " << See().Describe();

  // Without a tray (the icon only, as the options allow, and then no tray
  // host at all): minimising leaves the window on the taskbar, from where it
  // comes back.
  ClickControl(*compact, kCompactMenu);
  ASSERT_TRUE(UseOpenMenu(kCmdOptions));
  auto options = WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 478; });
  ASSERT_TRUE(options) << See().Describe();
  const auto taskbar = FindWidget(*options, [&](const QJsonObject& w) { return Text(w) == Str(632); });
  ASSERT_TRUE(taskbar) << "no check box \"" << Str(632) << "\"";
  if (taskbar->value("checked").toBool()) Click(*taskbar);
  ClickText(*options, 617);
  ASSERT_TRUE(WaitGone([](const QJsonObject& w) { return w.value("template").toInt() == 478; }));
  compact = WaitWindowNamed("compactWindow");
  ASSERT_TRUE(compact);
  desktop_.StopTray();
  // Minimised once the reader has seen the tray go, as a person minimises a
  // window some time later.
  ASSERT_TRUE(LogSays("the desktop's tray went away")) << ReaderLog();
  ClickControl(*compact, kCompactMinimize);
  ASSERT_TRUE(SeeUntil([&](const Look& l) {
    const auto w = l.Named("compactWindow");
    return !w || w->value("minimized").toBool();
  }));
  // The window manager shows it minimised on the taskbar once it has
  // handled the reader's request.
  const QJsonObject known = *compact;
  const bool onTaskbar = plat::test::Until([&] { return reachable(known); });
  std::string type;
  for (const std::string& t : desktop_.WindowType(xid)) type += " " + t;
  EXPECT_TRUE(onTaskbar) << "minimised without a tray, the window is on no taskbar (WM_STATE "
                         << desktop_.WmState(xid) << ", type" << type << ")";
  Picture("4-minimised-without-tray");
  ASSERT_TRUE(desktop_.Activate(xid));
  compact = WaitWindowNamed("compactWindow");
  ASSERT_TRUE(compact) << "the taskbar did not bring the window back; " << See().Describe();
  EXPECT_EQ(desktop_.WmState(xid), 1);

  // A tray that comes after the reader gets its icon.
  ASSERT_TRUE(desktop_.StartTray());
  EXPECT_TRUE(SeeUntil([&](const Look& l) {
    const auto tray = l.Window(isTrayIcon);
    return tray && desktop_.Embedded(tray->value("xid").toVariant().toULongLong());
  })) << "no icon in a tray that came late";
  Picture("5-late-tray");
  // Back to the main window.
  ClickControl(*compact, kCompactToMain);
  ASSERT_TRUE(WaitWindowNamed("mainWindow"));
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
}

// --- 7. File > Exit.
TEST_P(Journeys, FileExitEndsWithStatusZeroWithoutAProblemReportAndSavesTheSettings) {
  Name("exit");
  ASSERT_TRUE(StartOnTheStory());
  // Something to save: the reader made quieter from its menu.
  ASSERT_TRUE(UseMenuBar(kCmdQuieter));
  ASSERT_TRUE(UseMenuBar(kCmdQuieter));
  auto main = WaitWindowNamed("mainWindow");
  const auto volume = FindWidget(*main, IsVolumeSlider);
  ASSERT_TRUE(volume);
  const int quieter = volume->value("value").toInt();
  EXPECT_LT(quieter, 100);
  Picture("1-quieter");
  ASSERT_TRUE(UseMenuBar(kCmdExit));
  EXPECT_EQ(WaitReaderEnd(), 0) << ReaderLog();
  Picture("2-ended");
  EXPECT_NE(ReaderLog().find("main dialog: closed"), std::string::npos) << ReaderLog();
  EXPECT_NE(Config().find("volume=\"" + std::to_string(quieter) + "\""), std::string::npos) << Config();

  // Started again, the volume is as it was left; the desktop's end (SIGTERM)
  // while a dialog of the reader is open closes it as cleanly.
  ASSERT_TRUE(StartReader({}));
  main = WaitWindowNamed("mainWindow");
  ASSERT_TRUE(main);
  const auto kept = FindWidget(*main, IsVolumeSlider);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value("value").toInt(), quieter);
  ASSERT_TRUE(UseMenuBar(kCmdOptions));
  ASSERT_TRUE(WaitWindow([](const QJsonObject& w) { return w.value("template").toInt() == 478; }));
  Picture("3-dialog-open");
  EXPECT_EQ(StopReader(), 0) << ReaderLog();
  EXPECT_NE(ReaderLog().find("main dialog: closed"), std::string::npos) << ReaderLog();
}

TEST_P(Journeys, HelpSendAProblemReportWithNoReportOpensTheSenderSayingThereIsNothingToSend) {
  Name("problem-report");
  RecordLanguage();
  ASSERT_TRUE(StartReader());
  Picture("1-started");
  // The report sender is a program of its own: its window is known by the
  // title of its template in the interface language (the first line there
  // says there is nothing to send; the sender's window test reads it).
  const std::vector<uint32_t> before = desktop_.Pixels();
  ASSERT_TRUE(UseMenuBar(kCmdProblemReport));
  const std::string title = Polish() ? "Raport o błędzie" : "Error report";
  // The sender's window (0: none yet).
  const auto titled = [&]() -> unsigned long {
    const std::vector<unsigned long> clients = desktop_.ClientList();
    const std::vector<std::string> titles = desktop_.ClientTitles();
    for (size_t c = 0; c < clients.size() && c < titles.size(); ++c)
      if (titles[c] == title) return clients[c];
    return 0;
  };
  unsigned long sender = 0;
  ASSERT_TRUE(plat::test::Until([&] { return (sender = titled()) != 0; }))
      << ::testing::PrintToString(desktop_.ClientTitles()) << ReaderLog();
  // The keys go to it once the window manager shows it as the active window.
  if (desktop_.ActiveWindow() != sender) desktop_.Activate(sender);
  ASSERT_TRUE(plat::test::Until([&] {
    return desktop_.ActiveWindow() == sender && desktop_.Viewable(sender);
  })) << "the sender's window is not the active one";
  EXPECT_TRUE(desktop_.WaitDrawn(sender, before)) << "the sender's window is not drawn";
  Picture("2-nothing-to-send");
  // Escape closes it as its Cancel button does; the reader goes on.
  Keys({"Escape"});
  EXPECT_TRUE(plat::test::Until([&] { return titled() == 0; }))
      << ::testing::PrintToString(desktop_.ClientTitles());
  EXPECT_TRUE(ReaderRunning());
  EXPECT_EQ(ReaderLog().find("report: cannot open a window"), std::string::npos) << ReaderLog();
  Picture("3-closed");
}

INSTANTIATE_TEST_SUITE_P(Languages, Journeys, testing::Values(kEnglish, kPolish), PrintLanguage);

}  // namespace
}  // namespace journey
