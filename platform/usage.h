// Every program and tool of the suite answers "--help" as its first argument
// with its usage on standard output and exit status 0 (a wrong command line
// still gets the usage on standard error and status 2).
#pragma once

#include <cstdio>
#include <cstring>

namespace plat {

inline bool AsksForHelp(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "--help") == 0; }

// Prints `usage` on standard output; returns the exit status of "--help".
inline int PrintHelp(const char* usage) {
  std::fputs(usage, stdout);
  return 0;
}

}  // namespace plat
