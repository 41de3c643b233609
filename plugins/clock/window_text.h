// The plug-in's texts as its windows show them.
#pragma once

#include <QString>
#include <string>

namespace chronotal {

inline QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
inline QString Q(const char16_t* s) { return QString::fromStdU16String(s); }

}  // namespace chronotal
