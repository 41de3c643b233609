// Helpers shared by the main dialog's files.
#pragma once

#include <string>

#include "reader/core/xml_config.h"
#include "reader/windows/reading_tabs.h"

class RecentDocsMenu;

namespace home {

// Steps of the start and of shutdown are traced on this log channel.
inline constexpr char kTraceChannel[] = "startup";

// The record of a word event posted to the dialog's window.
struct WordRecord {
  int32_t offset = 0;
  int32_t length = -1;
};

// The integer attribute, or `fallback` when it is missing.
int IntOr(const XmlConfigElement& e, const char16_t* name, int fallback);

// The fourteen attributes of a font element; false unless all are present.
bool ReadFontElement(const XmlConfigElement& e, LogFontRecord* font);
void WriteFontElement(const XmlConfigElement& e, const LogFontRecord& font);

// A language string with its "%s" (and then "%d") filled in order; a
// translation is never used as a printf format.
std::u16string FormatString(int id, const std::u16string& first, const std::u16string& second = {});
std::u16string FormatCount(int id, int count);

// The tab's panel becomes read-only or editable again (nothing without a panel).
void SetPanelReadOnly(CReadingTabsModel& tabs, int tab, bool readOnly);

// A quotation of the text from `position`: up to 60 characters, cut at a
// blank from its 30th character on. False for a position outside the text.
bool MakeQuotation(const std::u16string& text, int position, std::u16string* quotation);
// Keeps a document's reading mark among the bookmarks, with the quotation
// from the mark and the share of the text before it.
void SaveReadingMark(RecentDocsMenu& recent, const std::u16string& path, int mark,
                     const std::u16string& text);

// Where a damaged settings file of this kind ("bookmarks", "session") is
// kept: "<what>.damaged-<UTC time>.xml" in the settings folder; empty
// without one.
std::u16string KeepAsideFile(const std::string& settingsDir, const char* what);

}  // namespace home
