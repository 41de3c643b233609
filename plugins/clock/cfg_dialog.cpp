/*
 * Builds the configuration dialog and moves settings between the application object and the
 * controls. Each page copies its part of the application's settings in its constructor, fills the
 * controls from that copy and connects most signals afterwards, so that filling them sets nothing
 * off. On OK the frame calls OnOK of both pages, which read the controls into the copies and
 * assign these to the application object, and then ends the dialog. Saving to the host is left to
 * the caller, CChronotalApp::ShowConfigurationDialog. The clock page also rebuilds its example
 * times whenever the template or a switch changes.
 */
#include "plugins/clock/cfg_dialog.h"
#include "platform/message_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/schedule_model.h"
#include "plugins/clock/text_utils.h"
#include "plugins/clock/window_text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/field_arrows.h"
#include "reader/controls/fonts.h"

namespace chronotal {

namespace {

constexpr char16_t kLineEnd[] = u"\r\n";
// The word limit's field never holds less than one word: it becomes this.
constexpr char16_t kSmallestWordLimit[] = u"2";

// Returns the widget with its own type, so a control can be created, numbered and assigned to a
// member in one expression.
template <class W>
W* Id(W* w, int id) {
  ctl::SetCtlId(w, id);
  return w;
}

}  // namespace

// The line for the given moment comes first, then the fixed times. Every line, the last one too,
// ends in CR LF, so splitting the text gives an empty last piece.
std::u16string BuildTimeExamples(Time now, const std::u16string& timeText, const TimeSwitches& switches,
                                 uint16_t language) {
  const std::u16string separator = LoadString(kStrExampleSeparator, language);
  auto line = [&](Time t) {
    const LocalFields f = Local(t);
    return FormatClock(f.hour, f.minute) + separator + ComposeSpokenTime(t, timeText, switches, language) +
           kLineEnd;
  };
  std::u16string text = line(now);
  // The fixed times take their year from the given moment, so a template that speaks the date or
  // weekday gives different words from one year to the next.
  const int year = Local(now).year;
  for (const ExampleTime& e : kExampleTimes)
    text += line(BuildLocalTime(year, e.month, e.day, e.hour, e.minute, 0));
  return text;
}

// ---- The talking clock's page -----------------------------------------------------------

CClockCfgDlg::CClockCfgDlg(CChronotalApp& app, QWidget* parent)
    : QWidget(parent), app_(app), settings_(app.clock) {
  const uint16_t lang = app.language();
  auto t = [lang](int id) { return Q(LoadString(id, lang)); };
  // The string ids of the interval names must be consecutive and in the order of the intervals:
  // the position in this list is also what the settings store.
  for (int i = 0; i < kIntervalCount; ++i) intervalNames_ << Q(LoadString(kStrInterval5 + i, lang));
  auto* layout = new QGridLayout(this);
  tellTime_ = Id(new QCheckBox(t(kStrClockTellTime), this), kIdTellTime);
  layout->addWidget(tellTime_, 0, 0);
  auto* interval = new QHBoxLayout;
  intervalName_ = Id(new QLineEdit(this), kIdIntervalName);
  intervalName_->setReadOnly(true);
  // The field is read-only, so its Up and Down keys are caught in eventFilter, where they step the
  // interval like the arrow buttons.
  intervalName_->installEventFilter(this);
  // The up-down arrows inside the field whose name they step.
  auto* arrows = new QWidget(this);
  auto* arrowsLayout = new QVBoxLayout(arrows);
  arrowsLayout->setContentsMargins(0, 0, 0, 0);
  arrowsLayout->setSpacing(0);
  up_ = new QToolButton(arrows);
  down_ = new QToolButton(arrows);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setFixedWidth(16);
    b->setMinimumHeight(6);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Clicking an arrow must not take the keyboard focus away from the field it steps.
    b->setFocusPolicy(Qt::NoFocus);
    arrowsLayout->addWidget(b);
  }
  arrows->setFixedSize(16, 22);
  // The pair of arrows has a single control id, which the up button carries.
  ctl::SetCtlId(up_, kIdIntervalArrows);
  interval->addWidget(intervalName_, 1);
  layout->addLayout(interval, 0, 1);
  ctl::PutArrowsInside(intervalName_, arrows);
  layout->addWidget(new QLabel(t(kStrClockTelling), this), 1, 0);
  template_ = Id(new QLineEdit(this), kIdTemplate);
  layout->addWidget(template_, 1, 1);
  auto* defaultButton = Id(new QPushButton(t(kStrClockDefault), this), kIdDefaultTemplate);
  layout->addWidget(defaultButton, 1, 2);
  auto* help = Id(new QPlainTextEdit(this), kIdTemplateHelp);
  help->setReadOnly(true);
  help->setPlainText(
      Q(LoadString(kStrTemplateHelp, lang)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  help->setFixedHeight(150);
  layout->addWidget(help, 2, 0, 1, 3);
  auto* switches = new QHBoxLayout;
  hours12_ = Id(new QRadioButton(t(kStrClock12Hours), this), kIdHours12);
  hours24_ = Id(new QRadioButton(t(kStrClock24Hours), this), kIdHours24);
  descriptive_ = Id(new QCheckBox(t(kStrClockDescriptive), this), kIdDescriptive);
  useMinutes_ = Id(new QCheckBox(t(kStrClockUseMinutes), this), kIdUseMinutes);
  auto* hourBox = new QVBoxLayout;
  hourBox->addWidget(hours12_);
  hourBox->addWidget(hours24_);
  auto* wordBox = new QVBoxLayout;
  wordBox->addWidget(descriptive_);
  wordBox->addWidget(useMinutes_);
  switches->addLayout(hourBox);
  switches->addLayout(wordBox);
  switches->addStretch();
  layout->addLayout(switches, 3, 0, 1, 3);
  layout->addWidget(new QLabel(t(kStrClockExamples), this), 4, 0);
  examples_ = Id(new QPlainTextEdit(this), kIdExamples);
  examples_->setReadOnly(true);
  // A template of the user's longer than the box is wide goes on in the
  // next line rather than out of sight.
  examples_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(examples_, 5, 0, 1, 3);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(5, 1);

  tellTime_->setChecked(settings_.tellTime);
  // everyMinutes holds an index into the interval names, not a number of minutes. A stored index
  // outside the list falls back to the default one.
  position_ = settings_.everyMinutes >= 0 && settings_.everyMinutes < kIntervalCount ? settings_.everyMinutes
                                                                                     : kDefaultIntervalIndex;
  intervalName_->setText(intervalNames_[position_]);
  template_->setText(Q(settings_.timeText));
  hours12_->setChecked(settings_.hours12);
  hours24_->setChecked(!settings_.hours12);
  descriptive_->setChecked(settings_.descriptive);
  useMinutes_->setChecked(settings_.useMinutes);

  // clicked answers the user's action and not setChecked, so code that sets these buttons must
  // call UpdatePreview itself.
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{tellTime_, hours12_, hours24_, descriptive_, useMinutes_})
    connect(b, &QAbstractButton::clicked, this, [this] { UpdatePreview(); });
  connect(template_, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
  // Changing the template's text emits textChanged, which refreshes the preview; the button needs
  // no call of its own.
  connect(defaultButton, &QPushButton::clicked, this,
          [this] { template_->setText(Q(CurrentSpokenLanguage().defaultTemplate)); });
  connect(up_, &QToolButton::clicked, this, [this] { OnIntervalStep(1); });
  connect(down_, &QToolButton::clicked, this, [this] { OnIntervalStep(-1); });
  // The first call also sets which controls are enabled, since the handlers above have not run
  // yet.
  UpdatePreview();
  FitExamples();
}

// Tries all eight combinations of the three switches, with five lines each, and takes the widest
// line in the box's present font. It measures the language's default template and not the user's,
// so typing a long template does not widen the dialog.
void CClockCfgDlg::FitExamples() {
  const QFontMetrics metrics(examples_->font());
  // One moment serves all eight combinations, so that their widths are compared for the same time.
  const Time now = Now();
  int widest = 0;
  for (const bool hours12 : {true, false})
    for (const bool descriptive : {true, false})
      for (const bool useMinutes : {true, false}) {
        const TimeSwitches s{hours12, descriptive, useMinutes};
        const QString text =
            Q(BuildTimeExamples(now, CurrentSpokenLanguage().defaultTemplate, s, app_.language()));
        // The empty piece after the last CR LF has no width and does not affect the maximum.
        for (const QString& line : text.split(QStringLiteral("\r\n")))
          widest = std::max(widest, metrics.horizontalAdvance(line));
      }
  // Besides the text: the document's margins, the frame, and room for the
  // vertical scroll bar should the lines outgrow the box's height.
  const int around = 2 * int(examples_->document()->documentMargin()) + 2 * examples_->frameWidth() +
                     examples_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, examples_);
  examples_->setMinimumWidth(widest + around);
}

// A new font changes the measured widths. The font can change while the constructor is still
// running, before the examples' box exists; the pointer starts as null for this test.
void CClockCfgDlg::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange && examples_) FitExamples();
}

// The position stops at both ends and does not wrap: a step down from 0 stays at 0. Only the
// position and the shown name change here; the settings copy gets the index in OnOK.
void CClockCfgDlg::OnIntervalStep(int delta) {
  position_ = std::clamp(position_ + delta, 0, kIntervalCount - 1);
  intervalName_->setText(intervalNames_[position_]);
}

bool CClockCfgDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == intervalName_ && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      OnIntervalStep(key == Qt::Key_Up ? 1 : -1);
      // The key is used up here, so neither the field nor its parents act on it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// Reads the switches straight from the controls, and of the settings copy it updates the template
// alone; the rest waits for OnOK. Turning off the descriptive words disables the minutes box but
// leaves its check mark, so the choice is still there when they are turned on again.
void CClockCfgDlg::UpdatePreview() {
  settings_.timeText = template_->text().toStdU16String();
  const bool tell = tellTime_->isChecked(), descriptive = descriptive_->isChecked();
  intervalName_->setEnabled(tell);
  up_->setEnabled(tell);
  down_->setEnabled(tell);
  useMinutes_->setEnabled(descriptive);
  const TimeSwitches s{hours12_->isChecked(), descriptive, useMinutes_->isChecked()};
  // The examples come with CR LF, while the text box is given a plain line feed for each line.
  examples_->setPlainText(Q(BuildTimeExamples(Now(), settings_.timeText, s, app_.language()))
                              .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Replaces the application's clock settings with the whole copy taken when the page was built,
// including fields that have no control here. Nothing is written to the host and no timer is armed
// at this point.
void CClockCfgDlg::OnOK() {
  settings_.everyMinutes = std::min(position_ & 0xFFFF, kIntervalCount - 1);
  settings_.tellTime = tellTime_->isChecked();
  settings_.hours12 = hours12_->isChecked();
  settings_.descriptive = descriptive_->isChecked();
  settings_.useMinutes = useMinutes_->isChecked();
  settings_.timeText = template_->text().toStdU16String();
  app_.clock = settings_;
}

// ---- The reminder's page -------------------------------------------------------------------

CReminderCfgDlg::CReminderCfgDlg(CChronotalApp& app, QWidget* parent)
    : QWidget(parent), app_(app), settings_(app.reminders) {
  const uint16_t lang = app.language();
  auto t = [lang](int id) { return Q(LoadString(id, lang)); };
  auto* layout = new QVBoxLayout(this);
  auto* announcement = new QGroupBox(t(kStrRemAnnouncement), this);
  auto* a = new QGridLayout(announcement);
  a->addWidget(new QLabel(t(kStrRemFormat), announcement), 0, 0);
  format_ = Id(new QLineEdit(announcement), kIdRemindFormat);
  a->addWidget(format_, 0, 1);
  auto* defaultButton = Id(new QPushButton(t(kStrRemDefault), announcement), kIdDefaultFormat);
  a->addWidget(defaultButton, 0, 2);
  a->addWidget(new QLabel(t(kStrRemPropose), announcement), 1, 0);
  snooze_ = Id(new QComboBox(announcement), kIdSnooze);
  a->addWidget(snooze_, 1, 1, 1, 2);
  a->setColumnStretch(1, 1);
  layout->addWidget(announcement);

  auto* clipboard = new QGroupBox(t(kStrRemClipboard), this);
  auto* c = new QGridLayout(clipboard);
  monitor_ = Id(new QCheckBox(t(kStrRemEnable), clipboard), kIdMonitor);
  c->addWidget(monitor_, 0, 0, 1, 3);
  c->addWidget(new QLabel(t(kStrRemIgnore), clipboard), 1, 0);
  wordLimit_ = Id(new QLineEdit(clipboard), kIdWordLimit);
  // The validator limits what can be typed to whole numbers up to 99999, but it accepts 0; the
  // textChanged handler below deals with that.
  wordLimit_->setValidator(new QIntValidator(0, 99999, wordLimit_));
  wordLimit_->setFixedWidth(60);
  c->addWidget(wordLimit_, 1, 1);
  c->addWidget(new QLabel(t(kStrRemWords), clipboard), 1, 2);
  inCategory_ = Id(new QCheckBox(t(kStrRemInCategory), clipboard), kIdInCategory);
  c->addWidget(inCategory_, 2, 0, 1, 3);
  category_ = Id(new QComboBox(clipboard), kIdCategory);
  c->addWidget(category_, 3, 0, 1, 3);
  ask_ = Id(new QRadioButton(t(kStrRemAsk), clipboard), kIdAsk);
  automatic_ = Id(new QRadioButton(t(kStrRemAutomatic), clipboard), kIdAutomatic);
  c->addWidget(ask_, 4, 0, 1, 3);
  c->addWidget(automatic_, 5, 0, 1, 3);
  c->setColumnStretch(2, 1);
  layout->addWidget(clipboard);
  layout->addStretch();

  format_->setText(Q(settings_.remindFormat));
  // The entries follow the order of kSnoozeMinutes, because the setting stores the chosen index
  // and not the minutes. The table's minutes are turned into seconds for the formatter.
  for (int minutes : kSnoozeMinutes) snooze_->addItem(Q(FormatSnoozeDuration(int64_t(minutes) * 60, lang)));
  snooze_->setCurrentIndex(settings_.remindAfterMin >= 0 && settings_.remindAfterMin < kSnoozeCount
                               ? settings_.remindAfterMin
                               : 0);
  monitor_->setChecked(settings_.remindCbmonON);
  // The list keeps its entries in alphabetical order.
  QStringList names;
  // Imported categories are left out, so a clipboard task cannot be directed to one from this
  // list.
  for (const auto& cat : CTaskList::Instance().categories())
    if (cat->imported == kUserCategory) names << Q(cat->name);
  names.sort();
  category_->addItems(names);
  // If the stored category has been renamed or removed, the first entry is selected instead.
  const int selected = category_->findText(Q(settings_.userCategory));
  category_->setCurrentIndex(selected >= 0 ? selected : 0);
  inCategory_->setChecked(settings_.inUserCategory);
  // Mode 1 asks before adding a task and mode 2 adds it at once. With another stored value both
  // buttons stay clear, and ReadControls then keeps that value.
  ask_->setChecked(settings_.remindCbmonMode == 1);
  automatic_->setChecked(settings_.remindCbmonMode == 2);
  wordLimit_->setText(QString::number(settings_.remindCbmonIW));

  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{monitor_, inCategory_, ask_, automatic_})
    connect(b, &QAbstractButton::clicked, this, [this] { UpdateControls(); });
  // Typing 0 turns the field into 2. The setText emits textChanged again, but the nested call sees
  // a positive number and stops there.
  connect(wordLimit_, &QLineEdit::textChanged, this, [this] {
    if (TextToInt(wordLimit_->text().toStdU16String()) <= 0) wordLimit_->setText(Q(kSmallestWordLimit));
  });
  connect(defaultButton, &QPushButton::clicked, this,
          [this] { format_->setText(Q(LoadString(kStrAlarmFormat, app_.language()))); });
  UpdateControls();
}

// The category list needs both the monitor and its own check box. Disabled controls keep their
// values, and ReadControls still reads them.
void CReminderCfgDlg::UpdateControls() {
  const bool on = monitor_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{wordLimit_, ask_, automatic_, inCategory_})
    w->setEnabled(on);
  category_->setEnabled(on && inCategory_->isChecked());
}

// Fills the settings copy without touching the application object, which OnOK does as a second
// step.
void CReminderCfgDlg::ReadControls() {
  settings_.remindFormat = format_->text().toStdU16String();
  settings_.remindAfterMin = snooze_->currentIndex();
  settings_.remindCbmonON = monitor_->isChecked();
  if (ask_->isChecked())
    settings_.remindCbmonMode = 1;
  else if (automatic_->isChecked())
    settings_.remindCbmonMode = 2;
  settings_.remindCbmonIW = TextToInt(wordLimit_->text().toStdU16String());
  settings_.inUserCategory = inCategory_->isChecked();
  // With the box unchecked the earlier category name stays in the settings, so it can be offered
  // again later.
  if (inCategory_->isChecked()) settings_.userCategory = category_->currentText().toStdU16String();
}

void CReminderCfgDlg::OnOK() {
  ReadControls();
  app_.reminders = settings_;
}

// ---- The frame ----------------------------------------------------------------------------------

CCfgDlg::CCfgDlg(CChronotalApp& app, int page, QWidget* parent)
    : CGradDialog(DialogIdForLanguage(kDialogConfiguration, app.language()), parent), initialPage_(page) {
  const uint16_t lang = app.language();
  setWindowTitle(Q(LoadString(kStrCfgCaption, lang)));
  setFont(ctl::MessageFont());
  auto* layout = new QVBoxLayout(this);
  tabs_ = Id(new QTabWidget(this), kIdTabs);
  clock_ = new CClockCfgDlg(app, tabs_);
  reminder_ = new CReminderCfgDlg(app, tabs_);
  tabs_->addTab(clock_, Q(LoadString(kStrTalkingClockTab, lang)));
  tabs_->addTab(reminder_, Q(LoadString(kStrReminderTab, lang)));
  layout->addWidget(tabs_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = Id(new QPushButton(Q(LoadString(kStrOk, lang)), this), plat::IDOK);
  ok->setDefault(true);
  auto* cancel = Id(new QPushButton(Q(LoadString(kStrCancel, lang)), this), plat::IDCANCEL);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  // Cancel leaves the application's settings alone, since the pages have changed nothing but their
  // own copies.
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  resize(640, 540);
}

// Page 1 is the reminder's; any other number opens the talking clock's page.
bool CCfgDlg::OnInitDialog() {
  CGradDialog::OnInitDialog();
  tabs_->setCurrentIndex(initialPage_ == 1 ? 1 : 0);
  return true;
}

// Both pages are stored, even one the user never opened. This has to come before done, so that the
// application object holds the new settings when the modal call returns to the code that saves
// them.
void CCfgDlg::OnOK() {
  clock_->OnOK();
  reminder_->OnOK();
  done(plat::IDOK);
}

}  // namespace chronotal
