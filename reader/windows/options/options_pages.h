// The windows of the options pages: each shows its page model
// (page_models.h) in controls of the toolkit and hands the user's changes
// back to it.
#pragma once

#include <QTimer>
#include <memory>

#include "reader/controls/grad_dialog.h"
#include "reader/controls/items_list.h"
#include "reader/windows/options/options_dialog.h"
#include "reader/windows/options/page_models.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

// Shows the font dialog on the reading font of `font` and, when the user
// takes a font, writes its face, size, weight and slant back; false when the
// dialog was cancelled. The dialog starts on the family's style that has the
// record's weight and slant, so a font taken back unchanged stays as it was.
bool ChooseReadingFont(LogFontRecord& font, QWidget* parent);

// A list of the options pages: rows of a check box, a title in bold and
// lines of text, with the page's colours. Clicks on check boxes (item ids
// below 2000 as the page gives them) and links reach `onItem`.
class COptionsList : public CItemsListBox {
 public:
  explicit COptionsList(QWidget* parent);
  struct Line {
    QString label, text;
    int linkId = -1;  // a link in place of the text
  };
  // A row: check box (id, or -1 for none), title, lines; returns its index.
  int AddOptionRow(int checkId, bool checked, bool enabled, const QString& title,
                   const std::vector<Line>& lines, int image = -1);
  // A row of two lines: the title in bold with a detail beside it, then
  // `pieces` side by side (a label and a text, or a link); returns its index.
  int AddCompactRow(const QString& title, const QString& detail, const std::vector<Line>& pieces,
                    int image = -1);
  void SetChecked(int row, bool on);
  bool IsChecked(int row) const;
  // The strip of row pictures' image list (PNG 485).
  static CImageList* RowImages();
  void SetLinkEnabled(int row, int linkId, bool on);
  std::function<void(int row, int id)> onItem;
  std::function<void(int row)> onSelect;

 protected:
  bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) override;
  void OnItemNotify(int row, int id) override;
  void OnItemCommand(int id) override;

 private:
  // A row's picture of the strip at (x, 6), and its bold title at (x, y),
  // right of `left` when there is one.
  CILB_Image* RowPicture(int image, int x);
  CILB_Text* RowTitle(const QString& title, int x, int y, CILB_Control* left);
  QFont bold_, link_;
};

class CTCLectWndDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCLectWndDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  bool UpdateData() override;
  void ApplySettings() override;
  CWindowPageModel& Model() { return model_; }

 private:
  void Show();
  CWindowPageModel model_;
  QCheckBox *autostart_, *splash_, *tray_, *taskbar_;
  QComboBox* language_;
  QLineEdit* viewSize_;
  QLabel* font_;
};

class CDictSpeaker;

class CTCSynthDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCSynthDlg(OptionsDialogParams& params);
  ~CTCSynthDlg() override;
  void OnInitDialog() override;
  void ApplySettings() override;
  void OnCancel() override;
  CVoicesPageModel& Model() { return model_; }
  // Selects the row of a voice as the user would; the row selected after.
  int ChooseVoice(int voice);

 private:
  void Fill();
  void FillFilter(int select);
  CVoicesPageModel model_;
  std::unique_ptr<CDictSpeaker> speaker_;  // says the sample of a voice listened to
  QComboBox* filter_;
  COptionsList* list_;
  std::vector<int> listRows_;  // list row -> model row
  bool filling_ = false;
};

class CTCSynthCfgDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCSynthCfgDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  void ApplySettings() override;
  CVoiceSettingsPageModel& Model() { return model_; }
  void SetPauseMode(int mode);

 private:
  CVoiceSettingsPageModel model_;
  QRadioButton* pause_[3];
  QRadioButton* mode_[2];
};

class CTCConvDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCConvDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  // The converters reach the manager only with OK.
  void OnOK() override { model_.Apply(); }
  CConvertersPageModel& Model() { return model_; }
  // Ticks or clears the box of a row as the user would.
  void ToggleRow(int row);

 private:
  void Fill();
  CConvertersPageModel model_;
  COptionsList* list_;
  QPushButton *add_, *remove_;
};

class CTCPluginsDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCPluginsDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  void ApplySettings() override { model_.Apply(); }
  CPluginsPageModel& Model() { return model_; }
  QPushButton* RescanButton() const { return rescan_; }
  // The timer that keeps the Configure links right while plug-ins start and stop.
  bool LinksTimerActive() const { return timer_.isActive(); }

 private:
  void Fill();
  // The rescan button: the links' timer stops while the manager looks for
  // new plug-ins and runs again afterwards, whether or not it found any.
  void OnRescan();
  // The row's context menu, its configure command greyed while the plug-in has nothing to configure.
  void StyleRow(int row);
  CPluginsPageModel model_;
  OptionsDialogParams& params_;
  COptionsList* list_;
  QPushButton* rescan_ = nullptr;
  QTimer timer_;
};

class CTCSoundsDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCSoundsDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  void ApplySettings() override;
  // A command of the list's context menu on a row: the check box, the
  // play button or the file button.
  bool RunMenuCommand(int row, int command);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Choose(int row);
  CSoundsPageModel model_;
  QTreeWidget* list_;
  QCheckBox* mute_;
};

class CTCIntegrDlg : public CSAPrefsSubDlg {
 public:
  explicit CTCIntegrDlg(OptionsDialogParams& params);
  void OnInitDialog() override;
  void ApplySettings() override;
  void OnOK() override;
  bool CanClose() override { return !failed_; }
  CIntegrationPageModel& Model() { return model_; }

 private:
  void Fill();
  CIntegrationPageModel model_;
  OptionsDialogParams& params_;
  COptionsList* list_;
  bool failed_ = false;
};

// The dialog that adds or edits a command-line converter.
class CConvCfgDlg : public CGradDialog {
 public:
  CConvCfgDlg(QWidget* parent);
  std::u16string program, commandLine, extensions;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QLineEdit *program_, *commandLine_, *extensions_;
};

// The hot-keys page over the main window's hot keys; none while the record
// has no hot-key manager.
std::unique_ptr<CSAPrefsSubDlg> MakeHotKeysPage(OptionsDialogParams& params);
