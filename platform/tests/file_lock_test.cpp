// The exclusive lock taken without waiting (file_lock.h) and the processes as
// /proc shows them (processes.h): what the single-instance mutexes, the
// launcher's receipts, the main job's run lock and the tests' launcher rest on.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/processes.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"

namespace {

// What is at the path when the lock is tried, and what the attempt gives.
TEST(TakenFileLock, HostileOnlyAPlainFileNobodyHoldsIsTaken) {
  plat::test::ScratchFolder scratch;
  const std::string plain = scratch / "plain", fifo = scratch / "fifo", link = scratch / "link";
  plat::test::WriteFileBytes(plain, "");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(plain.c_str(), link.c_str()), 0);
  const struct Case {
    const char* what;
    std::string path;
    int flags;
    bool taken;
    std::string error;  // what the attempt says, "" when taken
  } cases[] = {
      {"a plain file", plain, O_RDWR | O_CREAT, true, ""},
      {"a file made for it", scratch / "made", O_RDWR | O_CREAT, true, ""},
      {"a file that is not there, not to be made", scratch / "none", O_WRONLY | O_APPEND, false,
       std::strerror(ENOENT)},
      // Without waiting for a writer that never comes.
      {"a FIFO", fifo, O_RDWR | O_CREAT, false, "no plain file"},
      {"a folder", scratch.path(), O_RDONLY, false, "no plain file"},
      // Never followed: the lock would be another file's.
      {"a link to a plain file", link, O_RDWR | O_CREAT, false, std::strerror(ELOOP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::TakenFileLock::Attempt attempt = plat::TakenFileLock::Try(c.path, c.flags);
    EXPECT_EQ(attempt.lock.has_value(), c.taken);
    EXPECT_FALSE(attempt.heldElsewhere);
    EXPECT_EQ(attempt.error, c.error);
    if (attempt.lock) {
      struct stat st {};
      ASSERT_EQ(fstat(attempt.lock->fd(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(fcntl(attempt.lock->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "no program started holds it";
    }
  }
}

// One holder at a time, in this process (another open of the file) and in
// another; let go of when the holder goes, however it ends.
TEST(TakenFileLock, OneHolderAtATimeAndLetGoWhenTheHolderGoes) {
  plat::test::ScratchFolder scratch;
  const std::string path = scratch / "lock";
  {
    auto first = plat::TakenFileLock::Try(path, O_RDWR | O_CREAT);
    ASSERT_TRUE(first.lock) << first.error;
    const auto second = plat::TakenFileLock::Try(path, O_RDWR | O_CREAT);
    EXPECT_FALSE(second.lock);
    EXPECT_TRUE(second.heldElsewhere);
    EXPECT_EQ(second.error, "");
    // Moved, it is still held.
    plat::TakenFileLock moved = std::move(*first.lock);
    first.lock.reset();
    EXPECT_TRUE(plat::TakenFileLock::Try(path, O_RDWR | O_CREAT).heldElsewhere);
  }
  EXPECT_TRUE(plat::TakenFileLock::Try(path, O_RDWR | O_CREAT).lock) << "let go of with the object";

  // Another process holds it until it is killed (flock(1) without a fork:
  // the program that holds it is the one killed, with no child left holding
  // it after).
  std::string error;
  auto holder = plat::Process::Start({"flock", "--no-fork", "-x", path, "sleep", "600"}, {}, &error);
  ASSERT_TRUE(holder) << error;
  EXPECT_TRUE(
      plat::test::Until([&] { return plat::TakenFileLock::Try(path, O_RDWR | O_CREAT).heldElsewhere; }));
  holder->Kill(SIGKILL);
  holder->Wait();
  EXPECT_TRUE(plat::TakenFileLock::Try(path, O_RDWR | O_CREAT).lock);
}

// A process of ours as /proc shows it: among those running, with its parent,
// its command line and the variables it was started with.
TEST(Processes, AChildIsSeenWithItsParentCommandLineAndVariables) {
  plat::ProcessOptions options;
  options.environment = {{"LECTAVO_PROBE_VARIABLE", "a=b c"}, {"LECTAVO_PROBE", "other"}};
  std::string error;
  auto child = plat::Process::Start({"sleep", "600"}, options, &error);
  ASSERT_TRUE(child) << error;
  const std::vector<pid_t> running = plat::RunningProcesses();
  EXPECT_NE(std::find(running.begin(), running.end(), child->pid()), running.end());
  EXPECT_NE(std::find(running.begin(), running.end(), getpid()), running.end());
  EXPECT_EQ(plat::ProcessParent(child->pid()), getpid());
  // The command line may still be the starter's for a moment before the exec.
  EXPECT_TRUE(plat::test::Until([&] { return plat::ProcessCommandLine(child->pid()) == "sleep 600"; }))
      << plat::ProcessCommandLine(child->pid());
  EXPECT_EQ(plat::ProcessVariable(child->pid(), "LECTAVO_PROBE_VARIABLE"), "a=b c");
  EXPECT_EQ(plat::ProcessVariable(child->pid(), "LECTAVO_PROBE"), "other") << "a name is matched whole";
  EXPECT_EQ(plat::ProcessVariable(child->pid(), "LECTAVO_PROBE_VARIABLE_NOT"), std::nullopt);
  child->Kill(SIGKILL);
  child->Wait();
  EXPECT_EQ(plat::ProcessParent(child->pid()), -1) << "reaped: gone from /proc";
  EXPECT_EQ(plat::ProcessCommandLine(child->pid()), "");
  EXPECT_EQ(plat::ProcessVariable(child->pid(), "LECTAVO_PROBE"), std::nullopt);
}

}  // namespace
