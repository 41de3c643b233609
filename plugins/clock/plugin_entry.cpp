// The exports of plugins/Chronotal.so: pluginMain, getInfoW, pluginIcon and
// the three pointer variables the host writes its callbacks into. The host
// calls pluginMain on a thread it keeps for the plug-in; every event but the
// show timer is handed to the plug-in's main thread (main_thread.h) and the
// host's thread waits until it has been handled.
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
std::unique_ptr<CChronotalApp> g_app;
std::unique_ptr<CMainThread> g_thread;
std::unique_ptr<ClockWindows> g_windows;
std::u16string g_name, g_description;
PluginInfoW g_info;

// The application object lives as long as the module: a host that only asks
// for the plug-in's information (a plug-in switched off, a rescan) lets the
// module go without starting it, and one that started it unloads it after
// PLUGIN_DESTROY.
CChronotalApp& App() {
  if (!g_app)
    g_app =
        std::make_unique<CChronotalApp>(HostCallbackSlots{&registerActionW, &ttsCommandW, &pluginCommandW});
  return *g_app;
}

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
    // The main thread has ended its work and closed the windows there.
    g_app->SetWindows(nullptr);
    g_windows.reset();
    g_thread.reset();
  }
  return 0;
}
