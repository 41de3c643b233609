/*
 * Builds the speak-to-file settings window from an optional name field and two tab pages, and
 * passes values between its controls and a form object. OnInitDialog initialises the form, takes
 * one set of page values from it and gives that set to Show on both pages. PressOK runs the other
 * way: each page's Collect writes its own fields into one shared struct, which goes to the form,
 * and the form's answer ends the dialog. The pages exist only after OnInitDialog, so PressOK must
 * not run before it. Radio groups are arrays whose index is the stored value, with -1 for no
 * choice.
 */
#include "reader/windows/dialogs/tofile_settings_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "reader/controls/image_slider.h"
#include "reader/controls/tt_combo.h"
#include "reader/core/language.h"
#include "reader/core/prompter.h"
#include "reader/speech/engines/voice_engine.h"
#include "reader/speech/tofile/tofile_strings.h"
#include "reader/speech/voices/voice_info.h"
#include "reader/windows/dialogs/dialog_strings.h"
#include "reader/windows/qt/qt_text.h"

using namespace tofile;

namespace {

// Labels of the dialog and its pages.
constexpr int kStrSettingsWindow = 660, kStrFileName = 661, kStrFormat = 662, kStrMp3 = 663, kStrOgg = 664,
              kStrWav = 665, kStrQuality = 666, kStrHigh = 667, kStrMedium = 668, kStrLow = 669,
              kStrDivision = 670, kStrOneFile = 671, kStrByParagraph = 672, kStrEveryMinutes = 673,
              kStrSaveInto = 674, kStrBrowse = 675, kStrReadFileName = 676, kStrAddITunes = 677,
              kStrSubfolder = 678, kStrOverwrite = 679, kStrRemoveDone = 680, kStrReaderVoice = 681,
              kStrOwnVoice = 682, kStrVolume = 683, kStrSpeed = 684, kStrApplyToAll = 685, kStrKeep = 686,
              kStrTabOutput = 570, kStrTabVoice = 571, kStrChooseFolder = 602, kStrVoiceLabel = 477,
              kStrPauseLabel = 633, kStrPauseMinimal = 634, kStrDictLabel = 637, kStrDictModeRadozo = 638,
              kStrDictModeExact = 639;
// Ranges of the controls.
constexpr int kMinutesMin = 1, kMinutesMax = 1000;

// The parent owns the button; the group only ties it to its siblings so that one choice excludes
// the others. Taking any QLayout lets a button sit in a nested row and still belong to the same
// group.
QRadioButton* Radio(QWidget* parent, int id, QButtonGroup* group, QLayout* layout) {
  auto* button = new QRadioButton(S(id), parent);
  group->addButton(button);
  layout->addWidget(button);
  return button;
}

// The radio button of `value` checked, none when it is out of range.
void CheckValue(QRadioButton* const* buttons, int count, int value) {
  // An exclusive group refuses to clear its checked button, so exclusivity is lifted while the
  // states are set. Without this, a value such as -1 would leave the earlier choice checked. The
  // buttons must already be in a group.
  QButtonGroup* group = buttons[0]->group();
  group->setExclusive(false);
  for (int i = 0; i < count; ++i) buttons[i]->setChecked(i == value);
  group->setExclusive(true);
}

// The inverse of CheckValue for values in range. A stored 7 in a group of three checks nothing and
// is therefore read back as -1, not 7.
int CheckedValue(QRadioButton* const* buttons, int count) {
  for (int i = 0; i < count; ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

}  // namespace

// ---- Page 1: output and file options ----------------------------------------

CTaskMonitorSettings1Dlg::CTaskMonitorSettings1Dlg(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout();
  // Adds a titled box to the side-by-side row and returns it with its inner layout, since Radio
  // needs the box as parent and the layout for placement.
  auto group = [&](int title) {
    auto* box = new QGroupBox(S(title), this);
    auto* inner = new QVBoxLayout(box);
    groups->addWidget(box);
    return std::make_pair(box, inner);
  };
  auto [typeBox, typeLayout] = group(kStrFormat);
  auto* typeGroup = new QButtonGroup(this);
  // The array positions are the values that Show and Collect exchange with the form, and
  // UpdateEnabled relies on index 2 being WAV. Reordering the buttons changes what stored settings
  // mean.
  type[0] = Radio(typeBox, kStrMp3, typeGroup, typeLayout);
  type[1] = Radio(typeBox, kStrOgg, typeGroup, typeLayout);
  type[2] = Radio(typeBox, kStrWav, typeGroup, typeLayout);
  auto [qualityBox, qualityLayout] = group(kStrQuality);
  auto* qualityGroup = new QButtonGroup(this);
  quality[0] = Radio(qualityBox, kStrHigh, qualityGroup, qualityLayout);
  quality[1] = Radio(qualityBox, kStrMedium, qualityGroup, qualityLayout);
  quality[2] = Radio(qualityBox, kStrLow, qualityGroup, qualityLayout);
  layout->addLayout(groups);

  auto* divisionBox = new QGroupBox(S(kStrDivision), this);
  auto* divisionLayout = new QVBoxLayout(divisionBox);
  auto* divisionGroup = new QButtonGroup(this);
  division[0] = Radio(divisionBox, kStrOneFile, divisionGroup, divisionLayout);
  division[1] = Radio(divisionBox, kStrByParagraph, divisionGroup, divisionLayout);
  auto* minutesRow = new QHBoxLayout();
  // This choice shares a row with its minutes box but stays in divisionGroup, so it still excludes
  // the other two.
  division[2] = Radio(divisionBox, kStrEveryMinutes, divisionGroup, minutesRow);
  minutes = new QSpinBox(divisionBox);
  minutes->setRange(kMinutesMin, kMinutesMax);
  minutesRow->addWidget(minutes);
  minutesRow->addStretch();
  divisionLayout->addLayout(minutesRow);
  layout->addWidget(divisionBox);

  layout->addWidget(new QLabel(S(kStrSaveInto), this));
  auto* folderRow = new QHBoxLayout();
  folder = new QLineEdit(this);
  browse = new QPushButton(S(kStrBrowse), this);
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(browse);
  layout->addLayout(folderRow);
  readFilename = new QCheckBox(S(kStrReadFileName), this);
  addITunes = new QCheckBox(S(kStrAddITunes), this);
  createSubdir = new QCheckBox(S(kStrSubfolder), this);
  overwrite = new QCheckBox(S(kStrOverwrite), this);
  removeAfterDone = new QCheckBox(S(kStrRemoveDone), this);
  for (QCheckBox* box : {readFilename, addITunes, createSubdir, overwrite, removeAfterDone})
    layout->addWidget(box);
  layout->addStretch();

  // Connected last because UpdateEnabled reads the format and division buttons and the minutes
  // box, which must all exist by then. A switch toggles two buttons and so runs it twice, which is
  // harmless as it recalculates everything from the current state.
  for (QRadioButton* b : type) connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  for (QRadioButton* b : division) connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(this, S(kStrChooseFolder), folder->text());
    // A cancelled chooser returns an empty string and leaves the folder alone. Otherwise the path
    // gets exactly one closing slash: "C:/Out" becomes "C:/Out/", while "C:/" stays as it is.
    if (!chosen.isEmpty()) folder->setText(chosen.endsWith('/') ? chosen : chosen + '/');
  });
}

void CTaskMonitorSettings1Dlg::Show(const SettingsPageValues& v, bool itunesAvailable) {
  CheckValue(type, 3, v.type);
  CheckValue(quality, 3, v.quality);
  CheckValue(division, 3, v.divMode);
  // The minutes are stored as text. Text that is not a number converts to 0, and the spin box then
  // clamps it to its range: "abc" shows 1 and "5000" shows 1000.
  minutes->setValue(v.divTime.empty() ? kMinutesMin : QString::fromStdU16String(v.divTime).toInt());
  folder->setText(QString::fromStdU16String(v.destDir));
  readFilename->setChecked(v.readFilename);
  addITunes->setChecked(v.addITunes);
  // Only the enabled state depends on iTunes being available. The check mark still shows the
  // stored choice, so Collect returns that choice unchanged.
  addITunes->setEnabled(itunesAvailable);
  createSubdir->setChecked(v.createSubdir);
  overwrite->setChecked(v.overwrite);
  removeAfterDone->setChecked(v.removeAfterDone);
  // Needed even though the toggles call it: if no button changes state, no signal arrives and the
  // enabled states would not be set.
  UpdateEnabled();
}

// Quality applies only to the compressed formats, and the minutes only to division by time.
void CTaskMonitorSettings1Dlg::UpdateEnabled() {
  const bool wav = type[2]->isChecked();
  for (QRadioButton* b : quality) b->setEnabled(!wav);
  minutes->setEnabled(division[2]->isChecked());
}

// Disabled controls are read too, so the quality chosen before switching to WAV and the minutes of
// an unused division mode are kept.
void CTaskMonitorSettings1Dlg::Collect(SettingsPageValues& v) const {
  v.type = CheckedValue(type, 3);
  v.quality = CheckedValue(quality, 3);
  v.divMode = CheckedValue(division, 3);
  v.divTime = QString::number(minutes->value()).toStdU16String();
  v.destDir = folder->text().toStdU16String();
  v.readFilename = readFilename->isChecked();
  v.addITunes = addITunes->isChecked();
  v.createSubdir = createSubdir->isChecked();
  v.overwrite = overwrite->isChecked();
  v.removeAfterDone = removeAfterDone->isChecked();
}

// ---- Page 2: voice options --------------------------------------------------

CTaskMonitorSettings2Dlg::CTaskMonitorSettings2Dlg(QWidget* parent, CVoiceSource* voices)
    : QWidget(parent), voices_(voices) {
  auto* layout = new QVBoxLayout(this);
  auto* sourceGroup = new QButtonGroup(this);
  readerVoice = Radio(this, kStrReaderVoice, sourceGroup, layout);
  ownVoice = Radio(this, kStrOwnVoice, sourceGroup, layout);
  auto* grid = new QGridLayout();
  // The left margin sets these controls in beneath the own-voice button that enables them.
  grid->setContentsMargins(22, 0, 0, 0);
  voice = new CTTComboBox(this);
  volume = new QSlider(Qt::Horizontal, this);
  volume->setRange(0, kVolumeMax);
  speed = new CClodSliderCtrl(this);
  speed->m_bDetent = true;
  speed->SetRange(kSpeedMin, kSpeedMax);
  speed->UpdateDetent();
  speed->setMinimumSize(200, 24);
  const int labelIds[3] = {kStrVoiceLabel, kStrVolume, kStrSpeed};
  QWidget* controls[3] = {voice, volume, speed};
  // The row number links a label text, its control and the labels entry that UpdateEnabled greys.
  for (int row = 0; row < 3; ++row) {
    labels[row] = new QLabel(S(labelIds[row]), this);
    grid->addWidget(labels[row], row, 0);
    grid->addWidget(controls[row], row, 1);
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* boxes = new QHBoxLayout();
  boxes->setContentsMargins(22, 0, 0, 0);
  auto* pauseBox = new QGroupBox(S(kStrPauseLabel), this);
  auto* pauseLayout = new QVBoxLayout(pauseBox);
  auto* pauseGroup = new QButtonGroup(this);
  // Relies on the three pause texts having consecutive ids, 634 to 636. The same i is the
  // silentMode value that Collect returns.
  for (int i = 0; i < 3; ++i) pause[i] = Radio(pauseBox, kStrPauseMinimal + i, pauseGroup, pauseLayout);
  auto* dictBox = new QGroupBox(S(kStrDictLabel), this);
  auto* dictLayout = new QVBoxLayout(dictBox);
  auto* dictGroup = new QButtonGroup(this);
  dictRadozo = Radio(dictBox, kStrDictModeRadozo, dictGroup, dictLayout);
  dictExact = Radio(dictBox, kStrDictModeExact, dictGroup, dictLayout);
  boxes->addWidget(pauseBox);
  boxes->addWidget(dictBox, 1);
  layout->addLayout(boxes);
  layout->addStretch();
  for (QRadioButton* b : {readerVoice, ownVoice})
    connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
}

void CTaskMonitorSettings2Dlg::Show(const SettingsPageValues& v) {
  (v.ownVoiceSettings ? ownVoice : readerVoice)->setChecked(true);
  volume->setValue(v.volume);
  speed->SetValue(v.speed);
  CheckValue(pause, 3, v.silentMode);
  QRadioButton* dict[2] = {dictRadozo, dictExact};
  // The mode is stored as a string, so it is mapped to a button index first. An unrecognised mode
  // gives -1 and leaves both buttons clear.
  CheckValue(dict, 2, v.dictMode == kDictModeRadozo ? 0 : v.dictMode == kDictModeExact ? 1 : -1);
  // The list must be filled before UpdateEnabled, which checks whether it has any entries.
  FillVoices(v.voice);
  UpdateEnabled();
}

// Rebuilds the list from scratch. `selected` is a voice index, not a position in the list.
void CTaskMonitorSettings2Dlg::FillVoices(int selected) {
  voice->ResetContentWithTips();
  const std::vector<int> order = OrderedVoiceList(voices_);
  for (int index : order) {
    CVoiceDescription d;
    if (!GetVoiceDescription(voices_, index, &d)) continue;
    const int item = voice->AddStringWithTip(d.name.c_str(), d.description.c_str());
    if (item < 0) continue;
    // Positions and voice indexes differ because the list is ordered and voices without a
    // description are skipped. With the order 4, 1, 3 and no description for 1, items 0 and 1
    // would hold voices 4 and 3. The index is stored with the item so that Collect can return it.
    voice->setItemData(item, index);
    if (index == selected) voice->SetCurSelTracked(item);
  }
}

void CTaskMonitorSettings2Dlg::UpdateEnabled() {
  const bool own = ownVoice->isChecked();
  // The combo box needs both the own-voice choice and at least one entry; the other controls
  // follow the choice alone.
  voice->setEnabled(own && voice->count() > 0);
  for (QWidget* w : std::initializer_list<QWidget*>{volume, speed, pause[0], pause[1], pause[2], dictRadozo,
                                                    dictExact, labels[0], labels[1], labels[2]})
    w->setEnabled(own);
}

void CTaskMonitorSettings2Dlg::Collect(SettingsPageValues& v) const {
  v.volume = volume->value();
  v.speed = speed->GetValue();
  v.ownVoiceSettings = !readerVoice->isChecked();
  // Returns the voice index stored by FillVoices, or -1 when nothing is selected. It is reported
  // even while the reader's voice is chosen.
  v.voice = voice->currentIndex() >= 0 ? voice->currentData().toInt() : -1;
  v.silentMode = CheckedValue(pause, 3);
  v.dictMode = dictRadozo->isChecked() ? kDictModeRadozo : dictExact->isChecked() ? kDictModeExact : u"";
}

// ---- The dialog --------------------------------------------------------------

CTaskMonitorSettingsDlg::CTaskMonitorSettingsDlg(CSpeakToFileSettingsForm& form, CVoiceSource* voices,
                                                 QWidget* parent)
    : CGradDialog(kDlgSettings, parent), form_(form), voices_(voices) {
  // A general title, replaced in OnInitDialog when the form has a name. The form is held by
  // reference and must outlive the dialog.
  setWindowTitle(S(kStrSettingsWindow));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  auto* nameRow = new QHBoxLayout();
  nameLabel_ = new QLabel(S(kStrFileName), this);
  name_ = new QLineEdit(this);
  nameRow->addWidget(nameLabel_);
  nameRow->addWidget(name_, 1);
  layout->addLayout(nameRow);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_, 1);
  applyToAll_ = new QCheckBox(S(kStrApplyToAll), this);
  layout->addWidget(applyToAll_);
  auto* buttons = new QHBoxLayout();
  ok_ = new QPushButton(S(kStrDlgOk), this);
  keep_ = new QPushButton(S(kStrKeep), this);
  cancel_ = new QPushButton(S(kStrDlgCancel), this);
  ok_->setDefault(true);
  buttons->addStretch();
  for (QPushButton* b : {ok_, keep_, cancel_}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { PressOK(); });
  connect(keep_, &QPushButton::clicked, this, [this] { PressKeep(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  // textEdited is raised by the user's typing but not by setText, so filling in the name in
  // OnInitDialog does not count as an edit.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { OnNameEdited(t); });
}

bool CTaskMonitorSettingsDlg::OnInitDialog() {
  if (!CGradDialog::OnInitDialog()) return false;
  // Must come before the form is queried, as everything below is set from its state.
  form_.Init();
  if (!form_.Name().empty())
    setWindowTitle(QString::fromStdU16String(FillIn(LoadLanguageString(kStrSettingsTitle), form_.Name())));
  // Hidden controls take no room: the layout closes up behind them.
  applyToAll_->setVisible(form_.showApplyToAll);
  // Starts clear each time, so applying the settings to everything has to be chosen anew.
  applyToAll_->setChecked(false);
  nameLabel_->setVisible(form_.ShowsNameEdit());
  name_->setVisible(form_.ShowsNameEdit());
  if (form_.ShowsNameEdit()) {
    name_->setText(QString::fromStdU16String(form_.Name()));
    name_->selectAll();
    name_->setFocus();
  }
  keep_->setVisible(!form_.DefaultsMode());
  const SettingsPageValues values = form_.PageValues();
  // The pages are created and added as tabs here, so this is meant to run once per dialog.
  page1_ = new CTaskMonitorSettings1Dlg(tabs_);
  page1_->Show(values, form_.ITunesEnabled());
  page2_ = new CTaskMonitorSettings2Dlg(tabs_, voices_);
  page2_->Show(values);
  tabs_->addTab(page1_, S(kStrTabOutput));
  tabs_->addTab(page2_, S(kStrTabVoice));
  tabs_->setCurrentIndex(0);
  ok_->setEnabled(form_.OkEnabled());
  // Comes last so that the size reflects the hidden rows and the finished pages.
  adjustSize();
  return true;
}

// Lets the form check each edit. When EditName returns true, `value` holds the corrected text to
// be shown instead.
void CTaskMonitorSettingsDlg::OnNameEdited(const QString& text) {
  if (correcting_) return;
  std::u16string value = text.toStdU16String();
  if (form_.EditName(value)) {
    // Put the corrected text back without it counting as a new edit.
    correcting_ = true;
    // Read before setText, which moves the cursor to the end. Stepping back one place suits a
    // single rejected character: if typing one between "a" and "b" puts the cursor at 2 and the
    // form drops it, the cursor returns to 1. The max keeps it from going below 0.
    const int cursor = name_->cursorPosition();
    name_->setText(QString::fromStdU16String(value));
    name_->setCursorPosition(std::max(0, cursor - 1));
    correcting_ = false;
  }
  ok_->setEnabled(form_.OkEnabled());
}

void CTaskMonitorSettingsDlg::PressOK() {
  // OnOK also leads here without a click on the button, so the disabled state has to be checked
  // again.
  if (!ok_->isEnabled()) return;
  SettingsPageValues values;
  page1_->Collect(values);
  page2_->Collect(values);
  // The apply-to-all box counts only when the form offers it, so a hidden box cannot take effect.
  EndDialog(form_.Ok(values, form_.showApplyToAll && applyToAll_->isChecked()));
}

// Ends the dialog without collecting the pages, so changes made on them are not passed to the
// form. The button is hidden in defaults mode, but this method is public and so checks the mode
// itself.
void CTaskMonitorSettingsDlg::PressKeep() {
  if (form_.DefaultsMode()) return;
  EndDialog(form_.Keep(form_.showApplyToAll && applyToAll_->isChecked()));
}
