#include "reader/windows/options/hot_keys_model.h"

#include <algorithm>

#include "platform/log.h"
#include "reader/core/key_names.h"
#include "reader/core/language.h"
#include "reader/sources/text_sources.h"
#include "reader/windows/options/page_models.h"

namespace {

constexpr char kComponent[] = "hot keys page";
// The id the desktop check grabs a key under: above every id the manager
// hands out, so it never releases one of the reader's own keys.
constexpr int kProbeHotKeyId = kLastHotKeyId + 1;

unsigned RegistrationModifiers(uint8_t flags) {
  unsigned m = 0;
  if (flags & plat::FALT) m |= plat::MOD_ALT;
  if (flags & plat::FCONTROL) m |= plat::MOD_CONTROL;
  if (flags & plat::FSHIFT) m |= plat::MOD_SHIFT;
  return m;
}

// The index of the entry with the same keys as `entry`, other than `skip`; -1 when none.
int OtherWithKeys(const HotKeyManager& keys, const HotKeyEntry& entry, int skip) {
  HotKeyEntry e;
  for (int i = 0; i < keys.GetCount(); ++i)
    if (i != skip && keys.GetAt(i, e) && e.SameKeys(entry)) return i;
  return -1;
}

}  // namespace

uint8_t ApplyKeyRules(uint8_t flags) {
  const uint8_t modifiers = flags & (plat::FALT | plat::FCONTROL | plat::FSHIFT);
  if (modifiers == 0 || modifiers == plat::FSHIFT || modifiers == plat::FALT) flags |= plat::FCONTROL;
  return flags;
}

std::vector<HotKeyListRow> HotKeyRows(const HotKeyManager& keys) {
  const HotKeyCommand* table = GetHotKeyCommandTable();
  std::vector<HotKeyListRow> rows(2);
  rows[0].group = 1;
  rows[0].command = LoadLanguageString(kStrHotKeyGroupGeneral);
  rows[1].group = 2;
  rows[1].command = LoadLanguageString(kStrHotKeyGroupReading);
  const std::u16string global = LoadLanguageString(kStrHotKeyGlobal),
                       local = LoadLanguageString(kStrHotKeyLocal);
  for (int i = 0; i < keys.GetCount(); ++i) {
    HotKeyEntry e;
    keys.GetAt(i, e);
    const HotKeyCommand& command = table[std::clamp(e.commandRow, 0, kHotKeyCommandCount - 1)];
    HotKeyListRow row;
    row.entry = i;
    row.group = command.group;
    row.command = command.caption;
    row.keys = FormatHotKeyText(e.accel);
    row.kind = e.global ? global : local;
    // The group's rows run from after its heading to the next heading (or
    // the end); a row goes before the first one whose text is not less than
    // its own, so each group stays in order of its texts.
    size_t at = 1;
    while (rows[at].entry != -1) ++at;  // the second heading
    size_t begin = 1, end = at;
    if (row.group != 1) {
      begin = at + 1;
      end = rows.size();
    }
    size_t pos = begin;
    while (pos < end && !rows[pos].command.empty() && rows[pos].command < row.command) ++pos;
    rows.insert(rows.begin() + std::ptrdiff_t(pos), row);
  }
  return rows;
}

std::vector<std::u16string> HotKeyCommandChoices() {
  const HotKeyCommand* table = GetHotKeyCommandTable();
  const std::u16string groups[] = {LoadLanguageString(kStrHotKeyGroupGeneral),
                                   LoadLanguageString(kStrHotKeyGroupReading)};
  std::vector<std::u16string> out;
  for (int i = 0; i < kHotKeyCommandCount; ++i)
    out.push_back(groups[table[i].group == 2] + u" - " + table[i].caption);
  return out;
}

void CHotKeysPageModel::Open() {
  if (open_) return;
  backup_.CopyFrom(live_);
  working_.CopyFrom(live_);
  // Nothing the user presses while choosing keys may run a command.
  live_.UnregisterAll();
  live_.DestroyAccelTable();
  open_ = true;
  modified_ = false;
}

COutcome CHotKeysPageModel::CheckKey(const HotKeyEntry& entry) const {
  if (sources_) {
    if (const unsigned command = sources_->PluginCommandOfKey(entry.accel.fVirt, entry.accel.key)) {
      std::u16string plugin, action;
      if (sources_->PluginActionName(command, &plugin, &action)) {
        CPrompt p = CPrompt::Text(FillIn(FillIn(LoadLanguageString(kStrHotKeyPluginAction), action), plugin),
                                  plat::MB_OK | plat::MB_ICONERROR);
        p.captionId = kStrSettingsCaption;
        return COutcome::Failure(kStrHotKeyPluginAction, p);
      }
      CPrompt p = CPrompt::String(kStrHotKeyPluginKey, plat::MB_OK | plat::MB_ICONERROR);
      p.captionId = kStrSettingsCaption;
      return COutcome::Failure(kStrHotKeyPluginKey, p);
    }
  }
  IHotKeyRegistrar* desktop = live_.Registrar();
  if (entry.global && desktop && live_.Owner()) {
    // The reader's own registered keys would answer "taken": those are not asked.
    HotKeyEntry own;
    const bool ours = live_.IsRegistered() && live_.Find(entry, &own, nullptr) && own.global;
    if (!ours) {
      const unsigned modifiers = RegistrationModifiers(entry.accel.fVirt);
      if (!desktop->Register(live_.Owner(), kProbeHotKeyId, modifiers, entry.accel.key)) {
        CPrompt p = CPrompt::String(kStrHotKeyTakenByDesktop, plat::MB_OK | plat::MB_ICONERROR,
                                    FormatHotKeyText(entry.accel));
        p.captionId = kStrSettingsCaption;
        return COutcome::Failure(kStrHotKeyTakenByDesktop, p);
      }
      desktop->Unregister(live_.Owner(), kProbeHotKeyId);
    }
  }
  return COutcome::Success();
}

bool CHotKeysPageModel::Place(int index, const HotKeyEntry& entry) {
  const int other = OtherWithKeys(working_, entry, index);
  if (other >= 0) {
    HotKeyEntry holder;
    working_.GetAt(other, holder);
    const HotKeyCommand& command =
        GetHotKeyCommandTable()[std::clamp(holder.commandRow, 0, kHotKeyCommandCount - 1)];
    CPrompt ask =
        CPrompt::String(kStrHotKeyMoveQuestion, plat::MB_YESNO | plat::MB_ICONINFORMATION, command.caption);
    ask.captionId = kStrHotKeyMoveCaption;
    if (Prompter().Show(ask) != plat::IDYES) return false;
    // The keys move: the entry that had them goes.
    working_.RemoveAt(other);
    if (index > other) --index;
  }
  HotKeyEntry placed = entry;
  placed.hotKeyId = 0;
  if (index < 0)
    working_.Add(placed);
  else if (!working_.SetAt(index, placed))
    return false;
  modified_ = true;
  return true;
}

bool CHotKeysPageModel::Add(const HotKeyEntry& entry) { return Place(-1, entry); }

bool CHotKeysPageModel::Edit(int index, const HotKeyEntry& entry) {
  if (index < 0 || index >= working_.GetCount()) return false;
  return Place(index, entry);
}

bool CHotKeysPageModel::Remove(int index) {
  if (!working_.RemoveAt(index)) return false;
  modified_ = true;
  return true;
}

bool CHotKeysPageModel::RestoreDefaults() {
  CPrompt ask = CPrompt::String(kStrHotKeyRestoreQuestion, plat::MB_YESNO | plat::MB_ICONQUESTION);
  ask.captionId = kStrRestoreCaption;
  if (Prompter().Show(ask) == plat::IDNO) return false;
  HotKeyManager defaults;
  defaults.SetDefaultsSource(live_.DefaultsSource());
  defaults.LoadDefaults();
  if (defaults.GetCount() == 0) return false;
  working_.AssignFrom(&defaults);
  modified_ = true;
  return true;
}

void CHotKeysPageModel::Activate(const HotKeyManager& from, bool save) {
  live_.UnregisterAll();
  live_.DestroyAccelTable();
  live_.AssignFrom(&from);
  // The settings keep the list as the user made it.
  if (save && !live_.SaveToSettings())
    plat::LogWarning(kComponent, "the shortcuts could not be written to the settings");
  // Global keys first: one the desktop refuses stays global and works as an
  // accelerator meanwhile, so the table is built after, with it.
  live_.RegisterAll();
  live_.BuildAccelTable();
}

void CHotKeysPageModel::Apply() {
  if (!open_) return;
  Activate(working_, true);
  // The list shows what the reader now has.
  working_.AssignFrom(&live_);
  backup_.CopyFrom(live_);
  modified_ = false;
}

void CHotKeysPageModel::Cancel() {
  if (!open_) return;
  Activate(backup_, false);
  open_ = false;
  modified_ = false;
}
