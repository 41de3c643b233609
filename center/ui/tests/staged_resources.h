// The resource libraries the build stages (CENTER_RESOURCES_DIR of the test target), for tests
// that show the control center's pages: the Kalemo profile in one language with its dictionary.
#pragma once

#include <gtest/gtest.h>

#include "center/app/framework/text.h"
#include "center/ui/resource_manager.h"

namespace center::test {

inline void SelectStagedLanguage(ResourceManager& resources, uint16_t langId) {
  ASSERT_GT(resources.scanLibraries(ToWide(CENTER_RESOURCES_DIR, TextEncoding::kUtf8) + u"/", true), 0);
  resources.selectProfile(u"Kalemo", langId);
  ASSERT_EQ(resources.language(), langId);
}

}  // namespace center::test
