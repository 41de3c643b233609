#include "converters/common/document_reader.h"

#include <exception>
#include <string>

#include "platform/files.h"

namespace conv {

ConverterResult MapReaderCode(int code) {
  if (code >= 0) return code;
  if (code == READER_ERR_READ) return CONV_ERR_READ;
  if (code == READER_ERR_WRITE) return CONV_ERR_WRITE;
  return CONV_ERR_UNSUPPORTED;
}

namespace {

std::string PathToNative(const char16_t* path) { return plat::ToNativePath(std::u16string_view(path)); }

}  // namespace

ConverterResult RunConvert(const char16_t* inputPath, const char16_t* outputPath, ReaderFactory factory) {
  if (!inputPath) return CONV_ERR_INPUT;
  if (!outputPath) return CONV_ERR_OUTPUT;
  // Nothing may escape through the C interface; a failed allocation deep in
  // a reader ends the conversion as unsupported (the document asked for more
  // than could be given), and so does any other exception.
  try {
    ByteInput input;
    if (!input.Open(PathToNative(inputPath))) return CONV_ERR_INPUT;
    Utf16Output output;
    if (!output.Open(PathToNative(outputPath))) return CONV_ERR_OUTPUT;
    output.WriteBom();
    int r;
    {
      std::unique_ptr<DocumentReader> reader = factory(input);
      r = reader->convert(output);
    }
    // A failure of the last buffered write or of the close must not pass as
    // success.
    bool written = output.Close();
    if (!written && r >= 0) return CONV_ERR_WRITE;
    return MapReaderCode(r);
  } catch (const std::exception&) {
    return CONV_ERR_UNSUPPORTED;
  }
}

}  // namespace conv
