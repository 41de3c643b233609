/*
 * Translates host events into work for the check engine, the notifier and the dialogs. Control
 * enters through OnEvent, while one worker thread runs beside it from Init until Destroy joins it.
 * Settings pass from the store to the engine at the start and back to the store at the end. Both
 * sides share the quit flag under quitLock_ and the open settings model under dialogLock_. SetHost
 * has to come before the init event, because without the callbacks no action is registered and
 * each host command returns -1.
 */
#include "plugins/mail/postolan_app.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "plugins/mail/dialog_models.h"
#include "plugins/mail/importers.h"
#include "plugins/mail/legacy_accounts.h"
#include "plugins/mail/mail_texts.h"
#include "reader/sources/plugin_text.h"

namespace postolan {
namespace {

// An unset or empty variable gives the default. Numbers are clamped to 0 through one hour, so "-5"
// starts at once and "9999999" waits 3600000 ms.
int StartDelayMs() {
  const char* text = getenv(kStartDelayVariable);
  if (!text || !*text) return kStartDelayMs;
  const long v = std::strtol(text, nullptr, 10);
  return v < 0 ? 0 : v > 3600000 ? 3600000 : int(v);
}

}  // namespace

// The callbacks capture this object, so it must stay at one address and outlive the worker that
// can call them.
PostolanApp::PostolanApp() : notifier_([this](const std::u16string& markup) { ShowPopup(markup); }) {
  notifier_.SetCloser([this](const std::u16string& name) {
    CallHostCommand(PLUGIN_CMD_CLOSE_POPUPS, const_cast<char16_t*>(name.c_str()), nullptr);
  });
  engine_.SetNotify(
      [this](int code) { notifier_.Handle(code, engine_.Report(), engine_.InformAboutErrors()); });
}

// After Destroy the thread is no longer joinable and nothing happens here. Destroying a joinable
// std::thread would terminate the process. This path does not save the configuration.
PostolanApp::~PostolanApp() {
  // A host that never sent PLUGIN_DESTROY still gets its worker joined.
  if (worker_.joinable()) {
    // The worker can be in either of two waits: the engine's request ends the check schedule, and
    // quit_ ends the start delay.
    engine_.RequestQuit();
    {
      std::lock_guard<std::mutex> hold(quitLock_);
      quit_ = true;
    }
    quitSignal_.notify_all();
    worker_.join();
  }
}

void PostolanApp::SetLanguage(uint16_t language) {
  language_.store(language);
  notifier_.SetLanguage(language);
}

std::u16string PostolanApp::Text(int id) const { return LoadStringForLanguage(id, language_.load()); }

// Callers read a result of zero or less as no answer, so the -1 given without a host needs no
// separate handling.
int PostolanApp::CallHostCommand(int code, void* first, void* second) {
  const int number = pluginNumber_.load();
  if (number < 0 || !command_) return -1;
  return command_(number, code, first, second);
}

void PostolanApp::ShowPopup(const std::u16string& markup) {
  // A popup the host refuses is not asked for again.
  CallHostCommand(PLUGIN_CMD_SHOW_POPUP, const_cast<char16_t*>(markup.c_str()), nullptr);
}

void PostolanApp::OnEvent(int pluginNumber, intptr_t, int event) {
  switch (event) {
    case PLUGIN_INIT:
      Init(pluginNumber);
      return;
    case PLUGIN_DESTROY:
      Destroy();
      return;
    case PLUGIN_CONFIG:
      OnConfig();
      return;
    case kMailActionCheckNow:
      OnCheckNow();
      return;
    case kMailPopupImport:
      if (!configLoaded_.load()) RunAccountImport();
      return;
    // For this event the first argument carries a notification code, not the plug-in's number.
    case kMailEventNotify:
      // The worker's own notifications reach the notifier directly; from
      // outside only the "checking" popup may be asked for.
      if (pluginNumber == kNotifyChecking) notifier_.ShowChecking(!engine_.Accounts().empty());
      return;
    default:
      break;
  }
  // Popup events come in pairs told apart by parity: 204 is a click and 205 a closing.
  if (event >= kMailFirstPopupEvent) {
    if (event % 2 == 0)
      notifier_.OnPopupClick(event);
    else
      notifier_.OnPopupClosed(event);
  }
}

void PostolanApp::Init(int pluginNumber) {
  // The exchange lets one init through until Destroy clears the flag, so a repeated event cannot
  // assign over a running thread, which would terminate the process.
  if (running_.exchange(true)) return;
  // Has to precede the first CallHostCommand, which refuses to work while the number is negative.
  pluginNumber_.store(pluginNumber);
  store_ = std::make_unique<MailConfigStore>();
  MailSettings settings;
  configLoaded_.store(store_->Load(settings));
  const int language = CallHostCommand(PLUGIN_CMD_GET_LANGUAGE, nullptr, nullptr);
  // A failed call leaves the current language in place. This comes before the action names are
  // loaded, since Text reads the language.
  if (language > 0) SetLanguage(static_cast<uint16_t>(language & 0xFFFF));
  // Adoption leaves configLoaded_ false, so the worker still looks for accounts to import.
  if (!configLoaded_.load()) AdoptLegacyAccounts(settings);
  engine_.SetSettings(std::move(settings));
  // A module the system kept loaded keeps its state: a new start begins
  // without the last run's quit.
  engine_.ResetFlags();
  if (registerAction_) {
    const PluginHotKey ctrlM{kCheckNowKey, false, true, false};
    registerAction_(pluginNumber, Text(kStrSettingsAction).c_str(), kSettingsAction, nullptr);
    registerAction_(pluginNumber, Text(kStrCheckAction).c_str(), kMailActionCheckNow, &ctrlM);
  }
  {
    // Must happen before the thread starts: with a leftover true the worker would return from its
    // first wait without checking anything.
    std::lock_guard<std::mutex> hold(quitLock_);
    quit_ = false;
  }
  worker_ = std::thread([this] { Worker(); });
}

void PostolanApp::Destroy() {
  if (!running_.exchange(false)) return;
  engine_.RequestQuit();
  {
    // Setting the flag under the lock keeps the notification from falling between the worker's
    // test of quit_ and its going to sleep, which would leave it waiting out the whole delay.
    std::lock_guard<std::mutex> hold(quitLock_);
    quit_ = true;
  }
  quitSignal_.notify_all();
  // Every wait of the worker ends on the quit flag, so the join is short;
  // the worker is never killed.
  if (worker_.joinable()) worker_.join();
  std::string error;
  if (store_ && !store_->Save(engine_.Settings(), &error))
    plat::LogError(kLog, "the configuration was not saved: %s", error.c_str());
}

bool PostolanApp::WaitForQuit(int ms) {
  std::unique_lock<std::mutex> hold(quitLock_);
  // The predicate makes a quit set before the wait count at once and ignores spurious wake-ups.
  return quitSignal_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return quit_; });
}

void PostolanApp::Worker() {
  if (WaitForQuit(StartDelayMs())) return;
  if (!configLoaded_.load()) {
    // The first run offers the import when any mail client has an account.
    for (const auto& importer : MakeImporters(language_.load())) {
      // The accounts found here only decide whether to ask; RunAccountImport collects them again.
      if (!importer->CollectAccounts().empty()) {
        ShowPopup(notifier_.BuildImportPromptPopup());
        break;
      }
    }
  }
  engine_.RunCheckSchedule();
}

void PostolanApp::OnConfig() {
  if (!dialogs_) {
    plat::LogWarning(kLog, "the settings cannot be shown: no windows here");
    return;
  }
  SettingsDialogModel model(engine_, language_.load());
  model.onImport = [this] { RunAccountImport(); };
  {
    std::lock_guard<std::mutex> hold(dialogLock_);
    openSettings_ = &model;
  }
  // The lock is not held while the dialog runs: its import callback takes dialogLock_ itself and
  // would deadlock. The pointer is cleared before the model leaves scope.
  const bool ok = dialogs_->RunSettings(model);
  {
    std::lock_guard<std::mutex> hold(dialogLock_);
    openSettings_ = nullptr;
  }
  if (ok) engine_.Request(kCheckFlagAccountsChanged);
}

void PostolanApp::OnCheckNow() {
  if (engine_.IsSet(kCheckFlagCheckAll)) return;
  // Shown before the request, so the worker cannot report results ahead of the "checking" popup.
  notifier_.ShowChecking(!engine_.Accounts().empty());
  engine_.Request(kCheckFlagCheckAll);
}

// Chosen accounts go into the settings dialog already open, or else into a new one as pending. An
// import started from that new dialog re-enters here and takes the first way. The flag is set
// first, so even a cancelled import ends the offer.
void PostolanApp::RunAccountImport() {
  configLoaded_.store(true);
  if (!dialogs_) {
    plat::LogWarning(kLog, "the import cannot be shown: no windows here");
    return;
  }
  ImportDialogModel import(language_.load());
  for (const auto& importer : MakeImporters(language_.load())) {
    const std::vector<MailAccount> found = importer->CollectAccounts();
    import.NoteSource(importer->Client(), importer->ReadsRegistry(), found.size());
    import.AddImportedAccounts(found);
  }
  import.Open();
  if (!dialogs_->RunImport(import)) return;
  import.Accept();
  std::vector<MailAccount> chosen = import.Candidates();
  // Ids are taken only after OK, so a cancelled import uses none up.
  for (MailAccount& a : chosen) a.accountID = engine_.TakeAccountId();
  {
    // Held through AddImported so that the dialog's owner cannot clear the pointer and destroy the
    // model meanwhile.
    std::lock_guard<std::mutex> hold(dialogLock_);
    if (openSettings_) {
      openSettings_->AddImported(chosen);
      return;
    }
  }
  SettingsDialogModel settings(engine_, language_.load());
  settings.SetPendingImported(std::move(chosen));
  settings.onImport = [this] { RunAccountImport(); };
  {
    std::lock_guard<std::mutex> hold(dialogLock_);
    openSettings_ = &settings;
  }
  const bool ok = dialogs_->RunSettings(settings);
  {
    std::lock_guard<std::mutex> hold(dialogLock_);
    openSettings_ = nullptr;
  }
  if (ok) engine_.Request(kCheckFlagAccountsChanged);
}

void PostolanApp::AdoptLegacyAccounts(MailSettings& settings) {
  LegacySettingsReader reader;
  reader.readInt = [this](const std::u16string& name, int32_t* value) {
    // A local receives the number, so the caller's value stays untouched when the host has none.
    int v = 0;
    if (CallHostCommand(PLUGIN_CMD_GET_INT, const_cast<char16_t*>(name.c_str()), &v) <= 0) return false;
    *value = v;
    return true;
  };
  reader.readText = [this](const std::u16string& name, std::u16string* value) {
    return ReadPluginText([this](int code, void* a, void* b) { return CallHostCommand(code, a, b); },
                          name.c_str(), value);
  };
  std::vector<MailAccount> found;
  MigrateLegacyAccounts(reader, plat::ProgramPath(), &settings.lastAccountID, &found);
  // Finding nothing leaves the account list as it was.
  if (!found.empty()) settings.accounts = std::move(found);
}

}  // namespace postolan
