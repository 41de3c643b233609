// Test helpers for running other programs: a shell command's standard output
// captured whole, and whether a program is on PATH.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

namespace plat::test {

// Runs `command` through /bin/sh and returns what it wrote on standard
// output (standard error goes where the test's goes). `exitCode`, when
// given, receives the command's exit status (-1 when it could not run).
inline std::string CaptureOutput(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (exitCode) *exitCode = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The python3 the tests' servers and oracles run on: Debian's, which the
// setup installs with the modules they import. A python3 found on PATH may be
// a version manager's shim that starts through several shells, seconds of
// start on a busy machine for each server a test starts.
inline constexpr const char* kPython = "/usr/bin/python3";

inline bool HaveProgram(const std::string& name) {
  return system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace plat::test
