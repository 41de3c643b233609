/*
 * Stateless helpers that read and write settings attributes, fill language strings, and prepare
 * what is kept of a reading position or a damaged file. FormatString and FormatCount both rest on
 * ReplaceFirst, and SaveReadingMark takes its excerpt from MakeQuotation.
 */
#include "reader/home/home_internal.h"

#include <ctime>

#include "platform/files.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/windows/bookmarks.h"

namespace home {

int IntOr(const XmlConfigElement& e, const char16_t* name, int fallback) {
  int value = 0;
  return e.IsValid() && e.GetInt(name, &value) ? value : fallback;
}

// An invalid element leaves `font` untouched, but a valid one with gaps overwrites it and still
// returns false.
bool ReadFontElement(const XmlConfigElement& e, LogFontRecord* font) {
  if (!e.IsValid()) return false;
  int v[13] = {};
  // The order here fixes what each v[i] means in the assignments below, so both must change
  // together.
  static constexpr const char16_t* kInts[13] = {
      u"height",    u"width",   u"escapement",   u"orientation",   u"weight",  u"italic",        u"underline",
      u"strikeout", u"charset", u"outprecision", u"clipprecision", u"quality", u"pitchandfamily"};
  bool all = true;
  // The read stands before `&& all` so that it still happens after an earlier attribute was
  // missing.
  for (int i = 0; i < 13; ++i) all = e.GetInt(kInts[i], &v[i]) && all;
  std::u16string face;
  all = e.GetString(u"facename", &face) && all;
  font->height = v[0];
  font->width = v[1];
  font->escapement = v[2];
  font->orientation = v[3];
  font->weight = v[4];
  font->italic = uint8_t(v[5]);
  font->underline = uint8_t(v[6]);
  font->strikeout = uint8_t(v[7]);
  font->charset = uint8_t(v[8]);
  font->outprecision = uint8_t(v[9]);
  font->clipprecision = uint8_t(v[10]);
  font->quality = uint8_t(v[11]);
  font->pitchandfamily = uint8_t(v[12]);
  // A face name has at most 32 characters with its terminator.
  font->facename = face.substr(0, 31);
  return all;
}

void WriteFontElement(const XmlConfigElement& e, const LogFontRecord& f) {
  e.SetInt(u"charset", f.charset);
  e.SetInt(u"clipprecision", f.clipprecision);
  e.SetInt(u"escapement", f.escapement);
  e.SetString(u"facename", f.facename);
  e.SetInt(u"height", f.height);
  e.SetInt(u"italic", f.italic);
  e.SetInt(u"orientation", f.orientation);
  e.SetInt(u"outprecision", f.outprecision);
  e.SetInt(u"pitchandfamily", f.pitchandfamily);
  e.SetInt(u"quality", f.quality);
  e.SetInt(u"strikeout", f.strikeout);
  e.SetInt(u"underline", f.underline);
  e.SetInt(u"weight", f.weight);
  e.SetInt(u"width", f.width);
}

namespace {

// A quotation: up to 60 characters from the position, cut at a blank from
// its 30th character on.
constexpr size_t kQuotationMax = 60;
constexpr size_t kQuotationCutFrom = 30;

// Replaces exactly two characters, so a marker must be two long; a text without the marker comes
// back unchanged.
std::u16string ReplaceFirst(std::u16string text, const char16_t* marker, const std::u16string& value) {
  const size_t at = text.find(marker);
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

std::u16string FormatString(int id, const std::u16string& first, const std::u16string& second) {
  std::u16string text = ReplaceFirst(LoadLanguageString(id), u"%s", first);
  // The first marker is gone by now, so this finds the next: "%s of %s" with "a" and "b" gives "a
  // of b". An empty `second` removes a second marker.
  return ReplaceFirst(std::move(text), u"%s", second);
}

std::u16string FormatCount(int id, int count) {
  std::u16string digits;
  for (char c : std::to_string(count)) digits.push_back(char16_t(c));
  return ReplaceFirst(LoadLanguageString(id), u"%d", digits);
}

void SetPanelReadOnly(CReadingTabsModel& tabs, int tab, bool readOnly) {
  if (CReadingPanelModel* panel = tabs.GetTabPanel(tab)) panel->SetReadOnly(readOnly);
}

bool MakeQuotation(const std::u16string& text, int position, std::u16string* quotation) {
  // A position equal to the length is accepted and yields an empty quotation; beyond it, substr
  // would throw.
  if (text.empty() || position < 0 || position > int(text.size())) return false;
  std::u16string q = text.substr(size_t(position), kQuotationMax);
  // Only a full 60-character piece is cut; a shorter tail stays whole. With blanks at 12 and 57 it
  // ends before the one at 57; with a single blank at 12 all 60 characters stay.
  if (q.size() > kQuotationMax - 1) {
    const size_t blank = q.rfind(u' ');
    if (blank != std::u16string::npos && blank >= kQuotationCutFrom) q.resize(blank);
  }
  if (quotation) *quotation = q;
  return true;
}

void SaveReadingMark(RecentDocsMenu& recent, const std::u16string& path, int mark,
                     const std::u16string& text) {
  std::u16string quotation;
  MakeQuotation(text, mark, &quotation);
  // The 64-bit product keeps large marks from overflowing: mark 250 of 1000 characters gives 25.
  // An empty text gives 0 and avoids the division. A mark outside the text is still saved, with an
  // empty quotation.
  const int percent = text.empty() ? 0 : int(int64_t(mark) * 100 / int64_t(text.size()));
  recent.Store().Save(path, mark, quotation, percent);
}

std::u16string KeepAsideFile(const std::string& settingsDir, const char* what) {
  if (settingsDir.empty()) return {};
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // Fixed-width fields from year down to second make the names of one kind sort by age.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return plat::FromNativePath(plat::JoinPath(settingsDir, std::string(what) + ".damaged-" + stamp + ".xml"));
}

}  // namespace home
