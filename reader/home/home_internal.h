// Helpers shared by the main dialog's files.
#pragma once

#include <string>

#include "reader/core/xml_config.h"
#include "reader/windows/reading_tabs.h"

namespace home {

// The integer attribute, or `fallback` when it is missing.
int IntOr(const XmlConfigElement& e, const char16_t* name, int fallback);

// The fourteen attributes of a font element; false unless all are present.
bool ReadFontElement(const XmlConfigElement& e, LogFontRecord* font);
void WriteFontElement(const XmlConfigElement& e, const LogFontRecord& font);

// A language string with its "%s" (and then "%d") filled in order; a
// translation is never used as a printf format.
std::u16string FormatString(int id, const std::u16string& first, const std::u16string& second = {});
std::u16string FormatCount(int id, int count);

}  // namespace home
