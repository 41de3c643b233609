// The resource libraries the control center's windows read: the neutral and
// the language library of a profile and language, reloaded when either
// changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace center {

class ResourceModule;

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

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace center
