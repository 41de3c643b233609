/*
 * Wraps one resource manager: the constructor scans the folder, select() picks the libraries and
 * then loads the dictionary, and the remaining methods forward to that manager, so their results
 * depend on the last select().
 */
#include "center/ui/desktop/desktop_libraries.h"

#include <cstdio>

#include "center/app/framework/xml_object.h"
#include "center/ui/forms/main_form.h"
#include "center/ui/resource_manager.h"
#include "platform/text.h"

namespace center {

struct DesktopLibraries::Held {
  ResourceManager manager;
  std::u16string profile;
  uint16_t langId = 0;
  // Lets a first select() with an empty profile and langId 0 load, though both equal the initial
  // values.
  bool selected = false;
};

DesktopLibraries::DesktopLibraries(const std::u16string& folder) : held_(std::make_unique<Held>()) {
  held_->manager.scanLibraries(folder, true);
}

// Defined here because unique_ptr needs the complete Held to delete it.
DesktopLibraries::~DesktopLibraries() = default;

void DesktopLibraries::select(const std::u16string& profile, uint16_t langId) {
  if (held_->selected && held_->profile == profile && held_->langId == langId) return;
  try {
    held_->manager.selectProfile(profile, langId);
    held_->manager.dictionary().load(ParseXml(held_->manager.resource(u"XML", u"TranslationDictionary")));
  } catch (const std::exception& e) {
    // The windows then show without their libraries' menus and dialogs.
    std::fprintf(stderr, "KalemoCenter: %s\n", e.what());
  }
  // Recorded after a failure too: repeating the same pair returns early without another attempt or
  // message, until a different pair is selected.
  held_->profile = profile;
  held_->langId = langId;
  held_->selected = true;
}

std::shared_ptr<MainForm> DesktopLibraries::makeMainForm(UIManager& manager, IMainWindowServices& services) {
  return std::make_shared<RerizadOdizuzMainForm>(manager, held_->manager, services);
}

std::shared_ptr<ResourceModule> DesktopLibraries::neutralModule() const {
  return held_->manager.neutralModule();
}
std::shared_ptr<ResourceModule> DesktopLibraries::languageModule() const {
  return held_->manager.languageModule();
}

std::u16string DesktopLibraries::translate(const std::u16string& phrase) const {
  return held_->manager.translate(phrase);
}

}  // namespace center
