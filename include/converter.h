// The document converter interface: what every converter module exports and
// what the reader's converter loader calls. Plain C so that any module and
// any host can meet over it; nothing throws across it.
#ifndef LECTAVO_CONVERTER_H
#define LECTAVO_CONVERTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Static record a module returns from GetInfo; the host copies the strings.
// A null field reads as an empty string.
typedef struct ConverterInfo {
  const char16_t* formatName;    // display name of the format
  const char16_t* extensions;    // extensions without dots, ";"-separated
  const char16_t* version;       // module version
  const char16_t* author;        // module author
  const char16_t* rightsHolder;  // holder of the rights in the module
  const char16_t* reserved;      // always null
} ConverterInfo;

// Result of Convert: 0 or more is the reader's count, negative values are:
typedef int ConverterResult;
enum {
  CONV_ERR_INPUT = -1,         // input path null or not readable
  CONV_ERR_OUTPUT = -2,        // output path null or not creatable
  CONV_ERR_READ = -3,          // reading the input failed midway
  CONV_ERR_WRITE = -4,         // writing the output failed
  CONV_ERR_UNSUPPORTED = -5,   // format not recognised, version not supported, malformed input
  CONV_READ_ONLY = -6,         // host only: success, open the document read-only
  CONV_ERR_NO_CONVERTER = -7,  // host only: library or export missing
  CONV_ERR_COMMAND_LINE = -8   // host only: command line lacks a placeholder
};

// Exports of a converter module, looked up by these names.
typedef const ConverterInfo* (*ConverterGetInfoFn)(uint16_t language);
// Writes the document's text to the output path as UTF-16LE with a
// byte-order mark and CR LF line ends. `window` and `language` are unused.
typedef ConverterResult (*ConverterConvertFn)(const char16_t* inputPath, const char16_t* outputPath,
                                              void* window, uint16_t language);

#define CONVERTER_GETINFO_EXPORT "GetInfo"
#define CONVERTER_CONVERT_EXPORT "Convert"

#ifdef __cplusplus
}
#endif

#endif
