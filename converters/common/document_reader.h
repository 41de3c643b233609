// The role each module's reader plays for Convert, the reader codes every
// reader shares, and the frame that turns a reader into the Convert export.
#pragma once

#include <cstdint>
#include <memory>

#include "converter.h"
#include "converters/common/byte_input.h"
#include "converters/common/utf16_output.h"

namespace conv {

// Codes shared by all readers; each reader adds codes of its own below -3,
// which the frame reports as CONV_ERR_UNSUPPORTED.
constexpr int READER_ERR_READ = -2;
constexpr int READER_ERR_WRITE = -3;

class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  // Runs the whole conversion once: the reader's count, or a reader code.
  virtual int convert(Utf16Output& out) = 0;
};

// Builds a module's reader over the open input (which the reader borrows).
using ReaderFactory = std::unique_ptr<DocumentReader> (*)(ByteInput& input);

// Reader code to ConverterResult: -2 read, -3 write, other negatives
// unsupported, counts unchanged.
ConverterResult MapReaderCode(int code);

// The Convert export of every module: opens the files, writes the byte-order
// mark, runs the reader and maps its result. The output file is not created
// when the input cannot be opened.
ConverterResult RunConvert(const char16_t* inputPath, const char16_t* outputPath, ReaderFactory factory);

// The format's name in the suite's interface languages.
struct FormatNames {
  const char16_t* english;
  const char16_t* polish;
  const char16_t* romanian;
};

// The GetInfo export of every module: the info record with the format's name
// in `language`, by the suite's rule (plat::StringTable: English for a
// language without a name). One record per language, kept while the module
// is loaded.
const ConverterInfo* InfoInLanguage(const ConverterInfo& info, const FormatNames& names, uint16_t language);

}  // namespace conv

// Defines the two exports of a module over its info record, the format's
// names and its reader factory.
#define CONV_DEFINE_MODULE_EXPORTS(INFO, NAMES, FACTORY)                                              \
  extern "C" __attribute__((visibility("default"))) const ConverterInfo* GetInfo(uint16_t language) { \
    return conv::InfoInLanguage((INFO), (NAMES), language);                                           \
  }                                                                                                   \
  extern "C" __attribute__((visibility("default"))) ConverterResult Convert(                          \
      const char16_t* inputPath, const char16_t* outputPath, void*, uint16_t) {                       \
    return conv::RunConvert(inputPath, outputPath, (FACTORY));                                        \
  }
