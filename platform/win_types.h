// The integer types that the suite's message and wait interfaces are written
// in (the numbers written in them are in win_constants.h). They keep the widths the stored data and module
// interfaces assume: WPARAM and LPARAM hold a pointer, DWORD and UINT are 32 bits.
#pragma once

#include <cstdint>

namespace plat {

using UINT = uint32_t;
using DWORD = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

}  // namespace plat
