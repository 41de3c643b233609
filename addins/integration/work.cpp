/*
 * Reads the reader's settings from the registry, takes the two file-action texts from the language
 * pack they point to, and carries out the steps of a parsed command line. ReadInstallation reports
 * no failure: a value that cannot be read comes back empty, and LoadToolTexts turns an empty
 * language or root into a refusal with a reason. RunWork uses none of this; it only calls the
 * ITargets it is given, so its order can be tested with a recording one.
 */
#include "addins/integration/work.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/language_pack.h"

namespace integr {

namespace {

std::string ReaderValue(const char16_t* name) {
  std::u16string value;
  if (plat::Registry::Default().GetString(plat::RegRoot::LocalMachine, kReaderRegistryKey, name, value) !=
      plat::ERROR_SUCCESS)
    return {};
  return plat::U16ToUtf8(value);
}

std::string VersionText(const std::array<int, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

}  // namespace

// The values are placed by position, so their order must follow the fields of Installation.
Installation ReadInstallation() {
  return {ReaderValue(u"language"), ReaderValue(u"root-path"), ReaderValue(u"exe-path")};
}

std::optional<ToolTexts> LoadToolTexts(const Installation& installation,
                                       const std::array<int, 4>& toolVersion, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ToolTexts> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The language names a folder of its own: no path may hide in it.
  if (installation.language.empty() || installation.language.find('/') != std::string::npos ||
      installation.language == "." || installation.language == "..")
    return fail("the reader's interface language is not recorded");
  if (installation.rootPath.empty()) return fail("the reader's folder is not recorded");
  const std::string langDir = plat::JoinPath(installation.rootPath, "lang");
  LanguageManifest manifest;
  std::string why;
  // The manifest is read first, so that a pack of another version is refused before its texts are
  // opened.
  if (!ReadLanguageManifest(plat::JoinPath(langDir, installation.language), manifest, &why)) return fail(why);
  if (manifest.version != toolVersion)
    return fail("the language pack \"" + installation.language + "\" is of version " +
                VersionText(manifest.version) + ", the tool of " + VersionText(toolVersion));
  std::unique_ptr<LanguagePack> pack = LanguagePack::Open(langDir, installation.language, &why);
  if (!pack) return fail(why);
  ToolTexts texts{pack->String(kStrOpenVerb), pack->String(kStrConvertVerb)};
  if (texts.openVerb.empty() || texts.convertVerb.empty())
    return fail("the language pack \"" + installation.language + "\" has no texts for the file actions");
  return texts;
}

// Goes by target number, not by the order of the switches. A target in both lists is uninstalled
// first, so it ends up installed; a failure is remembered but stops nothing.
int RunWork(const CommandLine& line, ITargets& targets) {
  bool failed = false;
  for (int t = 0; t < kTargetCount; ++t) {
    const Target target = Target(t);
    static const std::vector<std::string> kNone;
    // Extensions concern the shell verbs alone; every other target gets the empty list, even when
    // the line names some.
    const bool verbs = target == kShellVerbs;
    if (line.uninstall.targets[t] && !targets.Uninstall(target, verbs ? line.uninstall.extensions : kNone))
      failed = true;
    if (line.install.targets[t] && !targets.Install(target, verbs ? line.install.extensions : kNone))
      failed = true;
  }
  return failed ? kExitStepFailed : kExitDone;
}

}  // namespace integr
