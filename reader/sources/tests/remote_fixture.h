// The remote control over a real speaking thread. Its voice engine is the
// speech tests' scripted engine (reader/speech/tests/scripted_engine.h), a
// fake that stands in for a voice so that a test decides when a text starts
// and finishes: the queue rules depend on exactly that order, which a real
// voice makes a matter of timing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/testing/scratch.h"
#include "platform/testing/timing.h"
#include "platform/text.h"
#include "reader/core/xml_config.h"
#include "reader/sources/remote_control.h"
#include "reader/speech/thread/speech_thread.h"
#include "scripted_engine.h"
#include "tcp_client.h"

// The process with no descriptor free but one, for as long as the object
// lives: the limit is lowered to a little above the descriptors open now and
// the rest are taken, so the next descriptor made (a test's client) is the
// last. `Release` (or the end of the object) gives them back and restores
// the limit, also when an assertion ends the test early.
class DescriptorShortage {
 public:
  DescriptorShortage() {
    int highest = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(e.path().filename().string()));
    limited_ = getrlimit(RLIMIT_NOFILE, &saved_) == 0;
    rlimit tight = saved_;
    tight.rlim_cur = rlim_t(highest) + 64;
    limited_ = limited_ && setrlimit(RLIMIT_NOFILE, &tight) == 0;
    for (int fd; limited_ && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
    if (!fillers_.empty()) {
      close(fillers_.back());
      fillers_.pop_back();
    }
  }
  ~DescriptorShortage() { Release(); }
  DescriptorShortage(const DescriptorShortage&) = delete;
  DescriptorShortage& operator=(const DescriptorShortage&) = delete;

  // False when the limit could not be lowered (nothing was taken then).
  bool Holds() const { return limited_; }
  void Release() {
    if (limited_) setrlimit(RLIMIT_NOFILE, &saved_);
    limited_ = false;
    for (int fd : fillers_) close(fd);
    fillers_.clear();
  }

 private:
  rlimit saved_{};
  bool limited_ = false;
  std::vector<int> fillers_;
};

// The scripted engine answering parameters as the real engines do: volume
// 0..100 and speed -10..10, anything else accepted without effect.
class RangedScriptedEngine : public FakeScriptedEngine {
 public:
  using FakeScriptedEngine::FakeScriptedEngine;
  int SetParam(int type, int value) override {
    if ((type == kParamVolume && (value < 0 || value > 100)) ||
        (type == kParamSpeed && (value < -10 || value > 10)))
      return -1;
    return FakeScriptedEngine::SetParam(type, value);
  }
};

inline VoiceEngineFactories RangedScriptedEngines(std::shared_ptr<ScriptedEngineState> state) {
  VoiceEngineFactories f;
  f.own = [state](CTTSCallback* sink) { return std::make_unique<RangedScriptedEngine>(sink, state, 2); };
  return f;
}

class RemoteFixture : public ::testing::Test {
 protected:
  RemoteFixture()
      : clock_(std::make_shared<plat::ManualClock>()),
        state_(std::make_shared<ScriptedEngineState>()),
        registry_(RangedScriptedEngines(state_)),
        runtime_("XDG_RUNTIME_DIR", dir_.path()) {
    plat::SetMessageClock(clock_);
    thread_ = std::make_shared<CVTTSThread>(registry_);
    thread_->SetStartParameters(nullptr, 0, 100, 0);
    EXPECT_TRUE(thread_->Start());
    speech_.Set(thread_);
    config_.Create(u"LECTAVO");
  }
  ~RemoteFixture() override {
    server_.reset();
    speech_.Take();
    thread_.reset();
    plat::SetMessageClock(nullptr);
  }

  // The "communication" element; attributes with a negative value are left out.
  void Communication(int socket, int dde, int acceptRemote = 0, const char16_t* service = u"LectavoTest") {
    XmlConfigElement c = config_.GetRoot().GetElement(u"communication", true);
    if (socket >= 0) c.SetInt(u"enableSocket", socket);
    if (dde >= 0) c.SetInt(u"enableDDE", dde);
    c.SetInt(u"socketAcceptRemote", acceptRemote);
    c.SetInt(u"socketPort", 0);
    c.SetString(u"DDEServiceName", service);
  }
  CRemoteControlServer& Server() {
    if (!server_) server_ = std::make_unique<CRemoteControlServer>(&speech_, &config_);
    return *server_;
  }
  // The 8-bit reply of one request, "<null>" for Close.
  std::string Run(const std::u16string& request, int* started) {
    const RemoteReply r = Server().ExecuteRequest(request, started);
    return r.IsNull() ? "<null>" : r.narrow;
  }

  // Waits until the condition holds; false only after the tests' deadline
  // for an event, which only a hang reaches.
  template <class F>
  static bool WaitUntil(F condition) {
    return plat::test::Until(condition);
  }
  // The engine starts the oldest text it was handed; true once the speaking
  // thread counts it as speaking.
  bool EngineStarts() {
    return state_->StartNext() && WaitUntil([this] { return thread_->IsSpeaking(); });
  }
  // The engine finishes the oldest text; true once the speaking thread has
  // taken note.
  bool EngineFinishes() {
    return state_->PlayNext() && WaitUntil([this] { return !thread_->IsSpeaking(); });
  }
  std::vector<std::string> Texts() { return state_->Texts(); }

  plat::test::ScratchFolder dir_;
  std::shared_ptr<plat::ManualClock> clock_;
  std::shared_ptr<ScriptedEngineState> state_;
  VoiceRegistry registry_;
  plat::test::ScopedEnv runtime_;
  std::shared_ptr<CVTTSThread> thread_;
  CSpeechThreadSlot speech_;  // the thread as the host and the server reach it
  XmlConfig config_;
  std::unique_ptr<CRemoteControlServer> server_;
};
