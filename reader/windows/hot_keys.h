// The reader's keyboard shortcuts: sixteen commands can be bound to key
// combinations, each either an accelerator (it works while a reader window
// has the keyboard) or a global hot key (registered with the desktop, so it
// works in every program: by default volume up, volume down and reading
// the clipboard). HotKeyManager owns the list: it loads it from the
// configuration document ("accelerators") or from the language pack's
// accelerator table 196, builds the accelerator table of the ordinary
// entries, registers the global ones through a registrar (X11 key grabs) and
// saves the list back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/win_constants.h"
#include "reader/core/xml_config.h"

class LanguagePack;

// One row of the command table: the caption's language string, the name the
// settings store, the command the shortcut sends, the options page's group
// and the menu item that shows the shortcut (0 none).
struct HotKeyCommand {
  int captionId;
  const char16_t* name;
  uint16_t command;
  int group;
  uint16_t menuCommand;
  std::u16string caption;  // loaded on first use
};

inline constexpr int kHotKeyCommandCount = 16;
// The table (its captions loaded from the language pack on the first call).
const HotKeyCommand* GetHotKeyCommandTable();

// The language pack's accelerator table 196 is the default list.
inline constexpr int kDefaultAcceleratorTable = 196;
// Commands whose default shortcuts are global: volume up, volume down, read the clipboard.
inline constexpr uint16_t kGlobalByDefault[] = {32886, 32887, 32946};
// Hot-key ids run from 11 to 49151, then start again at 10.
inline constexpr int kFirstHotKeyId = 10;
inline constexpr int kLastHotKeyId = 0xBFFF;

struct HotKeyEntry {
  plat::ACCEL accel;   // flags (FVIRTKEY, FSHIFT, FCONTROL, FALT), key, command
  uint8_t global = 0;  // 1: a global hot key
  int hotKeyId = 0;    // 0: none
  int commandRow = 0;  // index into the command table
  // A global key the desktop refused at the last registration (another
  // program holds it): it stays global, to be tried again at the next
  // registration, and meanwhile works as an accelerator of the reader's windows.
  uint8_t refused = 0;

  void Clear() { *this = HotKeyEntry{}; }
  // The same key combination: flags and key equal.
  bool SameKeys(const HotKeyEntry& o) const {
    return accel.fVirt == o.accel.fVirt && accel.key == o.accel.key;
  }
};

// What registers global hot keys with the desktop (X11 key grabs). A
// registration that fails (the combination belongs to another program, or
// the desktop has no global keys) answers false.
class IHotKeyRegistrar {
 public:
  virtual ~IHotKeyRegistrar() = default;
  virtual bool Register(plat::HWND owner, int id, unsigned modifiers, unsigned virtualKey) = 0;
  virtual void Unregister(plat::HWND owner, int id) = 0;
};

// Language strings of the notice about global keys another program holds.
inline constexpr int kStrRefusedKeysTitle = 1201;
inline constexpr int kStrRefusedKeysText = 1202;
// The popup markup (the reader's own) that tells the user which global keys
// another program holds: they work in the reader's windows only, until a
// later start gets them. Empty for no keys.
std::u16string RefusedHotKeysPopup(const std::vector<std::u16string>& keys);

// The accelerator table `id` of the pack's accel.xml (the loaded pack when
// null): <accelerators><table id="196"><accel key="F5" ctrl="1" shift="0"
// alt="0" cmd="32884"/>...</table></accelerators>. `key` is a key name
// (a letter or digit, "F1" .. "F24", "Left", "Up", "Space" ...) or a number.
// Empty when there is no such table.
std::vector<plat::ACCEL> LoadAcceleratorResource(int id, const LanguagePack* pack = nullptr);
// The virtual key of a key name as accel.xml writes it; 0 when unknown.
unsigned VirtualKeyOfName(const std::u16string& name);

class HotKeyManager {
 public:
  HotKeyManager();
  HotKeyManager(const HotKeyManager&) = delete;
  HotKeyManager& operator=(const HotKeyManager&) = delete;

  // Where the list is kept, where the defaults come from (the language
  // pack's table 196 unless set), who receives WM_HOTKEY, and who registers.
  void SetConfig(XmlConfig* config) { config_ = config; }
  void SetDefaultsSource(std::function<std::vector<plat::ACCEL>()> source) { defaults_ = std::move(source); }
  const std::function<std::vector<plat::ACCEL>()>& DefaultsSource() const { return defaults_; }
  IHotKeyRegistrar* Registrar() const { return registrar_; }
  XmlConfig* Config() const { return config_; }
  void SetOwner(plat::HWND owner) { owner_ = owner; }
  plat::HWND Owner() const { return owner_; }
  void SetRegistrar(IHotKeyRegistrar* registrar) { registrar_ = registrar; }

  // The settings' list, else the defaults; true when an accelerator table
  // exists afterwards (only then are the global keys registered).
  bool Load();
  bool LoadFromSettings();
  void LoadDefaults();
  bool SaveToSettings();
  bool LoadFromAccelEntries(const plat::ACCEL* entries, int count);
  bool FindCommandRow(HotKeyEntry& entry) const;

  // The table of the entries that are not global, and of the global ones the
  // desktop refused; false for an empty list.
  bool BuildAccelTable();
  void DestroyAccelTable() { table_.reset(); }
  const plat::AccelTable* GetAccelTable() const { return table_.get(); }

  // Registers the global entries; one the desktop refuses is marked refused
  // and stays global. UnregisterAll lets every key go and clears the marks.
  void RegisterAll();
  void UnregisterAll();
  bool IsRegistered() const { return registered_; }
  // The key texts (FormatHotKeyText) of the entries the registrar refused at
  // the last registration; none without a registrar (no desktop global keys).
  std::vector<std::u16string> RefusedKeys() const;
  int NextHotKeyId();

  int GetCount() const { return int(entries_.size()); }
  bool GetAt(int index, HotKeyEntry& out) const;
  bool Find(const HotKeyEntry& combination, HotKeyEntry* out, int* index) const;
  bool FindByCommand(int command, HotKeyEntry& out) const;
  bool FindByHotKeyId(int id, HotKeyEntry& out) const;
  void Add(const HotKeyEntry& entry) { entries_.push_back(entry); }
  // Refused outside the list, while a table exists or keys are registered.
  bool SetAt(int index, const HotKeyEntry& entry);
  bool RemoveAt(int index);
  void CopyFrom(const HotKeyManager& other);
  bool AssignFrom(const HotKeyManager* other);

  // The accelerator for a key pressed in a reader window: the command of
  // the table entry with those flags and key, or 0.
  uint16_t CommandOfKey(uint8_t flags, uint16_t key) const;

 private:
  bool Active() const { return table_ != nullptr || registered_; }

  std::vector<HotKeyEntry> entries_;
  std::unique_ptr<plat::AccelTable> table_;
  const HotKeyCommand* commands_;
  bool registered_ = false;
  int counter_ = kFirstHotKeyId;
  plat::HWND owner_ = nullptr;
  XmlConfig* config_ = nullptr;
  IHotKeyRegistrar* registrar_ = nullptr;
  std::function<std::vector<plat::ACCEL>()> defaults_;
};
