// The dictionary editor's windows: a sheet of three pages (the words with
// their replacements, the special characters to skip, the phrase
// dictionaries) and the small dialog that changes how one word is read.
// What they decide lives in dict_editor_model.h; these windows show it and
// hand the user's actions to it.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QTableView>
#include <functional>
#include <string>

#include "reader/controls/grad_dialog.h"
#include "reader/windows/dialogs/dict_editor_model.h"
#include "reader/windows/dialogs/list_menus.h"

class CHyperlinkStatic;
class CImageButtonWithStyle;
class QLabel;
class QLineEdit;
class CNewMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// The word list's rows as the table shows them.
class CDictListModel : public QAbstractTableModel {
 public:
  explicit CDictListModel(CDictWordList& list, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The words changed: every row is shown again.
  void Refresh();
  // The new-entry row's text, and its font (italic, over the list's).
  QString Placeholder() const { return QString::fromStdU16String(placeholder_); }
  static QFont NewEntryFont();

 private:
  CDictWordList& list_;
  std::u16string placeholder_;
};

// The word list: three columns (word, replacement, speaker), the new-entry
// row last, cells edited in place by an edit laid over the cell.
class CDictListCtrl : public QTableView {
 public:
  // Command ids of the context menu.
  static constexpr int kCmdSpeak = kCmdDictSpeak, kCmdEditWord = kCmdDictEditWord,
                       kCmdEditReplacement = kCmdDictEditReplacement, kCmdAdd = kCmdDictAdd,
                       kCmdDelete = kCmdDictDelete;

  CDictListCtrl(CDictWordList& list, QWidget* parent);
  // Asked for when the speaker of a row is clicked.
  std::function<void(const std::u16string&)> speak;

  // Opens the editor over a cell; false when the cell cannot be edited.
  bool BeginEdit(int row, int column);
  // Stores the editor's text; a refusal is shown and the editor stays.
  bool CommitEditor();
  void CloseEditor();
  bool Editing() const;
  int EditRow() const { return editRow_; }
  int EditColumn() const { return editColumn_; }
  QLineEdit* Editor() const { return editor_; }
  // Runs a command of the context menu on `row`.
  bool RunCommand(int command, int row);
  // Loads the word list's context menu into `menu` and returns the row's
  // sub-menu, with the commands the row cannot take greyed; null when the
  // language pack lacks it.
  CNewMenu* LoadMenu(int row, CNewMenu& menu) const;
  int CurrentRow() const;
  void SelectRow(int row);
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  void PlaceEditor();
  // Makes the word column wide enough for the new-entry row's placeholder
  // in that row's font.
  void FitWordColumn();

  CDictWordList& list_;
  CDictListModel* model_;
  QLineEdit* editor_;
  int editRow_ = -1, editColumn_ = -1;
};

// The words page.
class CDictExceptionDlg : public QWidget {
 public:
  CDictExceptionDlg(CDictionaryEditorSession& session, QWidget* parent);
  void Open();
  // Speaks a replacement through the speaking thread.
  void SpeakExample(const std::u16string& text);
  void PressAdd();
  void PressDelete();
  CDictListCtrl* List() const { return list_; }
  CHyperlinkStatic* Link() const { return link_; }
  std::function<void()> nextPage;

 private:
  CDictionaryEditorSession& session_;
  QLabel* intro_;
  CDictListCtrl* list_;
  QPushButton *add_, *delete_;
  CHyperlinkStatic* link_;
};

// The special characters page.
class CDictRulesDlg : public QWidget {
 public:
  CDictRulesDlg(CDictionaryEditorSession& session, QWidget* parent);
  void Open();
  // Hands the check boxes to the session.
  void Collect();
  QTreeWidget* List() const { return list_; }

 private:
  CDictionaryEditorSession& session_;
  QTreeWidget* list_;
};

// The phrase dictionaries page.
class CDictPhrases : public QWidget {
 public:
  CDictPhrases(CDictionaryEditorSession& session, QWidget* parent);
  void Open();
  void Collect();
  QTreeWidget* List() const { return list_; }

 private:
  CDictionaryEditorSession& session_;
  QTreeWidget* list_;
};

class CDictionarySheet : public CGradDialog {
 public:
  explicit CDictionarySheet(CDictionaryEditorSession& session, QWidget* parent = nullptr);

  CDictExceptionDlg* WordsPage() const { return words_; }
  CDictRulesDlg* SkipPage() const { return skip_; }
  CDictPhrases* PhrasesPage() const { return phrases_; }
  QTabWidget* Tabs() const { return tabs_; }
  void ShowPage(int index);
  // The buttons, as the user presses them.
  void PressOK();
  void PressCancel();
  void PressHelp();
  // The help topic of the page shown.
  const char16_t* HelpTopic() const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override { PressOK(); }
  void OnCancel() override { PressCancel(); }

 private:
  void OpenPage(int index);

  CDictionaryEditorSession& session_;
  QTabWidget* tabs_;
  CDictExceptionDlg* words_;
  CDictRulesDlg* skip_;
  CDictPhrases* phrases_;
  CImageButtonWithStyle* help_;
  QPushButton *ok_, *cancel_;
};

class CChangeWordMeaningDlg : public CGradDialog {
 public:
  CChangeWordMeaningDlg(const DictionaryEditorContext& context, CChangeWordForm& form,
                        QWidget* parent = nullptr);

  QLineEdit* WordEdit() const { return wordEdit_; }
  QLineEdit* ReplacementEdit() const { return replacementEdit_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* ListenButton() const { return listen_; }
  CDictSpeaker& Speaker() { return speaker_; }
  void PressListen();
  void PressRemove();
  // OK: an empty replacement is refused and the dialog stays.
  void PressOK();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { PressOK(); }

 private:
  CChangeWordForm& form_;
  CDictSpeaker speaker_;
  QLineEdit *wordEdit_, *replacementEdit_;
  QPushButton *listen_, *remove_, *ok_, *cancel_;
};

// The pictures of the editor, drawn at the size asked for: the word list's
// speaker, the Help button's question mark and the window's book.
QPixmap DictSpeakerPicture(int size);
QPixmap DictHelpPicture(int size);
QPixmap DictBookPicture(int size);

// Runs the editor: 1 when accepted (the dictionaries rebuilt), 2 otherwise,
// also when the dictionary document has no root. `prepare` may drive the
// sheet instead of the user (tests).
int RunDictionaryEditorDialog(const DictionaryEditorContext& context,
                              const std::function<void(CDictionarySheet&)>& prepare = {});
// Runs the change-word dialog: IDOK with `replacement` accepted, IDCANCEL, or
// kWordMeaningRemove.
int RunWordMeaningDialog(const DictionaryEditorContext& context, const std::u16string& word,
                         std::u16string& replacement, bool wordExists,
                         const std::function<void(CChangeWordMeaningDlg&)>& prepare = {});
