// The options dialog: a tree of pages on the left, the chosen page under a
// caption strip on the right, and OK, Cancel, Apply and Help. The frame
// knows nothing of the settings: every page is a CSAPrefsSubDlg that reads
// its settings when it is first shown and writes them when asked.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "reader/controls/grad_dialog.h"
#include "reader/core/reader_ids.h"
#include "reader/windows/dialogs/dict_editor_dlg.h"
#include "reader/windows/options_params.h"

class CPngTreeCtrl;
class QPushButton;
class QTreeWidgetItem;

// The options dialog's template and its messages.
inline constexpr int kTemplateOptions = 478;
// Help topics of the pages.
inline constexpr char16_t kHelpWindowPage[] = u"konfiguracja.htm";

class CSAPrefsDialog;

// The base of every page.
class CSAPrefsSubDlg : public QWidget {
 public:
  CSAPrefsSubDlg(int templateId, const char16_t* helpTopic)
      : templateId_(templateId), helpTopic_(helpTopic) {}
  int TemplateId() const { return templateId_; }
  const char16_t* HelpTopic() const { return helpTopic_; }
  // Builds the page's controls and reads its settings (first showing only).
  virtual void OnInitDialog() {}
  // Takes the controls' values; false keeps the user on the page.
  virtual bool UpdateData() { return true; }
  virtual bool CanClose() { return true; }
  virtual void ApplySettings() {}
  // OK and Cancel of the dialog; pages that apply only at OK do it here.
  virtual void OnOK() { ApplySettings(); }
  virtual void OnCancel() {}
  // Tells the dialog the page has changes (enables Apply).
  void SetModified(bool on);
  void SetDialog(CSAPrefsDialog* dialog) { dialog_ = dialog; }
  bool Created() const { return created_; }
  void Create();

 protected:
  CSAPrefsDialog* dialog_ = nullptr;

 private:
  int templateId_;
  const char16_t* helpTopic_;
  bool created_ = false;
};

// The caption strip above the page: the page's caption at the left, the
// product's name at the right, on a face colour that falls off to black.
class CSAPrefsStatic : public QWidget {
 public:
  explicit CSAPrefsStatic(QWidget* parent);
  void SetCaption(const QString& caption);
  void SetConstantText(const QString& text);
  // The background colour of the strip at distance `e` from its right edge.
  static QColor StripColour(int e, int width);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString caption_, constant_;
};

class CSAPrefsDialog : public CGradDialog {
 public:
  explicit CSAPrefsDialog(QWidget* parent = nullptr);
  ~CSAPrefsDialog() override;

  // Pages in order; a parent page before its children. Refused once shown.
  bool AddPage(CSAPrefsSubDlg* page, const std::u16string& caption, CSAPrefsSubDlg* parent, int icon);
  void SetConstantText(const std::u16string& text);
  // Where message 1101 goes after every Apply, and its parameter.
  void SetNotify(plat::HWND window, void* parameter) {
    notifyWindow_ = window;
    notifyParameter_ = parameter;
  }
  CSAPrefsSubDlg* initialPage = nullptr;
  bool validate = true;

  bool ShowPage(int index);
  int CurrentPage() const { return current_; }
  int PageCount() const { return int(pages_.size()); }
  CSAPrefsSubDlg* Page(int index) const { return pages_[index].page; }
  bool ApplyEnabled() const;
  // The dialog's buttons, as the user presses them.
  void Apply();
  void PressOK();
  void PressCancel();
  void OnPageModified(bool on);
  CPngTreeCtrl* Tree() const { return tree_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override { PressOK(); }
  void OnCancel() override { PressCancel(); }

 private:
  struct PageRecord {
    CSAPrefsSubDlg* page;
    std::u16string caption;
    CSAPrefsSubDlg* parent;
    int icon;
    QTreeWidgetItem* item = nullptr;
  };
  // Every created page takes its controls' values; the first that fails is
  // shown. False then.
  bool CheckPages();
  int IndexOfItem(QTreeWidgetItem* item) const;

  std::vector<PageRecord> pages_;
  int current_ = -1;
  bool changingSelection_ = false;
  CPngTreeCtrl* tree_;
  CSAPrefsStatic* strip_;
  QWidget* frame_;
  QPushButton *ok_, *cancel_, *apply_, *help_;
  plat::HWND notifyWindow_ = nullptr;
  void* notifyParameter_ = nullptr;
};

// Builds the pages over the record and runs the dialog: IDOK or IDCANCEL
// (IDCANCEL at once, without a window, when there is no speaking thread).
// `prepare` may look at or drive the dialog before it runs (tests).
int RunOptionsDialog(OptionsDialogParams& params, const std::function<void(CSAPrefsDialog&)>& prepare = {});

// The reader's dialogs when it has windows: the file dialogs, the options
// dialog, the bookmark manager, the dictionary editor and the change-word
// dialog are shown. A file dialog that LECTAVO_ANSWERS answers is not shown.
class CReaderWindowDialogs : public CHeadlessReaderDialogs {
 public:
  bool OpenFiles(const std::u16string& filter, bool multiple, std::vector<std::u16string>& files) override;
  bool SaveFile(const std::u16string& defaultName, const std::u16string& defaultExtension,
                const std::u16string& filter, std::u16string& path) override;
  int RunOptions(OptionsDialogParams& params) override { return RunOptionsDialog(params); }
  int RunWordMeaning(const DictionaryEditorContext& context, const std::u16string& word,
                     std::u16string& replacement, bool wordExists) override {
    return RunWordMeaningDialog(context, word, replacement, wordExists);
  }
  int RunDictionaryEditor(const DictionaryEditorContext& context) override {
    return RunDictionaryEditorDialog(context);
  }
  int RunBookmarkManager(BookmarkStore& store) override;
};
