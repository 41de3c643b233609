// The processes of the system as /proc shows them: who runs, a process's
// parent, command line and environment. Header only: the tests' launcher
// (lectavo-test-home), which links nothing of the platform, walks them too.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The most read of one file of a process's /proc folder.
inline constexpr size_t kMaxProcessFileBytes = size_t(1) << 20;

// The processes running now, by id, in no order.
inline std::vector<pid_t> RunningProcesses() {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    pids.push_back(pid_t(std::stol(name)));
  }
  return pids;
}

// One file of the process's /proc folder ("environ", "cmdline", "stat"), at
// most kMaxProcessFileBytes of it; "" when it cannot be read (the process has
// ended, or is another user's).
inline std::string ProcessFile(pid_t pid, const char* file) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[8192];
  ssize_t got;
  while (text.size() < kMaxProcessFileBytes && (got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, size_t(got));
  ::close(fd);
  if (text.size() > kMaxProcessFileBytes) text.resize(kMaxProcessFileBytes);
  return text;
}

// The value of `name` in the environment the process was started with (or
// set in place since), or nothing when it has none.
inline std::optional<std::string> ProcessVariable(pid_t pid, std::string_view name) {
  const std::string environ = ProcessFile(pid, "environ");
  for (size_t at = 0; at < environ.size();) {
    const size_t end = std::min(environ.find('\0', at), environ.size());
    const std::string_view variable(environ.data() + at, end - at);
    if (variable.size() > name.size() && variable.starts_with(name) && variable[name.size()] == '=')
      return std::string(variable.substr(name.size() + 1));
    at = end + 1;
  }
  return std::nullopt;
}

// The process's command line, its arguments separated by blanks.
inline std::string ProcessCommandLine(pid_t pid) {
  std::string line = ProcessFile(pid, "cmdline");
  while (!line.empty() && line.back() == '\0') line.pop_back();
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

// The process's parent, or -1 when it cannot be read.
inline pid_t ProcessParent(pid_t pid) {
  const std::string stat = ProcessFile(pid, "stat");
  // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return -1;
  return pid_t(parent);
}

}  // namespace plat
