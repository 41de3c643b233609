// The control center's application object: it creates and owns every service
// of the program, carries out the start-up action and the actions forwarded
// by later starts, reports the outcome of update checks, runs the GUI
// thread's loop and decides when the process ends.
//
// The process ends by levels: everything that must keep it alive holds a
// token of the TaskTracker (5 for background presence, 7 for an open
// window); the quit level only rises, and the program quits as soon as it is
// at least the highest level still held.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "center/app/configuration.h"
#include "center/app/forms.h"
#include "center/app/framework/invokable.h"
#include "center/app/products.h"
#include "center/app/resources.h"
#include "center/app/task_tracker.h"
#include "center/app/tray.h"
#include "center/app/ui_manager.h"
#include "center/app/update/update_states.h"
#include "center/app/window_services.h"

namespace plat {
class Registry;
}

namespace center {

class ApplicationTargetWindow;
class LocaleRegistry;
class MessageLoop;
class RegistryChangeWatcher;
class ServerCommunicator;
class Timer;
class XmlException;
class XmlObjectReader;

// The application cannot start; the entry point ends with -2.
class ApplicationRunException : public std::exception {
 public:
  const char* what() const noexcept override { return "ApplicationRunException"; }
};

// Tray menu commands.
enum TrayCommand {
  kTrayCheckForUpdates = 117,
  kTrayQuit = 118,
  kTrayStartPlayer = 120,
  kTrayShowMainWindow = 12000,
};

// Timing of the application's own timers.
inline constexpr unsigned kProductRefreshMs = 43200000;  // 12 hours
inline constexpr unsigned kLanguageReloadMs = 150;
// How soon a quit postponed for another instance is tried again.
inline constexpr unsigned kQuitRetryMs = 10;

// Everything the program's drivers (its entry, its tests) reach the
// services through; the windows see only the IWindowServices part.
class IApplicationServices : public IWindowServices {
 public:
  // Null before the application exists and after it is gone.
  static IApplicationServices* instance();

  virtual MessageLoop* messageLoop() = 0;
  virtual TaskTracker* taskTracker() = 0;
  virtual IUIManager* uiManager() = 0;
  // The profile in effect is neither "Kalemo" nor "Ostrel": updates only.
  virtual bool isSecondaryProfile() = 0;
  virtual void setLanguage(uint16_t langId) = 0;
  virtual void refreshProducts() = 0;
  virtual void requestQuit(int level) = 0;

 protected:
  IApplicationServices();
  ~IApplicationServices();
  IApplicationServices(const IApplicationServices&) = delete;
  IApplicationServices& operator=(const IApplicationServices&) = delete;
};

// What the application is built from besides the process itself.
struct ApplicationSetup {
  // The registry store; null: the process's default store.
  plat::Registry* registry = nullptr;
  // The folder of the texts and profiles; empty: "Resources" beside the
  // program file.
  std::string resourcesFolder;
  // Where the update client keeps its contract and downloads, and the
  // launcher; empty: their defaults.
  std::u16string updateWorkFolder;
  std::u16string launcherPath;
  // The tray and the forms where the desktop gives none (no `trayShell`,
  // no `formFactories`), made with the application's task tracker; empty:
  // the headless stand-ins, reporting to stderr. Whoever drives the program
  // without windows makes its own stand-ins here and keeps a pointer to them.
  std::function<std::unique_ptr<ITrayManager>(TaskTracker&)> headlessTray;
  std::function<std::unique_ptr<IUIManager>(TaskTracker&)> headlessForms;
  // The desktop's windows. With `trayShell` the application makes a
  // TrayManager in place of the headless tray and keeps the desktop side
  // made for it (released before the manager); with `formFactories` it
  // makes a UIManager with the factories returned in place of the headless
  // forms. Each is handed only what it uses of the application.
  std::function<std::unique_ptr<ITrayShell>(IResourceManager&, TrayManager&)> trayShell;
  std::function<UIManager::Factories(IWindowServices&)> formFactories;
  // The resource manager of the desktop (the resource libraries of the
  // resources folder); empty: FolderResources, the folder's dictionary alone.
  // Its exceptions end the start.
  std::function<std::unique_ptr<IResourceManager>()> resourceManager;
  // The address of the update service in place of the dictionary's
  // "Links.UpdateService"; empty: the dictionary's.
  std::u16string serviceAddress;
  // Runs the GUI thread's loop (Qt's) in place of the message loop until
  // the quit; returns the exit code.
  std::function<int()> runLoop;
  // Opens a link; empty: the desktop's handler.
  std::function<void(const std::u16string&)> linkOpener;
  // Watch the registry store for language changes by other programs.
  bool watchRegistry = true;
};

class KalemoCenterApplication : public IApplicationServices {
 public:
  explicit KalemoCenterApplication(ApplicationSetup setup = {});
  ~KalemoCenterApplication();

  // Builds everything and runs the action of `commandLine` (the process's
  // own when not given). True: keep running; false: nothing to run for.
  // Throws ApplicationRunException when the command line does not parse or
  // the action's options are invalid.
  bool initialize();
  bool initialize(const std::u16string& commandLine);
  // Lets a waiting second instance in, then runs the loop until the quit.
  int run();

  // The quit test: quits when the quit level reaches the highest level held.
  void checkQuit();
  int quitLevel() const { return quitLevel_; }
  // True once the quit message was posted.
  bool quitPosted() const { return quitPosted_; }
  std::u16string profileName() const { return profileName_; }

  // Carries out the action of the options; true when there is something to
  // keep running for. Option errors propagate as XmlException.
  bool dispatchAction(XmlObjectReader& reader);
  // A forwarded command line: parse errors and option errors are ignored.
  void handleCommandLine(const std::u16string& commandLine);
  // The outcome of a check, shown as the mode of the check asks.
  void onUpdateStateChanged();
  void showUpdates();
  void onTrayCommand(int commandId);
  void onTrayActivated();

  // IWindowServices
  IResourceManager* resourceManager() override { return resources_.get(); }
  LocaleRegistry* locales() override { return locales_.get(); }
  InstalledProductList* installedProducts() override { return products_.get(); }
  std::shared_ptr<ApplicationConfiguration> configuration() override { return configuration_; }
  std::shared_ptr<ServerCommunicator> serverCommunicator() override { return communicator_; }
  ITrayManager* trayManager() override { return tray_.get(); }
  void openLink(const std::u16string& link) override;
  void requestLanguage(uint16_t langId) override;

  // IApplicationServices
  MessageLoop* messageLoop() override { return messageLoop_.get(); }
  TaskTracker* taskTracker() override { return taskTracker_.get(); }
  IUIManager* uiManager() override { return uiManager_.get(); }
  bool isSecondaryProfile() override { return isSecondaryProfile_; }
  void setLanguage(uint16_t langId) override;
  void refreshProducts() override;
  void requestQuit(int level) override;

 private:
  void onServerStateChanged();
  void onRegistryChanged();
  void reloadLanguage();
  void onUpdatesBalloonClicked(bool clicked);
  void onBalloonLinkClicked(bool clicked, const std::u16string& link);
  void showBalloon(const std::u16string& title, const std::u16string& text, BalloonIcon icon);
  std::u16string translate(const char16_t* phrase) const;
  // Reads the texts and selects the profile and language.
  void loadResources(uint16_t langId, const std::u16string& profile);
  // What a refused command line says, in the interface language: why in
  // words, naming the option as it was typed, then the failure's id.
  std::string refusal(const std::u16string& reason, const std::string& id) const;
  std::string refusal(const XmlException& e, const std::u16string& commandLine) const;
  void watchRegistry();

  ApplicationSetup setup_;
  plat::Registry& registry_;
  bool isSecondaryProfile_ = false;
  std::u16string profileName_;
  std::shared_ptr<ApplicationConfiguration> configuration_;
  std::unique_ptr<MessageLoop> messageLoop_;
  std::unique_ptr<LocaleRegistry> locales_;
  std::unique_ptr<IResourceManager> resources_;
  std::unique_ptr<TaskTracker> taskTracker_;
  std::unique_ptr<ITrayManager> tray_;
  std::unique_ptr<ITrayShell> trayShell_;
  // Guards the product list against the update client's reads.
  std::mutex productsLock_;
  std::unique_ptr<InstalledProductList> products_;
  std::shared_ptr<ServerCommunicator> communicator_;
  std::unique_ptr<IUIManager> uiManager_;
  std::unique_ptr<ApplicationTargetWindow> targetWindow_;
  boost::signals2::connection levelDroppedConnection_;
  int quitLevel_ = 0;
  bool quitPosted_ = false;
  // The action the dispatcher carries out, as read or defaulted.
  std::u16string dispatchedAction_;
  std::shared_ptr<TrackedTask> keepAlive_;
  std::unique_ptr<Timer> refreshTimer_;
  std::unique_ptr<RegistryChangeWatcher> watcher_;
  std::unique_ptr<Timer> languageTimer_;
  std::unique_ptr<Timer> quitRetryTimer_;
  // Cuts the queued work of the communicator's slots loose once the
  // application is gone.
  Lifeline lifeline_;
};

// The folder of the program file.
std::string ProgramFolder();

// The program's entry: the single-instance protocol around the application.
// A start while another instance is still starting (or ending) waits for it
// up to half a minute. Returns the exit code: 0, -1 when the protocol fails
// (said in words on stderr), -2 when the application cannot start.
int RunKalemoCenter(ApplicationSetup setup = {});

}  // namespace center
