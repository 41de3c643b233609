// The registry watcher over a private store: which writes it reports, where
// its signal fires, and how it ends.
#include "center/app/framework/registry_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "center/app/framework/message_loop.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"

namespace center {
namespace {

using plat::RegRoot;
using plat::test::Until;
using std::chrono::milliseconds;

constexpr const char16_t* kFamilyKey = u"SOFTWARE\\Kalemo";

class RegistryWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, kFamilyKey, u"Language", u"en-US"), 0u);
    ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\Reader", u"Version", u"1.5"),
              0u);
    ASSERT_EQ(registry_.SetString(RegRoot::CurrentUser, kFamilyKey, u"Profile", u"home"), 0u);
  }
  RegistryKey key(std::u16string path, RegRoot root = RegRoot::LocalMachine) {
    return RegistryKey{&registry_, root, std::move(path)};
  }

  plat::test::ScratchFolder store_;
  plat::test::ScopedEnv env_{"TARN_REGISTRY_ROOT", store_.path()};
  plat::Registry registry_{store_.path()};
};

TEST(RegistryWatchFilter, BitsStandForThePlatformsFlags) {
  const std::pair<unsigned, unsigned> cases[] = {
      {0, 0},
      {1, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET},
      {2, REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET},
      {3, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET},
      {4, REG_NOTIFY_CHANGE_SECURITY},
  };
  for (const auto& [bits, flags] : cases) EXPECT_EQ(NotifyFilterOf(bits), flags) << bits;
}

// Each change is watched by the watcher under test and by a witness that
// sees every change of the root; once the witness has fired (and a moment
// more), the watcher has had the same writes to look at.
TEST_F(RegistryWatcherTest, WhatEachFilterReports) {
  struct Case {
    const char* name;
    std::u16string path;
    bool subtree;
    unsigned bits;
    std::function<void(plat::Registry&)> change;
    RegRoot root;
    bool fires;
  };
  const auto setValue = [](RegRoot root, std::u16string path, std::u16string value) {
    return [=](plat::Registry& r) { ASSERT_EQ(r.SetString(root, path, u"Language", value), 0u); };
  };
  const RegRoot hklm = RegRoot::LocalMachine;
  const Case cases[] = {
      {"value under a subkey, subtree", kFamilyKey, true, 3,
       setValue(hklm, u"SOFTWARE\\Kalemo\\Reader", u"pl"), hklm, true},
      {"value under a subkey, key only", kFamilyKey, false, 3,
       setValue(hklm, u"SOFTWARE\\Kalemo\\Reader", u"ro"), hklm, false},
      {"value of the key, key only", kFamilyKey, false, 1, setValue(hklm, kFamilyKey, u"pl-PL"), hklm, true},
      {"same value written again", kFamilyKey, true, 3,
       [](plat::Registry& r) {
         ASSERT_EQ(r.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\Reader", u"Version", u"1.5"), 0u);
       },
       hklm, false},
      {"value deleted", kFamilyKey, false, 2,
       [](plat::Registry& r) {
         ASSERT_EQ(r.DeleteValue(RegRoot::LocalMachine, kFamilyKey, u"Language"), 0u);
       },
       hklm, true},
      {"security only", kFamilyKey, true, 4, setValue(hklm, kFamilyKey, u"pl-PL"), hklm, false},
      {"new empty subkey, names", kFamilyKey, true, 1,
       [](plat::Registry& r) { ASSERT_EQ(r.CreateKey(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\New"), 0u); },
       hklm, true},
      {"new empty subkey, attributes", kFamilyKey, true, 2,
       [](plat::Registry& r) { ASSERT_EQ(r.CreateKey(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\New"), 0u); },
       hklm, false},
      {"another key", kFamilyKey, true, 3, setValue(hklm, u"SOFTWARE\\Other", u"x"), hklm, false},
      {"the other root", kFamilyKey, true, 3, setValue(RegRoot::CurrentUser, kFamilyKey, u"x"),
       RegRoot::CurrentUser, false},
  };
  uint32_t marker = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> fired{0}, witnessed{0};
    RegistryChangeWatcher watcher(key(c.path), c.subtree, c.bits, false);
    watcher.changed.connect([&] { ++fired; });
    RegistryChangeWatcher witness(key(u"", c.root), true, 3, false);
    witness.changed.connect([&] { ++witnessed; });
    c.change(registry_);
    // A write outside the watched key that the witness always sees, also
    // when the change itself changed nothing.
    ASSERT_EQ(registry_.SetDWord(c.root, u"SOFTWARE\\Marker", u"Case", ++marker), 0u);
    ASSERT_TRUE(Until([&] { return witnessed > 0; }));
    if (c.fires) {
      ASSERT_TRUE(Until([&] { return fired > 0; }));
    }
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(fired, c.fires ? 1 : 0);
  }
}

TEST_F(RegistryWatcherTest, AValueWrittenByAnotherProcessFiresOnceOnTheGuiThread) {
  MessageLoop loop;
  RegistryChangeWatcher watcher(key(kFamilyKey), true, 3, true);
  int fired = 0;
  bool onGuiThread = false;
  watcher.changed.connect([&] {
    ++fired;
    onGuiThread = !loop.isOtherThread();
  });
  std::string error;
  std::optional<plat::Process> writer = plat::Process::Start(
      {LECTAVO_PLATFORM_TOOL, "reg", "set", "HKLM", "SOFTWARE\\Kalemo\\Reader", "Language", "pl-PL"}, {},
      &error);
  ASSERT_TRUE(writer) << error;
  std::thread waiter([&] {
    EXPECT_EQ(writer->Wait(plat::test::kEventDeadline), 0);
    std::this_thread::sleep_for(milliseconds(300));  // time for a second, wrong, notification
    loop.invoke([] { plat::PostQuitMessage(0); });
  });
  loop.run();
  waiter.join();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(onGuiThread);
  std::u16string language;
  EXPECT_EQ(registry_.GetString(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\Reader", u"Language", language),
            0u);
  EXPECT_EQ(language, u"pl-PL");
}

// The watcher's thread waits for a change without a time-out: a stop that
// did not wake it would wait for the next change of the store, which never
// comes here. The watcher lives and goes on a thread of the test's, which
// the test waits for.
TEST_F(RegistryWatcherTest, StopsPromptlyWhileNothingChanges) {
  for (bool marshal : {false, true}) {
    SCOPED_TRACE(marshal ? "marshalled" : "on its thread");
    struct Outcome {
      std::atomic<int> fired{0};
      bool watching = false;
      std::promise<void> stopped;
    };
    auto outcome = std::make_shared<Outcome>();
    std::future<void> stopped = outcome->stopped.get_future();
    std::thread owner([outcome, key = key(kFamilyKey), marshal] {
      auto watcher = std::make_unique<RegistryChangeWatcher>(key, true, 3, marshal);
      watcher->changed.connect([outcome] { ++outcome->fired; });
      std::this_thread::sleep_for(milliseconds(50));  // the thread is waiting by now
      outcome->watching = watcher->isWatching();
      watcher.reset();
      outcome->stopped.set_value();
    });
    if (stopped.wait_for(plat::test::kEventDeadline) != std::future_status::ready) {
      owner.detach();
      FAIL() << "the stop waits for a change";
    }
    owner.join();
    EXPECT_TRUE(outcome->watching);
    EXPECT_EQ(outcome->fired, 0);
  }
}

TEST_F(RegistryWatcherTest, ANotificationQueuedForAWatcherGoneIsDropped) {
  MessageLoop loop;
  int fired = 0;
  {
    RegistryChangeWatcher watcher(key(kFamilyKey), true, 3, true);
    watcher.changed.connect([&] { ++fired; });
    ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, kFamilyKey, u"Language", u"ro-RO"), 0u);
    // The notification is queued for the GUI thread, which is not running.
    std::this_thread::sleep_for(milliseconds(300));
  }
  loop.invoke([] { plat::PostQuitMessage(0); });
  loop.run();
  EXPECT_EQ(fired, 0);
}

TEST_F(RegistryWatcherTest, ADeletedOrMissingKeyEndsTheWatchingQuietly) {
  std::atomic<int> fired{0};
  RegistryChangeWatcher watcher(key(u"SOFTWARE\\Kalemo\\Reader"), true, 1, false);
  watcher.changed.connect([&] { ++fired; });
  ASSERT_EQ(registry_.DeleteKey(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\Reader"), 0u);
  EXPECT_TRUE(Until([&] { return !watcher.isWatching(); }));
  EXPECT_EQ(fired, 1);  // the deletion itself is a change of names
  ASSERT_EQ(registry_.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Kalemo\\Reader", u"Version", u"2"), 0u);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(fired, 1);

  RegistryChangeWatcher missing(key(u"SOFTWARE\\Nobody"), true, 3, false);
  EXPECT_TRUE(Until([&] { return !missing.isWatching(); }));
}

}  // namespace
}  // namespace center
