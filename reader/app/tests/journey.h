// The journeys' harness: the staged reader on a private desktop (Xvfb,
// openbox, a tray host), used as a person uses it. Input is real: key
// presses and clicks go through the X server's test extension. The reader's
// window probe (LECTAVO_PROBE) says where its windows, widgets and menu
// items are and what they show, since Qt's widgets are not X windows; the
// checks also read the reader's log, its files and its settings on disk.
// Every step leaves a picture of the whole screen in
// <build>/shots/journeys/<journey>-<language>-<step>.png. The speech goes to
// a private sound server of the test, never to the machine's sound card.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/pulse_server.h"
#include "platform/testing/timing.h"
#include "platform/testing/x_desktop.h"
#include "reader/core/language_pack.h"
#include "reader_process.h"

namespace journey {

// Commands of the reader's menus and ids of the controls a person uses on the
// journeys.
enum : int {
  kCmdOpen = 32771,
  kCmdClosePanel = 32801,
  kCmdExit = 32776,
  kCmdSetReadingPosition = 32777,
  kCmdGoToReadingPosition = 32850,
  kCmdStop = 1015,
  kCmdReadStop = 32788,
  kCmdFollowReading = 32898,
  kReadTrackButton = 7262,
  kCmdQuieter = 32794,
  kCmdOptions = 32773,
  kCmdDictionary = 32900,
  kCmdStartPage = 33021,
  kCmdTaskMonitor = 32951,
  kCmdProblemReport = 32930,
  kCmdDocumentsFolder = 33030,
  kCmdSelectionReader = 33033,
  kButtonRead = 1083,
  kButtonToFile = 1252,
  kCompactMenu = 1018,
  kCompactMinimize = 1021,
  kCompactToMain = 1019,
  kDictionaryAdd = 1072,
  kFirstRecentDocument = 6024,
};

// The interface languages the journeys are walked in.
struct Language {
  const char* pack;    // the language pack's name, as the registry holds it
  const char* code;    // in the pictures' names
  const char* locale;  // the user's locale (LANG)
};
// The languages every journey is walked in.
inline const Language kEnglish{"english", "en", "en_US.UTF-8"};
inline const Language kPolish{"polish", "pl", "pl_PL.UTF-8"};
// Walked in by the journeys of windows whose texts differ the most.
inline const Language kRomanian{"romanian", "ro", "ro_RO.UTF-8"};
std::string PrintLanguage(const testing::TestParamInfo<Language>& info);
void PrintTo(const Language& language, std::ostream* out);

// One answer of the probe: the windows on the screen with their widgets.
class Look {
 public:
  Look() = default;
  explicit Look(QJsonObject answer) : answer_(std::move(answer)) {}

  bool ok() const { return answer_.contains("windows"); }
  const QJsonObject& json() const { return answer_; }
  std::vector<QJsonObject> Windows() const;
  std::optional<QJsonObject> Window(const std::function<bool(const QJsonObject&)>& match) const;
  // By object name ("mainWindow", "compactWindow") or class ("QFileDialog").
  std::optional<QJsonObject> Named(const char* name) const;
  std::optional<QJsonObject> OfClass(const char* className) const;
  // The innermost open menu (a window with items), if any.
  std::optional<QJsonObject> OpenMenu() const;
  // True when another of the reader's windows (a popup, a menu, a dialog)
  // lies over some of `window`, or under it: the probe does not say which is
  // on top.
  bool Overlapped(const QJsonObject& window) const;
  QJsonArray Trays() const { return answer_.value("trays").toArray(); }
  // A short account of the windows for failure messages.
  std::string Describe() const;

 private:
  QJsonObject answer_;
};

// Widgets and items of a window.
std::optional<QJsonObject> FindWidget(const QJsonObject& window,
                                      const std::function<bool(const QJsonObject&)>& match);
std::optional<QJsonObject> WidgetWithId(const QJsonObject& window, int id);
std::optional<QJsonObject> WidgetOfClass(const QJsonObject& window, const char* className);
std::vector<QJsonObject> WidgetsOfClass(const QJsonObject& window, const char* className);
// The item of a menu, or of a window's menu bar, that sends `command`.
std::optional<QJsonObject> MenuItem(const QJsonObject& menuOrWindow, int command);
std::string Text(const QJsonObject& o);
// The reading view of a window (the text view of the selected tab).
std::optional<QJsonObject> ReadingView(const QJsonObject& window);
// How many times `what` stands in `text` (lines of a log, say).
int Occurrences(const std::string& text, const std::string& what);

class ReaderJourney : public ReaderProcessTest, public testing::WithParamInterface<Language> {
 protected:
  void SetUp() override;
  void TearDown() override;

  const Language& Lang() const { return GetParam(); }
  bool Polish() const { return std::string(GetParam().pack) == "polish"; }
  // The journey's name in its pictures.
  void Name(const std::string& journey) { journey_ = journey; }

  // The interface language as the installer records it.
  void RecordLanguage();
  // Starts the staged reader on the desktop; its log is reader-<n>.log,
  // n counting the starts of this test. Waits until its main window shows;
  // fails at once when it ends or shows a message box instead.
  ::testing::AssertionResult StartReader(const std::vector<std::string>& args = {"-nosplash"});
  std::string ReaderLog() const { return Log(LogName()); }
  // Waits until the reader's log holds `text` (or the time is up).
  bool LogSays(const std::string& text, std::chrono::milliseconds within = plat::test::kEventDeadline);
  // Ends the reader with SIGTERM; its exit status.
  int StopReader();
  // Waits for the reader to end by itself; its exit status, -1 when it
  // did not end in time (it is then killed).
  int WaitReaderEnd(std::chrono::milliseconds within = plat::test::kEventDeadline);
  bool ReaderRunning();

  // The probe's answer (an empty look, failing the test, without one).
  Look See();
  // Looks until `done` holds; the last look in `last`.
  bool SeeUntil(const std::function<bool(const Look&)>& done, Look* last = nullptr,
                std::chrono::milliseconds within = plat::test::kEventDeadline);
  // Waits until the window `match` is on the screen and returns it.
  std::optional<QJsonObject> WaitWindow(const std::function<bool(const QJsonObject&)>& match,
                                        std::chrono::milliseconds within = plat::test::kEventDeadline);
  std::optional<QJsonObject> WaitWindowNamed(const char* nameOrClass,
                                             std::chrono::milliseconds within = plat::test::kEventDeadline);
  // Waits until no window `match` is left on the screen.
  bool WaitGone(const std::function<bool(const QJsonObject&)>& match,
                std::chrono::milliseconds within = plat::test::kEventDeadline);

  // A click in the middle of a widget, item or window (its "rect").
  void Click(const QJsonObject& thing, int button = 1, int count = 1);
  void Keys(const std::vector<std::string>& keys);
  void Type(const std::string& text);
  // Types into the field that has the focus and makes sure it shows `text`
  // (the test extension's typing of a letter the keyboard map lacks can get
  // lost on a busy machine: the field is then typed again).
  ::testing::AssertionResult TypeInFocus(const std::string& text);
  // Chooses the item of `command` from the menu bar of the window named
  // `window`: opens its menus one by one until one holds the command and
  // clicks it. False (with what was seen) when no menu holds it enabled.
  ::testing::AssertionResult UseMenuBar(int command, const char* window = "mainWindow");
  // The same for the first item that `match` accepts; with `leftOpen`, the
  // menu that holds it is left open (and given there) instead.
  ::testing::AssertionResult UseMenuBar(const std::function<bool(const QJsonObject&)>& match,
                                        const std::string& what, const char* window = "mainWindow",
                                        QJsonObject* leftOpen = nullptr);
  // Clicks the item of `command` in the menu that is open now (waiting for
  // one to open).
  ::testing::AssertionResult UseOpenMenu(int command);

  // The options dialog (its template).
  static bool IsOptions(const QJsonObject& window);
  // Opens the options dialog from the menu bar and shows its page named by
  // string `pageId` of the language pack, as a person does: the dialog, or
  // nullopt with a failure added.
  std::optional<QJsonObject> OpenOptionsPage(int pageId);

  // The picture of the screen for this step.
  void Picture(const std::string& step);
  // The picture of one of the reader's windows (a probe's window, where the
  // X server has it) for this step, cut from the screen as it shows it:
  // "<step>-window" beside the step's picture of the whole screen.
  void WindowPicture(const std::string& step, const QJsonObject& window);

  // The main window once its reading view shows `text` (a failure added
  // when it does not within the time).
  std::optional<QJsonObject> MainWindowShowing(const std::string& text);
  // Fails for every start of the reader whose log reports a fault of the
  // heap or undefined behaviour.
  void ExpectNoSanitizerReports();

  // String `id` of the journey's language pack, as UTF-8.
  std::string Str(int id) const;
  // The reader's configuration document as it is on disk.
  std::string Config() const { return ReadFileBytes(ConfigPath()); }
  // A registry value of the reader's key, or nullopt.
  std::optional<std::string> RegistryValue(const std::string& name);

  plat::test::XDesktop desktop_;
  std::unique_ptr<plat::test::PulseServer> pulse_;

 private:
  // The probe's answer with the windows where the X server has them.
  Look Ask(std::string* why);
  std::string LogName() const { return "reader-" + std::to_string(starts_) + ".log"; }
  // Where the picture of `step` goes: <build>/shots/journeys/<journey>-<language>-<step>.png.
  std::string PicturePath(const std::string& step) const;

  std::string journey_ = "journey";
  int starts_ = 0;
  std::optional<plat::Process> reader_;
  std::unique_ptr<LanguagePack> pack_;
};

}  // namespace journey
