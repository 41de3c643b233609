/*
 * Sends real signals to its own process and checks that CloseOnSignals turns them into a message
 * for the target window. The tests create the window, install the guard and raise the signal with
 * kill; where a message is expected, they fetch and dispatch it by hand. The guard must be held
 * while the signal arrives, because giving it up brings the previous handlers back.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <utility>
#include <vector>

#include "platform/messages.h"
#include "platform/signals.h"
#include "platform/testing/timing.h"

using namespace plat;

namespace {

class CloseOnSignalsTest : public ::testing::TestWithParam<int> {};

// The message says which signal came (its lParam), so that the program can
// say what ended it.
TEST_P(CloseOnSignalsTest, TheSignalBecomesWmCloseForTheTargetWindow) {
  int closes = 0;
  MsgWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_CLOSE) ++closes;
    return 0;
  });
  std::string error;
  auto guard = CloseOnSignals::Install(w.hwnd(), &error);
  ASSERT_TRUE(guard) << error;
  // The default action of these signals ends the process, so the test survives only if the handler
  // is in place. GetMessage then blocks until the message is there.
  ASSERT_EQ(kill(getpid(), GetParam()), 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));
  EXPECT_EQ(msg.message, WM_CLOSE);
  EXPECT_EQ(msg.hwnd, w.hwnd());
  EXPECT_EQ(msg.lParam, LPARAM(GetParam()));
  // The procedure returns 0 instead of calling DefWindowProc, which would destroy the window on
  // WM_CLOSE, so the window must still exist below.
  DispatchMessage(msg);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(IsWindow(w.hwnd())) << "the window decides what a close means";
}

INSTANTIATE_TEST_SUITE_P(TermIntAndHup, CloseOnSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return info.param == SIGTERM  ? "SIGTERM"
                                  : info.param == SIGINT ? "SIGINT"
                                                         : "SIGHUP";
                         });

TEST(CloseOnSignals, TheSignalPostsTheChosenMessageAndWParam) {
  std::vector<std::pair<UINT, WPARAM>> seen;
  MsgWindow w([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    // Both messages are recorded, so a WM_CLOSE arriving in place of the chosen message would show
    // up in seen.
    if (m == WM_ENDSESSION || m == WM_CLOSE) seen.emplace_back(m, wp);
    return 0;
  });
  auto guard = CloseOnSignals::Install(w.hwnd(), nullptr, WM_ENDSESSION, 1);
  ASSERT_TRUE(guard);
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));
  DispatchMessage(msg);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, WM_ENDSESSION);
  EXPECT_EQ(seen[0].second, WPARAM(1));
}

TEST(CloseOnSignals, OneInstallationAtATimeAndThePreviousHandlersComeBack) {
  struct sigaction before {
  }, hupBefore{};
  sigaction(SIGTERM, nullptr, &before);
  sigaction(SIGHUP, nullptr, &hupBefore);
  MsgWindow w(DefWindowProc);
  {
    // The inner block destroys this guard before the handlers are read again.
    auto first = CloseOnSignals::Install(w.hwnd());
    ASSERT_TRUE(first);
    std::string error;
    EXPECT_FALSE(CloseOnSignals::Install(w.hwnd(), &error));
    EXPECT_EQ(error, "signal handlers are already installed");
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {
  }, hupAfter{};
  sigaction(SIGTERM, nullptr, &after);
  sigaction(SIGHUP, nullptr, &hupAfter);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(hupAfter.sa_handler, hupBefore.sa_handler);
  // The guard is a temporary here and is released at the end of this statement.
  EXPECT_TRUE(CloseOnSignals::Install(w.hwnd())) << "a new installation is possible afterwards";
}

// The body runs in a child process, which reaches exit(0) only if the signal has not ended it by
// the deadline; that exit would fail the KilledBySignal check.
TEST(CloseOnSignalsDeathTest, WithoutAWindowToCloseTheSignalEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HWND gone;
        {
          MsgWindow w(DefWindowProc);
          gone = w.hwnd();
        }
        auto guard = CloseOnSignals::Install(gone);
        kill(getpid(), SIGTERM);
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        Event never(Event::Kind::ManualReset);
        never.Wait(plat::test::kEventDeadlineMs);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "no window to close");
}

}  // namespace
