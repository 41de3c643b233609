// Keys as the menus and the shortcut settings write them.
#include "reader/core/key_names.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyNames, HotKeyTextTable) {
  struct Case {
    plat::ACCEL key;
    const char16_t* text;
  } cases[] = {
      {{plat::FVIRTKEY | plat::FALT | plat::FCONTROL | plat::FSHIFT, 'H', 0}, u"Alt + Ctrl + Shift + H"},
      {{plat::FVIRTKEY, 0x75, 0}, u"F6"},
      {{plat::FVIRTKEY | plat::FCONTROL, '7', 0}, u"Ctrl + 7"},
      {{0, 'q', 0}, u"q"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatHotKeyText(c.key), c.text);
}

}  // namespace
