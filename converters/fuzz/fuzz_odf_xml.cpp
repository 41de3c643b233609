// libFuzzer target: the ODF tokenizer and list logic. The input is the
// "content.xml" member itself; the target stores it in a minimal zip archive
// so that mutations reach the XML instead of breaking the archive.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "converters/odf/odf_reader.h"

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One stored member, then the central directory.
std::string StoredZip(const std::string& name, const uint8_t* data, size_t size) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
  std::string z;
  auto header = [&](bool central) {
    Put32(z, central ? 0x02014b50 : 0x04034b50);
    if (central) Put16(z, 20);
    Put16(z, 20);
    Put16(z, 0);  // flags
    Put16(z, 0);  // stored
    Put32(z, 0);  // time and date
    Put32(z, crc);
    Put32(z, static_cast<uint32_t>(size));
    Put32(z, static_cast<uint32_t>(size));
    Put16(z, static_cast<uint16_t>(name.size()));
    Put16(z, 0);
    if (central) {
      Put16(z, 0);
      Put16(z, 0);
      Put16(z, 0);
      Put32(z, 0);
      Put32(z, 0);  // offset of the local header
    }
    z += name;
  };
  header(false);
  z.append(reinterpret_cast<const char*>(data), size);
  const uint32_t centralAt = static_cast<uint32_t>(z.size());
  header(true);
  const uint32_t centralSize = static_cast<uint32_t>(z.size()) - centralAt;
  Put32(z, 0x06054b50);
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 1);
  Put16(z, 1);
  Put32(z, centralSize);
  Put32(z, centralAt);
  Put16(z, 0);
  return z;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string zip = StoredZip("content.xml", data, size);
  conv::OdfLimits limits;
  limits.maxOutputUnits = 1 << 20;
  for (conv::OdfVariant v : {conv::OdfVariant::OpenDocument, conv::OdfVariant::StarOffice}) {
    conv::ByteInput input;
    input.OpenMemory(zip.data(), zip.size());
    conv::Utf16Output output;
    output.OpenMemory();
    conv::OdfTextReader reader(input, v, limits);
    reader.convert(output);
  }
  return 0;
}
