// The reader's faces on a real desktop (a private Xvfb with openbox, and a
// tray host started and stopped by the test), with Qt's xcb platform: a face
// that goes to the tray while the desktop has none keeps a taskbar button,
// so minimising never leaves the reader out of reach; the tray icon appears
// once a tray host starts after the reader, and the taskbar button goes and
// comes back with the tray, the window staying as the user left it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/offscreen_qt.h"
#include "platform/testing/timing.h"
#include "platform/testing/x_desktop_app.h"
#include "reader/core/testing/language.h"
#include "reader/windows/qt/compact_window.h"

// After every Qt header.
#include "x_window_props.h"

// Under the leak checker: on a real X display Qt's tray icon asks the session
// bus, and libdbus keeps a buffer it never frees (as x_server_leaks.supp
// says for the reader's own runs).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

[[maybe_unused]] testing::Environment* const kDesktop =
    testing::AddGlobalTestEnvironment(new plat::test::XDesktopApplication("reader_x11_faces_tests"));
using plat::test::XDesktopApplication;

// Serves Qt's loop until `done` (the window manager and the tray host answer
// from other processes); false only when it never holds.
bool ServeUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < plat::test::kEventDeadlineMs)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

void Serve(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Success when the window is shown (not minimised, as the window manager
// and the face both see it) and still is after the dust has settled.
testing::AssertionResult StaysShown(plat::test::XDesktop& desktop, unsigned long window,
                                    const CReaderFaceModel& face) {
  const auto shown = [&] { return desktop.WmState(window) == 1 && !face.IsMinimized(); };
  const auto why = [&](const char* when) {
    return testing::AssertionFailure()
           << when << ": window manager's state " << desktop.WmState(window) << ", face minimised "
           << face.IsMinimized() << ", face visible " << face.IsVisible();
  };
  if (!ServeUntil(shown)) return why("never shown");
  Serve(700);
  if (!shown()) return why("not shown after a while");
  return testing::AssertionSuccess();
}

// Whether Qt has taken the minimised state from the window manager (a
// spontaneous state change of the window, as the X server reported it): a
// restore is noticed only as a change from a state Qt has taken, so one that
// comes before would pass unseen.
class MinimisedByTheWindowManager : public QObject {
 public:
  explicit MinimisedByTheWindowManager(QWindow* window) : window_(window) {
    window_->installEventFilter(this);
  }
  ~MinimisedByTheWindowManager() override { window_->removeEventFilter(this); }
  bool Taken() const { return taken_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == window_ && e->type() == QEvent::WindowStateChange && e->spontaneous())
      taken_ = (window_->windowStates() & Qt::WindowMinimized) != 0;
    return false;
  }

 private:
  QWindow* window_;
  bool taken_ = false;
};

// A taskbar lists normal windows; a utility window has no button there.
bool HasTaskbarButton(unsigned long window) {
  const std::vector<std::string> types = reader::test::WindowTypes(window);
  const auto has = [&](const char* type) {
    return std::find(types.begin(), types.end(), type) != types.end();
  };
  return has("_NET_WM_WINDOW_TYPE_NORMAL") && !has("_NET_WM_WINDOW_TYPE_UTILITY");
}

}  // namespace

TEST(FacesOnTheDesktop, WithoutATrayMinimisingKeepsATaskbarButtonAndALateTrayGetsTheIcon) {
  plat::test::XDesktop* desktop = XDesktopApplication::Desktop();
  if (!desktop) GTEST_SKIP() << XDesktopApplication::Why();
  reader::test::ScopedLanguage pack(LECTAVO_STAGE "/lang", "english");
  ASSERT_TRUE(pack.ok());
  ASSERT_FALSE(desktop->TrayHeld());
  CAppletModel model;
  ReaderWindowsContext context;
  context.applet = &model;
  CKHAppletDlg window(&model, context);
  model.SetPresence(3);
  model.Show(FaceShow::Normal);
  const unsigned long id = window.winId();
  ASSERT_TRUE(ServeUntil([&] { return desktop->WmState(id) == 1; }))
      << "window manager: " << desktop->WmState(id) << ", shown: " << window.isVisible();
  EXPECT_FALSE(model.IsTrayAvailable());

  // Minimised to the tray as the reader does it (a tray icon alone): with no
  // tray the window keeps its taskbar button.
  ASSERT_NE(window.windowHandle(), nullptr);
  MinimisedByTheWindowManager minimised(window.windowHandle());
  model.Show(FaceShow::Minimized);
  model.SetPresence(1);
  ASSERT_TRUE(ServeUntil([&] { return desktop->WmState(id) == 3; })) << "minimised";
  EXPECT_TRUE(HasTaskbarButton(id)) << "the only way back";
  const std::vector<unsigned long> clients = desktop->ClientList();
  EXPECT_NE(std::find(clients.begin(), clients.end(), id), clients.end()) << "listed for the taskbar";
  EXPECT_FALSE(window.TrayIcon()->isVisible());
  // Its taskbar button brings it back, once Qt has taken the minimised state
  // (it reads the window manager's state as it is when it takes a change, so
  // a restore hard on the heels of the minimising would pass unseen).
  ASSERT_TRUE(ServeUntil([&] { return minimised.Taken(); })) << "Qt never saw the window minimised";
  ASSERT_TRUE(desktop->Activate(id));
  ASSERT_TRUE(ServeUntil([&] { return desktop->WmState(id) == 1 && !model.IsMinimized(); }))
      << "window manager: " << desktop->WmState(id) << ", face minimised: " << model.IsMinimized();

  // A tray host starts after the reader: the icon goes there, and the
  // taskbar button goes as the presence says; the window stays shown.
  ASSERT_TRUE(desktop->StartTray());
  ASSERT_TRUE(ServeUntil([&] {
    return model.IsTrayAvailable() && window.TrayIcon()->geometry().width() > 0;
  })) << "the icon is in the tray";
  EXPECT_TRUE(window.TrayIcon()->isVisible());
  ASSERT_TRUE(ServeUntil([&] { return !HasTaskbarButton(id); }));
  EXPECT_TRUE(StaysShown(*desktop, id, model));
  std::string why;
  EXPECT_TRUE(desktop->Shot(LECTAVO_SHOT_DIR "/faces/late_tray_with_icon.png", &why)) << why;

  // The tray host ends: the button comes back, the window still shown.
  desktop->StopTray();
  ASSERT_TRUE(ServeUntil([&] { return !model.IsTrayAvailable() && HasTaskbarButton(id); }));
  EXPECT_TRUE(StaysShown(*desktop, id, model));
}
