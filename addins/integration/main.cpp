// The integration tool, installed twice in the reader's "integr/" folder: as
// "LecIntegrUser" (the user's own desktop) and "LecIntegr" (run by root, it
// also serves every user of the machine where a program has such a place).
// The reader's options start both with the same arguments.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "addins/integration/desktop.h"
#include "addins/integration/options.h"
#include "addins/integration/work.h"
#include "lectavo_version.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const std::string program = argc > 0 ? argv[0] : "LecIntegr";
  const integr::CommandLine line = integr::ParseOptions(args);
  if (line.result == integr::CommandLine::Help) {
    std::fputs(integr::UsageText(program).c_str(), stdout);
    return integr::kExitDone;
  }
  if (line.result == integr::CommandLine::Bad) {
    std::fprintf(stderr, "%s: %s\n\n", program.c_str(), line.error.c_str());
    std::fputs(integr::UsageText(program).c_str(), stderr);
    return integr::kExitBadCommandLine;
  }
  const integr::Installation installation = integr::ReadInstallation();
  std::string error;
  const auto texts = integr::LoadToolTexts(
      installation,
      {LECTAVO_VERSION_MAJOR, LECTAVO_VERSION_MINOR, LECTAVO_VERSION_PATCH, LECTAVO_VERSION_TWEAK}, &error);
  if (!texts) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return integr::kExitNoLanguage;
  }
  const bool systemScope = geteuid() == 0 && plat::BaseName(program) != "LecIntegrUser";
  integr::DesktopTargets targets(installation, *texts, systemScope, stdout);
  return integr::RunWork(line, targets);
}
