// The global hot keys of X11 (CX11HotKeys) on a real X server: a private
// Xvfb started by the test program, with Qt's xcb platform. A second X
// client of the test's own stands for another program of the desktop: a key
// the reader grabs is refused to it, a key it holds is refused to the
// reader, a released key is free again, and a press of a grabbed key (made
// through the server's XTEST extension) reaches the owner as WM_HOTKEY.
#include "reader/windows/qt/x11_hot_keys.h"
#include "platform/testing/timing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/x_server.h"
#include "reader/core/key_names.h"
#include "reader/windows/qt/qt_windows.h"

// Xlib's macros clash with Qt's names: its headers come after every Qt header.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr unsigned kVkR = 'R', kVkP = 'P', kVkK = 'K', kVkJ = 'J', kVkF5 = plat::VK_F1 + 4;

// The X server, then the application on it, for the whole test program.
class XApplication : public testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<plat::test::XvfbServer>();
    if (server_->display().empty()) return;  // the tests skip
    qt_ = std::make_unique<plat::test::OffscreenQtEnvironment>(
        "reader_x11_hot_keys_tests", std::function<void()>(), std::function<void()>(), "xcb");
    qt_->SetUp();
  }
  void TearDown() override {
    if (qt_) qt_->TearDown();
    qt_.reset();
    server_.reset();
  }
  static bool Running() { return qt_ != nullptr; }

 private:
  std::unique_ptr<plat::test::XvfbServer> server_;
  static inline std::unique_ptr<plat::test::OffscreenQtEnvironment> qt_;
};
[[maybe_unused]] testing::Environment* const kX = testing::AddGlobalTestEnvironment(new XApplication);

// Another client of the same X server, as another program of the desktop.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The modifiers the server holds now, the locks included.
  unsigned State() const {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &wx, &wy, &mask);
    return mask;
  }
  Display* display() const { return display_; }
  unsigned Keycode(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }

  // Grabs the key with the modifiers (no lock modifiers) on the root window;
  // false when the server refuses it because another client holds it.
  bool Grab(KeySym keysym, unsigned modifiers) {
    XSync(display_, False);
    errors_ = 0;
    XErrorHandler previous = XSetErrorHandler(CountError);
    XGrabKey(display_, int(Keycode(keysym)), modifiers, DefaultRootWindow(display_), True, GrabModeAsync,
             GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return errors_ == 0;
  }
  void Ungrab(KeySym keysym, unsigned modifiers) {
    XUngrabKey(display_, int(Keycode(keysym)), modifiers, DefaultRootWindow(display_));
    XSync(display_, False);
  }

 private:
  static int CountError(Display*, XErrorEvent*) {
    ++errors_;
    return 0;
  }
  static inline int errors_ = 0;
  Display* display_;
};

// Key presses through the X server's XTEST extension, as if typed. The
// extension's library is opened at run time (its development files are not
// needed to build the tests); null when it is not installed. It stays loaded:
// it hooks the closing of every display it has served.
class FakeKeyboard {
 public:
  FakeKeyboard() {
    if (void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
      press_ = reinterpret_cast<PressFn>(dlsym(lib, "XTestFakeKeyEvent"));
  }
  bool available() const { return press_ != nullptr; }
  // Presses the keys in order and releases them in reverse.
  void Chord(OtherClient& client, const std::vector<KeySym>& keys) {
    for (KeySym k : keys) press_(client.display(), client.Keycode(k), True, 0);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
      press_(client.display(), client.Keycode(*it), False, 0);
    XSync(client.display(), False);
  }

 private:
  using PressFn = int (*)(Display*, unsigned, int, unsigned long);
  PressFn press_ = nullptr;
};

// Serves Qt's loop and the thread's messages until `done` or `limit` (by
// default only a hang reaches it).
template <class Pred>
bool ServeUntil(Pred done, std::chrono::milliseconds limit = plat::test::kEventDeadline) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    plat::PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class X11HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XApplication::Running()) GTEST_SKIP() << "no X server: Xvfb is not installed or did not start";
    keys_ = CX11HotKeys::Create();
    ASSERT_NE(keys_, nullptr) << "the application does not run on X11";
    ASSERT_TRUE(other_.connected()) << "no second connection to the X server";
  }

  std::unique_ptr<CX11HotKeys> keys_;
  OtherClient other_;
  std::vector<plat::WPARAM> hotKeys_;
  plat::MsgWindow owner_{[this](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) -> plat::LRESULT {
    if (m == plat::WM_HOTKEY) {
      hotKeys_.push_back(w);
      return 0;
    }
    return plat::DefWindowProc(h, m, w, l);
  }};
};

TEST_F(X11HotKeysTest, AGrabbedKeyIsRefusedToAnotherProgramUntilItIsReleased) {
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 7, plat::MOD_CONTROL | plat::MOD_ALT, kVkR));
  EXPECT_FALSE(other_.Grab(XK_r, ControlMask | Mod1Mask)) << "the reader holds Ctrl+Alt+R";
  // Caps Lock and Num Lock are modifiers to X: the reader holds those too.
  EXPECT_FALSE(other_.Grab(XK_r, ControlMask | Mod1Mask | LockMask));
  EXPECT_FALSE(other_.Grab(XK_r, ControlMask | Mod1Mask | Mod2Mask));
  EXPECT_TRUE(other_.Grab(XK_r, ControlMask)) << "another combination of the key stays free";
  other_.Ungrab(XK_r, ControlMask);

  keys_->Unregister(owner_.hwnd(), 7);
  EXPECT_TRUE(other_.Grab(XK_r, ControlMask | Mod1Mask)) << "released with Unregister";
  other_.Ungrab(XK_r, ControlMask | Mod1Mask);
}

TEST_F(X11HotKeysTest, AKeyAnotherProgramHoldsIsRefusedAndLeavesNoPartialGrab) {
  ASSERT_TRUE(other_.Grab(XK_p, ControlMask | Mod1Mask | LockMask));
  EXPECT_FALSE(keys_->Register(owner_.hwnd(), 3, plat::MOD_CONTROL | plat::MOD_ALT, kVkP))
      << "one of the lock variants is taken";
  // The variants the reader did get were given back.
  EXPECT_TRUE(other_.Grab(XK_p, ControlMask | Mod1Mask));
  other_.Ungrab(XK_p, ControlMask | Mod1Mask);
  other_.Ungrab(XK_p, ControlMask | Mod1Mask | LockMask);
  EXPECT_TRUE(keys_->Register(owner_.hwnd(), 3, plat::MOD_CONTROL | plat::MOD_ALT, kVkP)) << "free again";
  keys_->Unregister(owner_.hwnd(), 3);
}

TEST_F(X11HotKeysTest, APressOfAGrabbedKeyReachesItsOwnerAsWmHotKey) {
  FakeKeyboard keyboard;
  if (!keyboard.available()) GTEST_SKIP() << "libXtst.so.6 is not installed";
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 11, plat::MOD_CONTROL | plat::MOD_ALT, kVkR));
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 12, plat::MOD_CONTROL | plat::MOD_SHIFT, kVkP));
  keyboard.Chord(other_, {XK_Control_L, XK_Alt_L, XK_r});
  ASSERT_TRUE(ServeUntil([&] { return !hotKeys_.empty(); })) << "no WM_HOTKEY for Ctrl+Alt+R";
  keyboard.Chord(other_, {XK_Control_L, XK_Shift_L, XK_p});
  ASSERT_TRUE(ServeUntil([&] { return hotKeys_.size() >= 2; })) << "no WM_HOTKEY for Ctrl+Shift+P";
  EXPECT_EQ(hotKeys_, (std::vector<plat::WPARAM>{11, 12}));

  // A combination nobody grabbed, and a released one, post nothing: the
  // grabbed one pressed after them comes alone (the server delivers the
  // keys in order).
  keys_->Unregister(owner_.hwnd(), 11);
  keyboard.Chord(other_, {XK_Control_L, XK_Alt_L, XK_r});
  keyboard.Chord(other_, {XK_Alt_L, XK_p});
  keyboard.Chord(other_, {XK_Control_L, XK_Shift_L, XK_p});
  ASSERT_TRUE(ServeUntil([&] { return hotKeys_.size() >= 3; })) << "no WM_HOTKEY for Ctrl+Shift+P";
  EXPECT_EQ(hotKeys_, (std::vector<plat::WPARAM>{11, 12, 12}));
  keys_->Unregister(owner_.hwnd(), 12);
}

// Only the exact combination arrives, whichever lock is on. Each row ends
// with a second registered key, so all a row brings has arrived once that
// key's message has.
TEST_F(X11HotKeysTest, OnlyTheExactCombinationArrivesWhicheverLockIsOn) {
  FakeKeyboard keyboard;
  if (!keyboard.available()) GTEST_SKIP() << "libXtst.so.6 is not installed";
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 7, plat::MOD_CONTROL | plat::MOD_ALT, kVkK));
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 9, plat::MOD_SHIFT, kVkF5));
  struct Row {
    const char* what;
    KeySym lock;  // a lock key turned on for the row (0: none)
    unsigned lockMask;
    std::vector<KeySym> keys;
    std::vector<plat::WPARAM> ids;  // before the closing key's 9
  };
  const Row rows[] = {
      {"the combination", 0, 0, {XK_Control_L, XK_Alt_L, XK_k}, {7}},
      {"the other Ctrl key", 0, 0, {XK_Control_R, XK_Alt_L, XK_k}, {7}},
      {"with Num Lock on", XK_Num_Lock, Mod2Mask, {XK_Control_L, XK_Alt_L, XK_k}, {7}},
      {"with Caps Lock on", XK_Caps_Lock, LockMask, {XK_Control_L, XK_Alt_L, XK_k}, {7}},
      {"one modifier short", 0, 0, {XK_Control_L, XK_k}, {}},
      {"one modifier more", 0, 0, {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k}, {}},
      {"another key", 0, 0, {XK_Control_L, XK_Alt_L, XK_j}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    hotKeys_.clear();
    if (row.lock) keyboard.Chord(other_, {row.lock});
    EXPECT_EQ(other_.State() & (Mod2Mask | LockMask), row.lockMask) << "the lock is on for the row only";
    keyboard.Chord(other_, row.keys);
    keyboard.Chord(other_, {XK_Shift_L, XK_F5});
    if (row.lock) keyboard.Chord(other_, {row.lock});
    ASSERT_TRUE(ServeUntil([&] { return std::count(hotKeys_.begin(), hotKeys_.end(), 9) == 1; }));
    std::vector<plat::WPARAM> expected = row.ids;
    expected.push_back(9);
    EXPECT_EQ(hotKeys_, expected);
  }
}

// The reader sets its shortcuts up before it makes its windows: the
// windows' registrar is there for it already, and grabs on the desktop.
TEST_F(X11HotKeysTest, TheReadersWindowsGrabKeysBeforeTheyAreMade) {
  keys_.reset();
  CQtReaderWindows windows;
  IHotKeyRegistrar* registrar = windows.HotKeyRegistrar();
  ASSERT_NE(registrar, nullptr) << "no registrar before Create: every global key would be demoted";
  EXPECT_EQ(windows.HotKeyRegistrar(), registrar) << "one registrar for the reader's whole run";
  ASSERT_TRUE(registrar->Register(owner_.hwnd(), 5, plat::MOD_CONTROL | plat::MOD_ALT, kVkJ));
  EXPECT_FALSE(other_.Grab(XK_j, ControlMask | Mod1Mask)) << "the reader holds Ctrl+Alt+J";
  registrar->Unregister(owner_.hwnd(), 5);
  EXPECT_TRUE(other_.Grab(XK_j, ControlMask | Mod1Mask));
  other_.Ungrab(XK_j, ControlMask | Mod1Mask);
}

// The shortcut list over the desktop's grabs: a free key is grabbed and its
// press arrives; a key another program holds stays global (so saved) and
// works in the reader's windows meanwhile, is reported, and is grabbed at
// the next registration once the other program has let it go.
TEST_F(X11HotKeysTest, AKeyAnotherProgramHoldsStaysGlobalAndIsTriedAgain) {
  XmlConfig config;
  ASSERT_TRUE(config.Parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LECTAVO><accelerators>"
      "<accel alt=\"1\" control=\"1\" shift=\"0\" key=\"74\" cmd=\"Open Panel\" global=\"1\"/>"
      "<accel alt=\"1\" control=\"1\" shift=\"0\" key=\"80\" cmd=\"Show start page\" global=\"1\"/>"
      "<accel alt=\"0\" control=\"1\" shift=\"0\" key=\"79\" cmd=\"Open File\" global=\"0\"/>"
      "</accelerators></LECTAVO>"));
  ASSERT_TRUE(other_.Grab(XK_p, ControlMask | Mod1Mask)) << "another program holds Ctrl+Alt+P";
  HotKeyManager manager;
  manager.SetConfig(&config);
  manager.SetOwner(owner_.hwnd());
  manager.SetRegistrar(keys_.get());
  ASSERT_TRUE(manager.Load());
  manager.RegisterAll();
  manager.BuildAccelTable();
  EXPECT_TRUE(manager.IsRegistered());
  EXPECT_FALSE(other_.Grab(XK_j, ControlMask | Mod1Mask)) << "the free key is the reader's";
  HotKeyEntry held;
  ASSERT_TRUE(manager.FindByCommand(33022, held));
  EXPECT_EQ(held.global, 1) << "still global";
  EXPECT_EQ(manager.RefusedKeys(), std::vector<std::u16string>{FormatHotKeyText(held.accel)});
  EXPECT_EQ(manager.CommandOfKey(plat::FCONTROL | plat::FALT, kVkP), 33022)
      << "works in the reader's windows";
  EXPECT_EQ(manager.CommandOfKey(plat::FCONTROL | plat::FALT, kVkJ), 0)
      << "the grabbed key is no accelerator";
  EXPECT_EQ(manager.CommandOfKey(plat::FCONTROL, 'O'), 32879);
  ASSERT_TRUE(manager.SaveToSettings());
  const XmlConfigElement saved = config.GetRoot().GetElement(u"accelerators", false);
  ASSERT_EQ(saved.GetChildCount(), 3);
  for (int i = 0; i < 2; ++i) {
    int global = 0;
    EXPECT_TRUE(saved.GetChild(i).GetInt(u"global", &global));
    EXPECT_EQ(global, 1) << "entry " << i << " is saved global";
  }

  FakeKeyboard keyboard;
  if (keyboard.available()) {
    keyboard.Chord(other_, {XK_Control_L, XK_Alt_L, XK_j});
    EXPECT_TRUE(ServeUntil([&] { return !hotKeys_.empty(); })) << "no WM_HOTKEY for the free key";
  }

  // The other program lets go: the next registration (the next start, or
  // the shortcuts applied again) takes the key.
  other_.Ungrab(XK_p, ControlMask | Mod1Mask);
  manager.UnregisterAll();
  manager.RegisterAll();
  manager.BuildAccelTable();
  EXPECT_TRUE(manager.RefusedKeys().empty());
  EXPECT_FALSE(other_.Grab(XK_p, ControlMask | Mod1Mask)) << "now the reader's";
  EXPECT_EQ(manager.CommandOfKey(plat::FCONTROL | plat::FALT, kVkP), 0);
  manager.UnregisterAll();
  EXPECT_TRUE(other_.Grab(XK_p, ControlMask | Mod1Mask)) << "given back";
  other_.Ungrab(XK_p, ControlMask | Mod1Mask);
}

TEST_F(X11HotKeysTest, EveryGrabEndsWithTheRegistrar) {
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 3, plat::MOD_CONTROL | plat::MOD_ALT, kVkJ));
  ASSERT_TRUE(keys_->Register(owner_.hwnd(), 4, plat::MOD_SHIFT, kVkF5));
  EXPECT_FALSE(other_.Grab(XK_j, ControlMask | Mod1Mask | Mod2Mask));
  keys_.reset();
  EXPECT_TRUE(other_.Grab(XK_j, ControlMask | Mod1Mask | Mod2Mask));
  EXPECT_TRUE(other_.Grab(XK_F5, ShiftMask));
  other_.Ungrab(XK_j, ControlMask | Mod1Mask | Mod2Mask);
  other_.Ungrab(XK_F5, ShiftMask);
}

}  // namespace
