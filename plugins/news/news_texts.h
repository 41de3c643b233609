// The news plug-in's texts in English, Polish, Romanian and Japanese, looked
// up in the interface language the host reports by the suite's rule
// (plat::StringTable): a text missing there is the English one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/string_table.h"
#include "plugins/news/channel.h"

namespace radozo {

constexpr uint16_t kLangEnglish = plat::kLangEnglishUs;
constexpr uint16_t kLangPolish = plat::kLangPolish;
constexpr uint16_t kLangRomanian = plat::kLangRomanian;
constexpr uint16_t kLangJapanese = plat::kLangJapanese;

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
  // Why a channel's last fetch failed.
  kStrFailedAddress = 270,
  kStrFailedName = 271,
  kStrFailedConnection = 272,
  kStrFailedSecure = 273,
  kStrFailedTransfer = 274,
  kStrFailedStatus = 275,  // "%d": the status
  kStrFailedNotAFeed = 276,
};

// The news window's menu commands.
enum NewsCommand : int {
  kCmdRead = 32794,
  kCmdRefresh = 32795,
  kCmdConfiguration = 32796,
  kCmdStop = 32800,
};

// The plug-in's table: its texts and its menu's, by number.
const plat::StringTable& Strings();

// The text of `id` in `language`, else in English; false (and an empty text)
// when neither has it.
bool LoadStringForLanguage(int id, uint16_t language, std::u16string* out);
std::u16string Text(int id, uint16_t language);
// A menu command's text in the language (English when the language lacks it).
std::u16string MenuText(int command, uint16_t language);
// "Load error: " and why, as a channel's failed fetch is shown.
std::u16string FetchErrorText(const FetchError& error, uint16_t language);
// The text without its "&" marks ("&&" stays one "&").
std::u16string WithoutMnemonic(const std::u16string& text);

}  // namespace radozo
