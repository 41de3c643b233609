// The reader's dictionary parts as the editor's tests use them: a language
// manager over a dictionary file in a scratch folder (Polish), with the
// builder and the set the reader uses, and the editor's context over them.
#pragma once

#include <gtest/gtest.h>

#include "platform/testing/scratch.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/voices/language_manager.h"
#include "reader/windows/reader_dialogs.h"

// A language manager over a dictionary file in a scratch folder, with the
// builder and the set the reader uses.
class DictSessionTest : public ::testing::Test {
 protected:
  DictSessionTest() : languages_(env_), builder_(&languages_, &set_, &abbreviations_, &words_) {
    env_.programDir = dir_ / "program";
    env_.appDataDir = dir_ / "appdata";
    env_.config = &config_;
    env_.data = &data_;
    // The special characters are named in the interface language in use.
    env_.languageString = [](int id) { return LoadLanguageString(id); };
    env_.uiLanguageCode = [] { return GetUiLanguageCode(); };
    config_.Create(u"LECTAVO");
    data_.Create(u"LECTAVO");
    languages_.SetBuilder(&builder_);
    languages_.SetLanguageByCode(u"pl", true);
    context_.languages = &languages_;
    context_.builder = &builder_;
    context_.set = &set_;
    context_.config = &config_;
    context_.data = &data_;
  }
  XmlConfigElement Root() { return languages_.DictionaryDocument().GetRoot(); }
  std::u16string Say(const std::u16string& text) { return ApplyDictionary(set_, text)->final.text; }

  plat::test::ScratchFolder dir_;
  SpeechEnvironment env_;
  XmlConfig config_, data_;
  CLanguageManager languages_;
  CDictionarySet set_;
  std::vector<std::u16string> abbreviations_;
  std::vector<DictRule> words_;
  CDictionaryBuilder builder_;
  DictionaryEditorContext context_;
};

// Pairs in failure messages as text.
inline void PrintTo(const DictRule& rule, std::ostream* out) {
  *out << '{' << plat::U16ToUtf8(rule.from) << " -> " << plat::U16ToUtf8(rule.to) << '}';
}
