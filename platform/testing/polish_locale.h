// A real Polish locale (pl_PL.UTF-8, whose decimal point is a comma) for a test that must hold
// under it, also on a machine that has generated no locale but C and POSIX: where the system's
// locales lack it, it is made once a process with localedef into the folder LOCPATH names (the
// test command may have made it there already) or else into a scratch folder of the process's own,
// which LOCPATH then names. glibc reads LOCPATH at each setlocale, so a child the test forks
// afterwards finds it too.
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/process.h"
#include "platform/testing/scratch.h"

namespace plat::test {

inline constexpr char kPolishLocale[] = "pl_PL.UTF-8";

// Empty when setlocale(LC_ALL, kPolishLocale) will succeed in this process and its children; else
// why not (the locale's sources are not installed: Debian's "locales" package holds them).
inline std::string PolishLocaleAvailable() {
  static const std::string why = []() -> std::string {
    auto usable = [] {
      const std::string before = setlocale(LC_ALL, nullptr);
      const bool ok = setlocale(LC_ALL, kPolishLocale) != nullptr;
      setlocale(LC_ALL, before.c_str());
      return ok;
    };
    if (usable()) return {};
    if (!std::filesystem::exists("/usr/share/i18n/locales/pl_PL"))
      return "no pl_PL locale is generated and its sources (Debian's locales package) are not installed";
    std::string folder;
    if (const char* given = getenv("LOCPATH"); given && *given) {
      folder = given;
    } else {
      static const std::unique_ptr<ScratchFolder> own = std::make_unique<ScratchFolder>();
      folder = own->path();
      setenv("LOCPATH", folder.c_str(), 1);
    }
    const std::string made = folder + "/" + kPolishLocale;
    if (!std::filesystem::exists(made + "/LC_NUMERIC")) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      // Made beside it and renamed into place whole, as tests running at once may make it together.
      const std::string part = made + ".part-" + std::to_string(getpid());
      int status = 0;
      const std::string said = CaptureOutput("localedef -i pl_PL -f UTF-8 '" + part + "' 2>&1", &status);
      std::filesystem::rename(part, made, ec);
      std::filesystem::remove_all(part, ec);
      if (!std::filesystem::exists(made + "/LC_NUMERIC"))
        return "localedef made no pl_PL locale (status " + std::to_string(status) + "): " + said;
    }
    return usable() ? std::string() : "setlocale refuses the pl_PL locale made in " + folder;
  }();
  return why;
}

// Makes the Polish locale this process's (a forked child's, typically); true when it did.
inline bool UsePolishLocale() { return PolishLocaleAvailable().empty() && setlocale(LC_ALL, kPolishLocale); }

}  // namespace plat::test
