// What the hot-keys page does, without its window. While the page is open
// the reader's shortcuts are switched off (no accelerator table, no global
// key grabbed), so a key pressed in the edit dialog runs nothing; the user
// edits a working copy of the list. Apply and OK give the reader the edited
// list (accelerators built, global keys registered again, the list saved);
// Cancel gives it back the list it had when the page opened.
//
// A key combination is refused when a plug-in action has it, or when it is
// to be global and the desktop will not let the reader grab it (another
// program holds it). When another entry of the list has it, the user is
// asked whether to move it; two entries never share one combination.
#pragma once

#include <string>
#include <vector>

#include "reader/core/prompter.h"
#include "reader/windows/hot_keys.h"

class CTextSources;

// Language strings of the page and its edit dialog.
inline constexpr int kStrHotKeyNoCommand = 280;
inline constexpr int kStrHotKeyNoKey = 281;
inline constexpr int kStrHotKeyPluginAction = 282;
inline constexpr int kStrHotKeyPluginKey = 283;
inline constexpr int kStrHotKeyMoveQuestion = 284;
inline constexpr int kStrHotKeyMoveCaption = 285;
inline constexpr int kStrHotKeyNoSelection = 286;
inline constexpr int kStrHotKeyNoSelectionCaption = 287;
inline constexpr int kStrHotKeyRestoreQuestion = 288;
inline constexpr int kStrRestoreCaption = 261;
inline constexpr int kStrHotKeyGroupGeneral = 362;
inline constexpr int kStrHotKeyGroupReading = 363;
inline constexpr int kStrHotKeyColumnCommand = 364;
inline constexpr int kStrHotKeyColumnKeys = 365;
inline constexpr int kStrHotKeyColumnKind = 502;
inline constexpr int kStrHotKeyGlobal = 503;
inline constexpr int kStrHotKeyLocal = 504;
inline constexpr int kStrHotKeyTakenByDesktop = 740;

// The edit dialog's key rules: a combination without a modifier, with Shift
// alone or with Alt alone is not allowed; Ctrl is added to it.
uint8_t ApplyKeyRules(uint8_t flags);

// One row of the page's list: a group heading (entry -1) or an entry.
struct HotKeyListRow {
  int entry = -1;
  int group = 1;
  std::u16string command, keys, kind;
};

// The list's rows: heading 362, its group's entries, heading 363, its
// group's entries; within a group ascending by the command's text.
std::vector<HotKeyListRow> HotKeyRows(const HotKeyManager& keys);

// The edit dialog's commands: "group - caption", in table order.
std::vector<std::u16string> HotKeyCommandChoices();

class CHotKeysPageModel {
 public:
  // `sources` names plug-in actions (may be null: no plug-ins).
  CHotKeysPageModel(HotKeyManager& live, CTextSources* sources) : live_(live), sources_(sources) {}

  // The page opens: the working copy and the backup are taken and the
  // reader's shortcuts are switched off.
  void Open();
  bool IsOpen() const { return open_; }
  const HotKeyManager& Working() const { return working_; }
  std::vector<HotKeyListRow> Rows() const { return HotKeyRows(working_); }

  // The edit dialog's check before it closes: a plug-in action's key, or a
  // global key the desktop refuses, is refused with the reason.
  COutcome CheckKey(const HotKeyEntry& entry) const;
  // Adds an entry, or puts it in place of entry `index`; when another entry
  // has the same keys the user is asked (Yes moves the keys to this entry,
  // No changes nothing). True when the list changed.
  bool Add(const HotKeyEntry& entry);
  bool Edit(int index, const HotKeyEntry& entry);
  bool Remove(int index);
  // Asks first; the language pack's default list replaces the working one.
  bool RestoreDefaults();

  // The reader takes the working list: accelerators, global keys, settings.
  void Apply();
  // The reader gets back the list it had when the page opened (or at the
  // last Apply); the page is closed.
  void Cancel();
  // OK: Apply, and the page is closed.
  void Close() {
    Apply();
    open_ = false;
  }
  bool Modified() const { return modified_; }

 private:
  bool Place(int index, const HotKeyEntry& entry);
  void Activate(const HotKeyManager& from, bool save);

  HotKeyManager& live_;
  CTextSources* sources_;
  HotKeyManager working_, backup_;
  bool open_ = false;
  bool modified_ = false;
};
