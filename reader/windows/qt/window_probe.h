// A read-only look at the reader's windows for the tests that drive the real
// program with real input (key presses and clicks through the X server).
// Qt's widgets are not X windows, so such a test cannot find a button, a
// menu item or the highlighted word from outside; the probe tells it.
//
// Off unless LECTAVO_PROBE names a socket path. Then the reader listens there
// (a UNIX stream socket, owner-only) and answers every connection's one
// request line on its user-interface thread with one JSON document, then
// closes the connection:
//   "windows"  every visible top-level window (dialogs, message boxes and
//              open menus included) with its visible widgets, each with its
//              class, object name, control id, text, screen rectangle and
//              state, the items of menus and menu bars with their command
//              ids, the highlighted ranges of text views; the focus; the
//              tray icons.
// Nothing the probe does changes a window.
#pragma once

#include <QObject>
#include <memory>
#include <string>

class QSocketNotifier;

class CWindowProbe : public QObject {
 public:
  // The probe LECTAVO_PROBE asks for, listening; null without the variable
  // or when its socket cannot be made (logged).
  static std::unique_ptr<CWindowProbe> StartIfAsked();
  ~CWindowProbe() override;

  // The answer to one request line (an error object for an unknown one).
  static std::string Answer(const std::string& request);

 private:
  CWindowProbe(int listener, std::string path);
  void OnConnection();

  int listener_;
  std::string path_;
  QSocketNotifier* notifier_;
};
