// The dialogs' test program: one offscreen application with the English
// language pack of the staged installation serving the strings.
#include <gtest/gtest.h>

#include "platform/testing/offscreen_qt.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"

namespace {
std::unique_ptr<LanguagePack> pack;
[[maybe_unused]] auto* const kQt = testing::AddGlobalTestEnvironment(new plat::test::OffscreenQtEnvironment(
    "reader_dialogs_tests",
    [] {
      std::string error;
      pack = LanguagePack::Open(LECTAVO_STAGE "/lang", "english", &error);
      SetCurrentLanguagePack(pack.get());
    },
    [] {
      SetCurrentLanguagePack(nullptr);
      pack.reset();
    }));
}  // namespace
