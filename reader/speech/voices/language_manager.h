// The current language of the reader and the user dictionary that belongs to
// it, and how the language of a voice is found: the user's own assignment
// (configuration "synthData"), the shipped catalogue "synth_lang.xml", the
// voice's language id, and finally the user-interface language.
#pragma once

#include <string>

#include "reader/core/xml_config.h"
#include "reader/speech/thread/speech_env.h"

class CDictionaryBuilder;
class CVoiceSource;

// How DetectVoiceLanguage found its answer.
enum LanguageSource { kByUser = 1, kByCatalogue = 2, kByVoiceId = 3, kByUiLanguage = 4 };

// The language index of the user-interface language, -1 when the table lacks it.
int DefaultUiLanguage(const SpeechEnvironment& env);

// "synthData" of the configuration document: the user's voice-to-language
// assignments, vendor and voice compared ignoring case.
bool LookupUserVoiceLanguage(XmlConfig* config, const std::u16string& vendor, const std::u16string& voice,
                             std::u16string& code);
void SetUserVoiceLanguage(XmlConfig* config, const std::u16string& vendor, const std::u16string& voice,
                          const std::u16string& code);

class CLanguageManager {
 public:
  explicit CLanguageManager(const SpeechEnvironment& env);
  CLanguageManager(const CLanguageManager&) = delete;
  CLanguageManager& operator=(const CLanguageManager&) = delete;

  int GetLanguage() const { return language_; }
  // The code of the current language, null when there is none.
  const char16_t* GetLanguageCode() const;

  // Set the current language and, with reload, load (and build) its user
  // dictionary. A code not in the table gives no language.
  void SetLanguage(int index, bool reload);
  void SetLanguageByCode(const std::u16string& code, bool reload);
  // Makes the language of `voice` current.
  void OnVoiceSelected(CVoiceSource* source, int voice, bool reload);

  int DetectVoiceLanguage(CVoiceSource* source, int voice, int* how);
  // The shipped catalogue, loaded on first use (and tried again while it
  // fails): the first entry for vendor and voice decides.
  bool LookupSynthLangFile(const std::u16string& vendor, const std::u16string& voice, std::u16string& code,
                           int* index);

  // Loads the current language's user dictionary (saving the one loaded
  // before), creating it from the shipped default or empty in "exact" mode
  // when missing; with rebuild, runs the builder over it.
  void LoadDictionary(bool rebuild);
  // Copies the shipped default dictionary of the current language to the
  // user's path and loads it.
  bool ImportOldDictionary();
  // Saves the dictionary document to its path (not when in error).
  bool SaveDictionary();
  // "<app data>/Lectavo/LectavoDictionary_<code>.xml".
  std::string DictionaryPath(const std::u16string& code) const;
  const std::string& LoadedDictionaryPath() const { return dictionaryPath_; }

  XmlConfig& DictionaryDocument() { return dictionary_; }
  const SpeechEnvironment& Environment() const { return env_; }
  void SetBuilder(CDictionaryBuilder* builder) { builder_ = builder; }
  // A speak-to-file job builds from this manager's own document in its own
  // mode (0 with reading rules, 1 without); the application uses -1.
  void SetUseOwnDocument(bool own) { useOwnDocument_ = own; }
  void SetDictionaryMode(int mode) { dictionaryMode_ = mode; }

 private:
  const SpeechEnvironment& env_;
  int language_ = -1;
  XmlConfig catalogue_;
  XmlConfig dictionary_;
  std::string dictionaryPath_;
  CDictionaryBuilder* builder_ = nullptr;
  bool useOwnDocument_ = false;
  int dictionaryMode_ = -1;
};
