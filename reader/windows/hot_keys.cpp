/*
 * Keeps the list of shortcuts and derives two things from it: an accelerator table for the
 * reader's windows and registrations for the global keys. Load fills the list from the settings
 * or, failing that, from the defaults, and RegisterAll then claims the global entries and marks
 * those that were refused. BuildAccelTable reads these marks, so a refused key from the settings
 * joins the table at a rebuild after registration. Key presses come back through CommandOfKey,
 * which searches the table, and FindByHotKeyId, which searches the list. Editing in place needs
 * the table destroyed and the keys unregistered first.
 */
#include "reader/windows/hot_keys.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/key_names.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"
#include "reader/core/prompter.h"

namespace {

constexpr char kHotKeysLog[] = "hot keys";

// Entries refer to these rows by index and the settings store the row's name, so after a name
// changes LoadFromSettings skips the entries saved under the old one.
HotKeyCommand g_commands[kHotKeyCommandCount] = {
    {521, u"Read clipboard", 32946, 1, 0, {}},         {348, u"Open Panel", 32877, 1, 32803, {}},
    {350, u"Open File", 32879, 1, 32771, {}},          {351, u"Turn on text tracking", 32895, 1, 0, {}},
    {465, u"Find text", 32934, 1, 32940, {}},          {352, u"Next paragraph", 32881, 2, 32792, {}},
    {353, u"Previous paragraph", 32880, 2, 32786, {}}, {354, u"Next sentence", 32883, 2, 32791, {}},
    {355, u"Previous sentence", 32882, 2, 32787, {}},  {356, u"Reading: Play/Stop", 32884, 2, 32788, {}},
    {358, u"Volume Up", 32886, 2, 32793, {}},          {359, u"Volume down", 32887, 2, 32794, {}},
    {360, u"Speed up", 32888, 2, 32795, {}},           {361, u"Speed down", 32889, 2, 32796, {}},
    {349, u"Close Panel", 32878, 1, 32801, {}},        {580, u"Show start page", 33022, 1, 33021, {}},
};
// The captions are the current language pack's: `g_captionsFrom` names the
// pack folder they were loaded from.
std::mutex g_captionsLock;
// Needed beside the folder name: with no pack current the folder is empty, just as g_captionsFrom
// starts out, and the comparison alone would skip the first load.
bool g_captionsLoaded = false;
std::string g_captionsFrom;

// Maps names to Windows virtual-key codes. The lookup is exact, case included. "Add" and
// "Subtract" are the keypad keys, "Plus" and "Minus" those of the main keyboard.
const std::map<std::u16string, unsigned>& KeyNames() {
  static const std::map<std::u16string, unsigned> names = {
      {u"Backspace", 0x08}, {u"Tab", 0x09},      {u"Enter", 0x0D}, {u"Esc", 0x1B},      {u"Space", 0x20},
      {u"PageUp", 0x21},    {u"PageDown", 0x22}, {u"End", 0x23},   {u"Home", 0x24},     {u"Left", 0x25},
      {u"Up", 0x26},        {u"Right", 0x27},    {u"Down", 0x28},  {u"Insert", 0x2D},   {u"Delete", 0x2E},
      {u"Pause", 0x13},     {u"Multiply", 0x6A}, {u"Add", 0x6B},   {u"Subtract", 0x6D}, {u"Divide", 0x6F},
      {u"Plus", 0xBB},      {u"Comma", 0xBC},    {u"Minus", 0xBD}, {u"Period", 0xBE},
  };
  return names;
}

// The space in front of the name keeps a search for "key" from matching the end of a longer
// attribute name. Base 0 lets the value be decimal or hexadecimal, so "0x10" gives 16, but a
// leading zero means octal. The fallback covers a missing attribute; text that is no number gives
// 0.
int AttrInt(const std::string& tag, const std::string& name, int fallback) {
  const std::string key = " " + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos) return fallback;
  return int(std::strtol(tag.c_str() + at + key.size(), nullptr, 0));
}

// Returns the raw text between the quotes, with entities left undecoded. A missing attribute and
// one without a closing quote both give an empty string.
std::string AttrText(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const size_t end = tag.find('"', at + key.size());
  return end == std::string::npos ? std::string() : tag.substr(at + key.size(), end - at - key.size());
}

}  // namespace

// The returned address is the same for each call and captions are replaced in place, so a manager
// that stored the pointer sees the new language without asking again.
const HotKeyCommand* GetHotKeyCommandTable() {
  // Loaded on the first call, and again only when another pack has become
  // the current one since: a table first asked for before the pack was
  // loaded, or under another language, would keep those words for good.
  const LanguagePack* pack = CurrentLanguagePack();
  const std::string from = pack ? pack->Dir() : std::string();
  std::lock_guard hold(g_captionsLock);
  if (!g_captionsLoaded || from != g_captionsFrom) {
    for (HotKeyCommand& row : g_commands) {
      row.caption = LoadLanguageString(row.captionId);
      if (row.caption.empty()) row.caption = row.name;
    }
    g_captionsFrom = from;
    g_captionsLoaded = true;
  }
  return g_commands;
}

// Tries a single character, then a function key, then the named keys, then a plain number. The
// order matters: "5" is the digit key 0x35, not key code 5.
unsigned VirtualKeyOfName(const std::u16string& name) {
  if (name.size() == 1) {
    const char16_t c = name[0] >= u'a' && name[0] <= u'z' ? char16_t(name[0] - u'a' + u'A') : name[0];
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return unsigned(c);
  }
  // "F5" gives n = 5 and so 0x70 + 4 = 0x74. Names that merely begin with F, or numbers outside 1
  // to 24, fall through to the lookups below.
  if (name.size() >= 2 && (name[0] == u'F' || name[0] == u'f')) {
    const int n = std::atoi(plat::U16ToUtf8(name.substr(1)).c_str());
    if (n >= 1 && n <= 24) return 0x70u + unsigned(n - 1);
  }
  const auto it = KeyNames().find(name);
  if (it != KeyNames().end()) return it->second;
  // A number as it stands.
  const std::string digits = plat::U16ToUtf8(name);
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 0);
  // The whole text must be a number that fits the 16-bit key field. Empty text parses as 0 and is
  // turned away by the value test.
  return (end && *end == 0 && value > 0 && value < 0x10000) ? unsigned(value) : 0;
}

std::vector<plat::ACCEL> LoadAcceleratorResource(int id, const LanguagePack* pack) {
  if (!pack) pack = CurrentLanguagePack();
  if (!pack) return {};
  const std::string path = pack->FilePath("accel.xml");
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A small flat file: one "table" element per table, one "accel" per key.
  const std::string xml = text.str();
  // The closing quote is part of the search, so asking for table 19 does not find table 196.
  const std::string open = "<table id=\"" + std::to_string(id) + "\"";
  const size_t start = xml.find(open);
  if (start == std::string::npos) return {};
  // Without a closing tag this is npos, and the loop then runs to the last "accel" of the file.
  const size_t end = xml.find("</table>", start);
  std::vector<plat::ACCEL> out;
  for (size_t at = xml.find("<accel ", start); at != std::string::npos && at < end;
       at = xml.find("<accel ", at + 1)) {
    // For example, key="F5" ctrl="1" cmd="32884" becomes key 0x74 with FVIRTKEY and FCONTROL, and
    // command 32884.
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    plat::ACCEL a;
    a.key = uint16_t(VirtualKeyOfName(plat::Utf8ToU16(AttrText(tag, "key"))));
    a.cmd = uint16_t(AttrInt(tag, "cmd", 0));
    a.fVirt = plat::FVIRTKEY;
    if (AttrInt(tag, "ctrl", 0)) a.fVirt |= plat::FCONTROL;
    if (AttrInt(tag, "shift", 0)) a.fVirt |= plat::FSHIFT;
    if (AttrInt(tag, "alt", 0)) a.fVirt |= plat::FALT;
    // Zero stands for an unknown key name or a missing command, so such an element is dropped and
    // the rest of the table still loads.
    if (a.key && a.cmd) out.push_back(a);
  }
  return out;
}

// ---- HotKeyManager ------------------------------------------------------------------

HotKeyManager::HotKeyManager() : commands_(GetHotKeyCommandTable()) {}

// Success of LoadFromSettings does not mean there is a table: a stored list that is empty or holds
// global keys alone leaves table_ null, and the answer is then false without the defaults being
// loaded.
bool HotKeyManager::Load() {
  if (!LoadFromSettings()) LoadDefaults();
  return table_ != nullptr;
}

bool HotKeyManager::LoadFromSettings() {
  table_.reset();
  if (!config_) return false;
  const XmlConfigElement list = config_->GetRoot().GetElement(u"accelerators", false);
  if (!list.IsValid()) return false;
  // A stored list without children counts as the user's choice of no shortcuts. Answering true
  // keeps Load from bringing the defaults back.
  if (list.GetChildCount() == 0) return true;
  entries_.clear();
  for (int i = 0; i < list.GetChildCount(); ++i) {
    const XmlConfigElement e = list.GetChild(i);
    HotKeyEntry entry;
    entry.accel.fVirt = plat::FVIRTKEY;
    int value = 0;
    if (e.GetInt(u"alt", &value) && value >= 1) entry.accel.fVirt |= plat::FALT;
    if (e.GetInt(u"control", &value) && value >= 1) entry.accel.fVirt |= plat::FCONTROL;
    if (e.GetInt(u"shift", &value) && value >= 1) entry.accel.fVirt |= plat::FSHIFT;
    if (e.GetInt(u"global", &value) && value == 1) entry.global = 1;
    int key = 0;
    if (!e.GetInt(u"key", &key)) continue;
    // Flags and key must both be set before the Find below, since it compares the two together.
    entry.accel.key = uint16_t(key);
    // The first entry of a key combination wins.
    if (Find(entry, nullptr, nullptr)) continue;
    std::u16string cmd;
    if (!e.GetString(u"cmd", &cmd)) continue;
    const auto row = std::find_if(commands_, commands_ + kHotKeyCommandCount,
                                  [&](const HotKeyCommand& c) { return cmd == c.name; });
    // An entry dropped here was not added to the list, so a later one with the same keys can still
    // take the combination.
    if (row == commands_ + kHotKeyCommandCount) continue;
    entry.commandRow = int(row - commands_);
    entry.accel.cmd = row->command;
    entries_.push_back(entry);
  }
  // False when no stored entry was usable, which sends Load on to the defaults.
  return BuildAccelTable();
}

void HotKeyManager::LoadDefaults() {
  table_.reset();
  const std::vector<plat::ACCEL> defaults =
      defaults_ ? defaults_() : LoadAcceleratorResource(kDefaultAcceleratorTable);
  if (defaults.empty()) {
    plat::LogWarning(kHotKeysLog, "the language pack has no accelerator table %d", kDefaultAcceleratorTable);
    return;
  }
  // Has to run before the table is made, because it resets table_.
  LoadFromAccelEntries(defaults.data(), int(defaults.size()));
  // The loaded table itself becomes the accelerator table, every entry of it.
  table_ = std::make_unique<plat::AccelTable>();
  // Unlike BuildAccelTable this keeps the global keys in the table too, so the default ones work
  // in the reader's windows whether or not the desktop grants them.
  table_->entries = defaults;
  for (HotKeyEntry& e : entries_)
    if (std::find(std::begin(kGlobalByDefault), std::end(kGlobalByDefault), e.accel.cmd) !=
        std::end(kGlobalByDefault))
      e.global = 1;
}

bool HotKeyManager::SaveToSettings() {
  if (!config_) return false;
  XmlConfigElement root = config_->GetRoot();
  if (!root.IsValid()) return false;
  // Goes backwards because removing a child shifts the ones after it.
  for (int i = root.GetChildCount() - 1; i >= 0; --i)
    if (root.GetChild(i).GetName() == u"accelerators") root.RemoveChildAt(i);
  XmlConfigElement list;
  if (!root.AddChild(u"accelerators", &list)) return false;
  for (const HotKeyEntry& e : entries_) {
    XmlConfigElement child;
    if (!list.AddChild(u"accel", &child)) return false;
    child.SetInt(u"alt", (e.accel.fVirt & plat::FALT) ? 1 : 0);
    child.SetInt(u"control", (e.accel.fVirt & plat::FCONTROL) ? 1 : 0);
    child.SetInt(u"shift", (e.accel.fVirt & plat::FSHIFT) ? 1 : 0);
    child.SetInt(u"key", e.accel.key);
    // Keeps the index inside the table: -1 becomes 0 and 20 becomes 15. The saved name follows
    // commandRow, not accel.cmd, so the two must agree for a reload to give the same command.
    const int row = std::clamp(e.commandRow, 0, kHotKeyCommandCount - 1);
    child.SetString(u"cmd", commands_[row].name);
    child.SetInt(u"global", e.global ? 1 : 0);
  }
  return true;
}

// Replaces the whole list and drops the table. Duplicate combinations are kept here, and the new
// entries start neither global nor registered. Null or empty input changes nothing.
bool HotKeyManager::LoadFromAccelEntries(const plat::ACCEL* entries, int count) {
  if (!entries || count < 1) return false;
  entries_.clear();
  table_.reset();
  for (int i = 0; i < count; ++i) {
    HotKeyEntry e;
    e.accel = entries[i];
    // A command outside the table keeps the row of the entry before it.
    if (!FindCommandRow(e)) e.commandRow = entries_.empty() ? 0 : entries_.back().commandRow;
    entries_.push_back(e);
  }
  return true;
}

// Leaves commandRow untouched when nothing matches, so the caller decides what an unknown command
// gets.
bool HotKeyManager::FindCommandRow(HotKeyEntry& entry) const {
  for (int i = 0; i < kHotKeyCommandCount; ++i)
    if (commands_[i].command == entry.accel.cmd) {
      entry.commandRow = i;
      return true;
    }
  return false;
}

// An empty list answers false and leaves the current table alone. When all entries are global and
// none is refused, the answer is true but table_ stays null.
bool HotKeyManager::BuildAccelTable() {
  if (entries_.empty()) return false;
  table_.reset();
  auto table = std::make_unique<plat::AccelTable>();
  for (const HotKeyEntry& e : entries_)
    if (!e.global || e.refused) table->entries.push_back(e.accel);
  if (!table->entries.empty()) table_ = std::move(table);
  return true;
}

// The counter stays between 10 and 49151 and so cannot yield 0, which RegisterAll reads as "no id
// yet".
int HotKeyManager::NextHotKeyId() {
  counter_ = counter_ >= kLastHotKeyId ? kFirstHotKeyId : counter_ + 1;
  return counter_ & 0xFFFF;
}

void HotKeyManager::RegisterAll() {
  if (!owner_) return;
  // Lets go of the held keys first, so that none is registered a second time under its id.
  if (registered_) UnregisterAll();
  for (HotKeyEntry& e : entries_) {
    if (!e.global) continue;
    // UnregisterAll leaves ids in place, so an entry that was accepted before is registered again
    // under the same id.
    if (e.hotKeyId == 0) e.hotKeyId = NextHotKeyId();
    unsigned modifiers = 0;
    if (e.accel.fVirt & plat::FALT) modifiers |= plat::MOD_ALT;
    if (e.accel.fVirt & plat::FCONTROL) modifiers |= plat::MOD_CONTROL;
    if (e.accel.fVirt & plat::FSHIFT) modifiers |= plat::MOD_SHIFT;
    if (registrar_ && registrar_->Register(owner_, e.hotKeyId, modifiers, e.accel.key)) {
      e.refused = 0;
      // One accepted key is enough to set this; if all are refused, there is nothing to release
      // later.
      registered_ = true;
    } else {
      // Taken by another program, or a desktop without global keys: the
      // entry works as an accelerator of the reader's windows meanwhile and
      // stays global, so the next registration tries it again.
      plat::LogInfo(
          kHotKeysLog, "%s %s; it works in the reader's windows",
          plat::U16ToUtf8(FormatHotKeyText(e.accel)).c_str(),
          registrar_ ? "is held by another program" : "cannot be global (the desktop has no global keys)");
      e.refused = 1;
      e.hotKeyId = 0;
    }
  }
}

void HotKeyManager::UnregisterAll() {
  // The refused marks must still stand during this loop, as they tell which keys were not granted.
  // owner_ and registrar_ must be the ones the keys were registered with.
  if (registered_ && owner_ && registrar_)
    for (const HotKeyEntry& e : entries_)
      if (e.global && !e.refused) registrar_->Unregister(owner_, e.hotKeyId);
  for (HotKeyEntry& e : entries_) e.refused = 0;
  registered_ = false;
}

std::vector<std::u16string> HotKeyManager::RefusedKeys() const {
  std::vector<std::u16string> keys;
  // Without a registrar no key was refused by anyone: the desktop has none.
  if (!registrar_) return keys;
  for (const HotKeyEntry& e : entries_)
    if (e.global && e.refused) keys.push_back(FormatHotKeyText(e.accel));
  return keys;
}

std::u16string RefusedHotKeysPopup(const std::vector<std::u16string>& keys) {
  if (keys.empty()) return {};
  // The keys "A" and "B" give "A, B". The list is put into the notice text before attr escapes it,
  // so key texts cannot break the markup.
  std::u16string list;
  for (const std::u16string& k : keys) list += (list.empty() ? u"" : u", ") + k;
  auto attr = [](const char16_t* name, const std::u16string& value) {
    return std::u16string(name) + u"=\"" + plat::EscapeMarkup(value) + u"\"";
  };
  // No text to read aloud: the notice is shown, not spoken over what is read.
  return u"<PLUGIN " + attr(u"id", u"-2") + u" />" + u"<CAPTION " + attr(u"text", u"Lectavo") + u" />" +
         u"<TITLE " + attr(u"text", LoadLanguageString(kStrRefusedKeysTitle)) + u" />" + u"<CONTENT " +
         attr(u"text", FillIn(LoadLanguageString(kStrRefusedKeysText), list)) + u" />";
}

bool HotKeyManager::GetAt(int index, HotKeyEntry& out) const {
  if (index < 0 || index >= GetCount()) return false;
  out = entries_[size_t(index)];
  return true;
}

// Either output may be null. The flags are compared whole, so the combination passed in must carry
// FVIRTKEY as the stored entries do.
bool HotKeyManager::Find(const HotKeyEntry& combination, HotKeyEntry* out, int* index) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].SameKeys(combination)) {
      if (out) *out = entries_[i];
      if (index) *index = int(i);
      return true;
    }
  return false;
}

// Several entries may share a command; the first in list order is returned.
bool HotKeyManager::FindByCommand(int command, HotKeyEntry& out) const {
  for (const HotKeyEntry& e : entries_)
    if (e.accel.cmd == command) {
      out = e;
      return true;
    }
  return false;
}

bool HotKeyManager::FindByHotKeyId(int id, HotKeyEntry& out) const {
  for (const HotKeyEntry& e : entries_)
    if (e.global && (e.hotKeyId & 0xFFFF) == (id & 0xFFFF)) {
      out = e;
      return true;
    }
  return false;
}

// The table holds copies of the entries and the desktop holds their ids, so a change while either
// exists would leave them out of step with the list.
bool HotKeyManager::SetAt(int index, const HotKeyEntry& entry) {
  if (index < 0 || index >= GetCount() || Active()) return false;
  entries_[size_t(index)] = entry;
  return true;
}

// Later entries move down by one, so indexes held by a caller must be taken again. Removing a
// registered entry would also lose the id needed to release its key.
bool HotKeyManager::RemoveAt(int index) {
  if (index < 0 || index >= GetCount() || Active()) return false;
  entries_.erase(entries_.begin() + index);
  return true;
}

// Ids and refused marks belong to the other manager's registrations and are cleared. The
// registered flag is reset without releasing keys, so this manager should hold none when called.
// Config, registrar and defaults source are not taken over.
void HotKeyManager::CopyFrom(const HotKeyManager& other) {
  table_.reset();
  entries_ = other.entries_;
  for (HotKeyEntry& e : entries_) e.hotKeyId = e.refused = 0;
  commands_ = GetHotKeyCommandTable();
  registered_ = false;
  counter_ = kFirstHotKeyId;
  owner_ = other.owner_;
}

// Copies just the entries, with their ids and refused marks; the table and registrations stay as
// they were until rebuilt.
bool HotKeyManager::AssignFrom(const HotKeyManager* other) {
  if (!other) return false;
  entries_ = other->entries_;
  return true;
}

uint16_t HotKeyManager::CommandOfKey(uint8_t flags, uint16_t key) const {
  if (!table_) return 0;
  // FVIRTKEY is added on both sides, so the caller may leave it out. The other flags must match
  // exactly: Ctrl+Shift with a key does not trigger an entry for Ctrl with that key.
  for (const plat::ACCEL& a : table_->entries)
    if ((a.fVirt | plat::FVIRTKEY) == (flags | plat::FVIRTKEY) && a.key == key) return a.cmd;
  return 0;
}
