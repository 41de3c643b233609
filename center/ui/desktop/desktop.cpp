#include "center/ui/desktop/desktop.h"

#include <QApplication>

#include "center/app/update/server_communicator.h"
#include "center/app/update/service_replies.h"
#include "center/ui/desktop/desktop_libraries.h"
#include "center/ui/forms/application_services.h"
#include "center/ui/tray/tray_shell.h"
#include "center/ui/updates/product_updates_form.h"
#include "platform/registry.h"

namespace center {

namespace {

void SelectFor(DesktopLibraries& libraries, IApplicationServices& services) {
  IResourceManager* resources = services.resourceManager();
  libraries.select(resources->profile(), resources->language());
}

}  // namespace

CenterDesktop::CenterDesktop(std::u16string resourcesFolder)
    : libraries_(std::make_unique<DesktopLibraries>(resourcesFolder)) {}

CenterDesktop::~CenterDesktop() = default;

void CenterDesktop::install(ApplicationSetup& setup) {
  DesktopLibraries* libraries = libraries_.get();
  setup.trayShell = [libraries](IApplicationServices& services,
                                TrayManager& tray) -> std::unique_ptr<ITrayShell> {
    QtTrayShell::Resources resources;
    resources.translate = [&services](const std::u16string& phrase) {
      return services.resourceManager()->translate(phrase);
    };
    resources.neutralModule = [libraries, &services] {
      SelectFor(*libraries, services);
      return libraries->neutralModule();
    };
    resources.languageModule = [libraries, &services] {
      SelectFor(*libraries, services);
      return libraries->languageModule();
    };
    return std::make_unique<QtTrayShell>(tray, std::move(resources));
  };
  plat::Registry* registry = setup.registry;
  setup.formFactories = [libraries, registry](IApplicationServices& services) {
    UIManager::Factories factories;
    // One set of the main window's services for the application's life.
    auto windowServices = std::make_shared<ApplicationMainWindowServices>(
        services, registry ? *registry : plat::Registry::Default());
    factories.mainForm = [libraries, windowServices, &services](UIManager& manager) {
      SelectFor(*libraries, services);
      return libraries->makeMainForm(manager, *windowServices);
    };
    factories.updatesForm = [libraries, &services](UIManager& manager, std::function<void(bool)> decision) {
      SelectFor(*libraries, services);
      std::shared_ptr<ServerCommunicator> communicator = services.serverCommunicator();
      ProductUpdatesForm::Services form;
      form.source = std::make_shared<CommunicatorUpdatesSource>(communicator);
      form.translate = [&services](const char16_t* phrase) {
        return services.resourceManager()->translate(phrase);
      };
      form.languageModule = libraries->languageModule();
      form.neutralModule = libraries->neutralModule();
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
