// The one main job of a run folder at a time: an exclusive lock on a file
// there (main-job.lock), let go of by the kernel when the job ends, however it
// ends; the file names the job that holds it. Not inherited by the programs
// the job starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_lock.h"

namespace run {

inline constexpr char kLockFile[] = "main-job.lock";

class RunLock {
 public:
  // Null with the refusal's lines in `refusal` when another job holds it or
  // the file is no plain file.
  static std::optional<RunLock> Take(const std::string& folder, std::vector<std::string>* refusal);

 private:
  explicit RunLock(plat::TakenFileLock lock) : lock_(std::move(lock)) {}
  plat::TakenFileLock lock_;
};

}  // namespace run
