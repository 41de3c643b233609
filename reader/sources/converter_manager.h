// The converter manager: the one place that knows the document converters
// and runs them. Two kinds exist:
// - converter modules in the "conv/" folder of the program, each exporting
//   GetInfo and Convert (include/converter.h);
// - command-line converters the user registers: a program started with the
//   user's argument template, in which "%file_in" and "%file_out" stand for
//   the input file and the output file. The program runs without a shell:
//   the template is split into arguments first, and each placeholder is
//   replaced inside its own argument, so no file name is ever re-read as
//   words or quotes.
// Every conversion writes a fresh "CNV*.tmp" file in the user's private
// temporary folder; the caller reads the UTF-16 text from there. The list
// is kept in the configuration document under "converters".
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "converter.h"
#include "platform/messages.h"
#include "reader/core/reader_ids.h"
#include "reader/core/xml_config.h"

// A converter module's progress goes to the window that asked for the
// conversion (kMsgConverterProgress).

// Language strings of the open-file filter.
constexpr int kStrAllDocuments = 506;
constexpr int kStrAllFiles = 507;
constexpr int kStrTextFiles = 909;
// The extension of the text files the reader reads without a converter.
inline constexpr char16_t kTextFileExtension[] = u"txt";

enum ConverterKind { kConverterNone = 0, kConverterModule = 1, kConverterCommand = 2 };

// The default argument template of a command-line converter.
inline constexpr char16_t kDefaultConverterCommandLine[] = u"%file_in %file_out";

struct ConverterEntry {
  enum Info { kName, kExtensions, kVersion, kAuthor, kRightsHolder, kWebAddress, kInfoCount };

  int enabled = 1;
  int kind = kConverterNone;
  std::u16string info[kInfoCount];
  // The module's or the program's path: the converter's key in the settings.
  std::u16string file;
  // Command-line converters only: the arguments after the program.
  std::u16string commandLine = kDefaultConverterCommandLine;
  // Serialises runs of this converter; copies of an entry share it.
  std::shared_ptr<std::mutex> lock;
};

// A new empty temporary file of the private temporary folder, named
// prefix + process id + "-" + random + ".tmp" so that files of a process
// still running are never mistaken for stale ones. The file stays when the
// object goes.
class CTempFileName {
 public:
  explicit CTempFileName(const char* prefix = "TMP");
  bool IsValid() const { return valid_; }
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  bool valid_ = false;
};

// Removes the stale conversion files ("CNV<pid>-*.tmp" of processes that no
// longer run) from the private temporary folder; returns how many went.
int RemoveStaleConversionFiles();

class CConverterManager {
 public:
  CConverterManager();
  // Removes stale conversion files, as the constructor does.
  ~CConverterManager();
  CConverterManager(const CConverterManager&) = delete;
  CConverterManager& operator=(const CConverterManager&) = delete;

  // Where the manager looks: the folder holding "conv/" (default: the
  // program's folder) and the configuration document (none: every module is
  // enabled and there are no command-line converters). Before Init.
  void Bind(const std::string& programDir, XmlConfig* config);

  // With `skip` nothing happens and the result is true. Otherwise loads the
  // modules and the command-line converters; true when none was found (the
  // manager is then disabled).
  bool Init(bool skip);
  bool IsDisabled() const { return disabled_; }

  // Converts `source` into a new temporary file whose path is stored in
  // `outPath` on success (0 or more, or CONV_READ_ONLY). `asText` looks for a
  // converter of "txt" instead of the source's extension. Progress goes to
  // `progressWindow` (1110); `callbackWindow` receives the progress a module
  // reports through its convCallback on this thread. `outPath` is left alone
  // on failure.
  ConverterResult ConvertFile(const std::u16string& source, std::u16string* outPath, bool asText,
                              plat::HWND progressWindow = nullptr, plat::HWND callbackWindow = nullptr);

  // The extensions of all enabled converters joined by ";".
  void GetExtensionList(std::u16string& out);
  // The open-file dialog's filter ("name (patterns)|patterns|...||": all
  // documents, each converter's, text files, all files) and whether only
  // plain text can be offered.
  void BuildOpenFilter(std::u16string& out, int* noConverters);

  int GetCount();
  bool GetEntry(int index, ConverterEntry* out);
  // Rewrites the "converters" element; with `deleteLocks` every entry's lock
  // is let go (shutdown).
  void SaveSettings(bool deleteLocks);
  // The options page's working copy.
  void CopyTo(std::vector<ConverterEntry>& working);
  void Assign(const std::vector<ConverterEntry>& working);

  bool IsConverterEnabled(const std::u16string& file);
  // The settings child of a converter, made when missing (invalid without a
  // "converters" element).
  XmlConfigElement FindConverterSettings(const std::u16string& file);
  // ".so" modules are 1; programs (".exe", ".bat", or any executable file)
  // are 2; anything else 0.
  static int GetModuleKind(const std::u16string& path);
  static bool FileExists(const std::u16string& path);

  // The window registered for progress on the calling thread, or null.
  plat::HWND ProgressWindowOfThisThread();

 private:
  bool ScanModuleConverters();
  void LoadCommandConverters();
  ConverterResult RunModuleConverter(const ConverterEntry& entry, const std::u16string& source,
                                     const std::string& destination, plat::HWND progressWindow);
  ConverterResult RunCommandConverter(const ConverterEntry& entry, const std::u16string& source,
                                      const std::string& destination);

  std::string programDir_;
  XmlConfig* config_ = nullptr;
  XmlConfigElement converters_;
  std::vector<ConverterEntry> entries_;
  bool disabled_ = false;
  std::mutex listLock_;
  std::mutex threadMapLock_;
  std::map<plat::ThreadId, plat::HWND> progressWindows_;
};

// The process's converter manager, made on first use.
CConverterManager& GetConverterManager();

// What a module's convCallback export is set to: sends 1110 with the
// progress to the window registered for the converting thread.
extern "C" int ConverterProgressCallback(int progress);

// Splits a ";"-separated list, dropping empty parts.
std::vector<std::u16string> SplitConverterList(const std::u16string& text);

// Splits a command-line template into arguments: blanks and tabs separate,
// double or single quotes group (and are removed), a backslash before a
// quote or a backslash outside single quotes takes it literally.
std::vector<std::u16string> TokenizeCommandLine(const std::u16string& line);
// Both placeholders present.
bool HasFileMacros(const std::u16string& line);
// The arguments after the program: the template's tokens with the first
// "%file_out" replaced by the output path and then the first "%file_in" by
// the input path, each within the argument that holds it. False when a
// placeholder is missing.
bool ExpandCommandLine(const std::u16string& line, const std::u16string& source,
                       const std::u16string& destination, std::vector<std::u16string>& arguments);
