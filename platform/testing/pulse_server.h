// Test helpers for audio through a real sound server: a private home for
// everything the sound libraries read or create, and a private PulseAudio
// server started and stopped by the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"

namespace plat::test {

// Everything the sound libraries might read or create under the home folder
// goes to a scratch one.
struct PrivateHome {
  ScratchFolder dir;
  ScopedEnv home{"HOME", dir.path()};
  ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path()};
};

// A private PulseAudio server, started by the test and stopped by its process
// id. Its only output is a pipe sink paced by the system clock; a reader
// thread collects everything the sink emits (silence included) so tests can
// look for the samples they played. Available() is false when the server
// program is not installed (scripts/setup installs it).
class PulseServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/pulseaudio";
  static bool Available() { return access(kProgram, X_OK) == 0; }

  // The sink runs at 16000 Hz, mono, 16 bits, the tests' format, so that
  // what is heard is byte for byte what was written.
  explicit PulseServer(const std::filesystem::path& dir)
      : socket_(dir / "pulse-native"), fifo_(dir / "heard.fifo"), log_(dir / "pulse.log") {
    std::vector<std::string> args = {
        kProgram,
        "--daemonize=no",
        "-n",
        "--exit-idle-time=-1",
        "--disable-shm=yes",
        "--use-pid-file=no",
        "--log-target=stderr",
        "-L",
        "module-pipe-sink file=" + fifo_.string() +
            " format=s16le rate=16000 channels=1 use_system_clock_for_timing=yes",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string()};
    std::vector<std::string> env = {"HOME=" + dir.string(), "XDG_RUNTIME_DIR=" + dir.string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, kProgram, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
  }

  ~PulseServer() { Stop(); }

  // Ends the server (as a crash of the sound server would, for its clients).
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    // The server held the pipe's only write end: the reader sees its end.
    if (reader_.joinable()) reader_.join();
  }

  // Waits until the server takes connections (up to an event's deadline: a
  // server starting beside a busy suite takes long), then starts reading its
  // sink.
  bool WaitReady() {
    bool up = false;
    const auto end = std::chrono::steady_clock::now() + kEventDeadline;
    while (pid_ > 0 && !up && std::chrono::steady_clock::now() < end) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
      up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a separate process starting
    }
    if (!up) return false;
    // The sink created its pipe before the protocol module was loaded.
    const int fd = open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    reader_ = std::thread([this, fd] {
      uint8_t buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex_);
        heard_.insert(heard_.end(), buffer, buffer + n);
        grew_.notify_all();
      }
      close(fd);
    });
    return true;
  }

  // True once the sink has emitted `samples` as one run (within a few seconds).
  bool WaitHeard(const std::vector<uint8_t>& samples) {
    std::unique_lock lock(mutex_);
    return grew_.wait_for(lock, std::chrono::seconds(5), [&] {
      return std::search(heard_.begin(), heard_.end(), samples.begin(), samples.end()) != heard_.end();
    });
  }

  // Everything the sink has emitted so far (16-bit samples, silence included).
  std::vector<uint8_t> Heard() {
    std::lock_guard lock(mutex_);
    return heard_;
  }

  std::string Address() const { return "unix:" + socket_.string(); }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path socket_;
  std::filesystem::path fifo_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable grew_;
  std::vector<uint8_t> heard_;
};

}  // namespace plat::test
