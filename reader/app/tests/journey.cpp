/*
 * Drives the reader through a desktop and judges it by what a probe in it answers over a Unix
 * socket. Ask fetches one JSON answer, moves its rectangles to screen pixels and wraps it in a
 * Look; SeeUntil repeats that until a condition holds, and the waiting methods are built on it.
 * The rectangles found this way feed Click, so each action rests on an earlier look. SetUp has to
 * come first, as it opens the language pack and builds the environment, and StartReader has to
 * come before the methods that use the probe. The start counter picks the log that the text checks
 * read.
 */
#include "journey.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <QJsonDocument>
#include <QPoint>
#include <QRect>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/text.h"

namespace journey {

namespace {

using namespace std::chrono_literals;

// How often the harness looks again while it waits.
constexpr auto kLookAgain = 150ms;
// How long one answer of the probe may take (the reader under the
// sanitizers is slow).
constexpr int kProbeAnswerSeconds = int(plat::test::kEventDeadline.count());
// How long a start may take (loading every voice under the sanitizers).
constexpr auto kStartTime = 90s;
// The template of the options dialog (opened with kCmdOptions).
constexpr int kOptionsTemplate = 478;

// By object name, by class, or by the Qt class it is one of.
bool Is(const QJsonObject& o, const char* nameOrClass) {
  // A field that is missing reads as an empty string, so an object without a name can still match
  // by one of its classes.
  const QLatin1String wanted(nameOrClass);
  return o.value("name").toString() == wanted || o.value("class").toString() == wanted ||
         o.value("qtClass").toString() == wanted;
}

// One connection carries one request and one answer, ended by the other side closing. On failure
// the result is an empty object and the reason is in `why`, which must not be null; on success
// `why` is left alone.
QJsonObject AskProbe(const std::string& socketPath, std::string* why) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  timeval timeout{kProbeAnswerSeconds, 0};
  // The limit holds for each read by itself, so an answer that keeps arriving in pieces may take
  // longer in all.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *why = "the probe does not answer: " + std::string(std::strerror(errno));
    close(fd);
    return {};
  }
  // The array has 9 bytes with its closing zero; `sizeof request - 1` sends the 8 that make up the
  // line.
  const char request[] = "windows\n";
  // MSG_NOSIGNAL turns a connection the reader has closed into an error here; without it SIGPIPE
  // would end the whole test program.
  if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1)) {
    *why = "the request could not be sent";
    close(fd);
    return {};
  }
  QByteArray answer;
  char buffer[65536];
  // Zero means the other side has closed, a negative value an error or the time running out. Both
  // end the loop, and an answer cut off in the middle then shows as a JSON error below.
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, n);
  close(fd);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
  if (!doc.isObject()) *why = "the probe's answer is not JSON: " + error.errorString().toStdString();
  // For anything but a JSON object this is an empty object, which Look::ok() reports as no answer.
  return doc.object();
}

// Moves every rectangle in `value` by (dx, dy).
QJsonValue Shifted(const QJsonValue& value, int dx, int dy, double scale = 1.0) {
  // Arrays are rebuilt element by element with the same offset, so the rectangles of widgets, and
  // of items inside widgets, move along with their window's.
  if (value.isArray()) {
    QJsonArray out;
    for (const QJsonValue& v : value.toArray()) out.append(Shifted(v, dx, dy, scale));
    return out;
  }
  if (!value.isObject()) return value;
  QJsonObject out = value.toObject();
  // Only values of keys already present are replaced, never keys added or removed, so the iterator
  // stays valid.
  for (auto it = out.begin(); it != out.end(); ++it) {
    if (it.key() == "rect") {
      QJsonObject r = it.value().toObject();
      // The scale comes first and the offset after it, since the offset is already in device
      // pixels: x 100 at scale 1.5 with dx 7 gives 157. Width and height are scaled only.
      r["x"] = int(std::lround(r.value("x").toInt() * scale)) + dx;
      r["y"] = int(std::lround(r.value("y").toInt() * scale)) + dy;
      r["w"] = int(std::lround(r.value("w").toInt() * scale));
      r["h"] = int(std::lround(r.value("h").toInt() * scale));
      // `r` is a copy, so the change takes effect only when it is put back.
      it.value() = r;
    } else if (it.value().isArray() || it.value().isObject()) {
      it.value() = Shifted(it.value(), dx, dy, scale);
    }
  }
  return out;
}

// The device pixels of a logical pixel of the reader's windows: a run with
// QT_SCALE_FACTOR draws them larger, and the probe answers in logical ones.
double ScreenScale() {
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const double factor = scale && *scale ? plat::ParseDoubleC(scale) : 1.0;
  // Written as "greater than zero" so that zero, negative numbers and NaN all fall back to 1.
  return factor > 0 ? factor : 1.0;
}

// Where a person clicks on a thing: its middle; a check box or a radio
// button on its box, which is all of it that takes a click.
QPoint ClickPoint(const QJsonObject& thing) {
  // Reads the rectangle as screen pixels, so `thing` should come from a Look made by Ask. Halves
  // are rounded down: x 10 and width 25 give 22.
  const QJsonObject r = thing.value("rect").toObject();
  const QString qtClass = thing.value("qtClass").toString();
  const int y = r.value("y").toInt() + r.value("h").toInt() / 2;
  // The rectangle may be much wider than the box and its label, so the middle could miss both.
  // With the left edge at 40 the click goes to 48.
  if (qtClass == "QCheckBox" || qtClass == "QRadioButton") return QPoint(r.value("x").toInt() + 8, y);
  return QPoint(r.value("x").toInt() + r.value("w").toInt() / 2, y);
}

}  // namespace

// googletest appends this to the test's name, so a pack name may hold only letters, digits and
// underscores and must differ between the parameters of a suite.
std::string PrintLanguage(const testing::TestParamInfo<Language>& info) { return info.param.pack; }

// googletest finds this by argument lookup, which is why it stands in the namespace of Language;
// failure messages then show the pack's name instead of the struct's bytes.
void PrintTo(const Language& language, std::ostream* out) { *out << language.pack; }

// Builds new copies on each call, in the probe's order; a look without an answer gives an empty
// vector.
std::vector<QJsonObject> Look::Windows() const {
  std::vector<QJsonObject> out;
  for (const QJsonValue& w : answer_.value("windows").toArray()) out.push_back(w.toObject());
  return out;
}

// The first match in the probe's order wins, and the caller gets a copy that does not follow later
// changes on the screen.
std::optional<QJsonObject> Look::Window(const std::function<bool(const QJsonObject&)>& match) const {
  for (const QJsonObject& w : Windows())
    if (match(w)) return w;
  return std::nullopt;
}

std::optional<QJsonObject> Look::Named(const char* name) const {
  return Window([name](const QJsonObject& w) { return w.value("name").toString() == QLatin1String(name); });
}

// Compares the window's own class alone and, unlike Is, leaves "qtClass" out, so a window that
// merely derives from `className` is not found.
std::optional<QJsonObject> Look::OfClass(const char* className) const {
  return Window(
      [className](const QJsonObject& w) { return w.value("class").toString() == QLatin1String(className); });
}

// The window is told from the others by its xid, so it does not count as lying over itself.
// Windows that only touch do not overlap: one at x 0 with width 100 ends at pixel 99, and a
// neighbour at 100 is clear of it.
bool Look::Overlapped(const QJsonObject& window) const {
  const auto area = [](const QJsonObject& w) {
    const QJsonObject r = w.value("rect").toObject();
    return QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("w").toInt(), r.value("h").toInt());
  };
  const QRect mine = area(window);
  for (const QJsonObject& w : Windows())
    if (w.value("xid") != window.value("xid") && area(w).intersects(mine)) return true;
  return false;
}

// Takes the last window with items, so "innermost" rests on the probe listing a submenu after the
// menu it belongs to.
std::optional<QJsonObject> Look::OpenMenu() const {
  std::optional<QJsonObject> last;
  for (const QJsonObject& w : Windows())
    if (w.contains("items")) last = w;
  return last;
}

// Works without an answer too, so failure messages can call it on whatever the last look was. Menu
// items appear as text and id, which helps to find a wrong command number.
std::string Look::Describe() const {
  if (!ok()) return "(no answer from the probe)";
  std::string out = "windows on the screen:";
  for (const QJsonObject& w : Windows()) {
    out += "\n  " + w.value("class").toString().toStdString();
    if (w.contains("name")) out += " " + w.value("name").toString().toStdString();
    out += " \"" + w.value("title").toString().toStdString() + "\"";
    if (w.value("minimized").toBool()) out += " minimised";
    if (w.contains("items")) {
      out += " items:";
      for (const QJsonValue& i : w.value("items").toArray())
        out += " [" + i.toObject().value("text").toString().toStdString() + " " +
               std::to_string(i.toObject().value("id").toInt()) + "]";
    }
  }
  return out;
}

// Looks through the window's "widgets" array only and does not go down into lists that a widget
// itself holds, such as a menu bar's items.
std::optional<QJsonObject> FindWidget(const QJsonObject& window,
                                      const std::function<bool(const QJsonObject&)>& match) {
  for (const QJsonValue& v : window.value("widgets").toArray())
    if (match(v.toObject())) return v.toObject();
  return std::nullopt;
}

// A widget without an id reads as 0, so asking for id 0 would return the first such widget.
std::optional<QJsonObject> WidgetWithId(const QJsonObject& window, int id) {
  return FindWidget(window, [id](const QJsonObject& w) { return w.value("id").toInt() == id; });
}

std::optional<QJsonObject> WidgetOfClass(const QJsonObject& window, const char* className) {
  return FindWidget(window, [className](const QJsonObject& w) { return Is(w, className); });
}

std::vector<QJsonObject> WidgetsOfClass(const QJsonObject& window, const char* className) {
  std::vector<QJsonObject> out;
  for (const QJsonValue& v : window.value("widgets").toArray())
    if (Is(v.toObject(), className)) out.push_back(v.toObject());
  return out;
}

// Only the given level is searched, not the submenus of its items. The test is for the "items" key
// and not for an empty list, so an open menu without entries is not mistaken for a window with a
// menu bar.
std::optional<QJsonObject> MenuItem(const QJsonObject& menuOrWindow, int command) {
  QJsonArray items = menuOrWindow.value("items").toArray();
  if (!menuOrWindow.contains("items"))
    if (auto bar = WidgetOfClass(menuOrWindow, "ctl::CNewMenuBar")) items = bar->value("items").toArray();
  for (const QJsonValue& i : items)
    if (i.toObject().value("id").toInt() == command) return i.toObject();
  return std::nullopt;
}

std::string Text(const QJsonObject& o) { return o.value("text").toString().toStdString(); }

std::optional<QJsonObject> ReadingView(const QJsonObject& window) {
  return WidgetOfClass(window, "CTextSelRichEdit");
}

// The search goes on one character after each hit, so overlapping ones count: "aa" stands twice in
// "aaa". `what` should not be empty, as an empty text is found at every position.
int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each ASSERT leaves this method at once, so what follows a failed one stays unset. The
// environment comes last because it needs the address of the sound server started above.
void ReaderJourney::SetUp() {
  // The journey records the language itself: a first start may come without one.
  installerLanguage_.clear();
  ReaderProcessTest::SetUp();
  std::string why;
  ASSERT_TRUE(desktop_.Ready(&why)) << why;
  std::filesystem::create_directories(home_ / "pulse");
  pulse_ = std::make_unique<plat::test::PulseServer>(home_ / "pulse");
  ASSERT_TRUE(pulse_->WaitReady()) << pulse_->Log();
  std::string error;
  pack_ = LanguagePack::Open(LECTAVO_STAGE "/lang", Lang().pack, &error);
  ASSERT_TRUE(pack_) << error;
  qtPlatform_ = "xcb";
  answers_ = "";
  // The probe's path must stay the one that Ask connects to.
  extraEnv_ = {{"LECTAVO_PROBE", home_ / "run/probe"},
               {"LECTAVO_LOG", "words,highlight,jobs,startup,commands"},
               {"LECTAVO_AUDIO", "pulse"},
               {"PULSE_SERVER", pulse_->Address()},
               // Nothing of the developer's own desktop session.
               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_ / "no-bus"},
               {"WAYLAND_DISPLAY", ""},
               {"LANG", Lang().locale},
               {"LC_ALL", ""},
               {"LC_MESSAGES", ""},
               {"LC_CTYPE", "C.UTF-8"},
               {"LSAN_OPTIONS", std::string("suppressions=") + LECTAVO_X_LEAKS}};
  // A run with QT_SCALE_FACTOR (a high-density screen) hands it on.
  if (const char* scale = std::getenv("QT_SCALE_FACTOR"); scale && *scale)
    extraEnv_.emplace_back("QT_SCALE_FACTOR", scale);
}

// A reader that a test left running is pictured before it is ended, so the picture shows where the
// test stopped. It gets SIGTERM and time to end by itself before the second Kill, and the base
// class cleans up only afterwards.
void ReaderJourney::TearDown() {
  if (reader_ && ReaderRunning()) {
    Picture("left-running");
    reader_->Kill(SIGTERM);
    if (!reader_->Wait(plat::test::kEventDeadline)) reader_->Kill();
  }
  ReaderProcessTest::TearDown();
}

// Writes to the same key that RegistryValue reads. A failed ASSERT leaves only this method, so the
// calling test goes on unless it checks for fatal failures.
void ReaderJourney::RecordLanguage() {
  ASSERT_EQ(Run({LECTAVO_STAGE "/../bin/lectavo-platform", "reg", "set", "HKLM", "SOFTWARE\\tarn\\Lectavo",
                 "language", Lang().pack}),
            0);
}

::testing::AssertionResult ReaderJourney::StartReader(const std::vector<std::string>& args) {
  // A reader that has ended does not stand in the way, so one test can start it several times, one
  // after the other.
  if (reader_ && ReaderRunning()) return ::testing::AssertionFailure() << "the reader is running already";
  // Counted before the start, because LogName() is built from it: the first start writes
  // reader-1.log. From here on ReaderLog() and LogSays() read the new log, not that of the earlier
  // start.
  ++starts_;
  std::vector<std::string> argv = {LECTAVO_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  // Windows already shown (a tray host's panel) are not boxes of the start.
  const std::vector<unsigned long> shownBefore = desktop_.ClientList();
  reader_ = Start(argv, LogName());
  if (!reader_) return ::testing::AssertionFailure() << "the reader did not start";
  const auto end = std::chrono::steady_clock::now() + kStartTime;
  while (std::chrono::steady_clock::now() < end) {
    // Checked first in each round, so a crash is reported at once with its exit status instead of
    // after the whole start time.
    if (!ReaderRunning()) {
      return ::testing::AssertionFailure()
             << "the reader ended at its start with " << WaitReaderEnd(0ms) << "\n"
             << ReaderLog();
    }
    // Until this line is in the log, asking would only fail. Ask is used and not See, since a
    // missing answer here is no failure of the test: the next round asks again.
    if (ReaderLog().find("probe: answering") != std::string::npos) {
      std::string why;
      const Look look = Ask(&why);
      if (look.OfClass("QMessageBox")) {
        Picture("start-box");
        return ::testing::AssertionFailure()
               << "a message box instead of the reader; " << look.Describe() << "\n"
               << ReaderLog();
      }
      const auto shown = [&](const char* name) {
        const auto w = look.Named(name);
        return w && !w->value("minimized").toBool();
      };
      // Both are needed: the log line that the main dialog runs, and one of the two windows on the
      // screen and not minimised. Either window will do, as the reader may come up in its compact
      // form.
      if (ReaderLog().find("main dialog: running") != std::string::npos &&
          (shown("mainWindow") || shown("compactWindow")))
        return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  // A window that stayed while the reader's own were never made is a box of
  // the start (one that waits for an answer).
  if (ReaderLog().find("probe: answering") == std::string::npos) {
    // Without the probe the desktop's own list of windows is all there is to go by, so the message
    // can give titles only.
    if (const auto titles = desktop_.ClientTitles(shownBefore); !titles.empty()) {
      Picture("start-box");
      std::string all;
      for (const std::string& t : titles) all += " \"" + t + "\"";
      return ::testing::AssertionFailure() << "the start shows" << all << " instead of the reader's windows\n"
                                           << ReaderLog();
    }
  }
  Picture("start-failed");
  return ::testing::AssertionFailure() << "no window of the reader shows; " << See().Describe() << "\n"
                                       << ReaderLog();
}

// Searches the whole log of the current start, so a text written before the call counts as well.
// To wait for a repeated line, compare Occurrences before and after.
bool ReaderJourney::LogSays(const std::string& text, std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  do {
    if (ReaderLog().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kLookAgain);
  } while (std::chrono::steady_clock::now() < end);
  // One more look after the time is up, for a text that came during the last sleep.
  return ReaderLog().find(text) != std::string::npos;
}

// Gives -1 when there was no start, and also when the reader ignored SIGTERM and WaitReaderEnd had
// to kill it.
int ReaderJourney::StopReader() {
  if (!reader_) return -1;
  reader_->Kill(SIGTERM);
  return WaitReaderEnd();
}

int ReaderJourney::WaitReaderEnd(std::chrono::milliseconds within) {
  if (!reader_) return -1;
  const auto code = reader_->Wait(within);
  if (code) return *code;
  reader_->Kill();
  // Waits for the killed process to be gone; its status is dropped, since -1 is to tell the caller
  // that it did not end by itself.
  reader_->Wait();
  return -1;
}

bool ReaderJourney::ReaderRunning() { return reader_ && !reader_->Wait(0ms); }

// The failure is not fatal: the test goes on with an empty Look, in which every search finds
// nothing.
Look ReaderJourney::See() {
  std::string why;
  Look look = Ask(&why);
  EXPECT_TRUE(look.ok()) << why;
  return look;
}

// Leaves judging a missing answer to the caller, which lets StartReader and SeeUntil try again
// without failing the test.
Look ReaderJourney::Ask(std::string* why) {
  QJsonObject answer = AskProbe(home_ / "run/probe", why);
  // The toolkit may not know where the window manager put a window: every
  // window's rectangles are moved to where the X server has it.
  QJsonArray windows;
  for (const QJsonValue& v : answer.value("windows").toArray()) {
    QJsonObject w = v.toObject();
    const QJsonObject r = w.value("rect").toObject();
    const double scale = ScreenScale();
    // The offset is the X server's origin less the scaled position the probe gave. At scale 2,
    // with a window at logical x 50 and its origin at 110, it is 110 - 100 = 10; a widget at
    // logical x 60 then lands on 120 + 10 = 130.
    if (const auto origin = desktop_.Origin(w.value("xid").toVariant().toULongLong()))
      w = Shifted(w, origin->first - int(std::lround(r.value("x").toInt() * scale)),
                  origin->second - int(std::lround(r.value("y").toInt() * scale)), scale)
              .toObject();
    windows.append(w);
  }
  // Look::ok() goes by the presence of this key. Setting it without a condition would make a
  // failed answer look like a screen without windows.
  if (answer.contains("windows")) answer["windows"] = windows;
  return Look(answer);
}

// Looks at least once, even with no time given, and checks the clock only after a look, so it can
// run over by the length of one answer. `last` is filled on failure too and may then hold an empty
// look.
bool ReaderJourney::SeeUntil(const std::function<bool(const Look&)>& done, Look* last,
                             std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    std::string why;
    const Look look = Ask(&why);
    // `done` is not called for a look without an answer. WaitGone depends on this: a probe that
    // fails to answer must not pass for a window that has gone.
    const bool ok = look.ok() && done(look);
    if (last) *last = look;
    if (ok) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kLookAgain);
  }
}

std::optional<QJsonObject> ReaderJourney::WaitWindow(const std::function<bool(const QJsonObject&)>& match,
                                                     std::chrono::milliseconds within) {
  // A window just shown may still be placed by the window manager: it is
  // taken once two looks in a row find it at the same place, and the X
  // server shows it (on a busy machine the toolkit's window may be mapped
  // well after the reader counts it as shown, and a click meant for it would
  // reach the window below).
  std::optional<QJsonObject> found, before;
  SeeUntil(
      [&](const Look& look) {
        // The first look has nothing to compare with, so at least two are needed. A look without a
        // match clears `found`, and the count of two starts again.
        before = found;
        found = look.Window([&](const QJsonObject& w) { return !w.value("minimized").toBool() && match(w); });
        // A modal window takes input once it is the active one.
        return found && before && found->value("rect") == before->value("rect") &&
               (!found->value("modal").toBool() || found->value("active").toBool()) &&
               desktop_.Viewable(found->value("xid").toVariant().toULongLong());
      },
      nullptr, within);
  return found;
}

// Matches through Is, so the name of the Qt base class works here, unlike in Look::OfClass.
std::optional<QJsonObject> ReaderJourney::WaitWindowNamed(const char* nameOrClass,
                                                          std::chrono::milliseconds within) {
  return WaitWindow([nameOrClass](const QJsonObject& w) { return Is(w, nameOrClass); }, within);
}

// A minimised window still counts as there, since the probe's list is searched without the filter
// that WaitWindow uses.
bool ReaderJourney::WaitGone(const std::function<bool(const QJsonObject&)>& match,
                             std::chrono::milliseconds within) {
  return SeeUntil([&](const Look& look) { return !look.Window(match); }, nullptr, within);
}

// The place comes from the look that `thing` was taken from; if the window has moved or scrolled
// since, the click lands elsewhere. A failed click ends only this method, not the caller.
void ReaderJourney::Click(const QJsonObject& thing, int button, int count) {
  const QPoint at = ClickPoint(thing);
  ASSERT_TRUE(desktop_.Click(at.x(), at.y(), button, count)) << "xdotool could not click";
}

void ReaderJourney::Keys(const std::vector<std::string>& keys) {
  ASSERT_TRUE(desktop_.Keys(keys)) << "xdotool could not press the keys";
}

void ReaderJourney::Type(const std::string& text) {
  ASSERT_TRUE(desktop_.Type(text)) << "xdotool could not type";
}

::testing::AssertionResult ReaderJourney::TypeInFocus(const std::string& text) {
  std::string shown;
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The first attempt types into the field as it is, while the comparison is with its whole
    // text. Selecting everything before a retry makes the new typing replace both lost letters and
    // earlier contents.
    if (attempt > 0) Keys({"ctrl+a"});
    Type(text);
    // A letter lost shows within a few looks; the last attempt waits for the
    // field as for any event (typing again replaces what the field shows).
    const bool typed = SeeUntil(
        [&](const Look& l) {
          shown = Text(l.json().value("focus").toObject());
          return shown == text;
        },
        nullptr, attempt + 1 < kAttempts ? std::chrono::milliseconds(3s) : plat::test::kEventDeadline);
    if (typed) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "typed \"" << text << "\", the field shows \"" << shown << "\"";
}

::testing::AssertionResult ReaderJourney::UseMenuBar(int command, const char* windowName) {
  return UseMenuBar([command](const QJsonObject& item) { return item.value("id").toInt() == command; },
                    "command " + std::to_string(command), windowName);
}

::testing::AssertionResult ReaderJourney::UseMenuBar(const std::function<bool(const QJsonObject&)>& match,
                                                     const std::string& what, const char* windowName,
                                                     QJsonObject* leftOpen) {
  const std::optional<QJsonObject> window = WaitWindowNamed(windowName);
  if (!window) return ::testing::AssertionFailure() << "no window " << windowName;
  // The window is brought to the front first, as a person does before using
  // its menus: another window of the reader (a plug-in's, the task monitor
  // where the window manager put it) may cover them.
  const unsigned long xid = window->value("xid").toVariant().toULongLong();
  // Activating is skipped when the window is in front already. Whether the wait succeeded is not
  // checked; a window that stays covered shows up below as menus that do not open.
  if (desktop_.ActiveWindow() != xid && desktop_.Activate(xid))
    plat::test::Until([&] { return desktop_.ActiveWindow() == xid; });
  const std::optional<QJsonObject> bar = WidgetOfClass(*window, "ctl::CNewMenuBar");
  if (!bar) return ::testing::AssertionFailure() << windowName << " has no menu bar";
  std::string seen;
  for (const QJsonValue& v : bar->value("items").toArray()) {
    const QJsonObject top = v.toObject();
    // An entry without a submenu would act on the click instead of opening, so it is passed over.
    if (!top.value("submenu").toBool()) continue;
    Click(top);
    Look look;
    if (!SeeUntil([](const Look& l) { return l.OpenMenu().has_value(); }, &look)) {
      seen += "\n  " + Text(top) + ": does not open";
      continue;
    }
    const QJsonObject menu = *look.OpenMenu();
    // Only the items of the opened menu itself are tried; submenus inside it are not opened.
    for (const QJsonValue& v : menu.value("items").toArray()) {
      const QJsonObject item = v.toObject();
      if (!match(item)) continue;
      if (!item.value("enabled").toBool()) {
        // Closes the menu, so that it does not stay over the window and take the next input. The
        // search ends here, even if a later menu holds another item that would match.
        Keys({"Escape"});
        return ::testing::AssertionFailure()
               << "the item of " << what << " in " << Text(top) << " is disabled";
      }
      // Returns before the click, so the caller has to choose an item or close the menu.
      if (leftOpen) {
        *leftOpen = menu;
        return ::testing::AssertionSuccess();
      }
      Click(item);
      return ::testing::AssertionSuccess();
    }
    seen += "\n  " + Text(top) + ":";
    for (const QJsonValue& i : menu.value("items").toArray())
      seen += " " + std::to_string(i.toObject().value("id").toInt());
    Keys({"Escape"});
    // The old menu must be gone before the next title is clicked; otherwise the wait for an open
    // menu would find this one again and search it under the wrong title.
    WaitGone([](const QJsonObject& w) { return w.contains("items"); });
  }
  return ::testing::AssertionFailure() << "no menu of " << windowName << " holds " << what << seen;
}

::testing::AssertionResult ReaderJourney::UseOpenMenu(int command) {
  // Unlike UseMenuBar, this does not press Escape on failure, so the menu stays open for the
  // caller to deal with.
  Look look;
  if (!SeeUntil([](const Look& l) { return l.OpenMenu().has_value(); }, &look))
    return ::testing::AssertionFailure() << "no menu opened; " << look.Describe();
  const auto item = MenuItem(*look.OpenMenu(), command);
  if (!item)
    return ::testing::AssertionFailure()
           << "the open menu has no command " << command << "; " << look.Describe();
  if (!item->value("enabled").toBool())
    return ::testing::AssertionFailure() << "command " << command << " is disabled in the open menu";
  Click(*item);
  return ::testing::AssertionSuccess();
}

// A window without a "template" field reads as 0 and so does not match.
bool ReaderJourney::IsOptions(const QJsonObject& window) {
  return window.value("template").toInt() == kOptionsTemplate;
}

// The page is found by its text in the journey's language, so the tree's row must equal the pack's
// string exactly. The dialog returned was seen before the click on the row; look again to find the
// widgets of the chosen page.
std::optional<QJsonObject> ReaderJourney::OpenOptionsPage(int pageId) {
  const ::testing::AssertionResult chosen = UseMenuBar(kCmdOptions);
  if (!chosen) {
    ADD_FAILURE() << chosen.message();
    return std::nullopt;
  }
  const auto options = WaitWindow(IsOptions);
  const auto tree = options ? WidgetOfClass(*options, "CPngTreeCtrl") : std::nullopt;
  if (!tree) {
    ADD_FAILURE() << "no options dialog with its page tree; " << See().Describe();
    return std::nullopt;
  }
  for (const QJsonValue& row : tree->value("rows").toArray())
    if (Text(row.toObject()) == Str(pageId)) {
      Click(row.toObject());
      return options;
    }
  ADD_FAILURE() << "no page \"" << Str(pageId) << "\" in the options' tree";
  return std::nullopt;
}

std::string ReaderJourney::PicturePath(const std::string& step) const {
  // The pictures of a run at another scale sit beside those at 100 %
  // ("-200" at QT_SCALE_FACTOR=2).
  const double factor = ScreenScale();
  // Adding a half rounds to the nearest whole percent: 1.25 gives "-125". At a factor of 1 nothing
  // is added to the name.
  const std::string scaled = factor != 1.0 ? "-" + std::to_string(int(factor * 100 + 0.5)) : "";
  return std::string(LECTAVO_BUILD_DIR) + "/shots/journeys/" + journey_ + "-" + Lang().code + "-" + step +
         scaled + ".png";
}

// A picture that cannot be taken marks the test as failed but does not stop the steps that follow.
void ReaderJourney::Picture(const std::string& step) {
  std::string why;
  EXPECT_TRUE(desktop_.Shot(PicturePath(step), &why)) << why;
}

void ReaderJourney::WindowPicture(const std::string& step, const QJsonObject& window) {
  const QJsonObject r = window.value("rect").toObject();
  const QRect area(r.value("x").toInt(), r.value("y").toInt(), r.value("w").toInt(), r.value("h").toInt());
  const QImage screen = desktop_.Screen();
  ASSERT_FALSE(screen.isNull()) << "the screen cannot be read";
  // The whole window has to be on the screen, since QImage::copy fills what lies outside with
  // blank pixels instead of failing.
  ASSERT_TRUE(!area.isEmpty() && screen.rect().contains(area))
      << "the window is not on the screen: " << area.x() << "," << area.y() << " " << area.width() << "x"
      << area.height();
  const std::string path = PicturePath(step + "-window");
  std::error_code ec;
  // The error code is not looked at: without the directory the save below fails and names the
  // path.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  EXPECT_TRUE(screen.copy(area).save(QString::fromStdString(path), "PNG")) << "cannot write " << path;
}

// `text` may be any part of what the view shows. The window returned comes from the very look that
// passed, so its widgets belong to the text that was found.
std::optional<QJsonObject> ReaderJourney::MainWindowShowing(const std::string& text) {
  Look look;
  const bool shown = SeeUntil(
      [&](const Look& l) {
        const auto main = l.Named("mainWindow");
        const auto view = main ? ReadingView(*main) : std::nullopt;
        return view && Text(*view).find(text) != std::string::npos;
      },
      &look);
  EXPECT_TRUE(shown) << "the reading view does not show \"" << text << "\"; " << look.Describe() << "\n"
                     << ReaderLog();
  return shown ? look.Named("mainWindow") : std::nullopt;
}

// Goes through the log of each start, not just the last one. LeakSanitizer reports when a process
// exits, so call this after the reader has ended.
void ReaderJourney::ExpectNoSanitizerReports() {
  for (int n = 1; n <= starts_; ++n) {
    const std::string log = Log("reader-" + std::to_string(n) + ".log");
    for (const char* fault : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
      EXPECT_EQ(log.find(fault), std::string::npos) << "start " << n << ": " << log;
  }
}

// Empty when the pack was not opened, so a test that goes on after a failed SetUp does not crash
// here.
std::string ReaderJourney::Str(int id) const {
  return pack_ ? plat::U16ToUtf8(pack_->String(id)) : std::string();
}

// The program, the name and the output file are handed to the shell as $0, $1 and $2, so spaces or
// quotes in them are not read as part of the script. Any failure of the command, not just a value
// that is not there, gives nullopt.
std::optional<std::string> ReaderJourney::RegistryValue(const std::string& name) {
  const std::string out = home_ / "value.txt";
  // Removes what an earlier call left, so that an old value cannot be read as the new one.
  std::filesystem::remove(out);
  const int code = Run({"/bin/sh", "-c", "\"$0\" reg get HKLM 'SOFTWARE\\tarn\\Lectavo' \"$1\" > \"$2\"",
                        LECTAVO_STAGE "/../bin/lectavo-platform", name, out},
                       "registry.log");
  if (code != 0) return std::nullopt;
  // The tool's output ends in a line break that is not part of the value: "english\n" becomes
  // "english". A value that itself ends in line breaks would lose them too.
  std::string value = ReadFileBytes(out);
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace journey
