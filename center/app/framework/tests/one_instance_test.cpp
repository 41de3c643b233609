// One instance per user: the guardian's mutexes, and a second real process
// that hands its command line to the first and exits.
#include "center/app/framework/one_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "center/app/framework/command_line.h"
#include "center/app/framework/exceptions.h"
#include "center/app/framework/message_loop.h"
#include "platform/process.h"
#include "platform/runtime_dir.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"

namespace center {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kBase = "CenterTest";

class OneInstanceTest : public ::testing::Test {
 protected:
  // The peer's exit code as the system reports it: -1 reads as 255.
  static constexpr int kFailed = 255;

  // Starts the second instance and runs the GUI loop until it has ended.
  int runPeer(MessageLoop& loop, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {CENTER_INSTANCE_PEER, kBase};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string error;
    std::optional<plat::Process> peer = plat::Process::Start(argv, {}, &error);
    if (!peer) {
      ADD_FAILURE() << error;
      return -100;
    }
    int code = -100;
    std::thread waiter([&] {
      const std::optional<int> ended = peer->Wait(plat::test::kEventDeadline);
      if (!ended) peer->Kill();
      code = ended.value_or(-101);
      loop.invoke([] { plat::PostQuitMessage(0); });
    });
    loop.run();
    waiter.join();
    return code;
  }

  // Starts as a first instance does, up to its loop: the volatile state is
  // still held.
  static void startFirstInstance(OneInstanceGuardian& guardian, ApplicationTargetWindow& window) {
    guardian.acquireVolatileState();
    ASSERT_TRUE(guardian.tryAcquireInstance());
    window.create(kBase);
  }

  plat::test::ScratchFolder runtime_;
  plat::test::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path()};
};

TEST_F(OneInstanceTest, ASecondInstanceForwardsItsCommandLineAndExits) {
  MessageLoop loop;
  OneInstanceGuardian guardian(kBase);
  ApplicationTargetWindow window;
  startFirstInstance(guardian, window);
  std::vector<std::u16string> received;
  bool onGuiThread = false;
  window.connectCommandLineHandler(kCenterCommandLine, [&](const std::u16string& text) {
    onGuiThread = !loop.isOtherThread();
    received.push_back(text);
  });
  guardian.releaseVolatileState();

  EXPECT_EQ(runPeer(loop, {"1001", "action=check-updates", "with \"quotes\" and spaces\\"}), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(onGuiThread);
  const auto arguments = SplitCommandLine(received[0]);
  ASSERT_TRUE(arguments);
  const std::vector<std::u16string> expected = {plat::U16(CENTER_INSTANCE_PEER), u"CenterTest", u"1001",
                                                u"action=check-updates", u"with \"quotes\" and spaces\\"};
  EXPECT_EQ(*arguments, expected);
}

TEST_F(OneInstanceTest, OtherRolesAreAnsweredButIgnored) {
  MessageLoop loop;
  OneInstanceGuardian guardian(kBase);
  ASSERT_TRUE(guardian.tryAcquireInstance());
  ApplicationTargetWindow window;
  window.create(kBase);
  int handled = 0;
  std::vector<CopyDataRole> roles;
  window.connectCommandLineHandler(kCenterCommandLine, [&](const std::u16string&) { ++handled; });
  window.copyData.connect([&](CopyDataRole role, const MemoryView&) { roles.push_back(role); });
  // The launcher's role reaches the control center's window: answered with
  // 1, so the sender exits 0, and not handled.
  EXPECT_EQ(runPeer(loop, {"1000", "action=check-updates"}), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(roles, std::vector<CopyDataRole>{kLauncherCommandLine});
  // A WM_COPYDATA without payload is answered 1 and fires nothing.
  EXPECT_EQ(plat::SendMessage(window.hwnd(), plat::WM_COPYDATA, 0, 0), 1);
  EXPECT_EQ(roles.size(), 1u);
}

TEST_F(OneInstanceTest, AFirstInstanceWithoutItsWindowMakesTheSecondFail) {
  MessageLoop loop;
  OneInstanceGuardian guardian(kBase);
  ASSERT_TRUE(guardian.tryAcquireInstance());
  // Nothing published at all.
  EXPECT_EQ(runPeer(loop, {"1001"}), kFailed);
  // A socket left behind by a window that is gone: nobody answers on it.
  const std::optional<std::string> runtime = plat::RuntimeDir();
  ASSERT_TRUE(runtime);
  const std::string stale = *runtime + "/" + TargetEndpointName(kBase) + ".sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  EXPECT_EQ(runPeer(loop, {"1001"}), kFailed);
  // And the window destroyed: its endpoint is withdrawn with it.
  ApplicationTargetWindow window;
  unlink(stale.c_str());
  window.create(kBase);
  window.destroy();
  EXPECT_EQ(runPeer(loop, {"1001"}), kFailed);
}

TEST_F(OneInstanceTest, ASecondInstanceWaitsForTheVolatileStateAboutASecond) {
  MessageLoop loop;
  OneInstanceGuardian guardian(kBase);
  ApplicationTargetWindow window;
  startFirstInstance(guardian, window);
  int handled = 0;
  window.connectCommandLineHandler(kCenterCommandLine, [&](const std::u16string&) { ++handled; });

  // Held for good (the first instance is quitting): the second gives up.
  auto start = steady_clock::now();
  EXPECT_EQ(runPeer(loop, {"1001"}), kFailed);
  EXPECT_GE(steady_clock::now() - start, milliseconds(900));
  EXPECT_EQ(handled, 0);

  // Released while the second waits (the first has finished starting): it forwards.
  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(300));
    loop.invoke([&] { guardian.releaseVolatileState(); });
  });
  EXPECT_EQ(runPeer(loop, {"1001"}), 0);
  release.join();
  EXPECT_EQ(handled, 1);
}

TEST_F(OneInstanceTest, TheFirstInstanceGoneTheNextBecomesFirst) {
  MessageLoop loop;
  {
    OneInstanceGuardian guardian(kBase);
    ASSERT_TRUE(guardian.tryAcquireInstance());
    EXPECT_EQ(OneInstanceGuardian::current(), &guardian);
  }
  EXPECT_EQ(OneInstanceGuardian::current(), nullptr);
  EXPECT_EQ(runPeer(loop, {"1001"}), 3);
}

TEST_F(OneInstanceTest, GuardiansOfOneNameExcludeEachOther) {
  OneInstanceGuardian first(kBase);
  EXPECT_TRUE(first.tryAcquireInstance());
  EXPECT_TRUE(first.tryAcquireVolatileState());
  EXPECT_TRUE(first.tryAcquireVolatileState());  // already held
  {
    OneInstanceGuardian second(kBase);
    EXPECT_FALSE(second.tryAcquireInstance());
    EXPECT_FALSE(second.tryAcquireVolatileState());
    const struct {
      std::function<void()> acquire;
      const char* says;
    } waits[] = {
        {[&] { second.acquireVolatileState(); }, "after 1 second of waiting"},
        {[&] { second.acquireVolatileState(milliseconds(2000)); }, "after 2 seconds of waiting"},
    };
    for (const auto& wait : waits) {
      try {
        wait.acquire();
        ADD_FAILURE() << "had while the first holds it";
      } catch (const OneInstanceAcquirementException& e) {
        EXPECT_EQ(e.reason(), std::string("another instance is still starting or ending ") + wait.says +
                                  " for it; start again once it runs");
      }
    }
    first.releaseVolatileState();
    EXPECT_TRUE(second.tryAcquireVolatileState());
    EXPECT_FALSE(second.holdsInstance());
    // The launcher's name is another instance altogether.
    OneInstanceGuardian launcher(std::string(kBase) + "Launcher");
    EXPECT_TRUE(launcher.tryAcquireInstance());
  }
  EXPECT_TRUE(first.holdsInstance());
}

}  // namespace
}  // namespace center
