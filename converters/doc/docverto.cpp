// docverto: the Word document converter module (RTF content with a .doc name
// is converted too).
#include "converters/common/document_reader.h"
#include "converters/doc/word_reader.h"
#include "platform/version_note.h"

LECTAVO_VERSION_BLOCK(1, 1, 0, 0,
                      "FileVersion\t1, 1, 0, 0\n"
                      "ProductVersion\t1, 1, 0, 0\n"
                      "FileDescription\tWord document converter\n"
                      "CompanyName\tTarn Software\n"
                      "ProductName\tLectavo\n"
                      "Translation\t0409 04b0\n");

namespace {

const ConverterInfo kInfo = {u"Word Document", u"doc", u"1.1", u"Tarn Software", u"Tarn Software", nullptr};

// The format's name in each interface language.
const conv::FormatNames kNames = {u"Word Document", u"Dokument Word", u"Document Word"};

std::unique_ptr<conv::DocumentReader> MakeReader(conv::ByteInput& input) {
  return std::make_unique<conv::WordDocReader>(input);
}

}  // namespace

CONV_DEFINE_MODULE_EXPORTS(kInfo, kNames, MakeReader)
