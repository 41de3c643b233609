#include "converters/common/document_reader.h"

#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/string_table.h"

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

const ConverterInfo* InfoInLanguage(const ConverterInfo& info, const FormatNames& names, uint16_t language) {
  // A module has one record and one set of names: the records are made once
  // per language asked for and kept while the module is loaded, so the
  // pointers stay valid for as long as the module's own record does.
  struct Records {
    explicit Records(const FormatNames& formatNames) {
      const plat::StringRow row = {0, {formatNames.english, formatNames.polish, formatNames.romanian}};
      const plat::StringRow rows[] = {row};
      plat::AddStringRows(names, {plat::kLangEnglishUs, plat::kLangPolish, plat::kLangRomanian}, rows);
    }
    std::mutex lock;
    plat::StringTable names{"converter"};
    std::map<uint16_t, std::pair<std::u16string, ConverterInfo>> byLanguage;
  };
  static Records records(names);
  std::lock_guard<std::mutex> hold(records.lock);
  auto [it, isNew] = records.byLanguage.try_emplace(language);
  if (isNew) {
    it->second.first = records.names.Text(0, language);
    it->second.second = info;
    it->second.second.formatName = it->second.first.c_str();
  }
  return &it->second.second;
}

}  // namespace conv
