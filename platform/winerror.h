// Windows status codes that the suite's code passes around and compares.
// They keep their Windows values so that codes stored, logged or returned
// across module interfaces stay meaningful.
#pragma once

#include <cstdint>

namespace plat {

using WinError = int32_t;

constexpr WinError ERROR_SUCCESS = 0;
constexpr WinError ERROR_FILE_NOT_FOUND = 2;
constexpr WinError ERROR_PATH_NOT_FOUND = 3;
constexpr WinError ERROR_ACCESS_DENIED = 5;
constexpr WinError ERROR_INVALID_DATA = 13;
constexpr WinError ERROR_INVALID_PARAMETER = 87;
constexpr WinError ERROR_NO_MORE_ITEMS = 259;
constexpr WinError ERROR_CANTOPEN = 1011;
constexpr WinError ERROR_CANTREAD = 1012;
constexpr WinError ERROR_CANTWRITE = 1013;
constexpr WinError ERROR_REGISTRY_CORRUPT = 1015;
constexpr WinError ERROR_REGISTRY_IO_FAILED = 1016;
constexpr WinError ERROR_UNSUPPORTED_TYPE = 1630;

}  // namespace plat
