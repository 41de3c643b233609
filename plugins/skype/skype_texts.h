// The messenger plug-in's own texts: its string table (announcement
// templates, the event descriptions of the configuration list, the link
// status and button texts) in US English, Polish and Romanian, the lookup in
// the interface language with US English behind it, the language suffix of
// the template keys and the choice of the dialog's template.
#pragma once

#include <cstdint>
#include <string>

#include "platform/string_table.h"

namespace callumo {

// The component the plug-in's log lines are written under.
inline constexpr char kLog[] = "callumo";

constexpr uint16_t kLangEnglish = plat::kLangEnglishUs;
constexpr uint16_t kLangPolish = plat::kLangPolish;
constexpr uint16_t kLangRomanian = plat::kLangRomanian;
constexpr uint16_t kPrimaryEnglish = 9;
constexpr uint16_t kPrimaryPolish = 21;
constexpr uint16_t kPrimaryRomanian = 24;

inline uint16_t PrimaryLanguage(uint16_t language) { return language & 0x3FF; }

// String ids besides the templates and descriptions of the event table.
enum SkypeString : int {
  kStrConfigAction = 2003,
  kStrConnected = 2004,
  kStrPending = 2005,
  kStrRefused = 2006,
  kStrOldClient = 2008,
  kStrConnect = 2009,
  kStrCheck = 2010,
  kStrNoLibrary = 2011,
  kStrWaiting = 2012,
  kStrClientOff = 2013,
  kStrStartClient = 2014,
  kStrRead = 2073,
  kStrFunction = 2074,
  kStrFormat = 2075,
  kStrDescription = 2076,
  kStrNotOnThisSystem = 2090,
  kStrNothingToAnnounce = 2091,
};

// The plug-in's table: its strings, its dialog's texts and its messages.
const plat::StringTable& Strings();

// String `id` by the suite's rule (plat::StringTable): in `language`, else in
// US English; false (and `out` empty) when neither has it. An empty entry
// counts as missing.
bool LoadStringForLanguage(int id, std::u16string* out, uint16_t language);
// String `id` in exactly `language`, without the fall-back.
bool LoadStringInLanguageOnly(int id, std::u16string* out, uint16_t language);
// The same, the text returned (empty when missing).
std::u16string Text(int id, uint16_t language);

// "pl", "ro" or "en" by the primary language of `language`.
const char16_t* LanguageSuffix(uint16_t language);

// The dialog templates: Polish for Polish, English for every other language
// (the English layout carries the Romanian texts too).
constexpr int kTplConfigPolish = 2061;
constexpr int kTplConfigEnglish = 2063;
int SelectDialogTemplate(uint16_t language);

// The dialog's texts in a language.
struct ConfigDialogTexts {
  std::u16string caption, announcementGroup, awayOnly, shortMode, connectionGroup, startClient, statusLabel,
      statusInitial, connect, help, defaults, ok, cancel, apply;
};
ConfigDialogTexts DialogTexts(uint16_t language);

// The message shown after the default templates are restored.
std::u16string DefaultsRestoredText(uint16_t language);

}  // namespace callumo
