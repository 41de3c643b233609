#include "plugins/skype/speech_queue.h"

namespace callumo {

void SpeechQueue::Append(SpeechItem item) {
  bool arm = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    items_.push_back(std::move(item));
    if (!timerArmed_) arm = timerArmed_ = true;
  }
  if (arm) host_.Timer(kTimerSpeech, kTimerSpeechMs);
}

void SpeechQueue::QueueSpeech(const std::u16string& text) {
  bool empty;
  {
    std::lock_guard<std::mutex> hold(lock_);
    empty = items_.empty() && inFlight_ == 0;
  }
  if (empty && !host_.IsSpeakingPluginText()) {
    host_.Speak(text);
    return;
  }
  Append({text, 0, 1});
}

void SpeechQueue::QueueQuietMode(bool on) {
  if (!host_.IsSpeakingPluginText()) {
    host_.QuietMode(on);
    return;
  }
  Append({std::u16string(), on ? 1 : 0, 2});
}

void SpeechQueue::DrainSpeechQueue() {
  SpeechItem item;
  bool cancel = false;
  {
    std::unique_lock<std::mutex> hold(lock_);
    // The host is asked under the lock so that no producer slips an item
    // past the one being taken.
    if (host_.IsSpeakingPluginText()) return;
    if (items_.empty()) {
      timerArmed_ = false;
      hold.unlock();
      host_.Timer(kTimerSpeech, 0);
      return;
    }
    item = std::move(items_.front());
    items_.pop_front();
    ++inFlight_;
    if (items_.empty()) {
      timerArmed_ = false;
      cancel = true;
    }
  }
  if (cancel) host_.Timer(kTimerSpeech, 0);
  if (item.kind == 2)
    host_.QuietMode(item.value != 0);
  else
    host_.Speak(item.text);
  std::lock_guard<std::mutex> hold(lock_);
  --inFlight_;
}

void SpeechQueue::Clear() {
  bool cancel;
  {
    std::lock_guard<std::mutex> hold(lock_);
    items_.clear();
    cancel = timerArmed_;
    timerArmed_ = false;
  }
  if (cancel) host_.Timer(kTimerSpeech, 0);
}

void SpeechQueue::DropQuietSwitches() {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(items_, [](const SpeechItem& item) { return item.kind == 2; });
}

size_t SpeechQueue::Waiting() const {
  std::lock_guard<std::mutex> hold(lock_);
  return items_.size();
}

int CallRegistry::Find(const std::vector<CallEntry>& list, int32_t id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return int(i);
  return -1;
}

void CallRegistry::AddRinging(int32_t id, const std::u16string& name, bool outgoing) {
  std::lock_guard<std::mutex> hold(lock_);
  ringing_.push_back({name, kRinging, id, outgoing});
}

void CallRegistry::SetState(int32_t id, int32_t state) {
  std::lock_guard<std::mutex> hold(lock_);
  const int r = Find(ringing_, id);
  if (r >= 0) {
    CallEntry entry = ringing_[size_t(r)];
    entry.state = state;
    ringing_.erase(ringing_.begin() + r);
    active_.push_back(std::move(entry));
    return;
  }
  const int a = Find(active_, id);
  if (a >= 0) active_[size_t(a)].state = state;
}

void CallRegistry::Remove(int32_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  const int r = Find(ringing_, id);
  if (r >= 0) {
    ringing_.erase(ringing_.begin() + r);
    cursor_ = 0;
    return;
  }
  const int a = Find(active_, id);
  if (a >= 0) active_.erase(active_.begin() + a);
}

bool CallRegistry::NextRingingName(std::u16string* name) {
  std::lock_guard<std::mutex> hold(lock_);
  // The turn goes round the incoming calls; outgoing ones are passed over.
  for (size_t tried = 0; tried < ringing_.size(); ++tried) {
    if (cursor_ >= ringing_.size()) cursor_ = 0;
    const CallEntry& entry = ringing_[cursor_++];
    if (entry.outgoing) continue;
    *name = entry.name;
    return true;
  }
  return false;
}

bool CallRegistry::HasRinging() const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const CallEntry& e : ringing_)
    if (e.state == kRinging && !e.outgoing) return true;
  return false;
}

bool CallRegistry::HasActive() const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const CallEntry& e : active_)
    if (e.state == kInProgress) return true;
  return false;
}

bool CallRegistry::Empty() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ringing_.empty() && active_.empty();
}

void CallRegistry::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  ringing_.clear();
  active_.clear();
  cursor_ = 0;
}

}  // namespace callumo
