// The texts, pictures and profile of the control center, behind one
// interface: on a desktop the resource libraries' manager (center/ui)
// answers; without a display FolderResources stands in, reading only the
// translation dictionary ("TranslationDictionary.xml") of a resources folder
// and taking a profile as available when the folder has a subfolder of that
// name ("Kalemo" always is).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "center/app/framework/files.h"
#include "center/app/framework/locales.h"

namespace center {

class ResourceId;
class ResourceModule;

// A resource that is missing or empty: "Resource not found." or "Resource
// is empty.".
class ResourceException : public std::exception {
 public:
  explicit ResourceException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // Takes the profile (or the default one when it is not available) in the
  // language (or the nearest one held). Throws std::runtime_error when no
  // profile at all can be taken.
  virtual void selectProfile(const std::u16string& profileName, uint16_t langId) = 0;
  // Switches the language of the current profile.
  virtual void setLanguage(uint16_t langId) = 0;
  // The profile in effect.
  virtual const std::u16string& profile() const = 0;
  // The language in effect.
  virtual uint16_t language() const = 0;
  // The language id of every library of the current profile, ascending.
  virtual void listLanguages(const std::function<void(uint16_t)>& visitor) const = 0;
  // The libraries of the current profile; null where none is loaded.
  virtual std::shared_ptr<ResourceModule> neutralModule() const = 0;
  virtual std::shared_ptr<ResourceModule> languageModule() const = 0;
  // A view into the loaded library, valid until the next profile selection.
  // Throws ResourceException.
  virtual MemoryView resource(const ResourceId& type, const ResourceId& name) const = 0;
  virtual TranslationDictionary& dictionary() = 0;
  // The phrase in the current language; the phrase name when it has no text.
  virtual std::u16string translate(const std::u16string& phraseName) const = 0;
};

class FolderResources : public IResourceManager {
 public:
  // Reads the dictionary of `folder`; throws std::runtime_error when it is
  // missing or broken (the control center cannot speak without it). Needs
  // the LocaleRegistry.
  explicit FolderResources(std::string folder);

  // The profile when the folder carries it (case ignored), else "Kalemo".
  void selectProfile(const std::u16string& profileName, uint16_t langId) override;
  void setLanguage(uint16_t langId) override { language_ = langId; }
  const std::u16string& profile() const override { return profile_; }
  uint16_t language() const override { return language_; }
  // Only the language in effect: the folder has no libraries.
  void listLanguages(const std::function<void(uint16_t)>& visitor) const override { visitor(language_); }
  std::shared_ptr<ResourceModule> neutralModule() const override { return nullptr; }
  std::shared_ptr<ResourceModule> languageModule() const override { return nullptr; }
  // Throws ResourceException: the folder holds no resources but its texts.
  MemoryView resource(const ResourceId& type, const ResourceId& name) const override;
  TranslationDictionary& dictionary() override { return dictionary_; }
  std::u16string translate(const std::u16string& phraseName) const override;

 private:
  std::string folder_;
  TranslationDictionary dictionary_;
  uint16_t language_ = kFallbackLangId;
  std::u16string profile_ = u"Kalemo";
};

}  // namespace center
