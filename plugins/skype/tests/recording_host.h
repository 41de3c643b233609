// RecordingHost: a fake of the reader's plug-in host callbacks (ttsCommandW
// and pluginCommandW). It replaces the host where a test steers "the host is
// speaking plug-in text" call by call: speech, quiet-mode switches and timers
// go into one ordered log, settings into maps. The real host runs the module
// in the plug-in host tests.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugins/skype/host_calls.h"
#include "plugins/skype/messenger_client.h"

namespace callumo::test {

class RecordingHost : public HostCalls {
 public:
  int Tts(int code, void* argument) override {
    switch (code) {
      case TTS_CMD_SPEAK: {
        const std::u16string text = static_cast<const char16_t*>(argument);
        Append("speak: " + plat::U16ToUtf8(text));
        return text.empty() ? 0 : 1;
      }
      case TTS_CMD_IS_SPEAKING:
        return speaking.load() || speakingPlugin.load();
      case TTS_CMD_IS_SPEAKING_PLUGIN_TEXT:
        return speakingPlugin.load();
      default:
        return 0;
    }
  }
  int Command(int code, void* first, void* second) override {
    if (code == PLUGIN_CMD_TIMER && onTimer)
      onTimer(*static_cast<const int*>(first), second ? *static_cast<const int*>(second) : 0);
    std::lock_guard<std::mutex> hold(lock_);
    switch (code) {
      case PLUGIN_CMD_SET_INT:
        ints[static_cast<const char16_t*>(first)] = *static_cast<const int*>(second);
        return 4;
      case PLUGIN_CMD_GET_INT: {
        const auto it = ints.find(static_cast<const char16_t*>(first));
        if (it == ints.end()) return 0;
        *static_cast<int*>(second) = it->second;
        return 4;
      }
      case PLUGIN_CMD_SET_STRING: {
        const std::u16string text = static_cast<const char16_t*>(second);
        strings[static_cast<const char16_t*>(first)] = text;
        return int(text.size() + 1);
      }
      case PLUGIN_CMD_GET_STRING: {
        const auto it = strings.find(static_cast<const char16_t*>(first));
        if (it == strings.end()) return 0;
        if (second) {
          char16_t* buffer = static_cast<char16_t*>(second);
          it->second.copy(buffer, it->second.size());
          buffer[it->second.size()] = 0;
        }
        return int(it->second.size() + 1);
      }
      case PLUGIN_CMD_TIMER: {
        const int id = *static_cast<const int*>(first);
        const int period = second ? *static_cast<const int*>(second) : 0;
        if (period > 0)
          timers[id] = period;
        else
          timers.erase(id);
        log_.push_back("timer " + std::to_string(id) + (period > 0 ? " " + std::to_string(period) : " off"));
        return 1;
      }
      case PLUGIN_CMD_GET_LANGUAGE:
        return language;
      case PLUGIN_CMD_QUIET_MODE: {
        const bool on = *static_cast<const int*>(first) == 1;
        log_.push_back(on ? "quiet on" : "quiet off");
        quiet = on;
        return 1;
      }
      default:
        return 0;
    }
  }
  bool CanSpeak() const override { return true; }

  // The log without the timer lines, or only the lines that begin with `prefix`.
  std::vector<std::string> Log(const std::string& prefix = "", bool withTimers = false) const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> out;
    for (const std::string& line : log_) {
      if (!withTimers && line.rfind("timer ", 0) == 0) continue;
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> hold(lock_);
    log_.clear();
  }
  bool TimerArmed(int id) const {
    std::lock_guard<std::mutex> hold(lock_);
    return timers.count(id) > 0;
  }
  bool Quiet() const {
    std::lock_guard<std::mutex> hold(lock_);
    return quiet;
  }

  std::atomic<bool> speakingPlugin{false}, speaking{false};
  // Called on the caller's thread as a timer is started or cancelled, before
  // the host takes it: a test steps in between the plug-in's decision and the
  // host's timer.
  std::function<void(int id, int periodMs)> onTimer;
  uint16_t language = 1033;
  std::map<std::u16string, int> ints;
  std::map<std::u16string, std::u16string> strings;
  std::map<int, int> timers;
  bool quiet = false;

 private:
  void Append(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    log_.push_back(line);
  }
  mutable std::mutex lock_;
  std::vector<std::string> log_;
};

// A call of the given id from a contact of the given name, as the client reports it.
inline CallInfo Call(int32_t id, const char16_t* name) { return {id, u"h" + std::u16string(name), name}; }

}  // namespace callumo::test
