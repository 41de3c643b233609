// Helpers of the converter tests: running a reader over bytes in memory, and
// loading a built module as the host does. Scratch folders and whole files
// come from the shared test helpers (platform/testing).
#pragma once

#include <string>
#include <vector>

#include "converter.h"
#include "converters/common/byte_input.h"
#include "converters/common/utf16_output.h"
#include "converters/odf/odf_reader.h"
#include "converters/testgen/zip_builder.h"

namespace convtest {

// UTF-16LE bytes (no byte-order mark) to UTF-8, keeping CR LF.
std::string Utf16LeToUtf8(const std::string& bytes);

struct ReaderRun {
  int code = 0;
  std::string text;  // what the reader wrote, as UTF-8 (line ends as CR LF)
};

// Runs a reader of type R over `bytes` held in memory.
template <class R, class... Args>
ReaderRun RunReader(const std::string& bytes, Args&&... args) {
  conv::ByteInput input;
  input.OpenMemory(bytes.data(), bytes.size());
  conv::Utf16Output output;
  output.OpenMemory();
  ReaderRun run;
  {
    R reader(input, std::forward<Args>(args)...);
    run.code = reader.convert(output);
  }
  output.Close();
  run.text = Utf16LeToUtf8(output.Memory());
  return run;
}

// A converter module loaded with dlopen from the staged installation.
class LoadedConverter {
 public:
  explicit LoadedConverter(const std::string& moduleName);  // e.g. "rtfverto"
  ~LoadedConverter();
  bool ok() const { return getInfo_ && convert_; }
  const ConverterInfo* Info(uint16_t language = 0) const { return getInfo_(language); }
  int Convert(const char16_t* in, const char16_t* out) const { return convert_(in, out, nullptr, 0); }
  // Converts between files given as UTF-8 paths.
  int ConvertFiles(const std::string& in, const std::string& out) const;
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  ConverterGetInfoFn getInfo_ = nullptr;
  ConverterConvertFn convert_ = nullptr;
};

std::string StagePath(const std::string& moduleName);

// The output file of a conversion: must start with FF FE; returns the rest
// as UTF-8 (empty and a test failure when the mark is missing).
std::string OutputText(const std::string& path);

}  // namespace convtest

namespace convtest {

using convgen::MakeZip;
using convgen::ZipMember;

// An OpenDocument Text archive: mimetype, content.xml with `body` inside
// office:text, and styles.xml with `styles` inside office:styles when given.
std::string MakeOdt(const std::string& body, const std::string& styles = "");
// The StarOffice Writer counterpart.
std::string MakeSxw(const std::string& body, const std::string& styles = "");

// Such an archive read by the OpenDocument reader in memory.
inline ReaderRun Odt(const std::string& body, const std::string& styles = "") {
  return RunReader<conv::OdfTextReader>(MakeOdt(body, styles), conv::OdfVariant::OpenDocument);
}
inline ReaderRun Sxw(const std::string& body, const std::string& styles = "") {
  return RunReader<conv::OdfTextReader>(MakeSxw(body, styles), conv::OdfVariant::StarOffice);
}

}  // namespace convtest
