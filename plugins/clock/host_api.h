// The plug-in's one road to the reader: settings kept in the reader's
// configuration, speech, timers, popups, actions and the interface language,
// all as calls of the three callbacks the host wrote into the plug-in's data
// exports. Adds typed reads and writes, per-language and vector keys, the
// table of armed timers and the popup markup.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugin.h"

namespace chronotal {

// Where the host's callbacks are: the plug-in's data exports, read at every
// call (the host writes them before the first event).
struct HostCallbackSlots {
  PluginRegisterActionW* registerAction = nullptr;
  PluginTtsCommandW* ttsCommand = nullptr;
  PluginCommandW* pluginCommand = nullptr;
};

// The longest a host timer is armed for: a later moment is reached by
// re-arming when the timer fires (the host counts milliseconds in 32 bits).
constexpr int64_t kMaxTimerSeconds = 86400;

class HostApiClient {
 public:
  explicit HostApiClient(HostCallbackSlots slots) : slots_(slots) {}

  void SetPluginNumber(int number) { number_ = number; }
  int PluginNumber() const { return number_; }
  // The display name written into every popup's caption.
  void SetDisplayName(std::u16string name) { displayName_ = std::move(name); }

  // False for an empty text (nothing is sent); else whether the host took it.
  bool Speak(const std::u16string& text);

  bool ReadInt(const std::u16string& key, int& out);
  int WriteInt(const std::u16string& key, int value);
  bool ReadBool(const std::u16string& key, bool& out);
  int WriteBool(const std::u16string& key, bool value);
  bool ReadText(const std::u16string& key, std::u16string& out);
  int WriteText(const std::u16string& key, const std::u16string& value);
  // Times: decimal text.
  bool ReadInt64(const std::u16string& key, int64_t& out);
  void WriteInt64(const std::u16string& key, int64_t value);
  // name + "_" + tag; a missing value is written with the default.
  void ReadLanguageText(const std::u16string& tag, const std::u16string& name, std::u16string& out,
                        const std::u16string& defaultValue);
  void WriteLanguageText(const std::u16string& tag, const std::u16string& name, const std::u16string& value);
  bool RemoveSetting(const std::u16string& key);
  uint16_t GetLanguage();

  // Vectors: a count under name + "_size", element i under name + "_e" + i.
  bool ReadTextVector(const std::u16string& name, std::vector<std::u16string>& out);
  bool ReadInt64Vector(const std::u16string& name, std::vector<int64_t>& out);
  bool ReadIntVector(const std::u16string& name, std::vector<int>& out);
  void EraseVectorSetting(const std::u16string& name);

  // Registers the action; a key the host refuses is dropped and the action
  // registered without one. True when the host registered it either way.
  bool RegisterAction(int actionId, const std::u16string& caption, const PluginHotKey* hotKey);

  // Timers of the host: every expiry reaches the plug-in as the event `id`.
  void CancelTimer(int id);
  void ArmTimerSeconds(int id, int64_t seconds);
  void ArmTimerMs(int id, uint32_t milliseconds);
  bool IsTimerArmed(int id);

  // The popup: caption (the display name), title, content, spoken text and
  // the close notice; click ids of -1 are none.
  struct Popup {
    std::u16string title;
    int titleClickId = -1;
    bool titleClosesOnClick = false;
    std::u16string content;
    int contentClickId = -1;
    bool contentClosesOnClick = false;
    std::u16string readText;
    bool replayButton = false;
    int closeId = -1;
    // Stays until the user closes it (PIN pushed="1"): an alarm.
    bool pinned = false;
  };
  std::u16string BuildPopupMarkup(const Popup& popup) const;
  // Builds the markup and hands it to the host; true when a popup was made.
  bool ShowPopup(const Popup& popup);

 private:
  int Command(int code, void* first, void* second);
  void SetTimer(int id, const int* milliseconds);

  HostCallbackSlots slots_;
  int number_ = 0;
  std::u16string displayName_;
  // The timer table is used by the host's thread too (timer 14).
  std::mutex timersLock_;
  std::map<int, bool> timers_;
};

}  // namespace chronotal
