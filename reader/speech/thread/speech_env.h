// What the speech pipeline needs of the reader around it: its folders, its
// settings documents and its language resources. The application object
// fills one at start-up; tests fill one with temporary folders.
#pragma once

#include <functional>
#include <string>

class XmlConfig;

struct SpeechEnvironment {
  // The program folder: "synth_lang.xml", the reading-rule files
  // "radozo_rules_<code>.xml" and the default dictionaries "dictionary_<code>.xml".
  std::string programDir;
  // The user's application-data folder (user dictionaries live in its
  // "Lectavo" folder); empty means the current directory.
  std::string appDataDir;
  // The configuration document ("synthData", "langData", "synth", "synthName").
  XmlConfig* config = nullptr;
  // The data document "LectavoData.xml" ("dict\phrases").
  XmlConfig* data = nullptr;
  // Language string n of the loaded language resources; unset gives "".
  std::function<std::u16string(int id)> languageString;
  // The short code of the user-interface language ("pl", "en", ...).
  std::function<std::u16string()> uiLanguageCode;

  std::u16string LanguageString(int id) const {
    return languageString ? languageString(id) : std::u16string();
  }
  std::u16string UiLanguageCode() const { return uiLanguageCode ? uiLanguageCode() : std::u16string(); }
};
