/*
 * Turns virtual keys and accelerators into the texts shown for them. FormatHotKeyText goes through
 * KeyCombinationText, which lists the modifiers before the key and asks KeyName for a virtual
 * key's name. Worded names are looked up through Named at each call, so they follow a change of
 * the language pack.
 */
#include "reader/core/key_names.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "reader/core/language.h"

namespace {

// The pack's text of `id`, or the English `fallback` where it has none.
std::u16string Named(int id, const char16_t* fallback) {
  std::u16string text = LoadLanguageString(id);
  return text.empty() ? std::u16string(fallback) : text;
}

}  // namespace

std::u16string KeyName(int vk) {
  // The table is built once, so it holds string ids with their fallbacks; finished texts would
  // stay in the first pack's language.
  static const std::map<int, std::pair<int, const char16_t*>> worded = {
      {0x08, {kStrKeyBackspace, u"Backspace"}},
      {0x09, {kStrKeyTab, u"Tab"}},
      {0x0D, {kStrKeyEnter, u"Enter"}},
      {0x13, {kStrKeyPause, u"Pause"}},
      {0x1B, {kStrKeyEsc, u"Esc"}},
      {0x20, {kStrKeySpace, u"Space"}},
      {0x21, {kStrKeyPageUp, u"Page Up"}},
      {0x22, {kStrKeyPageDown, u"Page Down"}},
      {0x23, {kStrKeyEnd, u"End"}},
      {0x24, {kStrKeyHome, u"Home"}},
      {0x25, {kStrKeyLeft, u"Left"}},
      {0x26, {kStrKeyUp, u"Up"}},
      {0x27, {kStrKeyRight, u"Right"}},
      {0x28, {kStrKeyDown, u"Down"}},
      {0x2D, {kStrKeyIns, u"Ins"}},
      {0x2E, {kStrKeyDel, u"Del"}}};
  static const std::map<int, const char16_t*> signs = {
      {0x6A, u"*"}, {0x6B, u"+"}, {0x6D, u"-"},  {0x6F, u"/"}, {0xBA, u";"},
      {0xBB, u"="}, {0xBC, u","}, {0xBD, u"-"},  {0xBE, u"."}, {0xBF, u"/"},
      {0xC0, u"`"}, {0xDB, u"["}, {0xDC, u"\\"}, {0xDD, u"]"}, {0xDE, u"'"}};
  // Digits and letters have virtual-key codes equal to their ASCII characters.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    return std::u16string(1, static_cast<char16_t>(vk));
  // F1 to F24: 0x74 - 0x70 + 1 is 5, which gives "F5".
  if (vk >= 0x70 && vk <= 0x87) {
    const std::string f = "F" + std::to_string(vk - 0x70 + 1);
    return std::u16string(f.begin(), f.end());
  }
  const auto numPad = [](std::u16string key) { return Named(kStrKeyNum, u"Num") + u" " + key; };
  // 0x65 gives "Num 5".
  if (vk >= 0x60 && vk <= 0x69) return numPad(std::u16string(1, static_cast<char16_t>(u'0' + vk - 0x60)));
  if (const auto it = worded.find(vk); it != worded.end()) return Named(it->second.first, it->second.second);
  const auto sign = signs.find(vk);
  if (sign == signs.end()) return {};
  // The keypad's own signs are told apart from the main keyboard's.
  return vk >= 0x6A && vk <= 0x6F ? numPad(sign->second) : std::u16string(sign->second);
}

std::u16string KeyCombinationText(const plat::ACCEL& key, std::u16string_view joiner) {
  std::vector<std::u16string> parts;
  if (key.fVirt & plat::FALT) parts.push_back(Named(kStrKeyAlt, u"Alt"));
  if (key.fVirt & plat::FCONTROL) parts.push_back(Named(kStrKeyCtrl, u"Ctrl"));
  if (key.fVirt & plat::FSHIFT) parts.push_back(Named(kStrKeyShift, u"Shift"));
  std::u16string name;
  if (key.fVirt & plat::FVIRTKEY) {
    name = KeyName(key.key);
    // A key without a name is shown by its code, such as "0x6C", so the text does not end in a
    // bare joiner.
    if (name.empty()) name = plat::FormatU16(u"0x%02X", key.key);
  } else {
    name = std::u16string(1, char16_t(key.key));
  }
  parts.push_back(name);
  std::u16string out;
  for (const std::u16string& p : parts) {
    // Testing the output so far puts the joiner between parts only.
    if (!out.empty()) out += joiner;
    out += p;
  }
  return out;
}

std::u16string FormatHotKeyText(const plat::ACCEL& key) { return KeyCombinationText(key, u" + "); }
