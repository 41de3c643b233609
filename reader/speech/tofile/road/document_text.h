// The jobs' way from a document to its text. A ".txt" file is text already
// and is read as the reader reads it (byte-order mark, else UTF-8, else the
// ANSI code page); every other document goes through the converter manager.
// Either way the text lands in a new UTF-16 file of the private temporary
// folder, which the job reads and then removes.
#pragma once

#include "reader/speech/tofile/speak_to_file_task.h"

class CConverterManager;

class CDocumentTextConverter : public CTextConverter {
 public:
  explicit CDocumentTextConverter(CConverterManager& converters) : converters_(converters) {}
  // Results as a converter's: 0 with `outPath` set, or a CONV_ERR_ value.
  int ConvertFile(const std::u16string& source, std::u16string& outPath) override;

 private:
  CConverterManager& converters_;
};
