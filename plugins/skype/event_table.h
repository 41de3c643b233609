// The plug-in's settings: the three switches and the table of 30 events,
// each with its setting key, its template per interface language and
// whether it is announced. The connection thread reads them while the
// configuration dialog may write them, so the current settings are an
// immutable snapshot that a writer replaces whole under a lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/skype/host_calls.h"

namespace callumo {

constexpr int kEventRows = 30;

// Rows of the table by meaning.
enum EventRow : int {
  kRowMessageReceived = 0,
  kRowMessageSent = 1,
  kRowCallRinging = 2,
  kRowContactOnline = 3,
  kRowContactOffline = 4,
  kRowContactAway = 5,
  kRowContactDoNotDisturb = 6,
  kRowContactSkypeOut = 7,
  kRowContactSkypeMe = 8,
  kRowTransferFirst = 9,     // 9..17: new .. failed
  kRowOwnOnline = 18,        // 18..25: own status
  kRowConnectionFirst = 26,  // 26..29: offline, connecting, pausing, online
};

struct SkypeEventRow {
  const char16_t* key;
  int templateId;
  bool defaultOn;
  int descriptionId;
};
extern const std::array<SkypeEventRow, kEventRows> kSkypeEventTable;

struct SkypeSettings {
  uint16_t language = 1033;
  int32_t startClient = 0;  // start_skype
  int32_t awayOnly = 0;     // silentmode
  int32_t shortMode = 1;    // shortmode
};

struct EventRowState {
  std::u16string text;  // the template
  int32_t on = 0;
};

struct SkypeConfig {
  SkypeSettings settings;
  std::array<EventRowState, kEventRows> rows;
};

// Keys in the host's store.
inline constexpr char16_t kKeyStartClient[] = u"start_skype";
inline constexpr char16_t kKeyShortMode[] = u"shortmode";
inline constexpr char16_t kKeyAwayOnly[] = u"silentmode";
// "<row key>_format_<suffix>".
std::u16string TemplateKey(int row, uint16_t language);

// Defaults: the switches' defaults, and every row's default flag and its
// template from the string table in `language`.
SkypeConfig DefaultConfig(uint16_t language);
// The rows' defaults into `config`; the switches are kept.
void RestoreDefaultRows(SkypeConfig& config);

// Reads the settings from the host's store; a missing key takes its default.
SkypeConfig LoadSkypeSettings(HostCalls& host, uint16_t language);
void SaveSkypeSettings(HostCalls& host, const SkypeConfig& config);

// The current settings: readers take a snapshot, writers replace it.
class ConfigStore {
 public:
  ConfigStore() : current_(std::make_shared<const SkypeConfig>(DefaultConfig(1033))) {}
  std::shared_ptr<const SkypeConfig> Get() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
  }
  void Set(SkypeConfig config) {
    auto next = std::make_shared<const SkypeConfig>(std::move(config));
    std::lock_guard<std::mutex> hold(lock_);
    current_ = std::move(next);
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const SkypeConfig> current_;
};

}  // namespace callumo
