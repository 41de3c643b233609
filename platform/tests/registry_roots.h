// The registry tests' short names of the roots (the names of the store's
// files).
#pragma once

#include "platform/registry.h"

namespace plat::test {

inline constexpr RegRoot HKCU = RegRoot::CurrentUser;
inline constexpr RegRoot HKLM = RegRoot::LocalMachine;

}  // namespace plat::test
