// What the main dialog starts, drives and stops of the text sources and the
// remote control: plug-ins, the remote-control server, the news reader, the
// update check, popups and the clipboard monitor. Each call is made at its
// place in the main dialog's start-up and shutdown. This base does nothing:
// it is what the reader runs with until those parts are built, and each
// part, once built, overrides its calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"

class CMenuItemList;
class CDictionarySet;
class CSpeechThreadSlot;
class CVTTSThread;
class CPluginManager;
class XmlConfig;

// A key of the reader's own shortcut table (the main window's accelerators),
// as plug-in actions are checked against it.
struct AccelKey {
  uint8_t flags = 0;  // kAccelVirtKey | kAccelShift | kAccelControl | kAccelAlt
  uint16_t key = 0;
  uint16_t command = 0;
};
constexpr uint8_t kAccelVirtKey = 0x01;
constexpr uint8_t kAccelShift = 0x04;
constexpr uint8_t kAccelControl = 0x08;
constexpr uint8_t kAccelAlt = 0x10;

struct TextSourcesContext {
  plat::HWND dialog = nullptr;                      // the main dialog's window
  const CSpeechThreadSlot* speechThread = nullptr;  // the main dialog's speaking thread
  XmlConfig* config = nullptr;                      // the configuration document
  XmlConfig* memory = nullptr;                      // the in-memory document
  // What the dialog speaks with, handed to remote texts and plug-in speech.
  CDictionarySet* dictionary = nullptr;
  const std::vector<std::u16string>* abbreviations = nullptr;
};

class CTextSources {
 public:
  virtual ~CTextSources() = default;

  // The reader's own shortcuts, handed over before the plug-ins load and
  // again whenever they change: a plug-in action cannot take their keys.
  virtual void SetReaderShortcuts(std::vector<AccelKey> /*keys*/) {}
  // Plug-ins: loaded at start (reset: the command line's "r"), unloaded at
  // shutdown; the number that hold a modal window of their own.
  virtual void LoadPlugins(const TextSourcesContext&, bool /*reset*/) {}
  virtual void UnloadPlugins() {}
  virtual int CountBlockedPlugins() { return 0; }
  // The plug-ins' actions changed (message 1048): the plug-in menu is
  // rebuilt; true when it was (the windows then show the new one).
  virtual bool OnPluginMenuChanged() { return false; }
  // Runs a command of the plug-in menu; false for a command that is not one.
  virtual bool ExecutePluginCommand(unsigned /*id*/) { return false; }
  // The plug-in manager once the plug-ins are loaded (null before, and
  // without plug-ins).
  virtual CPluginManager* PluginManager() { return nullptr; }
  // The plug-in menu the main window shows (a submenu per plug-in with
  // actions, the mute item first); null without plug-ins.
  virtual const CMenuItemList* PluginMenuModel() { return nullptr; }
  // The plug-in command bound to a key combination (accelerator flags and
  // virtual key); 0 when none is.
  virtual unsigned PluginCommandOfKey(uint8_t /*flags*/, uint16_t /*key*/) { return 0; }
  // The text of a plug-in action (without its "&") and its plug-in's name;
  // false when the command is no plug-in action with a key.
  virtual bool PluginActionName(unsigned /*id*/, std::u16string* /*plugin*/, std::u16string* /*action*/) {
    return false;
  }
  // The check state of a plug-in command's item (the mute items); false for
  // items that keep the default handling.
  virtual bool UpdatePluginCommandUI(unsigned /*id*/, bool* /*checked*/) { return false; }

  // Remote control over the local service and the TCP socket.
  virtual void StartRemoteControl(const TextSourcesContext&) {}
  virtual void StopRemoteControl() {}

  // News read aloud: set up at start, one check per timer tick.
  virtual void StartNewsReader(const TextSourcesContext&) {}
  virtual void RunNewsCheck() {}

  // The update check (mode 1 asked by the user, 0 automatic); false when one
  // is already running or none can run.
  virtual bool LaunchUpdateCheck(int /*mode*/) { return false; }

  // Popups: shows one from popup markup (1 when shown or queued, else 0),
  // from any thread; forgets every popup without closing it (shutdown).
  virtual int ShowPopup(const std::u16string& /*markup*/) { return 0; }
  virtual void ForgetPopups() {}

  // The clipboard monitor leaves the clipboard chain (shutdown).
  virtual void SwitchClipboardMonitorOff() {}

  // The tips of the day end with the reader: a download still under way is
  // aborted (shutdown).
  virtual void EndTips() {}
};
