#include "reader/home/home_words.h"

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/prompter.h"
#include "reader/home/home_dependencies.h"
#include "reader/home/home_faces.h"
#include "reader/home/home_ids.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/voices/language_manager.h"

using namespace home;

// One edit of the word list: the list, the pair of the word, whether the
// word is in the list already and where.
struct WordEdit {
  std::vector<DictRule> list;
  DictRule pair;
  size_t found = 0;
  bool exists = false;
  XmlConfigElement words;
};

CHomeWords::CHomeWords(const HomeDependencies& deps, CHomeFaces& faces)
    : deps_(deps), faces_(faces), builder_(deps.languages, &set_, &abbreviations_, nullptr) {}

CHomeWords::~CHomeWords() {
  if (deps_.languages) deps_.languages->SetBuilder(nullptr);
}

void CHomeWords::Build() {
  abbreviations_.clear();
  if (deps_.languages) deps_.languages->SetBuilder(&builder_);
  builder_.Build(kModeByDocument, nullptr);
}

// The common start: the active panel's word and its pair in the list. False
// when the command has nothing to do or the user does not want to change an
// existing word.
bool CHomeWords::PrepareWord(WordEdit& edit) {
  CReadingPanelModel* panel = faces_.Tabs().GetActivePanel();
  CLanguageManager* languages = deps_.languages;
  if (!panel || !languages) return false;
  const std::u16string word = panel->CurrentWord();
  if (word.empty()) return false;
  const XmlConfigElement root = languages->DictionaryDocument().GetRoot();
  if (!root.IsValid()) return false;
  edit.words = root.GetElement(u"words", false);
  if (!edit.words.IsValid()) return false;
  LoadWordList(edit.list, edit.words);
  edit.pair.from = word;
  edit.exists = FindWordPair(edit.list, edit.pair, &edit.found);
  if (edit.exists) {
    CPrompt p = CPrompt::String(kStrWordExists, plat::MB_YESNO | plat::MB_ICONQUESTION);
    p.captionId = kStrWordListCaption;
    if (Prompter().Show(p) != plat::IDYES) return false;
  }
  return true;
}

void CHomeWords::StoreWordList(WordEdit& edit, bool saveFile) {
  SaveWordList(edit.list, edit.words);
  // The document holds the list now; this copy goes before the dictionaries
  // are rebuilt from it (a large list would be held three times at once).
  edit.list = std::vector<DictRule>();
  // The next sentence is read with the change at once.
  builder_.Build(kModeByDocument, nullptr);
  if (saveFile) deps_.languages->SaveDictionary();
}

void CHomeWords::ChangeWordMeaning(CVTTSThread* speech) {
  WordEdit edit;
  if (!PrepareWord(edit)) return;
  std::u16string replacement = edit.exists ? edit.pair.to : std::u16string();
  const int result = deps_.dialogs->RunWordMeaning(Context(speech), edit.pair.from, replacement, edit.exists);
  if (result == plat::IDOK) {
    edit.pair.to = replacement;
    AddWordPair(edit.list, edit.pair, edit.exists);
    StoreWordList(edit, true);
  } else if (result == kWordMeaningRemove && edit.exists) {
    edit.list.erase(edit.list.begin() + long(edit.found));
    // The file follows at the next save of the dictionary.
    StoreWordList(edit, false);
  }
}

DictionaryEditorContext CHomeWords::Context(CVTTSThread* speech) {
  DictionaryEditorContext context;
  context.languages = deps_.languages;
  context.builder = &builder_;
  context.set = &set_;
  context.speechThread = speech;
  context.config = deps_.config;
  context.data = deps_.data;
  return context;
}

int CHomeWords::RunDictionaryEditor(CVTTSThread* speech) {
  if (!deps_.languages || !deps_.languages->DictionaryDocument().GetRoot().IsValid()) return 2;
  const int result = deps_.dialogs->RunDictionaryEditor(Context(speech));
  // The editor has rebuilt the dictionaries; the file follows now.
  if (result == 1 && !deps_.languages->SaveDictionary())
    plat::LogWarning("dictionary", "the edited dictionary could not be saved to %s",
                     deps_.languages->LoadedDictionaryPath().c_str());
  return result;
}

void CHomeWords::SpellWord() {
  WordEdit edit;
  if (!PrepareWord(edit)) return;
  // Each letter said on its own: every character but a digit is followed by
  // a full stop.
  edit.pair.to.clear();
  for (char16_t c : edit.pair.from) {
    edit.pair.to.push_back(c);
    if (!(c >= u'0' && c <= u'9')) edit.pair.to.push_back(u'.');
  }
  AddWordPair(edit.list, edit.pair, edit.exists);
  StoreWordList(edit, true);
}
