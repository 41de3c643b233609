// A converter module of the tests (not shipped): "converts" by copying the
// input's bytes after a UTF-16 mark, reports its progress through the
// optional convCallback export, and can be built without GetInfo or with a
// fixed result to exercise the manager's checks.
#include <cstdio>
#include <string>

#include "converter.h"
#include "platform/files.h"
#include "platform/text.h"

extern "C" {

__attribute__((visibility("default"))) int (*convCallback)(int) = nullptr;

// The variants: 1 "ABC" for abc and txt, 2 "ABC two" for abc, 3 "Read-only"
// for ro (answers -6), 4 without GetInfo.
#if TEST_CONVERTER_VARIANT == 1
#define TEST_CONVERTER_NAME u"ABC"
#define TEST_CONVERTER_EXTENSIONS u"abc;txt"
#elif TEST_CONVERTER_VARIANT == 2
#define TEST_CONVERTER_NAME u"ABC two"
#define TEST_CONVERTER_EXTENSIONS u"abc"
#elif TEST_CONVERTER_VARIANT == 3
#define TEST_CONVERTER_NAME u"Read-only"
#define TEST_CONVERTER_EXTENSIONS u"ro"
#define TEST_CONVERTER_RESULT CONV_READ_ONLY
#endif

#ifdef TEST_CONVERTER_NAME
__attribute__((visibility("default"))) const ConverterInfo* GetInfo(uint16_t) {
  static const ConverterInfo info = {
      TEST_CONVERTER_NAME, TEST_CONVERTER_EXTENSIONS, u"9.9",
      u"Lectavo tests",    u"Lectavo tests",          u"https://example.invalid/conv"};
  return &info;
}
#endif

__attribute__((visibility("default"))) ConverterResult Convert(const char16_t* input, const char16_t* output,
                                                               void*, uint16_t) {
  std::string bytes;
  if (!plat::ReadWholeFile(plat::ToNativePath(input), bytes)) return CONV_ERR_INPUT;
  int answer = 0;
  if (convCallback) answer = convCallback(50);
  const std::u16string text =
      plat::Utf8ToU16(bytes) + u" [progress answered " + plat::Utf8ToU16(std::to_string(answer)) + u"]";
  if (!plat::WriteFileAtomic(plat::ToNativePath(output),
                             plat::EncodeBytes(text, plat::ByteEncoding::Utf16LE, true)))
    return CONV_ERR_WRITE;
#ifdef TEST_CONVERTER_RESULT
  return TEST_CONVERTER_RESULT;
#else
  return int(text.size());
#endif
}
}
