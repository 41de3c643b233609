#include "converters/tests/test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace convtest {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "convtest.XXXXXX").string();
  char* made = mkdtemp(templ.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Utf16LeToUtf8(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return plat::U16ToUtf8(units);
}

std::string StagePath(const std::string& moduleName) {
  return std::string(CONV_STAGE_DIR) + "/" + moduleName + ".so";
}

LoadedConverter::LoadedConverter(const std::string& moduleName) {
  handle_ = dlopen(StagePath(moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return;
  getInfo_ = reinterpret_cast<ConverterGetInfoFn>(dlsym(handle_, CONVERTER_GETINFO_EXPORT));
  convert_ = reinterpret_cast<ConverterConvertFn>(dlsym(handle_, CONVERTER_CONVERT_EXPORT));
}

LoadedConverter::~LoadedConverter() {
  if (handle_) dlclose(handle_);
}

int LoadedConverter::ConvertFiles(const std::string& in, const std::string& out) const {
  std::u16string i = plat::Utf8ToU16(in), o = plat::Utf8ToU16(out);
  return Convert(i.c_str(), o.c_str());
}

std::string OutputText(const std::string& path) {
  std::string bytes = ReadFile(path);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
    ADD_FAILURE() << path << " does not begin with the byte-order mark";
    return {};
  }
  return Utf16LeToUtf8(bytes.substr(2));
}

}  // namespace convtest
