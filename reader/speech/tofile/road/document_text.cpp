/*
 * Sends a document down one of two paths by its extension: through the converter manager, or, for
 * plain text, through a direct read, decode and rewrite. The second path reports failures with the
 * converter's codes and sets `outPath` only after the file is written.
 */
#include "reader/speech/tofile/road/document_text.h"

#include <unistd.h>

#include "converter.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/text_file.h"
#include "reader/sources/converter_manager.h"

namespace {

// The prefix of conversion files: the converter manager removes those a
// process that has ended left behind.
constexpr char kConversionPrefix[] = "CNV";
constexpr char kTextExtension[] = ".txt";
// Text of one byte per character doubles as UTF-16, so 1 GiB read here becomes 2 GiB in memory and
// on disk.
constexpr size_t kMaxTextBytes = size_t(1) << 30;

bool IsTextFile(const std::u16string& path) {
  std::string ext = plat::Extension(plat::ToNativePath(path));
  for (char& c : ext) c = char(plat::AsciiLower(c));
  return ext == kTextExtension;
}

}  // namespace

int CDocumentTextConverter::ConvertFile(const std::u16string& source, std::u16string& outPath) {
  if (!IsTextFile(source)) return converters_.ConvertFile(source, &outPath, false);
  std::string bytes, error;
  if (!plat::ReadWholeFile(plat::ToNativePath(source), bytes, kMaxTextBytes, &error)) {
    plat::LogWarning("speak2file", "%s", error.c_str());
    return CONV_ERR_INPUT;
  }
  const std::u16string text = DecodeTextFile(bytes);
  // Low byte first, whatever the machine's own order: U+0105 becomes the bytes 05 01.
  std::string utf16;
  utf16.reserve(text.size() * 2);
  for (char16_t c : text) {
    utf16 += char(c & 0xFF);
    utf16 += char(c >> 8);
  }
  CTempFileName temp(kConversionPrefix);
  if (!temp.IsValid()) return CONV_ERR_OUTPUT;
  if (!plat::WriteFileAtomic(temp.GetPath(), utf16, &error)) {
    plat::LogWarning("speak2file", "%s", error.c_str());
    unlink(temp.GetPath().c_str());
    return CONV_ERR_WRITE;
  }
  outPath = plat::FromNativePath(temp.GetPath());
  return 0;
}
