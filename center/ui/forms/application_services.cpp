/*
 * Gives the main window its data and actions by passing requests on to the objects reachable from
 * app_, with the player calls going through registry_ instead. Subsystems are fetched again on
 * each call and tested for null, so a missing one yields a neutral answer or a skipped action. The
 * update methods share the server communicator: commands go to it, and updateState() and
 * downloadTotals() read progress back for display. Nothing is cached here, so callers must ask
 * again to see changes.
 */
#include "center/ui/forms/application_services.h"

#include "center/app/configuration.h"
#include "center/app/framework/locales.h"
#include "center/app/products.h"
#include "center/app/resources.h"
#include "center/app/tray.h"
#include "center/app/update/product_download_manager.h"
#include "center/app/update/server_communicator.h"
#include "center/app/window_services.h"

namespace center {

namespace {
constexpr int kVoiceProductType = 2;
}

// Without a resource manager the phrase itself comes back, so the caller still has text to show.
std::u16string ApplicationMainWindowServices::translate(const std::u16string& phrase) {
  IResourceManager* resources = app_.resourceManager();
  return resources ? resources->translate(phrase) : phrase;
}

void ApplicationMainWindowServices::openLink(const std::u16string& link) { app_.openLink(link); }

// Copies three fields out of each matching product, so the result holds no product pointers. A
// null list gives an empty vector, the same as having no matching product.
std::vector<InstalledVoice> ApplicationMainWindowServices::installedVoices() {
  std::vector<InstalledVoice> voices;
  if (InstalledProductList* list = app_.installedProducts())
    for (const InstalledProduct* product : list->products())
      if (product->type() == kVoiceProductType)
        voices.push_back({product->code(), product->displayName(), product->languageCode()});
  return voices;
}

// The outputs are written only on success; when this returns false, name and version keep whatever
// the caller had in them.
bool ApplicationMainWindowServices::findInstalled(const std::u16string& code, std::u16string& name,
                                                  VersionNumber& version) {
  InstalledProductList* list = app_.installedProducts();
  const InstalledProduct* product = list ? list->findByCode(code) : nullptr;
  if (!product) return false;
  name = product->displayName();
  version = product->version();
  return true;
}

bool ApplicationMainWindowServices::isPlayerInstalled() { return IsPlayerInstalled(registry_); }
void ApplicationMainWindowServices::startPlayer() { StartPlayer(registry_); }

// A missing configuration reads as false, the same as a disabled setting.
bool ApplicationMainWindowServices::autoUpdateChecks() {
  auto configuration = app_.configuration();
  return configuration && configuration->autoUpdateChecksEnabled();
}

void ApplicationMainWindowServices::setAutoUpdateChecks(bool enabled) {
  // The two targets are tested separately, so the communicator still gets the new value when there
  // is no configuration, and the reverse.
  if (auto configuration = app_.configuration()) configuration->setAutoUpdateChecksEnabled(enabled);
  if (auto communicator = app_.serverCommunicator()) communicator->setAutoCheckEnabled(enabled);
}

void ApplicationMainWindowServices::setTrayIconVisible(bool visible) {
  if (ITrayManager* tray = app_.trayManager()) tray->setIconVisible(visible);
}

uint16_t ApplicationMainWindowServices::language() {
  IResourceManager* resources = app_.resourceManager();
  return resources ? resources->language() : 0;
}

// A missing registry and a LocaleException both end as an empty string, so the caller can't tell
// them apart. Other exception types pass through.
std::u16string ApplicationMainWindowServices::localeName(uint16_t langId) {
  try {
    LocaleRegistry* locales = app_.locales();
    return locales ? locales->byLangId(langId).name() : std::u16string();
  } catch (const LocaleException&) {
    return {};
  }
}

// Here 0 stands for failure, whether from a missing registry or a LocaleException; language()
// likewise returns 0 without a resource manager.
uint16_t ApplicationMainWindowServices::localeLangId(const std::u16string& name) {
  try {
    LocaleRegistry* locales = app_.locales();
    return locales ? locales->byName(name).langId() : 0;
  } catch (const LocaleException&) {
    return 0;
  }
}

void ApplicationMainWindowServices::requestLanguage(uint16_t langId) { app_.requestLanguage(langId); }

UpdateSnapshot ApplicationMainWindowServices::updateState() {
  UpdateSnapshot state;
  auto communicator = app_.serverCommunicator();
  // With no communicator the caller gets the snapshot as default-constructed.
  if (!communicator) return state;
  state.install = communicator->installState();
  state.check = communicator->checkState();
  // Needed only to fill the first argument of lastCheck(); its value is not carried into the
  // snapshot.
  int mode = 0;
  communicator->lastCheck(mode, state.result, state.reply);
  state.failure = communicator->lastCheckFailure();
  for (const DownloadProblem& problem : communicator->downloadProblems())
    state.failedDownloads.push_back({problem.label, problem.failure});
  state.failedInstalls = communicator->installFailures();
  return state;
}

// Like the other update commands below, this returns nothing, so a caller isn't told when a
// missing communicator caused the request to be dropped.
void ApplicationMainWindowServices::startCheck(UpdateCheckFeedbackMode mode) {
  if (auto communicator = app_.serverCommunicator()) communicator->startCheck(mode);
}

void ApplicationMainWindowServices::registerOfferedUpdates() {
  if (auto communicator = app_.serverCommunicator()) communicator->registerOfferedUpdates();
}

void ApplicationMainWindowServices::approveUpdates(const std::map<std::u16string, bool>& choices) {
  if (auto communicator = app_.serverCommunicator()) communicator->approveUpdates(choices);
}

void ApplicationMainWindowServices::executeUpdates() {
  if (auto communicator = app_.serverCommunicator()) communicator->executeUpdates();
}

void ApplicationMainWindowServices::retryDownloads() {
  if (auto communicator = app_.serverCommunicator()) communicator->retryDownloads();
}

void ApplicationMainWindowServices::cancelDownloads() {
  if (auto communicator = app_.serverCommunicator()) communicator->cancelDownloads();
}

void ApplicationMainWindowServices::downloadTotals(int64_t& received, int64_t& total) {
  // Zeroing first means a missing communicator or download manager reports 0 of 0 instead of
  // leaving old values in place. Callers computing a percentage must allow for a total of 0.
  received = total = 0;
  if (auto communicator = app_.serverCommunicator())
    if (auto manager = communicator->downloadManager()) manager->totals(received, total);
}

}  // namespace center
