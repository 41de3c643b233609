// The small dialog in which the user gives a voice a language: every
// language of the table by its English name, the given one selected.
#pragma once

#include "reader/controls/grad_dialog.h"

class QComboBox;

inline constexpr int kTemplateChooseLanguage = 547;

class CChooseLangDlg : public CGradDialog {
 public:
  CChooseLangDlg(int language, QWidget* parent = nullptr);
  // The chosen language index after OK (the given one when none is selected).
  int Chosen() const { return language_; }
  QComboBox* Combo() const { return combo_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int language_;
  QComboBox* combo_;
};
