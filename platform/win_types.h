// The integer types that the suite's message and wait interfaces are written
// in. They keep the widths the stored data and module interfaces assume:
// WPARAM and LPARAM hold a pointer, DWORD and UINT are 32 bits.
#pragma once

#include <cstdint>

namespace plat {

using UINT = uint32_t;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

// A time-out in milliseconds that never expires.
constexpr DWORD INFINITE = 0xFFFFFFFF;

// Results of the waits: the index of the object that ended the wait is added
// to WAIT_OBJECT_0.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;

}  // namespace plat
