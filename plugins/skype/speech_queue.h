// Two small stores shared by the connection thread and the host's plug-in
// thread. SpeechQueue hands announcements and quiet-mode switches to the
// host one at a time, in the order they were made (the calls' ahead of the
// messages'), only while the host is not speaking plug-in text (polled on a
// 100 ms host timer while items wait); what waits is bounded. CallRegistry
// keeps the calls that ring and the calls in progress, one entry per call,
// so the ringing can be announced again in turn and quiet mode ends with
// the last call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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

// What may wait in the speech queue. A flood of messages keeps the newest:
// over either bound the oldest waiting texts are dropped (a line in the log
// says so), and a run of quiet-mode switches between two texts shrinks to
// its effect. One announcement is cut to kMaxWaitingChars.
constexpr size_t kMaxWaitingItems = 64;
constexpr size_t kMaxWaitingChars = size_t{1} << 20;  // UTF-16 units of text, 2 MiB

class SpeechQueue {
 public:
  // The calls' lane goes ahead of the ordinary one: however many messages
  // wait, a ringing call is announced next.
  enum class Lane { kMessages, kCalls };

  explicit SpeechQueue(HostCalls& host) : host_(host) {}

  // Speaks at once when nothing waits in the lane or ahead of it and the
  // host is idle; else queues.
  void QueueSpeech(const std::u16string& text, Lane lane = Lane::kMessages);
  // Switches quiet mode at once when the host is idle (ahead of queued
  // texts); else queues the switch behind the lane's texts.
  void QueueQuietMode(bool on, Lane lane = Lane::kMessages);
  // The tick of the speech timer: carries out at most one item.
  void DrainSpeechQueue();
  // Drops what waits and stops the timer (the plug-in stops).
  void Clear();
  // Quiet mode is switched on only while `condition` holds (a call rings or
  // lasts), checked as the switch is carried out. Set before the queue is used.
  void AllowQuietWhile(std::function<bool()> condition) { quietAllowed_ = std::move(condition); }
  // The calls ended at once: the waiting quiet-mode switches are dropped and
  // quiet mode is left when the plug-in's last switch put the host into it,
  // after a switch being carried out meanwhile.
  void EndQuietMode();
  size_t Waiting() const;
  size_t WaitingChars() const;

 private:
  struct SpeechItem {
    std::u16string text;
    int32_t value = 0;
    int32_t kind = 1;  // 1 speak, 2 quiet mode
  };
  static bool IsText(const SpeechItem& item) { return item.kind == 1; }
  void Append(SpeechItem item, Lane lane);
  // Keeps what waits within the bounds (the lock held); the number of texts dropped.
  size_t Trim();
  // Each run of switches in a lane becomes its effect: "on" when it ends on,
  // "on, off" when it holds an "on" and ends off, else "off". True when
  // the queue shrank.
  bool CollapseSwitches();
  // Carries a switch out; an "on" only while quiet mode is allowed.
  void SwitchQuiet(bool on);

  HostCalls& host_;
  mutable std::mutex lock_;
  // The calls' lane is the first `callItems_` items.
  std::deque<SpeechItem> items_;
  size_t callItems_ = 0;
  size_t chars_ = 0;  // text waiting, in UTF-16 units
  // An item taken from the list and not yet handed to the host: a new text
  // waits behind it rather than overtake it.
  int inFlight_ = 0;
  // The host's speech timer runs: started and cancelled under the lock.
  bool timerArmed_ = false;
  size_t dropped_ = 0;  // texts dropped since the queue was last empty
  std::function<bool()> quietAllowed_;
  // Held while a quiet-mode switch is carried out, so that leaving quiet
  // mode waits for a switch on its way.
  std::mutex quietLock_;
};

// More calls than this at once are not followed (a client that reports
// thousands is broken): no announcement, no quiet mode for them.
constexpr size_t kMaxCalls = 32;

class CallRegistry {
 public:
  enum State : int32_t { kRinging = 0, kInProgress = 2 };

  // `outgoing`: a call the user places; it keeps its place in the registry
  // (quiet mode lasts while it does) but is never announced as ringing.
  // One entry per call: false, and nothing added, for a call already known
  // (ringing or in progress) or when kMaxCalls are followed.
  bool AddRinging(int32_t id, const std::u16string& name, bool outgoing = false);
  void SetState(int32_t id, int32_t state);
  void Remove(int32_t id);
  // The next incoming ringing call's name in turn; false when none rings.
  bool NextRingingName(std::u16string* name);
  bool HasRinging() const;  // an incoming call rings
  bool HasActive() const;
  bool Empty() const;
  size_t Count() const;  // calls followed, ringing or in progress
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
  bool full_ = false;  // a call was refused since the registry was last below kMaxCalls
};

}  // namespace callumo
