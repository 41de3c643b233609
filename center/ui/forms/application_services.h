// The main window's services over what the application shows its windows: its configuration,
// products, locales, tray and update client.
#pragma once

#include "center/ui/forms/main_page.h"

namespace plat {
class Registry;
}

namespace center {

class IWindowServices;

class ApplicationMainWindowServices : public IMainWindowServices {
 public:
  // `registry` is the store the application reads the player's installation from.
  ApplicationMainWindowServices(IWindowServices& app, plat::Registry& registry)
      : app_(app), registry_(registry) {}

  std::u16string translate(const std::u16string& phrase) override;
  void openLink(const std::u16string& link) override;
  std::vector<InstalledVoice> installedVoices() override;
  bool findInstalled(const std::u16string& code, std::u16string& name, VersionNumber& version) override;
  bool isPlayerInstalled() override;
  void startPlayer() override;
  bool autoUpdateChecks() override;
  void setAutoUpdateChecks(bool enabled) override;
  void setTrayIconVisible(bool visible) override;
  uint16_t language() override;
  std::u16string localeName(uint16_t langId) override;
  uint16_t localeLangId(const std::u16string& name) override;
  void requestLanguage(uint16_t langId) override;
  UpdateSnapshot updateState() override;
  void startCheck(UpdateCheckFeedbackMode mode) override;
  void registerOfferedUpdates() override;
  void approveUpdates(const std::map<std::u16string, bool>& choices) override;
  void executeUpdates() override;
  void downloadTotals(int64_t& received, int64_t& total) override;
  void retryDownloads() override;
  void cancelDownloads() override;

 private:
  IWindowServices& app_;
  plat::Registry& registry_;
};

}  // namespace center
