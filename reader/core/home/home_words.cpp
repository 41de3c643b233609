// The word-list commands: give the word the active panel holds another
// pronunciation, or have it spelt out. Both change the user dictionary's
// word list and rebuild the dictionaries at once, so the next sentence
// already reads the word the new way.
#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/home/home_dialog.h"
#include "reader/core/home/home_ids.h"
#include "reader/core/prompter.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/voices/language_manager.h"

using namespace home;

namespace {

// The common start: the word, its pair in the list and whether it exists.
// False when the command has nothing to do or the user said No.
bool PrepareWord(CKalemoHomeDlg& dlg, std::vector<DictRule>& list, DictRule& pair, size_t* found,
                 bool* exists, XmlConfigElement* words) {
  CReadingPanelModel* panel = dlg.Tabs().GetActivePanel();
  CLanguageManager* languages = dlg.Deps().languages;
  if (!panel || !languages) return false;
  const std::u16string word = panel->CurrentWord();
  if (word.empty()) return false;
  const XmlConfigElement root = languages->DictionaryDocument().GetRoot();
  if (!root.IsValid()) return false;
  *words = root.GetElement(u"words", false);
  if (!words->IsValid()) return false;
  LoadWordList(list, *words);
  pair.from = word;
  *exists = FindWordPair(list, pair, found);
  if (*exists) {
    CPrompt p = CPrompt::String(kStrWordExists, plat::MB_YESNO | plat::MB_ICONQUESTION);
    p.captionId = kStrWordListCaption;
    if (Prompter().Show(p) != plat::IDYES) return false;
  }
  return true;
}

}  // namespace

void CKalemoHomeDlg::OnChangeWordMeaning() {
  std::vector<DictRule> list;
  DictRule pair;
  size_t found = 0;
  bool exists = false;
  XmlConfigElement words;
  if (!PrepareWord(*this, list, pair, &found, &exists, &words)) return;
  std::u16string replacement = exists ? pair.to : std::u16string();
  const int result = m_deps.dialogs->RunWordMeaning(pair.from, replacement, exists);
  if (result == plat::IDOK) {
    pair.to = replacement;
    AddWordPair(list, pair, exists);
    SaveWordList(list, words);
    m_dictionaryBuilder.Build(kModeByDocument, nullptr);
    m_deps.languages->SaveDictionary();
  } else if (result == kWordMeaningRemove && exists) {
    list.erase(list.begin() + long(found));
    SaveWordList(list, words);
    // The file follows at the next save of the dictionary.
    m_dictionaryBuilder.Build(kModeByDocument, nullptr);
  }
}

void CKalemoHomeDlg::OnSpellWord() {
  std::vector<DictRule> list;
  DictRule pair;
  size_t found = 0;
  bool exists = false;
  XmlConfigElement words;
  if (!PrepareWord(*this, list, pair, &found, &exists, &words)) return;
  // Each letter said on its own: every character but a digit is followed by
  // a full stop.
  pair.to.clear();
  for (char16_t c : pair.from) {
    pair.to.push_back(c);
    if (!(c >= u'0' && c <= u'9')) pair.to.push_back(u'.');
  }
  AddWordPair(list, pair, exists);
  SaveWordList(list, words);
  m_dictionaryBuilder.Build(kModeByDocument, nullptr);
  m_deps.languages->SaveDictionary();
}
