// The texts of the code under test (UTF-16) as UTF-8, for comparing them with
// literals and for readable failure messages.
#pragma once

#include <string>

#include "platform/text.h"

namespace plat::test {

inline std::string U8(const std::u16string& s) { return plat::U16ToUtf8(s); }

}  // namespace plat::test
