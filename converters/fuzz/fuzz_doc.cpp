// libFuzzer target: WordDocReader (compound file, FIB, piece table, text
// boxes; RTF content too) over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "converters/doc/word_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  conv::ByteInput input;
  input.OpenMemory(data, size);
  conv::Utf16Output output;
  output.OpenMemory();
  conv::WordDocReader reader(input);
  reader.convert(output);
  return 0;
}
