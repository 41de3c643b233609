// The exports of plugins/Chronotal.so: pluginMain, getInfoW, pluginIcon and
// the three pointer variables the host writes its callbacks into. The host
// calls pluginMain on a thread it keeps for the plug-in; every event but the
// show timer is handed to the plug-in's main thread (main_thread.h) and the
// host's thread waits until it has been handled.
#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "platform/version_note.h"
#include "plugin.h"
#include "plugins/clock/category_update.h"
#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/clock_pictures.h"
#include "plugins/clock/clock_windows.h"
#include "plugins/clock/main_thread.h"

LECTAVO_VERSION_BLOCK(2, 0, 0, 0,
                      "FileVersion\t2.0.0.0\n"
                      "ProductVersion\t2.0\n"
                      "ProductName\tChronotal\n"
                      "FileDescription\tTalking clock and reminder\n"
                      "CompanyName\tTarn Software\n"
                      "Translation\t0409 04b0\n");

#define EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) PluginRegisterActionW registerActionW = nullptr;
__attribute__((visibility("default"))) PluginTtsCommandW ttsCommandW = nullptr;
__attribute__((visibility("default"))) PluginCommandW pluginCommandW = nullptr;
}

namespace {

using namespace chronotal;

constexpr char16_t kAuthor[] = u"Tarn Software";
constexpr char16_t kVersionText[] = u"2.0";

// The host's thread calls getInfoW and pluginMain; the main thread reads the
// application object. One lock covers what both touch.
std::mutex g_lock;
CChronotalApp* g_app = nullptr;
std::unique_ptr<CMainThread> g_thread;
std::unique_ptr<ClockWindows> g_windows;
std::u16string g_name, g_description;
PluginInfoW g_info;

CChronotalApp& App() {
  if (!g_app) g_app = new CChronotalApp({&registerActionW, &ttsCommandW, &pluginCommandW});
  return *g_app;
}

// Once the plug-in has handed code of its own to the process's Qt (windows,
// the queue's bridge), it stays loaded: Qt may still call into it after the
// host has let the module go.
void KeepLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&KeepLoaded), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A host that only asks for the plug-in's information (a plug-in switched off,
// a rescan) lets the module go without ever starting it: the application
// object made for that answer goes with the module. Once the main thread has
// started, the module is kept loaded and this never runs before the process ends.
struct ModuleEnd {
  ~ModuleEnd() {
    if (!g_thread) {
      delete g_app;
      g_app = nullptr;
    }
  }
} g_moduleEnd;

}  // namespace

EXPORT const PluginInfoW* getInfoW(uint16_t language) {
  std::lock_guard<std::mutex> hold(g_lock);
  CChronotalApp& app = App();
  if (!app.started()) app.SetLanguage(language);
  g_name = app.displayName();
  g_description = app.description();
  g_info = {g_name.c_str(), g_description.c_str(), kAuthor, kVersionText, ClockPicture(kIconClock)};
  return &g_info;
}

EXPORT const PluginIcon* pluginIcon(int resourceId) { return ClockPicture(resourceId); }

EXPORT int pluginMain(int pluginNumber, intptr_t parameter, int event) {
  CMainThread* thread;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    CChronotalApp& app = App();
    if (!g_thread) {
      g_thread = std::make_unique<CMainThread>(app);
      if (g_thread->Start()) {
        KeepLoaded();
        g_windows = MakeClockWindows(app);
        app.SetWindows(g_windows.get());
        g_thread->SetWindows(g_windows.get());
      }
      CMainThread* raw = g_thread.get();
      app.SetReleaseCaller([raw] { raw->ReleaseCaller(); });
      SetCategoryNotifier([raw](uint64_t serial) { raw->PostCategoryUpdated(serial); });
    }
    thread = g_thread.get();
  }
  if (event == kTimerShow) {
    // On the host's thread: the timer is stopped; the host's window for the
    // plug-in has nothing to show here.
    App().host().CancelTimer(kTimerShow);
    return 0;
  }
  thread->PostEvent(pluginNumber, parameter, event);
  if (event == kEventDestroy) {
    std::lock_guard<std::mutex> hold(g_lock);
    SetCategoryNotifier({});
    // A main thread that did not finish keeps its objects; the module stays.
    if (g_thread->Ended()) {
      g_app->SetWindows(nullptr);
      g_windows.reset();
      g_thread.reset();
    }
  }
  return 0;
}
