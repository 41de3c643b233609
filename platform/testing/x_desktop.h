// A private desktop for the tests that use a program as a person does: a
// virtual X server (Xvfb) with a window manager (openbox) and, when asked, a
// tray host (trayer, a notification area on the screen's top edge); real key
// presses and clicks through the X server's test extension (xdotool); the
// window manager's view of a window; pictures of the whole screen.
//
// DISPLAY names the server while the object lives, so programs started
// meanwhile open their windows there. Ready() is false, with the reason,
// when a part is not installed (scripts/setup installs them) or did not come
// up.
#pragma once

#include <QImage>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/testing/timing.h"
#include "platform/testing/x_server.h"

namespace plat::test {

class XDesktop {
 public:
  // The screen in logical pixels (device pixels at QT_SCALE_FACTOR=1).
  static constexpr int kWidth = 1024, kHeight = 768;

  XDesktop();
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool Ready(std::string* why = nullptr) const;
  const std::string& display() const { return server_.display(); }

  // Starts the tray host and waits until it holds the tray selection; false
  // when it does not within a few seconds.
  bool StartTray();
  // Ends the tray host (as a desktop without a notification area).
  void StopTray();
  // True while some program holds the screen's tray selection.
  bool TrayHeld() const;

  // Key presses, e.g. Keys({"alt+f"}), Keys({"Down", "Down", "Return"}).
  bool Keys(const std::vector<std::string>& keys);
  // Types UTF-8 text as key presses.
  bool Type(const std::string& text);
  // Moves the pointer to the screen point and clicks `button` `count` times.
  bool Click(int x, int y, int button = 1, int count = 1);
  // Presses the main button at one screen point, moves to the other in steps and lets go there.
  bool Drag(int fromX, int fromY, int toX, int toY);
  // Asks the window manager to activate the window, as a taskbar does when
  // its button is clicked.
  bool Activate(unsigned long window);

  // WM_STATE of a client window as the window manager keeps it: 1 normal,
  // 3 iconic (minimised), 0 withdrawn or no such property.
  int WmState(unsigned long window) const;
  // The atoms of the window's _NET_WM_STATE, by name.
  std::vector<std::string> NetWmState(unsigned long window) const;
  // The atoms of its _NET_WM_WINDOW_TYPE ("_NET_WM_WINDOW_TYPE_NORMAL" ...).
  std::vector<std::string> WindowType(unsigned long window) const;
  // Where the window's top left corner is on the screen, as the X server
  // has it (a toolkit may not know where the window manager put a window).
  std::optional<std::pair<int, int>> Origin(unsigned long window) const;
  // True when the X server shows the window: it and everything it is in are
  // mapped (a toolkit counts a window it asked to show as shown at once).
  bool Viewable(unsigned long window) const;
  // True when the window shows inside another program's window (a tray
  // host's), not as a window of its own.
  bool Embedded(unsigned long window) const;
  // The window on top at a point of the screen when it is one that placed itself past the window
  // manager (override-redirect: a notification daemon's balloon, a menu, a tooltip) and the X
  // server shows it; 0 when a managed window or the root shows there.
  unsigned long PopupAt(int x, int y) const;
  // The window manager's client list (_NET_CLIENT_LIST).
  std::vector<unsigned long> ClientList() const;
  // The window the window manager made the active one (_NET_ACTIVE_WINDOW;
  // 0: none).
  unsigned long ActiveWindow() const;
  // The titles of those windows (_NET_WM_NAME, else WM_NAME), but for the
  // windows in `except` (those of other programs shown before, e.g. a tray).
  std::vector<std::string> ClientTitles(const std::vector<unsigned long>& except = {}) const;

  // The whole screen as a picture, for a test that waits until it shows what it is about to use; a
  // null image when it cannot be read.
  QImage Screen() const;
  // True when the screen shows `picture` with its top left corner at (x, y): a window's own
  // rendering of itself (a toolkit's grab of it) has reached the screen, where the toolkit thinks
  // the window is.
  bool Shows(const QImage& picture, int x, int y) const;
  // The whole screen as a PNG file (folders made as needed); false with the
  // reason when it cannot be taken or written.
  bool Shot(const std::string& path, std::string* why = nullptr) const;
  // The whole screen's pixels (0xRRGGBB), row by row (kWidth by kHeight at
  // the scale of the run); empty when the screen cannot be read.
  std::vector<uint32_t> Pixels() const;
  // Waits until the window, just shown, shows what its program drew: a
  // window is mapped showing what was beneath it until its program draws
  // it (in one go: a toolkit puts its whole picture at once), so it counts
  // as drawn once a quarter of its pixels or more differ from `before`, the
  // screen's pixels before it showed (a dark window over the black desktop
  // shares many of them; a pointer's hover over what was beneath changes
  // few). False when that does not come within `within`.
  bool WaitDrawn(unsigned long window, const std::vector<uint32_t>& before,
                 std::chrono::milliseconds within = kEventDeadline) const;

 private:
  bool Run(std::vector<std::string> argv) const;

  XvfbServer server_;
  std::optional<Process> windowManager_;
  std::string config_;  // the window manager's configuration file
  std::optional<Process> tray_;
  std::string problem_;
};

// Another program of the desktop: a connection of its own to the X server,
// a plain window of its own that can take the keyboard, and key grabs on
// the root window (a combination it grabbed is one no other program can
// have). What it holds goes when it goes.
class OtherXProgram {
 public:
  explicit OtherXProgram(const std::string& display);
  ~OtherXProgram();
  OtherXProgram(const OtherXProgram&) = delete;
  OtherXProgram& operator=(const OtherXProgram&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Maps a top-level window titled `title`; its X id, 0 when it cannot.
  unsigned long ShowWindow(const std::string& title);
  // Grabs a combination written as xdotool writes it ("ctrl+alt+k"), with
  // and without Num Lock and Caps Lock; false when another program holds it.
  bool GrabKey(const std::string& keys);

 private:
  void* display_;  // Display*
};

}  // namespace plat::test
