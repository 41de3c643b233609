#include "reader/speech/voices/language_manager.h"

#include <stdio.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/voices/language_table.h"
#include "reader/speech/voices/voice_info.h"

namespace {

// The first element child of `parent` whose "vendor" and "voice" match.
XmlConfigElement FindVoiceEntry(const XmlConfigElement& parent, const std::u16string& vendor,
                                const std::u16string& voice) {
  for (XmlConfigElement e = parent.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    std::u16string v, n;
    if (e.GetString(u"vendor", &v) && e.GetString(u"voice", &n) && speech::EqualsNoCase(v, vendor) &&
        speech::EqualsNoCase(n, voice))
      return e;
  }
  return {};
}

}  // namespace

bool GetVoiceDescription(CVoiceSource* source, int voice, CVoiceDescription* out) {
  VoiceInfo info;
  if (!source || !source->ReadVoiceRecord(voice, &info)) return false;
  out->description = info.description;
  out->name = info.name;
  out->vendor = info.vendor;
  out->dialogMask = info.dialogMask;
  out->languageId = info.languageId;
  out->engineType = info.engineType;
  return true;
}

int DefaultUiLanguage(const SpeechEnvironment& env) {
  int index = -1;
  FindLanguageByCode(env.UiLanguageCode(), &index);
  return index;
}

bool LookupUserVoiceLanguage(XmlConfig* config, const std::u16string& vendor, const std::u16string& voice,
                             std::u16string& code) {
  if (!config) return false;
  XmlConfigElement data = config->GetRoot().GetElement(u"synthData", false);
  for (XmlConfigElement e = data.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    std::u16string v, n;
    if (!e.GetString(u"vendor", &v) || !e.GetString(u"voice", &n)) continue;
    if (speech::EqualsNoCase(v, vendor) && speech::EqualsNoCase(n, voice) && e.GetString(u"lang", &code))
      return true;
  }
  return false;
}

void SetUserVoiceLanguage(XmlConfig* config, const std::u16string& vendor, const std::u16string& voice,
                          const std::u16string& code) {
  if (!config) return;
  XmlConfigElement data = config->GetRoot().GetElement(u"synthData", true);
  XmlConfigElement entry = FindVoiceEntry(data, vendor, voice);
  if (!entry.IsValid()) {
    data.AddChild(u"synth", &entry);
    entry.SetString(u"vendor", vendor);
    entry.SetString(u"voice", voice);
  }
  entry.SetString(u"lang", code);
}

CLanguageManager::CLanguageManager(const SpeechEnvironment& env) : env_(env) {
  // A user's word list may hold hundreds of thousands of words: kept as
  // text, not as a node for each (XmlConfig::KeepListAsText).
  dictionary_.KeepListAsText(u"words");
}

const char16_t* CLanguageManager::GetLanguageCode() const { return LanguageCode(language_); }

void CLanguageManager::SetLanguage(int index, bool reload) {
  language_ = LanguageCode(index) ? index : -1;
  if (reload) LoadDictionary(true);
}

void CLanguageManager::SetLanguageByCode(const std::u16string& code, bool reload) {
  int index = -1;
  FindLanguageByCode(code, &index);
  SetLanguage(index, reload);
}

void CLanguageManager::OnVoiceSelected(CVoiceSource* source, int voice, bool reload) {
  SetLanguage(DetectVoiceLanguage(source, voice, nullptr), reload);
}

int CLanguageManager::DetectVoiceLanguage(CVoiceSource* source, int voice, int* how) {
  int found = kByUiLanguage;
  int index = -1;
  CVoiceDescription d;
  std::u16string code;
  if (voice == -1) {
    index = DefaultUiLanguage(env_);
  } else if (GetVoiceDescription(source, voice, &d) &&
             LookupUserVoiceLanguage(env_.config, d.vendor, d.name, code) &&
             FindLanguageByCode(code, &index)) {
    found = kByUser;
  } else if (LookupSynthLangFile(d.vendor, d.name, code, &index)) {
    found = kByCatalogue;
  } else if (d.languageId != 0) {
    found = kByVoiceId;
    FindLanguageByLangId(unsigned(d.languageId), &index);
  } else {
    index = DefaultUiLanguage(env_);
  }
  if (how) *how = found;
  return index;
}

bool CLanguageManager::LookupSynthLangFile(const std::u16string& vendor, const std::u16string& voice,
                                           std::u16string& code, int* index) {
  if (!catalogue_.GetRoot().IsValid())
    catalogue_.Load(plat::FromNativePath(plat::JoinPath(env_.programDir, "synth_lang.xml")));
  XmlConfigElement root = catalogue_.GetRoot();
  for (XmlConfigElement e = root.GetChild(0); e.IsValid(); e = e.GetNextSibling()) {
    std::u16string v, n, lang;
    if (!e.GetString(u"vendor", &v) || !e.GetString(u"voice", &n)) continue;
    if (!speech::EqualsNoCase(v, vendor) || !speech::EqualsNoCase(n, voice) || !e.GetString(u"lang", &lang))
      continue;
    // The first matching entry decides, even with a code the table lacks.
    int found = -1;
    if (!FindLanguageByCode(lang, &found)) return false;
    code = lang;
    if (index) *index = found;
    return true;
  }
  return false;
}

std::string CLanguageManager::DictionaryPath(const std::u16string& code) const {
  const std::string base = env_.appDataDir.empty() ? std::string(".") : env_.appDataDir;
  return plat::JoinPath(plat::JoinPath(base, "Lectavo"),
                        "LectavoDictionary_" + plat::U16ToUtf8(code) + ".xml");
}

bool CLanguageManager::SaveDictionary() {
  if (dictionary_.HasError() || dictionaryPath_.empty() || !dictionary_.GetRoot().IsValid()) return false;
  plat::MakeDirs(plat::DirName(dictionaryPath_));
  return dictionary_.SaveAs(plat::FromNativePath(dictionaryPath_));
}

void CLanguageManager::LoadDictionary(bool rebuild) {
  // The dictionary of this language is loaded already (the reader loads it
  // at its start, then again when its voice is selected): saving it and
  // reading it back would only give the same document, at the cost of
  // writing and parsing the whole word list twice.
  if (GetLanguageCode() && !dictionary_.HasError() && dictionary_.GetRoot().IsValid() &&
      !dictionaryPath_.empty() && dictionaryPath_ == DictionaryPath(GetLanguageCode())) {
    if (rebuild && builder_) builder_->Build(dictionaryMode_, useOwnDocument_ ? &dictionary_ : nullptr);
    return;
  }
  if (dictionary_.GetRoot().IsValid()) SaveDictionary();
  if (!GetLanguageCode()) {
    // Without a language there is no file: forget the previous path so this
    // empty document is never saved over the previous language's words.
    dictionary_.Create(u"dictionary");
    dictionaryPath_.clear();
    if (rebuild && builder_) builder_->Build(kModeByDocument, nullptr);
    return;
  }
  const std::string path = DictionaryPath(GetLanguageCode());
  dictionaryPath_.clear();  // the loaded document was saved; nothing to save twice
  bool loaded = dictionary_.Load(plat::FromNativePath(path));
  if (!loaded && dictionary_.HasError() && access(path.c_str(), F_OK) == 0) {
    // The user's file exists but does not parse: keep it beside, so that
    // replacing it by the default loses nothing the user could recover. An
    // earlier kept file is never replaced by a later one.
    std::string error;
    const std::string kept = plat::KeepAside(path, ".bad", plat::AsideMode::Move, &error);
    if (!kept.empty())
      plat::LogWarning("dictionary", "%s could not be read (%s) and was kept as %s", path.c_str(),
                       plat::U16ToUtf8(dictionary_.ErrorText()).c_str(), kept.c_str());
    else
      plat::LogError("dictionary", "%s could not be read nor kept aside: %s", path.c_str(), error.c_str());
  }
  dictionaryPath_ = path;
  if (!loaded) loaded = ImportOldDictionary();
  if (!loaded) {
    dictionary_.Create(u"dictionary");
    dictionary_.GetRoot().SetString(u"mode", u"exact");
    SaveDictionary();
  }
  if (rebuild && builder_) builder_->Build(dictionaryMode_, useOwnDocument_ ? &dictionary_ : nullptr);
}

bool CLanguageManager::ImportOldDictionary() {
  const char16_t* code = GetLanguageCode();
  if (!code) return false;
  if (dictionary_.GetRoot().IsValid() && !dictionary_.HasError()) SaveDictionary();
  const std::string source = plat::JoinPath(env_.programDir, "dictionary_" + plat::U16ToUtf8(code) + ".xml");
  const std::string target = DictionaryPath(code);
  std::string text;
  if (!plat::ReadWholeFile(source, text)) return false;
  if (!plat::MakeDirs(plat::DirName(target))) return false;
  // Copied line by line, each line ending in CR LF as the reader writes them.
  std::string copy;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > at && text[stop - 1] == '\r') --stop;
    copy.append(text, at, stop - at);
    copy += "\r\n";
    at = end + 1;
  }
  if (!plat::WriteFileAtomic(target, copy)) return false;
  return dictionary_.Load(plat::FromNativePath(target));
}
