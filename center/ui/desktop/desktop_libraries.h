// The resource libraries the control center's windows read: the neutral and
// the language library of a profile and language with the translation
// dictionary, reloaded when either changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace center {

class IMainWindowServices;
class MainForm;
class ResourceModule;
class UIManager;

class DesktopLibraries {
 public:
  // `folder` ("/"-terminated) and its subfolders are searched once.
  explicit DesktopLibraries(const std::u16string& folder);
  ~DesktopLibraries();
  DesktopLibraries(const DesktopLibraries&) = delete;
  DesktopLibraries& operator=(const DesktopLibraries&) = delete;

  // Loads the libraries of the profile (else the default one) and language
  // (else English, else the neutral one) unless they are loaded already.
  void select(const std::u16string& profile, uint16_t langId);
  std::shared_ptr<ResourceModule> neutralModule() const;
  std::shared_ptr<ResourceModule> languageModule() const;
  // A phrase of the selected language's dictionary.
  std::u16string translate(const std::u16string& phrase) const;
  // The main window's form, with its texts and page from these libraries.
  std::shared_ptr<MainForm> makeMainForm(UIManager& manager, IMainWindowServices& services);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace center
