/*
 * Keeps the voices grouped by language, each group with a default voice, and stores those defaults
 * and the current voice in the configuration. Build fills two structures: the voice records,
 * indexed by voice number, and per language a list of voice numbers with the position of its
 * default. Later moves must change both, the list through Remove and Insert and the record's
 * language field directly. Configuration entries identify a voice by vendor, name and description
 * instead of its number, so they can be matched again after the numbering changes.
 */
#include "reader/speech/voices/language_voices.h"

#include <algorithm>

#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/speech/voices/language_table.h"

namespace {

const std::u16string kMaker = u"Tarn Software";

}  // namespace

// Tests only the start of the vendor text, ignoring case, so a vendor with further words after the
// maker's name also counts.
bool CLanguageVoices::IsMakersVoice(int voice) const {
  if (voice < 0 || voice >= int(voices_.size())) return false;
  const std::u16string& vendor = voices_[voice].description.vendor;
  return vendor.size() >= kMaker.size() && speech::EqualsNoCase(vendor.substr(0, kMaker.size()), kMaker);
}

void CLanguageVoices::OrderMakerFirst(std::vector<int>& voices) const {
  std::sort(voices.begin(), voices.end(), [this](int a, int b) {
    const bool ma = IsMakersVoice(a), mb = IsMakersVoice(b);
    // Voice numbers break ties, so the order is the same on each run even though std::sort is not
    // stable.
    return ma != mb ? ma : a < b;
  });
}

void CLanguageVoices::Build(CVoiceSource* source, CLanguageManager& manager, XmlConfig* config) {
  // Clearing comes before the early return, so a null or voiceless source leaves the object empty
  // rather than with old lists.
  Clear();
  const int count = source ? source->CountVoices() : 0;
  if (count <= 0) return;
  std::map<int, SavedDefaultVoice> saved;
  LoadDefaults(config, saved);
  voices_.resize(count);
  // All the records are filled before the lists are made, because IsMakersVoice reads the vendor
  // from them.
  for (int i = 0; i < count; ++i) {
    voices_[i].language = manager.DetectVoiceLanguage(source, i, nullptr);
    GetVoiceDescription(source, i, &voices_[i].description);
  }
  // The first pass takes the maker's voices and the second the others, each in ascending number.
  // The lists therefore come out in the same order that OrderMakerFirst gives.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < count; ++i) {
      if (IsMakersVoice(i) != (pass == 0)) continue;
      const int language = voices_[i].language;
      // A voice without a language joins no list but keeps its record, where
      // GetVoicesWithoutLanguage finds it.
      if (!LanguageCode(language)) continue;
      auto found = languages_.find(language);
      if (found == languages_.end()) {
        // The first voice of a language is its default until a later one matches the saved entry.
        // It needs no comparison itself, since it already stands at position 0.
        languages_[language] = {{i}, 0};
        continue;
      }
      LanguageVoiceList& list = found->second;
      if (std::find(list.voices.begin(), list.voices.end(), i) == list.voices.end()) list.voices.push_back(i);
      auto s = saved.find(language);
      const CVoiceDescription& d = voices_[i].description;
      // All three texts must agree, ignoring case. If no voice matches, for example because the
      // saved one was uninstalled, the default stays at position 0.
      if (s != saved.end() && speech::EqualsNoCase(s->second.vendor, d.vendor) &&
          speech::EqualsNoCase(s->second.name, d.name) &&
          speech::EqualsNoCase(s->second.description, d.description)) {
        auto at = std::find(list.voices.begin(), list.voices.end(), i);
        list.defaultPosition = int(at - list.voices.begin());
      }
    }
  }
}

bool CLanguageVoices::GetVoice(int voice, CVoiceDescription* out, int* language) const {
  if (voice < 0 || voice >= int(voices_.size())) return false;
  if (out) *out = voices_[voice].description;
  if (language) *language = voices_[voice].language;
  return true;
}

// Only a voice already in the language's list can become its default; otherwise nothing changes
// and the result is false. The default is stored as a position, so any change to the list's order
// has to adjust it.
bool CLanguageVoices::SetDefaultVoice(int language, int voice) {
  auto found = languages_.find(language);
  if (found == languages_.end()) return false;
  std::vector<int>& v = found->second.voices;
  auto at = std::find(v.begin(), v.end(), voice);
  if (at == v.end()) return false;
  found->second.defaultPosition = int(at - v.begin());
  return true;
}

// On false, *voice is left as it was, so callers can preset a value such as -1.
bool CLanguageVoices::GetDefaultVoice(int language, int* voice) const {
  auto found = languages_.find(language);
  if (found == languages_.end()) return false;
  const LanguageVoiceList& list = found->second;
  if (list.defaultPosition < 0 || list.defaultPosition >= int(list.voices.size())) return false;
  if (voice) *voice = list.voices[list.defaultPosition];
  return true;
}

// For a language without a list the result is 0 and neither output is written, so an old content
// of *out remains.
int CLanguageVoices::GetVoicesOfLanguage(int language, std::vector<int>* out, int* defaultVoice) const {
  auto found = languages_.find(language);
  if (found == languages_.end()) return 0;
  if (out) *out = found->second.voices;
  if (defaultVoice) GetDefaultVoice(language, defaultVoice);
  return int(found->second.voices.size());
}

int CLanguageVoices::GetLanguages(std::vector<int>* out) const {
  if (out) {
    out->clear();
    for (const auto& [language, list] : languages_) out->push_back(language);
  }
  return int(languages_.size());
}

int CLanguageVoices::GetAllVoices(std::vector<int>* out) const {
  std::vector<int> all;
  for (const auto& [language, list] : languages_)
    all.insert(all.end(), list.voices.begin(), list.voices.end());
  // Sorting across the languages puts the maker's voices first overall, not per language. Voices
  // without a language are appended afterwards and stay last, even the maker's own.
  OrderMakerFirst(all);
  std::vector<int> none;
  GetVoicesWithoutLanguage(&none);
  all.insert(all.end(), none.begin(), none.end());
  if (out) *out = all;
  return int(all.size());
}

int CLanguageVoices::GetVoicesWithoutLanguage(std::vector<int>* out) const {
  std::vector<int> none;
  for (int i = 0; i < int(voices_.size()); ++i)
    if (!LanguageCode(voices_[i].language)) none.push_back(i);
  OrderMakerFirst(none);
  if (out) *out = none;
  return int(none.size());
}

void CLanguageVoices::RemoveAt(int language, int position) {
  auto found = languages_.find(language);
  if (found == languages_.end()) return;
  LanguageVoiceList& list = found->second;
  if (position < 0 || position >= int(list.voices.size())) return;
  const int last = int(list.voices.size()) - 1;
  // Removing a voice ahead of the default shifts the default down by one. In {4, 7, 9} with
  // default position 2, removing position 0 gives {7, 9} and position 1, still voice 9; removing
  // position 2 instead makes voice 7 the default.
  if (position < list.defaultPosition) {
    --list.defaultPosition;
  } else if (list.defaultPosition == last) {
    // The default was the last voice: it becomes the new last voice.
    list.defaultPosition = last - 1;
  }
  // Otherwise the position stays, so removing the default makes the next
  // voice the default.
  list.voices.erase(list.voices.begin() + position);
  // A language whose last voice goes is dropped entirely, so GetLanguages no longer reports it.
  if (list.voices.empty())
    languages_.erase(found);
  else if (list.defaultPosition < 0)
    list.defaultPosition = 0;
}

// Relies on a voice being in at most one list, since it stops at the first one found. The record's
// language field is left for the caller to update.
void CLanguageVoices::Remove(int voice) {
  for (auto& [language, list] : languages_) {
    auto at = std::find(list.voices.begin(), list.voices.end(), voice);
    if (at != list.voices.end()) {
      RemoveAt(language, int(at - list.voices.begin()));
      // Leaving at once is necessary: RemoveAt may have erased the map entry this loop stands on.
      return;
    }
  }
}

void CLanguageVoices::Insert(int voice, int language, bool makeDefault) {
  auto found = languages_.find(language);
  if (found == languages_.end()) {
    // The only voice of a new list is its default, whatever makeDefault says.
    languages_[language] = {{voice}, 0};
    return;
  }
  LanguageVoiceList& list = found->second;
  // The default is remembered as a voice number because the sort below may change its position.
  // With {2, 5}, default 5 and no maker's voices, inserting 3 gives {2, 3, 5}, and the default
  // position moves from 1 to 2.
  const int previousDefault = list.voices.empty() ? voice : list.voices[list.defaultPosition];
  if (std::find(list.voices.begin(), list.voices.end(), voice) == list.voices.end())
    list.voices.push_back(voice);
  OrderMakerFirst(list.voices);
  const int wanted = makeDefault ? voice : previousDefault;
  list.defaultPosition = int(std::find(list.voices.begin(), list.voices.end(), wanted) - list.voices.begin());
}

bool CLanguageVoices::MoveVoice(int voice, int language) {
  if (voice < 0 || voice >= int(voices_.size()) || !LanguageCode(language)) return false;
  // Removal must come before insertion, or the voice would stand in two lists. Moving a voice to
  // the language it already has still makes it that language's default.
  Remove(voice);
  Insert(voice, language, true);
  voices_[voice].language = language;
  return true;
}

// Unlike MoveVoice, a voice moved here does not displace the default of a language that already
// has voices. Entries with an unknown voice or language are skipped, and so are voices already in
// place, which keeps their language's default untouched.
void CLanguageVoices::MergeDefaults(const std::map<int, int>& voiceToLanguage) {
  for (const auto& [voice, language] : voiceToLanguage) {
    if (voice < 0 || voice >= int(voices_.size()) || !LanguageCode(language)) continue;
    if (voices_[voice].language == language) continue;
    Remove(voice);
    Insert(voice, language, false);
    voices_[voice].language = language;
  }
}

// Lists and defaults are replaced outright, but the voice records are copied only into an object
// that has none.
void CLanguageVoices::Assign(const CLanguageVoices& other) {
  languages_ = other.languages_;
  if (voices_.empty()) voices_ = other.voices_;
}

void CLanguageVoices::Clear() {
  languages_.clear();
  voices_.clear();
}

void CLanguageVoices::SaveDefaults(XmlConfig* config) const {
  if (!config) return;
  XmlConfigElement data = config->GetRoot().GetElement(u"langData", true);
  // Removes the old entries first, so that a language which no longer has voices leaves nothing
  // behind and no entry is doubled.
  while (data.RemoveChildAt(0)) {
  }
  for (const auto& [language, list] : languages_) {
    int voice = -1;
    if (!GetDefaultVoice(language, &voice)) continue;
    const CVoiceDescription& d = voices_[voice].description;
    XmlConfigElement entry, synth;
    data.AddChild(u"language", &entry);
    // Stored as a code rather than a row number, which keeps the entry valid if the table's rows
    // move.
    entry.SetString(u"abbr", LanguageCode(language));
    entry.AddChild(u"defaultSynth", &synth);
    // The attribute names differ from the fields: "voice" holds the name and "name" the
    // description. LoadDefaults and the current-voice functions use the same mapping, so they must
    // change together.
    synth.SetString(u"vendor", d.vendor);
    synth.SetString(u"voice", d.name);
    synth.SetString(u"name", d.description);
  }
}

// Adds to `saved` without clearing it. An incomplete entry or an unknown code is skipped, a later
// entry for the same language replaces an earlier one, and the result is true if at least one was
// accepted.
bool CLanguageVoices::LoadDefaults(XmlConfig* config, std::map<int, SavedDefaultVoice>& saved) const {
  if (!config) return false;
  bool any = false;
  XmlConfigElement data = config->GetRoot().GetElement(u"langData", false);
  for (XmlConfigElement e = data.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    std::u16string code;
    SavedDefaultVoice v;
    XmlConfigElement synth = e.GetElement(u"defaultSynth", false);
    if (!e.GetString(u"abbr", &code) || !synth.GetString(u"vendor", &v.vendor) ||
        !synth.GetString(u"voice", &v.name) || !synth.GetString(u"name", &v.description))
      continue;
    int index = -1;
    if (!FindLanguageByCode(code, &index)) continue;
    saved[index] = v;
    any = true;
  }
  return any;
}

void SetVoiceLanguage(CLanguageManager& manager, CVoiceSource* source, CLanguageVoices& voices, int voice,
                      int language) {
  if (voice == -1 || !LanguageCode(language)) return;
  CVoiceDescription d;
  // The description is needed because the user's assignment is stored under vendor and name;
  // without it neither the configuration nor the lists are changed.
  if (!GetVoiceDescription(source, voice, &d)) return;
  SetUserVoiceLanguage(manager.Environment().config, d.vendor, d.name, LanguageCode(language));
  voices.MoveVoice(voice, language);
}

// Translates the number in "synth" into the vendor, name and description that LoadCurrentVoice
// searches for. If the number is missing or fits no voice, the stored identity stays as it was.
void SaveCurrentVoice(XmlConfig* config, const CLanguageVoices& voices) {
  if (!config) return;
  XmlConfigElement synth = config->GetRoot().GetElement(u"synth", false);
  int no = -1;
  if (!synth.IsValid() || !synth.GetInt(u"no", &no)) return;
  CVoiceDescription d;
  if (!voices.GetVoice(no, &d, nullptr)) return;
  XmlConfigElement name = synth.GetElement(u"synthName", true);
  name.SetString(u"vendor", d.vendor);
  name.SetString(u"voice", d.name);
  name.SetString(u"name", d.description);
}

bool LoadCurrentVoice(XmlConfig* config, const CLanguageVoices& voices, int* voice) {
  if (!config) return false;
  XmlConfigElement name = config->GetRoot().GetElement(u"synth\\synthName", false);
  std::u16string vendor, voiceName, description;
  if (!name.GetString(u"vendor", &vendor) || !name.GetString(u"voice", &voiceName) ||
      !name.GetString(u"name", &description))
    return false;
  for (int i = 0; i < voices.GetVoiceCount(); ++i) {
    CVoiceDescription d;
    voices.GetVoice(i, &d, nullptr);
    // The comparison is exact, letter case included, unlike the matching of saved defaults in
    // Build. The first match wins, and *voice is unchanged when none is found.
    if (d.vendor == vendor && d.name == voiceName && d.description == description) {
      if (voice) *voice = i;
      return true;
    }
  }
  return false;
}
