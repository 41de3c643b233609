// The staged reader ends cleanly on a real desktop (a private Xvfb with
// openbox), whichever way the user ends it, round after round: File > Exit
// chosen with the keyboard, the main window's own close button clicked with
// "stay in tray" off, the window manager's close (Alt+F4) and SIGTERM. Each
// round starts the reader afresh over the same settings and must end with
// status 0, "closed" in its log and no problem report. Five rounds of each
// way by default; LECTAVO_EXIT_ROUNDS sets the rounds of each way.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/testing/x_desktop.h"
#include "reader_process.h"

// Xlib's macros clash with other names: its headers come last.
#include "x_window_props.h"

namespace {

// Where a window is on the screen and how wide it is.
struct ScreenRect {
  int x = 0, y = 0, width = 0;
};

ScreenRect WindowOnScreen(unsigned long window) {
  ScreenRect r;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return r;
  XWindowAttributes a;
  Window child;
  if (XGetWindowAttributes(d, window, &a) &&
      XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &r.x, &r.y, &child))
    r.width = a.width;
  XCloseDisplay(d);
  return r;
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
    for (int i = 0; i < 800; ++i) {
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
       [&](plat::Process&, unsigned long window) {
         if (!desktop_.Activate(window) || !desktop_.Keys({"alt+f"})) return false;
         std::this_thread::sleep_for(400ms);  // the menu opens
         return desktop_.Keys({"x"});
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
         return desktop_.Activate(window) && desktop_.Keys({"alt+F4"});
       }},
      {"SIGTERM", [](plat::Process& reader, unsigned long) { return reader.Kill(SIGTERM); }},
  };
  int round = 0;
  for (int n = 0; n < perWay; ++n)
    for (const Way& way : ways) {
      ++round;
      SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
      const std::string log = "round" + std::to_string(round) + ".log";
      auto reader = Start({LECTAVO_PROGRAM, "-nosplash"}, log);
      ASSERT_TRUE(reader);
      ASSERT_TRUE(WaitFor(log, "main dialog: running")) << Log(log);
      const unsigned long window = MainWindow(reader->pid());
      ASSERT_NE(window, 0u) << "the main window did not show";
      ASSERT_TRUE(way.end(*reader, window));
      const std::optional<int> code = reader->Wait(60000ms);
      if (!code) reader->Kill();
      ASSERT_EQ(code, 0) << Log(log);
      EXPECT_NE(Log(log).find("main dialog: closed"), std::string::npos) << Log(log);
      ASSERT_TRUE(Reports().empty()) << Reports().front() << "\n" << Log(log);
    }
  // The settings were saved at the end, "stay in tray" as the user left it.
  EXPECT_NE(ReadFileBytes(ConfigPath()).find("stayInTray=\"0\""), std::string::npos);
}
