// lectavo-platform: shows what the platform layer sees on this machine.
//   lectavo-platform                 known folders, code page, staged modules
//   lectavo-platform version FILE... the version block of each file
//   lectavo-platform reg get ROOT KEY NAME        a string value (ROOT: HKLM or HKCU)
//   lectavo-platform reg set ROOT KEY NAME VALUE  writes a string value
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/usage.h"

namespace {

int PrintVersion(const std::string& path) {
  std::string error;
  auto info = plat::GetFileVersion(path, &error);
  if (!info) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d.%d.%d.%d\n", path.c_str(), info->fixed[0], info->fixed[1], info->fixed[2],
              info->fixed[3]);
  for (auto [lang, cp] : info->translations) std::printf("  Translation %04x %04x\n", lang, cp);
  for (const auto& [key, value] : info->strings)
    std::printf("  %s: %s\n", key.c_str(), plat::U16ToUtf8(value).c_str());
  return 0;
}

// The registry subcommands, for scripts that stand in for an installer.
int Registry(int argc, char** argv) {
  const std::string verb = argc > 2 ? argv[2] : "";
  if (!((verb == "get" && argc == 6) || (verb == "set" && argc == 7))) {
    std::fprintf(stderr, "usage: lectavo-platform reg get|set HKLM|HKCU KEY NAME [VALUE]\n");
    return 2;
  }
  const std::string rootName = argv[3];
  if (rootName != "HKLM" && rootName != "HKCU") {
    std::fprintf(stderr, "reg: the root is HKLM or HKCU, not %s\n", rootName.c_str());
    return 2;
  }
  const auto root = rootName == "HKLM" ? plat::RegRoot::LocalMachine : plat::RegRoot::CurrentUser;
  auto& reg = plat::Registry::Default();
  const std::u16string key = plat::Utf8ToU16(argv[4]), name = plat::Utf8ToU16(argv[5]);
  if (verb == "set") {
    if (reg.SetString(root, key, name, plat::Utf8ToU16(argv[6])) != 0) {
      std::fprintf(stderr, "reg: %s\n", plat::Registry::LastErrorText().c_str());
      return 1;
    }
    return 0;
  }
  std::u16string value;
  if (reg.GetString(root, key, name, value) != 0) return 1;
  std::printf("%s\n", plat::U16ToUtf8(value).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: lectavo-platform [version FILE... | reg get|set HKLM|HKCU KEY NAME [VALUE]]\n";
  if (plat::AsksForHelp(argc, argv)) return plat::PrintHelp(kUsage);
  if (argc >= 2 && std::string(argv[1]) == "reg") return Registry(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "version") {
    int rc = argc > 2 ? 0 : 2;
    for (int i = 2; i < argc; ++i) rc |= PrintVersion(argv[i]);
    return rc;
  }
  if (argc != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  using plat::KnownFolder;
  std::printf("ANSI code page: %d\n", plat::AnsiCodePage());
  std::printf("settings:  %s\n", plat::GetKnownFolder(KnownFolder::AppData).c_str());
  std::printf("documents: %s\n", plat::GetKnownFolder(KnownFolder::Documents).c_str());
  std::printf("runtime:   %s\n", plat::GetKnownFolder(KnownFolder::Runtime).c_str());
  std::printf("temporary: %s\n", plat::PrivateTempDir().c_str());
  // The staged installation lies beside the developer tools' folder.
  const std::string stage = plat::JoinPath(plat::DirName(plat::ProgramDir()), "stage");
  std::error_code ec;
  for (auto& entry : std::filesystem::recursive_directory_iterator(stage, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".so") PrintVersion(entry.path().string());
  }
  return 0;
}
