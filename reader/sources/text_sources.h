// What the main dialog starts, drives and stops of the text sources and the
// remote control: plug-ins, the remote-control server, the news reader, the
// update check, popups and the clipboard monitor. Each call is made at its
// place in the main dialog's start-up and shutdown. This base does nothing:
// it is what the reader runs with until those parts are built, and each
// part, once built, overrides its calls.
#pragma once

#include <string>

#include "platform/messages.h"

class CVTTSThread;
class XmlConfig;

struct TextSourcesContext {
  plat::HWND dialog = nullptr;                 // the main dialog's window
  CVTTSThread* const* speechThread = nullptr;  // the main dialog's pointer to the speaking thread
  XmlConfig* config = nullptr;                 // the configuration document
  XmlConfig* memory = nullptr;                 // the in-memory document
};

class CTextSources {
 public:
  virtual ~CTextSources() = default;

  // Plug-ins: loaded at start (reset: the command line's "r"), unloaded at
  // shutdown; the number that hold a modal window of their own.
  virtual void LoadPlugins(const TextSourcesContext&, bool /*reset*/) {}
  virtual void UnloadPlugins() {}
  virtual int CountBlockedPlugins() { return 0; }

  // Remote control over the local service and the TCP socket.
  virtual void StartRemoteControl(const TextSourcesContext&) {}
  virtual void StopRemoteControl() {}

  // News read aloud: set up at start, one check per timer tick.
  virtual void StartNewsReader(const TextSourcesContext&) {}
  virtual void RunNewsCheck() {}

  // The update check (mode 1 asked by the user, 0 automatic); false when one
  // is already running or none can run.
  virtual bool LaunchUpdateCheck(int /*mode*/) { return false; }

  // Popups: shows one from popup markup (1 when shown or queued, else 0);
  // forgets every popup without closing it (shutdown).
  virtual int ShowPopup(const std::u16string& /*markup*/) { return 0; }
  virtual void ForgetPopups() {}

  // The clipboard monitor leaves the clipboard chain (shutdown).
  virtual void SwitchClipboardMonitorOff() {}
};
