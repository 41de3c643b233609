// The record between the main dialog and the options dialog: what the pages
// read and change (the reading view's font and the number of recent
// documents, which come back to the main dialog with message 1101), and the
// reader's parts the pages work on.
#pragma once

#include <string>

#include "platform/messages.h"
#include "reader/windows/reading_tabs.h"

class CConverterManager;
class CDictionaryBuilder;
class CLanguageManager;
class CLanguageVoices;
class CPluginManager;
class CTextSources;
class CSpeechThreadSlot;
class CVTTSThread;
class HotKeyManager;
class XmlConfig;

// The record of the options the options dialog hands back to the main dialog.
struct HomeOptions {
  LogFontRecord font;
  int recentCount = -1;
};

struct OptionsDialogParams : HomeOptions {
  // Receives message 1101 with this record after every Apply.
  plat::HWND mainWindow = nullptr;
  const CSpeechThreadSlot* speechThread = nullptr;
  XmlConfig* config = nullptr;
  XmlConfig* memory = nullptr;
  XmlConfig* data = nullptr;
  CConverterManager* converters = nullptr;
  CPluginManager* plugins = nullptr;  // none: the plug-in page only lists
  CDictionaryBuilder* dictionary = nullptr;
  CLanguageManager* languages = nullptr;
  CLanguageVoices* languageVoices = nullptr;
  HotKeyManager* hotKeys = nullptr;
  CTextSources* sources = nullptr;  // names plug-in actions for the hot-keys page
  // The installation (its "lang/" lists the interface languages) and the
  // display name of the language the reader runs in.
  std::string programDir;
  std::u16string runningLanguage;
  // The extensions the reader opens, for the shell-menu integration.
  std::u16string extensionList;
};
