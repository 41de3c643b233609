// Handing files and addresses to the desktop's opener (xdg-open, see
// plat::OpenWithDesktop) from the reader: help pages, web pages, documents
// and folders. When no opener can be started at all (none is installed), the
// user is told so in a box that names the file or address, so that asking
// for a page never does nothing visible. A target the opener must not be
// given (a refused scheme, a missing file) is only logged.
#pragma once

#include <optional>
#include <string>

#include "platform/process.h"

// The box's text (the target in place of its "%s").
inline constexpr int kStrNoDesktopOpener = 915;

// True when the opener was started on `target`. `component` names the
// reader's part in the log.
bool OpenWithDesktopOrTell(const std::string& target, const char* component);

// The same, handing back the opener's process (to learn how it ended);
// nullopt when it was not started.
std::optional<plat::Process> StartDesktopOpenerOrTell(const std::string& target, const char* component);
