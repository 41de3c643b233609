/*
 * Announcements and quiet-mode switches go straight to the host when nothing holds them back, and
 * otherwise into one deque with the calls' lane in front. A timer tick takes the front item out
 * under lock_ and carries it out after releasing it, counting it in inFlight_ meanwhile.
 * quietLock_ orders the switches themselves and is not held together with lock_. The call registry
 * moves an entry from its ringing list to its active list at the first state change.
 */
#include "plugins/skype/speech_queue.h"

#include <algorithm>
#include <utility>

#include "platform/log.h"
#include "plugins/skype/skype_texts.h"

namespace callumo {

void SpeechQueue::Append(SpeechItem item, Lane lane) {
  size_t dropped = 0, droppedBefore = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Counted before the moves below, which may leave item.text empty.
    chars_ += item.text.size();
    if (lane == Lane::kCalls) {
      // A call's item goes behind the calls already waiting and before the first message: C1 C2 M1
      // with callItems_ 2 becomes C1 C2 C3 M1 with callItems_ 3.
      items_.insert(items_.begin() + std::ptrdiff_t(callItems_), std::move(item));
      ++callItems_;
    } else {
      items_.push_back(std::move(item));
    }
    // Read before Trim adds to the count, so the warning comes with the first loss and not again
    // until a drain or Clear resets the count.
    droppedBefore = dropped_;
    dropped = Trim();
    if (!timerArmed_) {
      timerArmed_ = true;
      // The host's timer is started and cancelled under the lock, so that
      // it follows the queue's changes in their order: a drain's cancel that
      // reached the host after this start would leave the text waiting with
      // no timer. The host only records the timer and never calls back.
      host_.Timer(kTimerSpeech, kTimerSpeechMs);
    }
  }
  if (dropped > 0 && droppedBefore == 0)
    plat::LogWarning(kLog, "the speech queue is full: the oldest waiting announcements are dropped");
}

size_t SpeechQueue::Trim() {
  size_t dropped = 0;
  while (items_.size() > kMaxWaitingItems || chars_ > kMaxWaitingChars) {
    // Merging switches loses no text, so it is tried before a drop. It returns true only when the
    // list got shorter, which keeps this loop from running forever.
    if (items_.size() > kMaxWaitingItems && CollapseSwitches()) continue;
    // The oldest message first; the calls' texts only when no message is left.
    const auto calls = items_.begin() + std::ptrdiff_t(callItems_);
    auto oldest = std::find_if(calls, items_.end(), IsText);
    if (oldest == items_.end()) {
      oldest = std::find_if(items_.begin(), calls, IsText);
      // Switches alone are few: each lane is one run, shrunk to its effect.
      if (oldest == calls) break;
    }
    if (oldest < calls) --callItems_;
    chars_ -= oldest->text.size();
    items_.erase(oldest);
    ++dropped;
  }
  dropped_ += dropped;
  return dropped;
}

// A first pass looks for two neighbouring switches in one lane and leaves the list alone if there
// are none. Otherwise the list is rebuilt: on, off, on becomes on; on, off, off becomes on, off;
// off, off becomes off. chars_ needs no change, as switches carry no text.
bool SpeechQueue::CollapseSwitches() {
  auto adjacent = [this](size_t i) {
    return !IsText(items_[i]) && !IsText(items_[i + 1]) && i + 1 != callItems_;
  };
  bool any = false;
  for (size_t i = 0; i + 1 < items_.size() && !any; ++i) any = adjacent(i);
  if (!any) return false;
  std::deque<SpeechItem> kept;
  size_t keptCalls = 0;
  for (size_t i = 0; i < items_.size();) {
    const bool inCalls = i < callItems_;
    if (IsText(items_[i])) {
      kept.push_back(std::move(items_[i++]));
      keptCalls += inCalls;
      continue;
    }
    // A run of switches, within one lane.
    const size_t laneEnd = inCalls ? callItems_ : items_.size();
    bool anyOn = false, last = false;
    for (; i < laneEnd && !IsText(items_[i]); ++i) {
      last = items_[i].value != 0;
      anyOn = anyOn || last;
    }
    if (anyOn && !last) {
      kept.push_back({std::u16string(), 1, 2});
      keptCalls += inCalls;
    }
    kept.push_back({std::u16string(), last ? 1 : 0, 2});
    keptCalls += inCalls;
  }
  // A pair on, off is rebuilt as itself; if nothing else shrank, false tells Trim to drop a text
  // instead.
  const bool shrank = kept.size() < items_.size();
  items_ = std::move(kept);
  callItems_ = keptCalls;
  return shrank;
}

void SpeechQueue::QueueSpeech(const std::u16string& text, Lane lane) {
  std::u16string cut;
  const std::u16string* said = &text;
  // A text over 1,048,576 units is cut to that length, or to 1,048,575 when the last unit kept
  // would be the first half of a pair.
  if (text.size() > kMaxWaitingChars) {
    size_t keep = kMaxWaitingChars;
    // Not between the halves of a surrogate pair.
    if (text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00) --keep;
    cut = text.substr(0, keep);
    said = &cut;
    plat::LogWarning(kLog, "an announcement of %zu characters is cut to %zu", text.size(), keep);
  }
  bool ahead;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Waiting messages do not hold back a call's text, but an item taken by a drain and not yet
    // handed over holds back both lanes.
    ahead = (lane == Lane::kCalls ? callItems_ == 0 : items_.empty()) && inFlight_ == 0;
  }
  if (ahead && !host_.IsSpeakingPluginText()) {
    host_.Speak(*said);
    return;
  }
  Append({said == &cut ? std::move(cut) : text, 0, 1}, lane);
}

void SpeechQueue::QueueQuietMode(bool on, Lane lane) {
  if (!host_.IsSpeakingPluginText()) {
    SwitchQuiet(on);
    return;
  }
  Append({std::u16string(), on ? 1 : 0, 2}, lane);
}

void SpeechQueue::SwitchQuiet(bool on) {
  std::lock_guard<std::mutex> hold(quietLock_);
  // The condition runs with quietLock_ held, so it must not lead back into SwitchQuiet or
  // EndQuietMode: the mutex is not recursive. Switching off is not subject to it.
  if (on && quietAllowed_ && !quietAllowed_()) {
    plat::LogDebug(kLog, "quiet mode on dropped: no call rings or lasts");
    return;
  }
  host_.QuietMode(on);
}

void SpeechQueue::DrainSpeechQueue() {
  SpeechItem item;
  size_t dropped = 0;
  {
    std::unique_lock<std::mutex> hold(lock_);
    // The host is asked under the lock so that no producer slips an item
    // past the one being taken.
    if (host_.IsSpeakingPluginText()) return;
    // EndQuietMode can empty the list with the timer still armed; this tick then stops it.
    if (items_.empty()) {
      timerArmed_ = false;
      host_.Timer(kTimerSpeech, 0);
      std::swap(dropped, dropped_);
      hold.unlock();
      if (dropped > 0) plat::LogInfo(kLog, "%zu waiting announcements were dropped", dropped);
      return;
    }
    item = std::move(items_.front());
    items_.pop_front();
    if (callItems_ > 0) --callItems_;
    chars_ -= item.text.size();
    ++inFlight_;
    if (items_.empty()) {
      timerArmed_ = false;
      host_.Timer(kTimerSpeech, 0);
      std::swap(dropped, dropped_);
    }
  }
  if (dropped > 0) plat::LogInfo(kLog, "%zu waiting announcements were dropped", dropped);
  if (item.kind == 2)
    SwitchQuiet(item.value != 0);
  else
    host_.Speak(item.text);
  std::lock_guard<std::mutex> hold(lock_);
  --inFlight_;
}

void SpeechQueue::Clear() {
  // inFlight_ stays as it is, because a drain that has already taken its item still counts it down
  // afterwards.
  std::lock_guard<std::mutex> hold(lock_);
  items_.clear();
  callItems_ = 0;
  chars_ = 0;
  dropped_ = 0;
  if (timerArmed_) host_.Timer(kTimerSpeech, 0);
  timerArmed_ = false;
}

void SpeechQueue::EndQuietMode() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::deque<SpeechItem> kept;
    size_t keptCalls = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!IsText(items_[i])) continue;
      keptCalls += i < callItems_;
      kept.push_back(std::move(items_[i]));
    }
    items_ = std::move(kept);
    callItems_ = keptCalls;
  }
  // A switch being carried out ends first; an "on" that has not begun finds
  // quiet mode no longer allowed.
  std::lock_guard<std::mutex> hold(quietLock_);
  if (host_.QuietOn()) host_.QuietMode(false);
}

size_t SpeechQueue::Waiting() const {
  std::lock_guard<std::mutex> hold(lock_);
  return items_.size();
}

size_t SpeechQueue::WaitingChars() const {
  std::lock_guard<std::mutex> hold(lock_);
  return chars_;
}

int CallRegistry::Find(const std::vector<CallEntry>& list, int32_t id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return int(i);
  return -1;
}

bool CallRegistry::AddRinging(int32_t id, const std::u16string& name, bool outgoing) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Both lists are searched before the limit is tested, so a repeated report of a known call is
    // not taken for an overflow.
    if (Find(ringing_, id) >= 0 || Find(active_, id) >= 0) return false;
    if (ringing_.size() + active_.size() < kMaxCalls) {
      ringing_.push_back({name, kRinging, id, outgoing});
      return true;
    }
    // Said once while the registry is full.
    if (std::exchange(full_, true)) return false;
  }
  plat::LogWarning(kLog, "more than %zu calls at once: call %d is not followed", kMaxCalls, int(id));
  return false;
}

// Whatever the new state, a ringing call moves to active_, although HasActive counts only
// kInProgress. An unknown id changes nothing.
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
    full_ = false;
    return;
  }
  const int a = Find(active_, id);
  if (a >= 0) {
    active_.erase(active_.begin() + a);
    full_ = false;
  }
}

// With A and B ringing and cursor_ at 0, successive calls give A, B, A. At most one round is made,
// so a list of outgoing calls alone gives false.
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

size_t CallRegistry::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ringing_.size() + active_.size();
}

void CallRegistry::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  ringing_.clear();
  active_.clear();
  cursor_ = 0;
  full_ = false;
}

}  // namespace callumo
