// The guard of the engine's fuzz target against a hang in libFuzzer's timeout handler: an input
// still running past the guard's bound is written into libFuzzer's artifact folder, the process
// ends with libFuzzer's exit status for a timeout, and an input that ended before it is not what
// is written. Each case runs in a child process (a death test) that hangs in its input the way the
// handler leaves the fuzzing thread: waiting, with no end.
#include "platform/htmlayout/fuzz/fuzz_watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/scratch.h"

namespace {

// libFuzzer's arguments as the fuzzing process gets them, the guard started with them; one input
// runs and ends, then the next never ends.
[[noreturn]] void RunThenHang(std::vector<std::string> args, const std::string& ended,
                              const std::string& hung) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  fuzz_watchdog::Start(int(argv.size()), argv.data());
  { const fuzz_watchdog::Unit unit(reinterpret_cast<const uint8_t*>(ended.data()), ended.size()); }
  const fuzz_watchdog::Unit unit(reinterpret_cast<const uint8_t*>(hung.data()), hung.size());
  for (;;) pause();
}

// The files the guard wrote into a folder.
std::vector<std::filesystem::path> Written(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path());
  return out;
}

struct HungCase {
  const char* what;
  std::vector<std::string> extra_args;
  int exit_code;
};

TEST(FuzzWatchdog, AHungInputIsKeptAsATimeoutAndTheProcessEndsAsLibFuzzerEndsOne) {
  // The child is forked from this process as it stands (gtest's "fast" style), the artifact folder
  // the test made among what it has; the guard's thread is started only in the child.
  GTEST_FLAG_SET(death_test_style, "fast");
  const HungCase cases[] = {
      {"libFuzzer's own exit status for a timeout", {}, fuzz_watchdog::kTimeoutExitCode},
      {"the exit status the arguments name", {"-timeout_exitcode=71"}, 71},
  };
  for (const HungCase& c : cases) {
    SCOPED_TRACE(c.what);
    const plat::test::ScratchFolder artifacts;
    std::vector<std::string> args = {"htmlayout_fuzz_engine", "-timeout=1",
                                     "-artifact_prefix=" + artifacts.path() + "/", "-rss_limit_mb=512"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const std::string ended = "<p>laid out in time</p>";
    const std::string hung = "<div style=\"background-size:16000px\">\x01\x02 never done";
    EXPECT_EXIT(RunThenHang(args, ended, hung), testing::ExitedWithCode(c.exit_code),
                "libFuzzer's timeout handler hung; the input is in .*/timeout-hung-[0-9]+-[0-9]+\n");
    const std::vector<std::filesystem::path> written = Written(artifacts.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(plat::test::ReadFileBytes(written[0].string()), hung);
  }
}

}  // namespace
