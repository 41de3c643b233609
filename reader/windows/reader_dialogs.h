// The dialogs the main dialog runs modally: the system's file dialogs, the
// word-meaning dialog, the dictionary editor and the bookmark manager. The windows implement this
// interface; CHeadlessReaderDialogs answers them without a display, through
// the LECTAVO_ANSWERS policy by template number (each answer is logged).
#pragma once

#include <optional>
#include <string>
#include <vector>

// Templates of the dialogs, as the language packs number them.
inline constexpr int kTemplateBookmarkManager = 529;
inline constexpr int kTemplateWordMeaning = 545;
inline constexpr int kTemplateDictionaryEditor = 197;
// Results of the word-meaning dialog besides IDOK and IDCANCEL.
inline constexpr int kWordMeaningRemove = 10;
// The numbers by which LECTAVO_ANSWERS answers the file dialogs: an answer
// that is an absolute path chooses that file (several are joined by "|");
// any other answer cancels the dialog.
inline constexpr int kDialogOpenFile = 1536;
inline constexpr int kDialogSaveFile = 1537;

// One entry of a file dialog's filter: its name as shown and its patterns.
struct FileFilterEntry {
  std::u16string name;
  std::vector<std::u16string> patterns;
};
// The entries of a filter written "name|patterns|name|patterns|...||", the
// patterns separated by ";" (blanks around them ignored). "*.*" stands for
// every file and becomes "*". A name that ends in its own "(patterns)" loses
// them (the dialog shows the patterns itself). An entry without patterns is
// left out.
std::vector<FileFilterEntry> ParseFileFilter(const std::u16string& filter);
// The headless answer configured for the file dialog `dialogId`: the files it
// names (empty: cancelled), or nullopt when LECTAVO_ANSWERS has none for it.
// The answer is logged with `what` ("open-file dialog").
std::optional<std::vector<std::u16string>> HeadlessFileAnswer(int dialogId, const char* what);

struct OptionsDialogParams;
class BookmarkStore;
class CDictionaryBuilder;
class CDictionarySet;
class CLanguageManager;
class CVTTSThread;
class XmlConfig;

// What the dictionary windows work on: the user's dictionary (through the
// language manager), the builder that recompiles the set, and the speaking
// thread with the set, so a replacement can be heard before it is kept.
struct DictionaryEditorContext {
  CLanguageManager* languages = nullptr;
  CDictionaryBuilder* builder = nullptr;
  CDictionarySet* set = nullptr;
  CVTTSThread* speechThread = nullptr;
  XmlConfig* config = nullptr;  // "synth": the speed and volume examples are spoken at
  XmlConfig* data = nullptr;    // the phrase dictionaries
};

class IReaderDialogs {
 public:
  virtual ~IReaderDialogs() = default;
  // The open-file dialog (existing files only). `filter` is "name|patterns|..."
  // ending in "||". False when cancelled.
  virtual bool OpenFiles(const std::u16string& filter, bool multiple, std::vector<std::u16string>& files) = 0;
  // The save dialog with a default name and extension; false when cancelled.
  virtual bool SaveFile(const std::u16string& defaultName, const std::u16string& defaultExtension,
                        const std::u16string& filter, std::u16string& path) = 0;
  // The word-meaning dialog: IDOK with the accepted replacement, IDCANCEL, or
  // kWordMeaningRemove.
  virtual int RunWordMeaning(const DictionaryEditorContext& context, const std::u16string& word,
                             std::u16string& replacement, bool wordExists) = 0;
  // The dictionary editor: 1 when accepted (the dictionaries are rebuilt; the
  // caller saves the file), 2 otherwise. Without windows: 2.
  virtual int RunDictionaryEditor(const DictionaryEditorContext& /*context*/) { return 2; }
  // The bookmark manager over the reader's bookmarks (it may remove some):
  // the index of the bookmark to open, or -1.
  virtual int RunBookmarkManager(BookmarkStore& store) = 0;
  // The options dialog over the record: IDOK or IDCANCEL. Without windows
  // there is nobody to change options: cancelled.
  virtual int RunOptions(OptionsDialogParams& /*params*/) { return 2; }
};

class CHeadlessReaderDialogs : public IReaderDialogs {
 public:
  // File dialogs have nobody to choose a file: they are cancelled.
  bool OpenFiles(const std::u16string& filter, bool multiple, std::vector<std::u16string>& files) override;
  bool SaveFile(const std::u16string& defaultName, const std::u16string& defaultExtension,
                const std::u16string& filter, std::u16string& path) override;
  // "545:ok" keeps the replacement as it is, "545:remove" removes the word,
  // anything else cancels.
  int RunWordMeaning(const DictionaryEditorContext& context, const std::u16string& word,
                     std::u16string& replacement, bool wordExists) override;
  // Cancelled.
  int RunBookmarkManager(BookmarkStore& store) override;
};
