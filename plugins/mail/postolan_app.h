// The mail monitor plug-in as the host drives it: what it does on each host
// event, its start-up (configuration read, legacy accounts adopted, actions
// registered, worker started) and shut-down (worker stopped and joined,
// configuration written), its one worker thread (the first-run import
// offer, then the check schedule) and the import run.
//
// The worker is stopped by the quit flag, which also ends every network
// wait at once: it is joined, never killed, so nothing of it runs after the
// configuration is saved or the module is unloaded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plugin.h"
#include "plugins/mail/check_engine.h"
#include "plugins/mail/mail_config.h"
#include "plugins/mail/notifications.h"

namespace postolan {

class SettingsDialogModel;
class ImportDialogModel;

// Events of pluginMain beyond the host's own.
enum MailEvent : int {
  kMailActionCheckNow = 20,
  kMailPopupImport = 99,
  kMailEventNotify = 100,
  kMailFirstPopupEvent = 200,
};
constexpr int kSettingsAction = 3;
// Ctrl+M checks the mail.
constexpr int kCheckNowKey = 'M';
// The worker waits this long before its first work, unless
// POSTOLAN_START_DELAY_MS says otherwise.
constexpr int kStartDelayMs = 10000;
inline constexpr char kStartDelayVariable[] = "POSTOLAN_START_DELAY_MS";

// The dialogs, as the plug-in runs them: each returns true when it ended
// with OK. The module binds the windows; a run without a display has none.
class DialogRunner {
 public:
  virtual ~DialogRunner() = default;
  virtual bool RunSettings(SettingsDialogModel& model) = 0;
  virtual bool RunImport(ImportDialogModel& model) = 0;
};

class PostolanApp {
 public:
  PostolanApp();
  ~PostolanApp();

  // The host's callbacks, as the host wrote them into the exports.
  void SetHost(PluginRegisterActionW registerAction, PluginCommandW command) {
    registerAction_ = registerAction;
    command_ = command;
  }
  void SetDialogs(DialogRunner* dialogs) { dialogs_ = dialogs; }
  void SetLanguage(uint16_t language);
  uint16_t Language() const { return language_.load(); }

  // pluginMain.
  void OnEvent(int pluginNumber, intptr_t param, int event);

  // The host's command for this plug-in; -1 before PLUGIN_INIT.
  int CallHostCommand(int code, void* first, void* second);
  bool ConfigLoaded() const { return configLoaded_.load(); }
  bool Started() const { return running_.load(); }
  CheckEngine& Engine() { return engine_; }
  MailNotifier& Notifier() { return notifier_; }

 private:
  void Init(int pluginNumber);
  void Destroy();
  void OnConfig();
  void OnCheckNow();
  void RunAccountImport();
  void AdoptLegacyAccounts(MailSettings& settings);
  void Worker();
  // True when quit was asked within `ms`.
  bool WaitForQuit(int ms);
  void ShowPopup(const std::u16string& markup);
  std::u16string Text(int id) const;

  PluginRegisterActionW registerAction_ = nullptr;
  PluginCommandW command_ = nullptr;
  DialogRunner* dialogs_ = nullptr;
  std::atomic<int> pluginNumber_{-1};
  std::atomic<uint16_t> language_{1033};
  std::atomic<bool> configLoaded_{false};
  std::unique_ptr<MailConfigStore> store_;
  CheckEngine engine_;
  MailNotifier notifier_;
  std::thread worker_;
  std::mutex quitLock_;
  std::condition_variable quitSignal_;
  bool quit_ = false;
  std::mutex dialogLock_;
  SettingsDialogModel* openSettings_ = nullptr;
  std::atomic<bool> running_{false};
};

}  // namespace postolan
