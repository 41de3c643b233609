#include "platform/instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/runtime_dir.h"
#include "platform/testing/log_capture.h"
#include "platform/testing/scratch.h"
#include "platform/tests/msg_test_util.h"

extern char** environ;

using namespace plat;
using plat::test::ElapsedMs;
using plat::test::LoopThread;

namespace {

constexpr DWORD kRecordSize = 66656;  // the reader's command-line record
constexpr UINT_PTR kHandOver = 1000;

// A process of ours, its stdout and stderr read through one pipe.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), COPYDATA_PEER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) Kill();
    close(out_);
  }

  // Output up to the first newline, within timeoutMs.
  std::string ReadLine(int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    while (text_.find('\n') == std::string::npos && ElapsedMs(start) < timeoutMs) ReadSome(50);
    return text_.substr(0, text_.find('\n'));
  }
  // Exit code (all output in output()), or -1 when it had to be killed.
  int Wait(int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (ElapsedMs(start) > timeoutMs) {
        Kill();
        return -1;
      }
      ReadSome(10);
    }
    pid_ = 0;
    while (ReadSome(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  const std::string& output() const { return text_; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    text_.append(buf, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_ = 0;
  int out_ = -1;
  std::string text_;
};

// Every test gets its own runtime folder; the user's real one is never used.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  std::string SocketPath(const std::string& name) { return base_ + "/lectavo/" + name + ".sock"; }

  plat::test::ScratchFolder scratch_;
  std::string base_ = scratch_.path();
  plat::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", base_};
  plat::test::ScopedEnv tmpdir_{"TMPDIR", nullptr};
};

TEST_F(RuntimeFolderTest, IsAPrivateFolderInTheSessionsRuntimeFolder) {
  std::string error;
  auto dir = RuntimeDir(&error);
  ASSERT_TRUE(dir) << error;
  EXPECT_EQ(*dir, base_ + "/lectavo");
  struct stat st {};
  ASSERT_EQ(lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, WithoutASessionFolderAPrivateTemporaryFolderIsUsed) {
  plat::test::ScopedEnv noSession("XDG_RUNTIME_DIR", nullptr);
  plat::test::ScopedEnv tmp("TMPDIR", base_);
  const std::string expected = base_ + "/lectavo-" + std::to_string(geteuid());
  std::string error;
  auto dir = RuntimeDir(&error);
  ASSERT_TRUE(dir) << error;
  EXPECT_EQ(*dir, expected);
  struct stat st {};
  ASSERT_EQ(lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, AFolderOthersCouldReachIsRefused) {
  plat::test::ScopedEnv noSession("XDG_RUNTIME_DIR", nullptr);
  plat::test::ScopedEnv tmp("TMPDIR", base_);
  const std::string dir = base_ + "/lectavo-" + std::to_string(geteuid());
  const std::string elsewhere = base_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* problem;
  };
  const Case cases[] = {
      {"symlink", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0); }, "is a symbolic link"},
      {"open dir",
       [&] {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
       },
       "is open to other users"},
      {"file", [&] { std::fclose(std::fopen(dir.c_str(), "w")); }, "is not a directory"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    c.make();
    std::string error;
    EXPECT_FALSE(RuntimeDir(&error)) << c.what;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.what << ": " << error;
  }
  // A session folder that is set but open to others is an error too.
  ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
  plat::test::ScopedEnv session("XDG_RUNTIME_DIR", base_);
  std::string error;
  EXPECT_FALSE(RuntimeDir(&error));
  EXPECT_NE(error.find("is open to other users"), std::string::npos) << error;
}

TEST_F(RuntimeFolderTest, NamedMutexIsHeldByOneHolderAtATime) {
  auto first = NamedMutex::TryAcquire("ONLY_ONE_KALEMO_HOME");
  ASSERT_TRUE(first.mutex) << first.error;
  auto second = NamedMutex::TryAcquire("ONLY_ONE_KALEMO_HOME");
  EXPECT_FALSE(second.mutex);
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_TRUE(second.error.empty());
  EXPECT_TRUE(NamedMutex::TryAcquire("KalemoCenter-VolatileStateGuardian").mutex) << "names are independent";
  first.mutex.reset();
  EXPECT_TRUE(NamedMutex::TryAcquire("ONLY_ONE_KALEMO_HOME").mutex);
  auto bad = NamedMutex::TryAcquire("../escape");
  EXPECT_FALSE(bad.mutex);
  EXPECT_FALSE(bad.heldElsewhere);
  EXPECT_NE(bad.error.find("invalid instance name"), std::string::npos);
}

TEST_F(RuntimeFolderTest, NamedMutexOfAKilledProcessIsReleased) {
  Child holder({"hold", "Startvane-OneInstanceGuardian"});
  ASSERT_EQ(holder.ReadLine(plat::test::kEventDeadlineMs), "ready") << holder.output();
  EXPECT_TRUE(NamedMutex::TryAcquire("Startvane-OneInstanceGuardian").heldElsewhere);
  holder.Kill();
  EXPECT_TRUE(NamedMutex::TryAcquire("Startvane-OneInstanceGuardian").mutex);
}

// The first instance's window: keeps the last frame and answers with a sum of
// its bytes, so that the sender's reply proves the bytes arrived.
struct Receiver {
  std::atomic<int> frames{0};
  std::atomic<ThreadId> thread{0};
  UINT_PTR dwData = 0;
  std::vector<unsigned char> bytes;

  // WM_USER keeps the window's thread busy until `release` is set, as a
  // program busy with something else (or stopped) would be.
  std::atomic<bool> busy{false};
  Event release{Event::Kind::ManualReset};

  LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) {
      busy = true;
      release.Wait();
      busy = false;
      return 0;
    }
    if (m != WM_COPYDATA) return DefWindowProc(h, m, wp, lp);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    dwData = cds->dwData;
    const auto* p = static_cast<const unsigned char*>(cds->lpData);
    bytes.assign(p, p + cds->cbData);
    thread = CurrentThreadId();
    ++frames;
    LRESULT sum = 0;
    for (unsigned char b : bytes) sum += b;
    return sum;
  }
};

LRESULT PatternSum(size_t size) {
  LRESULT sum = 0;
  for (size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(i * 7 + 3);
  return sum;
}

class HandOverTest : public RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    lock_ = NamedMutex::TryAcquire(kName).mutex;
    ASSERT_TRUE(lock_);
    loop_ = std::make_unique<LoopThread>(
        [this](HWND h, UINT m, WPARAM wp, LPARAM lp) { return receiver_.Proc(h, m, wp, lp); });
  }
  void TearDown() override {
    endpoint_.reset();
    loop_.reset();
    lock_.reset();
    RuntimeFolderTest::TearDown();
  }
  void Publish() {
    std::string error;
    endpoint_ = CopyDataEndpoint::Publish(kName, loop_->hwnd(), kRecordSize, &error);
    ASSERT_TRUE(endpoint_) << error;
  }
  // Sends raw bytes as a foreign client would; returns what came back.
  std::string SendRaw(const std::string& bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath(kName).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    shutdown(fd, SHUT_WR);
    std::string back;
    char buf[64];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) back.append(buf, static_cast<size_t>(n));
    close(fd);
    return back;
  }
  static std::string Header(const char* magic, uint64_t dwData, uint32_t cbData) {
    std::string h(magic, 4);
    for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>(dwData >> (8 * i)));
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(cbData >> (8 * i)));
    return h;
  }

  static constexpr const char* kName = "ONLY_ONE_KALEMO_HOME";
  std::unique_ptr<NamedMutex> lock_;
  Receiver receiver_;
  std::unique_ptr<LoopThread> loop_;
  std::unique_ptr<CopyDataEndpoint> endpoint_;
};

TEST_F(HandOverTest, ASecondProcessHandsItsRecordToTheFirstAndGetsTheReply) {
  Publish();
  struct stat st {};
  ASSERT_EQ(lstat(SocketPath(kName).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Child second({"send", kName, std::to_string(kHandOver), std::to_string(kRecordSize),
                std::to_string(plat::test::kEventDeadlineMs)});
  ASSERT_EQ(second.Wait(plat::test::kEventDeadlineMs), 0) << second.output();
  EXPECT_EQ(second.output(), "reply " + std::to_string(PatternSum(kRecordSize)) + "\n");
  EXPECT_EQ(receiver_.frames.load(), 1);
  EXPECT_EQ(receiver_.thread.load(), loop_->id()) << "delivered on the window's own thread";
  EXPECT_EQ(receiver_.dwData, kHandOver);
  ASSERT_EQ(receiver_.bytes.size(), kRecordSize);
  for (size_t i = 0; i < kRecordSize; ++i) {
    ASSERT_EQ(receiver_.bytes[i], static_cast<unsigned char>(i * 7 + 3)) << "byte " << i;
  }
}

TEST_F(HandOverTest, MalformedFramesAreDroppedAndLoggedAndTheEndpointGoesOn) {
  Publish();
  struct Case {
    const char* what;
    std::string bytes;
    const char* log;
  };
  const Case cases[] = {
      {"foreign protocol", "GET / HTTP/1.0\r\n\r\n", "not a copy-data frame"},
      {"over the cap", Header("LCD1", kHandOver, kRecordSize + 1) + std::string(100, 'x'),
       "dropped a frame of 66657 bytes (at most 66656 accepted)"},
      {"shorter than announced", Header("LCD1", kHandOver, kRecordSize) + std::string(100, 'x'),
       "shorter than its announced 66656 bytes"},
      {"longer than announced", Header("LCD1", kHandOver, 4) + "abcdefgh",
       "longer than its announced 4 bytes"},
      {"truncated header", "LCD1\x01", "incomplete frame header"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    std::string back = SendRaw(c.bytes);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(back, "") << c.what << ": a dropped frame gets no answer";
    EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
  }
  EXPECT_EQ(receiver_.frames.load(), 0);
  // A well-formed frame is still served.
  LRESULT reply = 0;
  std::string error;
  ASSERT_TRUE(SendCopyData(kName, 7, "abc", 3, plat::test::kEventDeadlineMs, &reply, &error)) << error;
  EXPECT_EQ(reply, 'a' + 'b' + 'c');
  EXPECT_EQ(endpoint_->delivered(), 1);
}

TEST_F(HandOverTest, SilentAndStallingClientsHoldUpNoHandOver) {
  Publish();
  // 200 clients connect and say nothing; one more sends half a header and
  // stalls. The endpoint serves them side by side, so a real hand-over from
  // a second process goes through at once.
  auto connectRaw = [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath(kName).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    return fd;
  };
  ::testing::internal::CaptureStderr();
  std::vector<int> silent;
  for (int i = 0; i < 200; ++i) silent.push_back(connectRaw());
  const int stalling = connectRaw();
  ASSERT_EQ(send(stalling, "LCD1", 4, MSG_NOSIGNAL), 4);

  // The sender waits for its reply as long as any test waits for an event;
  // an endpoint that served its waiting connections one after another would
  // hold it up for their deadlines in turn, minutes.
  Child second({"send", kName, std::to_string(kHandOver), std::to_string(kRecordSize),
                std::to_string(plat::test::kEventDeadlineMs)});
  ASSERT_EQ(second.Wait(plat::test::kEventDeadlineMs), 0) << second.output();
  EXPECT_EQ(second.output(), "reply " + std::to_string(PatternSum(kRecordSize)) + "\n");
  EXPECT_EQ(receiver_.frames.load(), 1);

  // Past the limit of waiting connections the oldest went at once; the
  // others, and the stalling one, end at their deadline, unanswered.
  auto closedWithin = [](int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return poll(&p, 1, ms) == 1 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  };
  EXPECT_TRUE(closedWithin(silent.front(), 100)) << "the oldest silent client is dropped for room";
  EXPECT_TRUE(closedWithin(silent.back(), plat::test::kEventDeadlineMs))
      << "a silent client is dropped at its deadline";
  EXPECT_TRUE(closedWithin(stalling, plat::test::kEventDeadlineMs));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("the oldest is dropped"), std::string::npos) << log;
  EXPECT_NE(log.find("dropped an incomplete frame header"), std::string::npos) << log;
  for (int fd : silent) close(fd);
  close(stalling);
}

TEST_F(HandOverTest, AnEndpointLeftByAKilledProcessIsReportedAndReplaced) {
  std::filesystem::create_directories(base_ + "/lectavo");
  Child dead({"listen", SocketPath(kName)});
  ASSERT_EQ(dead.ReadLine(plat::test::kEventDeadlineMs), "ready") << dead.output();
  dead.Kill();
  ASSERT_TRUE(std::filesystem::exists(SocketPath(kName))) << "the killed process leaves its socket";

  LRESULT reply = 0;
  std::string error;
  // Told at once: a sender that waited for its time to run out would be told
  // that nobody answered.
  EXPECT_FALSE(SendCopyData(kName, kHandOver, "x", 1, 5000, &reply, &error));
  EXPECT_NE(error.find("was left by an instance that has ended"), std::string::npos) << error;

  ::testing::internal::CaptureStderr();
  Publish();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("replaced the endpoint left by an ended instance"), std::string::npos) << log;
  ASSERT_TRUE(SendCopyData(kName, kHandOver, "x", 1, plat::test::kEventDeadlineMs, &reply, &error)) << error;
  EXPECT_EQ(reply, 'x');
}

TEST_F(HandOverTest, AnEndpointThatNeverAnswersTimesOut) {
  std::filesystem::create_directories(base_ + "/lectavo");
  Child hung({"listen", SocketPath(kName)});
  ASSERT_EQ(hung.ReadLine(plat::test::kEventDeadlineMs), "ready") << hung.output();
  LRESULT reply = 0;
  std::string error;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendCopyData(kName, kHandOver, "x", 1, 200, &reply, &error));
  EXPECT_GE(ElapsedMs(start), 200);
  EXPECT_NE(error.find("did not answer within 200 ms"), std::string::npos) << error;
}

// A sender that gave up waiting (and was told that its hand-over failed)
// while the first instance was busy: its frame is dropped with a log line,
// never handed to the window later, so that the retry the user makes is
// carried out once, not twice. Two senders: a second process that times out,
// and a client that sends a whole frame and closes at once.
class HostileHandOver : public HandOverTest {};

TEST_F(HostileHandOver, AFrameWhoseSenderGaveUpIsDroppedAndTheRetryCarriedOutOnce) {
  Publish();
  struct Case {
    const char* sender;
    std::function<void()> giveUp;
  };
  const Case cases[] = {
      {"a second process that timed out",
       [] {
         Child impatient({"send", kName, std::to_string(kHandOver), "16", "300"});
         EXPECT_EQ(impatient.Wait(plat::test::kEventDeadlineMs), 1) << impatient.output();
         EXPECT_NE(impatient.output().find("did not answer within 300 ms"), std::string::npos)
             << impatient.output();
       }},
      {"a client that closed after its frame",
       [this] {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath(kName).c_str());
         EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         const std::string frame = Header("LCD1", kHandOver, 3) + "abc";
         EXPECT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
         close(fd);
       }},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    plat::test::LogCapture log;
    receiver_.release.Reset();
    ASSERT_TRUE(PostMessage(loop_->hwnd(), WM_USER, 0, 0));
    ASSERT_TRUE(plat::test::Until([&] { return receiver_.busy.load(); }));
    c.giveUp();
    const std::string dropped =
        "copy data: " + SocketPath(kName) + ": the sender gave up before the frame was taken; frame dropped";
    // Dropped while the window is still busy: it never sees the frame.
    EXPECT_TRUE(plat::test::Until([&] { return log.Lines(dropped).size() == 1; })) << log.Text();
    receiver_.release.Set();

    Child retry(
        {"send", kName, std::to_string(kHandOver), "16", std::to_string(plat::test::kEventDeadlineMs)});
    ASSERT_EQ(retry.Wait(plat::test::kEventDeadlineMs), 0) << retry.output();
    EXPECT_EQ(retry.output(), "reply " + std::to_string(PatternSum(16)) + "\n");
    ++expected;
    EXPECT_EQ(receiver_.frames.load(), expected) << "the frame given up was carried out too";
    EXPECT_EQ(endpoint_->delivered(), expected);
    EXPECT_EQ(receiver_.bytes.size(), 16u) << "the last frame the window saw is the retry";
  }
}

TEST_F(HandOverTest, WithoutAFirstInstanceTheSenderIsToldSo) {
  LRESULT reply = 0;
  std::string error;
  EXPECT_FALSE(SendCopyData(kName, kHandOver, "x", 1, 1000, &reply, &error));
  EXPECT_EQ(error, "no running instance publishes \"ONLY_ONE_KALEMO_HOME\"");
}

TEST_F(HandOverTest, FramesFromAnotherUserAreDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Publish();
  // Let another user reach the socket, so that only the peer check stands
  // in its way.
  ASSERT_EQ(chmod(base_.c_str(), 0711), 0);
  ASSERT_EQ(chmod((base_ + "/lectavo").c_str(), 0711), 0);
  ASSERT_EQ(chmod(SocketPath(kName).c_str(), 0666), 0);
  const std::string path = SocketPath(kName);
  const std::string frame = Header("LCD1", kHandOver, 1) + "x";
  ::testing::internal::CaptureStderr();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls in the child of a threaded process.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
    // The endpoint may hang up before the frame is even written.
    [[maybe_unused]] ssize_t n = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char c;
    _exit(recv(fd, &c, 1, 0) <= 0 ? 0 : 6);  // closed without an answer
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(log.find("dropped a frame from user 65534"), std::string::npos) << log;
  EXPECT_EQ(receiver_.frames.load(), 0);
}

TEST_F(RuntimeFolderTest, WithdrawingAnEndpointOnTheTargetThreadWhileAFrameWaitsDoesNotDeadlock) {
  // The window lives on this thread, which does not pump while the frame
  // arrives: the endpoint's thread blocks sending to it.
  Receiver receiver;
  MsgWindow window([&](HWND h, UINT m, WPARAM wp, LPARAM lp) { return receiver.Proc(h, m, wp, lp); });
  std::string error;
  auto endpoint = CopyDataEndpoint::Publish("KalemoCenter", window.hwnd(), 1024, &error);
  ASSERT_TRUE(endpoint) << error;
  std::atomic<bool> sent{false};
  LRESULT reply = 0;
  // The endpoint's send to the window wakes this thread's queue.
  const int wake = GetQueueWakeFd();
  ASSERT_GE(wake, 0);
  uint64_t drained;
  while (read(wake, &drained, sizeof drained) > 0) {
  }
  std::thread sender([&] {
    sent = SendCopyData("KalemoCenter", 1001, "hi", 2, plat::test::kEventDeadlineMs, &reply, &error);
  });
  pollfd arrived{wake, POLLIN, 0};
  EXPECT_EQ(poll(&arrived, 1, plat::test::kEventDeadlineMs), 1) << "the frame waits for this thread";
  endpoint.reset();
  sender.join();
  EXPECT_TRUE(sent.load()) << error;
  EXPECT_EQ(reply, 'h' + 'i');
  EXPECT_EQ(receiver.frames.load(), 1);
}

}  // namespace
