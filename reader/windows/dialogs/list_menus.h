// The context menus of the reader's lists. They are sub-menus of one menu of
// the language pack, each found by its position; a list row names its
// sub-menu and maps the commands to the items they act on. The table below
// says which commands the reader runs from each sub-menu, so that a
// language pack can be checked for every one of them.
#pragma once

#include <array>

inline constexpr int kListMenus = 542;

enum ListSubMenu {
  kListMenuClipboard = 0,
  kListMenuSystemVoice = 1,         // the engine offers properties and a dictionary
  kListMenuSystemVoiceGeneral = 2,  // ... and the system's speech settings too
  kListMenuPlugin = 3,
  kListMenuIntegrationTarget = 4,
  kListMenuConverter = 5,
  kListMenuBookmark = 6,
  kListMenuSound = 7,
  kListMenuDictWord = 8,
  kListMenuHotKey = 9,
  kListMenuOwnVoice = 10,
  kListMenuIntegrationPlugin = 11,
};

// Command ids of the list menus.
inline constexpr int kCmdVoiceProperties = 32961, kCmdVoiceDictionary = 32962, kCmdVoiceGeneral = 32963,
                     kCmdVoiceLanguage = 33017;
inline constexpr int kCmdPluginEnabled = 32966, kCmdPluginConfigure = 32967;
inline constexpr int kCmdIntegrate = 32969, kCmdIntegrationConfigure = 33031;
// The converter menu's own item; the web-address and edit commands are added
// to it per row with the texts of the row's links.
inline constexpr int kCmdConverterEnabled = 32973, kCmdConverterWeb = 32974, kCmdConverterEdit = 32975;
inline constexpr int kCmdBookmarkOpen = 32976, kCmdBookmarkRemove = 32977;
inline constexpr int kCmdSoundOn = 32983, kCmdSoundPlay = 32984, kCmdSoundChoose = 32985;
inline constexpr int kCmdHotKeyAdd = 32998, kCmdHotKeyEdit = 32999, kCmdHotKeyDelete = 33000,
                     kCmdHotKeyDefaults = 33002;
// The clipboard history's commands (its window keeps their meaning).
inline constexpr int kCmdClipInsert = 32955, kCmdClipAddAndRead = 32954, kCmdClipRead = 32953;
// The dictionary word list's commands.
inline constexpr int kCmdDictSpeak = 33015, kCmdDictEditWord = 32990, kCmdDictEditReplacement = 32991,
                     kCmdDictAdd = 32993, kCmdDictDelete = 32994;

struct ListMenuUse {
  int subMenu;
  std::array<int, 5> commands;  // 0 ends the list
};

inline constexpr ListMenuUse kListMenuUses[] = {
    {kListMenuClipboard, {kCmdClipInsert, kCmdClipAddAndRead, kCmdClipRead}},
    {kListMenuSystemVoice, {kCmdVoiceProperties, kCmdVoiceDictionary, kCmdVoiceLanguage}},
    {kListMenuSystemVoiceGeneral,
     {kCmdVoiceProperties, kCmdVoiceDictionary, kCmdVoiceGeneral, kCmdVoiceLanguage}},
    {kListMenuPlugin, {kCmdPluginEnabled, kCmdPluginConfigure}},
    {kListMenuIntegrationTarget, {kCmdIntegrate}},
    {kListMenuConverter, {kCmdConverterEnabled}},
    {kListMenuBookmark, {kCmdBookmarkOpen, kCmdBookmarkRemove}},
    {kListMenuSound, {kCmdSoundOn, kCmdSoundPlay, kCmdSoundChoose}},
    {kListMenuDictWord,
     {kCmdDictSpeak, kCmdDictEditWord, kCmdDictEditReplacement, kCmdDictAdd, kCmdDictDelete}},
    {kListMenuHotKey, {kCmdHotKeyAdd, kCmdHotKeyEdit, kCmdHotKeyDelete, kCmdHotKeyDefaults}},
    {kListMenuOwnVoice, {kCmdVoiceLanguage}},
    {kListMenuIntegrationPlugin, {kCmdIntegrate, kCmdIntegrationConfigure}},
};
