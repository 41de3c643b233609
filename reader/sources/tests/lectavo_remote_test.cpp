// The shipped client lectavo-remote against services of the test that
// misbehave: one that never answers and one that floods it with advised
// data. The client must end on its own, say why, and print a bounded amount.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/testing/scratch.h"
#include "reader/sources/local_service_protocol.h"

using namespace local_service;
using plat::test::ReadFileBytes;
using plat::test::ScratchFolder;

namespace {

enum class Manner { Silent, Flooding };

// A service on a Unix socket of a private runtime folder, answering one
// client in the given manner until the client goes.
class MisbehavingService {
 public:
  MisbehavingService(const ScratchFolder& runtime, Manner manner) {
    const std::string folder = runtime / (std::string("lectavo/") + kServiceFolder);
    plat::MakeDirs(folder, 0700);
    chmod((runtime / "lectavo").c_str(), 0700);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = folder + "/Odd";
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 4) == 0;
    thread_ = std::thread([this, manner] { Serve(manner); });
  }
  ~MisbehavingService() {
    shutdown(listener_, SHUT_RDWR);
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  bool ok() const { return ok_; }

 private:
  void Serve(Manner manner) {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const std::string frame = EncodeFrame(kAdviseData, FormatPrefix(kFormatText) + "request" + '\0' + "more");
    char buffer[4096];
    while (!stop_) {
      if (manner == Manner::Silent) {
        // Takes what comes and says nothing.
        if (recv(client, buffer, sizeof buffer, MSG_DONTWAIT) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else if (send(client, frame.data(), frame.size(), MSG_NOSIGNAL) <= 0) {
        break;
      }
    }
    close(client);
  }
  int listener_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Outcome {
  int code = -1;
  std::string out, err;
};

Outcome RunClient(const ScratchFolder& runtime, const std::vector<std::string>& args) {
  ScratchFolder files;
  std::string line = "exec '" + std::string(LECTAVO_TOOLS) + "/lectavo-remote' --service Odd";
  for (const std::string& a : args) line += " '" + a + "'";
  line += " >'" + files / "out" + "' 2>'" + files / "err" + "'";
  plat::ProcessOptions options;
  options.environment = {{"XDG_RUNTIME_DIR", runtime.path()}};
  Outcome o;
  auto p = plat::Process::Start({"/bin/sh", "-c", line}, options);
  if (!p) return o;
  const std::optional<int> code = p->Wait(std::chrono::seconds(60));
  if (!code) p->Kill();
  o.code = code.value_or(-1);
  o.out = ReadFileBytes(files / "out");
  o.err = ReadFileBytes(files / "err");
  return o;
}

TEST(LectavoRemote, EndsOnItsOwnWithAServiceThatMisbehaves) {
  struct Row {
    const char* what;
    Manner manner;
    std::vector<std::string> args;
    const char* said;  // names the time-out that ended it, or the cap
  };
  const Row rows[] = {
      {"silent, its own time-out",
       Manner::Silent,
       {"--timeout", "2", "Version"},
       "no answer from the service within 2 s"},
      {"silent, the default time-out", Manner::Silent, {"Version"}, "no answer from the service within 10 s"},
      {"flooding with advised data", Manner::Flooding, {"--advise", "Version"}, "advised data without end"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScratchFolder runtime;
    chmod(runtime.path().c_str(), 0700);
    MisbehavingService service(runtime, r.manner);
    ASSERT_TRUE(service.ok());
    // It ends by itself (a client that waited on would be killed after a
    // minute, with another status), by the reason it names.
    const Outcome o = RunClient(runtime, r.args);
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find(r.said), std::string::npos) << o.err;
    // At most the cap of advised lines (each "advise request: more").
    EXPECT_LE(o.out.size(), 1001 * std::string("advise request: more\n").size());
  }
}

TEST(LectavoRemote, RefusesATimeOutThatIsNoNumberOfSeconds) {
  ScratchFolder runtime;
  chmod(runtime.path().c_str(), 0700);
  for (const char* t : {"0", "-1", "ten", "", "86401"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(RunClient(runtime, {"--timeout", t, "Version"}).code, 2);
  }
}

}  // namespace
