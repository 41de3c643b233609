// The exports of plugins/Postolan.so: the entry point the host drives, the
// information record, and the three pointer variables into which the host
// writes its callbacks. All plug-in work starts at PLUGIN_INIT, never at
// load.
#include <mutex>

#include "platform/version_note.h"
#include "plugin.h"
#include "plugins/mail/mail_dialogs.h"
#include "plugins/mail/mail_texts.h"
#include "plugins/mail/postolan_app.h"

#define POSTOLAN_EXPORT __attribute__((visibility("default")))

LECTAVO_VERSION_BLOCK(2, 0, 0, 1,
                      "FileVersion\t2, 0, 0, 1\n"
                      "ProductVersion\t2, 0, 0, 1\n"
                      "FileDescription\tPostolan\n"
                      "ProductName\tPostolan\n"
                      "CompanyName\tTarn Software\n"
                      "Translation\t0409 04b0\n");

extern "C" {
POSTOLAN_EXPORT PluginRegisterActionW registerActionW = nullptr;
POSTOLAN_EXPORT PluginTtsCommandW ttsCommandW = nullptr;  // never called: the host speaks the popups
POSTOLAN_EXPORT PluginCommandW pluginCommandW = nullptr;
}

namespace {

postolan::PostolanApp& App() {
  static postolan::PostolanApp app;
  return app;
}

postolan::QtDialogRunner& Dialogs() {
  static postolan::QtDialogRunner runner(App());
  return runner;
}

}  // namespace

extern "C" POSTOLAN_EXPORT const PluginInfoW* getInfoW(uint16_t language) {
  // The texts are loaded once, in the language of the first call.
  static std::once_flag once;
  static std::u16string name, description;
  static PluginIcon icon;
  static PluginInfoW info;
  std::call_once(once, [language] {
    name = postolan::LoadStringForLanguage(postolan::kStrPluginName, language);
    description = postolan::LoadStringForLanguage(postolan::kStrDescription, language);
    const std::string& png = postolan::MailIconPng();
    icon = {reinterpret_cast<const unsigned char*>(png.data()), uint32_t(png.size())};
    info = {name.c_str(), description.c_str(), u"Tarn Software", u"2.0", &icon};
  });
  if (!App().Started()) App().SetLanguage(language);
  return &info;
}

extern "C" POSTOLAN_EXPORT int pluginMain(int pluginNumber, intptr_t param, int event) {
  postolan::PostolanApp& app = App();
  if (event == PLUGIN_INIT) {
    app.SetHost(registerActionW, pluginCommandW);
    app.SetDialogs(&Dialogs());
  }
  app.OnEvent(pluginNumber, param, event);
  return 0;
}
