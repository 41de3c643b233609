// Texts of ours and of the language pack as the toolkit shows them.
#pragma once

#include <QString>
#include <string>

#include "reader/core/language.h"
#include "reader/sources/sources_common.h"

inline QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
// Language string `id` (empty when the pack has none).
inline QString S(int id) { return Q(LoadLanguageString(id)); }
// Language string `id`, or `fallback` when no pack is loaded or it lacks it.
inline QString SourcesText(int id, const char16_t* fallback) { return Q(SourcesString(id, fallback)); }
