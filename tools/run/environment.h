// The job's environment variables, read as text.
#pragma once

#include <cstdlib>
#include <string>

namespace run {

// The variable's value; "" when it is unset.
inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace run
