// The reader's document converters as the rest of the reader reaches them:
// one process-wide manager that knows which converter takes which extension
// and turns a document into a UTF-16 text file.
#pragma once

#include <string>

#include "converter.h"

class XmlConfig;

class CConverterManager {
 public:
  virtual ~CConverterManager() = default;

  // With skip, true at once. Otherwise loads the converters named by the
  // configuration and found in the program's "conv" folder; true exactly
  // when no converter was found (the manager is then disabled).
  virtual bool Init(bool skip) = 0;
  // The extensions of every enabled converter joined with ";" (empty: none).
  virtual void GetExtensionList(std::u16string& out) = 0;
  // Converts `source` into a new temporary UTF-16 text file named in
  // `outPath` (the caller reads it and removes it). 0 or more, or
  // CONV_READ_ONLY: success. CONV_ERR_UNSUPPORTED: no extension, or no
  // enabled converter handles it (with treatAsText the file is taken as
  // ".txt"). CONV_ERR_NO_CONVERTER: disabled, or the converter cannot run.
  // Any other negative value: the converter failed. `reason` (may be null)
  // receives what went wrong, for the user. Callable from any thread.
  virtual ConverterResult ConvertFile(const std::u16string& source, std::u16string& outPath, bool treatAsText,
                                      std::u16string* reason = nullptr) = 0;
  // The open dialog's filter, one entry per converter then text files and all
  // files; onlyText is set when no converter is enabled.
  virtual void BuildOpenFilter(std::u16string& filter, bool& onlyText) = 0;
  // Writes the converters' settings; with release the loaded converters are
  // also unloaded (shutdown).
  virtual void SaveSettings(bool release) = 0;
};

// The manager of the process, made on first use. Until the full manager with
// the converters' settings and command-line converters takes its place, this
// is the minimal loader of converter_loader.h.
CConverterManager& GetConverterManager();
// Binds the manager to the program folder and the configuration document;
// call once at start-up before Init.
void ConfigureConverterManager(const std::string& programDir, XmlConfig* config);
