// convtool <module.so> <input> <output>: loads a converter module the way the
// reader's converter loader does (dlopen, both exports by name), prints its
// information record and the result of one conversion. Exits 0 only when the
// conversion succeeded.

#include <cstdio>
#include <string>

#include "converter.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/usage.h"

namespace {

const char* ResultName(int r) {
  switch (r) {
    case CONV_ERR_INPUT:
      return "CONV_ERR_INPUT";
    case CONV_ERR_OUTPUT:
      return "CONV_ERR_OUTPUT";
    case CONV_ERR_READ:
      return "CONV_ERR_READ";
    case CONV_ERR_WRITE:
      return "CONV_ERR_WRITE";
    case CONV_ERR_UNSUPPORTED:
      return "CONV_ERR_UNSUPPORTED";
    case CONV_READ_ONLY:
      return "CONV_READ_ONLY";
    case CONV_ERR_NO_CONVERTER:
      return "CONV_ERR_NO_CONVERTER";
    case CONV_ERR_COMMAND_LINE:
      return "CONV_ERR_COMMAND_LINE";
    default:
      return r >= 0 ? "count" : "unknown";
  }
}

std::string Text(const char16_t* s) { return s ? plat::U16ToUtf8(s) : std::string(); }

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: convtool <module.so> <input> <output>\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  auto module = plat::Module::Open(argv[1], &error);
  if (!module) {
    std::fprintf(stderr, "convtool: %s\n", error.c_str());
    std::printf("result: %d (%s)\n", CONV_ERR_NO_CONVERTER, ResultName(CONV_ERR_NO_CONVERTER));
    return 1;
  }
  // Only the module's own exports count, not a same-named one of a library it links.
  auto getInfo = module->Function<ConverterGetInfoFn>(CONVERTER_GETINFO_EXPORT);
  auto convert = module->Function<ConverterConvertFn>(CONVERTER_CONVERT_EXPORT);
  if (!getInfo || !convert) {
    std::fprintf(stderr, "convtool: %s lacks GetInfo or Convert\n", argv[1]);
    std::printf("result: %d (%s)\n", CONV_ERR_NO_CONVERTER, ResultName(CONV_ERR_NO_CONVERTER));
    return 1;
  }
  const ConverterInfo* info = getInfo(0);
  std::printf("formatName: %s\nextensions: %s\nversion: %s\nauthor: %s\nrightsHolder: %s\n",
              Text(info->formatName).c_str(), Text(info->extensions).c_str(), Text(info->version).c_str(),
              Text(info->author).c_str(), Text(info->rightsHolder).c_str());
  std::u16string in = plat::Utf8ToU16(argv[2]);
  std::u16string out = plat::Utf8ToU16(argv[3]);
  int r = convert(in.c_str(), out.c_str(), nullptr, 0);
  std::printf("result: %d (%s)\n", r, ResultName(r));
  return r >= 0 ? 0 : 1;
}
