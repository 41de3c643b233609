// The dialogs' test program: one offscreen application with the English
// language pack of the staged installation serving the strings.
#include <gtest/gtest.h>

#include "reader/core/testing/language.h"

namespace {
[[maybe_unused]] auto* const kQt = testing::AddGlobalTestEnvironment(
    new reader::test::LanguageQtEnvironment("reader_dialogs_tests", LECTAVO_STAGE "/lang"));
}  // namespace
