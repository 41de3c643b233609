// Qt's own texts (the buttons of message boxes, the file dialog, the
// standard buttons and context menus) in the interface's language: Qt's
// translations as the system installs them (Debian: qt6-translations-l10n).
#pragma once

#include <string>

namespace plat::ui {

// Installs Qt's translation for the language `code` ("pl", "ro", "en") in
// the running application, replacing one installed before; Romanian, which
// Qt does not ship, comes from our own texts of its message boxes and file
// dialogs. False, with a log line, when there is none for it (Qt's texts
// then stay English).
bool InstallQtTranslations(const std::string& code);

}  // namespace plat::ui
