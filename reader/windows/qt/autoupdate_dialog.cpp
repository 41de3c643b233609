/*
 * Builds and runs the modal update window and answers its caller with one result code. The
 * constructor makes the controls, OnInitDialog fills them from the model and hides the download
 * part, and a click on the download button swaps the two choice buttons for the progress rows and
 * Cancel. From then on a timer copies the model's progress into the controls and polls it; a
 * nonzero poll, Cancel or Later ends the dialog, and RunUpdateDialog returns that number.
 */
#include "reader/windows/qt/autoupdate_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/log.h"
#include "platform/message_box.h"
#include "reader/controls/ctl_message.h"
#include "reader/controls/fonts.h"
#include "reader/sources/sources_common.h"
#include "reader/windows/qt/qt_text.h"
#include "reader/windows/reader_faces.h"

namespace {

// The picture's place: its right edge at the change list's, its top this far
// below the client area's top.
constexpr int kPictureTop = 5;

}  // namespace

CAutoupdateDialog::CAutoupdateDialog(UpdateJob* job, std::string downloadFolder, QWidget* parent)
    : CGradDialog(kUpdTemplate, parent), model_(job, std::move(downloadFolder)) {
  setWindowTitle(SourcesText(kStrUpdateCaption, u"Lectavo - update"));
  picture_.Load(kUpdPicture);
  // Stays 0 when the picture did not load, so the heading and the versions then keep a right
  // margin of only 8 pixels. The picture has to be loaded before this point, because both margins
  // are fixed here.
  const int pictureWidth = picture_.IsLoaded() ? picture_.image().width() : 0;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(8);

  heading_ = new QLabel(SourcesText(kStrUpdateHeading, u"A new version of Lectavo is available."), this);
  heading_->setFont(ctl::PixelFont(15, true));
  heading_->setWordWrap(true);
  // The picture stands at the right beside the heading and the versions.
  heading_->setContentsMargins(0, 0, pictureWidth + 8, 0);
  layout->addWidget(heading_);

  auto* versions = new QGridLayout;
  versions->setHorizontalSpacing(10);
  versions->setContentsMargins(0, 0, pictureWidth + 8, 0);
  auto* installedLabel = new QLabel(SourcesText(kStrUpdateInstalled, u"Installed version:"), this);
  auto* offeredLabel = new QLabel(SourcesText(kStrUpdateOffered, u"New version:"), this);
  installed_ = new QLabel(this);
  offered_ = new QLabel(this);
  ctl::SetCtlId(installed_, kUpdInstalled);
  ctl::SetCtlId(offered_, kUpdOffered);
  offered_->setFont(ctl::PixelFont(13, true));
  offered_->setWordWrap(true);
  // The offered version is left out of this loop, which would otherwise replace the bold font it
  // was given above.
  for (QLabel* l : {installedLabel, offeredLabel, installed_}) l->setFont(ctl::MessageFont());
  versions->addWidget(installedLabel, 0, 0);
  versions->addWidget(installed_, 0, 1);
  versions->addWidget(offeredLabel, 1, 0);
  versions->addWidget(offered_, 1, 1);
  versions->setColumnStretch(1, 1);
  layout->addLayout(versions);

  auto* changesLabel = new QLabel(SourcesText(kStrUpdateChanges, u"What is new:"), this);
  changesLabel->setFont(ctl::MessageFont());
  layout->addWidget(changesLabel);
  changes_ = new QPlainTextEdit(this);
  ctl::SetCtlId(changes_, kUpdChanges);
  changes_->setReadOnly(true);
  changes_->setFont(ctl::MessageFont());
  changes_->setMinimumSize(420, 180);
  // The stretch factor of 1 gives the change list the extra height when the dialog grows.
  layout->addWidget(changes_, 1);

  progress_ = new QLabel(this);
  ctl::SetCtlId(progress_, kUpdProgressText);
  progress_->setFont(ctl::MessageFont());
  layout->addWidget(progress_);
  bar_ = new QProgressBar(this);
  ctl::SetCtlId(bar_, kUpdProgressBar);
  // The range matches ProgressPermille: a value of 250 fills a quarter of the bar.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(14);
  layout->addWidget(bar_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  download_ = new QPushButton(SourcesText(kStrUpdateDownload, u"Download and install"), this);
  later_ = new QPushButton(SourcesText(kStrUpdateLater, u"Later"), this);
  cancel_ = new QPushButton(SourcesText(kStrUpdateCancel, u"Cancel"), this);
  ctl::SetCtlId(download_, kUpdDownload);
  ctl::SetCtlId(later_, kUpdLater);
  ctl::SetCtlId(cancel_, plat::IDCANCEL);
  QFont bold = download_->font();
  bold.setBold(true);
  download_->setFont(bold);
  download_->setDefault(true);
  for (QPushButton* b : {download_, later_, cancel_}) {
    b->setMinimumWidth(90);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(download_, &QPushButton::clicked, this, [this] { OnDownload(); });
  // Ends with the model's cancel result, as the Cancel button does. The timer needs no stopping
  // here, since it starts in OnDownload, which hides this button.
  connect(later_, &QPushButton::clicked, this, [this] { EndDialog(model_.Cancel()); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  timer_.setInterval(kUpdTimerMs);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CAutoupdateDialog::OnInitDialog() {
  CGradDialog::OnInitDialog();
  installed_->setText(QString::fromStdU16String(model_.InstalledVersion()));
  offered_->setText(QString::fromStdU16String(model_.OfferedText()));
  changes_->setPlainText(QString::fromStdU16String(model_.ChangeList())
                             .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                             .trimmed());
  progress_->hide();
  bar_->hide();
  cancel_->hide();
  // Comes after the hiding: a layout reserves no room for hidden widgets, so the dialog opens
  // without a gap for the progress rows.
  adjustSize();
  return true;
}

// Reached from the button and from Enter through OnOK; a download that is already running is not
// started twice.
void CAutoupdateDialog::OnDownload() {
  if (model_.IsDownloading()) return;
  download_->hide();
  later_->hide();
  cancel_->show();
  progress_->show();
  bar_->show();
  changes_->moveCursor(QTextCursor::Start);
  changes_->ensureCursorVisible();
  cancel_->setFocus();
  model_.StartDownload();
  // Without an announced size the bar only shows that something happens.
  if (model_.SetupSize() <= 0) bar_->setRange(0, 0);
  // Called once directly, so the first progress text does not wait for a timer interval.
  OnTimer();
  timer_.start();
}

void CAutoupdateDialog::OnTimer() {
  progress_->setText(QString::fromStdU16String(model_.ProgressText()));
  // A maximum of 0 is the busy display set in OnDownload, which takes no value.
  if (bar_->maximum() > 0) bar_->setValue(model_.ProgressPermille());
  // Zero means the job goes on; any other number becomes the dialog's result.
  if (const int end = model_.Poll()) {
    timer_.stop();
    EndDialog(end);
  }
}

void CAutoupdateDialog::OnCancel() {
  // Stopped first, so no later tick polls a cancelled job or ends the dialog a second time.
  timer_.stop();
  EndDialog(model_.Cancel());
}

// Enter without a focused button is the download button's (the default
// button); the dialog never ends "OK" with the download left unfinished.
void CAutoupdateDialog::OnOK() {
  if (!model_.IsDownloading()) OnDownload();
}

void CAutoupdateDialog::paintEvent(QPaintEvent* e) {
  CGradDialog::paintEvent(e);
  if (!picture_.IsLoaded()) return;
  QPainter p(this);
  const QRect client = contentsRect();
  // QRect::right() is the last pixel inside, hence the + 1. With a list at x 16 and 420 wide,
  // right() is 435 and the edge 436, so a picture 100 wide starts at 336. The fallback agrees: a
  // client 452 wide gives 451 - 15 = 436.
  const int right = changes_ ? changes_->geometry().right() + 1 : client.right() - 15;
  p.drawImage(QPoint(right - picture_.image().width(), client.top() + kPictureTop), picture_.image());
}

// ---- The update check's windows -----------------------------------------------

CQtUpdateUi::CQtUpdateUi(CMainWindowModel* main, std::function<QWidget*()> owner, std::string downloadFolder)
    : main_(main), owner_(std::move(owner)), folder_(std::move(downloadFolder)) {}

int CQtUpdateUi::RunUpdateDialog(UpdateJob& job) {
  // The owner is asked for at each run and may be null. The dialog keeps a pointer to the job,
  // which must therefore last until DoModal returns.
  CAutoupdateDialog dialog(&job, folder_, owner_ ? owner_() : nullptr);
  const int end = dialog.DoModal();
  plat::LogInfo("update", "the update dialog ended with %d", end);
  return end;
}

void CQtUpdateUi::ShowUpdateNotice(bool show, int kind) {
  // Without a main window the notice is silently dropped.
  if (main_) main_->ShowUpdateNotice(show, kind);
}
