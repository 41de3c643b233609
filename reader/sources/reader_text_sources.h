// The text sources as the reader runs them: the plug-in host with its menu,
// the remote control (TCP and the local service), the update check, popups
// handed to the main dialog and the end of the tips of the day, started and
// stopped by the main dialog at its places (CTextSources). The popups
// themselves, news and the clipboard monitor belong to the reader's windows.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "reader/sources/plugin_manager.h"
#include "reader/sources/plugin_menu.h"
#include "reader/sources/remote_control.h"
#include "reader/sources/text_sources.h"
#include "reader/sources/update_check.h"

class CReaderTextSources : public CTextSources {
 public:
  explicit CReaderTextSources(std::string programDir);
  ~CReaderTextSources() override;

  void SetReaderShortcuts(std::vector<AccelKey> keys) override;
  // The plug-in host's windows, where the program has a display: the
  // closing dialog, and the toolkit's events served while plug-ins end.
  void SetPluginWindows(std::function<void(CClosingPluginsModel&)> closingDialog,
                        std::function<bool()> serveEvents);
  void LoadPlugins(const TextSourcesContext& context, bool reset) override;
  void UnloadPlugins() override;
  int CountBlockedPlugins() override;
  bool OnPluginMenuChanged() override;
  bool ExecutePluginCommand(unsigned id) override;
  const CMenuItemList* PluginMenuModel() override { return plugins_ ? &pluginMenu_ : nullptr; }
  unsigned PluginCommandOfKey(uint8_t flags, uint16_t key) override;
  bool PluginActionName(unsigned id, std::u16string* plugin, std::u16string* action) override;
  bool UpdatePluginCommandUI(unsigned id, bool* checked) override;
  void StartRemoteControl(const TextSourcesContext& context) override;
  void StopRemoteControl() override;
  bool LaunchUpdateCheck(int mode) override;
  // The windows that show the update check (null: the headless answers).
  // A check still running is waited for first; set it to null before the
  // windows go.
  void SetUpdateUi(CUpdateUi* ui);
  // Sends the markup to the main dialog (message 1055), which shows it as
  // it shows the plug-ins' popups; 0 before the dialog is known or once its
  // window is gone.
  int ShowPopup(const std::u16string& markup) override;
  void EndTips() override;

  CPluginManager* Plugins() { return plugins_.get(); }
  CPluginManager* PluginManager() override { return plugins_.get(); }
  PluginMenu& Menu() { return menu_; }
  const plat::AccelTable* PluginAccelerators() const { return pluginAccelerators_.get(); }
  CRemoteControlServer* Remote() { return remote_.get(); }

 private:
  void RebuildMenu();

  std::string programDir_;
  TextSourcesContext context_;
  // The main dialog's window, for popups from any thread.
  std::atomic<plat::HWND> dialog_{nullptr};
  std::vector<AccelKey> shortcuts_;
  std::unique_ptr<CPluginManager> plugins_;
  CMenuItemList pluginMenu_;
  PluginMenu menu_;
  std::unique_ptr<plat::AccelTable> pluginAccelerators_;
  std::function<void(CClosingPluginsModel&)> closingDialog_;
  std::function<bool()> serveEvents_;
  std::unique_ptr<CRemoteControlServer> remote_;
  std::unique_ptr<CHeadlessUpdateUi> headlessUpdateUi_;
  CUpdateUi* updateUi_ = nullptr;
  std::unique_ptr<CUpdateChecker> updates_;
};
