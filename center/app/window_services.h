// The application as the desktop's windows see it: what the form factories
// and the main window's services read and the requests they make, and nothing
// of how the process runs (its loop, its tokens, its quit). The application
// hands its windows' factories this, never itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace center {

class ApplicationConfiguration;
class IResourceManager;
class ITrayManager;
class InstalledProductList;
class LocaleRegistry;
class ServerCommunicator;

class IWindowServices {
 public:
  virtual IResourceManager* resourceManager() = 0;
  virtual LocaleRegistry* locales() = 0;
  virtual InstalledProductList* installedProducts() = 0;
  virtual std::shared_ptr<ApplicationConfiguration> configuration() = 0;
  virtual std::shared_ptr<ServerCommunicator> serverCommunicator() = 0;
  virtual ITrayManager* trayManager() = 0;
  // Opens an http(s) link with the desktop, without waiting for it.
  virtual void openLink(const std::u16string& link) = 0;
  // Switches the interface language once the current event has been handled.
  virtual void requestLanguage(uint16_t langId) = 0;

 protected:
  ~IWindowServices() = default;
};

}  // namespace center
