// The resource manager: finds the resource libraries, files them by profile
// and language, loads the neutral and the language library of the current
// profile with the translation dictionary they carry, and answers resource
// and translation requests from them. It is the application's resource
// manager on a desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "center/app/framework/files.h"
#include "center/app/framework/locales.h"
#include "center/app/framework/version.h"
#include "center/app/resources.h"
#include "center/ui/resource_library.h"

namespace center {

// Version-block values every accepted library carries.
inline constexpr char16_t kResourcesInternalName[] = u"KalemoCenterResources";
inline constexpr char16_t kResourcesProductName[] = u"Kalemo RerizadOdizuz Resources";
// The only code page a library's translation entry may name (Unicode).
inline constexpr uint16_t kResourcesCodePage = 1200;
// Profiles the program knows by name; the first is the default.
inline constexpr char16_t kDefaultProfile[] = u"Kalemo";
inline constexpr char16_t kLectavoProfile[] = u"Lectavo";
// File names of resource libraries end so, in any letter case.
inline constexpr char16_t kResourceLibrarySuffix[] = u".rcc";

class ResourceManager : public IResourceManager {
 public:
  struct Library {
    std::u16string path;
    uint16_t langId = 0;
    VersionNumber version;
    std::u16string profile;
  };

  ResourceManager() = default;
  ~ResourceManager() override;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // Registers every library in `folder` ("/"-terminated), and in its
  // subfolders when `recursive`; returns how many were accepted.
  int scanLibraries(const std::u16string& folder, bool recursive);
  // Checks one file and files it under its profile and language; false,
  // adding nothing, when it is no acceptable library. A library of a
  // profile and language already held replaces the held one only when its
  // version is greater.
  bool registerLibrary(const std::u16string& path);
  // Loads the libraries of the profile (else "Kalemo") for the language
  // (else 1033, else the neutral one), and on a change of profile the
  // translation dictionary of its libraries ("XML/TranslationDictionary";
  // none: no texts). Throws std::runtime_error "Specified profile name not
  // available." when neither profile is known, and the dictionary's
  // exceptions when it is broken.
  void selectProfile(const std::u16string& profileName, uint16_t langId) override;
  void setLanguage(uint16_t langId) override { selectProfile(profile_, langId); }

  // The libraries held, by profile and language.
  const std::map<std::u16string, std::map<uint16_t, std::shared_ptr<Library>>>& profiles() const {
    return profiles_;
  }

  void listLanguages(const std::function<void(uint16_t)>& visitor) const override;
  const std::u16string& profile() const override { return profile_; }
  uint16_t language() const override { return langId_; }
  std::shared_ptr<ResourceModule> neutralModule() const override { return neutral_; }
  std::shared_ptr<ResourceModule> languageModule() const override { return language_; }
  MemoryView resource(const ResourceId& type, const ResourceId& name) const override;
  TranslationDictionary& dictionary() override { return *dictionary_; }
  std::u16string translate(const std::u16string& phraseName) const override;

 private:
  std::map<std::u16string, std::map<uint16_t, std::shared_ptr<Library>>> profiles_;
  std::u16string profile_ = kDefaultProfile;
  uint16_t langId_ = 0;
  std::shared_ptr<ResourceModule> neutral_;
  std::shared_ptr<ResourceModule> language_;
  // The dictionary of `dictionaryProfile_`'s libraries.
  std::unique_ptr<TranslationDictionary> dictionary_ = std::make_unique<TranslationDictionary>();
  std::u16string dictionaryProfile_;
};

// The application's resource manager, which Translate asks; null clears it.
void SetApplicationResources(IResourceManager* manager);
IResourceManager* ApplicationResources();
// The phrase in the current interface language; the phrase name itself
// while no resource manager is set.
std::u16string Translate(const std::u16string& phraseName);

// The profile a library's "SpecialBuild" value files it under: empty text or
// "Kalemo" in any case gives "Kalemo", "Lectavo" in any case "Lectavo",
// anything else stays as it is.
std::u16string ProfileFromSpecialBuild(const std::u16string& specialBuild);
// The version in a "ProductVersion" text: its runs of digits joined with
// ".", so "1, 2, 0, 7" and "v2.1 build 7" read 1.2.0.7 and 2.1.7. Throws
// FormatException.
VersionNumber VersionFromProductVersion(std::u16string_view text);

}  // namespace center
