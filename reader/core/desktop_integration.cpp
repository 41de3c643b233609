/*
 * Builds Exec-line text for desktop entries and the paths of the extension pointer folders; it
 * only computes strings and creates nothing on disk. DesktopExecProgram relies on
 * DesktopExecArgument, which quotes and then hands its result to DesktopEntryValue.
 */
#include "reader/core/desktop_integration.h"

#include <cstdlib>

#include "platform/files.h"

namespace {

// The programs' application ids, which name their extension folders.
constexpr char kFirefoxAppId[] = "{ec8030f7-c20a-464f-a0e1-a3d6e1e8d0e6}";
constexpr char kThunderbirdAppId[] = "{3550f703-e582-4d05-9a08-453d09bdfdc4}";
constexpr char kMachineExtensions[] = "/usr/lib/mozilla/extensions";
// The shell that starts a program whose path an Exec line cannot name.
constexpr char kShell[] = "/bin/sh";

}  // namespace

const char* MozillaExtensionFolder(bool firefox) { return firefox ? "integr/kh-ffox" : "integr/kh-tbird"; }

std::string MozillaExtensionsFolder(bool firefox, bool everyone) {
  std::string base;
  if (everyone) {
    const char* machine = std::getenv("LECTAVO_MOZILLA_EXTENSIONS");
    // A variable that is set but empty counts as unset.
    base = machine && *machine ? machine : kMachineExtensions;
  } else {
    const std::string home = plat::HomeFolder();
    if (home.empty()) return {};
    base = plat::JoinPath(home, ".mozilla/extensions");
  }
  return plat::JoinPath(base, firefox ? kFirefoxAppId : kThunderbirdAppId);
}

std::string DesktopEntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string DesktopExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // One backslash becomes two here and four after DesktopEntryValue, since a reader of the entry
    // halves them twice.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return DesktopEntryValue(quoted);
}

std::string DesktopExecProgram(const std::string& path) {
  if (path.find('%') == std::string::npos) return DesktopExecArgument(path);
  // After `-c` and its script, the shell takes the next word as $0, so the path lands there and
  // whatever else the Exec line holds becomes "$@". With exec the program replaces the shell
  // instead of running as its child.
  return std::string(kShell) + " -c " + DesktopExecArgument("exec \"$0\" \"$@\"") + " " +
         DesktopExecArgument(path);
}
