// Language packs: everything the user reads comes from one folder per
// language under the program's "lang/" folder:
//   pack.xml     <pack version="1.5.1.0" language="1045" codepage="1250"
//                      name="Polski" code="pl" help="help/Lectavo_pl.html"/>
//   strings.tsv  id TAB text (UTF-8; \n, \t and \\ escapes)
//   ui/N.ui      dialog templates (Qt Designer) by template number
//   menus.xml, accel.xml, png/N.png, icon/N.png, wave/N.wav, html/...
// Lookups go to the pack, then to "common" (assets shared by all languages),
// then to "english"; strings follow the suite's rule of plat::StringTable (a
// string with no translation is the English one, and the miss is logged).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/string_table.h"

// Strings every pack answers from its manifest.
constexpr int kStringLanguageName = 422;
constexpr int kStringHelpFile = 522;
constexpr int kStringLanguageCode = 538;

struct LanguageManifest {
  std::array<int, 4> version{};  // as file versions are compared
  uint16_t languageId = 0;       // 1033, 1045, 1048
  uint16_t codePage = 0;
  std::u16string name;  // display name
  std::u16string code;  // short code, "pl"
  std::u16string help;  // help file, relative to the program folder
};

// Reads and checks a pack's manifest. False with a reason in `error`.
bool ReadLanguageManifest(const std::string& packDir, LanguageManifest& out, std::string* error = nullptr);

class LanguagePack {
 public:
  // Opens lang/<name> under `langDir`, with "common" and "english" beside it
  // as fallbacks. Null with a reason when the pack or its strings are unusable.
  static std::unique_ptr<LanguagePack> Open(const std::string& langDir, const std::string& name,
                                            std::string* error = nullptr);

  const LanguageManifest& Manifest() const { return manifest_; }
  const std::string& Name() const { return name_; }
  const std::string& Dir() const { return dir_; }

  // String n; empty when neither the pack nor English has it.
  std::u16string String(int id) const;
  bool HasString(int id) const;
  // The pack's strings (in its language) and the English ones behind them.
  const plat::StringTable& Strings() const { return strings_; }
  // The file of an asset by kind folder and number ("png", 130 -> png/130.png),
  // or empty when no pack in the chain has it.
  std::string AssetPath(const std::string& kind, int id, const std::string& extension) const;
  // A dialog template (ui/N.ui).
  std::string DialogTemplatePath(int id) const { return AssetPath("ui", id, ".ui"); }
  // A file by relative name (menus.xml, html/start.html ...), through the chain.
  std::string FilePath(const std::string& relative) const;

 private:
  LanguagePack() = default;
  std::string dir_, name_;
  std::vector<std::string> chain_;  // pack, common, english folders that exist
  LanguageManifest manifest_;
  plat::StringTable strings_{"language pack"};
};

// Parses strings.tsv text: one "id<TAB>text" per line; blank lines and lines
// beginning with "#" are skipped. Lines that are not of that form are
// reported through `badLines` (1-based) and skipped.
std::unordered_map<int, std::u16string> ParseStringTable(const std::string& text,
                                                         std::vector<int>* badLines = nullptr);
