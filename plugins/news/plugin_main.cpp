// The exports of plugins/RSSRadozo.so: the entry point the host drives, the
// information record, and the three pointer variables into which the host
// writes its callbacks. All plug-in work starts at PLUGIN_INIT, never at
// load.
#include <mutex>

#include "platform/version_note.h"
#include "plugin.h"
#include "plugins/news/news_texts.h"
#include "plugins/news/news_window.h"
#include "plugins/news/radozo_app.h"

#define RADOZO_EXPORT __attribute__((visibility("default")))

LECTAVO_VERSION_BLOCK(1, 0, 0, 0,
                      "FileVersion\t1, 0, 0, 0\n"
                      "ProductVersion\t1, 0, 0, 0\n"
                      "FileDescription\tRSS Radozo\n"
                      "ProductName\tRSS Radozo\n"
                      "CompanyName\tTarn Software\n"
                      "Translation\t0415 04b0\n");

extern "C" {
RADOZO_EXPORT PluginRegisterActionW registerActionW = nullptr;
RADOZO_EXPORT PluginTtsCommandW ttsCommandW = nullptr;
RADOZO_EXPORT PluginCommandW pluginCommandW = nullptr;
}

namespace {

radozo::RadozoApp& App() {
  static radozo::RadozoApp app;
  return app;
}

}  // namespace

radozo::QtNewsWindows& radozo::ModuleWindows() {
  static radozo::QtNewsWindows windows(App());
  return windows;
}

extern "C" RADOZO_EXPORT const PluginInfoW* getInfoW(uint16_t language) {
  // The texts are loaded anew at each call, in the language asked for.
  static std::mutex lock;
  static std::u16string name, description;
  static PluginIcon icon;
  static PluginInfoW info;
  std::lock_guard<std::mutex> hold(lock);
  name = radozo::Text(radozo::kStrPluginName, language);
  description = radozo::Text(radozo::kStrDescription, language);
  const std::string& png = radozo::NewsIconPng();
  icon = {reinterpret_cast<const unsigned char*>(png.data()), uint32_t(png.size())};
  info = {name.c_str(), description.c_str(), u"Tarn Software", u"1.0", &icon};
  if (!App().Started()) App().SetLanguage(language);
  return &info;
}

extern "C" RADOZO_EXPORT int pluginMain(int pluginNumber, intptr_t param, int event) {
  radozo::RadozoApp& app = App();
  if (event == PLUGIN_INIT) {
    app.SetHost(registerActionW, pluginCommandW, ttsCommandW);
    app.SetWindows(&radozo::ModuleWindows());
    app.SetIconDecoder(radozo::DecodeIcon);
    auto icon = std::make_shared<radozo::FeedIcon>();
    std::string png;
    const std::string& big = radozo::NewsIconPng();
    if (radozo::DecodeIcon(big, &png)) icon->png = png;
    app.SetPluginIcon(icon);
  }
  return app.OnEvent(pluginNumber, param, event);
}
