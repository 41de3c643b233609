// The integration tool's command line: "-i" and "-u" choose the set (install
// or remove) that the target switches after them go into; "-l LIST" names the
// file extensions of the file-manager actions. Scanned by our own scanner, in
// the manner of POSIX getopt over "iueftl:shokw" but never permuting the
// arguments (the first argument that is no option ends the scan).
#pragma once

#include <string>
#include <vector>

namespace integr {

// The targets, in the order the tool works through them.
enum Target {
  kShellVerbs,
  kInternetExplorer,
  kFirefox,
  kThunderbird,
  kSendTo,
  kOutlookExpress,
  kOutlook,
  kWord,
  kTargetCount
};

struct TargetSet {
  bool targets[kTargetCount] = {};
  std::vector<std::string> extensions;  // of kShellVerbs
  bool Any() const;
};

struct CommandLine {
  enum Result { Work, Help, Bad } result = Bad;
  TargetSet install, uninstall;
  std::string error;  // what was wrong, for a Bad one
};

// The longest extension the list accepts; its characters are letters,
// digits, "_", "+" and "-".
inline constexpr size_t kMaxExtensionLength = 32;

// Scans argv[1..]. "-h" (or "-?", "--help") asks for the usage; a letter not
// known, "-l" without a list, an empty list, an extension that is not
// [A-Za-z0-9_+-]{1,32}, a target before any "-i"/"-u", or no target at all
// make the line Bad. Empty items of a list (";;", a ";" at the end) are
// passed over.
CommandLine ParseOptions(const std::vector<std::string>& args);

// The usage text; `program` is the name the tool was started by.
std::string UsageText(const std::string& program);

// The exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoLanguage = 1;
inline constexpr int kExitBadCommandLine = 2;
inline constexpr int kExitStepFailed = 3;

}  // namespace integr
