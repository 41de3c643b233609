// Names the calling thread for debuggers and process listings. The system
// keeps the first 15 bytes of the name.
#pragma once

namespace center {

inline constexpr const char* kGuiThreadName = "Main Thread (GUI)";

void SetThreadName(const char* name);

}  // namespace center
