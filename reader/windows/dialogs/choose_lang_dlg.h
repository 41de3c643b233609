// The small dialog in which the user gives a voice a language: every
// language of the table by its name in the interface language, the ones
// that have voices first, the given one selected.
#pragma once

#include <vector>

#include "reader/controls/grad_dialog.h"

class QComboBox;

inline constexpr int kTemplateChooseLanguage = 547;

class CChooseLangDlg : public CGradDialog {
 public:
  CChooseLangDlg(int language, QWidget* parent = nullptr);
  // The chosen language index after OK (the given one when none is selected).
  int Chosen() const { return language_; }
  // The languages that have voices, listed ahead of the others (before the
  // dialog opens; other values in the list are passed over).
  void SetLanguagesWithVoices(std::vector<int> languages) { withVoices_ = std::move(languages); }
  QComboBox* Combo() const { return combo_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  int language_;
  std::vector<int> withVoices_;
  QComboBox* combo_;
};
