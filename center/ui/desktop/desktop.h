// The control center on the desktop: the tray's desktop side, the forms'
// windows and Qt's loop put into the application's setup, with the resource
// libraries of the profile and language the application is in.
#pragma once

#include <memory>
#include <string>

#include "center/app/application.h"

namespace center {

class DesktopLibraries;

class CenterDesktop {
 public:
  // `resourcesFolder`: where the resource libraries are ("/"-terminated).
  explicit CenterDesktop(std::u16string resourcesFolder);
  ~CenterDesktop();
  CenterDesktop(const CenterDesktop&) = delete;
  CenterDesktop& operator=(const CenterDesktop&) = delete;

  // Fills the setup's tray, forms and loop. The QApplication must exist
  // and outlive the application.
  void install(ApplicationSetup& setup);

 private:
  std::unique_ptr<DesktopLibraries> libraries_;
};

}  // namespace center
