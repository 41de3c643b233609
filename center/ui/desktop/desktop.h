// The control center on the desktop: the resource libraries' manager, the
// tray's desktop side, the forms' windows and Qt's loop put into the
// application's setup.
#pragma once

#include <string>

#include "center/app/application.h"

namespace center {

class CenterDesktop {
 public:
  // `resourcesFolder`: where the resource libraries are ("/"-terminated);
  // it and its subfolders are searched when the application starts.
  explicit CenterDesktop(std::u16string resourcesFolder);
  CenterDesktop(const CenterDesktop&) = delete;
  CenterDesktop& operator=(const CenterDesktop&) = delete;

  // Fills the setup's resource manager, tray, forms and loop. The
  // QApplication must exist and outlive the application.
  void install(ApplicationSetup& setup);

 private:
  std::u16string folder_;
};

}  // namespace center
