// Locale names (pl-PL, pl) to Windows language ids and back, and the
// translation dictionary that holds every user-visible text of the control
// center by phrase name and language id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "center/app/framework/exceptions.h"
#include "platform/string_table.h"

namespace center {

class ObjectNode;

// The language id every lookup falls back to: US English.
inline constexpr uint16_t kFallbackLangId = plat::kLangEnglishUs;

struct LocaleInfo {
  uint32_t lcid = 0;
  std::u16string language;  // ISO 639, such as pl
  std::u16string country;   // ISO 3166, such as PL
  // language-country, such as pl-PL
  std::u16string name() const { return language + u"-" + country; }
  // The low 16 bits of the LCID (no sort bits).
  uint16_t langId() const { return static_cast<uint16_t>(lcid & 0xFFFF); }
};

// The locales the control center knows. One instance per process, made at
// start-up; current() reaches it while it lives.
class LocaleRegistry {
 public:
  LocaleRegistry();
  ~LocaleRegistry();
  LocaleRegistry(const LocaleRegistry&) = delete;
  LocaleRegistry& operator=(const LocaleRegistry&) = delete;

  // Null before the registry is made and after it is gone.
  static const LocaleRegistry* current();

  // Throws LocaleException when no locale has that id.
  const LocaleInfo& byLangId(uint16_t langId) const;
  // Exact and case-sensitive: a joined name (pl-PL), or a language name
  // alone (pl) for its default country. Throws LocaleException when unknown.
  const LocaleInfo& byName(const std::u16string& name) const;
  // Every locale in ascending LCID order.
  const std::vector<LocaleInfo>& all() const { return locales_; }

 private:
  std::vector<LocaleInfo> locales_;
  std::map<std::u16string, const LocaleInfo*> byName_;
  std::map<uint32_t, const LocaleInfo*> byLcid_;
};

// Texts by phrase name and language id, read from dictionary documents:
// a root of any name with Phrase children (property Name) holding
// Translation children (properties Language, a locale name, and Value).
class TranslationDictionary {
 public:
  // `name` names the dictionary in the log's lines about missing texts.
  explicit TranslationDictionary(std::string name = "control center") : texts_(std::move(name)) {}
  TranslationDictionary(const TranslationDictionary&) = delete;
  TranslationDictionary& operator=(const TranslationDictionary&) = delete;

  // Adds every translation of the document through the current
  // LocaleRegistry. An unknown locale name throws LocaleException and a
  // malformed phrase XmlObjectException; what was added before stays.
  void load(const std::shared_ptr<ObjectNode>& root);
  // False, keeping the first text, when the phrase already has a text in
  // that language.
  bool add(const std::u16string& phraseName, uint16_t langId, const std::u16string& text);
  // The phrase's text by the suite's rule (plat::StringTable): in `langId`,
  // else in US English with a line in the log, else empty (logged too).
  std::u16string translate(const std::u16string& phraseName, uint16_t langId) const;
  // Every phrase and text, by language.
  const plat::PhraseTable& texts() const { return texts_; }

 private:
  plat::PhraseTable texts_;
};

}  // namespace center
