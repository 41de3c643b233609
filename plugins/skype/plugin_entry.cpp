// The exports of plugins/Callumo.so: the entry point the host drives, the
// information record, and the three pointer variables into which the host
// writes its callbacks. All plug-in work starts at PLUGIN_INIT, never at load.
#include <mutex>

#include "platform/version_note.h"
#include "plugin.h"
#include "plugins/skype/callumo_app.h"
#include "plugins/skype/config_dialog.h"
#include "plugins/skype/foreground_title.h"
#include "plugins/skype/module_client.h"
#include "plugins/skype/skype_texts.h"

#define CALLUMO_EXPORT __attribute__((visibility("default")))

LECTAVO_VERSION_BLOCK(1, 0, 0, 0,
                      "FileVersion\t1, 0, 0, 0\n"
                      "ProductVersion\t1, 0, 0, 0\n"
                      "FileDescription\tCallumo\n"
                      "ProductName\tCallumo\n"
                      "CompanyName\tTarn Software\n"
                      "Translation\t0409 04b0\n");

extern "C" {
// The host finds these by their unmangled names. They stay null until it fills them, and are read
// only when PLUGIN_INIT arrives.
CALLUMO_EXPORT PluginRegisterActionW registerActionW = nullptr;
CALLUMO_EXPORT PluginTtsCommandW ttsCommandW = nullptr;
CALLUMO_EXPORT PluginCommandW pluginCommandW = nullptr;
}

namespace {

// A local static is built on the first call, which keeps construction out of library loading.
callumo::ExportedHostCalls& Host() {
  static callumo::ExportedHostCalls host;
  return host;
}

callumo::CCallumoApp& App() {
  // Calling Host() here completes the host object before the app that refers to it, so it is also
  // destroyed after the app.
  static callumo::CCallumoApp app(Host(), callumo::ModuleClientFactory(), &callumo::ReadForegroundTitle);
  return app;
}

callumo::QtConfigDialogRunner& Dialogs() {
  static callumo::QtConfigDialogRunner runner;
  return runner;
}

}  // namespace

// The returned record and its description live in static storage, so the caller frees nothing and
// the next call overwrites them.
extern "C" CALLUMO_EXPORT const PluginInfoW* getInfoW(uint16_t language) {
  static std::mutex lock;
  static std::u16string description;
  static PluginIcon icon;
  static PluginInfoW info;
  std::lock_guard<std::mutex> hold(lock);
  App().SetLanguage(language);
  description = callumo::Text(callumo::kStrDescription, language);
  if (!icon.png) {
    const std::string& png = callumo::PluginIconPng();
    icon = {reinterpret_cast<const unsigned char*>(png.data()), uint32_t(png.size())};
  }
  // c_str() is taken after the assignment above, since assigning may move the string's buffer.
  info = {u"#integration#Skype", description.c_str(), u"Tarn Software", u"1.0", &icon};
  return &info;
}

extern "C" CALLUMO_EXPORT int pluginMain(int pluginId, intptr_t param, int event) {
  callumo::CCallumoApp& app = App();
  if (event == PLUGIN_INIT) {
    // Callbacks and plug-in id are both needed before OnEvent: with the id still at -1, every host
    // call returns 0 without reaching the host. Later events skip this block and keep the
    // bindings.
    Host().Bind(ttsCommandW, pluginCommandW);
    Host().SetPluginId(pluginId);
    app.SetRegisterAction(registerActionW);
    app.SetDialogs(&Dialogs());
  }
  app.OnEvent(pluginId, param, event);
  return 0;
}
