// The reader's application object: start-up (which instance this is, the
// settings files, the interface language, the switches that need no running
// reader), the main dialog's run, and the saves at shutdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reader/core/cmd_line.h"
#include "reader/core/language.h"
#include "reader/core/xml_config.h"

namespace plat {
class NamedMutex;
}

// The eight desktop integrations of the switches "i" and "u", in bit order;
// each target is -1 (leave), 0 (remove) or 1 (add).
enum IntegrationTarget {
  kIntegrWord,
  kIntegrOutlook,
  kIntegrOutlookExpress,
  kIntegrFirefox,
  kIntegrThunderbird,
  kIntegrInternetExplorer,
  kIntegrShellMenu,
  kIntegrSendTo,
  kIntegrTargetCount
};

struct IntegrationRequest {
  int targets[kIntegrTargetCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Builds the request of the switches: u removes everything (and wins), else
// each bit set in `bits` adds its target.
IntegrationRequest MakeIntegrationRequest(bool uninstall, int bits);

class CKalemoHomeApp;

// What start-up and shutdown need of the reader's other parts. The program
// binds the real parts; each call here is one that start-up makes.
class CReaderParts {
 public:
  virtual ~CReaderParts() = default;
  // The skinned menus' theme.
  virtual void SelectMenuTheme(int theme) = 0;
  // The toolkit's own texts (the buttons of message boxes, the file dialogs)
  // in the interface language `code`, before start-up asks the user anything.
  virtual void UseInterfaceLanguage(const std::u16string& code) = 0;
  // The converter manager's ";"-joined list of document extensions.
  virtual std::u16string GetConverterExtensionList() = 0;
  // Applies desktop integrations; on failure, a caption and text for the user.
  virtual bool ApplyIntegration(const IntegrationRequest& request, std::u16string& caption,
                                std::u16string& text) = 0;
  // Writes or removes the reader's autostart entry.
  virtual bool SetAutostart(bool enabled) = 0;
  // The language manager: the user dictionary of the interface language.
  virtual void SetLanguageByCode(const std::u16string& code) = 0;
  virtual void LoadDictionary() = 0;
  virtual void SaveDictionary() = 0;
  // Runs the main dialog until it ends.
  virtual void RunMainDialog(CKalemoHomeApp& app) = 0;
  // Whether the program can open windows (with no display it runs headless).
  virtual bool HasDisplay() const = 0;
  // Says on standard error that no window can be opened, and why; the
  // program's exit status for that.
  virtual int TellNoDisplay() = 0;
};

// Where the reader's files lie.
struct AppPaths {
  std::string programDir;  // the staged installation's top folder
  std::string appDataDir;  // the user's settings folder ($XDG_CONFIG_HOME); empty: the current folder
};

// The name of the single-instance lock and of the hand-over endpoint.
inline constexpr char kReaderInstanceName[] = "ONLY_ONE_KALEMO_HOME";

class CKalemoHomeApp {
 public:
  CKalemoHomeApp(AppPaths paths, CReaderParts& parts);
  // Starts a downloaded installer when one was accepted during the run.
  ~CKalemoHomeApp();

  // The whole start-up, main dialog and shutdown saves; always false, as a
  // dialog program's framework expects.
  bool InitInstance(const std::vector<std::u16string>& args);
  // Shutdown common to every way InitInstance ended; the process exit code.
  int ExitInstance();

  XmlConfig& Config() { return config_; }
  XmlConfig& Data() { return data_; }
  XmlConfig& Memory() { return memory_; }
  const CCmdLine* CommandLine() const { return cmd_.get(); }
  LanguageResources& Languages() { return languages_; }
  const std::u16string& ConfigPath() const { return configPath_; }
  const std::u16string& InstallerPath() const { return installerPath_; }
  bool ConfigRebuilt() const { return configRebuilt_; }
  const AppPaths& Paths() const { return paths_; }

  // Copies the installed default data over the user's data file and loads it.
  bool CreateDataFile();
  // Copies the installed default configuration of the interface language over
  // the user's configuration (an unreadable one is first kept aside) and
  // loads it; autostart follows the new settings.
  bool RebuildConfigFile();
  // Writes "exe-path" and "root-path" under the reader's HKLM key.
  void WriteInstallInfo();

  std::u16string DataPath() const;
  std::u16string DefaultConfigPath() const;
  std::u16string DefaultDataPath() const;

 private:
  bool RunIntegration();
  void HandOver();

  AppPaths paths_;
  CReaderParts& parts_;
  LanguageResources languages_;
  XmlConfig config_, data_, memory_;
  std::unique_ptr<CCmdLine> cmd_;
  std::unique_ptr<plat::NamedMutex> mutex_;
  bool otherInstance_ = false;
  std::u16string configPath_;
  std::u16string installerPath_;
  bool configRebuilt_ = false;
  // The exit status of a start that ended before the settings were loaded.
  int earlyExit_ = 0;
};

// The running program's folder (ending in "/") and file name.
int GetExePath(std::u16string& folder, std::u16string& fileName);
// Language string 449, ": ", the version, the build date and time.
std::u16string GetVersionText();
