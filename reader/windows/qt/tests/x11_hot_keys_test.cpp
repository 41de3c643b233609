// The global hot keys on a real X server (the test runs under Xvfb): a
// registration grabs its key combination on the root window, a key press
// typed through the XTEST extension by a second X client arrives as
// WM_HOTKEY, and a combination another client grabbed first is refused and
// leaves no grab of ours behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/ui/ui_thread.h"
#include "reader/windows/qt/x11_hot_keys.h"

// Xlib's macros clash with Qt's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr unsigned WM_HOTKEY = 0x0312;
constexpr char kVkF5 = 0x74;

// The application on the X server the test runs under.
class XcbQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    plat::ui::InstallUiThread();
  }
  void TearDown() override {
    plat::ui::UninstallUiThread();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "x11_hot_keys";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const kX =
    getenv("DISPLAY") ? testing::AddGlobalTestEnvironment(new XcbQtEnvironment) : nullptr;

int g_errors = 0;
int CountError(Display*, XErrorEvent*) {
  ++g_errors;
  return 0;
}

// Another X client, on its own connection: it types through XTEST and holds
// grabs of its own.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool Open() const { return display_ != nullptr; }
  bool HasXTest() const {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display_, "XTEST", &opcode, &event, &error);
  }
  unsigned Code(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }
  // False when the server refuses the grab (another client holds it).
  bool Grab(KeySym keysym, unsigned mask) {
    XSync(display_, False);
    g_errors = 0;
    auto* previous = XSetErrorHandler(CountError);
    XGrabKey(display_, int(Code(keysym)), mask, DefaultRootWindow(display_), True, GrabModeAsync,
             GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return g_errors == 0;
  }
  void Ungrab(KeySym keysym, unsigned mask) {
    XUngrabKey(display_, int(Code(keysym)), mask, DefaultRootWindow(display_));
    XSync(display_, False);
  }
  // The modifiers the server holds now (the locks included).
  unsigned State() const {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    return mask;
  }
  // Presses `key` while `held` are held down, then lets everything go.
  void Type(const std::vector<KeySym>& held, KeySym key) {
    for (KeySym k : held) XTestFakeKeyEvent(display_, Code(k), True, 0);
    XTestFakeKeyEvent(display_, Code(key), True, 0);
    XTestFakeKeyEvent(display_, Code(key), False, 0);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display_, Code(*it), False, 0);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// The hot keys' owner: a window of the UI thread that records what it gets.
class Owner {
 public:
  Owner()
      : window_([this](plat::HWND h, unsigned m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
          if (m == WM_HOTKEY) ids.push_back(int(w));
          return plat::DefWindowProc(h, m, w, l);
        }) {}
  plat::HWND hwnd() const { return window_.hwnd(); }
  // Serves Qt and the queue until `id` has arrived (false after 5 s).
  bool WaitFor(int id) {
    QElapsedTimer time;
    time.start();
    while (time.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      plat::PumpWaitingMessages();
      for (int got : ids)
        if (got == id) return true;
    }
    return false;
  }
  std::vector<int> ids;

 private:
  plat::MsgWindow window_;
};

class X11HotKeys : public testing::Test {
 protected:
  void SetUp() override {
    if (!kX) GTEST_SKIP() << "no X server (the test runs under xvfb-run)";
    ASSERT_TRUE(other_.Open());
    ASSERT_TRUE(other_.HasXTest()) << "the X server has no XTEST";
    keys_ = CX11HotKeys::Create();
    ASSERT_NE(keys_, nullptr) << "the application runs on X11";
  }
  OtherClient other_;
  Owner owner_;
  std::unique_ptr<CX11HotKeys> keys_;
};

TEST_F(X11HotKeys, AGrabbedCombinationArrivesAsWmHotkeyWhateverTheLocksAndNothingElseDoes) {
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 7, MOD_CONTROL | MOD_ALT, 'K'));
  // Each row is followed by a second registered key, so every message of the
  // row has arrived once that key's has.
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 9, MOD_SHIFT, kVkF5));
  struct Row {
    const char* what;
    KeySym lock;  // a lock key turned on for the row (0: none)
    unsigned lockMask;
    std::vector<KeySym> held;
    KeySym key;
    std::vector<int> ids;  // before the closing key's 9
  };
  const Row rows[] = {
      {"the combination", 0, 0, {XK_Control_L, XK_Alt_L}, XK_k, {7}},
      {"the other Ctrl key", 0, 0, {XK_Control_R, XK_Alt_L}, XK_k, {7}},
      {"with Num Lock on", XK_Num_Lock, Mod2Mask, {XK_Control_L, XK_Alt_L}, XK_k, {7}},
      {"with Caps Lock on", XK_Caps_Lock, LockMask, {XK_Control_L, XK_Alt_L}, XK_k, {7}},
      {"one modifier short", 0, 0, {XK_Control_L}, XK_k, {}},
      {"one modifier more", 0, 0, {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_k, {}},
      {"another key", 0, 0, {XK_Control_L, XK_Alt_L}, XK_j, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    owner_.ids.clear();
    if (row.lock) other_.Type({}, row.lock);
    ASSERT_EQ(other_.State() & (Mod2Mask | LockMask), row.lockMask) << "the lock is on for the row only";
    other_.Type(row.held, row.key);
    other_.Type({XK_Shift_L}, XK_F5);
    if (row.lock) other_.Type({}, row.lock);
    ASSERT_TRUE(owner_.WaitFor(9));
    std::vector<int> expected = row.ids;
    expected.push_back(9);
    EXPECT_EQ(owner_.ids, expected);
  }

  // Given up, the key is no longer the reader's.
  keys_->Unregister(owner_.hwnd(), 7);
  owner_.ids.clear();
  other_.Type({XK_Control_L, XK_Alt_L}, XK_k);
  other_.Type({XK_Shift_L}, XK_F5);
  ASSERT_TRUE(owner_.WaitFor(9));
  EXPECT_EQ(owner_.ids, std::vector<int>{9});
  EXPECT_TRUE(other_.Grab(XK_k, ControlMask | Mod1Mask)) << "the grab was let go";
  other_.Ungrab(XK_k, ControlMask | Mod1Mask);
}

TEST_F(X11HotKeys, AKeyAnotherClientGrabbedIsRefusedAndLeavesNoGrabOfOurs) {
  // Another program holds Ctrl+Alt+J (without the lock modifiers).
  ASSERT_TRUE(other_.Grab(XK_j, ControlMask | Mod1Mask));
  EXPECT_FALSE(keys_->Register(owner_.hwnd(), 3, MOD_CONTROL | MOD_ALT, 'J'));
  // The variants with the locks that were grabbed before the refusal were let go.
  OtherClient third;
  ASSERT_TRUE(third.Open());
  for (unsigned lock : {unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)}) {
    SCOPED_TRACE(lock);
    EXPECT_TRUE(third.Grab(XK_j, ControlMask | Mod1Mask | lock));
    third.Ungrab(XK_j, ControlMask | Mod1Mask | lock);
  }
  // The key still belongs to the other program: its press is not ours.
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 9, MOD_SHIFT, kVkF5));
  other_.Type({XK_Control_L, XK_Alt_L}, XK_j);
  other_.Type({XK_Shift_L}, XK_F5);
  ASSERT_TRUE(owner_.WaitFor(9));
  EXPECT_EQ(owner_.ids, std::vector<int>{9});

  // Once it is let go the reader gets it, and then holds it against others.
  other_.Ungrab(XK_j, ControlMask | Mod1Mask);
  EXPECT_TRUE(keys_->Register(owner_.hwnd(), 3, MOD_CONTROL | MOD_ALT, 'J'));
  EXPECT_FALSE(third.Grab(XK_j, ControlMask | Mod1Mask));
  EXPECT_FALSE(third.Grab(XK_j, ControlMask | Mod1Mask | Mod2Mask));
  // Its registrations end with it.
  keys_.reset();
  EXPECT_TRUE(third.Grab(XK_j, ControlMask | Mod1Mask));
  EXPECT_TRUE(third.Grab(XK_F5, ShiftMask));
}

}  // namespace
