// The theme binding both ways: without the library every operation gives
// its fallback; with a library that has some of the functions, those are
// called with the operation's arguments and the missing ones fall back.
#include "plugins/skype/theme_library.h"

#include <gtest/gtest.h>

namespace callumo::theme {
namespace {

TEST(ThemeLibrary, WithoutTheLibraryEveryOperationFallsBack) {
  const CThemeLibrary& lib = ThemeLibrary();  // the plug-in's own: no "UxTheme.dll" here
  ASSERT_FALSE(lib.Loaded());
  RECT r{0, 0, 10, 10}, out{};
  SIZE size{};
  COLORREF color = 7;
  EXPECT_EQ(lib.IsAppThemed(), 0);
  EXPECT_EQ(lib.IsThemeActive(), 0);
  EXPECT_EQ(lib.OpenThemeData(nullptr, u"BUTTON"), nullptr);
  EXPECT_EQ(lib.GetWindowTheme(nullptr), nullptr);
  EXPECT_EQ(lib.GetThemeSysColorBrush(nullptr, 5), nullptr);
  EXPECT_EQ(lib.GetThemeAppProperties(), 0u);
  EXPECT_EQ(lib.GetThemeSysColor(nullptr, 5), kThemeWhite);
  EXPECT_EQ(lib.DrawThemeBackground(nullptr, nullptr, 1, 1, &r, nullptr), kThemeFail);
  EXPECT_EQ(lib.GetThemeBackgroundContentRect(nullptr, nullptr, 1, 1, &r, &out), kThemeFail);
  EXPECT_EQ(lib.DrawThemeParentBackground(nullptr, nullptr, &r), kThemeFail);
  EXPECT_EQ(lib.CloseThemeData(nullptr), kThemeFail);
  EXPECT_EQ(lib.GetThemePartSize(nullptr, nullptr, 1, 1, &r, 0, &size), kThemeFail);
  EXPECT_EQ(lib.GetThemeColor(nullptr, 1, 1, 3803, &color), kThemeFail);
  EXPECT_EQ(color, 7u) << "nothing written";
  EXPECT_EQ(lib.EnableTheming(1), kThemeFail);
  lib.SetThemeAppProperties(3);  // no effect, no crash
}

TEST(ThemeLibrary, AFoundFunctionIsCalledAMissingOneFallsBack) {
  const CThemeLibrary lib(CALLUMO_FAKE_UXTHEME);
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.IsAppThemed(), 1);
  EXPECT_EQ(lib.IsThemeActive(), 0) << "not in the library";
  const HTHEME theme = lib.OpenThemeData(nullptr, u"BUTTON");
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(lib.OpenThemeData(nullptr, u"EDIT"), nullptr);
  RECT r{0, 0, 10, 10}, clip{};
  EXPECT_EQ(lib.DrawThemeBackground(theme, nullptr, 1, 5, &r, &clip), 0);
  EXPECT_EQ(clip.left, 1);
  EXPECT_EQ(clip.top, 5);
  EXPECT_EQ(lib.DrawThemeBackground(nullptr, nullptr, 1, 5, &r, &clip), int32_t(0x80070057));
  EXPECT_EQ(lib.GetThemeSysColor(theme, 2), 0x336602u);
  EXPECT_EQ(lib.CloseThemeData(theme), kThemeFail) << "not in the library";
  EXPECT_EQ(lib.GetThemeSysColorBrush(theme, 2), nullptr);
}

}  // namespace
}  // namespace callumo::theme
