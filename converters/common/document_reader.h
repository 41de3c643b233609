// The role each module's reader plays for Convert, the reader codes every
// reader shares, and the frame that turns a reader into the Convert export.
#pragma once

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

}  // namespace conv

// Defines the two exports of a module over its info record and reader factory.
#define CONV_DEFINE_MODULE_EXPORTS(INFO, FACTORY)                                            \
  extern "C" __attribute__((visibility("default"))) const ConverterInfo* GetInfo(uint16_t) { \
    return &(INFO);                                                                          \
  }                                                                                          \
  extern "C" __attribute__((visibility("default"))) ConverterResult Convert(                 \
      const char16_t* inputPath, const char16_t* outputPath, void*, uint16_t) {              \
    return conv::RunConvert(inputPath, outputPath, (FACTORY));                               \
  }
