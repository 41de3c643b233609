// The integration tool's work: the language pack that names the file
// actions, and the targets run one after the other, each target's removal
// before its installation.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "addins/integration/options.h"

namespace integr {

// The texts of the two file actions, from the reader's language pack.
struct ToolTexts {
  std::u16string openVerb;     // string 425
  std::u16string convertVerb;  // string 424
};
inline constexpr int kStrOpenVerb = 425;
inline constexpr int kStrConvertVerb = 424;

// The reader's installation as it records it at every start ("language",
// "root-path", "exe-path" under its HKLM key).
struct Installation {
  std::string language, rootPath, readerPath;
};
Installation ReadInstallation();

// The pack of the reader's language ("lang/<language>/" under the root
// path), accepted only when its version equals `toolVersion` in all four
// numbers. nullopt with the reason when there is no language, no pack, or a
// pack of another version.
std::optional<ToolTexts> LoadToolTexts(const Installation& installation,
                                       const std::array<int, 4>& toolVersion, std::string* error);

// What the tool does to one target. Each call returns false when the step
// failed (the next steps still run).
class ITargets {
 public:
  virtual ~ITargets() = default;
  virtual bool Install(Target target, const std::vector<std::string>& extensions) = 0;
  virtual bool Uninstall(Target target, const std::vector<std::string>& extensions) = 0;
};

// Runs the command line's work in order: the shell verbs' removal and
// installation, then for each further target its removal before its
// installation. kExitDone, or kExitStepFailed when any step failed.
int RunWork(const CommandLine& line, ITargets& targets);

}  // namespace integr
