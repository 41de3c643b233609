// The user-interface language: which language pack is loaded, the strings
// every window reads from it, version checks shared with the voice-library
// binding, the list of installed languages, help and the add-ons page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/core/language_pack.h"

struct FileNamePair {
  std::u16string displayName;  // string 422 of the pack
  std::u16string fileName;     // the pack's name ("polish")
};

// The registry key of the reader's installation values.
inline constexpr char16_t kReaderRegistryKey[] = u"SOFTWARE\\tarn\\Lectavo";

class LanguageResources {
 public:
  // `programDir` is the folder holding "lang/" (the program's own by default).
  explicit LanguageResources(std::string programDir = {});
  ~LanguageResources();

  // Loads the pack named by the registry value "language" after checking its
  // version against the program's; on failure the user has been told (where
  // a message applies) and the result is null. On success the pack serves
  // LoadLanguageString for the rest of the process. Without the value (a
  // start that no installer prepared) the user's locale chooses the language
  // (LC_ALL, LC_MESSAGES, LANG: Polish, Romanian, else English), and the
  // value is recorded as the installer records it.
  LanguagePack* Load();

  void GetLanguageDir(std::u16string& out) const;
  // True when the pack (or module) at `path` has exactly the program's version.
  bool IsVersionMatching(const char16_t* path) const;
  // The language id of a pack or module, 0xFFFF when it has none.
  static uint16_t GetTranslationLanguage(const char16_t* path);
  // 0 without a registry value, else the language id of that pack.
  uint16_t GetUiLanguageId() const;
  bool ListLanguages(std::vector<FileNamePair>& out);

  const FileNamePair& Current() const { return current_; }
  LanguagePack* Pack() const { return pack_.get(); }
  const std::string& ProgramDir() const { return programDir_; }

 private:
  std::string programDir_;
  std::unique_ptr<LanguagePack> pack_;
  FileNamePair current_;
  std::vector<FileNamePair> list_;
};

// The program's own texts for a missing or wrong language pack: the message
// and its caption in Polish, English and Romanian.
enum BuiltInStringId {
  kBuiltInLoadErrorPolish = 256,
  kBuiltInLoadErrorEnglish = 257,
  kBuiltInLoadErrorRomanian = 258,
  kBuiltInCaptionPolish = 259,
  kBuiltInCaptionEnglish = 260,
  kBuiltInCaptionRomanian = 261,
};
std::u16string BuiltInString(int id);
void ShowLanguageLoadError(const char16_t* languageName);

// The version of a language pack folder (its manifest) or of a module (the
// "FileVersion" of its version block, split at "," when it has one, else at
// "."); the running program's own when `path` is null.
bool GetFileVersion(const char16_t* path, int out[4]);
int CompareVersions(const int a[4], const int b[4]);

// String n of the loaded pack; empty before a pack is loaded.
std::u16string LoadLanguageString(int id);
// The pack that serves LoadLanguageString (set by LanguageResources::Load).
void SetCurrentLanguagePack(const LanguagePack* pack);
const LanguagePack* CurrentLanguagePack();

// String 538 of the loaded pack ("pl"), and "_" + it.
std::u16string GetUiLanguageCode();
std::u16string GetDefaultsSuffix();

// Opens the help (string 522 of the pack, relative to the program folder) in
// the user's browser, at `topic` when one is given.
void ShowHelpTopic(const char16_t* topic);
// The help file or topic page that ShowHelpTopic opens.
std::string HelpTopicPath(const std::string& programDir, const char16_t* topic);
// Opens the add-ons page for the current language.
void OpenAddOnsPage();
std::string AddOnsPageAddress(const std::u16string& languageName);
// The maker's other pages for a language name ("polish"): the e-books, the
// users' forum, and the support page, which also gets the reader's version
// and the system's description (`encodedOsVersion`, already percent-encoded).
std::string EBooksPageAddress(const std::u16string& languageName);
std::string ForumPageAddress(const std::u16string& languageName);
std::string SupportPageAddress(const std::u16string& languageName, const std::u16string& version,
                               const std::string& encodedOsVersion);
// The interface language's name as the installation records it ("polish").
std::u16string InterfaceLanguageName();
