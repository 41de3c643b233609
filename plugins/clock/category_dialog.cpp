/*
 * Fills a dialog from a TaskCategory, keeps its controls in step with one another and writes them
 * back on OK. OnInitDialog loads the category handed over by SetCategory, so that call has to come
 * first; afterwards clicks run UpdateControls and name edits run OnNameChanged. OK collects the
 * controls into a CategoryForm for ApplyCategoryForm, which works without widgets, and its return
 * value decides whether the dialog closes. Colours travel as one integer with red in the lowest
 * byte; intervals are minutes in the form and seconds in the category.
 */
#include "plugins/clock/category_dialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/text.h"
#include "plugins/clock/clock_messages.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/clock_time.h"
#include "plugins/clock/modal.h"
#include "plugins/clock/window_text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/controls/hyperlink.h"

namespace chronotal {

namespace {

// The purge strings have consecutive ids from kStrPurgeDay, one per choice. LoadFromCategory's
// range check on removeOldAfter assumes the same count.
constexpr int kPurgeChoices = 3;

// Red is the low byte and blue the third: 0x030201 gives red 1, green 2, blue 3. OnPickColour
// packs in the same order.
QColor ColourOf(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

int ApplyCategoryForm(const CategoryForm& form, TaskCategory& category) {
  // The real category is not written until the trial has succeeded, so a refused form leaves it as
  // it was.
  TaskCategory trial;
  if (form.import) {
    if (form.file) {
      trial.imported = kFileCategory;
      trial.location = form.path;
    } else if (form.net) {
      trial.imported = kInternetCategory;
      trial.location = form.url;
    } else {
      return -1;
    }
  }
  if (!trial.Update()) {
    const int error = trial.lastError;
    if (trial.imported == kFileCategory && error == kUpdateBadSource) return kStrBadFile;
    if (trial.imported == kFileCategory && error == kUpdateBadContent) return kStrBadICalendar;
    if (trial.imported == kInternetCategory && error == kUpdateBadSource) return kStrBadUrl;
    if (trial.imported == kInternetCategory && error != kUpdateOk) return kStrCannotDownload;
    return -1;
  }
  category.name = form.name;
  category.color = form.colour;
  category.imported = trial.imported;
  category.location = trial.location;
  if (!form.import) {
    category.imported = kUserCategory;
    // 0 means no purging, so the list index is shifted by one: index 0 is stored as 1, index 2 as
    // 3.
    category.removeOldAfter = form.purge ? form.purgeIndex + 1 : 0;
  } else if (form.net) {
    category.updateCyclic = form.cyclic;
    // Widened before multiplying, as the category counts in seconds: 90 minutes become 5400. With
    // the box unticked the earlier interval is kept.
    if (form.cyclic) category.updateInterval = int64_t(form.intervalMinutes) * 60;
  }
  // Runs after all fields are written, because Update() picks its branch by the kind and the
  // worker copies address, cycle and interval from the category. A file is read a second time
  // here, since the trial's tasks go away with the trial.
  category.Update();
  return 0;
}

CCategoryDialog::CCategoryDialog(uint16_t language, QWidget* parent)
    : CGradDialog(DialogIdForLanguage(kDialogCategory, language), parent), language_(language) {
  auto t = [language](int id) { return Q(LoadString(id, language)); };
  setWindowTitle(t(kStrCatCaption));
  setFont(ctl::MessageFont());
  auto* layout = new QGridLayout(this);
  // Column 0 is the indent: options that belong to a radio button start in column 1.
  layout->setColumnMinimumWidth(0, 24);
  // Sets the control id and returns the widget, so that both fit into one addWidget call.
  auto id = [](QWidget* w, int n) {
    ctl::SetCtlId(w, n);
    return w;
  };
  layout->addWidget(new QLabel(t(kStrCatName), this), 0, 0, 1, 2);
  name_ = new QLineEdit(this);
  layout->addWidget(id(name_, kIdCategoryName), 0, 2, 1, 3);
  layout->addWidget(new QLabel(t(kStrCatColour), this), 1, 0, 1, 2);
  colourButton_ = new CImageButtonWithStyle(this);
  colourButton_->setFixedSize(60, 22);
  layout->addWidget(id(colourButton_, kIdColour), 1, 2, Qt::AlignLeft);

  local_ = new QRadioButton(t(kStrCatLocal), this);
  layout->addWidget(id(local_, kIdLocal), 2, 0, 1, 3);
  purge_ = new QCheckBox(t(kStrCatPurge), this);
  layout->addWidget(id(purge_, kIdPurge), 3, 1, 1, 2);
  purgePeriod_ = new QComboBox(this);
  layout->addWidget(id(purgePeriod_, kIdPurgePeriod), 3, 3, 1, 2);

  import_ = new QRadioButton(t(kStrCatImport), this);
  layout->addWidget(id(import_, kIdImport), 4, 0, 1, 3);
  fromFile_ = new QRadioButton(t(kStrCatFromFile), this);
  layout->addWidget(id(fromFile_, kIdFromFile), 5, 1, 1, 1);
  path_ = new QLineEdit(this);
  layout->addWidget(id(path_, kIdFilePath), 5, 2, 1, 2);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  browse_->setFixedWidth(32);
  layout->addWidget(id(browse_, kIdBrowse), 5, 4);
  fromInternet_ = new QRadioButton(t(kStrCatFromInternet), this);
  layout->addWidget(id(fromInternet_, kIdFromInternet), 6, 1, 1, 1);
  address_ = new QLineEdit(this);
  layout->addWidget(id(address_, kIdAddress), 6, 2, 1, 3);
  cyclic_ = new QCheckBox(t(kStrCatEvery), this);
  layout->addWidget(id(cyclic_, kIdCyclic), 7, 1, 1, 1);
  auto* every = new QHBoxLayout;
  intervalEdit_ = new CHourEdit(this);
  intervalEdit_->setFixedWidth(56);
  intervalSpin_ = new CHourSpinButton(this);
  every->addWidget(id(intervalEdit_, kIdIntervalEdit));
  every->addWidget(id(intervalSpin_, kIdIntervalSpin));
  every->addWidget(new QLabel(t(kStrCatMinutes), this));
  every->addStretch();
  layout->addLayout(every, 7, 2, 1, 3);

  // The source radios are a group of their own under "Import".
  auto* kinds = new QButtonGroup(this);
  // Qt makes radio buttons with the same parent exclude one another; without separate groups,
  // choosing a source would clear "Import".
  kinds->addButton(local_);
  kinds->addButton(import_);
  auto* sources = new QButtonGroup(this);
  sources->addButton(fromFile_);
  sources->addButton(fromInternet_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(t(kStrOk), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(t(kStrCancel), this);
  buttons->addWidget(id(ok_, plat::IDOK));
  buttons->addWidget(id(cancel_, plat::IDCANCEL));
  layout->addLayout(buttons, 8, 0, 1, 5);
  layout->setColumnStretch(3, 1);
  setMinimumWidth(440);

  // clicked is emitted for the user's clicks but not for setChecked, so OnInitDialog has to call
  // UpdateControls itself after loading.
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{local_, purge_, import_, fromFile_, fromInternet_, cyclic_})
    connect(b, &QAbstractButton::clicked, this, [this] { UpdateControls(); });
  // textChanged also follows setText, so loading the name already sets the state of the OK button.
  connect(name_, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(colourButton_, &QAbstractButton::clicked, this, [this] { OnPickColour(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CCategoryDialog::OnInitDialog() {
  CGradDialog::OnInitDialog();
  // Attached before loading, because LoadFromCategory sets the minutes through interval_.
  interval_.Attach(intervalEdit_, intervalSpin_);
  LoadFromCategory();
  UpdateControls();
  // LoadFromCategory stores only the number; this call draws the swatch.
  SetColour(colour_);
  return true;
}

void CCategoryDialog::LoadFromCategory() {
  if (!category_) return;
  if (!category_->name.empty()) {
    name_->setText(Q(category_->name));
  } else {
    // A category without a name gets a proposed one, selected so that typing replaces it.
    std::u16string name = LoadString(kStrNewCategory, language_);
    CTaskList::Instance().MakeUniqueName(name);
    name_->setText(Q(name));
    name_->selectAll();
  }
  colour_ = category_->color;
  local_->setChecked(category_->imported == kUserCategory);
  purge_->setChecked(category_->removeOldAfter != 0);
  // The items must exist before an index can be selected. They are appended, so loading twice
  // would list them twice.
  for (int i = 0; i < kPurgeChoices; ++i) purgePeriod_->addItem(Q(LoadString(kStrPurgeDay + i, language_)));
  // Stored 1 to 3 select index 0 to 2; anything else, including 0 for no purging, preselects the
  // last choice.
  purgePeriod_->setCurrentIndex(
      category_->removeOldAfter >= 1 && category_->removeOldAfter <= 3 ? category_->removeOldAfter - 1 : 2);
  import_->setChecked(category_->imported == kFileCategory || category_->imported == kInternetCategory);
  fromFile_->setChecked(category_->imported == kFileCategory);
  if (category_->imported == kFileCategory) path_->setText(Q(category_->location));
  fromInternet_->setChecked(category_->imported == kInternetCategory);
  if (category_->imported == kInternetCategory) {
    address_->setText(Q(category_->location));
    cyclic_->setChecked(category_->updateCyclic);
  }
  interval_.SetMinutes(int(category_->updateInterval / 60));
}

void CCategoryDialog::UpdateControls() {
  // "Import" without a source would be refused by ApplyCategoryForm with -1 and no message, so the
  // file is preselected.
  if (import_->isChecked() && !fromFile_->isChecked() && !fromInternet_->isChecked())
    fromFile_->setChecked(true);
  // A source stays checked while "Local" is chosen, which is why each dependent control also tests
  // import. Disabled controls keep their values, so switching back restores them.
  const bool local = local_->isChecked(), import = import_->isChecked();
  const bool file = fromFile_->isChecked(), net = fromInternet_->isChecked();
  purge_->setEnabled(local);
  purgePeriod_->setEnabled(local && purge_->isChecked());
  fromFile_->setEnabled(import);
  path_->setEnabled(import && file);
  browse_->setEnabled(import && file);
  fromInternet_->setEnabled(import);
  address_->setEnabled(import && net);
  cyclic_->setEnabled(import && net);
  interval_.Enable(import && net && cyclic_->isChecked());
}

void CCategoryDialog::OnNameChanged() {
  const std::u16string text = name_->text().toStdU16String();
  const TaskCategory* same = CTaskList::Instance().FindCategory(text);
  // A name already in the list is accepted only if it belongs to the category being edited;
  // otherwise keeping one's own name would block OK.
  ok_->setEnabled(!text.empty() && (!same || same == category_));
}

void CCategoryDialog::SetColour(uint32_t colour) {
  colour_ = colour;
  // Smaller than the button so that a border remains: 60 by 22 gives a swatch of 50 by 14.
  QImage swatch(colourButton_->size() - QSize(10, 8), QImage::Format_RGB32);
  swatch.fill(ColourOf(colour));
  colourButton_->SetBitmap(swatch);
}

void CCategoryDialog::OnBrowse() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), path_->text(),
                                                    Q(LoadString(kStrCatFileFilter, language_)));
  // A cancelled file dialog returns an empty string; the path typed before then stays.
  if (!file.isEmpty()) path_->setText(file);
}

void CCategoryDialog::OnPickColour() {
  const QColor chosen = QColorDialog::getColor(ColourOf(colour_), this);
  // Cancelling yields an invalid colour, which leaves the current one in place.
  if (chosen.isValid())
    SetColour(uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16);
}

// Copies disabled controls too; ApplyCategoryForm decides by import, file and net which values
// count.
CategoryForm CCategoryDialog::Form() const {
  CategoryForm f;
  f.name = name_->text().toStdU16String();
  f.colour = colour_;
  f.purge = purge_->isChecked();
  f.purgeIndex = purgePeriod_->currentIndex();
  f.import = import_->isChecked();
  f.file = fromFile_->isChecked();
  f.net = fromInternet_->isChecked();
  f.path = path_->text().toStdU16String();
  f.url = address_->text().toStdU16String();
  f.cyclic = cyclic_->isChecked();
  f.intervalMinutes = interval_.GetMinutes();
  return f;
}

void CCategoryDialog::OnOK() {
  if (!category_) return;
  const int message = ApplyCategoryForm(Form(), *category_);
  if (message > 0)
    ModalTracker::Instance().MessageBox(LoadString(message, language_),
                                        LoadString(kStrErrorCaption, language_),
                                        plat::MB_OK | plat::MB_ICONERROR, message);
  // Any refusal, with or without a message, keeps the dialog open with its entries for correction.
  if (message != 0) return;
  done(plat::IDOK);
}

bool CCategoryDialog::WindowProc(ctl::UINT message, ctl::WPARAM wParam, ctl::LPARAM lParam,
                                 ctl::LRESULT* result) {
  // The interval never stays at 00:00: it runs from 00:01 to 23:59.
  if (message == WM_CLOCK_HOUR_CHANGED) {
    const auto direction = static_cast<intptr_t>(lParam);
    *result = 0;
    if (wParam == 0 && direction != 0) {
      // Stepping down onto zero continues at 1439 minutes (23:59), stepping up at 1. The result is
      // 1 when the value was replaced here and 0 otherwise.
      interval_.SetMinutes(direction < 0 ? kMinutesPerDay - 1 : 1);
      *result = 1;
    }
    return true;
  }
  if (message == WM_CLOCK_HOUR_EDITED) {
    // A typed 00:00 has no direction to follow, so it becomes 00:01.
    if (interval_.GetMinutes() == 0) interval_.SetMinutes(1);
    return true;
  }
  return CGradDialog::WindowProc(message, wParam, lParam, result);
}

}  // namespace chronotal
