// Which face the main dialog shows and how: switching between the main and
// the compact window (the new face placed over the old one and kept on the
// screen), the tray and taskbar presence, what the frame's minimise, close
// and restore do, and the first show after start-up.
#include <algorithm>

#include "home_fixture.h"

namespace {

// Counts the requests of a face to come to the front.
class RaiseCounter : public IFaceObserver {
 public:
  // The second argument is a set of bits, so a raise reported together with other changes counts
  // too, once for each call.
  void OnFaceChanged(CReaderFaceModel&, unsigned what) override {
    if (what & kFaceRaise) ++raised;
  }
  int raised = 0;
};

// Left, top, width and height. The expected places in the tests are worked out from the widths 760
// and 297.
constexpr FaceRect kMainSize{0, 0, 760, 640};
constexpr FaceRect kAppletSize{0, 0, 297, 80};

// Lets a failure print a word. It returns a plain pointer, so the tests make one side of a
// comparison a std::string; otherwise EXPECT_EQ would compare addresses.
const char* ShowName(FaceShow s) {
  switch (s) {
    case FaceShow::Hidden:
      return "hidden";
    case FaceShow::Normal:
      return "normal";
    case FaceShow::Minimized:
      return "minimised";
    case FaceShow::Maximized:
      return "maximised";
  }
  return "?";
}

class FacesTest : public HomeTest {
 protected:
  // The lambda reads screen_ at each call, so a test changes the screen just by assigning to it.
  FacesTest() {
    SetScreenSizeSource([this] { return screen_; });
  }
  // The source holds `this`, and the base class destroys the dialog only after this class's
  // members are gone, so the source is taken out first.
  ~FacesTest() override { SetScreenSizeSource(nullptr); }

  // Starts the dialog (afresh) and lets its first-show timer run.
  void StartAndShow(std::vector<std::u16string> args = {u"-nosplash"}) {
    // Start() builds the new dialog before it lets go of the old one; without this reset both
    // would live on the same settings for a while.
    dlg_.reset();
    ASSERT_NO_FATAL_FAILURE(Start(std::move(args)));
    RunFirstShowTimer();
  }
  void RunFirstShowTimer() {
    clock_->Advance(home::kFirstShowMs);
    // The test for 0 or more comes first because Face() takes any number but 1 as the main window,
    // even the -1000 of a missing section.
    ASSERT_TRUE(
        PumpUntil([&] { return Home(u"visibleWindow") >= 0 && Face(Home(u"visibleWindow")).IsVisible(); }));
  }
  CMainWindowModel& Main() { return Dlg().Faces().Main(); }
  CAppletModel& Applet() { return Dlg().Faces().Applet(); }
  CReaderFaceModel& Face(int which) {
    return which == 1 ? static_cast<CReaderFaceModel&>(Applet()) : static_cast<CReaderFaceModel&>(Main());
  }
  XmlConfigElement HomeSettings() { return config_.GetRoot().GetElement(u"home", false); }
  void SetHome(const char16_t* name, int value) { HomeSettings().SetInt(name, value); }
  // Reads from the home section, or from a child of it when one is named. If that element does not
  // exist the result stays -1000, which no test expects, so the check fails.
  int Home(const char16_t* name, const char16_t* element = nullptr) {
    int v = -1000;
    XmlConfigElement e = element ? HomeSettings().GetElement(element, false) : HomeSettings();
    if (e.IsValid()) e.GetInt(name, &v);
    return v;
  }
  // Calls the window procedure directly, so the tests can check the result at once without pumping
  // messages.
  void Switch() { Dlg().WindowProc(kMsgSwitchFaces, 0, 0); }
  void Command(unsigned sc) { Dlg().WindowProc(kMsgFaceCommand, sc, 0); }

  ScreenSize screen_{1280, 1024};
};

// The new face gets left = old left + (old width - new width) / 2 and the old top. It is then
// pulled back from the right and bottom edges, and last from the left and top, so 0 wins when the
// face does not fit.
TEST_F(FacesTest, SwitchingPlacesTheNewFaceCentredOnTheOldOneAndKeepsItOnTheScreen) {
  struct Row {
    const char* what;
    int to;  // the face switched to
    ScreenSize screen;
    FaceRect old;  // the face switched from
    int left, top;
  };
  // First row: 100 + (760 - 297) / 2 = 100 + 231 = 331. Second row: 1000 + 231 = 1231 is past 1280
  // - 297 = 983, so 983 is taken. On the screen 200 wide, 200 - 297 = -97 is raised to 0.
  const Row rows[] = {
      {"centred below the main window's top", 1, {1280, 1024}, {100, 200, 760, 640}, 331, 200},
      {"past the right edge: ends at it", 1, {1280, 1024}, {1000, 100, 760, 640}, 1280 - 297, 100},
      {"left of the screen: moved to 0", 1, {1280, 1024}, {-700, 100, 760, 640}, 0, 100},
      {"below the screen: moved up", 1, {1280, 1024}, {100, 990, 760, 640}, 331, 1024 - 80},
      {"above the screen: moved to 0", 1, {1280, 1024}, {100, -30, 760, 640}, 331, 0},
      {"wider than the screen: the left edge wins", 1, {200, 1024}, {0, 0, 760, 640}, 0, 0},
      {"taller than the screen: the top wins", 1, {1280, 50}, {0, 10, 760, 640}, 231, 0},
      // (297 - 760) / 2 is cut towards zero: -231.
      {"main window over the compact one", 0, {1280, 1024}, {500, 300, 297, 80}, 269, 300},
      {"main window in the lower right corner",
       0,
       {1280, 1024},
       {1100, 900, 297, 80},
       1280 - 760,
       1024 - 640},
  };
  ASSERT_NO_FATAL_FAILURE(StartAndShow());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int from = 1 - row.to;
    // The row before may have ended on the other face. This comes ahead of the rectangles below,
    // so they replace whatever place it gave the faces.
    Dlg().Faces().Show(from, false, -1, false);
    ASSERT_EQ(Home(u"visibleWindow"), from);
    screen_ = row.screen;
    Face(from).SetRect(row.old);
    Face(row.to).SetRect(row.to == 1 ? kAppletSize : kMainSize);
    RaiseCounter raises;
    // Watching starts just before the switch, so only its own raises are counted. The counter dies
    // with the row, so it is taken off the face again right after.
    Face(row.to).SetObserver(&raises);
    Switch();
    Face(row.to).SetObserver(nullptr);
    const FaceRect r = Face(row.to).Rect();
    EXPECT_EQ(r.left, row.left);
    EXPECT_EQ(r.top, row.top);
    EXPECT_EQ(r.width, row.to == 1 ? 297 : 760) << "moved, not sized";
    const char16_t* element = row.to == 1 ? u"appletWindow" : u"mainWindow";
    // The place must also reach the settings, under the element of the face switched to.
    EXPECT_EQ(Home(u"posX", element), row.left);
    EXPECT_EQ(Home(u"posY", element), row.top);
    EXPECT_EQ(Home(u"visibleWindow"), row.to);
    EXPECT_TRUE(Face(row.to).IsVisible());
    EXPECT_FALSE(Face(from).IsVisible()) << "one face at a time";
    EXPECT_EQ(raises.raised, 1) << "the new face comes to the front";
  }
}

// A maximised window is exempt from the placing rule. Over the compact window at 600, 500 it would
// otherwise go to 600 - 231 = 369 and, held by the bottom edge, to 1024 - 640 = 384.
TEST_F(FacesTest, AMaximisedMainWindowStaysWhereItIsWhenTheCompactWindowSwitchesBack) {
  ASSERT_NO_FATAL_FAILURE(StartAndShow());
  ASSERT_EQ(Home(u"visibleWindow"), 0);
  Main().SetRect({50, 40, 760, 640});
  Main().Show(FaceShow::Maximized);
  Switch();
  EXPECT_EQ(Applet().Rect().left, 50 + (760 - 297) / 2) << "centred on the main window's position";
  EXPECT_EQ(Applet().Rect().top, 40);
  // Read between the two switches, so the comparison below shows whether the switch back wrote a
  // new place.
  const int savedX = Home(u"posX", u"mainWindow");
  Applet().SetRect({600, 500, 297, 80});
  Switch();
  EXPECT_EQ(Home(u"visibleWindow"), 0);
  EXPECT_EQ(Main().ShowState(), FaceShow::Maximized);
  EXPECT_EQ(Main().Rect().left, 50);
  EXPECT_EQ(Main().Rect().top, 40);
  EXPECT_EQ(Home(u"posX", u"mainWindow"), savedX) << "its place is not written either";
  EXPECT_FALSE(Applet().IsVisible());
}

// Presence is a pair of bits: 1 for the tray icon, 2 for the taskbar button. With only the tray
// set, the button is added unless the old face was minimised, so a reader in use does not drop out
// of the taskbar.
TEST_F(FacesTest, ThePresenceOfTheNewFaceFollowsTheSettingsAndTheOldFaceLosesItsTrayIcon) {
  struct Row {
    const char* what;
    int tray, taskbar;
    bool oldMinimized;
    int presence;
  };
  const Row rows[] = {
      {"tray and taskbar", 1, 1, false, 3},
      {"tray and taskbar, the old face minimised", 1, 1, true, 3},
      {"tray only with the old face shown: icon and button", 1, 0, false, 3},
      {"tray only with the old face minimised: the icon", 1, 0, true, 1},
      {"taskbar only", 0, 1, false, 2},
      {"taskbar only, the old face minimised", 0, 1, true, 2},
      {"neither: a taskbar button", 0, 0, false, 2},
      {"a tray value other than 1 sets the icon but not both", 2, 0, false, 1},
  };
  ASSERT_NO_FATAL_FAILURE(StartAndShow());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The main window is shown with both, then the compact window takes over.
    Dlg().Faces().Show(0, false, 3, false);
    // Makes sure the main window really has an icon to lose in the switch.
    ASSERT_EQ(Main().Presence(), 3);
    // Clears what the row before left on the compact window, so an icon found later comes from
    // this switch.
    Applet().SetPresence(2);
    SetHome(u"stayInTray", row.tray);
    SetHome(u"stayInTaskBar", row.taskbar);
    Main().Show(row.oldMinimized ? FaceShow::Minimized : FaceShow::Normal);
    Switch();
    EXPECT_EQ(Applet().Presence(), row.presence);
    EXPECT_EQ(Main().Presence(), 2) << "the hidden face keeps its taskbar bit, not its icon";
    EXPECT_FALSE(Main().HasTrayIcon());
    // In the third row, for instance, the face gets 3 while the taskbar setting stays 0.
    EXPECT_EQ(Home(u"stayInTray"), row.tray) << "a derived presence is not saved";
    EXPECT_EQ(Home(u"stayInTaskBar"), row.taskbar);
  }
}

TEST_F(FacesTest, AGivenPresenceIsSavedOnlyWhenAsked) {
  ASSERT_NO_FATAL_FAILURE(StartAndShow());
  SetHome(u"stayInTray", 0);
  SetHome(u"stayInTaskBar", 1);
  // Presence 1 contradicts the settings 0 and 1 just written, so an unwanted save would show.
  Dlg().Faces().Show(0, false, 1, false);
  EXPECT_EQ(Main().Presence(), 1);
  EXPECT_EQ(Home(u"stayInTray"), 0);
  EXPECT_EQ(Home(u"stayInTaskBar"), 1);
  // With the last argument true the bits are split into the two settings: 1 becomes tray 1 and
  // taskbar 0, and the 2 further down becomes 0 and 1.
  Dlg().Faces().Show(7, false, 1, true);  // any other face counts as the main window
  EXPECT_EQ(Home(u"visibleWindow"), 0);
  EXPECT_EQ(Home(u"stayInTray"), 1);
  EXPECT_EQ(Home(u"stayInTaskBar"), 0);
  Dlg().Faces().Show(1, false, 2, true);
  EXPECT_EQ(Applet().Presence(), 2);
  EXPECT_EQ(Home(u"stayInTray"), 0);
  EXPECT_EQ(Home(u"stayInTaskBar"), 1);
}

TEST_F(FacesTest, MinimiseCloseAndRestoreOfTheFrameFollowTheTraySetting) {
  struct Row {
    const char* what;
    unsigned command;
    int visible, tray, taskbar;
    FaceShow before;  // the visible face's state before the command
    FaceShow after;
    int presence;  // -1: unchanged
    bool ends;
  };
  using enum FaceShow;
  // Minimising takes the presence from the settings, or 2 when both are off. Closing with the tray
  // on leaves the icon alone, even if the taskbar is set too. Restoring with the tray on gives 3,
  // and otherwise changes nothing.
  const Row rows[] = {
      {"minimise with tray and taskbar", plat::SC_MINIMIZE, 0, 1, 1, Normal, Minimized, 3, false},
      {"minimise keeps only what the settings say", plat::SC_MINIMIZE, 0, 1, 0, Normal, Minimized, 1, false},
      {"minimise the compact window to the taskbar", plat::SC_MINIMIZE, 1, 0, 1, Normal, Minimized, 2, false},
      {"minimise without either: a taskbar button", plat::SC_MINIMIZE, 0, 0, 0, Normal, Minimized, 2, false},
      {"close with the tray: on in the tray", plat::SC_CLOSE, 0, 1, 1, Normal, Minimized, 1, false},
      {"close the compact window with the tray", plat::SC_CLOSE, 1, 1, 0, Normal, Minimized, 1, false},
      {"close without the tray ends the reader", plat::SC_CLOSE, 0, 0, 1, Normal, Hidden, -1, true},
      {"close the compact window without the tray", plat::SC_CLOSE, 1, 0, 1, Normal, Hidden, -1, true},
      {"restore from the tray", plat::SC_RESTORE, 0, 1, 0, Minimized, Normal, 3, false},
      {"restore without the tray keeps the presence", plat::SC_RESTORE, 1, 0, 1, Minimized, Normal, -1,
       false},
      {"restore a maximised window that was minimised", plat::SC_RESTORE, 0, 1, 1, Maximized, Maximized, 3,
       false},
      {"restore a maximised window", plat::SC_RESTORE, 0, 0, 1, Maximized, Normal, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs a fresh dialog, since some of the commands end it.
    ASSERT_NO_FATAL_FAILURE(StartAndShow());
    Dlg().Faces().Show(row.visible, false, 2, false);
    CReaderFaceModel& face = Face(row.visible);
    face.SetRect({123, 45, face.Rect().width, face.Rect().height});
    face.Show(row.before);
    // Maximized both before and after marks the row where the window is minimised from the
    // maximised state; restoring must then bring back the maximised state, not the normal one.
    if (row.before == Maximized && row.after == Maximized) face.Show(Minimized);
    SetHome(u"stayInTray", row.tray);
    SetHome(u"stayInTaskBar", row.taskbar);
    const int presenceBefore = face.Presence();
    // Drops the calls recorded during the start, so a "clipboard off" found below was caused by
    // this command.
    sources_.calls.clear();
    Command(row.command);
    EXPECT_EQ(Dlg().HasEnded(), row.ends);
    const bool monitorOff =
        std::find(sources_.calls.begin(), sources_.calls.end(), "clipboard off") != sources_.calls.end();
    EXPECT_EQ(monitorOff, row.ends) << "the reader shut down";
    EXPECT_EQ(ShowName(face.ShowState()), std::string(ShowName(row.after)));
    EXPECT_FALSE(Face(1 - row.visible).IsVisible());
    if (row.ends) {
      // Running the loop also uses up the quit request, which would otherwise meet the pumping of
      // the next row.
      EXPECT_EQ(plat::RunMessageLoop(), 0) << "the dialog's end ends the thread's loop";
      continue;
    }
    EXPECT_EQ(face.Presence(), row.presence == -1 ? presenceBefore : row.presence);
    EXPECT_EQ(Home(u"visibleWindow"), row.visible);
    if (row.command == plat::SC_CLOSE) {
      // The places are saved when the reader goes on in the tray.
      EXPECT_EQ(Home(u"posX", row.visible == 1 ? u"appletWindow" : u"mainWindow"), 123);
      EXPECT_EQ(Home(u"posY", row.visible == 1 ? u"appletWindow" : u"mainWindow"), 45);
    }
  }
}

TEST_F(FacesTest, TheFirstShowShowsTheFaceOfTheSettingsAndAStartInTheTrayKeepsToTheTray) {
  struct Row {
    const char* what;
    std::vector<std::u16string> args;
    int visible, tray, taskbar;
    FaceShow shown;
    int presence, trayAfter, taskbarAfter;
  };
  using enum FaceShow;
  // An ordinary start derives the presence as a switch does and leaves the settings alone: tray 1
  // and taskbar 0 give 3. With -t the main window gets presence 1 and saves it, turning 0 and 1
  // into 1 and 0; the compact window keeps its settings.
  const std::vector<Row> rows = {
      {"the main window", {u"-nosplash"}, 0, 1, 0, Normal, 3, 1, 0},
      {"the compact window", {u"-nosplash"}, 1, 0, 1, Normal, 2, 0, 1},
      {"-t: the main window minimised to the tray only", {u"-t", u"-nosplash"}, 0, 0, 1, Minimized, 1, 1, 0},
      {"-t with the compact window: it minimises itself", {u"-t", u"-nosplash"}, 1, 0, 1, Minimized, 2, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    XmlConfigElement home = config_.GetRoot().GetElement(u"home", true);
    home.SetInt(u"visibleWindow", row.visible);
    home.SetInt(u"stayInTray", row.tray);
    home.SetInt(u"stayInTaskBar", row.taskbar);
    dlg_.reset();
    // Start() alone is used here, so the time between the start and the first-show timer can be
    // checked.
    ASSERT_NO_FATAL_FAILURE(Start(row.args));
    // A start in the tray minimises the face at once; anything else waits for the timer.
    const bool early = row.shown == Minimized;
    // A minimised face counts as visible, which is how a start in the tray shows up before the
    // timer.
    EXPECT_EQ(Main().IsVisible() || Applet().IsVisible(), early);
    // The timer runs for the tray rows too, and must leave their face minimised.
    ASSERT_NO_FATAL_FAILURE(RunFirstShowTimer());
    EXPECT_EQ(ShowName(Face(row.visible).ShowState()), std::string(ShowName(row.shown)));
    EXPECT_FALSE(Face(1 - row.visible).IsVisible());
    EXPECT_EQ(Face(row.visible).Presence(), row.presence);
    EXPECT_EQ(Home(u"stayInTray"), row.trayAfter);
    EXPECT_EQ(Home(u"stayInTaskBar"), row.taskbarAfter);
    EXPECT_EQ(Home(u"visibleWindow"), row.visible);
  }
}

}  // namespace
