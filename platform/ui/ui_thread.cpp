/*
 * Joins the suite's message queue to Qt's event loop on one thread, and lets other threads run
 * functions there. QueueBridge wakes on the queue's descriptor or its next timer and pumps the
 * waiting messages from within Qt's loop. RunOnUiThread sends or posts a function to a hidden
 * window, whose procedure calls it; message boxes asked for on any thread take this path.
 * InstallUiThread must run first, on the thread of Qt's loop, and UninstallUiThread undoes it. The
 * shared state is guarded by a mutex that is released before a caller's function runs.
 */
#include "platform/ui/ui_thread.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace plat::ui {

namespace {

// A private message of the UI thread's hidden window: run the function in lParam.
constexpr UINT kRunFunction = WM_APP + 0x3F00;

// Watches the queue's wake descriptor and the next timer for Qt's loop.
class QueueBridge : public QObject {
 public:
  QueueBridge() {
    notifier_ = new QSocketNotifier(GetQueueWakeFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Pump(); });
    // Single shot, because each pump works out the delay to the next timer anew.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Pump(); });
    // Messages may have arrived before the bridge existed.
    QTimer::singleShot(0, this, [this] { Pump(); });
  }

  // Runs whenever the descriptor or the timer fires. It must not wait, since Qt's loop stands
  // still meanwhile.
  void Pump() {
    uint64_t drained;
    // The descriptor is non-blocking; reading clears it before we look, so
    // nothing that arrives during the pump is missed.
    while (read(GetQueueWakeFd(), &drained, sizeof drained) > 0) {
    }
    // False means that WM_QUIT is waiting. Its code becomes the result of Qt's exec():
    // PostQuitMessage(7) makes exec() return 7.
    if (!PumpWaitingMessages()) {
      MSG quit;
      GetMessage(&quit);  // takes the pending WM_QUIT and its code
      QCoreApplication::exit(static_cast<int>(quit.wParam));
      return;
    }
    // Handling messages may have set or killed timers, so the delay is asked for only after the
    // pump. INFINITE means there is none to wait for.
    const DWORD delay = NextTimerDelayMs();
    if (delay == INFINITE)
      timer_.stop();
    else
      timer_.start(static_cast<int>(delay));
  }

 private:
  // Owned by the bridge as its QObject parent, so it needs no delete.
  QSocketNotifier* notifier_;
  QTimer timer_;
};

struct UiState {
  std::mutex mutex;
  // 0 while no UI thread is installed.
  ThreadId thread = 0;
  HWND window = nullptr;
  QueueBridge* bridge = nullptr;
};

UiState& State() {
  static UiState s;
  return s;
}

// A non-zero wParam marks a posted function, which lives on the heap; 0 marks one that the sender
// still holds and must not be deleted here.
LRESULT UiWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunFunction) {
    auto* fn = reinterpret_cast<std::function<void()>*>(lParam);
    (*fn)();
    if (wParam) delete fn;  // posted: the window owns the function
    // Non-zero tells a waiting RunOnUiThread that the function ran.
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The type also carries the button and default-button bits, so it is masked first.
QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton QtButtonOf(int result) {
  switch (result) {
    case IDOK:
      return QMessageBox::Ok;
    case IDCANCEL:
      return QMessageBox::Cancel;
    case IDABORT:
      return QMessageBox::Abort;
    case IDRETRY:
      return QMessageBox::Retry;
    case IDIGNORE:
      return QMessageBox::Ignore;
    case IDYES:
      return QMessageBox::Yes;
    case IDNO:
      return QMessageBox::No;
  }
  return QMessageBox::NoButton;
}

int ShowQtMessageBox(const MessageBoxRequest& request) {
  // Stays the answer when no UI thread can show the box. The capture by reference holds because
  // the call waits.
  int result = DefaultButtonOf(request.type);
  if (!RunOnUiThread([&] { result = ShowQtMessageBoxHere(request); }, true)) {
    LogError("message box", "\"%s\": no user interface thread", U16ToUtf8(request.text).c_str());
  }
  return result;
}

}  // namespace

namespace {
std::function<void(QDialog&)>& Dresser() {
  static std::function<void(QDialog&)> dress;
  return dress;
}
}  // namespace

// An empty function turns the dressing off.
void SetMessageBoxDresser(std::function<void(QDialog&)> dress) { Dresser() = std::move(dress); }

// Must run on the UI thread. The buttons go to Qt as standard buttons, and the one clicked is
// translated back by the same mapping.
int ShowQtMessageBoxHere(const MessageBoxRequest& request) {
  QMessageBox box(IconOf(request.type), QString::fromStdU16String(request.caption),
                  QString::fromStdU16String(request.text));
  for (int b : ButtonsOf(request.type)) box.addButton(QtButtonOf(b));
  box.setDefaultButton(QtButtonOf(DefaultButtonOf(request.type)));
  // Escape and the close button mean Cancel where there is one, else No (a
  // question left unanswered changes nothing), else the default.
  const std::vector<int> buttons = ButtonsOf(request.type);
  const auto has = [&](int b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
  box.setEscapeButton(QtButtonOf(has(IDCANCEL) ? IDCANCEL
                                 : has(IDNO)   ? IDNO
                                               : DefaultButtonOf(request.type)));
  // A box has a title and a close button only: nothing to maximise or minimise.
  Qt::WindowFlags flags =
      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (request.type & MB_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  box.setWindowFlags(flags);
  // Comes after the buttons and flags are set, so the dresser sees the finished box before it is
  // shown.
  if (Dresser()) Dresser()(box);
  // Runs a nested Qt loop, so the bridge can go on serving messages from other threads while the
  // box is open.
  box.exec();
  int result = DefaultButtonOf(request.type);
  const auto clicked = box.standardButton(box.clickedButton());
  // For MB_YESNOCANCEL, Escape counts as a click on Cancel, which matches IDCANCEL. Without a
  // match the default stays.
  for (int b : buttons)
    if (QtButtonOf(b) == clicked) result = b;
  return result;
}

void InstallUiThread() {
  EnsureMessageQueue();
  UiState& s = State();
  std::lock_guard lock(s.mutex);
  // A second call changes nothing, even from another thread.
  if (s.thread) return;
  s.thread = CurrentThreadId();
  s.window = CreateMsgWindow(UiWindowProc);
  s.bridge = new QueueBridge();
  SetMessageBoxPresenter(ShowQtMessageBox);
}

// Call it on the UI thread, because the bridge's notifier and timer belong to it. The state is
// emptied under the lock first, so new RunOnUiThread calls fail before the window is destroyed.
void UninstallUiThread() {
  UiState& s = State();
  HWND window;
  QueueBridge* bridge;
  {
    std::lock_guard lock(s.mutex);
    window = s.window;
    bridge = s.bridge;
    s.thread = 0;
    s.window = nullptr;
    s.bridge = nullptr;
  }
  SetMessageBoxPresenter({});
  if (window) DestroyWindow(window);
  delete bridge;
}

bool IsUiThread() {
  UiState& s = State();
  std::lock_guard lock(s.mutex);
  return s.thread != 0 && s.thread == CurrentThreadId();
}

ThreadId UiThreadId() {
  UiState& s = State();
  std::lock_guard lock(s.mutex);
  return s.thread;
}

// False when no UI thread is installed or the message was not delivered. With `wait` false, true
// means only that the function was posted; on the UI thread itself it runs at once either way.
bool RunOnUiThread(std::function<void()> fn, bool wait) {
  HWND window;
  {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.thread) return false;
    if (s.thread == CurrentThreadId()) {
      window = nullptr;
    } else {
      window = s.window;
    }
  }
  // Called after the lock is released: the function may itself call IsUiThread or RunOnUiThread,
  // and the mutex is not recursive.
  if (!window) {
    fn();
    return true;
  }
  // The address of the local `fn` is enough, since SendMessage returns only after the window has
  // handled it.
  if (wait) return SendMessage(window, kRunFunction, 0, reinterpret_cast<LPARAM>(&fn)) != 0;
  // The caller does not wait, so the function needs a life of its own. UiWindowProc deletes it
  // after the call; the deleter given to PostMessage can free it without running it.
  auto* heap = new std::function<void()>(std::move(fn));
  return PostMessage(window, kRunFunction, 1, reinterpret_cast<LPARAM>(heap),
                     [](WPARAM, LPARAM l) { delete reinterpret_cast<std::function<void()>*>(l); });
}

}  // namespace plat::ui
