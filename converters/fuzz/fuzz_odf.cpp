// libFuzzer target: OdfTextReader, both variants, over arbitrary bytes. The
// limits are lowered so that a small bomb is caught at once.
#include <cstddef>
#include <cstdint>

#include "converters/odf/odf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  conv::OdfLimits limits;
  limits.maxMemberBytes = 8 << 20;
  limits.maxOutputUnits = 1 << 20;
  for (conv::OdfVariant v : {conv::OdfVariant::OpenDocument, conv::OdfVariant::StarOffice}) {
    conv::ByteInput input;
    input.OpenMemory(data, size);
    conv::Utf16Output output;
    output.OpenMemory();
    conv::OdfTextReader reader(input, v, limits);
    reader.convert(output);
  }
  return 0;
}
