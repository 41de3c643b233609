// A fake of the running application and its update client for the main window's tests (the
// window is tested without the program): texts come from the real dictionary and locales from the
// real registry of locales; everything else is recorded state. Also makes update replies.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "center/app/framework/exceptions.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/xml_object.h"
#include "center/app/update/service_replies.h"
#include "center/app/update/update_contract.h"
#include "center/ui/forms/main_page.h"
#include "center/ui/resource_manager.h"

namespace center::test {

// Stands in for the program behind MainPage: a test sets the public fields that the page will
// read, and the calls the page makes are counted or appended to lists for the test to compare.
// Nothing reacts by itself, so a started check or an approval leaves `state` as it was until the
// test changes it. Translation and the current language come from the resource manager passed in,
// which has to outlive the fake. The helpers after the class build the update replies that go into
// `state.reply`.
class FakeMainWindowServices : public IMainWindowServices {
 public:
  explicit FakeMainWindowServices(IResourceManager& resources) : resources_(resources) {}
  std::u16string translate(const std::u16string& phrase) override { return resources_.translate(phrase); }
  void openLink(const std::u16string& link) override { links.push_back(link); }
  std::vector<InstalledVoice> installedVoices() override { return voices; }
  bool findInstalled(const std::u16string& code, std::u16string& name, VersionNumber& version) override {
    // An unknown code leaves name and version as the caller passed them.
    const auto it = installed.find(code);
    if (it == installed.end()) return false;
    name = it->second.first;
    version = it->second.second;
    return true;
  }
  bool isPlayerInstalled() override { return player; }
  void startPlayer() override { ++playerStarts; }
  bool autoUpdateChecks() override { return autoChecks; }
  // Writes are counted as well as stored, so a test can tell "not written" from "written with the
  // same value", for instance while a prompt still waits for its answer.
  void setAutoUpdateChecks(bool enabled) override {
    autoChecks = enabled;
    ++autoCheckWrites;
  }
  void setTrayIconVisible(bool visible) override { trayIcon = visible; }
  uint16_t language() override { return resources_.language(); }
  std::u16string localeName(uint16_t langId) override {
    // The registry throws for an unknown locale, while the interface promises an empty name here
    // and LANGID 0 in localeLangId.
    try {
      return locales_.byLangId(langId).name();
    } catch (const LocaleException&) {
      return {};
    }
  }
  uint16_t localeLangId(const std::u16string& name) override {
    try {
      return locales_.byName(name).langId();
    } catch (const LocaleException&) {
      return 0;
    }
  }
  // Only recorded: language() goes on reporting the resource manager's language, so the page sees
  // no switch.
  void requestLanguage(uint16_t langId) override { requested.push_back(langId); }
  UpdateSnapshot updateState() override { return state; }
  void startCheck(UpdateCheckFeedbackMode mode) override { checks.push_back(mode); }
  void registerOfferedUpdates() override { ++registered; }
  void approveUpdates(const std::map<std::u16string, bool>& choices) override { approved.push_back(choices); }
  void executeUpdates() override { ++executed; }
  void downloadTotals(int64_t& r, int64_t& t) override {
    r = received;
    t = total;
  }
  void retryDownloads() override { ++retries; }
  void cancelDownloads() override { ++cancels; }
  int retries = 0;
  int cancels = 0;

  std::vector<std::u16string> links;
  std::vector<InstalledVoice> voices;
  // Installed products by code: display name and version.
  std::map<std::u16string, std::pair<std::u16string, VersionNumber>> installed = {
      {u"LECTAVO", {u"Lectavo <Reader>", VersionNumber{1, 2, 3, 4}}}};
  bool player = false;
  int playerStarts = 0;
  bool autoChecks = true;
  int autoCheckWrites = 0;
  bool trayIcon = true;
  std::vector<uint16_t> requested;
  UpdateSnapshot state;
  std::vector<UpdateCheckFeedbackMode> checks;
  int registered = 0;
  std::vector<std::map<std::u16string, bool>> approved;
  int executed = 0;
  int64_t received = 0;
  int64_t total = 0;

 private:
  IResourceManager& resources_;
  LocaleRegistry locales_;
};

// The readers have to be registered before the document is turned into an object.
inline std::shared_ptr<ServiceUpdate> Reply(const std::string& products, std::vector<int64_t> sizes = {}) {
  RegisterUpdateReaders();
  const std::string text = "<update protocol=\"1.0\"><products>" + products + "</products></update>";
  auto update = ReadXmlObject<ServiceUpdate>(ParseXml(MemoryView(text)), nullptr);
  // Sizes go to products by position and the shorter list ends the loop: three products with
  // {1000, 2000} leave the third as it was read.
  for (size_t i = 0; i < sizes.size() && i < update->products().size(); ++i)
    update->products()[i]->setSize(sizes[i]);
  return update;
}

// Writes no size; a test that needs one gives it to Reply.
inline std::string Prod(const char* label, const char* version) {
  return std::string("<prod label=\"") + label + "\" version=\"" + version + "\" file=\"https://h/" + label +
         "\"/>";
}

}  // namespace center::test
