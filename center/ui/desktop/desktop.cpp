#include "center/ui/desktop/desktop.h"

#include <QApplication>

#include "center/app/framework/locales.h"
#include "center/app/update/server_communicator.h"
#include "center/app/update/service_replies.h"
#include "center/ui/behaviors/behavior.h"
#include "center/ui/forms/application_services.h"
#include "center/ui/forms/main_form.h"
#include "center/ui/resource_manager.h"
#include "center/ui/tray/tray_shell.h"
#include "center/ui/updates/product_updates_form.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/qt_translations.h"

namespace center {

namespace {

// The desktop's resource libraries: Qt's own texts (the buttons of the
// message boxes, such as the quit prompt's) follow the language the
// libraries are selected in, at the start and at every change.
class DesktopResources : public ResourceManager {
 public:
  void selectProfile(const std::u16string& profileName, uint16_t langId) override {
    ResourceManager::selectProfile(profileName, langId);
    std::string code = "en";
    if (const LocaleRegistry* locales = LocaleRegistry::current()) {
      try {
        code = plat::U16ToUtf8(locales->byLangId(language()).language);
      } catch (const std::exception&) {
        // A language the locales do not know: Qt's texts stay English.
      }
    }
    plat::ui::InstallQtTranslations(code);
  }
};

}  // namespace

CenterDesktop::CenterDesktop(std::u16string resourcesFolder) : folder_(std::move(resourcesFolder)) {}

void CenterDesktop::install(ApplicationSetup& setup) {
  // The pages' "file:" addresses reach no further than the resources.
  HTMLayoutSetFileFolder(folder_);
  setup.resourceManager = [folder = folder_]() -> std::unique_ptr<IResourceManager> {
    auto manager = std::make_unique<DesktopResources>();
    manager->scanLibraries(folder, true);
    return manager;
  };
  setup.trayShell = [](IResourceManager& resourceManager, TrayManager& tray) -> std::unique_ptr<ITrayShell> {
    IResourceManager* resources = &resourceManager;
    QtTrayShell::Resources shell;
    shell.translate = [resources](const std::u16string& phrase) { return resources->translate(phrase); };
    shell.neutralModule = [resources] { return resources->neutralModule(); };
    shell.languageModule = [resources] { return resources->languageModule(); };
    return std::make_unique<QtTrayShell>(tray, std::move(shell));
  };
  plat::Registry* registry = setup.registry;
  setup.formFactories = [registry](IWindowServices& services) {
    UIManager::Factories factories;
    // One set of the main window's services for the application's life.
    auto windowServices = std::make_shared<ApplicationMainWindowServices>(
        services, registry ? *registry : plat::Registry::Default());
    IResourceManager* resources = services.resourceManager();
    // Texts the pages' behaviours write come in the interface language, as the pages' own do, for
    // as long as the forms' owner keeps these factories (it goes before the resource manager).
    htmlayout::set_phrase_source(
        [resources](const std::u16string& phrase) { return resources->translate(phrase); });
    const std::shared_ptr<void> phrases(nullptr, [](void*) { htmlayout::set_phrase_source(nullptr); });
    factories.mainForm = [resources, windowServices,
                          phrases](UIManager& manager) -> std::shared_ptr<MainForm> {
      return std::make_shared<RerizadOdizuzMainForm>(manager, *resources, *windowServices);
    };
    factories.updatesForm = [resources, &services](UIManager& manager, std::function<void(bool)> decision) {
      std::shared_ptr<ServerCommunicator> communicator = services.serverCommunicator();
      ProductUpdatesForm::Services form;
      form.source = std::make_shared<CommunicatorUpdatesSource>(
          communicator, [&services] { return services.installedProducts(); });
      form.translate = [resources](const char16_t* phrase) { return resources->translate(phrase); };
      form.languageModule = resources->languageModule();
      form.neutralModule = resources->neutralModule();
      form.offer = [communicator, &services](bool sizes) {
        int mode = 0;
        CheckResult result = CheckResult::None;
        std::shared_ptr<ServiceUpdate> reply;
        communicator->lastCheck(mode, result, reply);
        if (result != CheckResult::UpdatesAvailable || !reply) return std::vector<std::u16string>();
        return UpdatesWindowSteps::OfferLines(*reply, services.installedProducts(), sizes);
      };
      return OpenProductUpdatesForm(manager, std::move(form), std::move(decision));
    };
    return factories;
  };
  setup.runLoop = [] { return QApplication::exec(); };
}

}  // namespace center
