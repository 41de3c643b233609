// The news plug-in's texts in English, Polish, Romanian and Japanese, looked
// up in the interface language the host reports; a text missing there comes
// from the Polish table.
#pragma once

#include <cstdint>
#include <string>

namespace radozo {

constexpr uint16_t kLangEnglish = 1033;
constexpr uint16_t kLangPolish = 1045;
constexpr uint16_t kLangRomanian = 1048;
constexpr uint16_t kLangJapanese = 1041;

enum NewsString : int {
  kStrConfigAction = 237,
  kStrLoading = 240,
  kStrChannelAdded = 241,
  kStrPluginName = 243,
  kStrNewFeed = 244,
  kStrAll = 246,
  kStrLoadError = 247,
  kStrNoName = 249,
  kStrChannelsGroup = 250,
  kStrSettingsGroup = 251,
  kStrShowPopups = 252,
  kStrReadTitle = 253,
  kStrChannelsColumn = 254,
  kStrReadContent = 255,
  kStrShowFeedsAction = 257,
  kStrAdd = 259,
  kStrChange = 260,
  kStrDescription = 261,
  kStrDelete = 262,
  kStrClose = 263,
  kStrMore = 264,
  kStrLanguageColumn = 265,
  kStrConfigCaption = 266,
};

// The news window's menu commands.
enum NewsCommand : int {
  kCmdRead = 32794,
  kCmdRefresh = 32795,
  kCmdConfiguration = 32796,
  kCmdStop = 32800,
};

// The text of `id` in `language`; false (and an empty text) when neither
// that language nor Polish has it. A language without a table of its own
// reads the Polish one.
bool LoadStringForLanguage(int id, uint16_t language, std::u16string* out);
std::u16string Text(int id, uint16_t language);
// A menu command's text in the language (English when the language has no
// menu).
std::u16string MenuText(int command, uint16_t language);
// The text without its "&" marks ("&&" stays one "&").
std::u16string WithoutMnemonic(const std::u16string& text);

}  // namespace radozo
