// Two small stores shared by the connection thread and the host's plug-in
// thread. SpeechQueue hands announcements and quiet-mode switches to the
// host one at a time, in the order they were made, only while the host is
// not speaking plug-in text (polled on a 100 ms host timer while items
// wait). CallRegistry keeps the calls that ring and the calls in progress,
// so the ringing can be announced again in turn and quiet mode ends with
// the last call.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/skype/host_calls.h"

namespace callumo {

// Host timers of the plug-in (tick = pluginMain event of the same number).
constexpr int kTimerAttach = 524;
constexpr int kTimerAttachMs = 500;
constexpr int kTimerCall = 525;
constexpr int kTimerCallMs = 10000;
constexpr int kTimerReconnect = 632;
constexpr int kTimerReconnectMs = 3000;
constexpr int kTimerSpeech = 1081;
constexpr int kTimerSpeechMs = 100;

class SpeechQueue {
 public:
  explicit SpeechQueue(HostCalls& host) : host_(host) {}

  // Speaks at once when nothing waits and the host is idle; else queues.
  void QueueSpeech(const std::u16string& text);
  // Switches quiet mode at once when the host is idle (ahead of queued
  // texts); else queues the switch behind them.
  void QueueQuietMode(bool on);
  // The tick of the speech timer: carries out at most one item.
  void DrainSpeechQueue();
  // Drops what waits and stops the timer (the plug-in stops).
  void Clear();
  // Drops the quiet-mode switches that wait (the calls ended at once).
  void DropQuietSwitches();
  size_t Waiting() const;

 private:
  struct SpeechItem {
    std::u16string text;
    int32_t value = 0;
    int32_t kind = 1;  // 1 speak, 2 quiet mode
  };
  void Append(SpeechItem item);

  HostCalls& host_;
  mutable std::mutex lock_;
  std::deque<SpeechItem> items_;
  // An item taken from the list and not yet handed to the host: a new text
  // waits behind it rather than overtake it.
  int inFlight_ = 0;
  bool timerArmed_ = false;
};

class CallRegistry {
 public:
  enum State : int32_t { kRinging = 0, kInProgress = 2 };

  // `outgoing`: a call the user places; it keeps its place in the registry
  // (quiet mode lasts while it does) but is never announced as ringing.
  void AddRinging(int32_t id, const std::u16string& name, bool outgoing = false);
  void SetState(int32_t id, int32_t state);
  void Remove(int32_t id);
  // The next incoming ringing call's name in turn; false when none rings.
  bool NextRingingName(std::u16string* name);
  bool HasRinging() const;  // an incoming call rings
  bool HasActive() const;
  bool Empty() const;
  void Clear();

 private:
  struct CallEntry {
    std::u16string name;
    int32_t state = kRinging;
    int32_t id = 0;
    bool outgoing = false;
  };
  static int Find(const std::vector<CallEntry>& list, int32_t id);

  mutable std::mutex lock_;
  std::vector<CallEntry> ringing_, active_;
  size_t cursor_ = 0;
};

}  // namespace callumo
