// Keys as the menus and the shortcut settings write them, in the words of the
// current language pack.
#include "reader/core/key_names.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/text.h"
#include "reader/core/testing/language.h"

namespace {

// With every flag set, the modifiers come out in the fixed order Alt, Ctrl, Shift, and FVIRTKEY
// adds no word of its own: kAll with 'H' reads "Alt + Ctrl + Shift + H".
constexpr int kAll = plat::FVIRTKEY | plat::FALT | plat::FCONTROL | plat::FSHIFT;

TEST(KeyNames, HotKeyTextTable) {
  struct Case {
    const char* pack;  // null: no pack loaded
    // Flags, key code and command id; the command is 0 in every row, as only the first two matter
    // to the text.
    plat::ACCEL key;
    const char16_t* text;
  } cases[] = {
      {nullptr, {kAll, 'H', 0}, u"Alt + Ctrl + Shift + H"},
      {nullptr, {plat::FVIRTKEY, 0x75, 0}, u"F6"},
      {nullptr, {plat::FVIRTKEY | plat::FCONTROL, '7', 0}, u"Ctrl + 7"},
      {nullptr, {0, 'q', 0}, u"q"},
      {nullptr, {plat::FVIRTKEY | plat::FALT, 0x26, 0}, u"Alt + Up"},
      {nullptr, {plat::FVIRTKEY, 0x07, 0}, u"0x07"},
      {"english", {plat::FVIRTKEY | plat::FALT | plat::FCONTROL, 0x28, 0}, u"Alt + Ctrl + Down"},
      {"english", {plat::FVIRTKEY | plat::FCONTROL, 0x20, 0}, u"Ctrl + Space"},
      {"english", {plat::FVIRTKEY, 0x6A, 0}, u"Num *"},
      {"english", {plat::FVIRTKEY | plat::FSHIFT, 0x65, 0}, u"Shift + Num 5"},
      {"polish", {plat::FVIRTKEY | plat::FALT, 0x26, 0}, u"Alt + Strzałka w górę"},
      {"polish", {plat::FVIRTKEY | plat::FALT | plat::FCONTROL, 0x28, 0}, u"Alt + Ctrl + Strzałka w dół"},
      {"polish", {plat::FVIRTKEY | plat::FCONTROL, 0x25, 0}, u"Ctrl + Strzałka w lewo"},
      {"polish", {plat::FVIRTKEY | plat::FSHIFT, 0x27, 0}, u"Shift + Strzałka w prawo"},
      {"polish", {plat::FVIRTKEY | plat::FCONTROL, 0x20, 0}, u"Ctrl + Spacja"},
      {"polish", {kAll, 'H', 0}, u"Alt + Ctrl + Shift + H"},
      {"polish", {plat::FVIRTKEY, 0x2E, 0}, u"Del"},
      {"romanian", {plat::FVIRTKEY | plat::FALT, 0x26, 0}, u"Alt + Săgeată sus"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that one row's pack is gone before the next row starts; a row
    // with a null pack leaves the pointer empty.
    std::unique_ptr<reader::test::ScopedLanguage> language;
    if (c.pack) language = std::make_unique<reader::test::ScopedLanguage>(LECTAVO_STAGE_LANG, c.pack);
    EXPECT_EQ(plat::U16ToUtf8(FormatHotKeyText(c.key)), plat::U16ToUtf8(c.text))
        << (c.pack ? c.pack : "no pack");
  }
}

// Menus join the keys without spaces; the names are the pack's all the same.
TEST(KeyNames, MenuShortcutsJoinTheSameNamesTightly) {
  reader::test::ScopedLanguage polish(LECTAVO_STAGE_LANG, "polish");
  // Stop here if the pack did not load, or the lines below would fail over wrong names and hide
  // the cause.
  ASSERT_TRUE(polish.ok());
  EXPECT_EQ(plat::U16ToUtf8(KeyCombinationText({plat::FVIRTKEY | plat::FALT, 0x26, 0}, u"+")),
            "Alt+Strzałka w górę");
  EXPECT_EQ(plat::U16ToUtf8(KeyName(0x22)), "Page Down");
  EXPECT_EQ(plat::U16ToUtf8(KeyName(0x60)), "Num 0");
  // KeyName gives an empty string for a code it has no name for; the hexadecimal "0x07" in the
  // table above is what FormatHotKeyText gives for the same code.
  EXPECT_EQ(KeyName(0x07), u"") << "a key without a name";
}

}  // namespace
