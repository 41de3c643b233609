// Every program and tool of the suite answers "-h", "-?" and "--help" as its
// first argument with its usage on standard output and exit status 0, with
// or without a display (a wrong command line still gets the usage on
// standard error and status 2).
#pragma once

#include <cstdio>
#include <string_view>

namespace plat {

// The exit status of a wrong command line.
inline constexpr int kUsageError = 2;

// The switches that ask for the usage.
inline bool IsHelpSwitch(std::string_view a) { return a == "-h" || a == "-?" || a == "--help"; }
inline bool IsHelpSwitch(std::u16string_view a) { return a == u"-h" || a == u"-?" || a == u"--help"; }

inline bool AsksForHelp(int argc, char** argv) { return argc > 1 && IsHelpSwitch(argv[1]); }

// Prints `usage` on standard output; returns the exit status of "--help".
inline int PrintHelp(const char* usage) {
  std::fputs(usage, stdout);
  return 0;
}

}  // namespace plat
