// The category dialog: a category's name and colour, and whether it is a
// local category (optionally purging old tasks) or an imported one, read from
// an iCalendar file or fetched from an address, optionally again at an
// interval. An imported source is tried once on a temporary category before
// the dialog takes it; a failure is reported and the dialog stays open.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "plugins/clock/hour_ctrl.h"
#include "plugins/clock/task_list.h"
#include "reader/controls/grad_dialog.h"

class CImageButtonWithStyle;

namespace chronotal {

// What the dialog's controls hold when OK is pressed.
struct CategoryForm {
  std::u16string name;
  uint32_t colour = 0;
  bool purge = false;
  int purgeIndex = 2;  // 0 a day, 1 a week, 2 a month
  bool import = false, file = false, net = false;
  std::u16string path, url;
  bool cyclic = false;
  int intervalMinutes = 60;
};

// OK of the dialog: tries an imported source on a temporary category, then
// writes the form into the category and updates it. 0 when taken; otherwise
// the string of the message to show (-1: refused without a message).
int ApplyCategoryForm(const CategoryForm& form, TaskCategory& category);

// Control ids of the template.
enum CategoryDialogIds {
  kIdCategoryName = 3069,
  kIdColour = 3068,
  kIdLocal = 3095,
  kIdPurge = 3083,
  kIdPurgePeriod = 3088,
  kIdImport = 3096,
  kIdFromFile = 3065,
  kIdFilePath = 3061,
  kIdBrowse = 3060,
  kIdFromInternet = 3074,
  kIdAddress = 3067,
  kIdCyclic = 3071,
  kIdIntervalEdit = 3040,
  kIdIntervalSpin = 3041,
};

class CCategoryDialog : public CGradDialog {
 public:
  CCategoryDialog(uint16_t language, QWidget* parent);
  void SetCategory(TaskCategory* category) { category_ = category; }

  void UpdateControls();
  CategoryForm Form() const;
  void SetColour(uint32_t colour);
  QPushButton* okButton() const { return ok_; }
  CHourCtrl& interval() { return interval_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam, ctl::LRESULT* result) override;

 private:
  void LoadFromCategory();
  void OnNameChanged();
  void OnBrowse();
  void OnPickColour();

  uint16_t language_;
  TaskCategory* category_ = nullptr;
  uint32_t colour_ = 0x010101;
  QLineEdit* name_;
  CImageButtonWithStyle* colourButton_;
  QRadioButton *local_, *import_, *fromFile_, *fromInternet_;
  QCheckBox *purge_, *cyclic_;
  QComboBox* purgePeriod_;
  QLineEdit *path_, *address_;
  QPushButton *browse_, *ok_, *cancel_;
  CHourEdit* intervalEdit_;
  CHourSpinButton* intervalSpin_;
  CHourCtrl interval_;
};

}  // namespace chronotal
