// What the plug-in folder may hold without harm: modules cut short and
// FIFOs are skipped, and no more than kMaxPlugins modules are loaded however
// many files there are. Outside the ThreadSanitizer suite: the many plug-ins
// are one test module under many names, loaded once and run by one thread
// each, and the test module keeps state of its own that only one thread
// writes when it runs as one plug-in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "plugin_fixture.h"

namespace {

TEST_F(PluginManagerTest, CutAndFifoModulesAreSkippedAndTheOthersRun) {
  // A copy cut at its first page would give SIGBUS inside the loader, a FIFO
  // would block the start for ever.
  const std::string module = plat::test::ReadFileBytes(std::string(SOURCES_TEST_MODULES) + "/testplugin.so");
  ASSERT_GT(module.size(), 4096u);
  plat::test::WriteFileBytes(program_ + "/plugins/A_cut.so", module.substr(0, 4096));
  ASSERT_EQ(mkfifo((program_ + "/plugins/B_fifo.so").c_str(), 0600), 0);
  PluginProbe& test = Add("testplugin", "C_test.so");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Manager().PluginIds().size(), 1u);
  EXPECT_NE(Manager().FindPluginIdByFile(u"C_test.so"), -1);
  ASSERT_TRUE(WaitLog(test, "init reg 3 -> 1"));
  EXPECT_NE(log.find("A_cut.so: not loaded"), std::string::npos) << log;
  EXPECT_NE(log.find("B_fifo.so: not loaded"), std::string::npos) << log;
}

// The threads of this process, as the kernel counts them.
size_t ThreadCount() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory();
  return n;
}

TEST_F(PluginManagerTest, ManyPluginFilesLoadOnlyUpToTheBoundAndEndTogether) {
  const size_t files = kMaxPlugins * 3;
  for (size_t i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%03zu.so", i);
    Add("testplugin", name);
  }
  const size_t before = ThreadCount();
  ASSERT_TRUE(Manager().LoadAll(main_.hwnd(), false));
  EXPECT_LE(ThreadCount(), before + kMaxPlugins) << "one thread per loaded plug-in at most";
  EXPECT_EQ(Manager().PluginIds().size(), kMaxPlugins);
  EXPECT_NE(Manager().FindPluginIdByFile(u"P000.so"), -1);
  EXPECT_EQ(Manager().FindPluginIdByFile(plat::Utf8ToU16("P" + std::to_string(files - 1) + ".so")), -1)
      << "the files past the bound are not loaded";
  // Their threads are stopped together: one wait for them all, not one each.
  const auto start = std::chrono::steady_clock::now();
  Manager().UnloadAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kMaxPlugins * kPluginStopWaitMs / 2));
}

}  // namespace
