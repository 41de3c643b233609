/*
 * Checks the target first and starts the opener second, so a refused target ends in the log while
 * a failed start also brings up the box. The bool form drops its process object and keeps only
 * whether there was one.
 */
#include "reader/core/desktop_open.h"

#include "platform/log.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/prompter.h"

bool OpenWithDesktopOrTell(const std::string& target, const char* component) {
  return StartDesktopOpenerOrTell(target, component).has_value();
}

std::optional<plat::Process> StartDesktopOpenerOrTell(const std::string& target, const char* component) {
  std::string error;
  if (!plat::IsOpenableTarget(target, &error)) {
    plat::LogError(component, "%s", error.c_str());
    return std::nullopt;
  }
  if (auto opener = plat::OpenWithDesktop(target, &error)) return opener;
  // The target was fine: the opener itself could not be started.
  plat::LogError(component, "%s", error.c_str());
  Prompter().Show(
      CPrompt::String(kStrNoDesktopOpener, plat::MB_OK | plat::MB_ICONWARNING, plat::Utf8ToU16(target)));
  return std::nullopt;
}
