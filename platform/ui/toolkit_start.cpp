/*
 * Finds out whether Qt could open a window before the application object exists, and turns a
 * failed start into one line on standard error and an exit status. CheckDisplay goes through the
 * platforms Qt would try and probes X11 or Wayland without using Qt. ToolkitStartGuard covers what
 * the probe cannot foresee: it installs a message handler that ends the process on Qt's fatal
 * message and holds the others until the guard goes. The handler and the guard share g_watch, so
 * only one guard may live at a time.
 */
#include "platform/ui/toolkit_start.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat::ui {
namespace {

// An unset variable and an empty one give the same answer, "".
std::string Variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The platforms Qt would try, in order.
std::vector<std::string> PlatformsToTry(int argc, char* const* argv) {
  std::string list;
  // The last "-platform" wins, and one without a value after it is ignored. `argv` may be null, as
  // it is by CheckDisplay's default.
  for (int i = 1; argv && i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) list = argv[i + 1];
  if (list.empty()) list = Variable("QT_QPA_PLATFORM");
  if (list.empty()) list = Variable("WAYLAND_DISPLAY").empty() ? "xcb" : "wayland;xcb";
  std::vector<std::string> names;
  // For "wayland;xcb" (11 characters) the first round takes 0 to 7 and goes on at 8; the second
  // finds no ";", ends at 11 and sets `start` to 12, which stops the loop.
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(';', start), list.size());
    // "xcb:OPTIONS" names the platform before the colon.
    std::string name = list.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  // A list such as ";" holds no name at all; the result is never empty.
  if (names.empty()) names.push_back("xcb");
  return names;
}

// Whether the X11 platform would start: the display accepts a connection.
bool XDisplayOpens(std::string* why) {
  const std::string display = Variable("DISPLAY");
  if (display.empty()) {
    *why = "DISPLAY is not set";
    return false;
  }
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so the error is asked for separately and the
  // object is released in both cases.
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return true;
  *why = "no X server answers on DISPLAY \"" + display + "\"";
  return false;
}

// Looks at the variable only; no connection is tried.
bool WaylandCompositorNamed(std::string* why) {
  if (!Variable("WAYLAND_DISPLAY").empty()) return true;
  *why = "WAYLAND_DISPLAY is not set";
  return false;
}

// ---- Qt's messages while the application object is made ----

struct HeldMessage {
  // The strings below are copies, because the pointers in Qt's message context need not outlive
  // the handler's call.
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

struct StartWatch {
  std::string program;
  QtMessageHandler previous = nullptr;
  std::vector<HeldMessage> held;
};
// A message handler is a plain function without a data argument, so it finds the guard's state
// here. Not null while WatchStart is installed.
StartWatch* g_watch = nullptr;

void WatchStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt aborts when this returns: its platform did not start. The first of
    // its platform's own complaints says why better than the fatal message.
    QString why = text.section(u'\n', 0, 0);
    // Held messages stand in order of arrival, so the first match is the earliest complaint. With
    // none, the first line of the fatal message is used.
    for (const HeldMessage& m : g_watch->held)
      if (m.category.rfind("qt.qpa.", 0) == 0) {
        why = m.text.section(u'\n', 0, 0);
        break;
      }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot open a window: %s\n", g_watch->program.c_str(),
                 why.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    // _exit runs no exit handlers or static destructors, which could touch a half-built
    // application object. It does not flush stdio either, hence the explicit flushes.
    _exit(kExitNoDisplay);
  }
  g_watch->held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                           context.category ? context.category : "", context.line, text});
}

}  // namespace

DisplayCheck CheckDisplay(int argc, char* const* argv) {
  DisplayCheck check;
  for (const std::string& name : PlatformsToTry(argc, argv)) {
    std::string why;
    // A platform that is neither X11 nor Wayland, such as "offscreen", is taken to start.
    bool starts = true;
    if (name == "xcb")
      starts = XDisplayOpens(&why);
    else if (name.rfind("wayland", 0) == 0)
      starts = WaylandCompositorNamed(&why);
    if (starts) {
      check.platform = name;
      check.canStart = true;
      check.hasScreen = name != "offscreen" && name != "minimal";
      // Drops the reason left by an earlier platform: in "wayland;xcb" Wayland may fail and X11
      // still start.
      check.why.clear();
      return check;
    }
    // The first platform tried names what is missing.
    if (check.platform.empty()) {
      check.platform = name;
      check.why = why;
    }
  }
  return check;
}

std::string NoDisplayLine(const std::string& program, const DisplayCheck& check) {
  return program + ": cannot open a window: " + check.why + " (Qt platform \"" + check.platform + "\")";
}

void ExitForNoDisplay(const std::string& program, const DisplayCheck& check) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", NoDisplayLine(program, check).c_str());
  std::exit(kExitNoDisplay);
}

ToolkitStartGuard::ToolkitStartGuard(std::string program) {
  // Set before the handler is installed, because the handler reads it.
  g_watch = new StartWatch{std::move(program), nullptr, {}};
  g_watch->previous = qInstallMessageHandler(WatchStart);
}

ToolkitStartGuard::~ToolkitStartGuard() {
  StartWatch* watch = g_watch;
  // The old handler returns before g_watch is cleared and before the replay; otherwise the
  // replayed messages would come back to WatchStart.
  qInstallMessageHandler(watch->previous);
  g_watch = nullptr;
  // The program's messages go where they would have gone.
  for (const HeldMessage& m : watch->held) {
    const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
  delete watch;
}

}  // namespace plat::ui
