// One plug-in module as the host sees it: the loaded library and its entry
// points, its information record, and the thread of its own on which the
// plug-in runs. That thread owns the plug-in's hidden host window; every
// event for the plug-in is posted to the window and delivered by pluginMain
// on that thread, one at a time.
//
// A plug-in whose thread does not end when asked is never unloaded under
// it: its thread is left to finish, the module stays mapped for the rest of
// the process, and the plug-in counts as hung.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/messages.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "plugin.h"
#include "reader/core/reader_ids.h"

// The log component of the plug-ins' loading and running.
inline constexpr char kPluginsLog[] = "plugins";

namespace plat {
class Module;
}

// A plug-in's hidden window gets kMsgPluginEvent; it is disabled (WM_ENABLE
// 0) while a modal dialog of the plug-in runs, and the main dialog is told
// with kMsgPluginModal.

// How long Stop waits for the plug-in's thread.
constexpr unsigned kPluginStopWaitMs = 300;

// The host's callbacks, as written into a plug-in's data exports.
struct PluginHostCallbacks {
  PluginRegisterActionW registerActionW = nullptr;
  PluginTtsCommandW ttsCommandW = nullptr;
  PluginCommandW pluginCommandW = nullptr;
  PluginRegisterActionA registerActionA = nullptr;
  PluginTtsCommandA ttsCommandA = nullptr;
  PluginCommandA pluginCommandA = nullptr;
};

class CPlugin {
 public:
  explicit CPlugin(int id);
  // Unloads (a hung plug-in's module stays mapped).
  ~CPlugin();
  CPlugin(const CPlugin&) = delete;
  CPlugin& operator=(const CPlugin&) = delete;

  // Loads the module and resolves its entry points; with pluginMain and an
  // information function it reads the information once (the icon is kept)
  // and answers 0, else the module is let go and the answer is -1.
  int LoadModule(const std::string& path, uint16_t language);
  // LoadModule with the stored path; -2 without one.
  int Reload(uint16_t language);
  // The information record (texts of an ANSI plug-in converted once), or
  // null while the module is not loaded.
  const PluginInfoW* GetInfo();

  int GetId() const { return id_; }
  const std::string& GetPath() const { return path_; }
  bool IsLoaded() const { return module_ != nullptr; }
  bool IsWide() const { return wide_; }
  // -1 not loaded, 1 while the thread runs, 0 otherwise.
  int IsRunning();
  bool IsBlocked() const;
  // The thread did not end and was left running (see above).
  bool IsHung() const { return hung_; }
  // PNG bytes of an icon: 0 is the information icon, other numbers come
  // from the plug-in's pluginIcon export; empty when there is none.
  std::string LoadIcon(int resourceId);
  // -1 reads the last speech request id; any other value stores it.
  int RequestId(int id);

  // Writes the callbacks into the data exports and runs the thread; the id.
  int Start(plat::HWND mainWindow, const PluginHostCallbacks& callbacks);
  // Posts an event; param 0 delivers the hidden window's handle. Nothing
  // when the window does not exist. Any thread.
  void PostEvent(int event, intptr_t param);
  // Arms a periodic timer whose ticks reach the plug-in as the event
  // `timerId`; 0 ms kills it. Any thread.
  void SetTimer(int timerId, unsigned milliseconds);
  // PLUGIN_DESTROY, then the hidden window closes; true when the thread
  // ended within `waitMs`.
  bool Stop(unsigned waitMs = kPluginStopWaitMs);
  // Waits up to `waitMs` more for a thread that did not end at Stop.
  bool WaitForThread(unsigned waitMs);
  // Lets the module go; a thread still running makes the plug-in hung.
  void Unload();
  plat::HWND HiddenWindow() const;

  // Speech settings of the plug-in, kept for the manager (under its lock).
  int volumePercent = 100;
  int ownSpeed = 0;
  bool ownSpeedSet = false;
  bool muted = false;
  bool quiet = false;

 public:
  // What the plug-in's thread shares with its object (see the .cpp).
  struct ThreadState;

 private:
  int id_;
  std::string path_;
  std::unique_ptr<plat::Module> module_;
  PluginMainFn main_ = nullptr;
  PluginGetInfoWFn getInfoW_ = nullptr;
  PluginGetInfoAFn getInfoA_ = nullptr;
  bool wide_ = false;
  uint16_t language_ = 0;
  std::string icon_;
  bool ansiCached_ = false;
  std::u16string ansiTexts_[4];
  PluginInfoW ansiInfo_{};
  std::shared_ptr<ThreadState> state_;
  std::unique_ptr<plat::Thread> thread_;
  bool hung_ = false;
  int lastRequestId_ = -1;
};
