// libFuzzer target: RtfReader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "converters/rtf/rtf_reader.h"

// Rejected input is no failure here, so the result of convert() is ignored; everything stays in
// memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  conv::ByteInput input;
  input.OpenMemory(data, size);
  conv::Utf16Output output;
  output.OpenMemory();
  conv::RtfReader reader(input);
  reader.convert(output);
  return 0;
}
