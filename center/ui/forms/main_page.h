// What the control center's main window shows and does, over the engine's document of the page
// "RerizadOdizuzForm": the voices panel, the settings panel with its prompts, the updates panel
// with its status line, offer list, totals and download progress, and the table of the page's
// events. The page reads everything it shows from IMainWindowServices each time it is refreshed
// and keeps only the offer list's reply, its row labels and the user's ticks across refreshes.
// Logic only: the window (RerizadOdizuzForm) owns the view, the timers and the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "center/app/framework/version.h"
#include "center/app/update/update_states.h"
#include "platform/htmlayout/htmlayout.h"

namespace center {

class ServiceUpdate;

// The name of the page in the resource libraries.
inline constexpr char16_t kMainPageName[] = u"RerizadOdizuzForm";

// Status icons by number; 0 is none.
enum StatusIcon : int {
  kIconNone = 0,
  kIconOk = 1,
  kIconWarning = 2,
  kIconAbort = 3,
  kIconHourGlass = 4,
  kIconDownload = 5,
  kIconPackage = 6,
};
// The picture name of an icon number, or null for none and numbers out of range.
const char16_t* StatusIconName(int icon);

// Panels by the number selectPanel takes.
enum MainPanel : int { kVoicesPanel = 0, kSettingsPanel = 2, kUpdatesPanel = 3 };

// What the status line's click does.
enum StatusBarAction : int { kStatusBarNothing = 0, kStatusBarCheck = 1, kStatusBarInstall = 2 };

// How long the download progress waits between two updates.
inline constexpr unsigned kProgressIntervalMs = 1000;

// One row of the update-status table.
struct UpdateStatusRow {
  bool changes = false;    // false: the panel stays as it is
  const char16_t* phrase;  // the text's phrase; null: the reply's own error message
  int icon = kIconNone;
  const char16_t* subPanel;  // the sub-panel shown; empty: none
  int action = kStatusBarNothing;
};
// The status line, sub-panel and status-line action for the update client's states.
UpdateStatusRow UpdateStatusFor(InstallState install, CheckState check, CheckResult result);

// Download progress in whole percent; a total of zero or less counts as one byte.
int ProgressPercent(int64_t received, int64_t total);

struct InstalledVoice {
  std::u16string code;
  std::u16string displayName;
  std::u16string languageCode;
};

// An approved download that failed, and why.
struct FailedDownload {
  std::u16string label;
  DownloadFailure failure = DownloadFailure::None;
};

struct UpdateSnapshot {
  InstallState install = InstallState::Idle;
  CheckState check = CheckState::NotStarted;
  CheckResult result = CheckResult::None;
  std::shared_ptr<ServiceUpdate> reply;
  // Why the last check failed, beyond its result.
  CheckFailure failure = CheckFailure::None;
  // The approved downloads whose last attempt failed.
  std::vector<FailedDownload> failedDownloads{};
  // The products whose installers failed in the last installation.
  std::vector<std::u16string> failedInstalls{};
};

// The phrase that tells why a check failed; null for None.
const char16_t* CheckFailurePhrase(CheckFailure failure);

// Everything the main window reads and changes outside its page.
class IMainWindowServices {
 public:
  virtual ~IMainWindowServices() = default;
  virtual std::u16string translate(const std::u16string& phrase) = 0;
  // Opens an http(s) address with the desktop, without waiting.
  virtual void openLink(const std::u16string& link) = 0;

  // Installed voices, in the product list's order.
  virtual std::vector<InstalledVoice> installedVoices() = 0;
  // The installed product of that code: its display name and version.
  virtual bool findInstalled(const std::u16string& code, std::u16string& name, VersionNumber& version) = 0;
  virtual bool isPlayerInstalled() = 0;
  virtual void startPlayer() = 0;

  virtual bool autoUpdateChecks() = 0;
  // Stores the choice and tells the update client.
  virtual void setAutoUpdateChecks(bool enabled) = 0;
  virtual void setTrayIconVisible(bool visible) = 0;

  // The interface language, and the locale names the page's language choice uses. Empty name or
  // LANGID 0: not a known locale.
  virtual uint16_t language() = 0;
  virtual std::u16string localeName(uint16_t langId) = 0;
  virtual uint16_t localeLangId(const std::u16string& name) = 0;
  // Switches the interface language after the current event has been handled.
  virtual void requestLanguage(uint16_t langId) = 0;

  virtual UpdateSnapshot updateState() = 0;
  virtual void startCheck(UpdateCheckFeedbackMode mode) = 0;
  virtual void registerOfferedUpdates() = 0;
  virtual void approveUpdates(const std::map<std::u16string, bool>& choices) = 0;
  virtual void executeUpdates() = 0;
  virtual void downloadTotals(int64_t& received, int64_t& total) = 0;
  // Queues the failed downloads again.
  virtual void retryDownloads() = 0;
  // Withdraws every approval: the downloads stop and their files go.
  virtual void cancelDownloads() = 0;
};

class MainPage {
 public:
  MainPage(HLVIEW view, IMainWindowServices& services);
  ~MainPage();
  MainPage(const MainPage&) = delete;
  MainPage& operator=(const MainPage&) = delete;

  // The window's controls of the page: minimise and close, and the progress timer.
  std::function<void()> minimize;
  std::function<void()> close;
  std::function<void(unsigned ms)> startProgressTimer;
  std::function<void()> stopProgressTimer;

  // Fills the page's texts (elements with "tr" and "tr-title") in the current language; run after
  // each load of the page.
  void translatePage();
  // The page's events (attached to the whole view).
  bool handleEvent(HELEMENT target, BEHAVIOR_EVENT_PARAMS& params);
  // A new load of the page: the prompt is closed and the sub-panel forgotten, then everything is
  // read again and the settings panel shown.
  void onLanguageChanged(const std::function<void()>& reloadPage);

  void refresh();
  void selectPanel(int panel);
  void setStatus(const std::u16string& id, int icon, const std::u16string& text);
  void showPrompt(const std::u16string& boxId);
  void hidePrompt();
  void showSubPanel(const std::u16string& id);
  void refreshPlayerButton();
  void refreshVoices();
  void loadSettings();
  void saveSettings();
  void markUiLanguage();
  void applyUiLanguage();
  void onVoiceStatusClicked();
  void onAutoUpdatesToggled(bool checked);
  void onTrayIconToggled(bool checked);
  void confirmAutoUpdatesOff();
  void confirmTrayIconOff();

  void refreshUpdateStatus();
  void readUpdateSelection(std::map<std::u16string, bool>& selection);
  void restoreUpdateSelection(const std::map<std::u16string, bool>& selection);
  void refreshDownloadTotals();
  void downloadSelectedUpdates();
  void onStatusBarClicked();
  void refreshDownloadProgress();
  // The name the page gives a product: its installed name, or its label.
  std::u16string productName(const std::u16string& label);

  const std::u16string& openPrompt() const { return prompt_; }
  const std::u16string& activeSubPanel() const { return subPanel_; }
  int statusBarAction() const { return statusBarAction_; }
  int voiceStatusAction() const { return voiceAction_; }
  const std::vector<std::u16string>& rowLabels() const { return labels_; }

 private:
  HELEMENT find(const std::u16string& id) const;
  bool checked(const std::u16string& id) const;
  void setChecked(HELEMENT he, bool on);
  // The check box of each row of the offer list, with its label.
  std::vector<std::pair<std::u16string, HELEMENT>> rowBoxes() const;

  HLVIEW view_;
  IMainWindowServices& services_;
  std::u16string prompt_;
  std::u16string subPanel_;
  int voiceAction_ = 0;
  int statusBarAction_ = kStatusBarNothing;
  std::shared_ptr<ServiceUpdate> reply_;
  std::vector<std::u16string> labels_;
};

}  // namespace center
