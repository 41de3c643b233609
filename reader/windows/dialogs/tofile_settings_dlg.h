// The speak-to-file settings dialog: the output name (when asked), two tab
// pages (output and file options; voice options) and OK, the button that
// keeps the settings as they were, and Cancel. What it decides lives in
// CSpeakToFileSettingsForm; the window shows the form's values and hands
// the controls' values back to it.
#pragma once

#include <QString>

#include "reader/controls/grad_dialog.h"
#include "reader/speech/tofile/settings_form.h"

class CClodSliderCtrl;
class CTTComboBox;
class CVoiceSource;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

// Output and file options.
class CTaskMonitorSettings1Dlg : public QWidget {
 public:
  explicit CTaskMonitorSettings1Dlg(QWidget* parent);
  void Show(const SettingsPageValues& values, bool itunesAvailable);
  void Collect(SettingsPageValues& values) const;
  // The radio buttons of each group, by the value they stand for.
  QRadioButton* type[3];
  QRadioButton* quality[3];
  QRadioButton* division[3];
  QSpinBox* minutes;
  QLineEdit* folder;
  QPushButton* browse;
  QCheckBox *readFilename, *addITunes, *createSubdir, *overwrite, *removeAfterDone;

 private:
  void UpdateEnabled();
};

// Voice options.
class CTaskMonitorSettings2Dlg : public QWidget {
 public:
  CTaskMonitorSettings2Dlg(QWidget* parent, CVoiceSource* voices);
  void Show(const SettingsPageValues& values);
  void Collect(SettingsPageValues& values) const;
  QRadioButton *readerVoice, *ownVoice;
  CTTComboBox* voice;
  QSlider* volume;
  CClodSliderCtrl* speed;
  QRadioButton* pause[3];
  QRadioButton *dictRadozo, *dictExact;
  // The labels of the voice, volume and speed, greyed with their controls.
  QWidget* labels[3];

 private:
  void FillVoices(int selected);
  void UpdateEnabled();
  CVoiceSource* voices_;
};

class CTaskMonitorSettingsDlg : public CGradDialog {
 public:
  // The form says where the settings come from and where they go; `voices`
  // (the speaking thread) lists the voices, none disables the list.
  CTaskMonitorSettingsDlg(CSpeakToFileSettingsForm& form, CVoiceSource* voices, QWidget* parent = nullptr);

  CTaskMonitorSettings1Dlg* Page1() const { return page1_; }
  CTaskMonitorSettings2Dlg* Page2() const { return page2_; }
  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* NameEdit() const { return name_; }
  QCheckBox* ApplyToAll() const { return applyToAll_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* KeepButton() const { return keep_; }
  // The buttons, as the user presses them.
  void PressOK();
  void PressKeep();

 protected:
  bool OnInitDialog() override;
  void OnOK() override { PressOK(); }

 private:
  void OnNameEdited(const QString& text);

  CSpeakToFileSettingsForm& form_;
  CVoiceSource* voices_;
  QLabel* nameLabel_;
  QLineEdit* name_;
  QTabWidget* tabs_;
  CTaskMonitorSettings1Dlg* page1_ = nullptr;
  CTaskMonitorSettings2Dlg* page2_ = nullptr;
  QCheckBox* applyToAll_;
  QPushButton *ok_, *keep_, *cancel_;
  bool correcting_ = false;
};
