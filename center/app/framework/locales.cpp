#include "center/app/framework/locales.h"

#include <algorithm>
#include <atomic>

#include "center/app/framework/xml_object.h"

namespace center {

namespace {

// The locales the control center knows: LCID, ISO 639 language and ISO 3166
// country. The interface languages of the suite (Polish, US English,
// Romanian, Japanese) are here with the neighbours a translation or an
// update reply may name. Some LCIDs share a name; the smallest one wins it.
struct LocaleRow {
  uint32_t lcid;
  const char16_t* language;
  const char16_t* country;
};
constexpr LocaleRow kKnownLocales[] = {
    {0x0405, u"cs", u"CZ"},  {0x0406, u"da", u"DK"}, {0x0407, u"de", u"DE"}, {0x0408, u"el", u"GR"},
    {0x0409, u"en", u"US"},  {0x040A, u"es", u"ES"}, {0x040B, u"fi", u"FI"}, {0x040C, u"fr", u"FR"},
    {0x040E, u"hu", u"HU"},  {0x0410, u"it", u"IT"}, {0x0411, u"ja", u"JP"}, {0x0413, u"nl", u"NL"},
    {0x0414, u"nb", u"NO"},  {0x0415, u"pl", u"PL"}, {0x0416, u"pt", u"BR"}, {0x0418, u"ro", u"RO"},
    {0x0419, u"ru", u"RU"},  {0x041B, u"sk", u"SK"}, {0x041D, u"sv", u"SE"}, {0x041F, u"tr", u"TR"},
    {0x0422, u"uk", u"UA"},  {0x0807, u"de", u"CH"}, {0x0809, u"en", u"GB"}, {0x080A, u"es", u"MX"},
    {0x080C, u"fr", u"BE"},  {0x0816, u"pt", u"PT"}, {0x0818, u"ro", u"MD"}, {0x0C07, u"de", u"AT"},
    {0x0C09, u"en", u"AU"},  {0x0C0A, u"es", u"ES"}, {0x0C0C, u"fr", u"CA"}, {0x1009, u"en", u"CA"},
    {0x10407, u"de", u"DE"},  // German, phone book sort
    {0x40411, u"ja", u"JP"},  // Japanese, Unicode sort
};

constexpr uint16_t kDefaultSublanguage = 1;

std::atomic<const LocaleRegistry*> g_current{nullptr};

}  // namespace

LocaleRegistry::LocaleRegistry() {
  for (const LocaleRow& row : kKnownLocales)
    locales_.push_back(LocaleInfo{row.lcid, row.language, row.country});
  std::stable_sort(locales_.begin(), locales_.end(),
                   [](const LocaleInfo& a, const LocaleInfo& b) { return a.lcid < b.lcid; });
  // Insertions never replace: in ascending order the smallest LCID keeps a
  // name shared by several.
  for (const LocaleInfo& info : locales_) {
    byName_.emplace(info.name(), &info);
    if ((info.langId() >> 10) == kDefaultSublanguage) byName_.emplace(info.language, &info);
    byLcid_.emplace(info.lcid, &info);
  }
  g_current.store(this);
}

LocaleRegistry::~LocaleRegistry() {
  const LocaleRegistry* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

const LocaleRegistry* LocaleRegistry::current() { return g_current.load(); }

const LocaleInfo& LocaleRegistry::byLangId(uint16_t langId) const {
  const auto it = byLcid_.find(langId);
  if (it == byLcid_.end()) throw LocaleException();
  return *it->second;
}

const LocaleInfo& LocaleRegistry::byName(const std::u16string& name) const {
  const auto it = byName_.find(name);
  if (it == byName_.end()) throw LocaleException();
  return *it->second;
}

void TranslationDictionary::load(const std::shared_ptr<ObjectNode>& root) {
  const LocaleRegistry* locales = LocaleRegistry::current();
  if (!locales) throw LocaleException();
  XmlObjectReader reader(root);
  while (reader.enterChild(u"Phrase")) {
    const std::u16string name = reader.readProperty(u"Name");
    while (reader.enterChild(u"Translation")) {
      const uint16_t langId = locales->byName(reader.readProperty(u"Language")).langId();
      add(name, langId, reader.readProperty(u"Value"));
      reader.leaveCheckedChild();
    }
    reader.leaveCheckedChild();
  }
}

bool TranslationDictionary::add(const std::u16string& phraseName, uint16_t langId,
                                const std::u16string& text) {
  return texts_.Add(langId, phraseName, text);
}

std::u16string TranslationDictionary::translate(const std::u16string& phraseName, uint16_t langId) const {
  return texts_.Text(phraseName, langId);
}

}  // namespace center
