// The talking clock's words: a user's template such as "Now is %T, %d." in
// which %-variables stand for the time and the date in words, in English,
// Polish or Romanian. English and Polish share one number-word engine (hours,
// minutes, cardinal and ordinal numbers with grammatical case and gender)
// driven by word tables; Romanian has words and rules of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/string_table.h"
#include "plugins/clock/clock_time.h"

namespace chronotal {

// Primary languages (LANGID & 0x3FF) with words of their own.
constexpr int kPrimaryPolish = 0x15;
constexpr int kPrimaryRomanian = 0x18;
constexpr uint16_t kLangEnglishUs = plat::kLangEnglishUs;
constexpr uint16_t kLangPolish = plat::kLangPolish;
constexpr uint16_t kLangRomanian = plat::kLangRomanian;

// One row of number words: cardinal, ordinal nominative, ordinal genitive,
// and the combining form that builds the ordinal of a multiple of 1000.
struct NumberWordsRow {
  const char16_t* cardinal;
  const char16_t* ordinalNominative;
  const char16_t* ordinalGenitive;
  const char16_t* combining;
};

// Phrase words, numbered as the engine uses them.
enum PhraseWord {
  kMidnightGenitive = 1,
  kMidnightNominative,
  kZeroMinutes,
  kOneFeminine,
  kOneMinute,
  kTwoMinutes,
  kTwoFeminine,
  kMinutesFew,   // the plural for 2 to 4
  kMinutesMany,  // the plural for the rest, with its leading blank
  kOneAccusative,
  kOneMinuteAccusative,
  kThousandthNominative,  // ... and the five other cases after it
};

// The words of one language for the shared engine.
struct TimeWordTables {
  const char16_t* hoursNominative[24];  // entry 0 is the word for 24
  const char16_t* hoursGenitive[24];
  NumberWordsRow units[20];
  NumberWordsRow tens[10];      // by the count of tens
  NumberWordsRow hundreds[10];  // by the count of hundreds
  const char16_t* monthsNominative[12];
  const char16_t* monthsGenitive[12];
  const char16_t* weekdays[7];  // Monday first
  const char16_t* thousand[3];  // by PluralClass
  // "one" feminine, "one" neuter, "two" feminine, "two" masculine.
  const char16_t* genderWords[4];
  const char16_t* phrases[17];  // PhraseWord 1 .. 17
  // Tens in an ordinal: Polish always takes the ordinal of the case; English
  // only when no unit follows.
  bool tensAlwaysOrdinal;
};

const TimeWordTables& EnglishTimeWords();
const TimeWordTables& PolishTimeWords();

// What the spoken language decides besides the words.
struct SpokenLanguage {
  int primary = 0;                    // 0x15 Polish, 0x18 Romanian, else English
  const char16_t* timeTextKey = u"";  // "timeText_en" ...
  const char16_t* hours12Key = u"";   // "hours12_en" ...
  const char16_t* defaultTemplate = u"";
  const char16_t* andWord = u"";  // joins the seconds of a duration
  bool hours12Default = false;
  const char16_t* tag = u"en";  // the language tag of the keys
};

// The language of the spoken time for a LANGID (primary language decides).
SpokenLanguage SpokenLanguageFor(uint16_t langId);
// The language in force for this run of the plug-in; English until set.
void SetSpokenTimeLanguage(uint16_t langId);
SpokenLanguage CurrentSpokenLanguage();

using VariableMap = std::map<char16_t, std::u16string>;

// Replaces "%x" by the text of variable x and "%%" by "%"; anything else is
// copied as it stands.
std::u16string ExpandPercentVariables(const std::u16string& text, const VariableMap& variables);

// The engine (English and Polish). Cases: 0 nominative, 1 genitive, 3
// accusative, 5 locative (the hours' genitive form).
int PluralClass(int n);
std::u16string HourWords(const TimeWordTables& w, int hour, int grammaticalCase, bool sayMidnight);
// unitMode 0: the plain reading of %M; 1: with the word for minutes; 2: without.
std::u16string MinuteWords(const TimeWordTables& w, int minutes, int grammaticalCase, bool descriptive,
                           int unitMode);
std::u16string NumberWords(const TimeWordTables& w, int n, int grammaticalCase, int gender, bool ordinal);

// Romanian cardinal numbers.
std::u16string RomanianNumber(int n);

struct TimeSwitches {
  bool hours12 = false;
  bool descriptive = true;
  bool useMinutes = false;
};

// The variables of one moment in one language.
VariableMap EnglishTimeVariables(Time t, const TimeSwitches& s);
VariableMap PolishTimeVariables(Time t, const TimeSwitches& s);
VariableMap RomanianTimeVariables(Time t, const TimeSwitches& s);

// The template expanded for time t in the language of `langId`.
std::u16string ComposeSpokenTime(Time t, const std::u16string& text, const TimeSwitches& s, uint16_t langId);

}  // namespace chronotal
