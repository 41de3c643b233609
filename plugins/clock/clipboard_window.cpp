/*
 * Carries a copied text from the Qt clipboard to the monitor's logic and a proposal from that
 * logic to a modal dialog and back. While joined, each clipboard change is read and given to the
 * monitor; if it asks for analysis, a queued call runs that once control is back in the event
 * loop. During analysis the monitor may call askUser, which fills a dialog on the stack, runs it
 * and returns its answer. The dialog_ pointer is the shared state: it tells that a proposal is on
 * screen and lets leaving the chain close it.
 */
#include "plugins/clock/clipboard_window.h"
#include "platform/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMimeData>
#include <QPushButton>

#include "plugins/clock/chronotal_app.h"
#include "plugins/clock/clock_texts.h"
#include "plugins/clock/clock_time.h"
#include "plugins/clock/modal.h"
#include "plugins/clock/window_text.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"

namespace chronotal {

CCbmonNewTaskDlg::CCbmonNewTaskDlg(uint16_t language, QWidget* parent)
    : CGradDialog(DialogIdForLanguage(kDialogClipboardTask, language), parent) {
  auto t = [language](int id) { return Q(LoadString(id, language)); };
  setWindowTitle(t(kStrCbCaption));
  setFont(ctl::MessageFont());
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(t(kStrCbRemind), this), 0, 0);
  combo_ = new QComboBox(this);
  combo_->setEditable(true);
  combo_->setMinimumWidth(300);
  ctl::SetCtlId(combo_, kIdProposals);
  layout->addWidget(combo_, 0, 1, 1, 2);
  layout->addWidget(new QLabel(t(kStrCbOnTime), this), 1, 0);
  auto* time = new QHBoxLayout;
  edit_ = new CHourEdit(this);
  edit_->setFixedWidth(56);
  ctl::SetCtlId(edit_, kIdProposalHour);
  spin_ = new CHourSpinButton(this);
  ctl::SetCtlId(spin_, kIdProposalSpin);
  time->addWidget(edit_);
  time->addWidget(spin_);
  time->addStretch();
  layout->addLayout(time, 1, 1);
  layout->addWidget(new QLabel(t(kStrCbOnDate), this), 2, 0);
  date_ = new QDateEdit(this);
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  ctl::SetCtlId(date_, kIdProposalDate);
  layout->addWidget(date_, 2, 1, Qt::AlignLeft);
  autoAdd_ = new QCheckBox(t(kStrCbAutoAdd), this);
  ctl::SetCtlId(autoAdd_, kIdAutoAdd);
  layout->addWidget(autoAdd_, 3, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(t(kStrOk), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(t(kStrCancel), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 4, 0, 1, 3);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

// Keeps only the day of now, because the hour comes from minutes. Call it before the dialog runs:
// OnInitDialog copies both values into the controls.
void CCbmonNewTaskDlg::SetProposal(int minutes, Time now) {
  minutesOfDay_ = minutes;
  day_ = MidnightOf(now);
}

bool CCbmonNewTaskDlg::OnInitDialog() {
  CGradDialog::OnInitDialog();
  hour_.Attach(edit_, spin_);
  for (const std::u16string& p : proposals) combo_->addItem(QString::fromStdU16String(p));
  // Index -1 leaves no entry chosen. With three proposals, a selected index of 3 gives -1 and an
  // empty edit field for the user to fill.
  combo_->setCurrentIndex(selectedProposal < int(proposals.size()) ? selectedProposal : -1);
  if (selectedProposal >= int(proposals.size())) combo_->setEditText(QString());
  hour_.SetMinutes(minutesOfDay_);
  const LocalFields d = Local(day_);
  date_->setDate(QDate(d.year, d.month, d.day));
  autoAdd_->setChecked(autoAddNext_);
  return true;
}

// Copies the controls into members before done ends the modal run, because GetResult reads only
// the members. An hour value of 1500 (25:00) becomes 60 (1:00), and the chosen date does not move
// on.
void CCbmonNewTaskDlg::OnOK() {
  // A proposed hour past 23 is shown reduced to one day; OK takes what was shown.
  minutesOfDay_ = ((hour_.GetMinutes() % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
  const QDate d = date_->date();
  day_ = BuildLocalTime(d.year(), d.month(), d.day(), 0, 0, 0);
  autoAddNext_ = autoAdd_->isChecked();
  text_ = combo_->currentText().toStdU16String();
  done(plat::IDOK);
}

// The ok flag is set without a check, so call this only after the dialog ended with IDOK.
ClipboardAnswer CCbmonNewTaskDlg::GetResult() const {
  return {true, minutesOfDay_, MidnightOf(day_), autoAddNext_, text_};
}

// ---- The monitor's window ------------------------------------------------------------------

CClipbrdMonWnd::CClipbrdMonWnd(CChronotalApp& app) : app_(app), monitor_(&app.host(), app.language()) {
  monitor_.proposalOpen = [this] { return dialog_ != nullptr; };
  monitor_.setMode = [this](int mode) { app_.SetRemindCbmonMode(mode); };
  monitor_.askUser = [this](const ClipboardProposal& p) {
    CCbmonNewTaskDlg dialog(app_.language());
    dialog_ = &dialog;
    dialog.SetProposal(p.minutesOfDay, p.now);
    dialog.proposals = p.proposals;
    dialog.selectedProposal = p.selected;
    const int result = ModalTracker::Instance().Run(dialog);
    // Cleared as soon as the modal run ends, so that proposalOpen answers false again. The dialog
    // itself lives until this function returns, which lets GetResult still read it below.
    dialog_ = nullptr;
    // Any result but IDOK returns this default answer, whose ok is false.
    ClipboardAnswer answer;
    if (result == plat::IDOK) answer = dialog.GetResult();
    return answer;
  };
}

CClipbrdMonWnd::~CClipbrdMonWnd() { SetInViewerChain(false); }

// The values are copied, so a later change in the app's reminder settings does not reach the
// monitor by itself.
void CClipbrdMonWnd::Configure() {
  const ReminderSettings& r = app_.reminders;
  monitor_.useUserCategory = r.inUserCategory;
  monitor_.mode = r.remindCbmonMode;
  monitor_.maxWords = r.remindCbmonIW;
  monitor_.userCategory = r.userCategory;
}

void CClipbrdMonWnd::SetInViewerChain(bool join) {
  // A second join would connect the signal twice, and each clipboard change would then be handled
  // twice.
  if (join == inChain_) return;
  inChain_ = join;
  QClipboard* clipboard = QApplication::clipboard();
  if (!join) {
    disconnect(clipboard, nullptr, this, nullptr);
    // An open proposal ends as cancelled, so the waiting askUser returns an answer with ok false.
    if (dialog_) dialog_->done(plat::IDCANCEL);
    return;
  }
  connect(clipboard, &QClipboard::dataChanged, this, [this] { OnDrawClipboard(); });
  // Joining hears the clipboard once at once: that notice only takes the text.
  OnDrawClipboard();
}

void CClipbrdMonWnd::OnDrawClipboard() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  std::u16string text;
  const bool hasText = data && data->hasText();
  if (hasText) text = data->text().toStdU16String();
  // A null pointer means no text, which differs from an empty text. The queued call carries no
  // text of its own, and Qt drops it if this object is destroyed first.
  if (monitor_.OnDrawClipboard(hasText ? &text : nullptr))
    QMetaObject::invokeMethod(
        this, [this] { monitor_.OnClipboardChanged(); }, Qt::QueuedConnection);
}

}  // namespace chronotal
