// Shared by the registry concurrency test and its writer process.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/text.h"

namespace plat::test {

inline constexpr const char16_t* kStressKey = u"Software\\Stress";

// How long the test and its writer wait for each other, reached only by a
// hang: the tests' event deadline (platform/testing/timing.h), written again
// here for the writer, a program without GoogleTest.
inline constexpr std::chrono::seconds kPeerDeadline{60};

// Waits until the writer `peer` has written its first value; false only
// when it never does.
inline bool WaitForValue(Registry& reg, const std::string& peer) {
  const auto deadline = std::chrono::steady_clock::now() + kPeerDeadline;
  uint32_t ignored;
  while (reg.GetDWord(RegRoot::CurrentUser, kStressKey, U16(peer + "-0"), ignored) != ERROR_SUCCESS) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace plat::test
