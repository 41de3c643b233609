// KalemoCenter, the family's control center: one instance per user; a later
// start hands its command line to the running one.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "center/app/application.h"
#include "center/app/framework/command_line.h"
#include "center/app/framework/file_download_task.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/path.h"
#include "center/app/framework/thread_name.h"
#include "center/ui/behaviors/behavior.h"
#include "center/ui/desktop/desktop.h"
#include "center/ui/forms/resource_page_window.h"
#include "center/ui/resource_manager.h"
#include "center/ui/window/html_host_window.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/toolkit_start.h"
#include "platform/ui/ui_thread.h"
#include "platform/usage.h"

namespace {

constexpr char kUsage[] =
    "Usage: KalemoCenter [--action=ACTION] [OPTIONS]\n"
    "The control center of the Kalemo family: lists the installed products, checks for updates and\n"
    "installs them. One instance runs per user; a later start hands its options to it and ends\n"
    "(waiting up to 30 seconds while it is still starting).\n"
    "\n"
    "Actions:\n"
    "  run-full        show the icon and the main window (the default)\n"
    "  run-silent      show the icon only\n"
    "  run-stealth     run in the background without an icon\n"
    "  show-baloon     show a message: --baloon-text=TEXT [--baloon-title=TITLE]\n"
    "                  [--baloon-icon=none|information|warning|error|kalemo]\n"
    "                  [--baloon-click-action=none|navigate] [--baloon-click-link=URL]\n"
    "  check-updates   check for updates [--update-check-feedback-mode=invasive|non-invasive]\n"
    "  quit            end the running control center\n"
    "  none            do nothing\n"
    "\n"
    "For developers:\n"
    "  --gallery       show the gallery page: every page behaviour of the control center in one\n"
    "                  window (needs a display; the instance and the actions are left alone)\n"
    "\n"
    "Exit status: 0, or 255 when the instance protocol failed, 254 when the start failed.\n"
    "\n"
    "Environment:\n"
    "  LECTAVO_CENTER_RESOURCES  the folder of the texts in place of Resources beside the program\n"
    "  DISPLAY, WAYLAND_DISPLAY   the desktop of the icon and the windows; without one that opens,\n"
    "                            the program runs without them and writes its messages to standard\n"
    "                            error\n"
    "  LECTAVO_TEST_CA_FILE      for tests only: a PEM file of the authorities trusted in place of\n"
    "                            the system's store\n"
    "  LECTAVO_TEST_UPDATE_SERVICE  for tests only: the address of the update service in place\n"
    "                            of the one in the texts\n";

// A desktop to show the icon and the windows on: a display that opens,
// unless Qt is told to draw off screen (where no icon or window is seen).
bool HasDesktop() {
  const plat::ui::DisplayCheck check = plat::ui::CheckDisplay();
  return check.canStart && check.hasScreen;
}

bool AsksForHelp(const std::vector<std::u16string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (plat::IsHelpSwitch(arguments[i])) return true;
  return false;
}

bool AsksForGallery(const std::vector<std::u16string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == u"--gallery") return true;
  return false;
}

// The gallery page of the language-neutral resource library in a host window, in the language of
// the user's locale (English when the libraries have no other), until it is closed.
int ShowGallery(const std::string& resources) {
  int argc = 1;
  char name[] = "KalemoCenter";
  char* argv[] = {name, nullptr};
  const auto app = plat::ui::StartToolkit<QApplication>(argc, argv, "KalemoCenter");
  center::LocaleRegistry locales;
  uint16_t langId = center::kFallbackLangId;
  try {
    const std::string system = QLocale::system().name().section('_', 0, 0).toStdString();
    langId = locales.byName(plat::Utf8ToU16(system)).langId();
  } catch (const std::exception&) {
  }
  center::ResourceManager libraries;
  libraries.scanLibraries(plat::FromNativePath(resources + "/"), true);
  try {
    libraries.selectProfile(center::kDefaultProfile, langId);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KalemoCenter: %s\n", e.what());
    return 1;
  }
  // The texts the page's behaviours write, in the page's language.
  htmlayout::set_phrase_source([&](const std::u16string& phrase) { return libraries.translate(phrase); });
  // Its pictures and texts come from the libraries, as the main window's do.
  center::GalleryWindow window(libraries);
  if (!window.load()) {
    htmlayout::set_phrase_source(nullptr);
    std::fprintf(stderr, "KalemoCenter: no gallery page in %s\n", resources.c_str());
    return 1;
  }
  window.setWindowTitle("KalemoCenter gallery");
  window.resize(center::kGallerySize.width(), center::kGallerySize.height());
  window.show();
  const int result = QApplication::exec();
  htmlayout::set_phrase_source(nullptr);
  return result;
}

// The registration switches of the system this program came from: there is
// nothing to register here, so they only end the program.
bool AsksForRegistration(const std::vector<std::u16string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::u16string& a = arguments[i];
    if (a.size() < 2 || (a[0] != u'-' && a[0] != u'/')) continue;
    const std::u16string word = a.substr(1);
    if (plat::EqualsNoCaseAscii(word, u"RegServer") || plat::EqualsNoCaseAscii(word, u"UnregServer"))
      return true;
  }
  return false;
}

}  // namespace

int main() {
  center::SetThreadName(center::kGuiThreadName);
  const auto arguments = center::SplitCommandLine(center::GetProcessCommandLine());
  if (arguments && AsksForHelp(*arguments)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments && AsksForRegistration(*arguments)) return 0;
  if (arguments && AsksForGallery(*arguments)) {
    const char* resources = std::getenv("LECTAVO_CENTER_RESOURCES");
    return ShowGallery(resources && *resources ? resources : center::ProgramFolder() + "/Resources");
  }

  if (const char* ca = std::getenv("LECTAVO_TEST_CA_FILE"); ca && *ca) {
    center::DownloadSettings settings = center::FileDownloadTask::settings();
    settings.caFile = ca;
    center::FileDownloadTask::setSettings(settings);
  }
  center::ApplicationSetup setup;
  if (const char* resources = std::getenv("LECTAVO_CENTER_RESOURCES"); resources && *resources)
    setup.resourcesFolder = resources;
  if (const char* service = std::getenv("LECTAVO_TEST_UPDATE_SERVICE"); service && *service)
    setup.serviceAddress = plat::Utf8ToU16(service);
  if (!HasDesktop()) return center::RunKalemoCenter(std::move(setup));

  int argc = 1;
  char name[] = "KalemoCenter";
  char* argv[] = {name, nullptr};
  const auto application = plat::ui::StartToolkit<QApplication>(argc, argv, "KalemoCenter");
  // Closing the last window ends nothing: the program's tokens decide.
  QApplication::setQuitOnLastWindowClosed(false);
  plat::ui::InstallUiThread();
  const std::string folder =
      setup.resourcesFolder.empty() ? center::ProgramFolder() + "/Resources" : setup.resourcesFolder;
  int code = 0;
  {
    center::CenterDesktop desktop(plat::FromNativePath(folder) + u"/");
    desktop.install(setup);
    code = center::RunKalemoCenter(std::move(setup));
  }
  plat::ui::UninstallUiThread();
  return code;
}
