// A fake voice engine, in place of the real ones (own voices, espeak-ng,
// Flite) in the speaking thread's tests: real engines report their events as
// their audio plays, so they cannot set up on purpose each order of events
// the thread must handle. This one keeps what it was handed and reports
// events only when the test plays them. A stop reports the done event of the
// item in progress, as the own-voice engine does (or nothing, when told to
// purge silently). Told to, it plays each item out on a thread of its own
// before Speak returns: the engine is then done with the item before its
// caller takes another step, the order a busy machine may give any engine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/text.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/voices/voice_directory.h"

struct ScriptedItem {
  std::string text;  // "silence N" for a pause
  int cookie;
};

class FakeScriptedEngine;

// What the factory's engines share with the test.
struct ScriptedEngineState {
  std::mutex lock;
  std::condition_variable changed;
  FakeScriptedEngine* engine = nullptr;  // the one with a sink, once selected
  std::vector<ScriptedItem> handed;      // everything ever handed over, in order
  std::deque<ScriptedItem> pending;      // handed over, not yet done
  std::vector<std::string> calls;        // "stop", "wait", "select 1", "get param", "speak <text>", ...
  bool startedHead = false;              // the head's start was reported
  bool purgeSilently = false;
  CTTSCallback* sink = nullptr;
  // Something to run once from inside a Stop, after `stopsBeforeHook`
  // other stops.
  std::function<void()> onStop;
  int stopsBeforeHook = 0;
  // How long GetParam takes, and the selected engine's destructor (on the
  // speaking thread, as the thread ends); `destroyed` is set at its end.
  std::atomic<int> paramDelayMs{0};
  std::atomic<int> destroyDelayMs{0};
  // While `holdParams` is set, GetParam and SetParam keep the speaking thread
  // until it is cleared, serving only the messages other threads send that thread:
  // whatever is posted to it waits meanwhile. `paramHeld` says one is held.
  std::atomic<bool> holdParams{false};
  std::atomic<bool> paramHeld{false};
  std::atomic<bool> destroyed{false};
  // The dialogs the engine offers (every voice reports them); ShowDialog
  // notes "dialog <kind>" in `calls`.
  std::atomic<int> dialogMask{0};
  // Every item handed over is played out (start and done) before Speak or
  // SpeakSilence returns.
  std::atomic<bool> playWhileHanding{false};

  size_t Handed() {
    std::lock_guard<std::mutex> hold(lock);
    return handed.size();
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> t;
    for (const ScriptedItem& i : handed) t.push_back(i.text);
    return t;
  }
  std::vector<std::string> CallLog() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
  int Calls(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    int n = 0;
    for (const std::string& c : calls) n += c == what;
    return n;
  }

  // Plays the oldest pending item: its start, the given words (offset,
  // length in the text handed over) and its done, as an engine thread does.
  bool PlayNext(std::vector<std::pair<int, int>> words = {}) {
    ScriptedItem item;
    CTTSCallback* to;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (pending.empty() || !sink) return false;
      item = pending.front();
      pending.pop_front();
      startedHead = false;
      to = sink;
    }
    to->OnSpeechEvent(kSpeechStarted, 0, -1, item.cookie);
    for (auto [offset, length] : words) to->OnSpeechEvent(kSpeechWord, offset, length, item.cookie);
    to->OnSpeechEvent(kSpeechDone, 0, -1, item.cookie);
    return true;
  }
  // Only the start of the oldest pending item.
  bool StartNext() {
    ScriptedItem item;
    CTTSCallback* to;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (pending.empty() || !sink) return false;
      item = pending.front();
      startedHead = true;
      to = sink;
    }
    to->OnSpeechEvent(kSpeechStarted, 0, -1, item.cookie);
    return true;
  }
  // The done of the last item handed over, dropped by a silent purge,
  // reported late from another thread as an engine's own thread may; every
  // stop from now on reports the item it ends at once.
  bool ReportPurgeLate() {
    CTTSCallback* to;
    int cookie;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (handed.empty() || !sink) return false;
      purgeSilently = false;
      to = sink;
      cookie = handed.back().cookie;
    }
    to->OnSpeechEvent(kSpeechDone, 0, -1, cookie);
    return true;
  }
  // The item in progress cannot be heard (what an engine reports when its
  // audio output fails).
  bool Fail(int failure) { return ReportForHead(kSpeechFailed, failure, -1); }
  bool Word(int offset, int length) { return ReportForHead(kSpeechWord, offset, length); }

 private:
  // An event of the oldest pending item, as an engine thread reports it.
  bool ReportForHead(SpeechEventType type, int offset, int length) {
    CTTSCallback* to;
    int cookie;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (pending.empty() || !sink) return false;
      to = sink;
      cookie = pending.front().cookie;
    }
    to->OnSpeechEvent(type, offset, length, cookie);
    return true;
  }
};

class FakeScriptedEngine : public CUniVoice {
 public:
  FakeScriptedEngine(CTTSCallback* sink, std::shared_ptr<ScriptedEngineState> state, int voices)
      : sink_(sink), state_(std::move(state)), voices_(voices) {}
  ~FakeScriptedEngine() override {
    std::unique_lock<std::mutex> hold(state_->lock);
    if (state_->engine != this) return;  // one the voice numbering made to count or describe
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(state_->destroyDelayMs.load()));
    hold.lock();
    state_->engine = nullptr;
    state_->sink = nullptr;
    state_->destroyed.store(true);
  }

  int GetVoiceCount() override { return voices_; }
  int GetVoiceInfo(int index, int* type, char16_t* description, int descriptionSize, char16_t* name,
                   int nameSize, char16_t*, int, int* language, int* dialogMask) override {
    if (index < 0 || index >= voices_) return -1;
    const std::u16string n = u"Scripted " + plat::Utf8ToU16(std::to_string(index));
    for (char16_t* dst : {description, name}) {
      if (!dst) continue;
      const int size = dst == description ? descriptionSize : nameSize;
      int i = 0;
      for (; i < size - 1 && i < int(n.size()); ++i) dst[i] = n[i];
      dst[i] = 0;
    }
    if (type) *type = 0;
    if (language) *language = 0x415;
    if (dialogMask) *dialogMask = state_->dialogMask.load();
    return 0;
  }
  int SelectVoice(int index) override {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->calls.push_back("select " + std::to_string(index));
    if (index < 0 || index >= voices_) return -2;
    if (sink_) {
      state_->engine = this;
      state_->sink = sink_;
    }
    return 0;
  }
  int SpeakSilence(int ms) override { return Hand("silence " + std::to_string(ms), 0); }
  int Speak(const std::u16string* text, int, int cookie) override {
    return Hand(plat::U16ToUtf8(*text), cookie);
  }
  int SilenceToFile(const char16_t*, int) override { return 0; }
  int SpeakToFile(std::u16string, const char16_t*, int, float) override { return 0; }
  int Stop() override {
    std::function<void()> hook;
    int done = -1;
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->calls.push_back("stop");
      if (state_->onStop && state_->stopsBeforeHook-- == 0) {
        hook = std::move(state_->onStop);
        state_->onStop = nullptr;
      }
      if (!state_->pending.empty() && !state_->purgeSilently) {
        done = state_->pending.front().cookie;
      }
      state_->pending.clear();
      state_->startedHead = false;
    }
    if (hook) hook();
    if (done != -1 && sink_) sink_->OnSpeechEvent(kSpeechDone, 0, -1, done);
    state_->changed.notify_all();
    return 0;
  }
  int WaitUntilDone() override {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->calls.push_back("wait");
    return 0;
  }
  int GetDialogMask() override { return state_->dialogMask.load(); }
  int ShowDialog(void*, int kind) override {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->calls.push_back("dialog " + std::to_string(kind));
    return 0;
  }
  int SetParam(int type, int value) override {
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->calls.push_back("param " + std::to_string(type) + " " + std::to_string(value));
    }
    HoldWhileAsked();
    return 0;
  }
  int GetParam(int, int) override {
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->calls.push_back("get param");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(state_->paramDelayMs.load()));
    HoldWhileAsked();
    return 0;
  }
  void HoldWhileAsked() {
    if (state_->holdParams.load()) {
      state_->paramHeld = true;
      // A message number nothing posts: the filter leaves every posted
      // message queued, and sent ones are served on the way.
      constexpr plat::UINT kNothingPostedHere = plat::WM_USER + 0x7001;
      while (state_->holdParams.load()) {
        plat::MSG msg;
        plat::PeekMessage(&msg, nullptr, kNothingPostedHere, kNothingPostedHere, plat::PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      state_->paramHeld = false;
    }
  }

 private:
  int Hand(std::string text, int cookie) {
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      state_->calls.push_back("speak " + text);
      state_->handed.push_back({text, cookie});
      state_->pending.push_back({text, cookie});
    }
    state_->changed.notify_all();
    if (state_->playWhileHanding.load()) std::thread([this] { state_->PlayNext(); }).join();
    return 0;
  }
  CTTSCallback* sink_;
  std::shared_ptr<ScriptedEngineState> state_;
  int voices_;
};

inline VoiceEngineFactories ScriptedEngines(std::shared_ptr<ScriptedEngineState> state, int voices = 2) {
  VoiceEngineFactories f;
  f.own = [state, voices](CTTSCallback* sink) {
    return std::make_unique<FakeScriptedEngine>(sink, state, voices);
  };
  return f;
}
