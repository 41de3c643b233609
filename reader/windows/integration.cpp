#include "reader/windows/integration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/desktop_integration.h"
#include "reader/core/language.h"

namespace {

// The tool's switch of each target, in the order of IntegrationTarget.
constexpr const char* kTargetSwitch[kIntegrTargetCount] = {"-w", "-k", "-o", "-f", "-t", "-e", "-l", "-s"};

constexpr int kStrIntegrationCaption = 279;

using plat::Registry;
using plat::RegRoot;

std::vector<std::u16string> SplitList(const std::u16string& list) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(u';', start), list.size());
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::u16string RegText(RegRoot root, const std::u16string& key, const std::u16string& name) {
  std::u16string out;
  if (Registry::Default().GetString(root, key, name, out) != plat::ERROR_SUCCESS) out.clear();
  return out;
}

// The Office probes: the install folder of Office 12 (and, for Outlook, 11)
// must hold the host program; then the add-in's key decides.
int OfficeState(bool outlook) {
  std::u16string path;
  const char16_t* versions[] = {u"12.0", u"11.0"};
  bool found = false;
  for (int i = 0; i < (outlook ? 2 : 1) && !found; ++i) {
    const std::u16string key =
        std::u16string(u"Software\\Microsoft\\Office\\") + versions[i] + u"\\Outlook\\InstallRoot";
    if (!Registry::Default().KeyExists(RegRoot::LocalMachine, key)) continue;
    found = true;
    path = RegText(RegRoot::LocalMachine, key, u"Path");
  }
  if (!found || path.empty()) return kIntegrHostMissing;
  if (!Readable(plat::U16ToUtf8(path) + (outlook ? "outlook.exe" : "winword.exe"))) return kIntegrHostMissing;
  const std::u16string addin = outlook
                                   ? u"Software\\Microsoft\\Office\\Outlook\\Addins\\LectavoOutlook.CLecAddin"
                                   : u"Software\\Microsoft\\Office\\Word\\Addins\\LectavoWord.Connect";
  return Registry::Default().KeyExists(RegRoot::CurrentUser, addin) ? kIntegrInstalled : kIntegrNotInstalled;
}

std::u16string MozillaKey(int target) {
  return target == kIntegrFirefox ? u"Software\\Mozilla\\Mozilla Firefox"
                                  : u"Software\\Mozilla\\Mozilla Thunderbird";
}

// A Mozilla program installed on this desktop, which has no registry entry
// for it: its program on PATH, or the user's profile folder of it.
bool MozillaOnThisDesktop(bool firefox) {
  const std::string home = plat::HomeFolder();
  if (!home.empty() &&
      access(plat::JoinPath(home, firefox ? ".mozilla/firefox" : ".thunderbird").c_str(), F_OK) == 0)
    return true;
  const char* path = getenv("PATH");
  const std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    for (const char* name : firefox ? std::vector<const char*>{"firefox", "firefox-esr"}
                                    : std::vector<const char*>{"thunderbird"})
      if (!dir.empty() && access(plat::JoinPath(dir, name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The pointer file of the integration tool in the user's extension folder
// says installed; else the program's presence decides.
int DesktopMozillaState(bool firefox) {
  const std::string folder = MozillaExtensionsFolder(firefox, false);
  if (!folder.empty() && Readable(plat::JoinPath(folder, kMozillaExtensionId))) return kIntegrInstalled;
  return MozillaOnThisDesktop(firefox) ? kIntegrNotInstalled : kIntegrHostMissing;
}

// The browser probes: a host without its version or install folder is
// missing; the version is judged only when the extension is present, as a
// plain text comparison with "1.5".
int MozillaState(int target) {
  const std::u16string version = RegText(RegRoot::LocalMachine, MozillaKey(target), u"CurrentVersion");
  if (version.empty()) return DesktopMozillaState(target == kIntegrFirefox);
  const std::u16string dir =
      RegText(RegRoot::LocalMachine, MozillaKey(target) + u"\\" + version + u"\\Main", u"Install Directory");
  if (dir.empty()) return kIntegrHostMissing;
  if (!Readable(plat::JoinPath(plat::U16ToUtf8(dir), std::string("extensions/") + kMozillaExtensionId)))
    return kIntegrNotInstalled;
  return version < u"1.5" ? kIntegrHostTooOld : kIntegrInstalled;
}

// The shell verbs' desktop entries name the extensions they serve; the menu
// counts as installed at the first extension of the list one of them serves.
int ShellState(const std::u16string& extensionList) {
  std::vector<std::string> served;
  for (bool convert : {false, true}) {
    std::string entry;
    if (!plat::ReadWholeFile(ShellVerbTracePath(convert), entry, 1 << 20)) continue;
    const std::string key = "\nX-Lectavo-Extensions=";
    const size_t at = ("\n" + entry).find(key);
    if (at == std::string::npos) continue;
    std::string line = entry.substr(at + key.size() - 1);
    line = line.substr(0, line.find('\n'));
    for (const std::u16string& e : SplitList(plat::Utf8ToU16(line))) served.push_back(plat::U16ToUtf8(e));
  }
  for (const std::u16string& e : SplitList(extensionList))
    for (const std::string& s : served)
      if (plat::EqualsNoCaseAscii(s, plat::U16ToUtf8(e))) return kIntegrInstalled;
  return kIntegrNotInstalled;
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
                    std::u16string* caption, std::u16string* text, const std::function<void()>& pump,
                    std::chrono::milliseconds timeout) const {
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
    // Waits in slices, serving the caller's windows between them, so the
    // options dialog repaints while the tool works and a hung tool ends the
    // wait instead of the reader.
    std::optional<int> exit;
    for (auto waited = std::chrono::milliseconds(0); !exit && waited < timeout;
         waited += kIntegrationPumpSlice) {
      exit = process->Wait(std::min(kIntegrationPumpSlice, timeout - waited));
      if (!exit && pump) pump();
    }
    if (!exit) {
      process->Kill();
      process->Wait();
      return fail(2, tool + " did not end in time and was stopped");
    }
    if (*exit != 0) return fail(2, tool + " ended with code " + std::to_string(*exit));
  }
  return true;
}

int CIntegr::GetState(int target, const std::u16string& extensionList) {
  switch (target) {
    case kIntegrWord:
      return OfficeState(false);
    case kIntegrOutlook:
      return OfficeState(true);
    case kIntegrOutlookExpress:
      return RegText(RegRoot::CurrentUser, u"Software\\Nektra\\OEAPI\\Plugins", u"LectavoOE").empty()
                 ? kIntegrNotInstalled
                 : kIntegrInstalled;
    case kIntegrFirefox:
    case kIntegrThunderbird:
      return MozillaState(target);
    case kIntegrInternetExplorer:
      return RegText(RegRoot::LocalMachine, u"Software\\Microsoft\\Internet Explorer\\Toolbar",
                     u"{85F685C3-20D9-4943-95E4-EB4224056C3F}")
                     .empty()
                 ? kIntegrNotInstalled
                 : kIntegrInstalled;
    case kIntegrShellMenu:
      return ShellState(extensionList);
    case kIntegrSendTo:
      return Readable(SendToTracePath()) ? kIntegrInstalled : kIntegrNotInstalled;
  }
  return kIntegrHostMissing;
}

bool CIntegr::IsShipped(int target, const std::string& programDir) {
  if (target != kIntegrFirefox && target != kIntegrThunderbird) return true;
  struct stat st {};
  return stat(plat::JoinPath(programDir, MozillaExtensionFolder(target == kIntegrFirefox)).c_str(), &st) ==
             0 &&
         S_ISDIR(st.st_mode);
}

std::u16string CIntegr::GetHostVersion(int target) {
  if (target != kIntegrFirefox && target != kIntegrThunderbird) return {};
  return RegText(RegRoot::LocalMachine, MozillaKey(target), u"CurrentVersion");
}

int CIntegr::StateToImage(int state) {
  switch (state) {
    case kIntegrNotInstalled:
      return 4;
    case kIntegrHostTooOld:
      return 2;
    case kIntegrHostMissing:
      return 1;
  }
  return 3;
}

int CIntegr::ImageToState(int image) {
  switch (image) {
    case 1:
      return kIntegrHostMissing;
    case 2:
      return kIntegrHostTooOld;
    case 3:
      return kIntegrInstalled;
  }
  return kIntegrNotInstalled;
}

std::string SendToTracePath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::LocalData), "nautilus/scripts/Lectavo");
}

std::string ShellVerbTracePath(bool convert) {
  return plat::JoinPath(
      plat::GetKnownFolder(plat::KnownFolder::LocalData),
      convert ? "applications/lectavo-convert.desktop" : "applications/lectavo-open.desktop");
}

bool IsAutostartEnabled() {
  std::string entry;
  return plat::ReadWholeFile(AutostartFilePath(), entry, 1 << 20) && !entry.empty();
}

std::string AutostartFilePath() {
  return plat::JoinPath(plat::GetKnownFolder(plat::KnownFolder::AppData), "autostart/Lectavo.desktop");
}

namespace {

// The entry's text around its program, the same for every program path.
constexpr char kAutostartHead[] = "[Desktop Entry]\nType=Application\nName=Lectavo\nExec=";
constexpr char kAutostartTail[] = " -t -nosplash\nX-GNOME-Autostart-enabled=true\n";

// True when nothing stands at the entry's name, or an entry the reader
// wrote (for this program or another installation's): a regular file whose
// text is exactly such an entry. Anything else there is the user's (their
// own entry, one the desktop's settings turned off, a link).
bool AutostartPlaceIsOurs(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  std::string text;
  if (!S_ISREG(st.st_mode) || !plat::ReadWholeFile(path, text, 1 << 16)) return false;
  const std::string head = kAutostartHead, tail = kAutostartTail;
  return text.size() > head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
         text.find('\n', head.size()) == text.size() - tail.size() + tail.find('\n');
}

}  // namespace

std::string AutostartEntry(const std::string& programPath) {
  return kAutostartHead + DesktopExecProgram(programPath) + kAutostartTail;
}

bool SetAutostart(bool enabled) {
  const std::string path = AutostartFilePath();
  // The user's own entry at the name is theirs: never written over,
  // followed or removed (the first start and a reset of the settings come
  // here too).
  if (!AutostartPlaceIsOurs(path)) {
    plat::LogInfo("autostart", "%s is not the reader's own entry: left as it is", path.c_str());
    return false;
  }
  if (!enabled) return unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!plat::MakeDirs(plat::DirName(path), 0755)) return false;
  return plat::WriteFileAtomic(path, AutostartEntry(plat::ProgramPath()));
}
