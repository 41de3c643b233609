// What the main dialog works with: the program fills it from the application
// object, tests with their own parts. Unset parts take the process's
// defaults (noted per field); the dialog fills them in before its parts are
// made, so every part sees a whole record.
#pragma once

#include <functional>
#include <string>

class CConverterManager;
class CLanguageManager;
class CPluginManager;
class CTextSources;
class ISpeakToFileRoad;
class IReaderDialogs;
class IReaderWindows;
class VoiceRegistry;
class XmlConfig;

struct HomeDependencies {
  XmlConfig* config = nullptr;              // the configuration document (required)
  XmlConfig* data = nullptr;                // the data document
  XmlConfig* memory = nullptr;              // the in-memory document (required)
  CLanguageManager* languages = nullptr;    // the process's language manager
  VoiceRegistry* voices = nullptr;          // default: VoiceRegistry::Process()
  CConverterManager* converters = nullptr;  // default: GetConverterManager()
  CTextSources* sources = nullptr;          // default: none of them built
  ISpeakToFileRoad* speakToFile = nullptr;  // default: CSpeakToFileUnavailable
  IReaderDialogs* dialogs = nullptr;        // default: CHeadlessReaderDialogs
  IReaderWindows* windows = nullptr;        // default: CHeadlessReaderWindows (no display)
  CPluginManager* plugins = nullptr;        // the options' plug-in manager (default: the text sources' own)
  std::u16string runningLanguage;           // display name of the interface language
  std::string programDir;                   // the installation's folder
  std::string settingsDir;                  // the user's "Lectavo" settings folder
  // The clipboard's text (none without a display).
  std::function<std::u16string()> clipboardText;
  // Opens a folder or file with the desktop's default program.
  std::function<void(const std::string&)> openWithDesktop;
  // Publishes the single-instance hand-over and turns SIGTERM, SIGINT and
  // SIGHUP into the session's end; tests leave these off.
  bool publishHandOver = true;
  bool closeOnSignals = true;
  // The UI thread's loop (the toolkit's when a display is up); default: the message loop.
  std::function<int()> runLoop;
};
