#include "reader/core/key_names.h"

#include <map>
#include <vector>

#include "platform/text.h"

std::u16string KeyName(int vk) {
  static const std::map<int, const char16_t*> names = {
      {0x08, u"Backspace"}, {0x09, u"Tab"},       {0x0D, u"Enter"}, {0x1B, u"Esc"},   {0x20, u"Space"},
      {0x21, u"Page Up"},   {0x22, u"Page Down"}, {0x23, u"End"},   {0x24, u"Home"},  {0x25, u"Left"},
      {0x26, u"Up"},        {0x27, u"Right"},     {0x28, u"Down"},  {0x2D, u"Ins"},   {0x2E, u"Del"},
      {0x6A, u"Num *"},     {0x6B, u"Num +"},     {0x6D, u"Num -"}, {0x6F, u"Num /"}, {0x13, u"Pause"},
      {0xBA, u";"},         {0xBB, u"="},         {0xBC, u","},     {0xBD, u"-"},     {0xBE, u"."},
      {0xBF, u"/"},         {0xC0, u"`"},         {0xDB, u"["},     {0xDC, u"\\"},    {0xDD, u"]"},
      {0xDE, u"'"}};
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    return std::u16string(1, static_cast<char16_t>(vk));
  if (vk >= 0x70 && vk <= 0x87) {
    const std::string f = "F" + std::to_string(vk - 0x70 + 1);
    return std::u16string(f.begin(), f.end());
  }
  if (vk >= 0x60 && vk <= 0x69) return u"Num " + std::u16string(1, static_cast<char16_t>(u'0' + vk - 0x60));
  const auto it = names.find(vk);
  return it == names.end() ? std::u16string() : std::u16string(it->second);
}

std::u16string FormatHotKeyText(const plat::ACCEL& key) {
  std::vector<std::u16string> parts;
  if (key.fVirt & plat::FALT) parts.push_back(u"Alt");
  if (key.fVirt & plat::FCONTROL) parts.push_back(u"Ctrl");
  if (key.fVirt & plat::FSHIFT) parts.push_back(u"Shift");
  std::u16string name;
  if (key.fVirt & plat::FVIRTKEY) {
    name = KeyName(key.key);
    if (name.empty() && ((key.key >= '0' && key.key <= '9') || (key.key >= 'A' && key.key <= 'Z')))
      name = std::u16string(1, char16_t(key.key));
    if (name.empty()) name = plat::FormatU16(u"0x%02X", key.key);
  } else {
    name = std::u16string(1, char16_t(key.key));
  }
  parts.push_back(name);
  std::u16string out;
  for (const std::u16string& p : parts) out += (out.empty() ? u"" : u" + ") + p;
  return out;
}
