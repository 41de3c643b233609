#include "platform/ui/ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>

#include "platform/message_box.h"
#include "platform/testing/offscreen_qt.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/thread.h"
#include "platform/ui/qt_translations.h"

using namespace plat;
using plat::test::ScopedEnv;

namespace {

constexpr UINT kPing = WM_USER + 1;

// One offscreen QApplication for the test program, its thread the UI thread.
[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment("platform_ui_tests"));

class UiThreadTest : public testing::Test {
 protected:
  // Runs Qt's loop until something quits it, failing after `ms`.
  static int RunLoop(int ms = plat::test::kEventDeadlineMs) {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::exit(-99);
    });
    guard.start(ms);
    const int code = QApplication::exec();
    EXPECT_FALSE(timedOut) << "the Qt loop was not ended in time";
    return code;
  }
};

}  // namespace

TEST_F(UiThreadTest, MessagesPostedFromAWorkerAreHandledInTheQtLoop) {
  std::vector<int> seen;
  MsgWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kPing) {
      seen.push_back(static_cast<int>(w));
      if (seen.size() == 3) PostQuitMessage(7);
      return 0;
    }
    return DefWindowProc(h, m, w, l);
  });
  auto worker = Thread::CreateSuspended("poster", [&] {
    for (int i = 1; i <= 3; ++i) PostMessage(window.hwnd(), kPing, i, 0);
    return 0;
  });
  worker->Resume();
  EXPECT_EQ(RunLoop(), 7);  // PostQuitMessage's code ends the Qt loop
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(worker->Join(plat::test::kEventDeadlineMs));
}

TEST_F(UiThreadTest, TimersOfUiWindowsTickInTheQtLoop) {
  int ticks = 0;
  MsgWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER && w == 1001 && ++ticks == 2) {
      KillTimer(h, 1001);
      PostQuitMessage(0);
    }
    return m == WM_TIMER ? 0 : DefWindowProc(h, m, w, l);
  });
  ASSERT_TRUE(SetTimer(window.hwnd(), 1001, 20));
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_EQ(ticks, 2);
}

TEST_F(UiThreadTest, RunOnUiThreadWhileTheUiThreadSendsBackToTheWorker) {
  // The worker owns a window; the function run on the UI thread sends to it
  // while the worker waits in RunOnUiThread. The worker must serve that send.
  std::atomic<HWND> workerWindow{nullptr};
  Event ready(Event::Kind::ManualReset);
  std::atomic<bool> ranOnUi{false};
  LRESULT reply = 0;
  auto worker = Thread::CreateSuspended("worker", [&] {
    MsgWindow own([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      return m == kPing ? 42 : DefWindowProc(h, m, w, l);
    });
    workerWindow = own.hwnd();
    ready.Set();
    const bool ok = ui::RunOnUiThread([&] {
      ranOnUi = ui::IsUiThread();
      reply = SendMessage(workerWindow.load(), kPing, 0, 0);
    });
    ui::RunOnUiThread([] { PostQuitMessage(3); }, false);
    return ok ? 0 : 1;
  });
  worker->Resume();
  EXPECT_EQ(RunLoop(), 3);
  ASSERT_TRUE(worker->Join(plat::test::kEventDeadlineMs));
  EXPECT_EQ(worker->exitCode(), 0);
  EXPECT_TRUE(ranOnUi);
  EXPECT_EQ(reply, 42);
}

TEST_F(UiThreadTest, QtMessageBoxesReturnTheButtonClicked) {
  ScopedEnv noPolicy("LECTAVO_ANSWERS", nullptr);
  // Click "No" in the box as soon as it is up.
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Zapisać zmiany?");
    EXPECT_EQ(box->windowTitle(), "Lectavo");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(MessageBox(u"Zapisać zmiany?", u"Lectavo", MB_YESNOCANCEL | MB_ICONQUESTION, 265), IDNO);
}

// Escape leaves a box the safe way: Cancel where there is one, else No (an
// unanswered question changes nothing), else the only answer there is. The
// box offers the window manager nothing to maximise or minimise.
TEST_F(UiThreadTest, EscapeAnswersCancelElseNoAndTheBoxCannotBeMaximised) {
  ScopedEnv noPolicy("LECTAVO_ANSWERS", nullptr);
  const struct {
    UINT type;
    int escaped;
  } cases[] = {
      {MB_YESNO | MB_ICONWARNING, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
      {MB_OKCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_OK | MB_ICONINFORMATION, IDOK},
  };
  for (const auto& c : cases) {
    Qt::WindowFlags flags;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      flags = box->windowFlags();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &press);
    });
    EXPECT_EQ(MessageBox(u"Zastąpić plik?", u"Lectavo", c.type, 0), c.escaped) << std::hex << c.type;
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << std::hex << c.type;
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << std::hex << c.type;
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << std::hex << c.type;
  }
}

// Qt's own texts follow the interface's language: a box's Yes and No read
// "Tak" and "Nie" once Polish is installed, "Da" and "Nu" in Romanian (which
// Qt does not ship), and English again after English; a language without a
// translation leaves its texts English.
TEST_F(UiThreadTest, QtsOwnTextsFollowTheInterfaceLanguage) {
  ScopedEnv noPolicy("LECTAVO_ANSWERS", nullptr);
  const struct {
    const char* code;
    bool installed;
    const char* yes;
    const char* no;
  } cases[] = {{"pl", true, "&Tak", "&Nie"},
               {"ro", true, "&Da", "&Nu"},
               {"en", true, "&Yes", "&No"},
               {"xx", false, "&Yes", "&No"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ui::InstallQtTranslations(c.code), c.installed) << c.code;
    QString yes, no;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      yes = box->button(QMessageBox::Yes)->text();
      no = box->button(QMessageBox::No)->text();
      box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageBox(u"?", u"Lectavo", MB_YESNO, 0), IDNO);
    EXPECT_EQ(yes.toStdString(), c.yes) << c.code;
    EXPECT_EQ(no.toStdString(), c.no) << c.code;
  }
  ui::InstallQtTranslations("");
}

TEST_F(UiThreadTest, AWorkersMessageBoxIsShownOnTheUiThread) {
  ScopedEnv noPolicy("LECTAVO_ANSWERS", nullptr);
  std::atomic<int> result{0};
  auto worker = Thread::CreateSuspended("asker", [&] {
    result = MessageBox(u"Błąd", u"Lectavo", MB_RETRYCANCEL | MB_ICONERROR, 12);
    ui::RunOnUiThread([] { PostQuitMessage(0); }, false);
    return 0;
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      poll.stop();
      box->button(QMessageBox::Retry)->click();
    }
  });
  poll.start(10);
  worker->Resume();
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_TRUE(worker->Join(plat::test::kEventDeadlineMs));
  EXPECT_EQ(result, IDRETRY);
}
