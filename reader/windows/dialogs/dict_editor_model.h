// What the dictionary editor and the change-word dialog decide, apart from
// their windows: the word list with its new-entry row and its checks, the
// special characters to skip, the phrase dictionaries to switch on or off,
// the speaker that lets the user hear a replacement through the speaking
// thread, and the session that opens the pages over the user's dictionary
// document and, on acceptance, writes them back and rebuilds the
// dictionaries.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "reader/core/prompter.h"
#include "reader/core/xml_config.h"
#include "reader/speech/dictionaries/dictionary.h"
#include "reader/speech/thread/speech_client.h"
#include "reader/windows/reader_dialogs.h"

class CVTTSThread;
struct SkipCharRow;
struct SpeechEnvironment;

// Language strings of the editor.
namespace dict_strings {
inline constexpr int kEmptyEntry = 278, kEmptyEntryCaption = 279;
inline constexpr int kDuplicateCaption = 300, kDuplicate = 301;
inline constexpr int kNewEntryPlaceholder = 391, kWordHeading = 392, kReplacementHeading = 393;
inline constexpr int kSheetCancel = 394, kSheetHelp = 395;
inline constexpr int kSheetTitle = 418;
inline constexpr int kSpeakerTip = 576;
inline constexpr int kPhraseLinks = 613, kPhraseAngleBrackets = 614;
inline constexpr int kOk = 617;
// Texts of the pages and dialogs themselves.
inline constexpr int kWordsPage = 970, kSkipPage = 971, kPhrasesPage = 972;
inline constexpr int kAdd = 973, kDelete = 974;
inline constexpr int kWordsIntro = 975, kSkipLink = 976, kSkipIntro = 977, kPhrasesIntro = 978;
// The heading of the special characters' list.
inline constexpr int kSkipCharacterHeading = 1500;
inline constexpr int kMenuSpeak = 980, kMenuEditWord = 981, kMenuEditReplacement = 982, kMenuAdd = 983,
                     kMenuDelete = 984;
inline constexpr int kChangeTitle = 985, kChangeWord = 986, kChangeReplacement = 987, kChangeListen = 988,
                     kChangeRemove = 989;
}  // namespace dict_strings

// Columns of the word list.
inline constexpr int kDictColumnWord = 0, kDictColumnReplacement = 1, kDictColumnSpeaker = 2;

// Results of a cell edit.
inline constexpr int kEditStored = 0;
inline constexpr int kEditRefused = -1;  // a message was shown; nothing stored
inline constexpr int kEditBusy = -2;     // a message of the list is already open

// The words of the words page: the pairs in the vector, always followed by
// one empty row where a new word is typed. The vector is the only store of
// the words while the editor is open.
class CDictWordList {
 public:
  // Takes the vector: sorts it by word ignoring case and keeps only the
  // first of words equal ignoring case.
  void Attach(std::vector<DictRule>* words);

  int WordCount() const { return words_ ? int(words_->size()) : 0; }
  int RowCount() const { return WordCount() + 1; }
  bool IsNewEntryRow(int row) const { return row == WordCount(); }
  bool IsWordRow(int row) const { return row >= 0 && row < WordCount(); }
  const DictRule& Word(int row) const { return (*words_)[size_t(row)]; }
  // The text a cell shows (the placeholder in the new-entry row's word).
  std::u16string CellText(int row, int column, const std::u16string& placeholder) const;
  // The text an editor over the cell starts with.
  std::u16string EditText(int row, int column) const;

  // A cell may be edited: a word or replacement of a word row, or the word
  // of the new-entry row (a new entry starts with its word).
  bool CanEdit(int row, int column) const;
  // Checks and stores an edit. Refused: empty text (after trimming), or a
  // word that another entry has ignoring case; `refusal` then says what to
  // tell the user. The new-entry row becomes a word row when stored.
  int CommitEdit(int row, int column, const std::u16string& text, CPrompt* refusal);
  // Removes a word row; other rows change nothing. Returns the word count.
  int DeleteRow(int row);
  // Where Tab goes from a cell: word to replacement, replacement to the next
  // row's word.
  static std::pair<int, int> NextCell(int row, int column);

  bool Modified() const { return modified_; }
  // The pairs that are written to the dictionary: both texts non-empty.
  std::vector<DictRule> CompleteWords() const;

  // Set while one of the list's messages is open, so a commit started by the
  // focus leaving the editor for that message is not checked twice.
  class MessageOpen {
   public:
    MessageOpen() { open_.store(true); }
    ~MessageOpen() { open_.store(false); }
    MessageOpen(const MessageOpen&) = delete;
    MessageOpen& operator=(const MessageOpen&) = delete;
    static bool IsOpen() { return open_.load(); }

   private:
    static std::atomic<bool> open_;
  };

 private:
  std::vector<DictRule>* words_ = nullptr;
  bool modified_ = false;
};

// The special characters that can be read as a blank: one row per row of
// the table, ticked from the dictionary's "skipChars".
class CDictSkipList {
 public:
  void Load(const XmlConfigElement& skipChars, const SpeechEnvironment* env);
  int RowCount() const { return int(rows_.size()); }
  // "%-3s - %s": the characters padded to three, then the display text.
  std::u16string RowText(int row) const;
  bool Checked(int row) const { return checked_[size_t(row)]; }
  void SetChecked(int row, bool on) { checked_[size_t(row)] = on; }
  // Replaces the children of "skipChars" by one element per row, named by
  // its key, with "check" 1 or 0.
  void Save(const XmlConfigElement& skipChars) const;

 private:
  std::vector<const SkipCharRow*> rows_;
  std::vector<bool> checked_;
};

// The phrase dictionaries of the data document. Each entry keeps its own
// element, so switching one on or off never writes another's.
class CDictPhraseList {
 public:
  struct Entry {
    std::u16string name;
    bool on = false;
    XmlConfigElement element;
  };
  // The phrase dictionaries with a name, in document order.
  void Load(XmlConfig* data);
  int RowCount() const { return int(entries_.size()); }
  const Entry& At(int row) const { return entries_[size_t(row)]; }
  void SetOn(int row, bool on) { entries_[size_t(row)].on = on; }
  // The name shown: the translated names of "links" and "inAngleBrackets"
  // (compared ignoring case), the name itself otherwise.
  std::u16string DisplayName(int row) const;
  // Writes every entry's "on" into its own element and saves the data
  // document. False when the document could not be saved.
  bool Save(XmlConfig* data) const;

 private:
  std::vector<Entry> entries_;
};

// Speaks a replacement as the user will hear it while reading: the reader's
// speed and volume, the dictionaries in use. A speech client of the
// dialogs' priority; its speech stops when it goes.
class CDictSpeaker : public CSpCl {
 public:
  // `config` holds "synth" with "speed" and "volume".
  CDictSpeaker(CVTTSThread* thread, CDictionarySet* set, XmlConfig* config);
  ~CDictSpeaker();
  CDictSpeaker(const CDictSpeaker&) = delete;
  CDictSpeaker& operator=(const CDictSpeaker&) = delete;

  // False when there is nothing to speak or nobody to speak it.
  bool Speak(const std::u16string& text);
  bool Speaking() const { return speaking_.load(); }
  void Stop();
  void OnSpeechNotify(unsigned message, int offset, int length, int requestId) override;

  static constexpr int kRequestId = 100;
  static constexpr int kParagraphPauseMs = 1;

 private:
  CVTTSThread* thread_;
  CDictionarySet* set_;
  XmlConfig* config_;
  std::atomic<bool> speaking_{false};
};

// The change-word dialog's decisions.
class CChangeWordForm {
 public:
  CChangeWordForm(std::u16string word, std::u16string replacement, bool wordExists)
      : word(std::move(word)), replacement(std::move(replacement)), wordExists(wordExists) {}
  bool RemoveEnabled() const { return wordExists; }
  // OK with the replacement edit's text: stored trimmed, or refused when
  // empty with the prompt to show.
  bool Accept(const std::u16string& text, CPrompt* refusal);

  std::u16string word;
  std::u16string replacement;
  bool wordExists;
};

// One run of the dictionary editor over the user's dictionary document.
class CDictionaryEditorSession {
 public:
  explicit CDictionaryEditorSession(const DictionaryEditorContext& context);

  // False when the dictionary document has no root: the editor does not open.
  bool CanOpen() const;
  // Language string 418 with the current language's code.
  std::u16string Title() const;
  std::u16string LanguageCode() const;

  // Each page is read when it is first opened; only opened pages are written.
  void OpenWords();
  void OpenSkip();
  void OpenPhrases();
  bool WordsOpened() const { return wordsOpened_; }
  bool SkipOpened() const { return skipOpened_; }
  bool PhrasesOpened() const { return phrasesOpened_; }

  CDictWordList& Words() { return wordList_; }
  CDictSkipList& Skip() { return skipList_; }
  CDictPhraseList& Phrases() { return phraseList_; }
  CDictSpeaker& Speaker() { return speaker_; }

  // OK: the opened pages write the document (the words only when changed),
  // the phrases page saves the data document, and the dictionaries are
  // rebuilt. Returns 1 (accepted); the caller saves the dictionary file.
  int Accept();

 private:
  XmlConfigElement Root() const;

  DictionaryEditorContext context_;
  std::vector<DictRule> words_;
  CDictWordList wordList_;
  CDictSkipList skipList_;
  CDictPhraseList phraseList_;
  CDictSpeaker speaker_;
  bool wordsOpened_ = false, skipOpened_ = false, phrasesOpened_ = false;
};

// Trims white space (as the dictionaries see it) from both ends.
std::u16string TrimDictText(const std::u16string& text);
