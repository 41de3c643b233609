// Voices grouped by language, each language with one default voice, the
// maker's own voices ("Tarn Software") ahead of the others. One instance is
// built at start-up; the options pages work on copies. Stored in the
// configuration document under "langData" (defaults) and "synth\synthName"
// (the current voice).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "reader/speech/voices/voice_info.h"

class CLanguageManager;
class XmlConfig;

class CLanguageVoices {
 public:
  struct LanguageVoiceList {
    std::vector<int> voices;
    int defaultPosition = 0;
  };
  struct VoiceLanguageEntry {
    int language = -1;
    CVoiceDescription description;
  };
  struct SavedDefaultVoice {
    std::u16string vendor, name, description;
  };

  // Reads every voice of `source`, finds its language through `manager` and
  // groups them; saved defaults come from `config`'s "langData".
  void Build(CVoiceSource* source, CLanguageManager& manager, XmlConfig* config);

  int GetVoiceCount() const { return int(voices_.size()); }
  bool GetVoice(int voice, CVoiceDescription* out, int* language) const;
  bool SetDefaultVoice(int language, int voice);
  bool GetDefaultVoice(int language, int* voice) const;
  int GetVoicesOfLanguage(int language, std::vector<int>* out, int* defaultVoice) const;
  // Languages with voices, in ascending index.
  int GetLanguages(std::vector<int>* out) const;
  // The voices of all languages, the maker's first; voices whose language
  // could not be found at all come last, so they can still be chosen.
  int GetAllVoices(std::vector<int>* out) const;
  // The voices whose language the table lacks, the maker's first.
  int GetVoicesWithoutLanguage(std::vector<int>* out) const;
  // Moves a voice into a language and makes it that language's default.
  bool MoveVoice(int voice, int language);
  // Moves voices (voice -> language) without changing the defaults of the
  // target languages.
  void MergeDefaults(const std::map<int, int>& voiceToLanguage);
  // Deep copy of the lists; the voices are copied only when this has none.
  void Assign(const CLanguageVoices& other);
  void Clear();
  void SaveDefaults(XmlConfig* config) const;
  bool LoadDefaults(XmlConfig* config, std::map<int, SavedDefaultVoice>& saved) const;

  void OrderMakerFirst(std::vector<int>& voices) const;
  bool IsMakersVoice(int voice) const;

 private:
  void RemoveAt(int language, int position);
  void Remove(int voice);
  void Insert(int voice, int language, bool makeDefault);

  std::map<int, LanguageVoiceList> languages_;
  std::vector<VoiceLanguageEntry> voices_;
};

// The user's choice of a language for a voice: remembered in "synthData"
// and the voice moved in `voices`. A voice of -1 does nothing.
void SetVoiceLanguage(CLanguageManager& manager, CVoiceSource* source, CLanguageVoices& voices, int voice,
                      int language);
// "synth\synthName" of the configuration: the voice whose index is "no".
void SaveCurrentVoice(XmlConfig* config, const CLanguageVoices& voices);
bool LoadCurrentVoice(XmlConfig* config, const CLanguageVoices& voices, int* voice);
