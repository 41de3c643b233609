// Shared by the registry concurrency test and its writer process.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/text.h"

namespace plat::test {

inline constexpr const char16_t* kStressKey = u"Software\\Stress";

// Waits (up to ten seconds) until the writer `peer` has written its first value.
inline bool WaitForValue(Registry& reg, const std::string& peer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  uint32_t ignored;
  while (reg.GetDWord(RegRoot::CurrentUser, kStressKey, U16(peer + "-0"), ignored) != ERROR_SUCCESS) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace plat::test
