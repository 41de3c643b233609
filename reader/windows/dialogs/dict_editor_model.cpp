#include "reader/windows/dialogs/dict_editor_model.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/text.h"
#include "reader/core/language.h"
#include "reader/speech/dictionaries/dictionary_builder.h"
#include "reader/speech/dictionaries/dictionary_files.h"
#include "reader/speech/dictionaries/wide_ctype.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/thread/speech_thread.h"
#include "reader/speech/voices/language_manager.h"

std::atomic<bool> CDictWordList::MessageOpen::open_{false};

namespace {

using speech::EqualsNoCase;
using speech::LessNoCase;

CPrompt InformationPrompt(int textId, int captionId) {
  CPrompt p = CPrompt::String(textId, plat::MB_OK | plat::MB_ICONINFORMATION);
  p.captionId = captionId;
  return p;
}

}  // namespace

std::u16string TrimDictText(const std::u16string& text) {
  size_t b = 0, e = text.size();
  while (b < e && speech::IsSpaceChar(text[b])) ++b;
  while (e > b && speech::IsSpaceChar(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// ---- Word list ----------------------------------------------------------------

void CDictWordList::Attach(std::vector<DictRule>* words) {
  words_ = words;
  modified_ = false;
  if (!words_) return;
  // A stable sort keeps equal words in document order, so of words equal
  // ignoring case the first in the file stays.
  std::stable_sort(words_->begin(), words_->end(),
                   [](const DictRule& a, const DictRule& b) { return LessNoCase(a.from, b.from); });
  words_->erase(
      std::unique(words_->begin(), words_->end(),
                  [](const DictRule& a, const DictRule& b) { return EqualsNoCase(a.from, b.from); }),
      words_->end());
}

std::u16string CDictWordList::CellText(int row, int column, const std::u16string& placeholder) const {
  if (IsNewEntryRow(row)) return column == kDictColumnWord ? placeholder : std::u16string();
  return EditText(row, column);
}

std::u16string CDictWordList::EditText(int row, int column) const {
  if (!IsWordRow(row)) return {};
  if (column == kDictColumnWord) return Word(row).from;
  if (column == kDictColumnReplacement) return Word(row).to;
  return {};
}

bool CDictWordList::CanEdit(int row, int column) const {
  if (!words_ || row < 0 || row > WordCount()) return false;
  if (column != kDictColumnWord && column != kDictColumnReplacement) return false;
  return !(IsNewEntryRow(row) && column != kDictColumnWord);
}

int CDictWordList::CommitEdit(int row, int column, const std::u16string& text, CPrompt* refusal) {
  if (MessageOpen::IsOpen()) return kEditBusy;
  if (!CanEdit(row, column)) return kEditRefused;
  const std::u16string value = TrimDictText(text);
  if (value.empty()) {
    if (refusal) *refusal = InformationPrompt(dict_strings::kEmptyEntry, dict_strings::kEmptyEntryCaption);
    return kEditRefused;
  }
  if (column == kDictColumnWord) {
    for (int i = 0; i < WordCount(); ++i) {
      if (i == row || !EqualsNoCase(Word(i).from, value)) continue;
      if (refusal) *refusal = InformationPrompt(dict_strings::kDuplicate, dict_strings::kDuplicateCaption);
      return kEditRefused;
    }
  }
  if (IsNewEntryRow(row)) words_->push_back({});
  DictRule& pair = (*words_)[size_t(row)];
  (column == kDictColumnWord ? pair.from : pair.to) = value;
  modified_ = true;
  return kEditStored;
}

int CDictWordList::DeleteRow(int row) {
  if (IsWordRow(row)) {
    words_->erase(words_->begin() + row);
    modified_ = true;
  }
  return WordCount();
}

std::pair<int, int> CDictWordList::NextCell(int row, int column) {
  if (column == kDictColumnWord) return {row, kDictColumnReplacement};
  return {row + 1, kDictColumnWord};
}

std::vector<DictRule> CDictWordList::CompleteWords() const {
  std::vector<DictRule> out;
  for (int i = 0; i < WordCount(); ++i)
    if (!Word(i).from.empty() && !Word(i).to.empty()) out.push_back(Word(i));
  return out;
}

// ---- Special characters ---------------------------------------------------------

void CDictSkipList::Load(const XmlConfigElement& skipChars, const SpeechEnvironment* env) {
  rows_.clear();
  checked_.clear();
  for (const SkipCharRow& row : GetSpecialCharTable(env)) {
    rows_.push_back(&row);
    int check = 0;
    const XmlConfigElement e = skipChars.GetElement(row.key, false);
    checked_.push_back(e.IsValid() && e.GetInt(u"check", &check) && check >= 1);
  }
}

std::u16string CDictSkipList::RowText(int row) const {
  std::u16string text = rows_[size_t(row)]->characters;
  while (text.size() < 3) text += u' ';
  return text + u" - " + rows_[size_t(row)]->display;
}

void CDictSkipList::Save(const XmlConfigElement& skipChars) const {
  while (skipChars.RemoveChildAt(0)) {
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    XmlConfigElement e;
    skipChars.AddChild(rows_[i]->key, &e);
    e.SetInt(u"check", checked_[i] ? 1 : 0);
  }
}

// ---- Phrase dictionaries --------------------------------------------------------

void CDictPhraseList::Load(XmlConfig* data) {
  entries_.clear();
  if (!data) return;
  const XmlConfigElement all = data->GetRoot().GetElement(u"dict\\phrases", false);
  // The same dictionaries LoadPhrases reads: those with a name.
  for (XmlConfigElement dict = all.GetChild(0); dict.IsValid(); dict = dict.GetNextSibling()) {
    Entry entry;
    if (!dict.GetString(u"name", &entry.name) || entry.name.empty()) continue;
    int on = 0;
    dict.GetInt(u"on", &on);
    entry.on = on == 1;
    entry.element = dict;
    entries_.push_back(std::move(entry));
  }
}

std::u16string CDictPhraseList::DisplayName(int row) const {
  const std::u16string& name = entries_[size_t(row)].name;
  if (plat::EqualsNoCaseAscii(name, std::u16string(u"links")))
    return LoadLanguageString(dict_strings::kPhraseLinks);
  if (plat::EqualsNoCaseAscii(name, std::u16string(u"inAngleBrackets")))
    return LoadLanguageString(dict_strings::kPhraseAngleBrackets);
  return name;
}

bool CDictPhraseList::Save(XmlConfig* data) const {
  if (!data) return false;
  for (const Entry& e : entries_) e.element.SetInt(u"on", e.on ? 1 : 0);
  return data->Save();
}

// ---- Speaker ----------------------------------------------------------------------

CDictSpeaker::CDictSpeaker(CVTTSThread* thread, CDictionarySet* set, XmlConfig* config)
    : thread_(thread), set_(set), config_(config) {
  SetPriority(0);
}

CDictSpeaker::~CDictSpeaker() {
  Stop();
  // Notifications come on the speaking thread: none may reach a speaker
  // being destroyed.
  Unregister();
}

bool CDictSpeaker::Speak(const std::u16string& text) {
  const std::u16string spoken = TrimDictText(text);
  if (!thread_ || spoken.empty()) return false;
  int speed = 0, volume = 100;
  if (config_) {
    const XmlConfigElement synth = config_->GetRoot().GetElement(u"synth", false);
    if (!synth.GetInt(u"speed", &speed)) speed = 0;
    if (!synth.GetInt(u"volume", &volume)) volume = 100;
  }
  thread_->SetParam(kParamSpeed, speed, this);
  thread_->SetMasterVolume(volume, this);
  speaking_.store(true);
  int status = -1;
  thread_->Speak(spoken, this, set_, nullptr, kParagraphPauseMs, kRequestId, &status);
  if (status != 0) {
    // The thread is not running, or what it speaks now may not be broken off.
    speaking_.store(false);
    plat::LogInfo("dictionary", "an example was not spoken: the speaking thread did not take it");
    return false;
  }
  return true;
}

void CDictSpeaker::Stop() {
  if (!thread_) return;
  // The flag may have been cleared by the "finished" of an example this one
  // broke off; the thread is asked as well.
  if (speaking_.exchange(false) || thread_->IsClientSpeaking(this, -1)) thread_->Stop(this);
}

void CDictSpeaker::OnSpeechNotify(unsigned message, int, int, int) {
  if (message == kNotifyFinished) speaking_.store(false);
}

// ---- Change-word dialog ----------------------------------------------------------

bool CChangeWordForm::Accept(const std::u16string& text, CPrompt* refusal) {
  const std::u16string value = TrimDictText(text);
  if (value.empty()) {
    if (refusal) *refusal = InformationPrompt(dict_strings::kEmptyEntry, dict_strings::kEmptyEntryCaption);
    return false;
  }
  replacement = value;
  return true;
}

// ---- Editor session ---------------------------------------------------------------

CDictionaryEditorSession::CDictionaryEditorSession(const DictionaryEditorContext& context)
    : context_(context), speaker_(context.speechThread, context.set, context.config) {}

XmlConfigElement CDictionaryEditorSession::Root() const {
  if (!context_.languages) return {};
  return context_.languages->DictionaryDocument().GetRoot();
}

bool CDictionaryEditorSession::CanOpen() const { return Root().IsValid(); }

std::u16string CDictionaryEditorSession::LanguageCode() const {
  const char16_t* code = context_.languages ? context_.languages->GetLanguageCode() : nullptr;
  return code ? std::u16string(code) : std::u16string();
}

std::u16string CDictionaryEditorSession::Title() const {
  return FillIn(LoadLanguageString(dict_strings::kSheetTitle), LanguageCode());
}

void CDictionaryEditorSession::OpenWords() {
  if (wordsOpened_ || !CanOpen()) return;
  wordsOpened_ = true;
  LoadWordList(words_, Root().GetElement(u"words", true));
  wordList_.Attach(&words_);
}

void CDictionaryEditorSession::OpenSkip() {
  if (skipOpened_ || !CanOpen()) return;
  skipOpened_ = true;
  skipList_.Load(Root().GetElement(u"skipChars", true),
                 context_.languages ? &context_.languages->Environment() : nullptr);
}

void CDictionaryEditorSession::OpenPhrases() {
  if (phrasesOpened_) return;
  phrasesOpened_ = true;
  phraseList_.Load(context_.data);
}

int CDictionaryEditorSession::Accept() {
  speaker_.Stop();
  if (wordsOpened_ && wordList_.Modified())
    SaveWordList(wordList_.CompleteWords(), Root().GetElement(u"words", true));
  if (skipOpened_) skipList_.Save(Root().GetElement(u"skipChars", true));
  if (phrasesOpened_ && phraseList_.RowCount() > 0 && !phraseList_.Save(context_.data))
    plat::LogWarning("dictionary", "the phrase dictionaries' switches could not be saved");
  if (context_.builder) context_.builder->Build(kModeByDocument, nullptr);
  return 1;
}
