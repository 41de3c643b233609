// Properties of a window on the X server, as the window manager and the
// taskbar read them, for the tests of the reader's windows on a real
// desktop: its window types and the process that owns it. Xlib's macros
// clash with Qt's names: include this after every Qt header.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace reader::test {

// The items of a window's property of format 32 (empty when it has none).
inline std::vector<unsigned long> WindowProperty32(unsigned long window, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return items;
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32)
    items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  XCloseDisplay(d);
  return items;
}

// The window types by name (_NET_WM_WINDOW_TYPE).
inline std::vector<std::string> WindowTypes(unsigned long window) {
  std::vector<std::string> names;
  const std::vector<unsigned long> atoms = WindowProperty32(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return names;
  for (unsigned long atom : atoms) {
    char* name = XGetAtomName(d, atom);
    if (name) names.emplace_back(name);
    XFree(name);
  }
  XCloseDisplay(d);
  return names;
}

// The process that owns the window (_NET_WM_PID), or 0.
inline pid_t WindowPid(unsigned long window) {
  const std::vector<unsigned long> pid = WindowProperty32(window, "_NET_WM_PID", XA_CARDINAL);
  return pid.size() == 1 ? pid_t(pid[0]) : 0;
}

}  // namespace reader::test
