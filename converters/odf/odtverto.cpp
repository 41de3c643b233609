// odtverto: the OpenDocument Text converter module.
#include "converters/common/document_reader.h"
#include "converters/odf/odf_reader.h"
#include "platform/version_note.h"

// The version stands in the arguments, in two of the strings and, as "1.1", in kInfo. Nothing here
// ties them together, so change them all at once.
LECTAVO_VERSION_BLOCK(1, 1, 0, 0,
                      "FileVersion\t1, 1, 0, 0\n"
                      "ProductVersion\t1, 1, 0, 0\n"
                      "FileDescription\tOpenDocument Text converter\n"
                      "CompanyName\tTarn Software\n"
                      "ProductName\tLectavo\n"
                      "Translation\t0409 04b0\n");

namespace {

const ConverterInfo kInfo = {u"Open Document Text", u"odt",           u"1.1",
                             u"Tarn Software",      u"Tarn Software", nullptr};

// The format's name in each interface language.
const conv::FormatNames kNames = {u"Open Document Text", u"Tekst OpenDocument", u"Text OpenDocument"};

// The variant chosen here fixes the tag names the reader looks for; the limits stay at their
// defaults. The reader keeps a reference to input, so input must outlive it.
std::unique_ptr<conv::DocumentReader> MakeReader(conv::ByteInput& input) {
  return std::make_unique<conv::OdfTextReader>(input, conv::OdfVariant::OpenDocument);
}

}  // namespace

CONV_DEFINE_MODULE_EXPORTS(kInfo, kNames, MakeReader)
