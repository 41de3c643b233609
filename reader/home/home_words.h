// The dictionaries the reader speaks with, and the commands that change the
// user's word list: give the word the active panel holds another
// pronunciation, have it spelt out, or edit the whole dictionary. Every
// change rebuilds the dictionaries at once, so the next sentence already
// reads the word the new way.
#pragma once

#include <string>
#include <vector>

#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/windows/reader_dialogs.h"

class CHomeFaces;
class CLanguageManager;
class CVTTSThread;
struct HomeDependencies;
struct WordEdit;

class CHomeWords {
 public:
  CHomeWords(const HomeDependencies& deps, CHomeFaces& faces);
  ~CHomeWords();
  CHomeWords(const CHomeWords&) = delete;
  CHomeWords& operator=(const CHomeWords&) = delete;

  // The start, once the voice is selected: the language manager rebuilds
  // through this builder from then on when the language changes, and the
  // dictionaries of the voice's language are built for the first time.
  void Build();

  // What the speaking thread and the sentence cutter read.
  CDictionarySet& Set() { return set_; }
  std::vector<std::u16string>& Abbreviations() { return abbreviations_; }
  CDictionaryBuilder& Builder() { return builder_; }

  // The word commands; `speech` lets the dialogs play a replacement before
  // it is kept.
  void ChangeWordMeaning(CVTTSThread* speech);
  void SpellWord();
  // The dictionary editor; the file is saved after OK. Its result, 2 when
  // there is no dictionary to edit.
  int RunDictionaryEditor(CVTTSThread* speech);

 private:
  DictionaryEditorContext Context(CVTTSThread* speech);
  bool PrepareWord(WordEdit& edit);
  void StoreWordList(WordEdit& edit, bool saveFile);

  const HomeDependencies& deps_;
  CHomeFaces& faces_;
  CDictionarySet set_;
  std::vector<std::u16string> abbreviations_;
  CDictionaryBuilder builder_;
};
