// The word-list commands: give the word the active panel holds another
// pronunciation, or have it spelt out. Both change the user dictionary's
// word list and rebuild the dictionaries at once, so the next sentence
// already reads the word the new way.
#include "platform/log.h"
#include "platform/text.h"
#include "reader/home/home_dialog.h"
#include "reader/home/home_ids.h"
#include "reader/core/prompter.h"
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

namespace {

// The common start: the active panel's word and its pair in the list. False
// when the command has nothing to do or the user does not want to change an
// existing word.
bool PrepareWord(CKalemoHomeDlg& dlg, WordEdit& edit) {
  CReadingPanelModel* panel = dlg.Tabs().GetActivePanel();
  CLanguageManager* languages = dlg.Deps().languages;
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

}  // namespace

void CKalemoHomeDlg::StoreWordList(WordEdit& edit, bool saveFile) {
  SaveWordList(edit.list, edit.words);
  // The next sentence is read with the change at once.
  m_dictionaryBuilder.Build(kModeByDocument, nullptr);
  if (saveFile) m_deps.languages->SaveDictionary();
}

void CKalemoHomeDlg::OnChangeWordMeaning() {
  WordEdit edit;
  if (!PrepareWord(*this, edit)) return;
  std::u16string replacement = edit.exists ? edit.pair.to : std::u16string();
  const int result =
      m_deps.dialogs->RunWordMeaning(DictionaryContext(), edit.pair.from, replacement, edit.exists);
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

DictionaryEditorContext CKalemoHomeDlg::DictionaryContext() {
  DictionaryEditorContext context;
  context.languages = m_deps.languages;
  context.builder = &m_dictionaryBuilder;
  context.set = &m_dictionarySet;
  context.speechThread = m_speechThread;
  context.config = m_deps.config;
  context.data = m_deps.data;
  return context;
}

int CKalemoHomeDlg::RunDictionaryEditor() {
  if (!m_deps.languages || !m_deps.languages->DictionaryDocument().GetRoot().IsValid()) return 2;
  const int result = m_deps.dialogs->RunDictionaryEditor(DictionaryContext());
  // The editor has rebuilt the dictionaries; the file follows now.
  if (result == 1 && !m_deps.languages->SaveDictionary())
    plat::LogWarning("dictionary", "the edited dictionary could not be saved to %s",
                     m_deps.languages->LoadedDictionaryPath().c_str());
  return result;
}

void CKalemoHomeDlg::OnSpellWord() {
  WordEdit edit;
  if (!PrepareWord(*this, edit)) return;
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
