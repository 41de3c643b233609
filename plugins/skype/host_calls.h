// What the plug-in calls of the reader's plug-in host: speech, timers, quiet
// mode, the interface language and the plug-in's own settings in the host's
// store. The module binds the callbacks the host wrote into its exports.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/log.h"
#include "platform/text.h"
#include "plugin.h"

namespace callumo {

class HostCalls {
 public:
  virtual ~HostCalls() = default;
  // ttsCommandW and pluginCommandW for this plug-in; 0 when the host gave none.
  virtual int Tts(int code, void* argument) = 0;
  virtual int Command(int code, void* first, void* second) = 0;
  // True when the host gave a speech callback.
  virtual bool CanSpeak() const = 0;

  // Speech and quiet mode are traced on the "callumo" channel (LECTAVO_LOG),
  // a text as a short excerpt with its control characters escaped.
  int Speak(const std::u16string& text) {
    const int result = Tts(TTS_CMD_SPEAK, const_cast<char16_t*>(text.c_str()));
    if (plat::LogChannelOn("callumo"))
      plat::LogDebug("callumo", "speak \"%s\": %d", plat::LogExcerpt(std::u16string_view(text)).c_str(),
                     result);
    return result;
  }
  bool IsSpeaking() { return Tts(TTS_CMD_IS_SPEAKING, nullptr) != 0; }
  bool IsSpeakingPluginText() { return Tts(TTS_CMD_IS_SPEAKING_PLUGIN_TEXT, nullptr) != 0; }
  void QuietMode(bool on) {
    int32_t state = on ? 1 : 0;
    const int result = Command(PLUGIN_CMD_QUIET_MODE, &state, nullptr);
    quietOn_.store(on);
    plat::LogDebug("callumo", "quiet mode %s: %d", on ? "on" : "off", result);
  }
  // True while the plug-in's last switch put the host into quiet mode.
  bool QuietOn() const { return quietOn_.load(); }
  // Starts (period > 0) or cancels (0) the host timer `id`.
  void Timer(int id, int periodMs) {
    int32_t timer = id, period = periodMs;
    Command(PLUGIN_CMD_TIMER, &timer, &period);
  }
  // The interface language (low 16 bits of the host's answer); 0 without a host.
  uint16_t Language() { return uint16_t(Command(PLUGIN_CMD_GET_LANGUAGE, nullptr, nullptr) & 0xFFFF); }

  bool GetInt(const std::u16string& key, int32_t* value) {
    int32_t v = 0;
    if (Command(PLUGIN_CMD_GET_INT, const_cast<char16_t*>(key.c_str()), &v) != 4) return false;
    *value = v;
    return true;
  }
  void SetInt(const std::u16string& key, int32_t value) {
    Command(PLUGIN_CMD_SET_INT, const_cast<char16_t*>(key.c_str()), &value);
  }
  // The length is asked first, so a text of any length fits.
  bool GetString(const std::u16string& key, std::u16string* value) {
    void* k = const_cast<char16_t*>(key.c_str());
    const int size = Command(PLUGIN_CMD_GET_STRING, k, nullptr);
    if (size <= 0) return false;
    std::u16string buffer(size_t(size), u'\0');
    if (Command(PLUGIN_CMD_GET_STRING, k, buffer.data()) <= 0) return false;
    *value = buffer.c_str();
    return true;
  }
  void SetString(const std::u16string& key, const std::u16string& value) {
    Command(PLUGIN_CMD_SET_STRING, const_cast<char16_t*>(key.c_str()), const_cast<char16_t*>(value.c_str()));
  }

 private:
  std::atomic<bool> quietOn_{false};
};

// The host's callbacks as the exports hold them, with the plug-in's number.
class ExportedHostCalls : public HostCalls {
 public:
  void Bind(PluginTtsCommandW tts, PluginCommandW command) {
    tts_.store(tts);
    command_.store(command);
  }
  void SetPluginId(int id) { id_.store(id); }
  int PluginId() const { return id_.load(); }
  int Tts(int code, void* argument) override {
    const PluginTtsCommandW tts = tts_.load();
    return tts && id_.load() >= 0 ? tts(id_.load(), code, argument) : 0;
  }
  int Command(int code, void* first, void* second) override {
    const PluginCommandW command = command_.load();
    return command && id_.load() >= 0 ? command(id_.load(), code, first, second) : 0;
  }
  bool CanSpeak() const override { return tts_.load() != nullptr; }

 private:
  std::atomic<PluginTtsCommandW> tts_{nullptr};
  std::atomic<PluginCommandW> command_{nullptr};
  std::atomic<int> id_{-1};
};

}  // namespace callumo
