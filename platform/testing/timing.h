// Time bounds in tests are written for the plain build; the sanitised builds
// (ASan+UBSan in Debug, TSan) run the same code several times slower, so a
// bound is multiplied by this factor there. A fault that turns linear work
// quadratic still breaks the scaled bound by a wide margin.
#pragma once

namespace plat::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kSanitizerSlowdown = 10.0;
#else
inline constexpr double kSanitizerSlowdown = 1.0;
#endif

}  // namespace plat::test
