// The minimal converter manager: the converter modules of the program's
// "conv" folder chosen by extension, and ".txt" files handled here (a
// byte-order mark, else UTF-8, else the ANSI code page). It keeps no
// settings of its own and knows no command-line converters; the full
// manager replaces it behind CConverterManager.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/module.h"
#include "reader/sources/converter_manager.h"

class CConverterLoader : public CConverterManager {
 public:
  explicit CConverterLoader(std::string programDir = {});
  ~CConverterLoader() override;

  void SetProgramDir(std::string programDir) { programDir_ = std::move(programDir); }

  bool Init(bool skip) override;
  void GetExtensionList(std::u16string& out) override;
  ConverterResult ConvertFile(const std::u16string& source, std::u16string& outPath, bool treatAsText,
                              std::u16string* reason = nullptr) override;
  void BuildOpenFilter(std::u16string& filter, bool& onlyText) override;
  void SaveSettings(bool release) override;

  // The folder of the temporary text files (the private temporary folder
  // when empty); for tests.
  void SetTempDir(std::string dir) { tempDir_ = std::move(dir); }

 private:
  struct Converter {
    std::unique_ptr<plat::Module> module;
    ConverterConvertFn convert = nullptr;
    std::u16string formatName;
    std::vector<std::u16string> extensions;  // lower case, without dots
  };
  const Converter* FindLocked(const std::u16string& extension) const;
  ConverterResult ConvertText(const std::u16string& source, std::u16string& outPath, std::u16string* reason);
  bool MakeOutputFile(std::u16string& outPath, std::u16string* reason);

  std::string programDir_;
  std::string tempDir_;
  std::mutex lock_;  // the converters, against a release at shutdown while a worker converts
  std::vector<Converter> converters_;
  bool initialised_ = false;
};

// The text for the user of a converter result below 0.
std::u16string DescribeConverterResult(ConverterResult result);
