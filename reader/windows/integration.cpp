#include "reader/windows/integration.h"

#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reader/core/language.h"

namespace {

// The tool's switch of each target, in the order of IntegrationTarget.
constexpr const char* kTargetSwitch[kIntegrTargetCount] = {"-w", "-k", "-o", "-f", "-t", "-e", "-l", "-s"};

constexpr int kStrIntegrationCaption = 279;

std::string DesktopExecQuote(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> CIntegr::Arguments(const std::u16string& extensionList) const {
  std::vector<std::string> args;
  for (int set : {1, 0}) {
    std::vector<std::string> part;
    for (int t = 0; t < kIntegrTargetCount; ++t) {
      if (request_.targets[t] != set) continue;
      part.push_back(kTargetSwitch[t]);
      if (t == kIntegrShellMenu) part.push_back(plat::U16ToUtf8(extensionList));
    }
    if (part.empty()) continue;
    args.push_back(set ? "-i" : "-u");
    args.insert(args.end(), part.begin(), part.end());
  }
  return args;
}

bool CIntegr::Apply(const std::string& programDir, const std::u16string& extensionList, int* code,
                    std::u16string* caption, std::u16string* text) const {
  const std::vector<std::string> args = Arguments(extensionList);
  if (args.empty()) return true;
  auto fail = [&](int c, const std::string& why) {
    if (code) *code = c;
    if (caption) *caption = LoadLanguageString(kStrIntegrationCaption);
    if (caption && caption->empty()) *caption = u"Lectavo";
    if (text) *text = plat::Utf8ToU16(why);
    return false;
  };
  for (const char* name : {"LecIntegrUser", "LecIntegr"}) {
    const std::string tool = plat::JoinPath(programDir, std::string("integr/") + name);
    if (access(tool.c_str(), X_OK) != 0) return fail(1, "The integration tool is not installed: " + tool);
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto process = plat::Process::Start(argv, {}, &error);
    if (!process) return fail(2, error);
    const int exit = process->Wait();
    if (exit != 0) return fail(2, tool + " ended with code " + std::to_string(exit));
  }
  return true;
}

std::string AutostartFilePath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "autostart/Lectavo.desktop");
}

bool SetAutostart(bool enabled) {
  const std::string path = AutostartFilePath();
  if (!enabled) return unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!plat::MakeDirs(plat::DirName(path), 0755)) return false;
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Lectavo\n"
      "Exec=" + DesktopExecQuote(plat::ProgramPath()) + " -t -nosplash\n"
      "X-GNOME-Autostart-enabled=true\n";
  return plat::WriteFileAtomic(path, entry);
}
