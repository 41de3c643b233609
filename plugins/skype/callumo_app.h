// The messenger plug-in as the host drives it: its state (settings, the
// connection thread, the reconnect timer, the call registry, the speech
// queue, the announcements) and what it does on each host event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "plugin.h"
#include "plugins/skype/announcer.h"
#include "plugins/skype/connection.h"
#include "plugins/skype/event_table.h"
#include "plugins/skype/host_calls.h"
#include "plugins/skype/speech_queue.h"

namespace callumo {

constexpr int kSettingsAction = 3;
// The setting that records that the user was told the messenger is not
// available here (so it is said once, not at every start).
constexpr char16_t kUnavailableToldKey[] = u"unavailableTold";

class CCallumoApp;

// The configuration dialog as the plug-in runs it: true when it ended with OK.
class ConfigDialogRunner {
 public:
  virtual ~ConfigDialogRunner() = default;
  virtual bool Run(CCallumoApp& app, intptr_t parent) = 0;
};

class CCallumoApp {
 public:
  CCallumoApp(HostCalls& host, MessengerClientFactory factory, ForegroundTitle foreground);
  ~CCallumoApp();

  void SetRegisterAction(PluginRegisterActionW registerAction) { registerAction_ = registerAction; }
  void SetDialogs(ConfigDialogRunner* dialogs) { dialogs_ = dialogs; }
  void SetLanguage(uint16_t language) { language_.store(language); }
  uint16_t Language() const { return language_.load(); }

  // pluginMain.
  void OnEvent(int pluginId, intptr_t param, int event);

  HostCalls& Host() { return host_; }
  ConfigStore& Config() { return config_; }
  // Null while the plug-in does not run.
  CSkypeConThread* Connection() { return connection_.get(); }
  SpeechQueue& Queue() { return queue_; }
  CallRegistry& Calls() { return calls_; }
  ReconnectTimer& Reconnect() { return reconnect_; }
  // The rows' defaults in the interface language, saved at once.
  void RestoreDefaultTemplates();
  void SaveSettings();

 private:
  void StartPlugin(int pluginId);
  void StopPlugin();
  // The first time the connection finds no messenger library on this
  // system, a popup says so in plain words; never again afterwards.
  void TellUnavailableOnce();

  HostCalls& host_;
  MessengerClientFactory factory_;
  PluginRegisterActionW registerAction_ = nullptr;
  ConfigDialogRunner* dialogs_ = nullptr;
  std::atomic<uint16_t> language_{1033};
  ConfigStore config_;
  SpeechQueue queue_;
  CallRegistry calls_;
  ReconnectTimer reconnect_;
  std::unique_ptr<CSkypeConThread> connection_;
  CSkypeAnnouncer announcer_;
  bool started_ = false;
  std::atomic<bool> unavailableTold_{false};
};

}  // namespace callumo
