// The UI thread: Qt's event loop and the thread's message queue serve each
// other, so windows of both kinds live on one thread. Worker threads reach
// the UI thread with RunOnUiThread (a window, a message box, an edit).
#pragma once

#include <functional>

#include "platform/message_box.h"
#include "platform/messages.h"

class QDialog;

namespace plat::ui {

// Call once on the thread that owns the QApplication, before its exec().
// From then on: messages posted or sent to this thread are handled while Qt
// runs, its timers tick, PostQuitMessage(code) on this thread ends the Qt loop
// with that code, and message boxes are shown with Qt (unless the headless
// policy answers them).
void InstallUiThread();
// Undoes InstallUiThread (before the QApplication goes away).
void UninstallUiThread();

bool IsUiThread();
ThreadId UiThreadId();

// Runs `fn` on the UI thread. On the UI thread itself it runs at once. From
// another thread with `wait`, the caller blocks until `fn` has run, still
// serving messages sent to it (so `fn` may send back to the caller); without
// `wait` it is queued and the call returns. False when no UI thread is
// installed (then `fn` has not run).
bool RunOnUiThread(std::function<void()> fn, bool wait = true);

// Shows a message box with Qt on the calling thread, which must be the
// QApplication's. A plug-in module, whose windows reach the reader's
// interface thread through Qt alone, installs it as its box presenter.
int ShowQtMessageBoxHere(const MessageBoxRequest& request);

// Dresses every message box of ShowQtMessageBoxHere before it shows (a
// program's own look of its dialogs); none by default, none after an empty
// function.
void SetMessageBoxDresser(std::function<void(QDialog&)> dress);

}  // namespace plat::ui
