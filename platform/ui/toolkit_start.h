// Starting Qt in a program of the suite. Qt ends the process with abort()
// when none of the platforms it would try can start (an X11 platform with no
// display to connect to): a crash, and for the reader a problem report. A
// program looks first, and a program that needs a window and has none says
// so in one line on standard error and ends with kExitNoDisplay instead.
#pragma once

#include <memory>
#include <string>

namespace plat::ui {

// The exit status of a program that needs a window and has no display.
constexpr int kExitNoDisplay = 1;

// What Qt's platform would find in this process, looked at before the
// application object is made.
struct DisplayCheck {
  std::string platform;    // the platform Qt would start ("xcb", "offscreen" ...)
  bool canStart = false;   // it would start
  bool hasScreen = false;  // and a person sees its windows (not "offscreen" or "minimal")
  std::string why;         // when it would not start: what is missing
};
// The platform comes from "-platform NAME" in `argv`, else QT_QPA_PLATFORM
// (a list separated by ";" is tried in order), else Qt's default (X11, or
// Wayland where WAYLAND_DISPLAY names a compositor). An X11 platform starts
// when the display DISPLAY names accepts a connection.
DisplayCheck CheckDisplay(int argc = 0, char* const* argv = nullptr);

// The line of a program that needs a window and has no display:
// "<program>: cannot open a window: <why>".
std::string NoDisplayLine(const std::string& program, const DisplayCheck& check);
// Writes that line on standard error and ends the process with
// kExitNoDisplay.
[[noreturn]] void ExitForNoDisplay(const std::string& program, const DisplayCheck& check);

// While it lives, a failure of Qt's platform (Qt's fatal message while the
// application object is made) writes one line "<program>: cannot open a
// window: ..." on standard error and ends the process with kExitNoDisplay,
// without abort(); Qt's other messages meanwhile are held and passed on
// when it goes.
class ToolkitStartGuard {
 public:
  explicit ToolkitStartGuard(std::string program);
  ~ToolkitStartGuard();
  ToolkitStartGuard(const ToolkitStartGuard&) = delete;
  ToolkitStartGuard& operator=(const ToolkitStartGuard&) = delete;
};

// Makes the application object (QApplication or QGuiApplication) of a
// program that needs a window. Without a display: the line of NoDisplayLine
// and exit status kExitNoDisplay; Qt never aborts.
template <class App>
std::unique_ptr<App> StartToolkit(int& argc, char** argv, const std::string& program) {
  const DisplayCheck check = CheckDisplay(argc, argv);
  if (!check.canStart) ExitForNoDisplay(program, check);
  ToolkitStartGuard guard(program);
  return std::make_unique<App>(argc, argv);
}

}  // namespace plat::ui
