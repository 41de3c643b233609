// The staged reader ends cleanly on a real desktop (a private Xvfb with
// openbox), whichever way the user ends it, round after round: File > Exit
// chosen with the keyboard, the main window's own close button clicked with
// "stay in tray" off, the window manager's close (Alt+F4) and SIGTERM. Each
// round starts the reader afresh over the same settings and must end with
// status 0, "closed" in its log and no problem report. Five rounds of each
// way by default; LECTAVO_EXIT_ROUNDS sets the rounds of each way. SIGTERM
// also ends it so while a menu or a modal window is open (each of which runs
// a loop of its own), two rounds of each by default; the screen is saved as
// a picture with each one open (build/shots/exit).
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/timing.h"
#include "platform/testing/x_desktop.h"
#include "reader_process.h"

// Xlib's macros clash with other names: its headers come last.
#include "x_window_props.h"

namespace {

// Where a window is on the screen and how large it is.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

ScreenRect WindowOnScreen(unsigned long window) {
  ScreenRect r;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return r;
  XWindowAttributes a;
  Window child;
  if (XGetWindowAttributes(d, window, &a) &&
      XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child)) {
    r.width = a.width;
    r.height = a.height;
  }
  XCloseDisplay(d);
  return r;
}

// A window of a process as it is mapped on the screen.
struct ShownWindow {
  unsigned long window = 0;
  bool topLevel = false;          // a child of the root
  bool overrideRedirect = false;  // placed by the program, no window manager frames it
  int width = 0, height = 0;
};

// The windows of the process `pid` that are mapped on the screen.
std::vector<ShownWindow> ShownWindowsOf(pid_t pid) {
  std::vector<ShownWindow> found;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return found;
  const Window root = DefaultRootWindow(d);
  std::vector<Window> todo = {root};
  while (!todo.empty()) {
    const Window w = todo.back();
    todo.pop_back();
    Window r, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &count)) continue;
    for (unsigned i = 0; i < count; ++i) todo.push_back(children[i]);
    if (children) XFree(children);
    XWindowAttributes a;
    if (w != root && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
        reader::test::WindowPid(w) == pid)
      found.push_back({w, parent == root, a.override_redirect != 0, a.width, a.height});
  }
  XCloseDisplay(d);
  return found;
}

// The open menu of the process (0: none): a window of its own on the screen
// that no window manager frames, of a menu's size.
unsigned long MenuOf(pid_t pid) {
  for (const ShownWindow& w : ShownWindowsOf(pid))
    if (w.topLevel && w.overrideRedirect && w.width >= 40 && w.height >= 40) return w.window;
  return 0;
}
bool MenuShown(pid_t pid) { return MenuOf(pid) != 0; }

// The tray icon of the process: its window inside the tray host (0: none).
unsigned long TrayIconOf(pid_t pid) {
  for (const ShownWindow& w : ShownWindowsOf(pid)) {
    const ScreenRect r = WindowOnScreen(w.window);
    if (!w.topLevel && r.width > 0 && r.width <= 64 && r.height <= 64 && r.y < 64) return w.window;
  }
  return 0;
}

class ReaderExit : public ReaderProcessTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!desktop_.Ready(&why)) GTEST_SKIP() << why;
    ReaderProcessTest::SetUp();
    extraEnv_ = {{"QT_QPA_PLATFORM", "xcb"},
                 {"LECTAVO_AUDIO", "null"},
                 // A problem report would start the report sender: it must not
                 // wait on the desktop.
                 {"LECTAVO_REPORT_SENDER", "/bin/true"},
                 // Under the leak checker the session bus library's own buffer is not ours.
                 {"LSAN_OPTIONS", std::string("suppressions=") + LECTAVO_X_LEAKS}};
    // Closing the window ends the reader; no plug-ins, no start page.
    fs::create_directories(home_ / "config/Lectavo");
    WriteFileBytes(ConfigPath(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><LECTAVO><home stayInTray=\"0\" "
                   "stayInTaskBar=\"1\" startPage=\"0\" splash=\"0\"/><plugins newPluginsAutoload=\"0\" "
                   "/></LECTAVO>");
  }

  // The main window of the reader `pid` once the window manager shows it (0:
  // none).
  unsigned long MainWindow(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + plat::test::kEventDeadline;
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<unsigned long> clients = desktop_.ClientList();
      const std::vector<std::string> titles = desktop_.ClientTitles();
      for (size_t c = 0; c < clients.size() && c < titles.size(); ++c)
        if (titles[c].rfind("Lectavo", 0) == 0 && reader::test::WindowPid(clients[c]) == pid &&
            desktop_.WmState(clients[c]) == 1)
          return clients[c];
      std::this_thread::sleep_for(25ms);
    }
    return 0;
  }

  // How many windows of the reader `pid` other than its main window the
  // window manager shows (dialogs).
  size_t DialogsShown(pid_t pid, unsigned long main, unsigned long* last = nullptr) {
    size_t shown = 0;
    for (unsigned long w : desktop_.ClientList())
      if (w != main && reader::test::WindowPid(w) == pid && desktop_.WmState(w) == 1) {
        ++shown;
        if (last) *last = w;
      }
    return shown;
  }
  // The title of a window the window manager shows ("" for none).
  std::string TitleOf(unsigned long window) const {
    const std::vector<unsigned long> clients = desktop_.ClientList();
    const std::vector<std::string> titles = desktop_.ClientTitles();
    for (size_t c = 0; c < clients.size() && c < titles.size(); ++c)
      if (clients[c] == window) return titles[c];
    return "";
  }
  // Ctrl+N in the main window: true once the new panel shows (the window
  // takes the name of the panel's document as its title).
  bool NewPanel(unsigned long window) {
    const std::string before = TitleOf(window);
    return desktop_.Activate(window) && WaitUntil([&] { return desktop_.ActiveWindow() == window; }) &&
           desktop_.Keys({"ctrl+n"}) && WaitUntil([&] { return TitleOf(window) != before; });
  }

  // Starts the reader with its log in `log` until its main window shows.
  void StartShown(const std::string& log, std::optional<plat::Process>* reader, unsigned long* window) {
    *reader = Start({LECTAVO_PROGRAM, "-nosplash"}, log);
    ASSERT_TRUE(*reader);
    ASSERT_TRUE(WaitFor(log, "main dialog: running")) << Log(log);
    *window = MainWindow((*reader)->pid());
    ASSERT_NE(*window, 0u) << "the main window did not show";
  }

  // Waits until `shown` holds; false only when it never does.
  static bool WaitUntil(const std::function<bool()>& shown) { return plat::test::Until(shown); }

  std::vector<std::string> Reports() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home_ / "config/Lectavo", ec))
      if (e.path().extension() == ".rpt") found.push_back(e.path().filename());
    return found;
  }

  plat::test::XDesktop desktop_;
};

}  // namespace

TEST_F(ReaderExit, EveryWayOfEndingTheReaderEndsItCleanlyRoundAfterRound) {
  const char* rounds = std::getenv("LECTAVO_EXIT_ROUNDS");
  const int perWay = rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 5;
  struct Way {
    const char* name;
    std::function<bool(plat::Process&, unsigned long window)> end;
  };
  const Way ways[] = {
      {"File > Exit",
       [&](plat::Process& reader, unsigned long window) {
         // The keys go to the window once it is the active one (a busy
         // machine maps it well before the window manager makes it so).
         if (!desktop_.Activate(window) || !WaitUntil([&] { return desktop_.ActiveWindow() == window; }) ||
             !desktop_.Keys({"alt+f"}))
           return false;
         return WaitUntil([&] { return MenuShown(reader.pid()); }) && desktop_.Keys({"x"});
       }},
      {"the close button",
       [&](plat::Process&, unsigned long window) {
         const ScreenRect r = WindowOnScreen(window);
         // The caption's close button: 26 x 16, 7 pixels from the right edge, 8 from the top.
         // The pointer leaves the spot first: a move to where it already is
         // would wait for a motion that never comes.
         if (Run({"/usr/bin/xdotool", "mousemove", "0", "0"}) != 0) return false;
         return r.width > 0 && desktop_.Click(r.x + r.width - 20, r.y + 16);
       }},
      {"the window manager's close",
       [&](plat::Process&, unsigned long window) {
         return desktop_.Activate(window) && WaitUntil([&] { return desktop_.ActiveWindow() == window; }) &&
                desktop_.Keys({"alt+F4"});
       }},
      {"SIGTERM", [](plat::Process& reader, unsigned long) { return reader.Kill(SIGTERM); }},
  };
  int round = 0;
  for (int n = 0; n < perWay; ++n)
    for (const Way& way : ways) {
      ++round;
      SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
      const std::string log = "round" + std::to_string(round) + ".log";
      std::optional<plat::Process> reader;
      unsigned long window = 0;
      ASSERT_NO_FATAL_FAILURE(StartShown(log, &reader, &window));
      ASSERT_TRUE(way.end(*reader, window));
      const std::optional<int> code = reader->Wait(plat::test::kEventDeadline);
      if (!code) reader->Kill();
      ASSERT_EQ(code, 0) << Log(log);
      EXPECT_NE(Log(log).find("main dialog: closed"), std::string::npos) << Log(log);
      ASSERT_TRUE(Reports().empty()) << Reports().front() << "\n" << Log(log);
    }
  // The settings were saved at the end, "stay in tray" as the user left it.
  EXPECT_NE(ReadFileBytes(ConfigPath()).find("stayInTray=\"0\""), std::string::npos);
}

// SIGTERM while a menu or a modal window of the reader is open: each runs a
// loop of its own (the main menu bar's menu excepted), inside which the
// request to end arrives. The reader closes them and ends as it always does:
// status 0, "closed" in its log, no problem report, the settings saved.
TEST_F(ReaderExit, SigtermWithAMenuOrAModalWindowOpenEndsTheReaderCleanly) {
  const char* rounds = std::getenv("LECTAVO_EXIT_ROUNDS");
  const int perCase = rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 2;
  // Every dialog shows for real; the reader has a tray icon.
  answers_.clear();
  WriteFileBytes(ConfigPath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><LECTAVO><home stayInTray=\"1\" "
                 "stayInTaskBar=\"1\" startPage=\"0\" splash=\"0\"/><plugins newPluginsAutoload=\"0\" "
                 "/></LECTAVO>");
  ASSERT_TRUE(desktop_.StartTray());
  enum Shows { kMenu, kDialog };
  struct Case {
    const char* name;
    Shows shows;
    std::function<bool(pid_t, unsigned long window)> open;
  };
  auto keys = [&](unsigned long window, std::vector<std::string> k) {
    if (!desktop_.Activate(window) || !WaitUntil([&] { return desktop_.ActiveWindow() == window; }))
      return false;
    return desktop_.Keys(k);
  };
  const Case cases[] = {
      {"tray_menu", kMenu,
       [&](pid_t pid, unsigned long) {
         unsigned long icon = 0;
         WaitUntil([&] { return (icon = TrayIconOf(pid)) != 0; });
         const ScreenRect r = WindowOnScreen(icon);
         return icon && desktop_.Click(r.x + r.width / 2, r.y + r.height / 2, 3);
       }},
      {"text_menu", kMenu,
       [&](pid_t, unsigned long window) {
         // A new panel, then a right click into its text.
         if (!NewPanel(window)) return false;
         const ScreenRect r = WindowOnScreen(window);
         return desktop_.Click(r.x + r.width / 2, r.y + r.height / 2, 3);
       }},
      {"menu_bar_menu", kMenu, [&](pid_t, unsigned long window) { return keys(window, {"alt+f"}); }},
      {"options", kDialog,
       [&](pid_t, unsigned long window) {
         return keys(window, {"alt+t", "o"});
       }},
      {"about", kDialog,
       [&](pid_t, unsigned long window) {
         return keys(window, {"alt+h", "b"});
       }},
      {"message_box", kDialog,
       [&](pid_t pid, unsigned long window) {
         // In a new panel, Find with a text the panel does not hold: "not found".
         if (!NewPanel(window)) return false;
         if (!desktop_.Keys({"ctrl+f"}) || !WaitUntil([&] { return DialogsShown(pid, window) > 0; }))
           return false;
         // The Find dialog takes the keys once it is the active window.
         if (!WaitUntil([&] {
               const unsigned long active = desktop_.ActiveWindow();
               return active != 0 && active != window && reader::test::WindowPid(active) == pid;
             }))
           return false;
         return desktop_.Type("qqqzz") && desktop_.Keys({"Return"});
       }},
      {"file_dialog", kDialog, [&](pid_t, unsigned long window) { return keys(window, {"ctrl+o"}); }},
  };
  int round = 0;
  for (int n = 0; n < perCase; ++n)
    for (const Case& c : cases) {
      ++round;
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      const std::string log = "open" + std::to_string(round) + ".log";
      std::optional<plat::Process> reader;
      unsigned long window = 0;
      ASSERT_NO_FATAL_FAILURE(StartShown(log, &reader, &window));
      const size_t dialogsBefore = c.name == std::string("message_box") ? 1 : 0;
      const std::vector<uint32_t> before = n == 0 ? desktop_.Pixels() : std::vector<uint32_t>();
      ASSERT_TRUE(c.open(reader->pid(), window));
      unsigned long shown = 0;
      if (c.shows == kMenu) {
        EXPECT_TRUE(WaitUntil([&] { return (shown = MenuOf(reader->pid())) != 0; }))
            << "the menu did not open";
      } else {
        // The message box comes over the Find dialog: two windows besides the main one.
        EXPECT_TRUE(WaitUntil([&] { return DialogsShown(reader->pid(), window, &shown) > dialogsBefore; }))
            << "the window did not open";
      }
      if (n == 0) {
        EXPECT_TRUE(desktop_.WaitDrawn(shown, before)) << "the window is not drawn for the picture";
        std::string why;
        EXPECT_TRUE(desktop_.Shot(LECTAVO_SHOT_DIR "/exit/" + std::string(c.name) + ".png", &why)) << why;
      }
      ASSERT_TRUE(reader->Kill(SIGTERM));
      const std::optional<int> code = reader->Wait(plat::test::kEventDeadline);
      if (!code) reader->Kill();
      // Every case is tried; a report found is taken away for the next one.
      EXPECT_EQ(code, 0) << Log(log);
      EXPECT_NE(Log(log).find("main dialog: closed"), std::string::npos) << Log(log);
      EXPECT_NE(Log(log).find("with a menu or a modal window open: it closes first"), std::string::npos)
          << Log(log);
      const std::vector<std::string> reports = Reports();
      EXPECT_TRUE(reports.empty()) << reports.front() << "\n" << Log(log);
      for (const std::string& report : reports) fs::remove(fs::path(home_ / "config/Lectavo") / report);
    }
  EXPECT_NE(ReadFileBytes(ConfigPath()).find("stayInTray=\"1\""), std::string::npos);
}
