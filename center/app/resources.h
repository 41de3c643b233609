// The texts and profile of the control center. The resource libraries come
// with the control center's windows; until then FolderResources reads the
// translation dictionary ("TranslationDictionary.xml") of a resources folder
// and takes a profile as available when the folder has a subfolder of that
// name ("Kalemo" always is).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "center/app/framework/locales.h"

namespace center {

class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // The phrase in the current language; the phrase name when it has no text.
  virtual std::u16string translate(const std::u16string& phrase) const = 0;
  virtual uint16_t language() const = 0;
  virtual void setLanguage(uint16_t langId) = 0;
  // The profile in effect.
  virtual const std::u16string& profile() const = 0;
};

class FolderResources : public IResourceManager {
 public:
  // Reads the dictionary of `folder`; throws std::runtime_error when it is
  // missing or broken (the control center cannot speak without it). Needs
  // the LocaleRegistry.
  explicit FolderResources(std::string folder);

  // The profile when the folder carries it (case ignored), else "Kalemo".
  void selectProfile(const std::u16string& profile, uint16_t langId);

  std::u16string translate(const std::u16string& phrase) const override;
  uint16_t language() const override { return language_; }
  void setLanguage(uint16_t langId) override { language_ = langId; }
  const std::u16string& profile() const override { return profile_; }

 private:
  std::string folder_;
  TranslationDictionary dictionary_;
  uint16_t language_ = kFallbackLangId;
  std::u16string profile_ = u"Kalemo";
};

}  // namespace center
