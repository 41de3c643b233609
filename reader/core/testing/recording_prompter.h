// The reader's tests' prompter: records every box the code under test would
// show the user and answers it as the test says, in place of a real box.
// While it lives it is the installed prompter (SetPrompter); the one before
// it comes back when it goes. Code that is handed a prompter may be handed
// this one as well. Any thread may show prompts.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/text.h"
#include "reader/core/prompter.h"

namespace reader::test {

class RecordingPrompter : public CPrompter {
 public:
  // An answer that stands for each prompt's own default button, as an
  // unattended box would answer.
  static constexpr int kDefaultButton = -1;

  // `answer`: the button every prompt is answered with (see Answer).
  explicit RecordingPrompter(int answer = plat::IDOK) : answer_(answer), previous_(SetPrompter(this)) {}
  ~RecordingPrompter() override { SetPrompter(previous_); }
  RecordingPrompter(const RecordingPrompter&) = delete;
  RecordingPrompter& operator=(const RecordingPrompter&) = delete;

  int Show(const CPrompt& prompt) override {
    // The text as the user would read it, resolved now: the language pack in
    // use may change before the test looks.
    const std::string resolved = plat::U16ToUtf8(PromptText(prompt));
    std::lock_guard<std::mutex> hold(lock_);
    shown_.push_back({prompt, resolved, std::this_thread::get_id()});
    const auto it = answers_.find(prompt.textId);
    const int answer = it != answers_.end() ? it->second : answer_;
    return answer == kDefaultButton ? plat::DefaultButtonOf(prompt.type) : answer;
  }

  // The button for every prompt from now on that has no answer of its own.
  void Answer(int button) {
    std::lock_guard<std::mutex> hold(lock_);
    answer_ = button;
  }
  // The button for the prompts of one language-pack string.
  void Answer(int textId, int button) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[textId] = button;
  }
  // Forgets the prompts shown so far (the answers stay).
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    shown_.clear();
  }

  // The prompts shown, in order.
  std::vector<CPrompt> Shown() const {
    return Each<CPrompt>([](const Record& r) { return r.prompt; });
  }
  // Their language-pack string ids (0 for a prompt with a whole text).
  std::vector<int> Ids() const {
    return Each<int>([](const Record& r) { return r.prompt.textId; });
  }
  // Their own texts in UTF-8: the whole text, or the value put into the string.
  std::vector<std::string> Texts() const {
    return Each<std::string>([](const Record& r) { return plat::U16ToUtf8(r.prompt.text); });
  }
  // Their own captions in UTF-8 (empty where the caption is a string id).
  std::vector<std::string> Captions() const {
    return Each<std::string>([](const Record& r) { return plat::U16ToUtf8(r.prompt.caption); });
  }
  // The threads that showed them: a box belongs to the UI thread, and
  // workers hand their failures to it.
  std::vector<std::thread::id> Threads() const {
    return Each<std::thread::id>([](const Record& r) { return r.thread; });
  }
  // The texts as the user would have read them (PromptText), in UTF-8.
  std::vector<std::string> Resolved() const {
    return Each<std::string>([](const Record& r) { return r.resolved; });
  }

 private:
  struct Record {
    CPrompt prompt;
    std::string resolved;
    std::thread::id thread;
  };

  template <class T, class F>
  std::vector<T> Each(F field) const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<T> out;
    for (const Record& r : shown_) out.push_back(field(r));
    return out;
  }

  mutable std::mutex lock_;
  std::vector<Record> shown_;
  std::map<int, int> answers_;  // string id -> button
  int answer_;
  CPrompter* previous_;
};

}  // namespace reader::test
