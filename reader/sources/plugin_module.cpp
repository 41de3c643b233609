/*
 * Loads a plug-in library, runs its main function on a thread of its own and passes events to it
 * as window messages. LoadModule resolves the entry points, Start fills in the host's callbacks
 * and launches the thread, and Stop asks the thread to finish before Unload releases the library.
 * The thread and the object share a ThreadState, through which PostEvent and SetTimer find the
 * hidden window. HiddenWindowProc runs on the plug-in's thread and turns the queued messages into
 * calls of the plug-in.
 */
#include "reader/sources/plugin_module.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/text.h"

namespace {}

// What the plug-in's thread uses. Shared with the thread, so that a thread
// left running after its CPlugin went away never touches freed memory.
struct CPlugin::ThreadState {
  int id = 0;
  PluginMainFn main = nullptr;
  plat::HWND mainWindow = nullptr;
  // Null before the window is made and again after WM_DESTROY; PostEvent and SetTimer do nothing
  // then. Atomic because other threads read it.
  std::atomic<plat::HWND> hidden{nullptr};
  std::atomic<bool> running{false};
  std::atomic<bool> blocked{false};
  // Manual reset keeps it signalled, so a later Stop passes its wait at once.
  plat::Event created{plat::Event::Kind::ManualReset};
};

namespace {

plat::LRESULT HiddenWindowProc(const std::shared_ptr<CPlugin::ThreadState>& s, plat::HWND hwnd,
                               plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

}  // namespace

CPlugin::CPlugin(int id) : id_(id) {}

CPlugin::~CPlugin() { Unload(); }

// Members that describe the module change only once the new one has proved to be a plug-in; a
// failed attempt leaves the previous module in place. Success releases the previous module, so its
// thread must have ended by then.
int CPlugin::LoadModule(const std::string& path, uint16_t language) {
  // Stored before the attempt, so Reload can try the same path again after a failure.
  path_ = path;
  language_ = language;
  std::string error;
  auto module = plat::Module::Open(path, &error);
  if (!module) {
    plat::LogWarning(kPluginsLog, "%s: not loaded: %s", path.c_str(), error.c_str());
    return -1;
  }
  auto main = module->Function<PluginMainFn>(PLUGIN_MAIN_EXPORT);
  auto getInfoW = module->Function<PluginGetInfoWFn>(PLUGIN_GETINFOW_EXPORT);
  auto getInfoA = module->Function<PluginGetInfoAFn>(PLUGIN_GETINFO_EXPORT);
  if (!main || (!getInfoW && !getInfoA)) {
    // Not a plug-in (the encoder modules share the folder).
    plat::LogDebug(kPluginsLog, "%s: no pluginMain or no information function; not a plug-in", path.c_str());
    return -1;
  }
  module_ = std::move(module);
  main_ = main;
  getInfoW_ = getInfoW;
  getInfoA_ = getInfoA;
  // The wide function wins when a module exports both; this choice also decides which callbacks
  // Start writes.
  wide_ = getInfoW != nullptr;
  ansiCached_ = false;
  const PluginIcon* icon = nullptr;
  if (wide_) {
    if (const PluginInfoW* info = getInfoW_(language_)) icon = info->icon;
  } else if (const PluginInfoA* info = getInfoA_(language_)) {
    icon = info->icon;
  }
  // The bytes are copied, so LoadIcon(0) can still answer after the module has gone.
  if (icon && icon->png && icon->size) icon_.assign(reinterpret_cast<const char*>(icon->png), icon->size);
  return 0;
}

int CPlugin::Reload(uint16_t language) { return path_.empty() ? -2 : LoadModule(path_, language); }

// A wide plug-in is asked on each call and its own record is returned. An ANSI record is converted
// once; its pointers refer to ansiTexts_, so those strings must stay unchanged while the record is
// in use. A null answer is not cached, and the next call asks again.
const PluginInfoW* CPlugin::GetInfo() {
  if (!module_) return nullptr;
  if (wide_) return getInfoW_(language_);
  if (!ansiCached_) {
    const PluginInfoA* info = getInfoA_(language_);
    if (!info) return nullptr;
    const char* texts[4] = {info->name, info->description, info->vendor, info->version};
    const char16_t** fields[4] = {&ansiInfo_.name, &ansiInfo_.description, &ansiInfo_.vendor,
                                  &ansiInfo_.version};
    for (int i = 0; i < 4; ++i) {
      if (texts[i]) ansiTexts_[i] = plat::NarrowToWide(texts[i], plat::CP_ACP);
      *fields[i] = texts[i] ? ansiTexts_[i].c_str() : nullptr;
    }
    ansiInfo_.icon = nullptr;
    ansiCached_ = true;
  }
  return &ansiInfo_;
}

int CPlugin::IsRunning() {
  if (!module_) return -1;
  // Join(0) only polls: it tells whether the thread has ended without waiting for it.
  return thread_ && !thread_->Join(0) ? 1 : 0;
}

bool CPlugin::IsBlocked() const { return state_ && state_->blocked.load(); }

std::string CPlugin::LoadIcon(int resourceId) {
  if (resourceId == 0) return icon_;
  if (!module_) return {};
  auto fn = module_->Function<PluginIconFn>(PLUGIN_ICON_EXPORT);
  const PluginIcon* icon = fn ? fn(resourceId) : nullptr;
  if (!icon || !icon->png || !icon->size) return {};
  return std::string(reinterpret_cast<const char*>(icon->png), icon->size);
}

int CPlugin::RequestId(int id) {
  if (id != -1) lastRequestId_ = id;
  return lastRequestId_;
}

plat::HWND CPlugin::HiddenWindow() const { return state_ ? state_->hidden.load() : nullptr; }

int CPlugin::Start(plat::HWND mainWindow, const PluginHostCallbacks& callbacks) {
  if (!module_) return id_;
  // A module found under two names is loaded once: its slots already hold
  // the callbacks, and its other plug-in's thread may be reading them.
  auto fill = [this](const char* name, auto value) {
    // Exports the plug-in does not have are skipped, and a slot that already holds the value is
    // not written again.
    if (auto* slot = module_->Data<decltype(value)>(name); slot && *slot != value) *slot = value;
  };
  if (wide_) {
    fill(PLUGIN_REGISTER_ACTIONW_EXPORT, callbacks.registerActionW);
    fill(PLUGIN_TTS_COMMANDW_EXPORT, callbacks.ttsCommandW);
    fill(PLUGIN_COMMANDW_EXPORT, callbacks.pluginCommandW);
  } else {
    fill(PLUGIN_REGISTER_ACTION_EXPORT, callbacks.registerActionA);
    fill(PLUGIN_TTS_COMMAND_EXPORT, callbacks.ttsCommandA);
    fill(PLUGIN_COMMAND_EXPORT, callbacks.pluginCommandA);
  }
  auto state = std::make_shared<ThreadState>();
  state->id = id_;
  state->main = main_;
  state->mainWindow = mainWindow;
  state->running.store(true);
  state_ = state;
  // Created suspended, so thread_ is set before any plug-in code runs. The body captures only the
  // shared state, never `this`, because the thread may outlive the object.
  thread_ = plat::Thread::CreateSuspended("plugin-" + std::to_string(id_), [state] {
    const plat::HWND hwnd =
        plat::CreateMsgWindow([state](plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
          return HiddenWindowProc(state, h, m, w, l);
        });
    // The handle is published before PLUGIN_INIT, so events can be posted during initialisation;
    // they wait in the queue until the message loop starts.
    state->hidden.store(hwnd);
    state->created.Set();
    state->main(state->id, intptr_t(hwnd), PLUGIN_INIT);
    // Until the hidden window is closed (or the plug-in ends its thread's
    // loop itself).
    plat::RunMessageLoop();
    // The window still exists here when the plug-in ended the loop itself; after a normal close it
    // is already gone.
    if (plat::IsWindow(hwnd)) plat::DestroyWindow(hwnd);
    state->running.store(false);
    return 0;
  });
  if (!thread_) {
    plat::LogError(kPluginsLog, "%s: no thread could be started", path_.c_str());
    state->running.store(false);
    return id_;
  }
  thread_->Resume();
  return id_;
}

void CPlugin::PostEvent(int event, intptr_t param) {
  const plat::HWND hwnd = HiddenWindow();
  if (hwnd) plat::PostMessage(hwnd, kMsgPluginEvent, plat::WPARAM(event), plat::LPARAM(param));
}

void CPlugin::SetTimer(int timerId, unsigned milliseconds) {
  const plat::HWND hwnd = HiddenWindow();
  if (!hwnd) return;
  if (milliseconds)
    plat::SetTimer(hwnd, plat::UINT_PTR(timerId), milliseconds);
  else
    plat::KillTimer(hwnd, plat::UINT_PTR(timerId));
}

// False leaves thread_ in place, so WaitForThread can wait longer or Unload can give the thread
// up. The time limit covers only the final join, not the wait for the window.
bool CPlugin::Stop(unsigned waitMs) {
  if (!thread_ || thread_->Join(0)) {
    thread_.reset();
    return true;
  }
  // A thread that has not made its window yet is waited for: the plug-in
  // then hears PLUGIN_INIT before PLUGIN_DESTROY.
  state_->created.Wait();
  PostEvent(PLUGIN_DESTROY, 0);
  // Posted after PLUGIN_DESTROY to the same queue, so the plug-in handles that event before its
  // window closes.
  if (const plat::HWND hwnd = HiddenWindow()) plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0);
  return WaitForThread(waitMs);
}

bool CPlugin::WaitForThread(unsigned waitMs) {
  if (!thread_) return true;
  if (!thread_->Join(waitMs)) return false;
  thread_.reset();
  return true;
}

void CPlugin::Unload() {
  if (thread_ && !thread_->Join(0)) {
    plat::LogError(kPluginsLog, "%s: its thread did not end; the plug-in is left running and stays loaded",
                   path_.c_str());
    // The module is handed over here so that it stays mapped under the running thread; this must
    // come before both resets below.
    thread_->JoinOrAbandon(0, module_.get());
    hung_ = true;
  }
  thread_.reset();
  module_.reset();
  // These pointers lead into the released module and must not outlive it.
  main_ = nullptr;
  getInfoW_ = nullptr;
  getInfoA_ = nullptr;
  ansiCached_ = false;
}

namespace {

plat::LRESULT HiddenWindowProc(const std::shared_ptr<CPlugin::ThreadState>& s, plat::HWND hwnd,
                               plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (message) {
    case kMsgPluginEvent:
      // A parameter of 0 is replaced by the window handle: PostEvent(PLUGIN_DESTROY, 0) arrives as
      // main(id, hwnd, PLUGIN_DESTROY).
      s->main(s->id, lParam ? intptr_t(lParam) : intptr_t(hwnd), int(wParam));
      return 0;
    case plat::WM_TIMER:
      // Ticks go through the same queue as every other event.
      plat::PostMessage(hwnd, kMsgPluginEvent, wParam, 0);
      return 0;
    case plat::WM_ENABLE: {
      const bool enabled = wParam != 0;
      s->blocked.store(!enabled);
      // For a plug-in with id 7, disabling the window posts (1, 7) to the main window and enabling
      // it posts (0, 0).
      if (s->mainWindow)
        plat::PostMessage(s->mainWindow, kMsgPluginModal, enabled ? 0 : 1, enabled ? 0 : s->id);
      return 0;
    }
    case plat::WM_CLOSE:
      plat::DestroyWindow(hwnd);
      return 0;
    case plat::WM_DESTROY:
      // Cleared first so that no new events are aimed at the dying window; the quit message then
      // ends RunMessageLoop and with it the thread.
      s->hidden.store(nullptr);
      plat::PostQuitMessage(0);
      return 0;
  }
  return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace
